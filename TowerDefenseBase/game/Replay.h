#pragma once
// Replays: one battle's identity and every player input with the tick it took effect, in a small text file,
// and the two board hooks that record and play one.
//
// The file is JSON lines, one flat object per line, each with a "type" (see ReplayEvent for the fields):
//   {"type":"replay","version":1,"level":2,"mode":1,"seed":7,"rng":"0000000000071330e","wave_icons":false,
//    "auto_play":false,"ticks":12000,"content":"<hash of the file lines>"}                     first line,
//    once
//   {"type":"profile","xml":"<the player's user data as the battle began>"}   once
//   {"type":"file","name":"ini/units/tower1.xml","hash":"9c1f..."}          each content file the battle
//                                                                             looked up ("missing": none)
//   {"type":"build","tick":140,"name":"tower","index":3,"x":512,"y":300}      the inputs, in order
//   {"type":"end","tick":12000,"result":"victory","hash":"<state hash>"}    last line
// Input types: build, upgrade, sell, dig, hero_move, skill, hero_skill, bonus, wave, speed; and what changed
// between two ticks outside the board: rng (values drawn, "skip"; or a new "state"), money and lives
// (values set, as the auto player's money boost before the start does); second_chance (whether the
// second-chance question was asked at the first defeat, "value" 1 or 0). A "repeat" field on rng says that
// the same skip comes before each of that many ticks. Numbers that must come back bit for bit (positions,
// times) are written with 9 significant digits, which a float survives.
//
// Inputs between update N and update N+1 carry tick N and are played right after update N; what changed
// outside the board just before update N+1 is put back just before it (phase "pre"). The random generator,
// the battle money and the lives are set at every such point to what the recording had, so nothing the
// screen does between ticks (a loading card, a visual drawn at random) can make the battle differ.

#include "TowerDefenseBase/game/BoardInput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GameBoard;

namespace replay
{

constexpr int kVersion = 1;

// The 48-bit state of the process's drand48 generator.
uint64_t rngState();
void setRngState(uint64_t state);
// The state after `steps` draws from `state`.
uint64_t rngAdvance(uint64_t state, uint64_t steps);
// FNV-1a over bytes, as text (16 hex digits).
std::string hashText(const std::string& bytes);

struct ContentFile
{
    std::string name;
    // "missing" when the lookup found nothing.
    std::string hash;
};

// The content files looked up through the engine's files (XML only: art never decides a battle), from the
// moment it is installed. Thread-safe.
class ContentLog
{
public:
    ContentLog() = default;
    ~ContentLog();
    ContentLog(const ContentLog&) = delete;
    ContentLog& operator=(const ContentLog&) = delete;

    // Observes the engine's lookups from now on (one log at a time).
    void install();
    void uninstall();
    void note(const std::string& name, const std::string& found);
    // Every name seen, with the hash of the file it resolves to now, sorted by name.
    std::vector<ContentFile> files() const;
    // Resolves and hashes each file as the engine finds it now; empty when all match, else a line naming the
    // first that differs.
    static std::string verify(const std::vector<ContentFile>& recorded);

private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _seen;
    bool _installed = false;
};

struct ReplayEvent
{
    std::string type;
    long tick = 0;
    bool pre = false;
    std::string name;
    int index = -1;
    float x = 0.f;
    float y = 0.f;
    float a = 0.f;
    float b = 0.f;
    long long value = 0;
    uint64_t rng = 0;
    bool hasRngState = false;
    long repeat = 1;
};

struct ReplayFile
{
    int version = kVersion;
    int level = 0;
    int mode = 1;
    long seed = 0;
    uint64_t rngStart = 0;
    bool waveIcons = false;
    // The board was the auto player's (home bases take no damage: tdsim --keep-lives).
    bool autoPlay = false;
    std::string profile;
    std::vector<ContentFile> content;
    std::vector<ReplayEvent> events;
    long endTick = 0;
    // "victory", "defeat", or "stopped" for a battle left before its end.
    std::string result;
    uint64_t endHash = 0;

    std::string text() const;
    bool write(const std::string& path, std::string& error) const;
    // False with a reason (naming the line) for a file that is not a replay of this version.
    static bool parse(const std::string& text, ReplayFile& out, std::string& error);
    static bool read(const std::string& path, ReplayFile& out, std::string& error);
};

// What a replay carries besides the inputs: the generator's state, the battle money and the lives.
struct BoardMark
{
    uint64_t rng = 0;
    int money = 0;
    int lives = 0;
};

// Records one board's battle. Attach it at the board's load (GameBoard::setLoadObserver) and keep it alive
// while the board lives; it stops by itself when the battle ends, or when told.
class ReplayRecorder : public BoardInputHook
{
public:
    ReplayRecorder(long seed, const ContentLog* content);
    void attach(GameBoard& board);
    bool isAttached() const { return _board != nullptr; }
    bool isEnded() const { return _ended; }
    // Ends an unfinished recording now (result "stopped"); nothing when it has ended already.
    void stop();
    // The recording so far (complete once ended). The content list is read when asked.
    ReplayFile file() const;

    void beforeInput(GameBoard& board) override;
    void onInput(GameBoard& board, const BoardInput& input, long tick) override;
    void beforeTick(GameBoard& board, long tick) override;
    void afterTick(GameBoard& board, long tick) override;
    void onSecondChance(GameBoard& board, bool asked) override;

private:
    using Mark = BoardMark;
    void flushDrift(long tick, bool pre);
    void end(const char* result);

    long _seed;
    const ContentLog* _content;
    GameBoard* _board = nullptr;
    ReplayFile _file;
    Mark _mark;
    float _speed = 1.f;
    bool _ended = false;
};

// Plays a replay's inputs on a board, which takes no other input meanwhile.
class ReplayPlayer : public BoardInputHook
{
public:
    explicit ReplayPlayer(ReplayFile file);
    void attach(GameBoard& board);
    const ReplayFile& file() const { return _file; }
    // The last tick has been played (or the battle went another way).
    bool isDone() const { return _done; }
    // Empty while the board follows the recording; else what went another way, at which tick.
    const std::string& divergence() const { return _divergence; }
    uint64_t finalHash() const { return _finalHash; }
    long ticks() const { return _ticks; }
    // The time scale the recording last set (speed inputs so far); the window follows it unless told.
    float recordedSpeed() const { return _speed; }

    void afterTick(GameBoard& board, long tick) override;
    void beforeTick(GameBoard& board, long tick) override;
    bool acceptsPlayerInput() const override { return _applying; }
    std::optional<bool> startsWavesItself() const override { return !_file.waveIcons; }
    // As in the recording: asked only if it was asked there.
    std::optional<bool> secondChance() const override { return _secondChance; }

private:
    using Mark = BoardMark;
    void restore(const Mark& mark) const;
    // Takes a recorded state entry (generator, money, lives, speed) into `mark`; false for an input.
    bool takeState(const ReplayEvent& e, Mark& mark);
    // Applies the events of `tick` up to the first of phase "pre" (or all of them, with `pre`).
    void play(GameBoard& board, long tick, bool pre);
    bool apply(GameBoard& board, const ReplayEvent& event);
    void finish(GameBoard& board);

    ReplayFile _file;
    size_t _next = 0;
    GameBoard* _board = nullptr;
    Mark _mark;
    bool _applying = false;
    bool _done = false;
    std::string _divergence;
    uint64_t _finalHash = 0;
    long _ticks = 0;
    float _speed = 1.f;
    bool _secondChance = false;
};

} // namespace replay
