/*
 * Plays whole campaigns without a user and reports every recorded battle as a row. For each seed
 * the profile is rebuilt, the map scene is started, and an auto player is driven by fixed time
 * steps until it ends or a limit stops it. Its battle records become rows, which reach the printer
 * through a callback while the campaign is still running. Progress, gold and tower levels live in
 * shared services that outlast a campaign, so each one must begin with the profile reset, and the
 * totals in a row depend on when they are read.
 */
#include "Campaign.h"

#include "Sim.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "app/AppServices.h"
#include "ml/SmartScene.h"
#include "ml/common.h"

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

namespace tdsim
{

namespace
{

namespace fs = std::filesystem;

// The stop callback is asked once in this many steps, so an interrupt can take that long to be
// noticed.
constexpr long kStopPollSteps = 4096;

// Any counter other than fuel and gold, LevelParams::kFree included, reads as "free".
const char* currencyName(int counter)
{
    switch (counter)
    {
    case static_cast<int>(ScoreId::fuel):
        return "fuel";
    case static_cast<int>(ScoreId::gold):
        return "gold";
    default:
        return "free";
    }
}

// The profile a campaign starts from: the writable folder emptied (or filled with the given starting
// profile) and every service that start-up creates once read again from it, as a fresh process would.
void freshProfile(const std::string& writable, const Options& options)
{
    // Errors go into ec and are not examined: a folder that cannot be opened gives an empty loop
    // instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(writable, ec))
        fs::remove_all(entry.path(), ec);
    // Only regular files at the top of the starting profile are copied; its subfolders are
    // skipped.
    if (!options.writable.empty())
        for (const auto& entry : fs::directory_iterator(options.writable, ec))
            if (entry.is_regular_file(ec))
                fs::copy_file(entry.path(), fs::path(writable) / entry.path().filename(),
                              fs::copy_options::overwrite_existing, ec);

    // The profile files must be in place before this point, because the reloads below take their
    // values from them.
    resetEngineForRun();

    UserData::shared()->reload();
    ScoreCounter::shared()->reload();
    GameState::sharedGameState()->reload();
    ScoreByTime::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");
    mlTowersInfo::shared()->checkAvailabledTowers();
    Achievements::shared()->load();
    // This list is static, so heroes of the previous campaign would otherwise still be in it.
    GameBoard::heroesOnLevel.clear();
    // Last: the first-launch gold of a fresh profile.
    LevelParams::shared()->reload();
}

// The sum of the best star totals of the campaign levels.
int starsTotal(int levels)
{
    int total = 0;
    for (int i = 0; i < levels; ++i)
        total += UserData::shared()->get<int>(UserDataKey::levelStars(i), 0);
    return total;
}

// Tells whether a finished battle may be turned into a row. The row mixes the record with totals
// read live from the services, so it is held back during these three states; any other state,
// state_play included, counts as settled.
bool settled(const std::string& state)
{
    return state != "AutoPlayer::state_victory" && state != "AutoPlayer::state_waitMap" &&
           state != "AutoPlayer::state_loop";
}

// Plays one campaign on a fresh profile. The end text is set inside the loop only when a limit or
// the stop callback cuts the campaign short; if it is still empty afterwards, the player ended by
// itself and the outcome is worked out from the levels passed.
CampaignResult playCampaign(long seed, const std::string& writable, const Options& options,
                            const std::function<void(const CampaignRow&)>& onRow,
                            const std::function<bool()>& stop)
{
    CampaignResult result;
    result.seed = seed;
    freshProfile(writable, options);
    const auto wallStart = std::chrono::steady_clock::now();

    auto* director = eng::Director::getInstance();
    const float step = static_cast<float>(director->getAnimationInterval());
    // The game's services as tdgame has them: the map, the battle and the level table.
    auto services = std::make_shared<AppServices>();
    IntrusivePtr<eng::Scene> map = services->createMapScene();
    if (!map)
    {
        result.end = "stuck";
        return result;
    }
    director->runWithScene(map);
    director->mainLoopStep(0.f);
    // If this stays 0, the campaign can never count as finished, whatever was passed.
    result.levels = UserData::shared()->get<int>(UserDataKey::locationsCount, 0);

    IntrusivePtr<AutoPlayer> player =
        AutoPlayer::create(false, false, 1, false, MapLayer::autoPlayerServices(true));
    // It gives this reference up when it ends.
    player->retain();
    player->setCampaignRules(true);
    // The auto player seeds from the clock; the campaign's seed replaces that.
    srand48(seed);

    // Index of the first record without a row. It survives from step to step, so each record is
    // reported once, even when several are waiting.
    size_t reported = 0;
    long steps = 0;
    // Steps spent in state_play since the last reported row, which makes the time limit one per
    // battle and not per campaign. With an interval of 0.05 s and a limit of 600 s, it is reached
    // after 12000 such steps.
    long battleSteps = 0;
    // Kept as a double and multiplied by the step count, which avoids the rounding error that
    // summing the float step would build up.
    const double stepSeconds = director->getAnimationInterval();
    while (!player->hasEnded())
    {
        director->mainLoopStep(step);
        ++steps;
        if (player->getState() == "AutoPlayer::state_play") ++battleSteps;
        const auto& records = player->getRecords();
        // The end of the player is tested as well, so that the last battle gets its row even if
        // the player stops in an unsettled state.
        if (player->hasEnded() || settled(player->getState()))
            for (; reported < records.size(); ++reported)
            {
                const AutoPlayer::BattleRecord& record = records[reported];
                CampaignRow row;
                row.seed = seed;
                row.battle = static_cast<int>(reported) + 1;
                row.level = record.level;
                row.result = record.victory ? "victory" : "defeat";
                row.stars = record.stars;
                row.goldWon = record.goldWon;
                row.goldSpent = record.goldSpent;
                // The level each purchase reached: the tower's level now less its later purchases.
                for (size_t k = 0; k < record.labBought.size(); ++k)
                {
                    const std::string& tower = record.labBought[k];
                    // The service knows only the present level. For purchases a, b, a with a now
                    // at level 3, the first a has one later purchase and gives "a:2", the last
                    // gives "a:3".
                    int level = UserData::shared()->tower_upgradeLevel(tower);
                    for (size_t later = k + 1; later < record.labBought.size(); ++later)
                        level -= record.labBought[later] == tower ? 1 : 0;
                    row.bought.push_back(tower + ":" + std::to_string(level));
                }
                row.gold = ScoreCounter::shared()->getMoney(ScoreId::gold);
                row.starsTotal = starsTotal(result.levels);
                row.passed = UserData::shared()->level_getCountPassed();
                row.priceCurrency = currencyName(record.priceCounter);
                // A free battle shows 0, whatever price its record holds.
                row.price = record.priceCounter == LevelParams::kFree ? 0 : record.price;
                row.battleSeconds = record.battleSeconds;
                battleSteps = 0;
                // The callback must run before the row is moved into the result, which leaves its
                // strings and list unspecified.
                if (onRow) onRow(row);
                result.rows.push_back(std::move(row));
            }
        // Leaving here keeps the limits below from labelling a campaign that ended by itself: if
        // its last battle also reaches the battle limit, it is still judged as finished or stuck.
        if (player->hasEnded()) break;
        // Waiting for a settled state ensures that the battle which reaches the limit already has
        // its row.
        if (static_cast<int>(records.size()) >= kCampaignBattleLimit && settled(player->getState()))
        {
            result.end = "battle limit";
            break;
        }
        if (static_cast<double>(battleSteps) * stepSeconds >= options.timeLimit)
        {
            result.end = "time limit";
            break;
        }
        if (steps % kStopPollSteps == 0 && stop && stop())
        {
            result.end = "interrupted";
            break;
        }
    }
    // Needed for the early exits, where the player is still running. The player, the scenes and
    // the pooled objects are then let go before another campaign resets the services.
    player->stop();
    player = nullptr;
    director->reset();
    eng::PoolManager::drain();

    result.passed = UserData::shared()->level_getCountPassed();
    // Independent of the end text: a campaign cut off at a limit can still have passed every
    // level. The first condition keeps 0 of 0 from counting as finished.
    result.finished = result.levels > 0 && result.passed >= result.levels;
    if (result.end.empty()) result.end = result.finished ? "finished" : "stuck";
    result.starsTotal = starsTotal(result.levels);
    result.gold = ScoreCounter::shared()->getMoney(ScoreId::gold);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}

std::string boughtText(const std::vector<std::string>& bought)
{
    // The dash keeps the last column filled when nothing was bought; otherwise the items are
    // joined as in "a:2,a:3".
    if (bought.empty()) return "-";
    std::string text;
    for (const std::string& item : bought)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

void printRow(FILE* out, const CampaignRow& row)
{
    std::fprintf(out, "%6ld %6d %5d  %-8s %5d %8d %10d %6d %6d %6d  %s %d  %s\n", row.seed, row.battle,
                 row.level, row.result.c_str(), row.stars, row.goldWon, row.goldSpent, row.gold,
                 row.starsTotal, row.passed, row.priceCurrency.c_str(), row.price,
                 boughtText(row.bought).c_str());
    // Flushed per row so that progress shows during a long campaign, also through a pipe.
    std::fflush(out);
}

} // namespace

// Builds one JSON object on a single line. The purchase list has no fixed length, so it is put
// together as a string and appended after the buffer, whose text ends at the opened "lab" key. The
// format has no quotes around its %s fields, as jsonString supplies them.
std::string campaignJson(const CampaignRow& row)
{
    std::string lab = "[";
    for (size_t i = 0; i < row.bought.size(); ++i)
        lab += (i ? "," : "") + jsonString(row.bought[i]);
    lab += "]";
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "{\"seed\":%ld,\"battle\":%d,\"level\":%d,\"result\":%s,\"stars\":%d,\"gold_won\":%d,"
                  "\"gold_spent\":%d,\"gold\":%d,\"stars_total\":%d,\"passed\":%d,\"price_currency\":%s,"
                  "\"price\":%d,\"battle_s\":%.1f,\"lab\":",
                  row.seed, row.battle, row.level, jsonString(row.result).c_str(), row.stars, row.goldWon,
                  row.goldSpent, row.gold, row.starsTotal, row.passed, jsonString(row.priceCurrency).c_str(),
                  row.price, row.battleSeconds);
    return std::string(buffer) + lab + "}";
}

// Returns 2 for a usage error, 1 for another failed start, 130 after an interrupt and 0 otherwise,
// even when campaigns end stuck or at a limit.
int runCampaign(const Options& options, const std::function<bool()>& stop)
{
    Simulator sim(options);
    std::string error;
    bool usage = false;
    if (!sim.start(error, usage))
    {
        std::fprintf(stderr, "tdsim: %s\n", error.c_str());
        if (usage) printUsage(stderr);
        return usage ? 2 : 1;
    }
    // With JSON output, stdout carries nothing but the row objects, and the readable table moves
    // to stderr.
    FILE* table = options.json ? stderr : stdout;
    std::fprintf(table, "tdsim: the campaign from %s, %d campaign%s from seed %ld, battle time limit %g s\n",
                 options.writable.empty() ? "a fresh profile" : options.writable.c_str(), options.runs,
                 options.runs == 1 ? "" : "s", options.seed, options.timeLimit);
    std::fprintf(table,
                 "  seed battle level  result   stars gold_won gold_spent   gold  stars passed  price  "
                 "laboratory (tower:new level)\n");
    std::vector<CampaignResult> results;
    int status = 0;
    for (int i = 0; i < options.runs; ++i)
    {
        // Seeds are consecutive: seed 5 with 3 runs plays 5, 6 and 7, so one campaign can be
        // repeated alone by giving its own seed.
        const long seed = options.seed + i;
        CampaignResult result = playCampaign(
            seed, sim.writablePath(), options,
            [&](const CampaignRow& row)
            {
                printRow(table, row);
                if (options.json)
                {
                    std::fprintf(stdout, "%s\n", campaignJson(row).c_str());
                    std::fflush(stdout);
                }
            },
            stop);
        int defeats = 0;
        for (const CampaignRow& row : result.rows)
            defeats += row.result == "defeat" ? 1 : 0;
        std::fprintf(table,
                     "campaign %ld: %s: %d of %d levels passed in %zu battles (%d lost), %d stars, %d gold "
                     "left, %.1f wall seconds\n",
                     seed, result.end.c_str(), result.passed, result.levels, result.rows.size(), defeats,
                     result.starsTotal, result.gold, result.wallSeconds);
        // Read before the move below, after which the end text can no longer be relied on.
        const bool interrupted = result.end == "interrupted";
        results.push_back(std::move(result));
        if (interrupted)
        {
            // The usual shell status for an interrupted process, 128 + 2. The partial campaign has
            // already been stored and counts in the totals.
            status = 130;
            break;
        }
    }
    int finished = 0;
    size_t battles = 0;
    for (const CampaignResult& result : results)
    {
        finished += result.finished ? 1 : 0;
        battles += result.rows.size();
    }
    // The total is the number of campaigns actually begun, which after an interrupt can be lower
    // than the number asked for.
    std::fprintf(table, "campaigns: %d of %zu finished, %zu battles\n", finished, results.size(), battles);
    return status;
}

} // namespace tdsim
