/*
 * Turns finished runs into text: a console table, a closing summary, one JSON object per run and
 * CSV rows per wave. The print functions write to the stream they are given, while the JSON and
 * CSV functions return strings for the caller to place. The summary first folds the runs' wave
 * rows together through summarizeWaves and then prints the result. Nothing is kept between calls,
 * so the caller sees to it that a heading comes before its rows.
 */
#include "Report.h"

#include "ml/common.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <map>

namespace tdsim
{

namespace
{

// The attribute makes the compiler check the arguments against the format string. It sits on a
// declaration of its own because GCC does not take it in this position on a definition.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf returns the length the full text would have had, not what it stored, so the length
    // is capped: 1500 wanted characters give the 1023 that fit before the terminator.
    return std::string(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

std::string speedText(double battle, double wall)
{
    // A ratio of 0 means that no time was measured or no battle was played, and shows as a dash;
    // 600 battle seconds in 2 wall seconds show as 300x.
    const double ratio = speedRatio(battle, wall);
    return ratio > 0.0 ? format("%.0fx", ratio) : std::string("-");
}

} // namespace

double speedRatio(double battleSeconds, double wallSeconds)
{
    // The guard keeps infinity and NaN out of the JSON, which has no way to write them.
    return wallSeconds > 0.0 ? battleSeconds / wallSeconds : 0.0;
}

void printHeader(FILE* out, const Options& o, const std::string& writable)
{
    std::fprintf(out, "tdsim: level %d, mode %d (%s), %d run%s from seed %ld, time limit %g s%s%s\n", o.level,
                 o.mode, gameModeName(o.mode), o.runs, o.runs == 1 ? "" : "s", o.seed, o.timeLimit,
                 o.keepLives ? ", lives kept" : "",
                 o.labLevel ? format(", laboratory level %d", *o.labLevel).c_str() : "");
    std::fprintf(out, "tdsim: resources %s; user data in %s\n", o.resources.c_str(),
                 o.writable.empty() ? "a temporary folder" : writable.c_str());
}

void printTableHead(FILE* out)
{
    // The widths here repeat those in printTableRow; change both together or the columns drift
    // apart.
    std::fprintf(out, "%4s %11s  %-11s %5s %6s %6s %7s %7s %10s %8s %8s\n", "run", "seed", "result", "stars",
                 "lives", "waves", "spent", "score", "battle_s", "wall_s", "speed");
}

void printTableRow(FILE* out, const RunResult& r)
{
    // A survival run has no stars to win: its row tells the wave it reached instead.
    const std::string waves =
        r.endless ? format("%d/inf", r.wavesReached) : format("%d/%d", r.wavesFinished, r.wavesTotal);
    const std::string stars = r.endless ? std::string("-") : format("%d", r.stars);
    std::fprintf(out, "%4d %11ld  %-11s %5s %6d %6s %7d %7d %10.1f %8.3f %8s\n", r.run, r.seed,
                 r.result.c_str(), stars.c_str(), r.livesLeft, waves.c_str(), r.moneySpent, r.score,
                 r.battleSeconds, r.wallSeconds, speedText(r.battleSeconds, r.wallSeconds).c_str());
    // A stream to a pipe or file is usually buffered in blocks; flushing shows each row as soon as
    // it is printed.
    std::fflush(out);
}

void printSummary(FILE* out, const std::vector<RunResult>& runs)
{
    int stars[4] = {0, 0, 0, 0};
    int victories = 0, defeats = 0, other = 0;
    double battle = 0.0, wall = 0.0;
    long starSum = 0;
    for (const RunResult& r : runs)
    {
        // The clamp keeps the index inside the four counters whatever the run reports.
        stars[std::clamp(r.stars, 0, 3)] += 1;
        starSum += r.stars;
        // Whatever is neither won nor lost, such as a timeout, a stalled run or an interrupted
        // one, ends up in the undecided count.
        if (r.result == "victory")
            ++victories;
        else if (r.result == "defeat")
            ++defeats;
        else
            ++other;
        battle += r.battleSeconds;
        wall += r.wallSeconds;
    }
    const double mean = runs.empty() ? 0.0 : static_cast<double>(starSum) / static_cast<double>(runs.size());
    // The first run speaks for all of them, so the runs passed in must share one mode.
    const bool endless = !runs.empty() && runs.front().endless;
    if (endless)
    {
        // The ordered map lists the waves in rising order: runs that reached 5, 7 and 5 print "5:
        // 2  7: 1" with a mean of 5.67.
        std::map<int, int> reached;
        long sum = 0;
        for (const RunResult& r : runs)
        {
            reached[r.wavesReached] += 1;
            sum += r.wavesReached;
        }
        std::string text;
        for (const auto& [wave, count] : reached)
            text += format("  %d: %d", wave, count);
        std::fprintf(out, "waves reached over %zu run%s:%s  (mean %.2f)\n", runs.size(),
                     runs.size() == 1 ? "" : "s", text.c_str(),
                     static_cast<double>(sum) / static_cast<double>(runs.size()));
    }
    else
        std::fprintf(out, "stars over %zu run%s: 0: %d  1: %d  2: %d  3: %d  (mean %.2f)\n", runs.size(),
                     runs.size() == 1 ? "" : "s", stars[0], stars[1], stars[2], stars[3], mean);
    // The speed is total battle time over total wall time, not the mean of the runs' speeds: 100 s
    // in 1 s and 100 s in 4 s give 40x, not 62.5x.
    std::fprintf(
        out,
        "results: %d victor%s, %d defeat%s, %d undecided; %.1f battle seconds in %.3f wall seconds (%s "
        "real time)\n",
        victories, victories == 1 ? "y" : "ies", defeats, defeats == 1 ? "" : "s", other, battle, wall,
        speedText(battle, wall).c_str());
    // An empty series still gets the lines above with zeros, but the share below would divide by
    // zero.
    if (runs.empty()) return;
    // Undecided runs count in the divisor: 3 wins, 1 defeat and 1 timeout make 60%.
    std::fprintf(out, "runs won: %d of %zu (%.0f%%)\n", victories, runs.size(),
                 100.0 * victories / static_cast<double>(runs.size()));

    // Per wave over the runs that reached it.
    const std::vector<WaveSummary> waves = summarizeWaves(runs);
    std::fprintf(out, "per wave over the runs that reached it:\n");
    // Lives lost while the wave ran (whichever creeps took them); what the wave's own creeps cost, whenever
    // they got through; and who they were.
    std::fprintf(out, "%5s %5s %10s %6s %10s %12s %7s  %s\n", "wave", "runs", "lives_lost", "worst",
                 "wave_cost", "money_start", "killed", "got through (all runs, by kind)");
    for (const WaveSummary& w : waves)
    {
        std::string leaks;
        for (const auto& [name, count] : w.leaks)
            leaks += format("%s%s %d", leaks.empty() ? "" : ", ", name.c_str(), count);
        // The leaks are totals over the runs, unlike the means beside them, and come last because
        // their length varies.
        std::fprintf(out, "%5d %5d %10.1f %6d %10.1f %12.0f %7.1f  %s\n", w.wave, w.runs, w.livesLostMean,
                     w.livesLostWorst, w.livesCostMean, w.moneyStartMean, w.killedMean,
                     leaks.empty() ? "-" : leaks.c_str());
    }

    // The towers standing at the end, by kind and level, over all runs.
    std::map<std::string, std::map<int, int>> towers;
    // Each run counts towers by a pair of name and level; the nested maps regroup them so that a
    // name is printed once, followed by its levels, as in "name L1 x3 L3 x1".
    for (const RunResult& r : runs)
        for (const auto& [kind, count] : r.towersByKind)
            towers[kind.first][kind.second] += count;
    std::string text;
    for (const auto& [name, levels] : towers)
    {
        text += format("%s%s", text.empty() ? "" : "; ", name.c_str());
        for (const auto& [level, count] : levels)
            text += format(" L%d x%d", level, count);
    }
    std::fprintf(out, "towers at the end (all runs, by kind and level): %s\n",
                 text.empty() ? "none" : text.c_str());
}

// Gives one entry per wave found in at least one run, in rising wave order. The mean fields hold
// plain sums during the first pass and become means only in the second.
std::vector<WaveSummary> summarizeWaves(const std::vector<RunResult>& runs)
{
    std::map<int, WaveSummary> byWave;
    for (const RunResult& r : runs)
        for (const WaveRow& row : r.waves)
        {
            WaveSummary& w = byWave[row.wave];
            w.wave = row.wave;
            // This counts rows, so it equals the number of runs as long as a run has one row per
            // wave.
            w.runs += 1;
            // Lives gained during a wave count as no loss, so they cannot offset another run's
            // losses: 20 to 17 adds 3, 20 to 22 adds 0.
            const int lost = std::max(0, row.livesStart - row.livesEnd);
            w.livesLostMean += lost;
            w.livesLostWorst = std::max(w.livesLostWorst, lost);
            w.moneyStartMean += row.moneyStart;
            w.killedMean += row.creepsKilled;
            w.livesCostMean += row.livesCost;
            for (const auto& [name, count] : row.leaks)
                w.leaks[name] += count;
            // Kept one by one in the order of the runs, unsorted, because a median or spread
            // cannot be recovered from a sum.
            w.livesEnd.push_back(row.livesEnd);
        }
    std::vector<WaveSummary> out;
    for (auto& [wave, w] : byWave)
    {
        // The divisor is at least 1, since an entry exists only once a row has been counted into
        // it.
        w.livesLostMean /= w.runs;
        w.moneyStartMean /= w.runs;
        w.killedMean /= w.runs;
        w.livesCostMean /= w.runs;
        out.push_back(std::move(w));
    }
    return out;
}

std::string jsonObject(const RunResult& r, const Options& o)
{
    // The whole object passes through one format call, so it must fit in 1023 characters to keep
    // its closing brace. The hash is a string of 16 hex digits because many JSON readers hold
    // numbers as doubles, which are exact only up to 53 bits.
    return format(
        "{\"run\":%d,\"seed\":%ld,\"level\":%d,\"mode\":%d,\"result\":%s,\"stars\":%d,\"lives_left\":%d,"
        "\"lives_start\":%d,\"waves_finished\":%d,\"waves_total\":%d,\"money_spent\":%d,\"score\":%d,"
        "\"endless\":%s,\"waves_reached\":%d,\"creeps_killed\":%d,\"towers\":%d,\"battle_seconds\":%.3f,"
        "\"wall_seconds\":%.6f,"
        "\"speed\":%.1f,"
        "\"state_hash\":\"%016" PRIx64 "\"}",
        r.run, r.seed, o.level, o.mode, jsonString(r.result).c_str(), r.stars, r.livesLeft, r.livesStart,
        r.wavesFinished, r.wavesTotal, r.moneySpent, r.score, r.endless ? "true" : "false", r.wavesReached,
        r.creepsKilled, r.towers, r.battleSeconds, r.wallSeconds, speedRatio(r.battleSeconds, r.wallSeconds),
        r.stateHash);
}

std::string csvHead()
{
    // These 15 names must stay in the order of the values in csvRows.
    return "run,seed,level,mode,wave,start_s,end_s,lives_start,lives_end,money_start,money_end,money_spent,"
           "creeps_killed,score,creeps_leaked\n";
}

std::string csvRows(const RunResult& r, const Options& o)
{
    // Every value is a number, so nothing needs quoting, and each row ends in its own newline, so
    // the results of several runs can simply be joined.
    std::string rows;
    for (const WaveRow& w : r.waves)
        rows += format("%d,%ld,%d,%d,%d,%.3f,%.3f,%d,%d,%d,%d,%d,%d,%d,%d\n", r.run, r.seed, o.level, o.mode,
                       w.wave, w.startSeconds, w.endSeconds, w.livesStart, w.livesEnd, w.moneyStart,
                       w.moneyEnd, w.moneySpent, w.creepsKilled, w.score, w.creepsLeaked());
    return rows;
}

} // namespace tdsim
