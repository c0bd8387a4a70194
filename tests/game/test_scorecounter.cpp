/*
 * Checks the counters that hold balances such as gold and stars: each operation changes a value,
 * tells the observers of that index, and writes the store only when asked. Tests watch an index
 * through a vector that collects the values heard, then compare it with getMoney() and the stored
 * text. The counters are reached through one shared object, so an observer stays until it is
 * removed by its id. reload() repeats the start-up step that takes balances over from the store.
 */
#include "ScoreTestEnv.h"

#include <climits>
#include <string>
#include <vector>

namespace
{

using scoretest::ScoreEnvTest;

class ScoreCounterTest : public ScoreEnvTest
{
protected:
    std::string stored(unsigned index)
    {
        return store()->get_string(UserDataKey::scores(static_cast<int>(index)));
    }
};

TEST_F(ScoreCounterTest, UntouchedCountersReadZero)
{
    for (unsigned index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 12u, 99u})
        EXPECT_EQ(counters()->getMoney(index), 0) << index;
}

TEST_F(ScoreCounterTest, OperationsGiveTheValueAndOneNotification)
{
    enum class Op
    {
        change,
        add,
        sub,
        set
    };
    struct Case
    {
        const char* name;
        int start;
        Op op;
        int argument;
        int expected;
    };
    // Results are held at the ends of the int range instead of wrapping. 0 - INT_MIN would be
    // 2147483648, one more than INT_MAX, so it stops at INT_MAX. Going from INT_MIN to INT_MAX is
    // a step too large for an int, yet set must still arrive exactly. Setting 9 over 9 notifies as
    // well.
    const Case cases[] = {
        {"add to an untouched counter", 0, Op::add, 25, 25},
        {"change by a negative delta", 40, Op::change, -15, 25},
        {"spending more than there is goes below zero", 100, Op::sub, 500, -400},
        {"set replaces the value", 4, Op::set, 7, 7},
        {"set to the same value", 9, Op::set, 9, 9},
        {"sums stop at the top of the int range", INT_MAX - 1, Op::add, 10, INT_MAX},
        {"differences stop at the bottom of the int range", INT_MIN + 1, Op::sub, 10, INT_MIN},
        {"subtracting the lowest int does not overflow", 0, Op::sub, INT_MIN, INT_MAX},
        {"set across the whole range", INT_MIN, Op::set, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The start value is set before watch(), so that the vector holds just the notification of
        // the operation under test.
        counters()->setMoney(ScoreId::gold, c.start, false);
        std::vector<int> seen;
        watch(ScoreId::gold, seen);
        switch (c.op)
        {
        case Op::change:
            counters()->change(ScoreId::gold, c.argument, false);
            break;
        case Op::add:
            counters()->addMoney(ScoreId::gold, c.argument, false);
            break;
        case Op::sub:
            counters()->subMoney(ScoreId::gold, c.argument, false, "test");
            break;
        case Op::set:
            counters()->setMoney(ScoreId::gold, c.argument, false);
            break;
        }
        EXPECT_EQ(counters()->getMoney(ScoreId::gold), c.expected);
        EXPECT_EQ(seen, std::vector<int>{c.expected});
        // The observer fills `seen`, which ends with this pass, so it must leave before the next
        // case sets its start value.
        counters()->observer(ScoreId::gold).remove(900001);
    }
}

TEST_F(ScoreCounterTest, ObserversHearOnlyTheirOwnIndexUntilTheyLeave)
{
    std::vector<int> gold, tickets;
    watch(ScoreId::gold, gold, 1);
    watch(ScoreId::tickets, tickets, 2);

    counters()->addMoney(ScoreId::gold, 5, false);
    counters()->addMoney(ScoreId::tickets, 3, false);
    counters()->subMoney(ScoreId::gold, 2, false, "shop");
    EXPECT_EQ(gold, (std::vector<int>{5, 3}));
    EXPECT_EQ(tickets, std::vector<int>{3});

    counters()->observer(ScoreId::gold).remove(1);
    counters()->addMoney(ScoreId::gold, 1, false);
    EXPECT_EQ(gold, (std::vector<int>{5, 3}));
    EXPECT_EQ(counters()->getMoney(ScoreId::gold), 4);
}

TEST_F(ScoreCounterTest, SaveWritesTheBalanceOnlyWhenAsked)
{
    counters()->addMoney(ScoreId::stars, 3, false);
    EXPECT_EQ(stored(ScoreId::stars), "");
    counters()->addMoney(ScoreId::stars, 2, true);
    EXPECT_EQ(stored(ScoreId::stars), "5");
    counters()->subMoney(ScoreId::stars, 9, true);
    EXPECT_EQ(stored(ScoreId::stars), "-4");
    counters()->setMoney(ScoreId::battleScore, 120, true);
    EXPECT_EQ(stored(ScoreId::battleScore), "120");
    // The store is written, not the file: that is the next UserData::save().
    EXPECT_FALSE(std::filesystem::exists(_writable.path() / UserData::kFileName));
}

TEST_F(ScoreCounterTest, SavedValueIsTheOneLeftByObservers)
{
    // An observer that refills a run-out counter, as the fuel timer does, without saving itself.
    counters()
        ->observer(ScoreId::fuelTimer)
        .add(7,
             [](int value)
             {
                 // The inner add notifies this observer again, now with 45, which is not below 1,
                 // so the nesting ends there. The outer call has to save after its observers have
                 // run: 5 - 20 = -15, plus 60 gives 45, and -15 must not reach the store.
                 if (value < 1) ScoreCounter::shared()->addMoney(ScoreId::fuelTimer, 60, false);
             });
    counters()->setMoney(ScoreId::fuelTimer, 5, false);
    counters()->subMoney(ScoreId::fuelTimer, 20, true);
    counters()->observer(ScoreId::fuelTimer).remove(7);

    EXPECT_EQ(counters()->getMoney(ScoreId::fuelTimer), 45);
    EXPECT_EQ(stored(ScoreId::fuelTimer), "45");
}

TEST_F(ScoreCounterTest, StartUpTakesOverPositiveBalancesOfTheFirstSevenCounters)
{
    // Indexes 0 to 4 are taken over. Index 5 is negative and 6 is zero, so both read 0, while 7
    // and 8 lie past the first seven and are left alone although they are positive.
    const int storedValues[] = {250, 1200, 20, 7, 45, -3, 0, 900, 15};
    for (int i = 0; i < 9; ++i)
        store()->write<int>(UserDataKey::scores(i), storedValues[i]);
    store()->write<std::string>(UserDataKey::scores(1) + "x", "5"); // unrelated key

    std::vector<int> gold;
    watch(ScoreId::gold, gold);
    counters()->reload();

    const int expected[] = {250, 1200, 20, 7, 45, 0, 0, 0, 0};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(counters()->getMoney(i), expected[i]) << "counter " << i;
    EXPECT_EQ(gold, std::vector<int>{1200});
    // Taking over a balance does not write it back.
    EXPECT_EQ(stored(ScoreId::stars), "-3");
}

TEST_F(ScoreCounterTest, StartUpFromAFreshInstallLeavesEverythingAtZero)
{
    // The balance of 77 was not saved, so reload() has to clear it; otherwise a value from before
    // would survive a start with an empty store.
    counters()->setMoney(ScoreId::gold, 77, false);
    counters()->reload();
    for (unsigned i = 0; i < ScoreId::persistedCount; ++i)
        EXPECT_EQ(counters()->getMoney(i), 0) << i;
}

} // namespace
