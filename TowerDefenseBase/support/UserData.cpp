/*
 * Stores the player's progress as key and text pairs in one XML document held in memory, with an
 * element per key and the text in its "value" attribute. The typed get and write forms convert to
 * and from text and all pass through get_string() and write_string(). Writes change memory only;
 * save() serializes the document and replaces the file, while load() reads it back and turns to
 * the backup when the file is unreadable. The level, tower, bonus item and hero methods build on
 * these accessors, and several push an event after writing. The functions of UserDataKey compose
 * the key strings, which are the storage format itself.
 */
#include "TowerDefenseBase/support/UserData.h"

#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace UD
{
// The single document behind every access. It may be empty: pugixml lookups on missing nodes give
// null nodes, which read as absent keys, and write_string() creates the top element on demand.
pugi::xml_document Doc;
} // namespace UD

namespace
{

const char* const kRoot = "root";
const char* const kValue = "value";

// Every write replaces the file atomically and keeps the previous file as "<file>.bak".
bool writeBytes(const std::string& path, const std::string& bytes)
{
    return eng::FileUtils::getInstance()->writeFileAtomically(path, bytes, true);
}

// --- Value text -----------------------------------------------------------------------------------------

const char* skipBlanksAndPlus(const char* p, const char* end)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // before each number is parsed.
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '+') ++p;
    return p;
}

// The decimal integer at the start of the text, 0 when there is none; out-of-range values saturate.
int64_t parseInt64(const std::string& text)
{
    const char* p = skipBlanksAndPlus(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    int64_t value = 0;
    auto result = std::from_chars(p, end, value);
    // On overflow from_chars leaves value untouched, so the sign of the text decides which end of
    // the range is returned.
    if (result.ec == std::errc::result_out_of_range) return (p < end && *p == '-') ? INT64_MIN : INT64_MAX;
    return result.ec == std::errc() ? value : 0;
}

// Goes through 64 bits so that a large number saturates instead of wrapping: "3000000000" reads as
// 2147483647. Text after the digits is ignored, so "12abc" reads as 12.
int parseInt(const std::string& text)
{
    int64_t value = parseInt64(text);
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Unsigned 64-bit values: the full decimal; a negative text (older files wrote these through the signed
// path) is sign-extended, as it always was read.
uint64_t parseUint64(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* p = skipBlanksAndPlus(text.data(), end);
    // For example, "-1" becomes 18446744073709551615.
    if (p < end && *p == '-') return static_cast<uint64_t>(parseInt64(text));
    uint64_t value = 0;
    auto result = std::from_chars(p, end, value);
    if (result.ec == std::errc::result_out_of_range) return UINT64_MAX;
    return result.ec == std::errc() ? value : 0;
}

// Unlike the integer parsers, an out-of-range number gives 0 here and does not saturate.
float parseFloat(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* p = skipBlanksAndPlus(text.data(), end);
    float value = 0.f;
    auto result = std::from_chars(p, end, value);
    return result.ec == std::errc() ? value : 0.f;
}

// Just these four spellings are true; other text, "1" and "TRUE" included, is false. write<bool>()
// stores "yes" or "no" to match.
bool parseBool(const std::string& text)
{
    return text == "yes" || text == "Yes" || text == "true" || text == "True";
}

std::string floatText(float value)
{
    // Locale-independent "%.2f".
    char buffer[64];
    // Two decimals are all that survives a save: 1.239 is stored as "1.24" and 0.004 as "0.00".
    // The largest float needs 39 digits, a point, two decimals and perhaps a sign, 43 characters,
    // so the buffer suffices.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "0.00";
    return std::string(buffer, result.ptr);
}

// --- Keys -------------------------------------------------------------------------------------------------

bool isNameStartChar(unsigned char c)
{
    // Bytes from 0x80 up are accepted so that UTF-8 letters pass through unescaped.
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStartChar(c) || std::isdigit(c) || c == '-' || c == '.';
}

// Keys become element names. A character that an element name cannot hold at its position is written as
// "_xHH_" (its byte in hexadecimal), the same way on reading and writing, so a tower named "fire tower"
// cannot break the file; a key that is already a valid name maps to itself.
std::string elementName(const std::string& key)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string name;
    name.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i)
    {
        auto c = static_cast<unsigned char>(key[i]);
        // Digits, '-' and '.' are allowed in a name but not at its start, hence the separate test
        // for position 0: "3star" becomes "_x33_star", and "fire tower" becomes "fire_x20_tower".
        bool valid = i == 0 ? isNameStartChar(c) : isNameChar(c);
        if (valid)
        {
            name += static_cast<char>(c);
            continue;
        }
        name += "_x";
        name += hex[c >> 4];
        name += hex[c & 0xF];
        name += '_';
    }
    return name;
}

pugi::xml_node keyNode(const std::string& key)
{
    // An empty key gives a null node, so reading it yields the default, in line with
    // write_string(), which refuses to store one.
    if (key.empty()) return pugi::xml_node();
    return UD::Doc.child(kRoot).child(elementName(key).c_str());
}

// --- Files ------------------------------------------------------------------------------------------------

bool readBytes(const std::string& path, std::string& bytes)
{
    // Binary mode keeps the bytes as they are on disk, so the parser's error offset matches the
    // position in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return false;
    bytes = out.str();
    return true;
}

// Parses into the document; on failure the document is left empty and `error` says why.
bool parseDocument(const std::string& bytes, std::string& error)
{
    pugi::xml_parse_result result =
        UD::Doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (result) return true;
    error = result.description();
    // A document without any element has no position worth reporting; for other errors the byte
    // offset is turned into line and column for the log.
    if (result.status != pugi::status_no_document_element)
    {
        int line = 0;
        int column = 0;
        eng::lineColumnAt(bytes, static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset)), line, column);
        error += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    // After an error pugixml can keep the part it had already parsed; dropping it prevents half a
    // file from passing for the player's progress.
    UD::Doc.reset();
    return false;
}

} // namespace

// --- Typed access -----------------------------------------------------------------------------------------

template <>
std::string UserData::get<std::string>(const std::string& key, const std::string& defaultValue) const
{
    return get_string(key, defaultValue);
}

template <> bool UserData::get<bool>(const std::string& key, const bool& defaultValue) const
{
    std::string text = get_string(key);
    return text.empty() ? defaultValue : parseBool(text);
}

// The default stands in for a missing or empty value only. Text that is present but holds no
// number reads as 0.
template <> int UserData::get<int>(const std::string& key, const int& defaultValue) const
{
    std::string text = get_string(key);
    return text.empty() ? defaultValue : parseInt(text);
}

template <> float UserData::get<float>(const std::string& key, const float& defaultValue) const
{
    std::string text = get_string(key);
    return text.empty() ? defaultValue : parseFloat(text);
}

template <> uint64_t UserData::get<uint64_t>(const std::string& key, const uint64_t& defaultValue) const
{
    std::string text = get_string(key);
    return text.empty() ? defaultValue : parseUint64(text);
}

template <> void UserData::write<std::string>(const std::string& key, const std::string& value)
{
    write_string(key, value);
}

template <> void UserData::write<bool>(const std::string& key, const bool& value)
{
    write_string(key, value ? "yes" : "no");
}

template <> void UserData::write<int>(const std::string& key, const int& value)
{
    write_string(key, std::to_string(value));
}

template <> void UserData::write<float>(const std::string& key, const float& value)
{
    write_string(key, floatText(value));
}

template <> void UserData::write<uint64_t>(const std::string& key, const uint64_t& value)
{
    write_string(key, std::to_string(value));
}

std::string UserData::get(const std::string& key, const char* defaultValue) const
{
    // A null default counts as empty text, since a std::string must not be built from a null
    // pointer.
    return get_string(key, defaultValue ? defaultValue : "");
}

void UserData::write(const std::string& key, const char* value)
{
    write_string(key, value ? value : "");
}

// --- Raw access -------------------------------------------------------------------------------------------

std::string UserData::get_string(const std::string& key, const std::string& defaultValue) const
{
    pugi::xml_attribute attribute = keyNode(key).attribute(kValue);
    if (!attribute) return defaultValue;
    const char* text = attribute.value();
    // An empty stored text counts as absent, so writing "" to a key brings its default back on the
    // next read.
    return *text ? std::string(text) : defaultValue;
}

// Looks up the element and its attribute and creates whichever is missing, so repeated writes to a
// key update one element. Nothing reaches the disk before save().
void UserData::write_string(const std::string& key, const std::string& value)
{
    if (key.empty())
    {
        eng::log("UserData: a value for an empty key is not stored");
        return;
    }
    pugi::xml_node root = UD::Doc.child(kRoot);
    if (!root) root = UD::Doc.append_child(kRoot);
    std::string name = elementName(key);
    pugi::xml_node node = root.child(name.c_str());
    if (!node) node = root.append_child(name.c_str());
    pugi::xml_attribute attribute = node.attribute(kValue);
    if (!attribute) attribute = node.append_attribute(kValue);
    attribute.set_value(value.c_str());
}

// Null while nothing has been written or loaded. The handle points into the shared document, so it
// must not be kept across reload() or clear(), which reset that document.
pugi::xml_node UserData::getXmlRoot() const
{
    return UD::Doc.child(kRoot);
}

// --- Persistence ------------------------------------------------------------------------------------------

void UserData::onCreate()
{
    load();
}

void UserData::reload()
{
    // A negative slot means that no slot is active, and hero_select() then appends.
    _currentHeroSlot = -1;
    load();
}

// Ends in one of three states: the file's contents, the backup's contents, or an empty document in
// which every key reads as its default. The file is moved aside before the backup is tried,
// because restoring writes to the same path.
void UserData::load()
{
    UD::Doc.reset();
    _movePending = false;
    _path = eng::FileUtils::getInstance()->getWritablePath() + kFileName;
    // A save cut short by a crash leaves its temporary file; the real file and its backup are intact.
    eng::FileUtils::getInstance()->removeInterruptedWrites(_path);

    // No file means there is nothing to recover: the document stays empty and the first save()
    // creates the file.
    if (!eng::FileUtils::getInstance()->isFileExist(_path)) return;

    std::string bytes;
    // This text is what gets logged when reading fails; parseDocument() replaces it when the bytes
    // were read but do not parse.
    std::string error = "cannot be read";
    if (readBytes(_path, bytes) && parseDocument(bytes, error)) return;

    // Never let the next save overwrite what may still be recovered by hand.
    eng::log("UserData: [%s] %s; the file is kept aside", _path.c_str(), error.c_str());
    // When the move fails, the flag makes writeFile() try again before it writes, so the
    // unreadable file is not replaced meanwhile.
    if (!moveAside(_path)) _movePending = true;

    std::string backupPath = _path + ".bak";
    std::string backup;
    std::string backupError;
    if (eng::FileUtils::getInstance()->isFileExist(backupPath) && readBytes(backupPath, backup) &&
        parseDocument(backup, backupError))
    {
        eng::log("UserData: progress restored from [%s]", backupPath.c_str());
        // Put the restored file back in place at once, so a crash before the next save keeps it.
        if (!_movePending && !writeBytes(_path, backup))
            eng::log("UserData: cannot write [%s] from the backup", _path.c_str());
        return;
    }
    eng::log("UserData: no usable backup [%s]; starting from defaults", backupPath.c_str());
}

// Renames the file to a free name beside it: with the stamp 500 it gets the suffix ".bad-500", and
// if that is taken ".bad-500-2", then "-3" and so on. A free name is needed because a rename can
// replace an existing file. Errors arrive through the error code, not as exceptions.
bool UserData::moveAside(const std::string& path)
{
    std::string stamp = std::to_string(static_cast<long long>(eng::Clock::now()));
    std::string target = path + ".bad-" + stamp;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = path + ".bad-" + stamp + "-" + std::to_string(n);
    std::filesystem::rename(path, target, ec);
    if (ec)
    {
        eng::log("UserData: cannot move [%s] aside to [%s]: %s", path.c_str(), target.c_str(),
                 ec.message().c_str());
        return false;
    }
    eng::log("UserData: unreadable file moved to [%s]", target.c_str());
    return true;
}

std::string UserData::serialize() const
{
    std::ostringstream out;
    UD::Doc.save(out, "\t", pugi::format_default, pugi::encoding_auto);
    return out.str();
}

bool UserData::writeFile(const std::string& bytes)
{
    if (_movePending)
    {
        // A file that still cannot be moved blocks the save. The document in memory is unaffected,
        // so a later save() can try again.
        if (!moveAside(_path))
        {
            eng::log("UserData: not saved; [%s] is unreadable and could not be kept aside", _path.c_str());
            return false;
        }
        _movePending = false;
    }

    if (!writeBytes(_path, bytes))
    {
        eng::log("UserData: cannot save [%s]; the previous file is kept", _path.c_str());
        return false;
    }
    return true;
}

bool UserData::save()
{
    // A document without its top element would not read back as a document at all.
    if (!UD::Doc.child(kRoot)) UD::Doc.append_child(kRoot);
    if (!writeFile(serialize())) return false;
    // Pushed after a successful write only, so listeners do not hear of failed saves.
    _saved.pushevent();
    return true;
}

// Memory is emptied even if the save then fails and returns false. The active hero slot stays as
// it was, and apart from the save event no change events are pushed.
bool UserData::clear()
{
    UD::Doc.reset();
    return save();
}

// --- Level progress ---------------------------------------------------------------------------------------

int UserData::level_getCountPassed() const
{
    return get<int>(UserDataKey::levelPassed, 0);
}

void UserData::level_setCountPassed(int count)
{
    write<int>(UserDataKey::levelPassed, count);
}

int UserData::level_incrementPassed()
{
    int count = level_getCountPassed() + 1;
    level_setCountPassed(count);
    return count;
}

void UserData::level_complite(int level)
{
    write_string(UserDataKey::levelComplete(level), "complite_yes");
    // Levels count from 0. With 3 passed, completing level 3 raises the count to 4, while
    // replaying level 1 leaves it at 3. The count grows by one at most, even when a level further
    // ahead is completed.
    if (level_getCountPassed() <= level) level_incrementPassed();
}

int UserData::level_getScoresByIndex(int level) const
{
    return get<int>(UserDataKey::levelScores(level), 0);
}

void UserData::level_setScoresByIndex(int level, int score)
{
    // Keeps the best score: a lower one is dropped. Since a missing entry reads as 0, a negative
    // first score is not stored either.
    if (level_getScoresByIndex(level) <= score) write<int>(UserDataKey::levelScores(level), score);
}

// --- Towers -----------------------------------------------------------------------------------------------

int UserData::tower_upgradeLevel(const std::string& name) const
{
    return get<int>(UserDataKey::towerUpgradeLevel(name), 0);
}

void UserData::tower_upgradeLevel(const std::string& name, int level)
{
    ENG_ASSERT(level >= 0);
    write<int>(UserDataKey::towerUpgradeLevel(name), level);
    // The event carries just the name, so the level has to be written first for listeners that
    // read it back.
    _towerUpgraded.pushevent(name);
}

// --- Bonus items ------------------------------------------------------------------------------------------

int UserData::bonusitem_count(int index) const
{
    return get<int>(UserDataKey::bonusItem(index), 0);
}

// Returns the new stock, not the amount added. The sum is formed in 64 bits and held between 0 and
// INT_MAX: a stock of 2 with count -5 ends at 0. The event is pushed even if the clamped stock did
// not change.
int UserData::bonusitem_add(int index, int count)
{
    int64_t sum = static_cast<int64_t>(bonusitem_count(index)) + count;
    int value = static_cast<int>(std::clamp<int64_t>(sum, 0, INT_MAX));
    write<int>(UserDataKey::bonusItem(index), value);
    _bonusItemChanged.pushevent(index);
    return value;
}

int UserData::bonusitem_sub(int index, int count)
{
    // Negating INT_MIN would overflow; subtracting it only ever raises the stock to the cap.
    return bonusitem_add(index, count == INT_MIN ? INT_MAX : -count);
}

// --- Heroes -----------------------------------------------------------------------------------------------

std::vector<unsigned> UserData::hero_getSelected() const
{
    std::vector<unsigned> list;
    std::string text = get_string(UserDataKey::heroCurrent);
    size_t start = 0;
    // Splits at commas and skips empty entries, so "2,,5" gives 2 and 5. After a trailing comma
    // start equals the text's size, which substr() still accepts and answers with an empty entry.
    while (start <= text.size() && !text.empty())
    {
        size_t comma = text.find(',', start);
        std::string entry =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!entry.empty())
        {
            unsigned value = 0;
            auto result = std::from_chars(entry.data(), entry.data() + entry.size(), value);
            // The whole entry has to be a number; "4x" is logged and skipped, not read as 4.
            if (result.ec == std::errc() && result.ptr == entry.data() + entry.size())
                list.push_back(value);
            else
                eng::log("UserData: bad hero index [%s] in [%s] skipped", entry.c_str(),
                         UserDataKey::heroCurrent);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }

    Config* config = Config::shared();
    int minimum = config->get<int>("heroesCountSelectMin");
    int maximum = config->get<int>("heroesCountSelectMax");
    // Tops the list up with 0, 1, 2 and so on until it has the configured minimum: no stored
    // heroes and a minimum of 2 give 0 and 1. The maximum is applied afterwards from the back, so
    // it wins if the two settings conflict.
    for (unsigned next = 0; static_cast<int64_t>(list.size()) < minimum; ++next)
        list.push_back(next);
    while (!list.empty() && static_cast<int64_t>(list.size()) > maximum)
        list.pop_back();
    return list;
}

void UserData::hero_setActiveSlot(int slot)
{
    _currentHeroSlot = slot;
}

void UserData::hero_select(unsigned index)
{
    int max = Config::shared()->get<int>("heroesCountSelectMax");
    std::vector<unsigned> list = hero_getSelected();
    ENG_ASSERT(_currentHeroSlot < max);

    // Removing the hero first keeps it from appearing twice when it changes place: with 1,2 stored
    // and slot 1 active, selecting 1 leaves 2, and the slot write below makes it 2,1.
    std::erase(list, index);
    if (_currentHeroSlot < 0)
    {
        // A full list gives up its front entry: with a maximum of 2, selecting 3 on 1,2 gives 2,3.
        if (!list.empty() && static_cast<int64_t>(list.size()) >= max) list.erase(list.begin());
        list.push_back(index);
    }
    else
    {
        size_t slot = static_cast<size_t>(_currentHeroSlot);
        // Slots between the end of the list and the active one are filled with hero 0; resize() is
        // never asked to shorten the list, so later slots survive.
        list.resize(std::max(slot + 1, list.size()), 0);
        list[slot] = index;
    }
    hero_writeArray(std::move(list));
}

// The shortened list is stored as it is, but hero_getSelected() tops it up to the configured
// minimum on the next read.
void UserData::hero_unselect(unsigned index)
{
    std::vector<unsigned> list = hero_getSelected();
    std::erase(list, index);
    hero_writeArray(std::move(list));
}

// Stores the selection without duplicates, so 3,5,3 is written as "3,5". The inner loop runs from
// the back so that an erase does not shift entries it has yet to visit. An empty list is written
// as empty text, which reads back as no stored selection.
void UserData::hero_writeArray(std::vector<unsigned> list)
{
    // Keep the first occurrence of every value.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = list.size(); j-- > i + 1;)
            if (list[j] == list[i]) list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));

    std::string text;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i) text += ',';
        text += std::to_string(list[i]);
    }
    write_string(UserDataKey::heroCurrent, text);
    _heroesChanged.pushevent();
}

// --- Free functions ---------------------------------------------------------------------------------------

int64_t getElapsedTimeFromPreviosLaunch(const std::string& key)
{
    std::string stamp = UserData::shared()->get_string(key);
    // Without a stamp there is no period to measure, so callers that must tell a first run from no
    // time passed check the key themselves, as ScoreByTime::checktime() does.
    if (stamp.empty()) return 0;

    // second, minute, hour, day of the year
    int64_t fields[4] = {};
    const char* p = stamp.data();
    const char* end = stamp.data() + stamp.size();
    bool valid = true;
    for (int i = 0; i < 4 && valid; ++i)
    {
        if (i > 0)
        {
            valid = p < end && *p == '-';
            ++p;
        }
        if (!valid) break;
        auto result = std::from_chars(p, end, fields[i]);
        // Holding each field to the int range keeps the products below far inside 64 bits.
        valid = result.ec == std::errc() && fields[i] >= INT_MIN && fields[i] <= INT_MAX;
        p = result.ptr;
    }
    if (!valid)
    {
        eng::log("UserData: bad time stamp [%s] under [%s]; counted as no stamp", stamp.c_str(), key.c_str());
        return 0;
    }

    auto seconds = [](int64_t sec, int64_t min, int64_t hour, int64_t yday)
    { return sec + 60 * min + 3600 * hour + 86400 * yday; };
    auto now = eng::Clock::localTime();
    // From "5-30-14-200" to 14:32:00 on the same day this gives 115 seconds. The year is not part
    // of the stamp, so the result turns negative once a new year starts; checktime() raises such
    // values to 0.
    return seconds(now.sec, now.min, now.hour, now.yday) -
           seconds(fields[0], fields[1], fields[2], fields[3]);
}

void checkDefaultBonusesItems()
{
    UserData* store = UserData::shared();
    // Despite its name, the flag is true while the grant is still pending and false once the items
    // were handed out.
    if (!store->get<bool>(UserDataKey::bonusItemDefaultGetted, UserDataDefault::bonusItemDefaultGetted))
        return;

    const char* const file = "ini/bonusitems.xml";
    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    const eng::XmlRead read = eng::readXmlFile(doc, file, nullptr, quietMissing);
    if (read != eng::XmlRead::ok)
    {
        // Leave the grant pending: a start with the file in place still hands the items out.
        eng::log("UserData: starter bonus items not granted: [%s] %s", file,
                 read == eng::XmlRead::missing ? "is missing or empty" : "is not XML");
        return;
    }
    for (pugi::xml_node item : doc.document_element().children())
    {
        if (item.type() != pugi::node_element) continue;
        int index = item.attribute("default").as_int();
        pugi::xml_attribute initcount = item.attribute("initcount");
        // Without "initcount" the number in "default" serves as both index and count: an item with
        // default 3 adds 3 pieces of item 3.
        int count = initcount ? initcount.as_int() : index;
        store->bonusitem_add(index, count);
    }
    // Cleared after the loop, in the same document as the items, so the next save() stores the
    // grant and its flag together.
    store->write<bool>(UserDataKey::bonusItemDefaultGetted, false);
}

// --- Keys -------------------------------------------------------------------------------------------------

namespace UserDataKey
{
namespace
{
// The strings built in this namespace address values in existing save files, so their odd
// spellings and missing separators must stay exactly as they are.
std::string join(const char* prefix, int n)
{
    return prefix + std::to_string(n);
}
} // namespace

// The number sits between prefix and suffix: level 3 gives "level_3complite_".
std::string levelComplete(int level)
{
    return "level_" + std::to_string(level) + "complite_";
}
std::string levelScores(int level)
{
    return "level_" + std::to_string(level) + "scores_";
}
// The tower name follows without a separator. Names with blanks are fine here, since elementName()
// escapes them on both reading and writing.
std::string towerUpgradeLevel(const std::string& tower)
{
    return "tower_upgrade_level" + tower;
}
std::string bonusItem(int index)
{
    return join("bonusitem", index);
}
// ScoreCounter uses this for its balances; the fuel timer, counter 4, is kept under "scores_4".
std::string scores(int counter)
{
    return join("scores_", counter);
}
std::string levelStars(int level)
{
    return join("levelstars_", level);
}
std::string levelUnlocked(int level)
{
    return join("level_unlocked", level);
}
std::string mapLevelPathShowed(int level)
{
    return "map_level_" + std::to_string(level) + "_pathshowed";
}
// The underscore between the numbers keeps pairs apart: level 1 with 12 and level 11 with 2 would
// otherwise share a key.
std::string mapLevelAppearance(int level, int stars)
{
    return "map_level_appearance" + std::to_string(level) + "_" + std::to_string(stars);
}
std::string levelSuccessfull(int level)
{
    return join("level_successfull", level);
}
std::string levelSuccessfullHard(int level)
{
    return join("level_successfull_hard", level);
}
std::string levelStar3Normal(int level)
{
    return join("level_star3normal", level);
}
std::string levelStar3Hard(int level)
{
    return join("level_star3hard", level);
}
std::string level3Star(int level)
{
    return join("level_3star", level);
}
std::string boughtScores(int counter)
{
    return join("bought_scores", counter);
}
std::string towerPlayable(const std::string& tower)
{
    return "tower_playable_" + tower;
}
std::string towerPurchased(const std::string& tower)
{
    return "tower_purchased_" + tower;
}
std::string heroBought(const std::string& hero)
{
    return "hero_bought" + hero;
}
std::string heroExp(const std::string& hero)
{
    return "hero_exp" + hero;
}
std::string heroPoints(const std::string& hero, int skill)
{
    return "hero_points" + hero + std::to_string(skill);
}
// The level comes before the hero name here, unlike in heroPoints(), where the number is last.
std::string heroLevel(int level, const std::string& hero)
{
    return "herolevel_" + std::to_string(level) + hero;
}
std::string heroTestDrive(const std::string& hero)
{
    return "HeroTestDriveCountLaunched" + hero;
}
std::string newLabelHero(int hero)
{
    return join("newlabelhs", hero);
}
std::string tutorial(const std::string& name)
{
    return "tutorial" + name;
}
std::string showUnitInfo(const std::string& unit)
{
    return "showunitinfo_" + unit;
}
std::string shared(const std::string& name)
{
    return "shared_" + name;
}
std::string leaderboardRecord(const std::string& id)
{
    return "PlayServises_Leaderboard_record" + id;
}
} // namespace UserDataKey
