/*
 * Checks how LevelParams turns the level, bet and first-launch tables into prices, rewards and
 * balances. A test points the resources at a fixture folder, reloads the shared LevelParams
 * object, and then either queries it or plays out level starts and finishes. Starts and finishes
 * change the shared score counters, and several tests also read the balance back from the user
 * data file. The LevelParams object, the config, the counters and the list of message boxes
 * outlive a single test, so the fixture resets what it touches and a test sets the balances it
 * depends on.
 */
#include "ScoreTestEnv.h"

#include "TowerDefenseBase/support/LevelParams.h"
#include "engine/Diagnostics.h"
#include "ml/Config.h"

#include <pugixml.hpp>

#include <string>

namespace
{

using scoretest::fixtures;
using scoretest::ScoreEnvTest;

// Modes are passed to LevelParams as plain ints; the rewards test also passes 7, which matches
// none of these, and expects an award of 0.
constexpr int kNormal = 1;
constexpr int kHard = 2;
constexpr int kSurvival = 3;
constexpr int kOnline = 4;

std::string levelFixture(const char* name)
{
    return std::string(TD_FIXTURES_DIR) + "/levelparams/" + name;
}

// LevelParams is a shared object that keeps its tables until the next reload, so each test has to
// load its own content and TearDown has to leave empty tables behind.
class LevelParamsTest : public ScoreEnvTest
{
protected:
    void SetUp() override
    {
        ScoreEnvTest::SetUp();
        // The old setting is read before it is overwritten, because TearDown puts it back for the
        // tests that follow.
        _savedUseFuel = Config::shared()->get("useFuel");
        Config::shared()->set("useFuel", "yes");
        // Boxes accumulate in one shared list, and a test below checks its exact size and order,
        // so it must start empty.
        eng::messageBoxes().clear();
    }

    void TearDown() override
    {
        Config::shared()->set("useFuel", _savedUseFuel);
        // From the empty resources, so no table is left for later tests.
        useResources(_resources.dir());
        params()->reload();
        eng::messageBoxes().clear();
        ScoreEnvTest::TearDown();
    }

    static LevelParams* params() { return LevelParams::shared(); }

    // The resources are switched before the reload; the other way round, the tables would be read
    // again from the previous folder.
    void load(const char* fixture)
    {
        useResources(levelFixture(fixture));
        params()->reload();
    }

    // The persisted balance of a counter as the user data file on disk holds it.
    int savedBalance(unsigned counter) const
    {
        // Parsing the file directly, rather than asking the store, tells a balance that was really
        // saved from one that is held in memory alone. A missing file, node or attribute gives -1,
        // which cannot be mistaken for a saved balance of 0.
        pugi::xml_document doc;
        if (!doc.load_file(store()->getFilePath().c_str())) return -1;
        return doc.child("root").child(UserDataKey::scores(counter).c_str()).attribute("value").as_int(-1);
    }

    // The defaulted comparison lets one EXPECT_EQ check currency and amount together, so the right
    // number in the wrong currency still fails.
    struct Pay
    {
        int type;
        int amount;
        bool operator==(const Pay&) const = default;
    };
    static Pay pay(int level, int mode)
    {
        Pay p{0, 0};
        params()->getPayForLevel(level, mode, p.type, p.amount);
        return p;
    }

private:
    std::string _savedUseFuel;
};

} // namespace

// Levels are numbered from 1 in the table and from 0 in the calls, so index 3 is level_4. It stays
// unlisted because reading stops at the missing level_3.
TEST_F(LevelParamsTest, ReadsLevelsUntilTheFirstMissingNumber)
{
    load("table");
    EXPECT_EQ(params()->getLevelsCount(), 2);
    EXPECT_TRUE(params()->isLevelListed(0));
    EXPECT_TRUE(params()->isLevelListed(1));
    EXPECT_FALSE(params()->isLevelListed(2));
    EXPECT_FALSE(params()->isLevelListed(3)) << "level_4 comes after the gap";
}

// Level 0 has both a fuel and a gold price and level 1 a gold price alone, so the cases cover fuel
// winning, gold as the fallback, and kFree when neither applies to the mode.
TEST_F(LevelParamsTest, PriceIsFuelWhenFuelIsUsedOtherwiseGoldAndNeverBoth)
{
    struct Case
    {
        const char* useFuel;
        int level;
        int mode;
        Pay expected;
    };
    const int fuel = static_cast<int>(ScoreId::fuel);
    const int gold = static_cast<int>(ScoreId::gold);
    const Case cases[] = {
        {"yes", 0, kNormal, {fuel, 2}},                 // the gold price is ignored
        {"yes", 0, kHard, {fuel, 3}},                   //
        {"yes", 0, kSurvival, {fuel, 2}},               // survival starts at the normal fuel price
        {"yes", 1, kNormal, {gold, 40}},                // no fuel price: the gold price
        {"yes", 1, kHard, {gold, 40}},                  //
        {"yes", 1, kSurvival, {LevelParams::kFree, 0}}, // gold prices are for the campaign modes
        {"no", 0, kNormal, {gold, 50}},                 // without fuel the fuel attributes are not read
        {"no", 0, kHard, {gold, 50}},                   //
        {"no", 0, kSurvival, {LevelParams::kFree, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.useFuel) + " level " + std::to_string(c.level) + " mode " +
                     std::to_string(c.mode));
        // The setting is changed before the load, so the reload and the price query both work
        // under the same value.
        Config::shared()->set("useFuel", c.useFuel);
        load("table");
        EXPECT_EQ(pay(c.level, c.mode), c.expected);
    }
}

TEST_F(LevelParamsTest, RewardsByStarsAndModeAndStarsPerMode)
{
    load("table");
    // Normal and survival: the award for that many stars; none below one star, the three-star award above.
    const int expected[] = {0, 10, 20, 30, 30};
    // The loop runs one step past each end of the valid 1 to 3 stars: 0 must pay nothing and 4
    // must pay the same 30 as 3. Hard mode has one flat award of 100 from the first star on.
    for (int stars = 0; stars <= 4; ++stars)
    {
        SCOPED_TRACE(stars);
        EXPECT_EQ(params()->getAwardGold(0, stars, kNormal), expected[stars]);
        EXPECT_EQ(params()->getAwardGold(0, stars, kSurvival), expected[stars]);
        EXPECT_EQ(params()->getAwardGold(0, stars, kHard), stars >= 1 ? 100 : 0);
    }
    EXPECT_EQ(params()->getAwardGold(0, 3, 7), 0) << "no such mode";
    EXPECT_EQ(params()->getAwardGold(1, 2, kNormal), 1) << "a missing star attribute pays 1";

    EXPECT_EQ(params()->getMaxStars(0, kNormal), 3);
    EXPECT_EQ(params()->getMaxStars(0, kHard), 3);
    EXPECT_EQ(params()->getMaxStars(1, kHard), 0);
    EXPECT_EQ(params()->getMaxStars(0, kSurvival), 0);

    EXPECT_EQ(params()->getTickets(0, kNormal), 2);
    EXPECT_EQ(params()->getTickets(0, kHard), 4);
    EXPECT_EQ(params()->getTickets(0, kSurvival), 0);
    EXPECT_TRUE(eng::messageBoxes().empty());
}

// Index 3 is past the two listed levels. Queries for awards, stars, fuel and gold raise a box
// each, the level file queries share one log line, and tickets give 0 without either.
TEST_F(LevelParamsTest, UnlistedLevelAnswersZeroWithTheErrorBoxOrOneLogLine)
{
    load("table");
    eng::LogCapture log;
    EXPECT_EQ(params()->getTickets(3, kNormal), 0);
    EXPECT_TRUE(eng::messageBoxes().empty()) << "tickets answer silently";

    EXPECT_EQ(params()->getAwardGold(3, 2, kNormal), 0);
    EXPECT_EQ(params()->getMaxStars(3, kNormal), 0);
    EXPECT_EQ(params()->_getFuel(3, kNormal), 0);
    EXPECT_EQ(params()->_getGold(3, kNormal), 0);
    // The boxes come in the order of the four calls above; the second belongs to getMaxStars,
    // which uses the same "award" text as getAwardGold.
    ASSERT_EQ(eng::messageBoxes().size(), 4u);
    EXPECT_EQ(eng::messageBoxes()[0].title, "Error");
    EXPECT_EQ(eng::messageBoxes()[0].text, "Sorry, I have not award for level [3]");
    EXPECT_EQ(eng::messageBoxes()[1].text, "Sorry, I have not award for level [3]");
    EXPECT_EQ(eng::messageBoxes()[2].text, "Sorry, I have not fuel for level [3]");
    EXPECT_EQ(eng::messageBoxes()[3].text, "Sorry, I have not gold for level [3]");

    // The launch window asks for every flag on the map: an answer, not a crash, and one line per level.
    EXPECT_EQ(params()->getStartGear(3, kNormal), 0);
    EXPECT_EQ(params()->getLives(3, kNormal), 0);
    EXPECT_EQ(params()->getWaveCount(3, kHard), 0);
    EXPECT_EQ(params()->getExclude(3, kNormal), "");
    // Four queries in two modes were made for level 3, yet the line appears once, so repeated
    // questions from the map do not flood the log.
    EXPECT_EQ(log.count("level 3 is not listed"), 1u);
}

// Normal and hard values come from separate sections of the level's own file, while the hard
// exclude comes from the level table. Survival reads neither section and gets 0 or an empty
// string.
TEST_F(LevelParamsTest, LevelFileGivesLivesMoneyWavesAndExcludes)
{
    load("table");
    EXPECT_EQ(params()->getStartGear(0, kNormal), 300);
    EXPECT_EQ(params()->getStartGear(0, kHard), 250);
    EXPECT_EQ(params()->getLives(0, kNormal), 20);
    EXPECT_EQ(params()->getLives(0, kHard), 10);
    EXPECT_EQ(params()->getWaveCount(0, kNormal), 3) << "every child counts";
    EXPECT_EQ(params()->getWaveCount(0, kHard), 2);
    EXPECT_EQ(params()->getExclude(0, kNormal), "spike");
    EXPECT_EQ(params()->getExclude(0, kHard), "hard_text") << "the hard exclude is the table's text";
    EXPECT_EQ(params()->getStartGear(0, kSurvival), 0);
    EXPECT_EQ(params()->getExclude(0, kSurvival), "");

    // Without a "normal" section the first element is read; without "hard" everything there is 0.
    EXPECT_EQ(params()->getStartGear(1, kNormal), 111);
    EXPECT_EQ(params()->getLives(1, kNormal), 7);
    EXPECT_EQ(params()->getWaveCount(1, kNormal), 1);
    EXPECT_EQ(params()->getStartGear(1, kHard), 0);
    EXPECT_EQ(params()->getLives(1, kHard), 0);
    EXPECT_EQ(params()->getWaveCount(1, kHard), 0);
}

TEST_F(LevelParamsTest, StartChargesThePriceAndSavesIt)
{
    load("table");
    // Both balances are set after the load, since loading this table also grants the first-launch
    // gold, which would otherwise add to the figures.
    counters()->setMoney(ScoreId::fuel, 5, true);
    counters()->setMoney(ScoreId::gold, 100, true);

    params()->onLevelStarted(0, kNormal);
    EXPECT_EQ(counters()->getMoney(ScoreId::fuel), 3);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 100);
    EXPECT_EQ(savedBalance(ScoreId::fuel), 3) << "the charge is on disk at once";

    // Level 1 has no fuel price, so gold is charged even though fuel is in use: 100 - 40 = 60.
    params()->onLevelStarted(1, kNormal);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 60);
    EXPECT_EQ(savedBalance(ScoreId::gold), 60);

    params()->onLevelStarted(1, kSurvival); // free
    EXPECT_EQ(counters()->getMoney(ScoreId::fuel), 3);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 60);
}

TEST_F(LevelParamsTest, FinishPaysGoldAndTicketsAndOnlyStarImprovementsCount)
{
    load("table");
    // Loading the table has just granted 150 gold for the first launch; zeroing it makes the
    // balances below consist of rewards alone.
    counters()->setMoney(ScoreId::gold, 0, true);
    struct Step
    {
        int stars;
        int mode;
        int gold;    // balance after
        int tickets; // balance after
        int starTotal;
    };
    // The steps run on the same counters without a reset, so each row depends on those before it.
    // Gold grows by 10, 30, 20, 0, 100 and 100; tickets grow by 2 per normal finish and 4 per hard
    // one. Reordering rows changes the expected balances.
    const Step steps[] = {
        {1, kNormal, 10, 2, 1}, // first win, one star
        {3, kNormal, 40, 4, 3}, // three stars after one: two more
        {2, kNormal, 60, 6, 3}, // two stars after three: gold and tickets, no star
        {0, kNormal, 60, 8, 3}, // a defeat pays the tickets only
        {1, kHard, 160, 12, 6}, // a hard victory counts the three hard stars twice: 6, three more
        {1, kHard, 260, 16, 6}, // again: the best total stays
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::to_string(s.stars) + " stars in mode " + std::to_string(s.mode));
        params()->onLevelFinished(0, s.stars, s.mode);
        EXPECT_EQ(counters()->getMoney(ScoreId::gold), s.gold);
        EXPECT_EQ(counters()->getMoney(ScoreId::tickets), s.tickets);
        EXPECT_EQ(counters()->getMoney(ScoreId::stars), s.starTotal);
        // The stars counter equals level 0's stored best here because no other level has been
        // finished yet.
        EXPECT_EQ(store()->get<int>(UserDataKey::levelStars(0), 0), s.starTotal);
        EXPECT_EQ(savedBalance(ScoreId::stars), s.starTotal);
    }

    // The bookkeeping is per level.
    params()->onLevelFinished(1, 2, kNormal);
    // Level 1 starts from its own best of 0, so both its stars are new: 6 + 2 = 8.
    EXPECT_EQ(counters()->getMoney(ScoreId::stars), 8);
    EXPECT_EQ(store()->get<int>(UserDataKey::levelStars(1), 0), 2);
}

TEST_F(LevelParamsTest, SurvivalPaysTheOneStarAwardPerWave)
{
    load("table");
    counters()->setMoney(ScoreId::gold, 0, true);
    // The second argument is the number of waves, not stars: 7 waves at the one-star award of 10
    // give 70. The next call, with 0 waves, adds nothing.
    params()->onLevelFinishedSurvival(0, 7, kSurvival);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 70);
    EXPECT_EQ(savedBalance(ScoreId::gold), 70);
    params()->onLevelFinishedSurvival(0, 0, kSurvival);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 70);
    EXPECT_EQ(counters()->getMoney(ScoreId::stars), 0) << "survival gives no stars";
}

TEST_F(LevelParamsTest, BetsPriceAndPayTheArena)
{
    // The capture starts before the load because the rejected bet is reported while the table is
    // read.
    eng::LogCapture log;
    load("table");
    EXPECT_TRUE(log.contains("bet 4 has the type [diamond]"));
    ASSERT_EQ(params()->getMultiplayerCount(), 3);
    const LevelParams::MultiplayerBet fuelBet = params()->getMultiplayerBet(1);
    EXPECT_EQ(fuelBet.type, static_cast<int>(ScoreId::fuel));
    EXPECT_EQ(fuelBet.cost, 2);
    EXPECT_EQ(fuelBet.award, 5);

    EXPECT_EQ(pay(0, kOnline), (Pay{static_cast<int>(ScoreId::gold), 50})) << "bet 0 from the start";
    params()->setPayForMultiplayer(2);
    EXPECT_EQ(pay(0, kOnline), (Pay{static_cast<int>(ScoreId::tickets), 1}));
    // This query returns the bet's award even for 0 stars; whether it is paid is decided in
    // onLevelFinished, where 0 stars means a defeat.
    EXPECT_EQ(params()->getAwardGold(0, 0, kOnline), 3) << "the award of the bet whatever the stars";

    // Bet 2 stakes 1 ticket and awards 3, so the balance goes from 4 to 3 at the start, stays at 3
    // after a defeat, and reaches 6 after a win.
    counters()->setMoney(ScoreId::tickets, 4, true);
    params()->onLevelStarted(0, kOnline);
    EXPECT_EQ(counters()->getMoney(ScoreId::tickets), 3);
    params()->onLevelFinished(0, 0, kOnline); // lost: the stake is gone
    EXPECT_EQ(counters()->getMoney(ScoreId::tickets), 3);
    params()->onLevelFinished(0, 1, kOnline);
    EXPECT_EQ(counters()->getMoney(ScoreId::tickets), 6);
    EXPECT_EQ(counters()->getMoney(ScoreId::stars), 0) << "the arena gives no stars";

    log.clear();
    // One index just past the three bets and one below zero: both are refused and the earlier
    // choice, bet 2, stays selected.
    params()->setPayForMultiplayer(3);
    params()->setPayForMultiplayer(-1);
    EXPECT_EQ(params()->getCurrentBetIndex(), 2);
    EXPECT_EQ(log.count("bet 3 does not exist"), 1u);
    const LevelParams::MultiplayerBet none = params()->getMultiplayerBet(9);
    EXPECT_EQ(none.cost, 0);
    EXPECT_EQ(none.award, 0);
}

// The grant is remembered by a flag in the user data, not by the balance, so a reload with the
// flag set leaves the 150 gold alone.
TEST_F(LevelParamsTest, FirstLaunchGrantsTheGoldOnce)
{
    load("table");
    EXPECT_EQ(params()->getFirstLaunchGold(), 150);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 150);
    EXPECT_EQ(store()->get<int>(UserDataKey::awardRealDefault, 0), 1);

    // Later launches, also after the progress went to disk and came back, add nothing.
    params()->reload();
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 150);
    ASSERT_TRUE(store()->save());
    // The store is read back first, then the counters, then the level tables, so that the last
    // reload meets the flag and balance that came from disk, as a new launch would.
    store()->reload();
    counters()->reload();
    params()->reload();
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 150);
}

TEST_F(LevelParamsTest, FaultyContentIsLoggedAndCountsAsNothing)
{
    // Started before the load, since the faults are reported while the tables are read.
    eng::LogCapture log;
    load("faulty");
    // Negative prices would pay the player for starting, negative rewards would take gold for winning.
    EXPECT_TRUE(log.contains("[ini/levels.xml] <level_1> \"star1\" is -10"));
    EXPECT_TRUE(log.contains("[ini/levels.xml] <level_1> \"gold\" is -40"));
    EXPECT_TRUE(log.contains("[ini/realgold.xml] <default> \"value\" is -500"));
    EXPECT_TRUE(log.contains("[ini/maps/map0.xml] is missing"));
    EXPECT_TRUE(log.contains("lists no multiplayer bets"));

    EXPECT_EQ(params()->getFirstLaunchGold(), 0);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 0);
    // The refused gold price of -40 leaves normal mode with no price, so it is free, while the
    // valid hard price of 1 fuel in the same level still counts.
    EXPECT_EQ(pay(0, kNormal), (Pay{LevelParams::kFree, 0}));
    EXPECT_EQ(pay(0, kHard), (Pay{static_cast<int>(ScoreId::fuel), 1}));
    EXPECT_EQ(params()->getAwardGold(0, 1, kNormal), 0);
    EXPECT_EQ(params()->getAwardGold(0, 2, kNormal), 20);
    EXPECT_EQ(params()->getTickets(0, kNormal), 0);
    EXPECT_EQ(params()->getLives(0, kNormal), 0) << "no level file";

    // No bets: the arena is free and pays nothing instead of stopping the game.
    EXPECT_EQ(pay(0, kOnline), (Pay{LevelParams::kFree, 0}));
    // A balance above zero lets a wrong charge show as well as a wrong payment.
    counters()->setMoney(ScoreId::gold, 10, true);
    params()->onLevelStarted(0, kOnline);
    params()->onLevelFinished(0, 3, kOnline);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 10);

    params()->onLevelFinished(0, 1, kHard);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 10) << "a negative hard award pays nothing";
    // Stars are still counted for the hard victory although its gold award was refused.
    EXPECT_EQ(counters()->getMoney(ScoreId::stars), 4);
}

TEST_F(LevelParamsTest, MissingTablesMakeEveryLevelFreeAndUnlisted)
{
    eng::LogCapture log;
    // No fixture is loaded; the reload must cope with both tables absent, reporting each and
    // leaving zero levels and zero bets.
    params()->reload(); // the empty resources of the fixture
    EXPECT_TRUE(log.contains("[ini/levels.xml] is missing"));
    EXPECT_TRUE(log.contains("[ini/realgold.xml] is missing"));
    EXPECT_EQ(params()->getLevelsCount(), 0);
    EXPECT_EQ(params()->getMultiplayerCount(), 0);
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 0);
    EXPECT_EQ(store()->get<int>(UserDataKey::awardRealDefault, 0), 1) << "the first launch is over";
}
