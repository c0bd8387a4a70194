/*
 * Checks fuel that refills with time: a timer counts down, and when it runs out it restarts from
 * the delay and adds one unit, up to the cap. A test seeds the saved timer, fuel and stamp, starts
 * the fuel system, then compares the live counters with the store. The seeds must be written
 * before the start, because that is when the time spent closed is worked out. Later ticks come
 * from stepSeconds(), and the fixed moment kNow makes the stamps predictable.
 */
#include "ScoreTestEnv.h"

#include "engine/Diagnostics.h"

#include <cstdio>
#include <string>

namespace
{

using scoretest::fixtures;
using scoretest::kNow;
using scoretest::ScoreEnvTest;

// The stamp format of "score_timer": second, minute, hour, day of the year.
std::string stampAt(std::time_t t)
{
    // The text carries no year, so two stamps can be compared only within one year;
    // StampFromThePreviousYearRefillsNothing covers the turn of the year.
    eng::LocalTime lt = eng::Clock::localTime(t);
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%d-%d-%d", lt.sec, lt.min, lt.hour, lt.yday);
    return text;
}

class ScoreByTimeTest : public ScoreEnvTest
{
protected:
    // A player who left the game `closed` seconds ago with this timer and fuel (fuel file: 10 units, 60 s).
    ScoreByTime* returnAfter(int timer, int fuel, std::time_t closed)
    {
        // The order matters: the resources and the three saved values have to be there when
        // startFuel() runs, since it reads them to work out the refill.
        useResources(fixtures() + "fuel");
        store()->write<int>(UserDataKey::scores(ScoreId::fuelTimer), timer);
        store()->write<int>(UserDataKey::scores(ScoreId::fuel), fuel);
        store()->write_string(UserDataKey::scoreTimer, stampAt(kNow - closed));
        return startFuel();
    }

    // Reads the live counter, while stored() reads the text in the store. The tests check both,
    // because a counter can change without being saved.
    int timer() { return counters()->getMoney(ScoreId::fuelTimer); }
    int fuel() { return counters()->getMoney(ScoreId::fuel); }
    std::string stored(unsigned index)
    {
        return store()->get_string(UserDataKey::scores(static_cast<int>(index)));
    }
};

TEST_F(ScoreByTimeTest, FirstRunFillsTheTankAndStampsTheTime)
{
    // Nothing has been saved yet, so the start fills the tank to the file's cap of 10, begins a
    // whole period of 60 seconds and writes both to the store.
    useResources(fixtures() + "fuel");
    ScoreByTime* fuelSystem = startFuel();

    EXPECT_EQ(fuelSystem->max_fuel(), 10);
    EXPECT_EQ(fuelSystem->getDelay(), 60);
    EXPECT_EQ(fuel(), 10);
    EXPECT_EQ(timer(), 60);
    EXPECT_EQ(stored(ScoreId::fuel), "10");
    EXPECT_EQ(stored(ScoreId::fuelTimer), "60");
    EXPECT_EQ(store()->get_string(UserDataKey::scoreTimer), "0-0-12-69");
    EXPECT_EQ(store()->get_string(UserDataKey::gameTime), "0");
}

TEST_F(ScoreByTimeTest, IsScheduledEverySecondUnpausedUnderItsKey)
{
    useResources(fixtures() + "fuel");
    ScoreByTime* fuelSystem = startFuel();
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    EXPECT_TRUE(scheduler->isScheduled("scorebytime", fuelSystem));
    EXPECT_FALSE(scheduler->isTargetPaused(fuelSystem));

    // Stopping has to undo both ties, the scheduler entry and the observer on the fuel timer;
    // either one left behind would still refer to the stopped object.
    fuelSystem->stop();
    EXPECT_FALSE(scheduler->isScheduled("scorebytime", fuelSystem));
    EXPECT_FALSE(counters()->observer(ScoreId::fuelTimer).contains(fuelSystem->getObjectId()));
}

TEST_F(ScoreByTimeTest, TimeSpentClosedRefillsAtStart)
{
    struct Case
    {
        const char* name;
        int timer;
        int fuel;
        std::time_t closed;
        int expectedTimer;
        int expectedFuel;
    };
    // The elapsed seconds are taken off the timer, and 60 is added back, with one unit of fuel,
    // until it is above 0. For the first case 5 - 130 = -125, then -65, -5 and 55: three
    // additions, so fuel goes from 2 to 5. In "run out exactly" the timer reaches 0, which already
    // counts as run out, so it restarts at 60 with one unit more.
    const Case cases[] = {
        {"three periods begun", 5, 2, 130, 55, 5},
        {"refill stops at the cap", 5, 9, 130, 55, 10},
        {"full tank stays full", 5, 10, 130, 55, 10},
        {"not yet run out", 5, 2, 3, 2, 2},
        {"run out exactly", 5, 2, 5, 60, 3},
        {"closed for two days", 60, 0, 2 * 86400, 60, 10},
        {"stamp of this very second", 30, 4, 0, 30, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        returnAfter(c.timer, c.fuel, c.closed);
        EXPECT_EQ(timer(), c.expectedTimer);
        EXPECT_EQ(fuel(), c.expectedFuel);
        EXPECT_EQ(stored(ScoreId::fuelTimer), std::to_string(c.expectedTimer));
        EXPECT_EQ(stored(ScoreId::fuel), std::to_string(c.expectedFuel));
        EXPECT_EQ(store()->get_string(UserDataKey::scoreTimer), stampAt(kNow));
    }
}

TEST_F(ScoreByTimeTest, StampFromThePreviousYearRefillsNothing)
{
    // Day 69 minus day 365 gives a negative gap. It must count as no time at all, so both the
    // timer and the fuel keep their saved values.
    useResources(fixtures() + "fuel");
    store()->write<int>(UserDataKey::scores(ScoreId::fuelTimer), 5);
    store()->write<int>(UserDataKey::scores(ScoreId::fuel), 2);
    // 31 December, one hour before noon: "later" in the day-of-year count than 10 March.
    store()->write_string(UserDataKey::scoreTimer, "0-0-11-365");
    startFuel();
    EXPECT_EQ(timer(), 5);
    EXPECT_EQ(fuel(), 2);
}

TEST_F(ScoreByTimeTest, TicksCountDownAndRefillOneUnitPerPeriod)
{
    ScoreByTime* fuelSystem = returnAfter(60, 8, 0);

    // The first tick only fills the accumulator; each later one takes a second off.
    stepSeconds(1);
    EXPECT_EQ(timer(), 60);
    stepSeconds(1);
    EXPECT_EQ(timer(), 59);
    stepSeconds(58);
    EXPECT_EQ(timer(), 1);
    EXPECT_EQ(fuel(), 8);
    stepSeconds(1);
    EXPECT_EQ(timer(), 60);
    EXPECT_EQ(fuel(), 9);
    EXPECT_EQ(stored(ScoreId::fuel), "9");
    EXPECT_EQ(fuelSystem->getTotalGameTime(), 61);

    // By now 61 ticks have passed. These 60 bring the total to 121 and fill the last unit, and the
    // 30 after them bring it to 151.
    stepSeconds(60);
    EXPECT_EQ(fuel(), 10);
    // Full: the timer is held at the delay and the time is saved every second.
    stepSeconds(30);
    EXPECT_EQ(fuel(), 10);
    EXPECT_GE(timer(), 59);
    EXPECT_LE(timer(), 60);
    // The time is saved before the tick's second is added.
    EXPECT_EQ(fuelSystem->getTotalGameTime(), 151);
    EXPECT_EQ(store()->get<int>(UserDataKey::gameTime), 150);
}

TEST_F(ScoreByTimeTest, ReturningFromTheBackgroundCatchesUp)
{
    ScoreByTime* fuelSystem = returnAfter(60, 5, 0);
    // The stamp is written on leaving and compared on return. Here 60 - 125 = -65, then -5 and 55,
    // so two units are added to the 5.
    fuelSystem->savetime();
    eng::Clock::advanceNow(125);

    fuelSystem->checktime();
    EXPECT_EQ(timer(), 55);
    EXPECT_EQ(fuel(), 7);
    EXPECT_EQ(store()->get_string(UserDataKey::scoreTimer), stampAt(kNow + 125));
}

TEST_F(ScoreByTimeTest, GameTimeAccumulatesFromTheStoredTotal)
{
    useResources(fixtures() + "fuel");
    store()->write<int>(UserDataKey::gameTime, 100);
    ScoreByTime* fuelSystem = startFuel();
    EXPECT_EQ(fuelSystem->getTotalGameTime(), 100);
    stepSeconds(3);
    EXPECT_EQ(fuelSystem->getTotalGameTime(), 103);
    // Full tank: saved every second, before that second is added.
    EXPECT_EQ(store()->get<int>(UserDataKey::gameTime), 102);
    fuelSystem->savetime();
    EXPECT_EQ(store()->get<int>(UserDataKey::gameTime), 103);
}

TEST_F(ScoreByTimeTest, StoredCapReplacesTheFileCap)
{
    useResources(fixtures() + "fuel");
    // A cap in the store wins over the file's 10, and a first run fills the tank to that stored
    // cap.
    store()->write<int>(UserDataKey::maxFuelValue, 15);
    ScoreByTime* fuelSystem = startFuel();
    EXPECT_EQ(fuelSystem->max_fuel(), 15);
    EXPECT_EQ(fuel(), 15);
}

TEST_F(ScoreByTimeTest, BadStoredCapIsIgnored)
{
    useResources(fixtures() + "fuel");
    store()->write<int>(UserDataKey::maxFuelValue, -4);
    eng::LogCapture log;
    ScoreByTime* fuelSystem = startFuel();
    EXPECT_EQ(fuelSystem->max_fuel(), 10);
    EXPECT_TRUE(log.contains("max_fuel_value"));
}

TEST_F(ScoreByTimeTest, MissingFileGivesAnEmptyTankThatNeverRefills)
{
    // No resources are set up here, so the fuel file is absent. Cap and delay fall to 0, and a
    // delay of 0 must not make the ticks refill anything.
    eng::LogCapture log;
    ScoreByTime* fuelSystem = startFuel();
    EXPECT_TRUE(log.contains("[ini/fuel.xml] is missing or empty"));
    EXPECT_EQ(fuelSystem->max_fuel(), 0);
    EXPECT_EQ(fuelSystem->getDelay(), 0);
    EXPECT_EQ(fuel(), 0);
    stepSeconds(5);
    EXPECT_EQ(fuel(), 0);
    EXPECT_LE(timer(), 0);
}

TEST_F(ScoreByTimeTest, BadFileValuesAreLoggedAndBounded)
{
    struct Case
    {
        const char* name;
        const char* text;
        int expectedCap;
        int expectedDelay;
        const char* logged;
    };
    const Case cases[] = {
        {"delay above the limit", "<fuel><max value=\"10\"/><delay value=\"20000\"/></fuel>", 10, 10000,
         "\"delay\" value 20000 is above 10000"},
        {"negative delay", "<fuel><max value=\"10\"/><delay value=\"-5\"/></fuel>", 10, 0,
         "\"delay\" value -5"},
        {"negative cap", "<fuel><max value=\"-1\"/><delay value=\"60\"/></fuel>", 0, 60, "\"max\" value -1"},
        {"no cap", "<fuel><delay value=\"60\"/></fuel>", 0, 60, "no \"max\" value above 0"},
        {"not XML", "<fuel><max value=", 0, 0, "[ini/fuel.xml]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case replaces the fuel file before startFuel() reads it. The steps afterwards check
        // that a bounded value also keeps the running timer and fuel within their limits.
        writeContent("ini/fuel.xml", c.text);
        eng::LogCapture log;
        ScoreByTime* fuelSystem = startFuel();
        EXPECT_EQ(fuelSystem->max_fuel(), c.expectedCap);
        EXPECT_EQ(fuelSystem->getDelay(), c.expectedDelay);
        EXPECT_TRUE(log.contains(c.logged));
        stepSeconds(3);
        EXPECT_LE(timer(), ScoreByTime::kMaxDelay);
        EXPECT_LE(fuel(), std::max(c.expectedCap, 0));
        store()->write_string(UserDataKey::scoreTimer, "");
    }
}

TEST_F(ScoreByTimeTest, LongDelayRefillsWithoutEndlessRecursion)
{
    writeContent("ini/fuel.xml", "<fuel><max value=\"10\"/><delay value=\"20000\"/></fuel>");
    store()->write<int>(UserDataKey::scores(ScoreId::fuelTimer), 5);
    store()->write<int>(UserDataKey::scores(ScoreId::fuel), 5);
    store()->write_string(UserDataKey::scoreTimer, stampAt(kNow - 30));
    startFuel();
    // The delay of 20000 is cut to 10000. The timer goes 5 - 30 = -25, and one added period gives
    // 9975 and one unit, so a single refill is enough.
    EXPECT_EQ(timer(), 10000 - 25);
    EXPECT_EQ(fuel(), 6);
}

TEST_F(ScoreByTimeTest, StrayTimerAboveTheLimitIsReset)
{
    useResources(fixtures() + "fuel");
    store()->write<int>(UserDataKey::scores(ScoreId::fuelTimer), 50000);
    store()->write<int>(UserDataKey::scores(ScoreId::fuel), 3);
    store()->write_string(UserDataKey::scoreTimer, stampAt(kNow));
    eng::LogCapture log;
    startFuel();
    EXPECT_TRUE(log.contains("fuel timer 50000 is above 10000"));
    // Reset to 0, which runs out at once: one unit and a fresh period.
    EXPECT_EQ(timer(), 60);
    EXPECT_EQ(fuel(), 4);
}

} // namespace
