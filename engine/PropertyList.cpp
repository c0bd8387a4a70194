/*
 * Reads property list XML into a tree of PlistValue and writes such a tree back. Reading goes from
 * readDictionary to readFile to parse, which checks the root and lets a Reader descend recursively
 * through dicts and arrays. Entries that can't be read are logged with their path and left out, so
 * one bad entry does not fail the document; a bad top-level value does. Numbers keep the text they
 * were written with, and the writer emits that text. The as... methods convert between kinds and
 * return the caller's fallback where no conversion exists.
 */
#include "engine/PropertyList.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace eng
{

// --- values ---

PlistValue PlistValue::makeString(std::string text)
{
    PlistValue v;
    v._type = Type::String;
    v._text = std::move(text);
    return v;
}

// Keeping the written form preserves spellings such as "007" when the value is saved again. The
// real view is rounded for magnitudes above 2^53, where a double can't hold every integer.
PlistValue PlistValue::makeInteger(long long value, std::string written)
{
    PlistValue v;
    v._type = Type::Integer;
    v._integer = value;
    v._real = static_cast<double>(value);
    v._text = written.empty() ? std::to_string(value) : std::move(written);
    return v;
}

namespace
{
// The integer view of a real: truncated, clamped to the range of long long, 0 for NaN.
long long integerView(double value)
{
    constexpr double kHigh = 9223372036854774784.0; // the largest double below 2^63
    // NaN has to be caught first: it fails both range comparisons and would reach the cast, which
    // is undefined for values that long long can't hold.
    if (std::isnan(value)) return 0;
    if (value >= kHigh) return std::numeric_limits<long long>::max();
    if (value <= -kHigh) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}
} // namespace

// Uses the same bounds as integerView, so it is true exactly when that function truncates instead
// of clamping. A fraction does not count against it: 3.7 fits and reads as 3.
bool PlistValue::realFitsInteger(double value)
{
    return std::isfinite(value) && value < 9223372036854774784.0 && value > -9223372036854774784.0;
}

PlistValue PlistValue::makeReal(double value, std::string written)
{
    PlistValue v;
    v._type = Type::Real;
    v._real = value;
    v._integer = integerView(value);
    if (!written.empty())
    {
        v._text = std::move(written);
        return v;
    }
    char buffer[64];
    // This overload gives the shortest text that reads back as the same double, independent of the
    // locale. It writes no terminating zero, hence the end pointer in the assignment.
    auto res = std::to_chars(buffer, buffer + sizeof(buffer), value);
    v._text.assign(buffer, res.ptr);
    return v;
}

PlistValue PlistValue::makeBool(bool value)
{
    PlistValue v;
    v._type = Type::Boolean;
    v._bool = value;
    v._integer = value ? 1 : 0;
    v._real = value ? 1.0 : 0.0;
    return v;
}

PlistValue PlistValue::makeDict()
{
    PlistValue v;
    v._type = Type::Dict;
    return v;
}

PlistValue PlistValue::makeArray()
{
    PlistValue v;
    v._type = Type::Array;
    return v;
}

// Booleans store no text, so their word is produced here. Null, dict and array have no text form
// and give nullopt, which is different from an empty string.
std::optional<std::string> PlistValue::asText() const
{
    switch (_type)
    {
    case Type::String:
    case Type::Integer:
    case Type::Real:
        return _text;
    case Type::Boolean:
        return std::string(_bool ? "true" : "false");
    default:
        return std::nullopt;
    }
}

namespace
{

std::string trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The whole text has to be a number within range: "12px" and an overflowing value both fail.
// from_chars does not accept a leading plus sign, so it is stepped over first. On failure out may
// already hold the leading digits, so callers must go by the return value.
bool parseInteger(const std::string& text, long long& out)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto res = std::from_chars(b, e, out);
    return b != e && res.ec == std::errc() && res.ptr == e;
}

bool parseReal(const std::string& text, double& out)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto res = std::from_chars(b, e, out);
    // from_chars also accepts "inf" and "nan"; the finite check turns them away.
    return b != e && res.ec == std::errc() && res.ptr == e && std::isfinite(out);
}

} // namespace

// A real is truncated, but a string must spell an integer: the real 3.7 gives 3, while the string
// "3.7" gives the fallback.
long long PlistValue::asInteger(long long fallback) const
{
    switch (_type)
    {
    case Type::Integer:
    case Type::Real:
    case Type::Boolean:
        return _integer;
    case Type::String:
    {
        long long v = 0;
        return parseInteger(trim(_text), v) ? v : fallback;
    }
    default:
        return fallback;
    }
}

double PlistValue::asReal(double fallback) const
{
    switch (_type)
    {
    case Type::Integer:
    case Type::Real:
    case Type::Boolean:
        return _real;
    case Type::String:
    {
        double v = 0.0;
        return parseReal(trim(_text), v) ? v : fallback;
    }
    default:
        return fallback;
    }
}

// Strings are matched against a fixed, case-sensitive list, so "True" and "2" give the fallback,
// although the integer 2 counts as true.
bool PlistValue::asBool(bool fallback) const
{
    switch (_type)
    {
    case Type::Boolean:
        return _bool;
    case Type::Integer:
        return _integer != 0;
    case Type::Real:
        return _real != 0.0;
    case Type::String:
    {
        const std::string t = trim(_text);
        if (t == "true" || t == "yes" || t == "1") return true;
        if (t == "false" || t == "no" || t == "0") return false;
        return fallback;
    }
    default:
        return fallback;
    }
}

// Searches in order and returns the first match; since add does not check for duplicates, the
// earliest of several equal keys wins. The pointer refers to storage inside this value, so it must
// not outlive it.
const PlistValue* PlistValue::find(const std::string& key) const
{
    for (const PlistEntry& e : _entries)
        if (e.key == key) return &e.value;
    return nullptr;
}

size_t PlistValue::size() const
{
    if (_type == Type::Dict) return _entries.size();
    if (_type == Type::Array) return _items.size();
    return 0;
}

// Does nothing unless this is a dict, so the value passed in is dropped without a message. Entries
// keep the order in which they were added, which is also the order of writing.
void PlistValue::add(const std::string& key, PlistValue value)
{
    if (_type == Type::Dict) _entries.push_back(PlistEntry{key, std::move(value)});
}

void PlistValue::push(PlistValue value)
{
    if (_type == Type::Array) _items.push_back(std::move(value));
}

// --- reading ---

namespace
{

// The text of an element: every PCDATA and CDATA child, joined.
std::string elementText(const pugi::xml_node& node)
{
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

// Returns the node itself if it is already an element, so callers step to the next sibling before
// calling again. At the end of the siblings it returns an empty node, which ends their loops.
pugi::xml_node nextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// One reader serves one document. It keeps a reference to the source name for its log messages, so
// that string must outlive it. The path grows with each level, as in "frames/3/size".
class Reader
{
public:
    // Binds the reference only; no copy of the name is made.
    explicit Reader(const std::string& source) : _source(source) {}

    // False when the element is not a value this format knows; the caller leaves the entry out.
    bool readValue(const pugi::xml_node& node, const std::string& path, PlistValue& out)
    {
        const char* name = node.name();
        if (std::strcmp(name, "string") == 0)
        {
            out = PlistValue::makeString(elementText(node));
            return true;
        }
        if (std::strcmp(name, "integer") == 0)
        {
            // Numbers are trimmed because they may be laid out with spaces or line breaks around
            // them; strings above keep their whitespace.
            const std::string text = trim(elementText(node));
            long long v = 0;
            if (!parseInteger(text, v))
            {
                log("PropertyList: [%s]: bad integer [%s] at [%s]", _source.c_str(), text.c_str(),
                    path.c_str());
                return false;
            }
            out = PlistValue::makeInteger(v, text);
            return true;
        }
        if (std::strcmp(name, "real") == 0)
        {
            const std::string text = trim(elementText(node));
            double v = 0.0;
            if (!parseReal(text, v))
            {
                log("PropertyList: [%s]: bad real [%s] at [%s]", _source.c_str(), text.c_str(), path.c_str());
                return false;
            }
            // A warning only: the real value is kept in full, and just its integer view is
            // clamped.
            if (!PlistValue::realFitsInteger(v))
                log("PropertyList: [%s]: real [%s] at [%s] is beyond the integer range; read as an integer "
                    "it "
                    "is clamped",
                    _source.c_str(), text.c_str(), path.c_str());
            out = PlistValue::makeReal(v, text);
            return true;
        }
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0)
        {
            out = PlistValue::makeBool(name[0] == 't');
            return true;
        }
        if (std::strcmp(name, "dict") == 0)
        {
            out = PlistValue::makeDict();
            // The result of a container does not depend on its contents: unreadable entries are
            // missing from it, and it still counts as read.
            readDict(node, path, out);
            return true;
        }
        if (std::strcmp(name, "array") == 0)
        {
            out = PlistValue::makeArray();
            // Counts the elements in the file, including rejected ones, so a logged path points at
            // the place in the source. After a rejected item the positions in the resulting array
            // are lower than these.
            size_t index = 0;
            for (pugi::xml_node child = nextElement(node.first_child()); child;
                 child = nextElement(child.next_sibling()), ++index)
            {
                PlistValue item;
                if (readValue(child, path + "/" + std::to_string(index), item)) out.push(std::move(item));
            }
            return true;
        }
        log("PropertyList: [%s]: unknown element <%s> at [%s]", _source.c_str(), name, path.c_str());
        return false;
    }

private:
    // Walks the elements as pairs of key and value, and finds its way back to the next key after a
    // mistake. Example: key a, key b, integer 1 logs that a has no value and still stores b as 1.
    void readDict(const pugi::xml_node& node, const std::string& path, PlistValue& out)
    {
        pugi::xml_node child = nextElement(node.first_child());
        while (child)
        {
            if (std::strcmp(child.name(), "key") != 0)
            {
                log("PropertyList: [%s]: <%s> where a <key> was expected in [%s]", _source.c_str(),
                    child.name(), path.c_str());
                child = nextElement(child.next_sibling());
                continue;
            }
            // The key is taken untrimmed, so spaces inside the element are part of it and find
            // must be given the same text.
            const std::string key = elementText(child);
            const std::string keyPath = path.empty() ? key : path + "/" + key;
            pugi::xml_node value = nextElement(child.next_sibling());
            if (!value || std::strcmp(value.name(), "key") == 0)
            {
                log("PropertyList: [%s]: key [%s] has no value", _source.c_str(), keyPath.c_str());
                // Continues at the following key instead of past it, so that key still gets its
                // own value; an empty node ends the loop.
                child = value;
                continue;
            }
            PlistValue v;
            if (readValue(value, keyPath, v)) out.add(key, std::move(v));
            child = nextElement(value.next_sibling());
        }
    }

    const std::string& _source;
};

} // namespace

// Whenever this returns false, out is Null: it is reset first, and the reader assigns it only once
// a value has been accepted.
bool PropertyList::parse(const std::string& xml, PlistValue& out, const std::string& sourceName)
{
    out = PlistValue();
    pugi::xml_document doc;
    XmlOptions options;
    // By default pugixml drops text made up of whitespace alone. The extra flag keeps it where it
    // is an element's sole child, so a string of a single space survives.
    options.parse = pugi::parse_default | pugi::parse_ws_pcdata_single;
    if (parseXml(doc, xml, sourceName, nullptr, options) != XmlRead::ok) return false;
    pugi::xml_node root = doc.document_element();
    pugi::xml_node valueNode = root;
    // Inside a plist element the value may be of any known kind; without that wrapper a dict is
    // the one root accepted.
    if (std::strcmp(root.name(), "plist") == 0)
    {
        valueNode = nextElement(root.first_child());
        if (!valueNode)
        {
            log("PropertyList: [%s] holds no value", sourceName.c_str());
            return false;
        }
        if (nextElement(valueNode.next_sibling()))
            log("PropertyList: [%s]: only the first value of the document is read", sourceName.c_str());
    }
    else if (std::strcmp(root.name(), "dict") != 0)
    {
        log("PropertyList: [%s] is not a property list (root <%s>)", sourceName.c_str(), root.name());
        return false;
    }
    Reader reader(sourceName);
    return reader.readValue(valueNode, "", out);
}

bool PropertyList::readFile(const std::string& filename, PlistValue& out)
{
    out = PlistValue();
    FileUtils* files = FileUtils::getInstance();
    // Looked up separately so that the log can tell a missing file from an empty one, as both
    // would otherwise end in the same empty text.
    if (files->fullPathForFilename(filename).empty())
    {
        log("PropertyList: cannot read [%s]: file not found", filename.c_str());
        return false;
    }
    const std::string text = files->getStringFromFile(filename);
    if (text.empty())
    {
        log("PropertyList: cannot read [%s]: empty file", filename.c_str());
        return false;
    }
    return parse(text, out, filename);
}

bool PropertyList::readDictionary(const std::string& filename, PlistValue& out)
{
    if (!readFile(filename, out)) return false;
    if (!out.isDict())
    {
        log("PropertyList: [%s] is not a dictionary", filename.c_str());
        // Discards the value that was read, so a failed call leaves Null here as well.
        out = PlistValue();
        return false;
    }
    return true;
}

// --- writing ---

namespace
{

// Appends v to parent as the elements that Reader understands. A Null item in an array writes
// nothing, so the items after it move down by one when the file is read back.
void writeValue(pugi::xml_node parent, const PlistValue& v)
{
    switch (v.type())
    {
    case PlistValue::Type::Null:
        break;
    case PlistValue::Type::String:
        // The temporary text lives until the end of the statement, and set_value makes its own
        // copy, so the pointer may be passed on.
        parent.append_child("string").append_child(pugi::node_pcdata).set_value(v.asText()->c_str());
        break;
    case PlistValue::Type::Integer:
        parent.append_child("integer").append_child(pugi::node_pcdata).set_value(v.asText()->c_str());
        break;
    case PlistValue::Type::Real:
        parent.append_child("real").append_child(pugi::node_pcdata).set_value(v.asText()->c_str());
        break;
    case PlistValue::Type::Boolean:
        parent.append_child(v.asBool() ? "true" : "false");
        break;
    case PlistValue::Type::Dict:
    {
        pugi::xml_node dict = parent.append_child("dict");
        for (const PlistEntry& e : v.entries())
        {
            // Skipped before its key is written; a key without a value would be reported as an
            // error on reading.
            if (e.value.isNull()) continue;
            dict.append_child("key").append_child(pugi::node_pcdata).set_value(e.key.c_str());
            writeValue(dict, e.value);
        }
        break;
    }
    case PlistValue::Type::Array:
    {
        pugi::xml_node array = parent.append_child("array");
        for (const PlistValue& item : v.items())
            writeValue(array, item);
        break;
    }
    }
}

} // namespace

// The plist wrapper is what lets a root other than a dict be parsed again. A Null root leaves the
// wrapper empty, and parse refuses such a document.
std::string PropertyList::write(const PlistValue& root)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node plist = doc.append_child("plist");
    plist.append_attribute("version") = "1";
    writeValue(plist, root);
    std::ostringstream out;
    // The indentation adds whitespace between elements, which the reader passes over through
    // nextElement.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

} // namespace eng
