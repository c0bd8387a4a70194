/*
 * Checks how achievements are read from a table, advanced by named events and kept in the user
 * data. Most tests write the starting progress to the store, load a small fixture table, send
 * events through process and then compare the info of an achievement with the value stored under
 * its name. The achievements object and the store are shared by all tests, so the order matters:
 * stored progress counts only from the next load, and the fixture class cleans up after each test.
 * The last test runs the real content tables through the same loader and checks that their events
 * and keys are usable.
 */
#include "ScoreTestEnv.h"

#include "TowerDefenseBase/support/Achievements.h"
#include "engine/Diagnostics.h"

#include <pugixml.hpp>

#include <set>
#include <string>

namespace
{

using scoretest::fixtures;
using scoretest::ScoreEnvTest;

class AchievementsTest : public ScoreEnvTest
{
protected:
    void TearDown() override
    {
        // The shared object outlives the test, and a callback set by a test may hold a reference
        // to one of its local variables, so it is dropped before anything else happens.
        achievements()->setCallbackOnAchievementObtained(nullptr);
        achievements()->load(); // from the empty resources: nothing is left for later tests
        ScoreEnvTest::TearDown();
    }

    static Achievements* achievements() { return Achievements::shared(); }

    // Loading takes the progress from the store, so a test that wants a starting value must write
    // it before calling this.
    void loadFixture()
    {
        useResources(fixtures() + "achievements");
        achievements()->load();
    }
};

TEST_F(AchievementsTest, LoadReadsTargetsAndStoredProgress)
{
    store()->write<int>("ach_kills", 2);
    // The capture has to exist before the table is loaded, because the messages checked at the end
    // are logged during the load.
    eng::LogCapture log;
    loadFixture();

    // The set starts with a name of its own to show that fetch adds to what the caller passes and
    // does not clear it.
    std::set<std::string> names{"already there"};
    achievements()->fetch(names);
    EXPECT_EQ(names, (std::set<std::string>{"already there", "ach_gold", "ach_gold_big", "ach_kills",
                                            "ach_first_win", "ach_silent"}));

    Achievements::Info kills = achievements()->info("ach_kills");
    // Of two entries with the same name the first one stays: its event is kill_enemies, while the
    // dropped one listened to skip_enemies.
    EXPECT_EQ(kills.event, "kill_enemies");
    EXPECT_EQ(kills.target, 3);
    EXPECT_EQ(kills.progress, 2);
    EXPECT_FALSE(kills.obtained());

    EXPECT_TRUE(log.contains("has no \"name\""));
    EXPECT_TRUE(log.contains("[ach_kills] is listed twice"));
    EXPECT_TRUE(log.contains("[ach_silent] has no \"event\""));
}

TEST_F(AchievementsTest, ProcessAdvancesMatchingAchievementsUntilObtained)
{
    store()->write<int>("ach_gold", 90);
    loadFixture();

    // The stored 90 plus 30 gives 120, which is enough for ach_gold. The new value is in the store
    // right after the call, with no separate save step.
    achievements()->process("collect_gold", 30);
    EXPECT_EQ(achievements()->info("ach_gold").progress, 120);
    EXPECT_TRUE(achievements()->info("ach_gold").obtained());
    EXPECT_EQ(store()->get<int>("ach_gold"), 120);
    // Both achievements of the event count.
    EXPECT_EQ(achievements()->info("ach_gold_big").progress, 30);
    EXPECT_EQ(store()->get<int>("ach_gold_big"), 30);

    // An obtained achievement no longer counts, so ach_gold stays at 120 instead of going to 170,
    // while ach_gold_big goes on from 30 to 80.
    achievements()->process("collect_gold", 50);
    EXPECT_EQ(achievements()->info("ach_gold").progress, 120);
    EXPECT_EQ(store()->get<int>("ach_gold"), 120);
    EXPECT_EQ(achievements()->info("ach_gold_big").progress, 80);
}

TEST_F(AchievementsTest, OtherEventsLeaveAchievementsAlone)
{
    loadFixture();
    achievements()->process("build_tower");
    achievements()->process("skip_enemies", 5); // the event of the dropped duplicate
    achievements()->process("");                // an achievement without event stays put
    EXPECT_EQ(achievements()->info("ach_kills").progress, 0);
    EXPECT_EQ(achievements()->info("ach_silent").progress, 0);
    // The store has no entry at all, so neither the load nor an event without a match writes a
    // zero for an achievement.
    EXPECT_FALSE(store()->getXmlRoot().first_child());

    // Called without an amount, process counts one step.
    achievements()->process("kill_enemies");
    EXPECT_EQ(achievements()->info("ach_kills").progress, 1);
}

TEST_F(AchievementsTest, UnknownNameGivesAnEmptyInfo)
{
    loadFixture();
    // An unknown name is not an error: the caller gets an info with an empty event and zeros, so a
    // typing mistake in a name shows only through these values.
    Achievements::Info none = achievements()->info("ach_nothing");
    EXPECT_EQ(none.event, "");
    EXPECT_EQ(none.target, 0);
    EXPECT_EQ(none.progress, 0);
}

TEST_F(AchievementsTest, ReloadTakesProgressFromTheStore)
{
    loadFixture();
    achievements()->process("level_successfull");
    EXPECT_TRUE(achievements()->info("ach_first_win").obtained());

    // The store is changed behind the back of the loaded achievement. The second load replaces the
    // progress in memory with the stored 0, so the achievement is open again.
    store()->write<int>("ach_first_win", 0);
    achievements()->load();
    EXPECT_FALSE(achievements()->info("ach_first_win").obtained());
}

TEST_F(AchievementsTest, ObtainedCallbackIsKeptButNotCalledByProcess)
{
    loadFixture();
    int calls = 0;
    achievements()->setCallbackOnAchievementObtained([&calls](const std::string&) { ++calls; });
    achievements()->process("level_successfull");
    // The event obtains the achievement, yet the counter stays at 0. Whoever wants the callback to
    // run must fetch it and call it, as the lines below do.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(achievements()->getCallbackOnAchievementObtained());
    achievements()->getCallbackOnAchievementObtained()("ach_first_win");
    EXPECT_EQ(calls, 1);
}

TEST_F(AchievementsTest, MissingFileGivesNoAchievements)
{
    eng::LogCapture log;
    // The resource root is still the empty scratch folder from SetUp, so there is no table to
    // read. The load logs this and leaves an empty list, and later events then write nothing to
    // the store.
    achievements()->load();
    EXPECT_TRUE(log.contains("[ini/achievements.xml] is missing or empty"));
    std::set<std::string> names;
    achievements()->fetch(names);
    EXPECT_TRUE(names.empty());
    achievements()->process("kill_enemies", 3);
    EXPECT_FALSE(store()->getXmlRoot().first_child());
}

// The shipped tables: every achievement counts an event that the game emits, under a key of its own.
TEST_F(AchievementsTest, ShippedTablesAreUsable)
{
    useResources(std::string(TD_FIXTURES_DIR) + "/../../content");
    eng::LogCapture log;
    achievements()->load();
    // The fuel table is read while the log is still captured, so its complaints would count too.
    // Going through startFuel also makes TearDown stop the fuel timer.
    ScoreByTime* fuelSystem = startFuel();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_GT(fuelSystem->max_fuel(), 0);
    EXPECT_GT(fuelSystem->getDelay(), 0);

    const std::set<std::string> events = {"build_tower",       "spend_gold",
                                          "upgrade_towermax",  "sell_tower",
                                          "collect_gold",      "kill_enemies",
                                          "skip_enemies",      "level_failed",
                                          "level_successfull", "level_successfull_hard",
                                          "level_star3normal", "level_star3hard",
                                          "level_3star",       "heroes_open",
                                          "lab_buyupgrade"};
    std::set<std::string> names;
    achievements()->fetch(names);
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names)
    {
        Achievements::Info info = achievements()->info(name);
        // Two families of events carry a suffix and are matched by their beginning: rfind with
        // position 0 finds the prefix only at the very start of the name. Other events must be in
        // the list above, so an event with a new name has to be added there.
        bool emitted = events.count(info.event) || info.event.rfind("tower_upgrade_", 0) == 0 ||
                       info.event.rfind("herolevel_", 0) == 0;
        EXPECT_TRUE(emitted) << name << ": " << info.event;
        EXPECT_EQ(name.rfind("ach_", 0), 0u) << name;
        EXPECT_GT(info.target, 0) << name;
    }
}

} // namespace
