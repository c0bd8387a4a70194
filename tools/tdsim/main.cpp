// tdsim: plays one level headless with the auto player, in fixed steps as fast as the machine allows, for
// balancing and speed figures. Every run starts from the same state and is seeded with its own seed, so the
// same command prints the same results again (all but the wall-clock figures).

#include "Campaign.h"
#include "Options.h"
#include "Plot.h"
#include "Report.h"
#include "Sim.h"

#include "TowerDefenseBase/game/Replay.h"
#include "engine/Diagnostics.h"

#include <cinttypes>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

// Game log lines go to standard error once each (runs repeat the same content messages), up to a bound.
class LogFilter
{
public:
    static constexpr size_t kMaxDistinct = 200;

    LogFilter()
    {
        _previous = eng::setLogSink([this](const std::string& line) { take(line); });
    }
    ~LogFilter()
    {
        eng::setLogSink(_previous);
        if (_suppressed > 0)
            std::fprintf(stderr, "tdsim: %zu further distinct game log lines were not shown\n", _suppressed);
    }

    // Set while a progress line stands on the terminal, so a log line starts on a fresh line.
    std::function<void()> beforeLine;

private:
    void take(const std::string& line)
    {
        if (_seen.count(line)) return;
        if (_seen.size() >= kMaxDistinct)
        {
            ++_suppressed;
            _seen.insert(line);
            return;
        }
        _seen.insert(line);
        if (beforeLine) beforeLine();
        std::fprintf(stderr, "game: %s\n", line.c_str());
    }

    std::set<std::string> _seen;
    size_t _suppressed = 0;
    eng::LogSink _previous;
};

// A progress line on a terminal, redrawn at most a few times a second once a run has taken a while.
class ProgressLine
{
public:
    ProgressLine(int runs, bool enabled) : _runs(runs), _enabled(enabled && isatty(STDERR_FILENO) == 1) {}

    void startRun() { _runStart = std::chrono::steady_clock::now(); }

    void show(const tdsim::Progress& p)
    {
        if (!_enabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - _runStart < std::chrono::seconds(1) || now - _last < std::chrono::milliseconds(250)) return;
        _last = now;
        std::fprintf(stderr, "\rtdsim: run %d/%d (seed %ld): wave %d, %.0f battle seconds ", p.run, _runs,
                     p.seed, p.wave, p.battleSeconds);
        std::fflush(stderr);
        _shown = true;
    }

    void clear()
    {
        if (!_shown) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        _shown = false;
    }

private:
    int _runs;
    bool _enabled;
    bool _shown = false;
    std::chrono::steady_clock::time_point _runStart;
    std::chrono::steady_clock::time_point _last;
};

} // namespace

int main(int argc, char** argv)
{
    tdsim::Options options;
    options.resources = TD_DEFAULT_CONTENT_DIR;
    std::string error;
    switch (tdsim::parseOptions(argc, argv, options, error))
    {
    case tdsim::ParseResult::help:
        tdsim::printUsage(stdout);
        return 0;
    case tdsim::ParseResult::error:
        std::fprintf(stderr, "tdsim: %s\n", error.c_str());
        tdsim::printUsage(stderr);
        return 2;
    case tdsim::ParseResult::ok:
        break;
    }

    // Files named on the command line are the caller's, relative to the working folder (the game's own
    // relative paths are under its temporary writable folder).
    for (std::string* path : {&options.record, &options.replay, &options.plot, &options.csv})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();

    std::ofstream csv;
    if (!options.csv.empty())
    {
        csv.open(options.csv, std::ios::trunc);
        if (!csv)
        {
            std::fprintf(stderr, "tdsim: cannot write the CSV file %s\n", options.csv.c_str());
            return 1;
        }
        csv << tdsim::csvHead();
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // With --json standard output carries the objects alone.
    FILE* table = options.json ? stderr : stdout;
    int status = 0;
    {
        // --quiet drops progress and informational lines, never content errors and warnings.
        eng::setLogThreshold(options.verbose ? eng::LogLevel::debug
                             : options.quiet ? eng::LogLevel::warning
                                             : eng::LogLevel::info);
        LogFilter log;
        ProgressLine progress(options.runs, !options.quiet);
        log.beforeLine = [&progress] { progress.clear(); };
        if (options.campaign) return tdsim::runCampaign(options, [] { return g_stop.load(); });

        replay::ReplayFile replayFile;
        if (!options.replay.empty())
        {
            if (!replay::ReplayFile::read(options.replay, replayFile, error))
            {
                std::fprintf(stderr, "tdsim: the replay is refused: %s\n", error.c_str());
                return 1;
            }
            // The level and mode are the replay's; the start-up checks them.
            options.level = replayFile.level;
            options.mode = replayFile.mode;
        }
        tdsim::Simulator sim(options);
        bool usage = false;
        if (!sim.start(error, usage))
        {
            std::fprintf(stderr, "tdsim: %s\n", error.c_str());
            if (usage) tdsim::printUsage(stderr);
            return usage ? 2 : 1;
        }

        if (!options.replay.empty())
        {
            tdsim::ReplayResult played;
            if (!sim.replay(replayFile, played, error))
            {
                std::fprintf(stderr, "tdsim: the replay %s is refused: %s\n", options.replay.c_str(),
                             error.c_str());
                return 1;
            }
            std::printf("tdsim: replay %s: level %d, mode %d (%s), seed %ld, %ld ticks, recorded result %s\n",
                        options.replay.c_str(), replayFile.level, replayFile.mode,
                        gameModeName(replayFile.mode), replayFile.seed, played.ticks, played.result.c_str());
            std::printf("final state hash %016" PRIx64 "\n", played.stateHash);
            if (!played.divergence.empty())
            {
                std::fprintf(stderr, "tdsim: the replay went another way: %s\n", played.divergence.c_str());
                return 1;
            }
            std::printf("tdsim: the state matches the recording\n");
            return 0;
        }

        tdsim::printHeader(table, options, sim.writablePath());
        tdsim::printTableHead(table);
        std::vector<tdsim::RunResult> results;
        for (int i = 0; i < options.runs && !g_stop; ++i)
        {
            const long seed = options.seed + i;
            progress.startRun();
            tdsim::RunResult result = sim.run(
                i + 1, seed, [&progress](const tdsim::Progress& p) { progress.show(p); },
                [] { return g_stop.load(); });
            progress.clear();
            tdsim::printTableRow(table, result);
            if (!result.replayError.empty())
            {
                std::fprintf(stderr, "tdsim: the replay of run %d was not written: %s\n", i + 1,
                             result.replayError.c_str());
                status = 1;
            }
            if (options.json)
            {
                std::fprintf(stdout, "%s\n", tdsim::jsonObject(result, options).c_str());
                std::fflush(stdout);
            }
            if (csv.is_open())
            {
                csv << tdsim::csvRows(result, options);
                csv.flush();
                if (!csv)
                {
                    std::fprintf(stderr, "tdsim: writing the CSV file %s failed\n", options.csv.c_str());
                    status = 1;
                    break;
                }
            }
            results.push_back(std::move(result));
        }
        tdsim::printSummary(table, results);
        if (!options.plot.empty() && !results.empty())
        {
            if (tdsim::writePlot(options.plot, options, results, error))
                std::fprintf(table, "tdsim: picture written to %s\n", options.plot.c_str());
            else
            {
                std::fprintf(stderr, "tdsim: %s\n", error.c_str());
                status = 1;
            }
        }
        if (g_stop)
        {
            std::fprintf(stderr, "tdsim: interrupted after %zu of %d runs\n", results.size(), options.runs);
            status = 130;
        }
    }
    return status;
}
