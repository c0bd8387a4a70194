#pragma once
// Command line of tdsim.

#include "TowerDefenseBase/game/BattleTypes.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tdsim
{

struct Options
{
    int level = 0;
    int mode = 1;
    long seed = 1;
    int runs = 1;
    // Battle seconds after which a run stops undecided.
    double timeLimit = 3600.0;
    std::string resources;
    // Empty: a temporary folder, removed at the end.
    std::string writable;
    bool keepLives = false;
    std::string csv;
    bool json = false;
    // Every tower's laboratory upgrade level for the runs; none keeps the profile's levels.
    std::optional<int> labLevel;
    bool quiet = false;
    // Writes each run's replay here (with several runs: NAME-seedS.EXT).
    std::string record;
    // Plays this replay instead of the auto player and prints its final state hash.
    std::string replay;
    // The picture of the runs (.png or .svg).
    std::string plot;
    // The whole campaign instead of one level (Campaign.h).
    bool campaign = false;
    bool verbose = false;
};

// The replay file of one run: `record` itself for a single run, else with "-seed<S>" before the extension.
std::string recordPath(const Options& options, long seed);

enum class ParseResult
{
    ok,
    help,
    error,
};

// Fills `options` from the arguments; on error `error` tells why (one line, no program name).
ParseResult parseOptions(int argc, char** argv, Options& options, std::string& error);
void printUsage(FILE* out);

} // namespace tdsim
