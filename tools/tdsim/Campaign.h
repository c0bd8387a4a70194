#pragma once
// tdsim --campaign: the auto player plays the whole campaign from a fresh profile through the real screens:
// the campaign map, the loading scene and the battle scene, headless and in fixed steps. Every start is
// charged and every result paid by the level table, star-locked flags are unlocked with stars, and after
// every battle the auto player buys laboratory levels by its own rule (laboratory::autoBuy). One campaign per
// seed
// (--seed S --runs K: the seeds S .. S+K-1), each from a fresh profile (or from --writable's files).

#include "Options.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tdsim
{

// One battle of a campaign.
struct CampaignRow
{
    long seed = 0;
    int battle = 0;
    int level = 0;
    // "victory" or "defeat".
    std::string result;
    int stars = 0;
    int goldWon = 0;
    int goldSpent = 0;
    // The laboratory levels bought after the battle: "tower:new level", in order.
    std::vector<std::string> bought;
    // After the battle and the laboratory.
    int gold = 0;
    int starsTotal = 0;
    int passed = 0;
    // What the start cost: "fuel", "gold" or "free", and how much.
    std::string priceCurrency;
    int price = 0;
    double battleSeconds = 0.0;
};

struct CampaignResult
{
    long seed = 0;
    std::vector<CampaignRow> rows;
    // Every campaign level passed.
    bool finished = false;
    // Why it ended: "finished", "battle limit", "time limit", "stuck" (no level could be started),
    // "interrupted".
    std::string end;
    int levels = 0;
    int passed = 0;
    int starsTotal = 0;
    int gold = 0;
    double wallSeconds = 0.0;
};

// A campaign ends undecided after this many battles.
inline constexpr int kCampaignBattleLimit = 60;

// Runs the campaigns and prints them (the table, and with --json one object per battle on standard output);
// `stop` is polled now and then and ends the run early. The exit status of tdsim.
int runCampaign(const Options& options, const std::function<bool()>& stop);

std::string campaignJson(const CampaignRow& row);

} // namespace tdsim
