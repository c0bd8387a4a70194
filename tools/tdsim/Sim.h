#pragma once
// One level played headless by the auto player, run after run. The game starts once through the application
// shell, as `tdgame --headless` does; each run then begins from the same state: the director and its
// scheduler emptied, the user data and the counters as the start-up left them, the wall clocks pinned and the
// random generator seeded with the run's seed. tdsim itself saves no user data. The campaign map is stood in
// for by an empty scene; the battle is a board with its battle layer and no interface, stepped in fixed steps
// as fast as possible.

#include "Options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pugi
{
class xml_document;
}

namespace replay
{
class ContentLog;
struct ReplayFile;
} // namespace replay

namespace tdsim
{

// One wave of a run, from its start to the start of the next wave (or the end of the battle). Lives, money
// and spending count from the end of the previous row (the battle's start for the first wave), so the rows
// add up to the run; kills and leaks belong to the wave the creep came with, whenever it died or got through
// (creeps a level sends before its first wave count with the first).
struct WaveRow
{
    int wave = 0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int livesStart = 0;
    int livesEnd = 0;
    int moneyStart = 0;
    int moneyEnd = 0;
    // Battle money spent on towers while the wave ran.
    int moneySpent = 0;
    int creepsKilled = 0;
    // The battle score at the end of the wave.
    int score = 0;
    // The lives this wave's creeps took getting through.
    int livesCost = 0;
    // Creeps of this wave that got through, by kind.
    std::map<std::string, int> leaks;
    int creepsLeaked() const;
};

struct RunResult
{
    int run = 0;
    long seed = 0;
    // "victory", "defeat", "timeout" (the time limit passed) or "stalled" (the battle never began).
    std::string result;
    int stars = 0;
    int livesLeft = 0;
    int livesStart = 0;
    int wavesFinished = 0;
    // The last wave that began (how far a run got, what tells survival runs apart).
    int wavesReached = 0;
    // Waves the level announces (the start count in the endless mode).
    int wavesTotal = 0;
    // Survival: the waves never run out.
    bool endless = false;
    int moneySpent = 0;
    int score = 0;
    int creepsKilled = 0;
    int towers = 0;
    // The towers standing at the end, by name and level.
    std::map<std::pair<std::string, int>, int> towersByKind;
    double battleSeconds = 0.0;
    double wallSeconds = 0.0;
    // Digest of the board at the end (equal for equal battles).
    uint64_t stateHash = 0;
    std::vector<WaveRow> waves;
    // With --record: the replay written, or why it could not be.
    std::string replayPath;
    std::string replayError;
};

// A replay played back.
struct ReplayResult
{
    // Empty when the battle was played to its recorded end with the recorded state.
    std::string divergence;
    long ticks = 0;
    uint64_t stateHash = 0;
    uint64_t recordedHash = 0;
    std::string result;
};

// What a run in progress reports now and then.
struct Progress
{
    int run = 0;
    long seed = 0;
    double battleSeconds = 0.0;
    int wave = 0;
};

// The engine as a run starts from: no scene, nothing scheduled, time scale 1, and the clocks pinned (the
// board measures its ticks on the monotonic clock and dates a battle by the calendar; neither may depend on
// the machine).
void resetEngineForRun();
// Only the clocks pinned, as resetEngineForRun leaves them.
void pinClocks();

class Simulator
{
public:
    explicit Simulator(const Options& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Points the engine at the resources and the writable folder and runs the game's start-up. False with a
    // reason when the game cannot start or the level has no file; `usage` tells whether the reason is a bad
    // option value.
    bool start(std::string& error, bool& usage);
    // The writable folder in use (the temporary one unless --writable was given).
    const std::string& writablePath() const { return _writable; }

    // One battle with that seed. `progress` is called about every 4096 fixed steps; `stop` is polled as often
    // and ends the run early (result "interrupted").
    RunResult run(int runNumber, long seed, const std::function<void(const Progress&)>& progress,
                  const std::function<bool()>& stop);

    // Plays the replay (already read) headless: false with the reason when it cannot start (other content).
    bool replay(const replay::ReplayFile& file, ReplayResult& out, std::string& error);

private:
    void resetBetweenRuns();

    Options _options;
    std::string _writable;
    bool _temporaryWritable = false;
    // The user data as the start-up left it; every run starts from it.
    std::unique_ptr<pugi::xml_document> _userData;
    // The content files the game looked up, for the replays (--record).
    std::unique_ptr<replay::ContentLog> _content;
};

} // namespace tdsim
