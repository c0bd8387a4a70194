#pragma once
// What tdsim prints: the table (one line per run), the JSON objects, the per-wave CSV and the summary.

#include "Options.h"
#include "Sim.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tdsim
{

void printHeader(FILE* out, const Options& options, const std::string& writable);
void printTableHead(FILE* out);
void printTableRow(FILE* out, const RunResult& run);
// The distribution of stars and the totals over all runs.
void printSummary(FILE* out, const std::vector<RunResult>& runs);

// One wave over the runs that reached it.
struct WaveSummary
{
    int wave = 0;
    int runs = 0;
    double livesLostMean = 0.0;
    int livesLostWorst = 0;
    double moneyStartMean = 0.0;
    double killedMean = 0.0;
    double livesCostMean = 0.0;
    std::map<std::string, int> leaks;
    // The lives at the wave's end, one per run that reached it.
    std::vector<int> livesEnd;
};
std::vector<WaveSummary> summarizeWaves(const std::vector<RunResult>& runs);

// One line, one object.
std::string jsonObject(const RunResult& run, const Options& options);

std::string csvHead();
// One line per wave of the run (possibly none).
std::string csvRows(const RunResult& run, const Options& options);

// Real time the battle would have taken over the wall time it took; 0 when no time was measured.
double speedRatio(double battleSeconds, double wallSeconds);

} // namespace tdsim
