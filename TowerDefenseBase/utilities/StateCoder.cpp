/*
 * Turns an object's keyed values into JSON text and back, and keeps that text in files. Saving
 * clears the tables, lets the object fill them through encodeWithCoder, and renders them kind by
 * kind before the file is written. Reading runs the other way: the text is parsed into the same
 * tables, the type name is checked, and only then does initWithCoder let the object take its
 * values. Both directions share one set of tables, so a coder holds the values of one object at a
 * time, and each new run starts by clearing them.
 */
#include "TowerDefenseBase/utilities/StateCoder.h"

#include "TowerDefenseBase/utilities/EncodableObject.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "ml/common.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// Stands between the brackets of the outermost "unique_objects" list while the text is built;
// generateJSONContent cuts it out again at the end.
const char* const kUniqueObjectsPlaceholder = "__UNI_OBJS__";

void appendEscaped(std::string& out, const std::string& text)
{
    appendJsonString(out, text);
}

// "%f" without the locale: six decimals; NaN and infinity have no JSON form and are written as 0.
void appendDouble(std::string& out, double value)
{
    // to_chars would write "nan" or "inf", which a JSON parser rejects, and the whole file would
    // then count as damaged.
    if (!std::isfinite(value)) value = 0.0;
    // Fixed notation spells out every digit: the largest double has 309 digits before the point,
    // and with a sign, the point and six decimals that makes 317 characters, so 400 are enough.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    // On an error nothing is appended, because the range is then empty. Normally 0.5 becomes
    // 0.500000, and a value below half a millionth, such as 0.0000001, becomes 0.000000, so tiny
    // values do not survive a save.
    out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Opens an entry and leaves both its value list and its object open; appendKind closes them with
// "]}". The type is written without escaping, so it must be a plain literal, while the key may
// hold any text.
void appendHead(std::string& out, const char* type, const std::string& key)
{
    out += "{\"type\":\"";
    out += type;
    out += "\",\"key\":";
    appendEscaped(out, key);
    out += ",\"value\":[";
}

// Separates entries of the properties list.
void separate(std::string& out, bool& first)
{
    // The flag belongs to the caller and runs through all kinds, so the comma between the last int
    // and the first double is written too, and empty tables leave no stray comma.
    if (!first) out += ',';
    first = false;
}

// Writes one entry for each key of one table. The map iterates in ascending key order, which gives
// the same text for the same values. An int 5 under "gold" becomes
// {"type":"int","key":"gold","value":[5]}.
template <class Map, class Writer>
void appendKind(std::string& out, bool& first, const char* type, const Map& map, Writer writeValue)
{
    for (const auto& [key, value] : map)
    {
        separate(out, first);
        appendHead(out, type, key);
        writeValue(out, value);
        out += "]}";
    }
}

// Joins the elements with commas and writes nothing for an empty vector, so an empty array is
// saved as "value":[] and comes back as an empty array whose key still exists.
template <class T>
void appendList(std::string& out, const std::vector<T>& values, void (*writeOne)(std::string&, const T&))
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i) out += ',';
        writeOne(out, values[i]);
    }
}

// The write functions take their value by const reference, even for an int, because appendList
// expects a pointer to a function of exactly that form.
void writeInt(std::string& out, const int& v)
{
    out += std::to_string(v);
}
void writeDouble(std::string& out, const double& v)
{
    appendDouble(out, v);
}
void writeString(std::string& out, const std::string& v)
{
    appendEscaped(out, v);
}
void writeChar(std::string& out, const char& v)
{
    // A char is stored as a string of length one, not as a number; the "char_p" branch of
    // parseJSONContent takes the first byte back out.
    appendEscaped(out, std::string(1, v));
}

// Returns a copy, so the caller's vector stays valid after clear() or the next parse. A missing
// key and a stored empty array give the same result; containsValueForKey tells them apart.
template <class T>
std::vector<T> lookup(const std::map<std::string, std::vector<T>>& map, const std::string& key)
{
    auto it = map.find(key);
    return it == map.end() ? std::vector<T>() : it->second;
}

using Value = rapidjson::Value;

// Finds a member without failing when it is absent: the result is then a shared null value, so
// callers can test its kind directly. A missing member and an explicit null look alike. The value
// passed in must be an object, which callers check first, because FindMember requires it.
const Value& member(const Value& object, const char* name)
{
    static const Value null;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? null : it->value;
}

} // namespace

// ---- Writing values
// ----------------------------------------------------------------------------------------

void StateCoder::encodeIntForKey(int value, const std::string& key)
{
    // emplace does nothing when the key exists, so encoding 3 and then 7 under one key keeps 3.
    // Each kind has its own table, so the same key may also hold a string or an array.
    _ints.emplace(key, value);
}

void StateCoder::encodeDoubleForKey(double value, const std::string& key)
{
    _doubles.emplace(key, value);
}

void StateCoder::encodeStringForKey(const std::string& value, const std::string& key)
{
    _strings.emplace(key, value);
}

void StateCoder::encodeBoolForKey(bool value, const std::string& key)
{
    _bools.emplace(key, value);
}

void StateCoder::encodeCharArrayForKey(const char* values, size_t count, const std::string& key)
{
    // A null pointer is stored as an empty array whatever the count says, so the key is still
    // present in the file. With a non-null pointer, count elements must be readable. The other
    // pointer overloads follow the same rule.
    _charArrays.emplace(key, values ? std::vector<char>(values, values + count) : std::vector<char>());
}

void StateCoder::encodeIntArrayForKey(const int* values, size_t count, const std::string& key)
{
    _intArrays.emplace(key, values ? std::vector<int>(values, values + count) : std::vector<int>());
}

void StateCoder::encodeDoubleArrayForKey(const double* values, size_t count, const std::string& key)
{
    _doubleArrays.emplace(key, values ? std::vector<double>(values, values + count) : std::vector<double>());
}

void StateCoder::encodeStringArrayForKey(const std::string* values, size_t count, const std::string& key)
{
    _stringArrays.emplace(key, values ? std::vector<std::string>(values, values + count)
                                      : std::vector<std::string>());
}

void StateCoder::encodeVectorOfCharsForKey(const std::vector<char>& values, const std::string& key)
{
    _charArrays.emplace(key, values);
}

void StateCoder::encodeVectorOfIntsForKey(const std::vector<int>& values, const std::string& key)
{
    _intArrays.emplace(key, values);
}

void StateCoder::encodeVectorOfDoublesForKey(const std::vector<double>& values, const std::string& key)
{
    _doubleArrays.emplace(key, values);
}

void StateCoder::encodeVectorOfStringsForKey(const std::vector<std::string>& values, const std::string& key)
{
    _stringArrays.emplace(key, values);
}

// ---- Reading values
// ----------------------------------------------------------------------------------------

int StateCoder::decodeIntForKey(const std::string& key) const
{
    auto it = _ints.find(key);
    return it == _ints.end() ? 0 : it->second;
}

double StateCoder::decodeDoubleForKey(const std::string& key) const
{
    auto it = _doubles.find(key);
    return it == _doubles.end() ? 0.0 : it->second;
}

std::string StateCoder::decodeStringForKey(const std::string& key) const
{
    auto it = _strings.find(key);
    return it == _strings.end() ? std::string() : it->second;
}

bool StateCoder::decodeBoolForKey(const std::string& key) const
{
    auto it = _bools.find(key);
    // A missing key reads as false, like a stored false; a caller that needs another default must
    // ask containsValueForKey first.
    return it != _bools.end() && it->second;
}

std::vector<char> StateCoder::decodeCharArrayForKey(const std::string& key) const
{
    return lookup(_charArrays, key);
}

std::vector<int> StateCoder::decodeIntArrayForKey(const std::string& key) const
{
    return lookup(_intArrays, key);
}

std::vector<double> StateCoder::decodeDoubleArrayForKey(const std::string& key) const
{
    return lookup(_doubleArrays, key);
}

std::vector<std::string> StateCoder::decodeStringArrayForKey(const std::string& key) const
{
    return lookup(_stringArrays, key);
}

// Looks through the array tables in the order char, int, double, string and stops at the first
// that has the key, even if that array is empty. When one key is used for arrays of two kinds, the
// later kind's length is not seen.
size_t StateCoder::getArrayLengthByKey(const std::string& key) const
{
    if (auto it = _charArrays.find(key); it != _charArrays.end()) return it->second.size();
    if (auto it = _intArrays.find(key); it != _intArrays.end()) return it->second.size();
    if (auto it = _doubleArrays.find(key); it != _doubleArrays.end()) return it->second.size();
    if (auto it = _stringArrays.find(key); it != _stringArrays.end()) return it->second.size();
    return 0;
}

bool StateCoder::containsValueForKey(const std::string& key) const
{
    return _ints.count(key) || _doubles.count(key) || _strings.count(key) || _bools.count(key) ||
           _charArrays.count(key) || _intArrays.count(key) || _doubleArrays.count(key) ||
           _stringArrays.count(key);
}

// Empties the tables, the text and the parsed type name but leaves _key alone. saveObjectToFile
// passes _key by reference into generateJSONContent, which calls clear() before it reads the key.
void StateCoder::clear()
{
    _ints.clear();
    _doubles.clear();
    _strings.clear();
    _bools.clear();
    _charArrays.clear();
    _intArrays.clear();
    _doubleArrays.clear();
    _stringArrays.clear();
    _json.clear();
    _parsedTypeName.clear();
}

// ---- Text
// --------------------------------------------------------------------------------------------------

std::string StateCoder::generateJSONContent(EncodableObject* object, const std::string& key)
{
    // Values left from an earlier object would be rendered along with this one's, and would win
    // over new values under the same key, since the encode methods keep the first.
    clear();
    const bool outermost = key.empty();
    std::string out = "{\"object_type_name\":";
    // A null object still gives a complete text: its type name and reference are the string "NULL"
    // and its properties list is empty.
    appendEscaped(out, object ? object->getObjectNameId() : std::string("NULL"));
    out += ",\"key\":";
    appendEscaped(out, outermost ? std::string("Root") : key);
    out += ",\"ref\":";
    appendEscaped(out, object ? std::to_string(object->getIndexReference()) : std::string("NULL"));
    out += ',';
    if (outermost)
    {
        out += "\"unique_objects\":[";
        out += kUniqueObjectsPlaceholder;
        out += "],";
    }
    out += "\"properties\":[";

    // An object that already counts as saved is written with its head only and an empty properties
    // list. The mark is set before encodeWithCoder runs and is not taken back here, so a direct
    // caller must call resetSavedState before rendering the same object in full again.
    if (object && !object->isSaved())
    {
        object->setSaved();
        object->encodeWithCoder(*this);
        bool first = true;
        // The order of these calls fixes the order of the kinds in the file, and the type strings
        // must match those that parseJSONContent compares against.
        appendKind(out, first, "int", _ints, [](std::string& o, int v) { writeInt(o, v); });
        appendKind(out, first, "double", _doubles, [](std::string& o, double v) { appendDouble(o, v); });
        appendKind(out, first, "string", _strings,
                   [](std::string& o, const std::string& v) { appendEscaped(o, v); });
        appendKind(out, first, "bool", _bools, [](std::string& o, bool v) { o += v ? '1' : '0'; });
        appendKind(out, first, "char_p", _charArrays,
                   [](std::string& o, const std::vector<char>& v) { appendList<char>(o, v, writeChar); });
        appendKind(out, first, "int_p", _intArrays,
                   [](std::string& o, const std::vector<int>& v) { appendList<int>(o, v, writeInt); });
        appendKind(out, first, "double_p", _doubleArrays,
                   [](std::string& o, const std::vector<double>& v)
                   { appendList<double>(o, v, writeDouble); });
        appendKind(out, first, "std_string_p", _stringArrays,
                   [](std::string& o, const std::vector<std::string>& v)
                   { appendList<std::string>(o, v, writeString); });
    }
    out += "]}";

    // No shared objects are written, so their list stays empty.
    if (outermost)
    {
        // Erasing the placeholder leaves "unique_objects":[], which is the empty list that the
        // parser accepts.
        const size_t at = out.find(kUniqueObjectsPlaceholder);
        if (at != std::string::npos) out.erase(at, std::string(kUniqueObjectsPlaceholder).size());
    }
    _json = out;
    return out;
}

bool StateCoder::parseJSONContent(const std::string& text)
{
    // The tables must be empty before parsing, since emplace would otherwise keep an old value in
    // place of the one in the text. For the same reason the first of two entries with the same
    // type and key wins.
    clear();
    rapidjson::Document doc;
    // The iterative parser keeps deep nesting in a damaged file off the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError())
    {
        eng::log("there are parse errors");
        eng::log("%s Error offset %d", rapidjson::GetParseError_En(doc.GetParseError()),
                 static_cast<int>(doc.GetErrorOffset()));
        return false;
    }

    // Every value's kind is checked before it is read: a value of another kind is a damaged file, not a stop.
    auto readProperty = [this](const Value& entry) -> std::string
    {
        if (!entry.IsObject()) return "a property is no JSON object";
        const Value& kind = member(entry, "type");
        // An entry without a string "type" is refused either way; the look at "object_type_name"
        // only picks the clearer message, as a nested object begins with that member.
        if (!kind.IsString())
            return member(entry, "object_type_name").IsString() ? "nested objects are not supported"
                                                                : "a property has no \"type\"";
        const std::string kindName = kind.GetString();
        const Value& keyValue = member(entry, "key");
        if (!keyValue.IsString()) return "a property of type [" + kindName + "] has no string \"key\"";
        const std::string key = keyValue.GetString();
        const Value& values = member(entry, "value");
        if (!values.IsArray()) return "[" + key + "] has no \"value\" list";
        const auto list = values.GetArray();
        const std::string mismatch = "[" + key + "] holds a value that is no " + kindName;
        const bool scalar =
            kindName == "int" || kindName == "bool" || kindName == "double" || kindName == "string";
        // The scalar branches below read list[0], which must exist. Array kinds may be empty, and
        // extra elements after a scalar's first are ignored.
        if (scalar && list.Empty()) return "[" + key + "] has an empty \"value\" list";

        if (kindName == "int")
        {
            // IsInt accepts only whole numbers in the 32-bit range, so both 3000000000 and 1.0 are
            // refused here instead of being cut down.
            if (!list[0].IsInt()) return mismatch;
            _ints.emplace(key, list[0].GetInt());
        }
        else if (kindName == "bool")
        {
            // The writer puts 0 or 1 here; true and false are accepted too, and any nonzero int
            // counts as true.
            if (list[0].IsInt())
                _bools.emplace(key, list[0].GetInt() != 0);
            else if (list[0].IsBool())
                _bools.emplace(key, list[0].GetBool());
            else
                return mismatch;
        }
        else if (kindName == "double")
        {
            // Any JSON number will do, so a value written as 1 without decimals is read as 1.0.
            if (!list[0].IsNumber()) return mismatch;
            _doubles.emplace(key, list[0].GetDouble());
        }
        else if (kindName == "string")
        {
            if (!list[0].IsString()) return mismatch;
            // The length is passed along so that a string with an embedded zero character is not
            // cut short there.
            _strings.emplace(key, std::string(list[0].GetString(), list[0].GetStringLength()));
        }
        else if (kindName == "char_p")
        {
            std::vector<char> out;
            for (const Value& v : list)
            {
                if (!v.IsString()) return mismatch;
                // An empty string stands for a zero char, which keeps the element count right; of
                // a longer string only the first byte is kept.
                out.push_back(v.GetStringLength() ? v.GetString()[0] : '\0');
            }
            _charArrays.emplace(key, std::move(out));
        }
        else if (kindName == "int_p")
        {
            std::vector<int> out;
            for (const Value& v : list)
            {
                if (!v.IsInt()) return mismatch;
                out.push_back(v.GetInt());
            }
            _intArrays.emplace(key, std::move(out));
        }
        else if (kindName == "double_p")
        {
            std::vector<double> out;
            for (const Value& v : list)
            {
                if (!v.IsNumber()) return mismatch;
                out.push_back(v.GetDouble());
            }
            _doubleArrays.emplace(key, std::move(out));
        }
        else if (kindName == "std_string_p")
        {
            std::vector<std::string> out;
            for (const Value& v : list)
            {
                if (!v.IsString()) return mismatch;
                out.emplace_back(v.GetString(), v.GetStringLength());
            }
            _stringArrays.emplace(key, std::move(out));
        }
        else if (kindName == "vector_objects")
            return "object lists are not supported";
        else
            return "[" + key + "] has the unknown type [" + kindName + "]";
        return std::string();
    };

    // Checks the outer object and then reads its entries in turn, stopping at the first error.
    // Like readProperty it returns the error text, and an empty string means success.
    auto readDocument = [&]() -> std::string
    {
        if (!doc.IsObject()) return "the text is no JSON object";
        const Value& type = member(doc, "object_type_name");
        if (!type.IsString()) return "\"object_type_name\" is missing or no string";
        const Value& unique = member(doc, "unique_objects");
        // The list may be absent, because text rendered with a non-empty key has none, but if it
        // is there it must be an empty array.
        if (!unique.IsNull() && !unique.IsArray()) return "\"unique_objects\" is no list";
        if (unique.IsArray() && !unique.Empty()) return "shared objects are not supported";
        const Value& properties = member(doc, "properties");
        if (!properties.IsArray()) return "\"properties\" is missing or no list";
        for (const Value& entry : properties.GetArray())
        {
            std::string error = readProperty(entry);
            if (!error.empty()) return error;
        }
        // Set last, so the type name is only filled in when every entry was read.
        _parsedTypeName = std::string(type.GetString(), type.GetStringLength());
        return std::string();
    };

    const std::string error = readDocument();
    if (!error.empty())
    {
        eng::log("StateCoder: the saved state is damaged: %s", error.c_str());
        // Entries before the damaged one are already in the tables; dropping them keeps a
        // half-read state from reaching an object.
        clear();
        return false;
    }
    _json = text;
    return true;
}

// ---- Files
// -------------------------------------------------------------------------------------------------

std::string StateCoder::getSaveDirectory()
{
    return eng::FileUtils::getInstance()->getWritablePath();
}

bool StateCoder::saveObjectToFile(const std::string& fileName, EncodableObject& object)
{
    const std::string text = generateJSONContent(&object, _key);
    // Takes back the mark set while rendering, before the write is tried, so the next save writes
    // the object's values again even if this write fails.
    object.resetSavedState();
    // The directory and the name are joined as they are, so the directory has to end with a
    // separator.
    const std::string path = getSaveDirectory() + fileName;
    if (!eng::FileUtils::getInstance()->writeFileAtomically(path, text, true))
    {
        eng::log("StateCoder: cannot save [%s]; the previous file stays", path.c_str());
        return false;
    }
    return true;
}

// Reads and checks one file, and touches the object only after every check has passed. Missing and
// Damaged are kept apart because readObjectFromFile tries the backup only for the second.
StateCoder::ReadResult StateCoder::readFile(const std::string& path, EncodableObject& object)
{
    std::error_code ec;
    // With the error code this call does not throw; a path that cannot be examined, or that names
    // a directory, counts as missing.
    if (!std::filesystem::is_regular_file(path, ec)) return ReadResult::Missing;
    // Binary mode keeps line ends from being translated, so the parser gets the file's exact
    // bytes.
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The file was there a moment ago, so failing to open it counts as damage and not as absence,
    // and the backup gets its chance.
    if (!in.is_open() || in.bad())
    {
        eng::log("StateCoder: cannot read [%s]", path.c_str());
        return ReadResult::Damaged;
    }
    if (!parseJSONContent(text))
    {
        eng::log("StateCoder: [%s] is not a saved state", path.c_str());
        return ReadResult::Damaged;
    }
    if (!isEncodableObjectRegistered(_parsedTypeName))
    {
        eng::log("StateCoder: [%s] holds an object of the unknown type [%s]", path.c_str(),
                 _parsedTypeName.c_str());
        clear();
        return ReadResult::Damaged;
    }
    // An object with an empty type name takes any registered type; otherwise the names must be
    // equal, so that no object is filled with another type's values.
    if (!object.getObjectNameId().empty() && object.getObjectNameId() != _parsedTypeName)
    {
        eng::log("StateCoder: [%s] holds a [%s], not a [%s]", path.c_str(), _parsedTypeName.c_str(),
                 object.getObjectNameId().c_str());
        clear();
        return ReadResult::Damaged;
    }
    object.initWithCoder(*this);
    return ReadResult::Read;
}

bool StateCoder::readObjectFromFile(const std::string& fileName, EncodableObject& object)
{
    // Makes sure that a missing file leaves empty tables behind, not the values of an earlier
    // read.
    clear();
    const std::string path = getSaveDirectory() + fileName;
    // A save cut short by a crash leaves its temporary file; the file and its backup are intact.
    eng::FileUtils::getInstance()->removeInterruptedWrites(path);
    const ReadResult result = readFile(path, object);
    if (result == ReadResult::Read) return true;
    // Without the main file the read ends here, and a backup lying next to it is not looked at.
    if (result == ReadResult::Missing) return false;
    // The backup goes through the same checks as the main file. If it is missing or damaged as
    // well, the result is false and the object keeps its values.
    if (readFile(path + ".bak", object) == ReadResult::Read)
    {
        eng::log("StateCoder: [%s] is damaged; its backup was read instead", path.c_str());
        return true;
    }
    return false;
}
