/*
 * Records a battle as its starting state plus the inputs made at each tick, writes that as lines
 * of flat JSON, and plays it back on a board. Recorder and player both sit on the board as its
 * input hook. Each keeps a mark of the generator state, money and lives; what changes outside
 * updates and inputs is drift, recorded as separate events and put back during playback. The
 * recorder ends with a hash of the board's state, and the player compares its own with it to tell
 * whether the battle went the same way.
 */
#include "TowerDefenseBase/game/Replay.h"

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace replay
{

namespace
{

// These give the step of the drand48 family, next = state * multiplier + addend, kept to 48 bits.
// rngAdvance needs them to step a copy of the state without drawing from the real generator.
constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;
constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
constexpr uint64_t kAddend = 0xB;
// Draws looked for between two boundaries before the state is written whole.
constexpr uint64_t kMaxSkip = 1u << 16;

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, so a longer result is cut to the 255
    // characters that fit beside the terminator. A negative return means an error and gives an
    // empty string.
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string hex(uint64_t v)
{
    // Padded with zeros to 16 digits, so the value 11 becomes 000000000000000b.
    return format("%016" PRIx64, v);
}

std::string number(float v)
{
    // Nine significant digits bring a float back to exactly the same value, 0.1f as 0.100000001.
    // Playback finds places and towers by comparing positions with ==, so a shorter form could
    // miss them.
    return format("%.9g", static_cast<double>(v));
}

std::string quoted(const std::string& text)
{
    return jsonString(text);
}

// One line's flat object: every value kept as text (strings unescaped, numbers and words as written).
bool parseObject(const std::string& line, std::map<std::string, std::string>& out, std::string& error)
{
    // The parser passes the same map for line after line; without clearing, a field missing here
    // would be answered by the previous line's value.
    out.clear();
    size_t i = 0;
    auto skip = [&]
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    // Reads a quoted string at i and leaves i behind the closing quote. False means that no quote
    // starts here or that the line ends before the string does.
    auto readString = [&](std::string& s) -> bool
    {
        if (i >= line.size() || line[i] != '"') return false;
        ++i;
        s.clear();
        while (i < line.size() && line[i] != '"')
        {
            char c = line[i++];
            if (c != '\\')
            {
                s += c;
                continue;
            }
            if (i >= line.size()) return false;
            c = line[i++];
            switch (c)
            {
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u':
            {
                if (i + 4 > line.size()) return false;
                const unsigned long code = std::strtoul(line.substr(i, 4).c_str(), nullptr, 16);
                i += 4;
                // Only control characters are written this way.
                s += static_cast<char>(code & 0x7f);
                break;
            }
            default:
                // An escaped quote or backslash stands for itself, as does any other letter
                // without a case above.
                s += c;
            }
        }
        if (i >= line.size()) return false;
        ++i;
        return true;
    };
    skip();
    if (i >= line.size() || line[i] != '{')
    {
        error = "not a JSON object";
        return false;
    }
    ++i;
    skip();
    // An empty object is accepted with no entries. Here as at the end of the loop, text after the
    // closing brace is not looked at.
    if (i < line.size() && line[i] == '}') return true;
    for (;;)
    {
        skip();
        std::string key;
        if (!readString(key))
        {
            error = "a key is not a string";
            return false;
        }
        skip();
        if (i >= line.size() || line[i] != ':')
        {
            error = "no ':' after \"" + key + "\"";
            return false;
        }
        ++i;
        skip();
        std::string value;
        if (i < line.size() && line[i] == '"')
        {
            if (!readString(value))
            {
                error = "the string of \"" + key + "\" does not end";
                return false;
            }
        }
        else
        {
            // Numbers and words such as true have no quotes, so they run up to the next comma,
            // closing brace or space.
            const size_t start = i;
            while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ' ')
                ++i;
            value = line.substr(start, i - start);
            if (value.empty())
            {
                error = "\"" + key + "\" has no value";
                return false;
            }
        }
        // When a key appears twice, the later value wins.
        out[key] = value;
        skip();
        if (i < line.size() && line[i] == ',')
        {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == '}') return true;
        error = "expected ',' or '}'";
        return false;
    }
}

// The whole text must be a number: 12x is refused because the conversion stops at the x. Empty
// text needs its own check, since the conversion then stops at the terminator and would look
// complete.
bool toLong(const std::string& text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' && !text.empty();
}

bool toFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end && *end == '\0' && !text.empty();
}

bool toHex(const std::string& text, uint64_t& out)
{
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 16);
    return end && *end == '\0' && !text.empty();
}

// These names become the event's type in the file. A new kind also has to be added to isInputType,
// or parse refuses the line, and to ReplayPlayer::apply, or playback reports a divergence.
const char* kindName(BoardInput::Kind kind)
{
    switch (kind)
    {
    case BoardInput::Kind::build:
        return "build";
    case BoardInput::Kind::upgrade:
        return "upgrade";
    case BoardInput::Kind::sell:
        return "sell";
    case BoardInput::Kind::dig:
        return "dig";
    case BoardInput::Kind::heroMove:
        return "hero_move";
    case BoardInput::Kind::skill:
        return "skill";
    case BoardInput::Kind::heroSkill:
        return "hero_skill";
    case BoardInput::Kind::bonus:
        return "bonus";
    case BoardInput::Kind::wave:
        return "wave";
    }
    return "?";
}

// The speed entry has no BoardInput kind: the recorder writes it itself in beforeTick, and the
// player takes it in takeState instead of apply.
bool isInputType(const std::string& type)
{
    static const char* const kTypes[] = {"build", "upgrade",    "sell",  "dig",  "hero_move",
                                         "skill", "hero_skill", "bonus", "wave", "speed"};
    for (const char* t : kTypes)
        if (type == t) return true;
    return false;
}

// Together with isInputType this is the set of event types parse accepts; a line of another type
// makes the whole replay unreadable.
bool isDriftType(const std::string& type)
{
    return type == "rng" || type == "money" || type == "lives" || type == "second_chance";
}

std::string eventLine(const ReplayEvent& e)
{
    // The line starts with type and tick, and the other fields depend on the type. Three draws
    // made just before an update at tick 12 are written with type rng, tick 12, phase pre and skip
    // 3.
    std::string line = "{\"type\":" + quoted(e.type) + ",\"tick\":" + std::to_string(e.tick);
    if (e.pre) line += ",\"phase\":\"pre\"";
    if (e.type == "rng")
    {
        line += e.hasRngState ? ",\"state\":\"" + hex(e.rng) + "\"" : ",\"skip\":" + std::to_string(e.value);
        if (e.repeat > 1) line += ",\"repeat\":" + std::to_string(e.repeat);
    }
    else if (e.type == "money" || e.type == "lives" || e.type == "second_chance")
        line += ",\"value\":" + std::to_string(e.value);
    else if (e.type == "speed")
        line += ",\"scale\":" + number(e.a);
    else
    {
        if (!e.name.empty()) line += ",\"name\":" + quoted(e.name);
        // A negative index means there is none; it is left out, and parse gives -1 back for the
        // absent field.
        if (e.index >= 0) line += ",\"index\":" + std::to_string(e.index);
        line += ",\"x\":" + number(e.x) + ",\"y\":" + number(e.y);
        if (e.type == "wave") line += ",\"elapsed\":" + number(e.a) + ",\"total\":" + number(e.b);
        if (e.type == "skill") line += ",\"lifetime\":" + number(e.a) + ",\"count\":" + number(e.b);
    }
    return line + "}";
}

std::string fileHash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "unreadable";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return hashText(bytes.str());
}

std::string contentHash(const std::vector<ContentFile>& files)
{
    // Joins names and hashes in list order, so the order counts. ContentLog::files goes through a
    // sorted map, which makes equal content give an equal hash.
    std::string all;
    for (const ContentFile& f : files)
        all += f.name + " " + f.hash + "\n";
    return hashText(all);
}

bool isContentName(const std::string& name)
{
    // Only XML files count as content. The ending is compared case-sensitively, and a bare .xml
    // without a name before it does not qualify.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
}

ScoreCounter* counters(const GameBoard* board)
{
    // A battle counts in its own context; the shared counter is used only when there is no board.
    return board ? &board->getContext().counters : ScoreCounter::shared();
}

// The generator's state and the board's money and lives now.
BoardMark markOf(const GameBoard* board)
{
    return {rngState(), counters(board)->getMoney(ScoreId::battleMoney),
            counters(board)->getMoney(ScoreId::lives)};
}

} // namespace

// ---- The generator
// ------------------------------------------------------------------------------------------

uint64_t rngState()
{
    // seed48 hands back the previous state only while setting a new one, so the state is read by
    // seeding with zeros and then seeding the old value again. The words must be copied out first,
    // because the returned pointer refers to a buffer that the second call overwrites. A draw made
    // between the two calls would be lost.
    unsigned short probe[3] = {0, 0, 0};
    const unsigned short* old = seed48(probe);
    unsigned short saved[3] = {old[0], old[1], old[2]};
    seed48(saved);
    return (uint64_t(saved[0]) | (uint64_t(saved[1]) << 16) | (uint64_t(saved[2]) << 32)) & kMask48;
}

void setRngState(uint64_t state)
{
    // The lowest 16 bits go first, the order rngState reads them in: the state 0x000500020001
    // becomes the words 1, 2 and 5.
    unsigned short v[3] = {static_cast<unsigned short>(state & 0xffff),
                           static_cast<unsigned short>((state >> 16) & 0xffff),
                           static_cast<unsigned short>((state >> 32) & 0xffff)};
    seed48(v);
}

// Gives the state after that many draws, one multiplication per draw, without touching the real
// generator. From state 0, one step gives 11 and two give 277363943098.
uint64_t rngAdvance(uint64_t state, uint64_t steps)
{
    for (uint64_t i = 0; i < steps; ++i)
        state = (kMultiplier * state + kAddend) & kMask48;
    return state;
}

std::string hashText(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (const char c : bytes)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would make the hash
        // depend on whether char is signed on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return hex(h);
}

// ---- Content
// ------------------------------------------------------------------------------------------------

ContentLog::~ContentLog()
{
    // The observer holds a pointer to this log, so it must be gone before the log is.
    uninstall();
}

void ContentLog::install()
{
    _installed = true;
    eng::FileUtils::getInstance()->setLookupObserver([this](const std::string& name, const std::string& found)
                                                     { note(name, found); });
}

void ContentLog::uninstall()
{
    // A log that was not installed must not clear an observer set by someone else.
    if (!_installed) return;
    _installed = false;
    eng::FileUtils::getInstance()->setLookupObserver(nullptr);
}

void ContentLog::note(const std::string& name, const std::string& found)
{
    if (!isContentName(name)) return;
    std::lock_guard<std::mutex> lock(_mutex);
    // A name once found stays found: a later lookup of a removed file is still the same battle's content.
    std::string& slot = _seen[name];
    // A name that was looked up but not found keeps an empty path, which files reports as missing.
    // A later lookup that finds it fills the slot in.
    if (slot.empty()) slot = found;
}

std::vector<ContentFile> ContentLog::files() const
{
    // The map is copied under the lock, so lookups are not held up while the files are read and
    // hashed. The hashes describe the files as they are at this call, not as they were when looked
    // up.
    std::map<std::string, std::string> seen;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        seen = _seen;
    }
    std::vector<ContentFile> out;
    out.reserve(seen.size());
    for (const auto& [name, found] : seen)
        out.push_back({name, found.empty() ? std::string("missing") : fileHash(found)});
    return out;
}

// Resolves each recorded name again and compares hashes. The answer describes the first
// difference, or is empty when everything matches.
std::string ContentLog::verify(const std::vector<ContentFile>& recorded)
{
    auto* files = eng::FileUtils::getInstance();
    for (const ContentFile& f : recorded)
    {
        const std::string found = files->fullPathForFilename(f.name);
        const std::string now = found.empty() ? std::string("missing") : fileHash(found);
        if (now != f.hash)
        {
            // The hashes are known to differ here, so at most one side can be missing.
            if (f.hash == "missing") return f.name + " exists now but did not when the battle was recorded";
            if (now == "missing") return f.name + " was read by the recorded battle but is missing now";
            return f.name + " differs (recorded " + f.hash + ", now " + now + ")";
        }
    }
    return std::string();
}

// ---- The file
// -----------------------------------------------------------------------------------------------

std::string ReplayFile::text() const
{
    // The order matters to parse: the header has to come first and the end line last, with the
    // events between them in tick order.
    std::string out;
    out += "{\"type\":\"replay\",\"version\":" + std::to_string(version) +
           ",\"level\":" + std::to_string(level) + ",\"mode\":" + std::to_string(mode) +
           ",\"seed\":" + std::to_string(seed) + ",\"rng\":\"" + hex(rngStart) +
           "\",\"wave_icons\":" + (waveIcons ? "true" : "false") +
           ",\"auto_play\":" + (autoPlay ? "true" : "false") + ",\"ticks\":" + std::to_string(endTick) +
           ",\"content\":\"" + contentHash(content) + "\"}\n";
    out += "{\"type\":\"profile\",\"xml\":" + quoted(profile) + "}\n";
    for (const ContentFile& f : content)
        out += "{\"type\":\"file\",\"name\":" + quoted(f.name) + ",\"hash\":\"" + f.hash + "\"}\n";
    for (size_t i = 0; i < events.size(); ++i)
    {
        // A copy, because the repeat count belongs only to the written line; the list itself keeps
        // one event per tick.
        ReplayEvent e = events[i];
        // Runs of the same skip in the same phase on consecutive ticks with nothing between are written once.
        if (e.type == "rng" && !e.hasRngState)
        {
            // With skip 3 at ticks 10, 11 and 12, the next event is compared with tick 11, then
            // with tick 12, and one line with tick 10 and repeat 3 comes out. A missing tick,
            // another skip or another event in between ends the run. Whole states are not folded.
            long repeat = 1;
            while (i + 1 < events.size())
            {
                const ReplayEvent& n = events[i + 1];
                if (n.type != "rng" || n.pre != e.pre || n.hasRngState || n.value != e.value ||
                    n.tick != e.tick + repeat)
                    break;
                ++repeat;
                ++i;
            }
            e.repeat = repeat;
        }
        out += eventLine(e) + "\n";
    }
    // This line also marks the replay as complete: parse refuses a text without it.
    out += "{\"type\":\"end\",\"tick\":" + std::to_string(endTick) + ",\"result\":" + quoted(result) +
           ",\"hash\":\"" + hex(endHash) + "\"}\n";
    return out;
}

bool ReplayFile::write(const std::string& path, std::string& error) const
{
    if (!eng::FileUtils::getInstance()->writeFileAtomically(path, text()))
    {
        error = "cannot write the replay " + path;
        return false;
    }
    return true;
}

bool ReplayFile::parse(const std::string& text, ReplayFile& out, std::string& error)
{
    // Anything the caller had in out is dropped. After a failure it may hold the part read so far,
    // so it is only to be used when the answer is true.
    out = ReplayFile();
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    bool header = false;
    bool ended = false;
    std::map<std::string, std::string> o;
    // Returns false so that each check can report and leave in one statement.
    auto fail = [&](const std::string& why)
    {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNumber;
        // Blank lines are skipped but still counted, which keeps the line numbers in errors true
        // to the text.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string why;
        if (!parseObject(line, o, why)) return fail(why);
        const std::string type = o["type"];
        if (!header)
        {
            if (type != "replay")
                return fail("this is not a replay (the first line has no \"type\":\"replay\")");
            long long v = 0;
            // Asking the map for an absent key yields an empty string, which the converters
            // refuse; a missing field and a malformed one therefore end in the same error.
            if (!toLong(o["version"], v)) return fail("the replay has no version");
            if (v != kVersion)
                return fail("the replay is of version " + std::to_string(v) + "; this build plays version " +
                            std::to_string(kVersion));
            long long level = 0, mode = 0, seed = 0;
            uint64_t rng = 0;
            if (!toLong(o["level"], level) || !toLong(o["mode"], mode) || !toLong(o["seed"], seed) ||
                !toHex(o["rng"], rng))
                return fail("the header needs level, mode, seed and rng");
            out.version = static_cast<int>(v);
            out.level = static_cast<int>(level);
            out.mode = static_cast<int>(mode);
            out.seed = static_cast<long>(seed);
            out.rngStart = rng;
            // Any value other than true, an absent field included, reads as false.
            out.waveIcons = o["wave_icons"] == "true";
            out.autoPlay = o["auto_play"] == "true";
            header = true;
            continue;
        }
        if (ended) return fail("a line after the end");
        if (type == "profile")
        {
            out.profile = o["xml"];
            continue;
        }
        if (type == "file")
        {
            if (o["name"].empty() || o["hash"].empty()) return fail("a file line needs name and hash");
            out.content.push_back({o["name"], o["hash"]});
            continue;
        }
        long long tick = 0;
        if (!toLong(o["tick"], tick) || tick < 0) return fail("\"" + type + "\" needs a tick from 0");
        // Equal ticks are fine, since one tick may hold several events. The comparison is with the
        // last event after unfolding: a run from tick 10 with repeat 3 ends at 12, so the next
        // line may not be below 12. The end line passes through this check too.
        if (!out.events.empty() && tick < out.events.back().tick) return fail("the ticks go backwards");
        if (type == "end")
        {
            uint64_t hash = 0;
            if (!toHex(o["hash"], hash)) return fail("the end needs the state hash");
            out.endTick = static_cast<long>(tick);
            out.endHash = hash;
            out.result = o["result"];
            ended = true;
            continue;
        }
        if (!isInputType(type) && !isDriftType(type)) return fail("unknown type \"" + type + "\"");
        ReplayEvent e;
        e.type = type;
        e.tick = static_cast<long>(tick);
        e.pre = o["phase"] == "pre";
        if (type == "rng")
        {
            long long skip = 0, repeat = 1;
            // A whole state takes precedence; skip is only looked at when there is none.
            if (o.count("state"))
            {
                if (!toHex(o["state"], e.rng)) return fail("a bad rng state");
                e.hasRngState = true;
            }
            else if (!toLong(o["skip"], skip) || skip < 0)
                return fail("rng needs skip or state");
            if (o.count("repeat") && (!toLong(o["repeat"], repeat) || repeat < 1 || repeat > 100000000))
                return fail("a bad repeat");
            e.value = skip;
            // Undoes the folding done by text: repeat 3 from tick 10 becomes three events at ticks
            // 10, 11 and 12, each with the same skip.
            for (long long r = 0; r < repeat; ++r)
            {
                out.events.push_back(e);
                ++e.tick;
            }
            continue;
        }
        if (type == "money" || type == "lives" || type == "second_chance")
        {
            if (!toLong(o["value"], e.value)) return fail(type + " needs a value");
        }
        else if (type == "speed")
        {
            if (!toFloat(o["scale"], e.a)) return fail("speed needs a scale");
        }
        else
        {
            e.name = o["name"];
            long long index = -1;
            // An index may be left out and stays -1, but one that is present has to be a number.
            if (o.count("index") && !toLong(o["index"], index)) return fail("a bad index");
            e.index = static_cast<int>(index);
            if (!toFloat(o["x"], e.x) || !toFloat(o["y"], e.y)) return fail(type + " needs x and y");
            // The fields a and b mean different things by type: elapsed and total for a wave,
            // lifetime and count for a skill. eventLine writes them under the same names.
            if (type == "wave" && (!toFloat(o["elapsed"], e.a) || !toFloat(o["total"], e.b)))
                return fail("wave needs elapsed and total");
            if (type == "skill" && (!toFloat(o["lifetime"], e.a) || !toFloat(o["count"], e.b)))
                return fail("skill needs lifetime and count");
        }
        out.events.push_back(std::move(e));
    }
    if (!header) return fail("this is not a replay (it is empty)");
    if (!ended) return fail("the replay has no end line (it was cut short)");
    return true;
}

bool ReplayFile::read(const std::string& path, ReplayFile& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), out, error))
    {
        // The path goes in front of the message from parse, which already names the line.
        error = path + ": " + error;
        return false;
    }
    return true;
}

// ---- Recording
// ----------------------------------------------------------------------------------------------

ReplayRecorder::ReplayRecorder(long seed, const ContentLog* content) : _seed(seed), _content(content) {}

// Starts a new recording and discards the previous one. The generator state and the mark are taken
// here, so drift is measured from this call on.
void ReplayRecorder::attach(GameBoard& board)
{
    _board = &board;
    board.setInputHook(this);
    _file = ReplayFile();
    _file.level = board.getCurrentLevelIndex();
    _file.mode = static_cast<int>(board.getGameMode());
    _file.seed = _seed;
    _file.rngStart = rngState();
    BoardView* view = board.getGameLayer();
    // A board without a view is recorded as showing no wave icons.
    _file.waveIcons = view && view->showsWaveIcons();
    _file.autoPlay = board.isAutoPlay();
    std::ostringstream profile;
    // Raw format adds no indentation or line breaks, and quoting escapes what remains, so the
    // profile fits on one line of the replay.
    UD::Doc.save(profile, "", pugi::format_raw);
    _file.profile = profile.str();
    _ended = false;
    // The scale in force now is only the starting value to compare with; beforeTick writes a speed
    // event when it changes.
    _speed = eng::Director::getInstance()->getScheduler()->getTimeScale();
    _mark = markOf(_board);
}

// Writes what changed since the mark and then moves the mark. It runs before an input and before
// an update. After either, the mark is moved without writing, because playing the same input or
// update makes those changes again by itself.
void ReplayRecorder::flushDrift(long tick, bool pre)
{
    const Mark now = markOf(_board);
    ReplayEvent e;
    e.tick = tick;
    e.pre = pre;
    if (now.rng != _mark.rng)
    {
        e.type = "rng";
        // Counts the draws by stepping a copy of the old state until it meets the present one:
        // from 0 to 277363943098 takes two steps, written as skip 2. If 65536 steps do not reach
        // it, as may happen after a reseed, the state is written whole.
        uint64_t state = _mark.rng;
        uint64_t steps = 0;
        while (state != now.rng && steps < kMaxSkip)
        {
            state = rngAdvance(state, 1);
            ++steps;
        }
        if (state == now.rng)
            e.value = static_cast<long long>(steps);
        else
        {
            e.hasRngState = true;
            e.rng = now.rng;
        }
        _file.events.push_back(e);
        // The same event object goes on to carry money and lives, which have no generator state.
        e.hasRngState = false;
    }
    if (now.money != _mark.money)
    {
        e.type = "money";
        // Money and lives are written as the new totals, not as differences, so playback can
        // simply set them.
        e.value = now.money;
        _file.events.push_back(e);
    }
    if (now.lives != _mark.lives)
    {
        e.type = "lives";
        e.value = now.lives;
        _file.events.push_back(e);
    }
    _mark = now;
}

void ReplayRecorder::beforeInput(GameBoard& board)
{
    if (_ended || &board != _board) return;
    // Changes made before the input have to stand ahead of it in the file, so that playback
    // applies the input to the same money, lives and generator state.
    flushDrift(board.getTick(), false);
}

void ReplayRecorder::onInput(GameBoard& board, const BoardInput& input, long tick)
{
    if (_ended || &board != _board) return;
    ReplayEvent e;
    e.type = kindName(input.kind);
    e.tick = tick;
    e.name = input.name;
    e.index = input.index;
    e.x = input.point.x;
    e.y = input.point.y;
    e.a = input.a;
    e.b = input.b;
    _file.events.push_back(std::move(e));
    // What the input itself drew, cost or earned is taken into the mark here and so is not written
    // again as drift.
    _mark = markOf(_board);
}

void ReplayRecorder::beforeTick(GameBoard& board, long tick)
{
    if (_ended || &board != _board) return;
    const float speed = eng::Director::getInstance()->getScheduler()->getTimeScale();
    // The scale is compared exactly; one that did not change leaves no event.
    if (speed != _speed)
    {
        _speed = speed;
        ReplayEvent e;
        e.type = "speed";
        e.tick = tick;
        e.a = speed;
        _file.events.push_back(e);
    }
    // The pre phase sets these changes apart from those tied to the tick's inputs: the player's
    // play stops at them and leaves them to its beforeTick.
    flushDrift(tick, true);
}

void ReplayRecorder::afterTick(GameBoard& board, long tick)
{
    if (_ended || &board != _board) return;
    (void)tick;
    // The update's own effects are not drift, since playback runs the same update.
    _mark = markOf(_board);
    if (board.isGameFinished()) end(board.getFinishParams().livesLeft > 0 ? "victory" : "defeat");
}

void ReplayRecorder::onSecondChance(GameBoard& board, bool asked)
{
    if (_ended || &board != _board) return;
    ReplayEvent e;
    e.type = "second_chance";
    e.tick = board.getTick();
    // The player's constructor looks for a value other than 0 here to learn that the second chance
    // was asked for.
    e.value = asked ? 1 : 0;
    _file.events.push_back(e);
}

void ReplayRecorder::end(const char* result)
{
    // Only the first call counts, so stopping after a victory changes neither the result nor the
    // hash.
    if (_ended || !_board) return;
    _ended = true;
    _file.endTick = _board->getTick();
    _file.endHash = _board->stateHash();
    _file.result = result;
    // The hook is released only if it is still this recorder; one installed later stays.
    if (_board->getInputHook() == this) _board->setInputHook(nullptr);
}

void ReplayRecorder::stop()
{
    // This result makes the player also play the inputs of the last tick before it compares
    // hashes, unlike a battle that finished by itself.
    end("stopped");
}

ReplayFile ReplayRecorder::file() const
{
    ReplayFile out = _file;
    // The content list is added to the copy at this point, so it covers the files looked up until
    // now.
    if (_content) out.content = _content->files();
    return out;
}

// ---- Playing
// ------------------------------------------------------------------------------------------------

ReplayPlayer::ReplayPlayer(ReplayFile file) : _file(std::move(file))
{
    // One positive event anywhere in the recording is enough.
    for (const ReplayEvent& e : _file.events)
        if (e.type == "second_chance" && e.value != 0) _secondChance = true;
}

// Takes an event that only sets state into the mark, or into the speed, without touching the
// board. A skip counts from the mark's generator state, so events must be taken in order. False
// leaves the event to the caller: an input or the second chance.
bool ReplayPlayer::takeState(const ReplayEvent& e, Mark& mark)
{
    if (e.type == "rng")
        mark.rng = e.hasRngState ? e.rng : rngAdvance(mark.rng, static_cast<uint64_t>(e.value));
    else if (e.type == "money")
        mark.money = static_cast<int>(e.value);
    else if (e.type == "lives")
        mark.lives = static_cast<int>(e.value);
    else if (e.type == "speed")
        _speed = e.a;
    else
        return false;
    return true;
}

void ReplayPlayer::restore(const Mark& mark) const
{
    // Each of the three values is written only where it differs from the mark.
    if (rngState() != mark.rng) setRngState(mark.rng);
    ScoreCounter* scores = counters(_board);
    if (scores->getMoney(ScoreId::battleMoney) != mark.money)
        scores->setMoney(ScoreId::battleMoney, mark.money, false);
    if (scores->getMoney(ScoreId::lives) != mark.lives) scores->setMoney(ScoreId::lives, mark.lives, false);
}

// Takes the board over for playback from the first event. The generator is set here, so draws made
// afterwards continue from the recorded start.
void ReplayPlayer::attach(GameBoard& board)
{
    _board = &board;
    board.setInputHook(this);
    board.setAutoPlay(_file.autoPlay);
    setRngState(_file.rngStart);
    _next = 0;
    _done = false;
    _divergence.clear();
    _ticks = 0;
}

void ReplayPlayer::afterTick(GameBoard& board, long tick)
{
    if (_done || &board != _board) return;
    _ticks = tick;
    // The update has just produced this state, and skips recorded after it count from here.
    _mark = markOf(_board);
    if (tick == _file.endTick && _file.result != "stopped")
    {
        // The battle ended at this update when it was recorded; what came after it is not the battle's.
        finish(board);
        return;
    }
    play(board, tick, false);
    // A stopped recording goes on until stop was called, so the inputs of its last tick are played
    // before the hashes are compared.
    if (tick == _file.endTick) finish(board);
}

void ReplayPlayer::beforeTick(GameBoard& board, long tick)
{
    if (_done || &board != _board) return;
    Mark mark = _mark;
    while (_next < _file.events.size() && _file.events[_next].tick <= tick)
    {
        const ReplayEvent& e = _file.events[_next];
        // Events without the pre phase belong ahead of the tick's pre events. Those not yet played
        // are caught up through play, which may move the mark or finish the playback; both are
        // checked before going on.
        if (e.tick < tick || !e.pre)
        {
            // Left over from an update that did not come (a paused battle goes on with its inputs).
            play(board, e.tick, false);
            mark = _mark;
            if (_done) return;
            continue;
        }
        takeState(e, mark);
        ++_next;
    }
    restore(mark);
    _mark = mark;
    // Playback would already be done had the battle ended at the recorded tick, so a finished
    // board here went another way.
    if (board.isGameFinished() && !_done && _file.result != "stopped")
    {
        _divergence = "the battle ended at tick " + std::to_string(tick) + ", not at tick " +
                      std::to_string(_file.endTick) + " as recorded";
        finish(board);
    }
}

// Plays one tick's events in order. State events are only gathered in the mark and reach the game
// just before an input and once more at the end. With skip 2, money 150 and then a build, the
// generator and the money are set first and the tower is built on them.
void ReplayPlayer::play(GameBoard& board, long tick, bool pre)
{
    Mark mark = _mark;
    while (_next < _file.events.size())
    {
        const ReplayEvent& e = _file.events[_next];
        // An event of another tick stays in the queue, and so does a pre event when the call is
        // not for that phase.
        if (e.tick != tick || (e.pre && !pre)) break;
        // Advanced before the event is applied, so an input that fails is not tried again.
        ++_next;
        if (takeState(e, mark)) continue;
        if (e.type == "second_chance")
        {
            // Decided by the board's own question (secondChance); nothing to play.
        }
        else
        {
            restore(mark);
            if (!apply(board, e))
            {
                // The first divergence is kept, because later ones may only be its consequences.
                if (_divergence.empty())
                    _divergence = "tick " + std::to_string(e.tick) + ": the " + e.type +
                                  " input cannot be played (the battle went another way)";
                finish(board);
                return;
            }
            // The input changed the state itself; the next recorded skip counts from what it left
            // behind.
            _mark = markOf(_board);
            mark = _mark;
        }
    }
    restore(mark);
    _mark = mark;
}

// Turns a recorded event back into the board call that makes it. False means the board has no
// matching object or refused the call, and play reports that as a divergence.
bool ReplayPlayer::apply(GameBoard& board, const ReplayEvent& e)
{
    // The input may lead to the last other reference to the board being dropped; it must live
    // until the call returns.
    IntrusivePtr<GameBoard> keep(&board);
    _applying = true;
    // Clears the flag on each way out, including the early returns below.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_applying};
    const eng::Vec2 point(e.x, e.y);
    auto placeAt = [&]() -> TowerPlace*
    {
        // The recorded index is tried first and counts only if the position agrees; otherwise the
        // list is searched by position. The exact comparison relies on number writing floats
        // without loss.
        TowerPlace* place = board.getTowerPlace(e.index);
        if (place && place->getPosition() == point) return place;
        for (const auto& p : board.getTowerPlaces())
            if (p->getPosition() == point) return p.ptr();
        return nullptr;
    };
    auto towerAt = [&]() -> Unit*
    {
        for (const auto& unit : board.getUnits(1))
            if (unit->getType() == UnitType::tower && unit->getPosition() == point) return unit.ptr();
        return nullptr;
    };
    auto hero = [&]() -> Unit*
    {
        const auto& heroes = board.getHeroes();
        // The recorded -1 for no index and an index past the list both give no hero, and the input
        // is refused.
        return e.index >= 0 && static_cast<size_t>(e.index) < heroes.size() ? heroes[e.index].ptr() : nullptr;
    };
    if (e.type == "build")
    {
        TowerPlace* place = placeAt();
        return place && board.createTower(e.name, place, true);
    }
    if (e.type == "upgrade") return board.upgradeTower(towerAt(), false, true) != nullptr;
    if (e.type == "sell")
    {
        Unit* tower = towerAt();
        if (!tower) return false;
        board.removeTower(tower, true, false);
        return true;
    }
    if (e.type == "dig")
    {
        TowerPlace* place = placeAt();
        // Digging needs a place that is not active yet; an active one means the battle differs
        // from the recording.
        return place && !place->getActive() && board.activateTowerPlace(place);
    }
    if (e.type == "hero_move")
    {
        Unit* h = hero();
        if (!h) return false;
        board.moveHero(h, point);
        return true;
    }
    if (e.type == "skill")
        return board.createActiveSkillUnit(e.name, point, e.a, static_cast<unsigned>(e.b)) != nullptr;
    if (e.type == "hero_skill")
    {
        // The cast of a null pointer is null again, so a missing hero and a unit that is no Hero
        // are refused alike.
        auto* h = dynamic_cast<Hero*>(hero());
        if (!h) return false;
        // Skills are matched by name, and the first match decides with its own answer.
        for (UnitActiveSkill* skill : h->getActiveSkills())
            if (skill && skill->getName() == e.name) return skill->startExecution(point);
        return false;
    }
    if (e.type == "bonus") return board.createBonusItem(point, e.name) != nullptr;
    if (e.type == "wave")
    {
        // The call's outcome is not checked, so a wave input counts as played.
        board.callWave(e.a, e.b);
        return true;
    }
    return false;
}

void ReplayPlayer::finish(GameBoard& board)
{
    _done = true;
    _finalHash = board.stateHash();
    _ticks = board.getTick();
    // The hashes are compared only when nothing went wrong earlier: a refused input explains more
    // than a differing hash.
    if (_divergence.empty() && _finalHash != _file.endHash)
        _divergence = "the final state differs from the recording (state hash " + hex(_finalHash) +
                      ", recorded " + hex(_file.endHash) + ")";
    // The board is given back without a hook, unless another one has replaced the player.
    if (board.getInputHook() == this) board.setInputHook(nullptr);
}

} // namespace replay
