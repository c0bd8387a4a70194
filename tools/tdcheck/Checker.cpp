/*
 * Checks the content folder of a tower defence game without playing it and collects what is wrong
 * as diagnostics with file and line. Checker::run sets up the game's classes, macros and
 * configuration, then goes from single files to tables, towers, units, levels, layouts and
 * tutorials. XML is read through source(), which parses a file once and keeps it for the later
 * checks. The order matters: frame names, text keys and the map size are gathered early and looked
 * up afterwards. Layouts and actions are also built with the game's own loader, with its fatal
 * assertions trapped.
 */
#include "Checker.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "app/ApplicationShell.h"
#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"
#include "ml/ObjectFactory.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

namespace fs = std::filesystem;

namespace tdcheck
{

namespace
{

// Accepted values of "unittype". A type missing from this set is reported as unknown, so a new one
// has to be added here as well.
const std::set<std::string> kUnitTypes = {"creep",       "tower", "desant", "hero", "airbomb",
                                          "unstoppable", "skill", "other",  "none"};
// Used for a unit's layer and for the type of a route, as a creep is matched to its routes by
// comparing the two.
const std::set<std::string> kLayers = {"earth", "sky", "sea", "any"};
// States appear in a unit's machine as element names, as targets of transitions and as
// start_state; all three are compared with this set.
const std::set<std::string> kStates = {"enter",    "sleep",      "cocking", "relaxation", "readyfire",
                                       "charging", "waittarget", "move",    "stop",       "death"};
const std::set<std::string> kMachineEvents = {"seetarget", "ready", "charge", "notarget", "relax",
                                              "sleep",     "move",  "stop",   "die",      "live"};
// Events that need a unit to run on: a level's event lists run on the battle layer.
const std::set<std::string> kUnitEvents = {"createunit",   "createunit_reverseroute", "areadamage",
                                           "createeffect", "destroytarget",           "ratetowers"};

// Stricter than strtod: the whole text must be a finite number, with blanks or tabs allowed behind
// it. "12px", "", "nan" and "1e999" fail. On failure `out` is not touched, and some callers rely
// on the value they preset.
bool number(const std::string& text, double& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (!end || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Keeps empty parts: "10,,20" gives "10", "" and "20", and a trailing comma gives an empty last
// part, so that the price check can complain about them. An empty text gives no parts.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t from = 0;
    for (size_t comma = text.find(',');; comma = text.find(',', from))
    {
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return parts;
}

// Takes exactly 6 or 8 digits, without a leading # or 0x. The cast matters because isxdigit is
// undefined for negative char values.
bool hexColour(const std::string& text)
{
    if (text.size() != 6 && text.size() != 8) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool startsWith(const std::string& text, const char* prefix)
{
    // rfind with start 0 can match at the very beginning only, so the rest of the text is not
    // searched.
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length is compared first, or size() - n would wrap around for a text shorter than the
    // suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// %g keeps messages short: 960 prints as "960" and not as "960.000000". It rounds to six
// significant digits, so the result is for reading and not for calculating.
std::string num(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", v);
    return buffer;
}

std::string unitFile(const std::string& name)
{
    return "ini/units/" + name + ".xml";
}

// Collects the log lines (and trapped fatal assertions) of a call into the game's own readers.
class Trap
{
public:
    // While a Trap lives, a fatal assertion throws instead of ending the program. The destructor
    // puts the previous handler back, so traps must end in the reverse order of their creation, as
    // local variables do.
    Trap()
    {
        _previous = eng::setAssertHandler(
            [](const char* condition, const char* function, const char*, int) {
                throw eng::FatalAssertion{condition, function};
            });
    }
    ~Trap() { eng::setAssertHandler(std::move(_previous)); }
    // Returns false with the failed condition in `assertion` when the call hit a fatal assertion.
    // Other exceptions pass through, and `assertion` stays unchanged on success.
    template <class F> bool run(F&& f, std::string& assertion)
    {
        try
        {
            f();
            return true;
        }
        catch (const eng::FatalAssertion& e)
        {
            assertion = e.condition;
            return false;
        }
    }
    eng::LogCapture log;

private:
    eng::AssertHandler _previous;
};

} // namespace

// One cached file. `ok` is false for a missing file and for a broken one; the entry is kept in
// both cases, so the file is not read again and its error is not repeated.
struct Checker::Source
{
    eng::XmlSource xml;
    bool ok = false;
};

Checker::Checker(Options options) : _options(std::move(options)) {}
Checker::~Checker() = default;

// Warnings are not counted, so content with warnings alone gives 0.
int Checker::errors() const
{
    return static_cast<int>(std::count_if(_diagnostics.begin(), _diagnostics.end(),
                                          [](const Diagnostic& d) { return d.severity == Severity::error; }));
}

std::string Checker::format(const Diagnostic& d) const
{
    // The slash is added only where it is needed, and an empty root stays empty, or relative names
    // would turn into absolute ones.
    std::string root = _options.root;
    if (!root.empty() && root.back() != '/') root += '/';
    return eng::contentMessage(root + d.file, d.line, d.column, d.severity == Severity::error, d.message);
}

// Drops a message already given for the same file and line. Templates are read through many units,
// so one fault can be found many times. The severity is not compared: the first report decides it.
void Checker::report(Severity severity, const std::string& file, int line, const std::string& message)
{
    for (const Diagnostic& d : _diagnostics)
        if (d.file == file && d.line == line && d.message == message) return;
    _diagnostics.push_back({file, line, 0, severity, message});
}

// Returns null for a missing or broken file. The pointer stays good while further files are added,
// because the map holds unique_ptrs, but not past the clear at the start of the next run.
Checker::Source* Checker::source(const std::string& file)
{
    auto it = _sources.find(file);
    if (it != _sources.end()) return it->second->ok ? it->second.get() : nullptr;
    auto s = std::make_unique<Source>();
    eng::XmlError e;
    eng::XmlOptions quiet;
    quiet.quiet = true;
    s->ok = s->xml.read(file, &e, quiet) == eng::XmlRead::ok;
    // A missing file is reported by whoever refers to it; a broken one here, once.
    if (!s->ok && exists(file)) _diagnostics.push_back({file, e.line, e.column, Severity::error, e.message});
    // Taken before `s` is moved into the map, as `s` is empty afterwards.
    Source* result = s->ok ? s.get() : nullptr;
    _sources[file] = std::move(s);
    return result;
}

// `node` must come from the document cached for the same `file`, since the line is worked out from
// that file's text. An unreadable file gives 0, the line also used for messages about a file as a
// whole.
int Checker::lineOf(const std::string& file, const pugi::xml_node& node)
{
    Source* s = source(file);
    return s ? s->xml.lineOf(node) : 0;
}

// The owner is passed along with the attribute; callers hand over the element they took the
// attribute from.
int Checker::lineOf(const std::string& file, const pugi::xml_attribute& attribute,
                    const pugi::xml_node& owner)
{
    Source* s = source(file);
    return s ? s->xml.lineOf(attribute, owner) : 0;
}

// Asks the file utilities and not the content folder directly, so files in the extra roots
// registered by setUp count as present. An empty name counts as missing.
bool Checker::exists(const std::string& file) const
{
    return !file.empty() && eng::FileUtils::getInstance()->isFileExist(file);
}

// All or nothing: if one macro in the text is unknown, the text comes back unchanged, known macros
// included. Callers therefore look for "##" in the result and skip checks that need the final
// value.
std::string Checker::expand(const std::string& text) const
{
    if (text.find("##") == std::string::npos) return text;
    // A macro the game sets only while a screen loads (a tower's name, a hero's) stays as written: what it
    // names is known at run time only.
    for (size_t at = text.find("##"); at != std::string::npos;)
    {
        const size_t end = text.find("##", at + 2);
        if (end == std::string::npos) break;
        if (!macros::isExist(text.substr(at + 2, end - at - 2))) return text;
        // Goes on behind the closing "##", or the end of one macro would be taken for the start of
        // the next.
        at = text.find("##", end + 2);
    }
    return macros::parse(text);
}

// ---------------------------------------------------------------------------------------------------------

int Checker::run()
{
    // Cached documents go along with the diagnostics, so a second run sees files that were edited
    // in between.
    _diagnostics.clear();
    _sources.clear();
    setUp();
    checkEveryFileParses();
    checkLanguages();
    checkConfig();
    checkTables();
    checkTowers();
    checkUnits();
    checkLevels();
    checkLayouts();
    checkTutorials();
    // What the game's readers built is released as the main loop would release it.
    eng::PoolManager::drain();
    // Sorted by file and then line for reading. Stable, so messages on the same line stay in the
    // order in which the checks found them.
    std::stable_sort(_diagnostics.begin(), _diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b)
                     { return a.file != b.file ? a.file < b.file : a.line < b.line; });
    return errors();
}

// Prepares two things: the state the game's own readers need, and the lists the checks walk
// through. It has to come first, because exists(), expand() and the class lookups depend on it.
void Checker::setUp()
{
    auto* files = eng::FileUtils::getInstance();
    // Made absolute so that the lookup does not depend on the current directory. The extra roots
    // are added after the content folder.
    files->setResourceRoot(fs::absolute(_options.root).string());
    for (const std::string& extra : _options.extraRoots)
        files->addResourceRoot(fs::absolute(extra).string());
    files->setSearchPaths({""});

    // The classes, macros and configuration the game has when it reads its layouts.
    {
        // Captures the log of this block, so that start-up messages are not printed among the
        // diagnostics; the capture ends with the block.
        eng::LogCapture quiet;
        registration();
        // Cleared before loading, so that settings from an earlier check in the same process do
        // not survive in the shared configuration.
        Config::shared()->clear();
        Config::shared()->loadFile(Config::kFile);
        ApplicationShell shell;
        shell.applyConfigurations();
        shell.loadXmlValues();
    }

    _files.clear();
    std::error_code ec;
    // Atlases of the later roots (generated art) register frames too.
    for (const std::string& extra : _options.extraRoots)
        for (auto it = fs::recursive_directory_iterator(extra, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            // Extra roots contribute their frame names and nothing else: their files do not enter
            // _files, so they are not checked themselves, and one that does not parse is passed
            // over.
            if (!it->is_regular_file(ec) || it->path().extension() != ".plist") continue;
            eng::PlistValue value;
            eng::LogCapture quiet;
            if (eng::PropertyList::parse(
                    eng::FileUtils::getInstance()->getStringFromFile(it->path().string()), value,
                    it->path().string()))
                if (const eng::PlistValue* frames = value.find("frames"))
                    for (const auto& entry : frames->entries())
                        _frames.insert(entry.key);
        }
    ec.clear();
    const fs::path root = fs::absolute(_options.root);
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        // Relative to the content folder and with forward slashes on every platform; the checks
        // compare it with prefixes such as "ini/maps/".
        const std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (endsWith(rel, ".xml") || endsWith(rel, ".plist")) _files.push_back(rel);
    }
    // Directory iteration has no fixed order. Sorting makes the checks, and which of two equal
    // messages comes first, the same on every machine.
    std::sort(_files.begin(), _files.end());
}

// For XML, asking source() is enough, as it records a parse error by itself. Property lists are
// read twice: as plain XML, which gives line and column of a fault, and then as a property list,
// which checks the structure.
void Checker::checkEveryFileParses()
{
    for (const std::string& file : _files)
    {
        if (!endsWith(file, ".plist"))
        {
            source(file);
            continue;
        }
        // Atlases and language packs: the frames they declare are what "name::frame" references resolve to.
        eng::PlistValue value;
        std::string text = eng::FileUtils::getInstance()->getStringFromFile(file);
        eng::XmlError e;
        eng::XmlOptions quiet;
        quiet.quiet = true;
        pugi::xml_document doc;
        if (eng::parseXml(doc, text, file, &e, quiet) != eng::XmlRead::ok)
        {
            _diagnostics.push_back({file, e.line, e.column, Severity::error, e.message});
            continue;
        }
        eng::LogCapture log;
        if (!eng::PropertyList::parse(text, value, file) || !value.isDict())
        {
            error(file, 0, "not a property list with a dictionary at its top");
            continue;
        }
        for (const std::string& line : log.lines())
            warning(file, 0, line);
        // The "frames" key is what marks an atlas; a property list without it ends here with no
        // texture check.
        if (const eng::PlistValue* frames = value.find("frames"))
        {
            for (const auto& entry : frames->entries())
                _frames.insert(entry.key);
            const eng::PlistValue* texture = value.find("texture");
            // Includes the trailing slash. For a file without a folder rfind gives npos, npos + 1
            // wraps to 0, and the folder is empty.
            const std::string folder = file.substr(0, file.rfind('/') + 1);
            // Without a "texture" entry the page is expected beside the list under the same name:
            // cutting the 6 characters of ".plist" turns "a/b.plist" into "a/b.png".
            const std::string png =
                texture ? folder + texture->textOr("") : file.substr(0, file.size() - 6) + ".png";
            if (!exists(png)) error(file, 0, "the atlas texture [" + png + "] does not exist");
        }
    }
}

// Each language's pack must exist, but text keys are taken from the default language alone, so a
// key missing in a translation is not noticed here.
void Checker::checkLanguages()
{
    const std::string file = "lang/lang.xml";
    Source* s = source(file);
    if (!s) return;
    const pugi::xml_node languages = s->xml.root().child("languages");
    const std::string fallback = languages.attribute("default").as_string("en");
    for (pugi::xml_node language : languages.children())
    {
        // An element's first attribute carries both facts: its name is the language and its value
        // the pack file.
        const pugi::xml_attribute declared = language.first_attribute();
        if (!declared) continue;
        const std::string pack = declared.value();
        if (!exists(pack))
        {
            error(file, lineOf(file, language),
                  "language [" + std::string(declared.name()) + "]: pack [" + pack + "] does not exist");
            continue;
        }
        if (declared.name() != fallback) continue;
        eng::PlistValue value;
        eng::LogCapture quiet;
        // An unreadable default pack leaves _pack empty, which turns checkTextKey off; otherwise
        // each text in the layouts would be reported.
        if (!eng::PropertyList::readDictionary(pack, value)) continue;
        _pack = pack;
        for (const auto& entry : value.entries())
            _textKeys.insert(entry.key);
    }
}

// "menu_start" is looked up, while "Start", "start" and "menu_start!" are taken as plain text. It
// is a warning, because an unknown key still shows as text.
void Checker::checkTextKey(const std::string& file, int line, const std::string& text)
{
    // Only what reads as a key (lower case words joined by '_'); anything else shows as written.
    if (_pack.empty() || text.find('_') == std::string::npos) return;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return;
    if (!_textKeys.count(text))
        warning(file, line, "text key [" + text + "] is not in " + _pack + ": it shows as written");
}

// Reads values through the XML document where a line number is wanted, and through Config where
// the setting as the game sees it counts. An existing but broken file was already reported by
// source().
void Checker::checkConfig()
{
    const std::string file = Config::kFile;
    Source* s = source(file);
    if (!s)
    {
        if (!exists(file)) error(file, 0, "file not found: every setting falls back to its built-in default");
        return;
    }
    const pugi::xml_node root = s->xml.root();
    // A missing key gives an empty text, which number() rejects, so leaving out a required setting
    // is reported like a bad value. Its line is then 0.
    auto value = [&](const char* key) { return std::string(root.child(key).text().as_string()); };
    auto line = [&](const char* key) { return root.child(key) ? lineOf(file, root.child(key)) : 0; };
    double v = 0;
    if (!number(value("isometricValue"), v) || !(v > 0))
        error(file, line("isometricValue"),
              "isometricValue must be a number above 0 (0 turns every range into a vertical strip)");
    const std::string mapSize = value("levelMapSize");
    // "1024x768" is split at the first x into 1024 and 768. The two size fields are set only when
    // both halves are numbers above 0; until then they keep what they held.
    const size_t x = mapSize.find('x');
    double w = 0, h = 0;
    if (x == std::string::npos || !number(mapSize.substr(0, x), w) || !number(mapSize.substr(x + 1), h) ||
        !(w > 0 && h > 0))
        warning(file, line("levelMapSize"),
                "levelMapSize should be WxH above 0; the map takes the window size");
    else
    {
        _mapWidth = static_cast<float>(w);
        _mapHeight = static_cast<float>(h);
    }
    // The hero settings matter only with useHero on, so they are not looked at otherwise.
    if (Config::shared()->get<bool>("useHero"))
    {
        if (!(Config::shared()->get<int>("heroesCountSelectMax") > 0))
            error(file, line("heroesCountSelectMax"),
                  "useHero is on but heroesCountSelectMax is not above 0: the squad is always empty");
        if (!(Config::shared()->get<int>("heroesCount") > 0))
            error(file, line("heroesCount"),
                  "useHero is on but heroesCount is not above 0: there are no heroes");
        // Stops at 100, so that a mistyped count does not produce an endless list of missing
        // files.
        for (int i = 1; i <= Config::shared()->get<int>("heroesCount") && i <= 100; ++i)
            if (!exists("ini/units/hero/hero" + std::to_string(i) + ".xml"))
                error(file, line("heroesCount"),
                      "hero " + std::to_string(i) + " has no file ini/units/hero/hero" + std::to_string(i) +
                          ".xml");
    }
}

// Goes through the small tables one by one. A table that is missing is passed over unless a
// setting needs it, as useFuel does with the fuel table.
void Checker::checkTables()
{
    const bool useFuel = Config::shared()->get<bool>("useFuel");
    if (Source* s = source("ini/fuel.xml"))
    {
        double max = 0;
        const pugi::xml_node node = s->xml.root().child("max");
        // The limit is judged only while useFuel is on. number() runs first and fills `max`, so
        // the comparison sees a parsed value.
        if (useFuel && (!number(node.attribute("value").as_string(), max) || !(max > 0)))
            error("ini/fuel.xml", lineOf("ini/fuel.xml", node),
                  "useFuel is on but the fuel \"max\" is not above 0: no level can be launched");
    }
    else if (useFuel && !exists("ini/fuel.xml"))
        error("ini/fuel.xml", 0, "file not found: with useFuel on no level can be launched");

    if (Source* s = source("ini/sounds.xml"))
        for (pugi::xml_node sound : s->xml.root().children())
        {
            if (sound.type() != pugi::node_element) continue;
            // The path may stand in the "value" attribute or as the text of the element; the text
            // is used when the attribute is absent.
            const std::string value = expand(sound.attribute("value").as_string(sound.text().as_string()));
            // A path still holding "##" depends on a macro set at run time and cannot be checked
            // here.
            if (!value.empty() && value.find("##") == std::string::npos && !exists(value))
                warning("ini/sounds.xml", lineOf("ini/sounds.xml", sound),
                        "sound [" + value + "] does not exist");
        }

    if (Source* s = source("ini/achievements.xml"))
        for (pugi::xml_node a : s->xml.root().children())
        {
            if (a.type() != pugi::node_element) continue;
            const std::string name = a.attribute("name").as_string();
            const int line = lineOf("ini/achievements.xml", a);
            // The name is an element name of the user data file.
            const bool valid = !name.empty() &&
                               (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                               std::all_of(name.begin(), name.end(),
                                           [](char c) {
                                               return std::isalnum(static_cast<unsigned char>(c)) ||
                                                      c == '_' || c == '-' || c == '.';
                                           });
            if (!valid)
                error("ini/achievements.xml", line,
                      "achievement name [" + name + "] is no valid user data key");
            else if (!startsWith(name, "ach_"))
                warning("ini/achievements.xml", line,
                        "achievement name [" + name +
                            "] should start with ach_ so that it meets no other user data key");
        }

    // The element's name doubles as the unit's name, so <bomb> would need ini/units/bomb.xml.
    if (Source* s = source("ini/bonusitems.xml"))
        for (pugi::xml_node item : s->xml.root().children())
        {
            if (item.type() != pugi::node_element) continue;
            const int line = lineOf("ini/bonusitems.xml", item);
            if (!item.attribute("initcount"))
                warning("ini/bonusitems.xml", line,
                        std::string("<") + item.name() +
                            "> has no initcount: a new player gets as many as its slot number");
            if (!exists(unitFile(item.name())))
                error("ini/bonusitems.xml", line,
                      std::string("bonus item [") + item.name() + "]: " + unitFile(item.name()) +
                          " does not exist");
        }

    if (Source* s = source("ini/gamescene/boxmenu.xml"))
    {
        // Box items are read as item1, item2, ... up to the first gap.
        std::set<int> numbers;
        // A std::function, because the lambda calls itself to reach nested items. Names count when
        // "item" is followed by digits alone; the size test keeps a bare "item" out, for which
        // all_of would be true.
        std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& n)
        {
            const std::string name = n.attribute("name").as_string();
            if (startsWith(name, "item") && name.size() > 4 &&
                std::all_of(name.begin() + 4, name.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                numbers.insert(std::atoi(name.c_str() + 4));
            for (pugi::xml_node c : n.children())
                if (c.type() == pugi::node_element) walk(c);
        };
        walk(s->xml.root());
        // The set is sorted and free of repeats, so a plain count finds the first gap: with 1, 2
        // and 4 the loop expects 3 at the 4 and says that item4 follows a gap after item2. Later
        // items are not named.
        int expected = 1;
        for (int n : numbers)
        {
            if (n != expected)
            {
                error("ini/gamescene/boxmenu.xml", 0,
                      "box item item" + std::to_string(n) + " follows a gap after item" +
                          std::to_string(expected - 1) + ": it is never read");
                break;
            }
            ++expected;
        }
    }

    if (exists("images/square.png"))
    {
        // Exactly one by one is required, since the image is stretched to its target size. A
        // texture that cannot be loaded is passed over.
        eng::LogCapture quiet;
        if (eng::Texture2D* texture = eng::TextureCache::getInstance()->addImage("images/square.png"))
            if (texture->getContentSize().width != 1.f || texture->getContentSize().height != 1.f)
                error("images/square.png", 0,
                      "must be one white pixel; it is scaled to bars, lasers and shadows");
    }

    if (Source* s = source("ini/skills.xml"))
    {
        double d = 0;
        // A missing attribute fails here too, as an empty text is not a number.
        if (!number(s->xml.root().attribute("distance_to_road").as_string(), d) || !(d > 0))
            error("ini/skills.xml", lineOf("ini/skills.xml", s->xml.root()),
                  "distance_to_road must be above 0: no skill, air strike or bonus item can be placed");
    }

    if (Source* s = source("ini/levels.xml"))
    {
        const pugi::xml_node root = s->xml.root();
        if (!root.child("multiplayer_bets").child("bet"))
            error("ini/levels.xml", lineOf("ini/levels.xml", root),
                  "multiplayer_bets holds no bet: entering the arena stops the game");
        for (const std::string& file : _files)
        {
            if (!startsWith(file, "ini/maps/map") || !endsWith(file, ".xml")) continue;
            // "ini/maps/map" has 12 characters and ".xml" 4. In "ini/maps/map7.xml", 17 long, one
            // character remains from position 12: "7". Names with something other than digits
            // there are no numbered levels and are skipped.
            const std::string digits = file.substr(12, file.size() - 16);
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
            const int index = std::atoi(digits.c_str());
            // Level files count from 0 and table entries from 1, so map7.xml needs the entry
            // level_8.
            if (!root.child(("level_" + std::to_string(index + 1)).c_str()))
                error("ini/levels.xml", lineOf("ini/levels.xml", root),
                      "level index " + std::to_string(index) + " (" + file + ") has no entry level_" +
                          std::to_string(index + 1));
        }
    }

    if (Source* s = source("ini/herolevels.xml"))
    {
        const std::string file = "ini/herolevels.xml";
        const pugi::xml_node root = s->xml.root();
        int thresholds = 0;
        // Counted along the way, because the number of thresholds is compared with the hero trial
        // and the upgrade costs below. A bad entry still counts, so it is not reported a second
        // time as missing.
        for (pugi::xml_node e : root.child("exp").children())
        {
            if (e.type() != pugi::node_element) continue;
            ++thresholds;
            double v = 0;
            if (!number(e.attribute("exp").as_string(), v) || std::fabs(v) > 1e11)
                error(file, lineOf(file, e),
                      std::string("exp [") + e.attribute("exp").as_string() +
                          "] is not a number in -1e11..1e11");
        }
        for (pugi::xml_node hero : root.child("heroesparams").children())
            if (hero.type() == pugi::node_element)
                checkRange(file, hero, {"skillscount"}, 0, HeroExp::kMaxSkillsCount);
        int costs = 0;
        for (pugi::xml_node e : root.child("upgradecost").children())
        {
            if (e.type() != pugi::node_element) continue;
            ++costs;
            double v = 0;
            // 4294967295 is the largest value of an unsigned 32-bit integer.
            if (!number(e.attribute("exp").as_string(), v) || v < 0 || v > 4294967295.0)
                error(file, lineOf(file, e),
                      std::string("upgrade cost [") + e.attribute("exp").as_string() +
                          "] is not a number in 0..4294967295");
        }
        if (Config::shared()->get<bool>("useHero"))
        {
            // Too few entries matter only with heroes in play. Each threshold needs a cost of its
            // own: 15 thresholds and 14 costs is an error, more costs than thresholds is not.
            if (thresholds < 15)
                error(file, lineOf(file, root.child("exp")),
                      "the hero trial needs 15 exp thresholds; there are " + std::to_string(thresholds));
            if (costs < thresholds)
                error(file, lineOf(file, root.child("upgradecost")),
                      "upgradecost needs an entry for each of the " + std::to_string(thresholds) +
                          " thresholds");
        }
    }
}

// ---------------------------------------------------------------------------------------------------------

std::string Checker::UnitView::has(const std::string& key) const
{
    // A missing attribute and an empty one both give an empty text here; where the difference
    // matters, callers ask defines() instead.
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}

// Merges the attributes of a unit and its templates. The file itself is read first and emplace
// keeps the first value, so the unit wins: health 10 in the unit hides health 50 in its template.
// `ok` stays false when a file of the chain cannot be read, with the attributes gathered so far
// still in the view.
Checker::UnitView Checker::unitView(const std::string& file)
{
    UnitView view;
    std::string current = file;
    while (!current.empty())
    {
        // A template chain that comes back to a file already seen ends here instead of running
        // forever.
        if (std::find(view.chain.begin(), view.chain.end(), current) != view.chain.end()) break;
        view.chain.push_back(current);
        Source* s = source(current);
        if (!s) return view;
        std::string next;
        for (pugi::xml_attribute a : s->xml.root().attributes())
        {
            // The link itself is not stored as an attribute, as it belongs to one file and not to
            // the merged unit.
            if (std::strcmp(a.name(), "template") == 0)
                next = a.value();
            else
                view.attributes.emplace(a.name(), a.value());
        }
        current = next;
    }
    view.ok = true;
    return view;
}

// Takes the child from the nearest file of the template chain that has one; the contents of
// several files are not merged. `where` is set only when something is found. Otherwise the result
// is a null node, on which pugixml allows further child() and attribute() calls.
pugi::xml_node Checker::unitChild(const std::string& file, const char* name, std::string* where)
{
    std::vector<std::string> seen;
    std::string current = file;
    while (!current.empty() && std::find(seen.begin(), seen.end(), current) == seen.end())
    {
        seen.push_back(current);
        Source* s = source(current);
        if (!s) break;
        if (pugi::xml_node child = s->xml.root().child(name))
        {
            if (where) *where = current;
            return child;
        }
        current = s->xml.root().attribute("template").as_string();
    }
    return pugi::xml_node();
}

void Checker::checkUnits()
{
    for (const std::string& file : _files)
        if (startsWith(file, "ini/units/") && endsWith(file, ".xml")) checkUnit(file);
}

// Values are judged on the file's own attributes, so a bad value in a template is reported at the
// template and not at each unit using it. What a unit must have is judged on the merged view,
// since a template may supply it.
void Checker::checkUnit(const std::string& file)
{
    Source* s = source(file);
    if (!s) return;
    const pugi::xml_node root = s->xml.root();
    const std::string templ = root.attribute("template").as_string();
    if (!templ.empty() && !exists(templ))
        error(file, lineOf(file, root.attribute("template"), root),
              "template [" + templ + "] does not exist");
    // Templates are checked for what they hold, not for what only a full unit needs.
    const bool isTemplate = file.find("/templates/") != std::string::npos;
    const UnitView view = unitView(file);

    // Points at the attribute when the file has it, and otherwise at the root element.
    auto at = [&](const char* key)
    {
        pugi::xml_attribute a = root.attribute(key);
        return a ? lineOf(file, a, root) : lineOf(file, root);
    };
    // An absent attribute is fine; one that is present must be a number. With allowZero, 0 passes:
    // a radius or velocity of 0 is valid, a health of 0 is not.
    auto positive = [&](const char* key, bool allowZero)
    {
        pugi::xml_attribute a = root.attribute(key);
        if (!a) return;
        const std::string text = expand(a.value());
        double v = 0;
        // A text holding "..", such as 10..20, is not a single number and is not judged here.
        if (text.find("..") != std::string::npos) return;
        if (!number(text, v) || v < 0 || (!allowZero && v == 0))
            error(file, at(key),
                  std::string(key) + " [" + a.value() + "] must be a number " +
                      (allowZero ? "of at least 0" : "above 0"));
    };
    positive("health", false);
    positive("radius", true);
    positive("velocity", true);
    positive("linetrap_segment_size", false);

    // The type comes from the merged view, as later checks need it even when it is inherited, but
    // an unknown one is reported only where the file itself sets it.
    const std::string type = view.has("unittype");
    if (root.attribute("unittype") && !kUnitTypes.count(type))
        error(file, at("unittype"), "unknown unittype [" + type + "]");
    if (root.attribute("unitlayer") && !kLayers.count(view.has("unitlayer")))
        error(file, at("unitlayer"),
              "unitlayer [" + view.has("unitlayer") +
                  "] is none of earth, sky, sea, any (it would walk as earth)");
    for (const char* ref : {"bullet", "linetrap"})
        if (pugi::xml_attribute a = root.attribute(ref))
            if (!exists(expand(a.value())))
                error(file, at(ref), std::string(ref) + " [" + a.value() + "] does not exist");
    if (pugi::xml_attribute a = root.attribute("trajectory"))
        if (std::strcmp(a.value(), "line") != 0 && std::strcmp(a.value(), "parabolic") != 0)
            error(file, at("trajectory"),
                  std::string("trajectory [") + a.value() +
                      "] is neither line nor parabolic (a content assertion)");
    if (isTemplate) return;

    if (type == "creep")
    {
        if (view.has("unitlayer").empty())
            error(file, lineOf(file, root),
                  "a creep needs a unitlayer equal to the type of the routes it walks");
        // defines() and not has(): an empty colour counts as given and is enough.
        for (const char* key : {"color_fire", "color_ice", "color_electro"})
            if (!view.defines(key))
                warning(file, lineOf(file, root),
                        std::string("a creep should give ") + key +
                            " (empty is enough): without it it pulses to black");
        if (!unitChild(file, "extraproperties"))
            warning(file, lineOf(file, root),
                    "a creep without extraproperties shows no fire, ice or shock overlay");
    }

    std::string machineFile;
    const pugi::xml_node machine = unitChild(file, "machine_unit", &machineFile);
    if (machine)
    {
        // Each file of the template chain adds its transitions, the template's first.
        std::vector<std::pair<std::string, pugi::xml_node>> machines;
        // The chain runs from the unit to its furthest template. Inserting at the front turns it
        // round, so the unit's own transitions are applied last and can replace those of its
        // templates.
        for (const std::string& f : view.chain)
            if (Source* fs_ = source(f))
                if (pugi::xml_node m = fs_->xml.root().child("machine_unit"))
                    machines.insert(machines.begin(), {f, m});
        std::map<std::string, std::map<std::string, std::string>> transitions;
        for (const auto& [mfile, m] : machines)
            for (pugi::xml_node from : m.child("transitions").children())
            {
                // Hides the outer name on purpose of the messages below: they must point to the
                // file of the chain in which the transition stands.
                const std::string& machineFile = mfile;
                if (from.type() != pugi::node_element) continue;
                // A transition is an element with one attribute: <move die="death"/> leads from
                // the state move to the state death on the event die. Attributes after the first
                // are not looked at.
                const pugi::xml_attribute t = from.first_attribute();
                if (!kStates.count(from.name()))
                    error(machineFile, lineOf(machineFile, from),
                          std::string("unknown machine state [") + from.name() + "]");
                if (!t) continue;
                if (!kMachineEvents.count(t.name()))
                    error(machineFile, lineOf(machineFile, from),
                          std::string("unknown machine event [") + t.name() + "]");
                if (!kStates.count(t.value()))
                    error(machineFile, lineOf(machineFile, from),
                          std::string("unknown machine state [") + t.value() + "]");
                // A later entry for the same state and event overwrites the earlier one.
                transitions[from.name()][t.name()] = t.value();
            }
        const std::string start = machine.attribute("start_state").as_string("sleep");
        if (!kStates.count(start))
            error(machineFile, lineOf(machineFile, machine), "unknown start_state [" + start + "]");
        // Only these types are held to the dying rule. One die -> death transition from some state
        // is enough, and "death" must have a way out on stop. A machine with no transitions is not
        // judged.
        const bool dies = type == "creep" || type == "tower" || type == "desant" || type == "hero";
        bool hasDie = false;
        for (const auto& [state, events] : transitions)
            if (events.count("die") && events.at("die") == "death") hasDie = true;
        if (dies && !transitions.empty() && (!hasDie || !transitions["death"].count("stop")))
            warning(machineFile, lineOf(machineFile, machine),
                    "the machine needs die -> death and a stop transition out of death, or the unit never "
                    "finishes dying");
        // operator[] gives an empty text for a transition that is not there, which is not "move",
        // so a missing entry is reported like a wrong one.
        if (type == "unstoppable" && transitions[start]["move"] != "move")
            error(machineFile, lineOf(machineFile, machine),
                  "an unstoppable unit needs the transition " + start + ": move -> move, or it never walks");
    }
}

// Starts from the table and follows each tower to its level files: the tower gun with maxlevel 3
// needs gun1.xml, gun2.xml and gun3.xml in ini/units. Afterwards the build menu and the
// default_playable list are compared with the table.
void Checker::checkTowers()
{
    const std::string file = "ini/towers.xml";
    Source* s = source(file);
    if (!s)
    {
        if (!exists(file)) error(file, 0, "file not found: there are no towers");
        return;
    }
    const pugi::xml_node root = s->xml.root();
    std::set<std::string> names;
    for (pugi::xml_node tower : root.children("tower"))
    {
        const std::string name = tower.attribute("name").as_string();
        const int line = lineOf(file, tower);
        if (name.empty())
        {
            error(file, line, "a tower without a name");
            continue;
        }
        // Entered before the level files are looked at, so a tower without files is reported once
        // and not again as an unknown name in default_playable.
        names.insert(name);
        const std::string first = unitFile(name + "1");
        if (!exists(first))
        {
            error(file, line, "tower [" + name + "] has no level file " + first);
            continue;
        }
        UnitView one = unitView(first);
        // The number of levels comes from the first level's file, templates included. A missing or
        // bad value counts as 1, and anything above 100 is cut to 100 after the report, so that
        // the loop stays short.
        double maxLevel = 0;
        if (!number(one.has("maxlevel"), maxLevel) || maxLevel < 1) maxLevel = 1;
        if (maxLevel > 100)
        {
            error(first, lineOf(first, source(first) ? source(first)->xml.root() : pugi::xml_node()),
                  "maxlevel is above 100");
            maxLevel = 100;
        }
        const int levels = static_cast<int>(maxLevel);
        for (int level = 1; level <= levels; ++level)
        {
            const std::string levelFile = unitFile(name + std::to_string(level));
            Source* ls = source(levelFile);
            if (!ls)
            {
                if (!exists(levelFile))
                    error(file, line,
                          "tower [" + name + "] level " + std::to_string(level) + " has no file " +
                              levelFile);
                continue;
            }
            const pugi::xml_node unit = ls->xml.root();
            const int unitLine = lineOf(levelFile, unit);
            // Read from the level file itself and not from the merged view, so a name given in a
            // template does not satisfy it.
            if (std::string(unit.attribute("name").as_string()) != name)
                error(levelFile, unitLine,
                      "name must be the tower's name [" + name +
                          "]: the laboratory finds the tower by it, so it could never be upgraded");
            double radius = 0;
            // Here too the file's own attribute counts; checkUnit, in contrast, accepts a file
            // without one.
            if (!number(expand(unit.attribute("radius").as_string()), radius) || !(radius > 0))
                error(levelFile, unitLine,
                      "a tower level needs its own radius above 0 (not from its template): "
                      "content assertion \"radius > 0\"");
            std::string where;
            const pugi::xml_node params = unitChild(levelFile, "machine_unit", &where).child("params");
            // The three start at 0, and number() leaves them there when a text is no number. A
            // volume of 4 with delay 0.5 and charging 1 gives 4 x 0.5 + 1 = 3 and passes; with all
            // three at 0 the check fails.
            double delay = 0, volume = 0, charging = 0;
            number(params.child("state_readyfire").attribute("delay").as_string("0"), delay);
            number(params.child("state_readyfire").attribute("charge_volume").as_string("0"), volume);
            number(params.child("state_charging").attribute("duration").as_string("0"), charging);
            if (!(volume * delay + charging > 0))
                error(levelFile, unitLine,
                      "charge_volume x delay + charging duration must be above 0: content "
                      "assertion \"speed > 0\"");
        }
        if (pugi::xml_node desc = tower.child("desc"))
            checkTextKey(file, lineOf(file, desc), desc.attribute("value").as_string());
        for (const char* list : {"cost", "costlab"})
            for (const std::string& part : splitList(tower.child(list).attribute("value").as_string()))
            {
                double v = 0;
                // The comparison with floor accepts 100 and 100.0 but not 99.5. An empty part, as
                // in "100,,300", is no number and is reported too.
                if (!number(part, v) || v < 0 || v > 1e9 || v != std::floor(v))
                    error(file, lineOf(file, tower.child(list)),
                          std::string(list) + " [" + part + "] is not a whole price of at least 0");
            }
        // The value must lie between 0 and 1, both included.
        checkRange(file, tower.child("sell"), {"value"}, 0, 1);
        // Prices are the commas plus one: "100,150" has two, which is too few for a tower of three
        // levels. Surplus prices are not reported.
        int costs = 0;
        for (const char c : std::string(tower.child("cost").attribute("value").as_string()))
            if (c == ',') ++costs;
        if (tower.child("cost") && costs + 1 < levels)
            warning(file, lineOf(file, tower.child("cost")),
                    "tower [" + name + "] has " + std::to_string(costs + 1) + " prices for " +
                        std::to_string(levels) + " levels");
    }
    const std::string playable = root.attribute("default_playable").as_string();
    const std::string menu = "ini/gamescene/menucreatetower.xml";
    if (Source* m = source(menu))
    {
        // One item pair per playable tower, named through the macros tower_name_1, tower_name_2, ...
        int slots = 0;
        // Searches the raw text of the menu, as the macro may stand in any attribute. The 11 skips
        // "tower_name_", atoi reads the digits behind it, and the highest number found is taken as
        // the number of slots.
        for (size_t at = m->xml.text().find("tower_name_"); at != std::string::npos;
             at = m->xml.text().find("tower_name_", at + 1))
            slots = std::max(slots, std::atoi(m->xml.text().c_str() + at + 11));
        // Three names have two commas, so one is added; an empty list wants no slot.
        const int wanted =
            playable.empty() ? 0 : 1 + static_cast<int>(std::count(playable.begin(), playable.end(), ','));
        if (slots < wanted)
            error(menu, 0,
                  "the build menu has " + std::to_string(slots) + " tower slots for " +
                      std::to_string(wanted) + " playable towers (a missing item is a content assertion)");
    }
    size_t from = 0;
    // Walks the list comma by comma. The last name ends at the end of the text, after which `from`
    // is one past the size and the loop stops. Empty names are passed over.
    while (!playable.empty() && from <= playable.size())
    {
        size_t comma = playable.find(',', from);
        if (comma == std::string::npos) comma = playable.size();
        const std::string name = playable.substr(from, comma - from);
        if (!name.empty() && !names.count(name))
            error(file, lineOf(file, root.attribute("default_playable"), root),
                  "default_playable names [" + name + "], which is no tower of the table");
        from = comma + 1;
    }
}

// ---------------------------------------------------------------------------------------------------------

void Checker::checkLevels()
{
    for (const std::string& file : _files)
    {
        // "ini/maps/" is 9 characters long, so a slash after that means a subfolder, which holds
        // no levels.
        if (!startsWith(file, "ini/maps/") || file.find('/', 9) != std::string::npos) continue;
        const std::string base = file.substr(9);
        const bool online = startsWith(base, "online_");
        // Cuts the prefix and the 4 characters of ".xml": "map7.xml" gives "7" and "online_12.xml"
        // gives "12". The prefix itself is tested just below, and a name that only resembles a
        // level fails there or on its digits.
        const std::string digits = base.substr(online ? 7 : 3, base.size() - (online ? 7 : 3) - 4);
        if (!(online || startsWith(base, "map")) || digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), ::isdigit))
            continue;
        checkLevel(file, std::atoi(digits.c_str()), online);
    }
}

// Routes are read first, since the waves are compared with them at the end. Then follow the map
// size with the tower places, the events, the placed units, the hero base points and the wave
// sections. `index` picks the background; `online` makes each wave section count as endless.
void Checker::checkLevel(const std::string& file, int index, bool online)
{
    Source* s = source(file);
    if (!s) return;
    const pugi::xml_node root = s->xml.root();
    const int rootLine = lineOf(file, root);

    // What the wave check needs to know about a route: the layer it serves and whether creeps may
    // use it.
    struct Route
    {
        std::string type;
        bool heroOnly = false;
    };
    std::map<int, Route> routes;
    const pugi::xml_node routesXml = root.child("routes");
    for (pugi::xml_node route : routesXml.children())
    {
        if (route.type() != pugi::node_element) continue;
        const int line = lineOf(file, route);
        // A missing or unreadable name counts as 0, so two routes without names clash as
        // duplicates.
        const int number_ = route.attribute("name").as_int(0);
        if (routes.count(number_))
        {
            error(file, line,
                  "route index " + std::to_string(number_) + " is given twice; the second is skipped");
            continue;
        }
        Route r;
        r.type = route.attribute("type").as_string("");
        r.heroOnly = route.attribute("onlyforhero").as_bool(false);
        if (!kLayers.count(r.type))
            error(file, line, "route type [" + r.type + "] is none of earth, sky, sea, any");
        // All three lanes are required. A lane that is absent has no points and is reported like
        // one that is too short.
        for (const char* lane : {"main", "left", "right"})
        {
            int points = 0;
            for (pugi::xml_node p : route.child(lane).children())
                if (p.type() == pugi::node_element)
                {
                    ++points;
                    checkCoordinates(file, p);
                }
            if (points < 2)
                error(file, line,
                      std::string("route ") + std::to_string(number_) + " lane <" + lane +
                          "> needs at least two points");
        }
        // Stored even when the route had faults, so that creeps on it are not reported as having
        // no route.
        routes[number_] = r;
    }

    // The map is as large as its background picture (the configuration's levelMapSize without one).
    float mapWidth = _mapWidth;
    float mapHeight = _mapHeight;
    const std::string background = GameBoard::backgroundImage(index, root);
    if (exists(background))
    {
        eng::LogCapture quiet;
        // The size comes from the game's own function, so places are measured against the map the
        // game would use.
        const eng::Size size = GameBoard::mapSizeOf(background);
        mapWidth = size.width;
        mapHeight = size.height;
    }
    else
        warning(file, rootLine,
                "the background [" + background + "] does not exist; the map takes levelMapSize");

    const pugi::xml_node places = root.child("towerplaces");
    if (!places) warning(file, rootLine, "no <towerplaces>: no tower can be built");
    for (pugi::xml_node place : places.children())
    {
        if (place.type() != pugi::node_element) continue;
        checkCoordinates(file, place);
        const float x = place.attribute("x").as_float(0.f);
        const float y = place.attribute("y").as_float(0.f);
        // The border belongs to the map: x = 0 and x = mapWidth are both fine. Without a known
        // size the test is left out.
        if (mapWidth > 0 && (x < 0 || y < 0 || x > mapWidth || y > mapHeight))
            error(file, lineOf(file, place),
                  "tower place " + num(x) + "x" + num(y) + " lies outside the " + num(mapWidth) + "x" +
                      num(mapHeight) + " map");
        if (!place.attribute("active"))
            warning(file, lineOf(file, place),
                    "a tower place without \"active\" is closed (active defaults to no)");
    }

    // The flag says that there is no unit behind these events, so kinds that need one are errors.
    for (pugi::xml_node list : root.child("events").children())
        if (list.type() == pugi::node_element) checkEventList(file, list, true);

    for (const char* section : {"units", "units_hard"})
        for (pugi::xml_node unit : root.child(section).children())
        {
            if (unit.type() != pugi::node_element) continue;
            const std::string name = unit.attribute("name").as_string();
            if (!exists(unitFile(name)))
            {
                error(file, lineOf(file, unit),
                      "level unit [" + name + "]: " + unitFile(name) + " does not exist");
                continue;
            }
            // Built through the node loader with the file as its template: its root type must be a class key.
            const std::string type = unitView(unitFile(name)).has("type");
            // The type may come from a template, which is why the merged view is asked.
            if (!Factory::shared()->isBooked(type))
                error(file, lineOf(file, unit),
                      "level unit [" + name + "]: " + unitFile(name) + " has type [" + type +
                          "], which builds no unit (only homebase and hero do)");
        }

    // A hero base point must lie near a road's main lane, or the hero stands still.
    for (const char* section : {"decorations", "decorations_hard", "decorations_survival"})
        for (pugi::xml_node point : root.child(section).children("base_point"))
        {
            const float px = point.attribute("x").as_float(0.f);
            const float py = point.attribute("y").as_float(0.f);
            // Stays at the largest float when no stretch of road lies beside the point, which then
            // counts as too far away.
            float best = std::numeric_limits<float>::max();
            for (pugi::xml_node route : routesXml.children())
            {
                std::vector<std::pair<float, float>> lane;
                for (pugi::xml_node p : route.child("main").children())
                    if (p.type() == pugi::node_element)
                        lane.emplace_back(p.attribute("x").as_float(0.f), p.attribute("y").as_float(0.f));
                for (size_t i = 1; i < lane.size(); ++i)
                {
                    const float ax = lane[i - 1].first, ay = lane[i - 1].second;
                    const float dx = lane[i].first - ax, dy = lane[i].second - ay;
                    const float len = dx * dx + dy * dy;
                    // The position of the nearest point along the stretch, from 0 at its start to
                    // 1 at its end; `len` is the squared length. For (0,0) to (100,0) and the
                    // point (30,40), t is 3000 / 10000 = 0.3 and the distance 40, which is near
                    // enough. Two equal points give -1, which avoids dividing by 0.
                    const float t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : -1.f;
                    // A point whose foot falls beyond the ends is not measured against this
                    // stretch, even if it lies close to a corner of the road.
                    if (t < 0 || t > 1) continue;
                    best = std::min(best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
                }
            }
            if (best > 50.f)
                error(file, lineOf(file, point),
                      "the hero base point " + num(px) + "x" + num(py) +
                          " lies more than 50 from every road's main lane: heroes stand still");
        }

    const char* sections[] = {"waves", "waves_hard", "waves_survival"};
    bool anySection = false;
    for (const char* section : sections)
    {
        const pugi::xml_node waves = root.child(section);
        if (!waves) continue;
        anySection = true;
        // In an endless section an empty wave is an error; elsewhere it is accepted.
        const bool survival = std::strcmp(section, "waves_survival") == 0 || online;
        checkRange(file, waves, {"defaultdelayonewave", "rate"}, 0, 3600);
        checkRange(file, waves, {"rateinc"}, -1, 100);
        if (!routesXml)
            error(file, lineOf(file, waves),
                  std::string("<") + section +
                      "> has creeps but the level has no <routes>: no creep can walk");
        // Waves that are left out as "dev" do not count, so a section made of nothing else is
        // reported as unplayable.
        int playable = 0;
        // A creep that is wrong is wrong in every wave: it is named once per section.
        std::set<std::string> named;
        for (pugi::xml_node wave : waves.children("wave"))
        {
            const int line = lineOf(file, wave);
            // Skipped before its attributes are read: a "dev" wave may be as incomplete as it
            // likes.
            if (wave.attribute("dev").as_bool(false)) continue;
            ++playable;
            const std::string dname = wave.attribute("defaultname").as_string("");
            const float dhealth = wave.attribute("defaulthealthrate").as_float(0.f);
            const float dscore = wave.attribute("defaultscore").as_float(0.f);
            const float ddelay = wave.attribute("defaultdelay").as_float(0.f);
            const int droute = wave.attribute("defaultrouteindex").as_int(0);
            const int count = wave.attribute("count").as_int(0);
            checkRange(file, wave, {"defaultdelay", "delayonewave"}, 0, 3600);
            // The raw attributes are tested here, before the defaults are filled in, so the
            // message points to the creep that carries the bad value.
            for (pugi::xml_node creep : wave.children())
                if (creep.type() == pugi::node_element)
                    checkRange(file, creep, {"delay", "healthrate"}, 0, 1e6);
            // Name, health rate, score, route and line of each creep, after the defaults. A wave
            // with "count" adds a single entry, since its creeps are all alike.
            std::vector<std::tuple<std::string, float, float, int, int>> creeps;
            // With "count" the creeps are made from the defaults alone, so each default is
            // required, and 0 counts as not given. Child elements are not turned into entries in
            // this case.
            if (count > 0)
            {
                if (dname.empty())
                    error(
                        file, line,
                        "a wave with count needs defaultname: content assertion \"dname.empty() == false\"");
                if (dhealth == 0)
                    error(
                        file, line,
                        "a wave with count needs defaulthealthrate: content assertion \"dhealthRate != 0\"");
                if (dscore == 0)
                    error(file, line,
                          "a wave with count needs defaultscore: content assertion \"dscore != 0\"");
                if (ddelay == 0)
                    error(file, line,
                          "a wave with count needs defaultdelay: content assertion \"ddelay != 0\"");
                if (count > 10000) error(file, line, "count " + std::to_string(count) + " is above 10000");
                creeps.emplace_back(dname, dhealth, dscore, droute, line);
            }
            else
                for (pugi::xml_node creep : wave.children())
                {
                    if (creep.type() != pugi::node_element) continue;
                    std::string name = creep.attribute("name").as_string("");
                    if (name.empty()) name = dname;
                    float health = creep.attribute("healthrate").as_float(0.f);
                    // 0 means "not given" for health, score and route, so healthrate="0" in a wave
                    // with defaulthealthrate="1.5" ends up as 1.5. The score is read as a whole
                    // number, so "0.5" becomes 0 and takes the default too.
                    if (health == 0) health = dhealth;
                    float score = static_cast<float>(creep.attribute("score").as_int(0));
                    if (score == 0) score = dscore;
                    int route = creep.attribute("routeindex").as_int(0);
                    if (route == 0) route = droute;
                    creeps.emplace_back(name, health, score, route, lineOf(file, creep));
                }
            if (creeps.empty() && survival)
                error(file, line,
                      "an empty wave in an endless section: content assertion \"!oldWave.creeps.empty()\"");
            for (const auto& [name, health, score, route, creepLine] : creeps)
            {
                if (name.empty())
                {
                    error(file, creepLine, "a creep without a name (and no defaultname)");
                    continue;
                }
                if (!(health > 0))
                    error(file, creepLine,
                          "creep [" + name + "] has health rate " + num(health) +
                              " (no healthrate, no defaulthealthrate): it dies at once");
                if (!(score > 0))
                    warning(file, creepLine,
                            "creep [" + name + "] gives no score (no score, no defaultscore)");
                // Health and score depend on the wave and were judged above for each entry. From
                // here on the file, layer and route are looked at once per name and section, for
                // the first wave that uses the creep.
                if (!named.insert(name).second) continue;
                const std::string unit = unitFile(name);
                if (!exists(unit))
                {
                    error(file, creepLine, "creep [" + name + "]: " + unit + " does not exist");
                    continue;
                }
                const UnitView view = unitView(unit);
                if (!view.ok)
                {
                    error(file, creepLine, "creep [" + name + "]: " + unit + " cannot be read");
                    continue;
                }
                // A unit without a layer walks as earth, so it is matched with the earth routes.
                std::string layer = view.has("unitlayer");
                if (layer.empty()) layer = "earth";
                // A route counts when its type equals the layer to the letter and it is not
                // reserved for heroes.
                bool walkable = false;
                for (const auto& [number_, r] : routes)
                    if (!r.heroOnly && r.type == layer) walkable = true;
                if (!walkable && routesXml)
                    error(file, creepLine,
                          "creep [" + name + "] walks on the layer [" + layer + "] but no route has type=\"" +
                              layer + "\"");
                // Only a warning, as the creep still walks: a route of its layer takes the place
                // of the unknown index.
                if (routesXml && !routes.count(route))
                    warning(file, creepLine,
                            "creep [" + name + "]: route index " + std::to_string(route) +
                                " does not exist; another route of its layer is taken");
            }
        }
        if (playable == 0)
            error(file, lineOf(file, waves),
                  std::string("<") + section + "> holds no playable wave: the battle can never end");
    }
    // One section is enough; which of the three it is does not matter.
    if (!anySection) error(file, rootLine, "no <waves> section: the battle can never end");
}

// Tests those of the named attributes that are present; both limits are allowed values. A text
// with a macro known only at run time is passed over.
void Checker::checkRange(const std::string& file, const pugi::xml_node& node,
                         std::initializer_list<const char*> names, double low, double high)
{
    for (const char* name : names)
    {
        const pugi::xml_attribute a = node.attribute(name);
        if (!a) continue;
        const std::string text = expand(a.value());
        if (text.find("##") != std::string::npos) continue;
        double v = 0;
        if (!number(text, v) || v < low || v > high)
            error(file, lineOf(file, a, node),
                  std::string(name) + " [" + a.value() + "] must be a number in " + num(low) + ".." +
                      num(high));
    }
}

// Both attributes are required: a missing one is an empty text and fails as not being a number.
// The message gives the line of the element and not of the attribute, which may not exist.
void Checker::checkCoordinates(const std::string& file, const pugi::xml_node& node)
{
    for (const char* name : {"x", "y"})
    {
        double v = 0;
        if (!number(node.attribute(name).as_string(), v) || std::fabs(v) > 100000)
            error(file, lineOf(file, node),
                  std::string("<") + node.name() + "> " + name + " [" + node.attribute(name).as_string() +
                      "] is not a number within 100000 of the origin");
    }
}

// The element's name is the event's class key and has to be booked in the factory. An unknown kind
// is reported once, and its attributes are not judged, as nobody can say what they should hold.
void Checker::checkEventList(const std::string& file, const pugi::xml_node& list, bool levelContext)
{
    for (pugi::xml_node event : list.children())
    {
        if (event.type() != pugi::node_element) continue;
        const std::string kind = event.name();
        const int line = lineOf(file, event);
        if (!Factory::shared()->isBooked(kind))
        {
            error(file, line, "unknown event kind <" + kind + ">: content assertion \"event\"");
            continue;
        }
        if (levelContext && kUnitEvents.count(kind))
            error(file, line,
                  "<" + kind +
                      "> needs a unit to run on; a level's events run on the battle layer "
                      "(content assertion)");
        if (kind == "playsound")
        {
            const std::string sound = expand(event.attribute("sound").as_string());
            if (!sound.empty() && sound.find("##") == std::string::npos && !exists(sound))
                warning(file, line, "sound [" + sound + "] does not exist");
        }
        // Applies to any event that carries a "state"; an absent one is accepted.
        if (pugi::xml_attribute state = event.attribute("state"))
            if (std::strcmp(state.value(), "run") != 0 && std::strcmp(state.value(), "stop") != 0)
                error(file, line, std::string("state [") + state.value() + "] is neither run nor stop");
    }
}

// ---------------------------------------------------------------------------------------------------------

void Checker::checkTutorials()
{
    // Works in two steps: the list gives the known tutorials and their windows, then the run and
    // close entries are compared with those names.
    const std::string table = "ini/tutorial/tutorials.xml";
    Source* s = source(table);
    if (!s) return;
    const pugi::xml_node root = s->xml.root();
    std::set<std::string> names;
    for (pugi::xml_node entry : root.child("list").children())
    {
        if (entry.type() != pugi::node_element) continue;
        // Entered before the layout is looked at, so a tutorial with a missing file is not
        // reported again by the entries that name it.
        names.insert(entry.name());
        const std::string layout = entry.attribute("filename").as_string();
        if (!exists(layout))
        {
            error(table, lineOf(table, entry),
                  "tutorial <" + std::string(entry.name()) + "> has no layout [" + layout +
                      "]: content assertion \"info.filename.empty() == false\" or no window");
            continue;
        }
        // A window that attaches itself nowhere is closed at the next event without being seen.
        if (Source* window = source(layout))
        {
            const pugi::xml_node top = window->xml.root();
            // One of the two is enough to put the window on the screen. A broken layout does not
            // get here, because source() returned null for it.
            if (!top.attribute("parent") && !strToBool(top.attribute("asblockinglayer").as_string("no")))
                error(layout, lineOf(layout, top),
                      "a tutorial window needs \"parent\" or asblockinglayer=\"yes\"");
        }
    }
    for (const char* part : {"run", "close"})
        for (pugi::xml_node entry : root.child("events").child(part).children())
            if (entry.type() == pugi::node_element && !names.count(entry.attribute("value").as_string()))
                error(table, lineOf(table, entry),
                      std::string("<") + part + "> entry <" + entry.name() +
                          "> names the unknown tutorial [" + entry.attribute("value").as_string() + "]");
}

// Looks at each layout twice: checkLayoutNode reads the XML and can name the line, then the game's
// loader builds it and finds what only building shows. Unit files get the first look but are not
// built.
void Checker::checkLayouts()
{
    for (const std::string& file : _files)
    {
        if (!endsWith(file, ".xml") || !(startsWith(file, "ini/") || startsWith(file, "splash/"))) continue;
        // Level files have their own check; of the maps folder only the animations are layouts.
        if (startsWith(file, "ini/maps/") && file.find("/animations/") == std::string::npos) continue;
        // The tutorial table is a table: its "events" name tutorial events, not event lists.
        if (file == "ini/tutorial/tutorials.xml") continue;
        Source* s = source(file);
        if (!s) continue;
        const pugi::xml_node root = s->xml.root();
        // Tables and plain parameter files carry no layout; a layout has a type, a template or node content.
        const bool layout = root.attribute("type") || root.attribute("template") || root.child("children") ||
                            root.child("actions") || root.child("events") || startsWith(file, "ini/units/");
        if (!layout) continue;
        // The root is passed with false because its type is tested at the end of this loop, with a
        // different message than that of a child node.
        checkLayoutNode(file, root, false);
        // The loader itself finds the rest (property and node kind pairs, stretch modes, points): the layout
        // is built as the game builds it, and a content assertion it reaches is reported with the file.
        pugi::xml_attribute rootType = root.attribute("type");
        // An unbooked type is not built, as it is reported below in any case.
        if (rootType && Factory::shared()->isBooked(expand(rootType.value())) &&
            !startsWith(file, "ini/units/"))
        {
            // Declared before `node`, so the node is released first, while the trap is still in
            // place. Each file has its own trap, and one that fails does not keep the rest from
            // being built.
            Trap trap;
            std::string assertion;
            IntrusivePtr<eng::Node> node;
            if (!trap.run([&] { node = xmlLoader::load_node(file); }, assertion))
                error(file, 0, "building the layout stops the game: content assertion \"" + assertion + "\"");
        }
        if (pugi::xml_attribute type = root.attribute("type"))
            if (!Factory::shared()->isBooked(expand(type.value())))
                error(file, lineOf(file, type, root),
                      std::string("Class with key [") + type.value() + "] not registred");
    }
}

// Checks the attributes of a node, then goes down into its children. `inChildren` is true for
// entries of a child list, where an unknown type is fatal; a node without a type is accepted
// there.
void Checker::checkLayoutNode(const std::string& file, const pugi::xml_node& node, bool inChildren)
{
    if (inChildren)
        if (pugi::xml_attribute type = node.attribute("type"))
            if (!Factory::shared()->isBooked(expand(type.value())))
                error(file, lineOf(file, type, node),
                      std::string("unknown node type [") + type.value() +
                          "] in children: content assertion \"child\"");
    if (pugi::xml_attribute templ = node.attribute("template"))
    {
        const std::string t = expand(templ.value());
        if (t.find("##") == std::string::npos && !exists(t))
            error(file, lineOf(file, templ, node), "template [" + t + "] does not exist");
    }
    // Attributes are judged by name alone, whatever the node's type. Each value is expanded first,
    // and the tests leave out values whose macros are known only at run time.
    for (pugi::xml_attribute a : node.attributes())
    {
        const std::string name = a.name();
        const std::string value = expand(a.value());
        // Matches each attribute name ending in "color", not just "color" itself. An empty value
        // is allowed.
        if (endsWith(name, "color") && !value.empty() && value.find("##") == std::string::npos &&
            !hexColour(value))
            error(file, lineOf(file, a, node), name + " [" + a.value() + "] must be 6 or 8 hex digits");
        // The three button images must exist, or building stops, so they are errors; other images
        // give a warning.
        if (name == "imageN" || name == "imageS" || name == "imageD")
            checkImage(file, node, a, true);
        else if (name == "image" || name == "bg" || name == "progressimage")
            checkImage(file, node, a, false);
        else if (name == "font" && !value.empty() && value.find("##") == std::string::npos &&
                 endsWith(value, ".fnt") && !exists(value))
            error(file, lineOf(file, a, node), "font [" + value + "] does not exist");
        else if (name == "text")
            checkTextKey(file, lineOf(file, a, node), value);
        else if (name == "sound" && !value.empty() && value.find("##") == std::string::npos && !exists(value))
            warning(file, lineOf(file, a, node), "sound [" + value + "] does not exist");
        else if (name == "callback" && startsWith(value, "pushlayer:") && !exists(value.substr(10)))
            error(file, lineOf(file, a, node), "pushlayer file [" + value.substr(10) + "] does not exist");
    }
    // The tag decides how a child is read: lists of nodes are followed downwards, actions and
    // event lists go to their own checks, and skill and unit containers are treated as nodes
    // themselves. Other tags are searched one level deep for event lists.
    for (pugi::xml_node child : node.children())
    {
        if (child.type() != pugi::node_element) continue;
        const std::string tag = child.name();
        if (tag == "children" || tag == "items" || tag == "children_nonscissor")
        {
            // Only elements named "node" are followed; others in the list are ignored.
            for (pugi::xml_node n : child.children("node"))
                checkLayoutNode(file, n, true);
        }
        else if (tag == "actions")
        {
            for (pugi::xml_node a : child.children())
                if (a.type() == pugi::node_element)
                    checkActionText(file, lineOf(file, a), a.attribute("value").as_string());
        }
        else if (tag == "events")
        {
            for (pugi::xml_node list : child.children())
                if (list.type() == pugi::node_element) checkEventList(file, list, false);
        }
        else if (tag == "eventlist" || tag == "eventlistonstop")
            checkEventList(file, child, false);
        else if (tag == "active_skills" || tag == "skills" || tag == "createunits" ||
                 tag == "runeventsbytime")
            checkLayoutNode(file, child, false);
        else
            for (pugi::xml_node inner : child.children())
                if (inner.type() == pugi::node_element && (std::strcmp(inner.name(), "eventlist") == 0 ||
                                                           std::strcmp(inner.name(), "eventlistonstop") == 0))
                    checkEventList(file, inner, false);
    }
}

// `required` chooses between error and warning and does not change what is looked for. Empty
// values and those with run-time macros pass.
void Checker::checkImage(const std::string& file, const pugi::xml_node& owner, const pugi::xml_attribute& a,
                         bool required)
{
    const std::string value = expand(a.value());
    if (value.empty() || value.find("##") != std::string::npos) return;
    const size_t frame = value.find("::");
    // "units::gun.png" is looked up as the frame "gun.png"; the part before the colons is not
    // compared with an atlas. Without colons the value may be a file or the bare name of a frame.
    if (frame != std::string::npos ? _frames.count(value.substr(frame + 2))
                                   : (exists(value) || _frames.count(value)))
        return;
    const std::string message = std::string(a.name()) + " [" + value + "]: no such image or atlas frame" +
                                (required ? " (content assertion \"sprite\")" : "");
    if (required)
        error(file, lineOf(file, a, owner), message);
    else
        warning(file, lineOf(file, a, owner), message);
}

// Builds the action with the game's loader and reports three outcomes: a fatal assertion, no
// action at all, or log lines written along the way. Messages show the text as written in the
// file, not the expanded one.
void Checker::checkActionText(const std::string& file, int line, const std::string& text)
{
    const std::string expanded = expand(text);
    if (expanded.empty())
    {
        error(file, line, "an action without a value: content assertion \"action\"");
        return;
    }
    // An action with a run-time macro cannot be built yet, so it is left alone.
    if (expanded.find("##") != std::string::npos) return;
    Trap trap;
    std::string assertion;
    // Declared after the trap, so the action is released before the old assertion handler returns.
    IntrusivePtr<eng::Action> action;
    if (!trap.run([&] { action = xmlLoader::load_action(expanded); }, assertion))
    {
        error(file, line, "action [" + text + "] stops the game: content assertion \"" + assertion + "\"");
        return;
    }
    // There is no return here, since the log lines below often tell why nothing was built.
    if (!action) error(file, line, "action [" + text + "] builds nothing: content assertion \"action\"");
    for (const std::string& l : trap.log.lines())
    {
        // "atlas::frame" names resolve once the screen loads its atlases; a frame some atlas declares is
        // fine.
        const size_t open = l.rfind('[');
        // The fallback to 0 only gives find() a valid start; a line without a bracket is sorted
        // out by the condition below. From a line ending in "[units::gun.png]" the frame "gun.png"
        // is cut, and the line is dropped if an atlas declares that frame.
        const size_t colons = l.find("::", open == std::string::npos ? 0 : open);
        const size_t close = l.find(']', colons == std::string::npos ? 0 : colons);
        if (open != std::string::npos && colons != std::string::npos && close != std::string::npos &&
            _frames.count(l.substr(colons + 2, close - colons - 2)))
            continue;
        warning(file, line, "action [" + text + "]: " + l);
    }
}

} // namespace tdcheck
