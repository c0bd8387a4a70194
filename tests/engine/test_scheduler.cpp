/*
 * Checks the scheduler by driving it with fixed steps of 1/60 s and recording which callbacks ran,
 * on which step and with what dt. The fixture advances a step counter just before each scheduler
 * update, so a callback can log the number of the step it runs in. Entries are addressed by target
 * pointer, plus a key for timed callbacks, and the tests cover their timing, replacement, order,
 * pausing and removal, also from inside a running callback. The last test goes through the shared
 * director instead and resets it before and after.
 */
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using eng::Scheduler;

namespace
{

constexpr float kStep = 1.f / 60.f;

class SchedulerTest : public ::testing::Test
{
protected:
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Counted before the update, so a callback that reads stepIndex during the first
            // update sees 1, not 0.
            ++stepIndex;
            scheduler.update(kStep);
        }
    }

    Scheduler scheduler;
    int stepIndex = 0;       // 1-based number of the step in progress
    // The scheduler tells targets apart by pointer, so just the addresses matter; no test reads
    // the values.
    int a = 0, b = 0, c = 0; // plain targets
};

} // namespace

// --- keyed callbacks: timing ---

struct TimingCase
{
    const char* name;
    float interval;
    // Counts the runs after the first one: 0 means a single run, 2 means three.
    unsigned int repeat;
    float delay;
    int steps;
    // Needs as many elements as dts, one per expected call.
    std::vector<int> firesAt; // step numbers
    std::vector<float> dts;   // dt of each call
};

class SchedulerTimingTest : public SchedulerTest, public ::testing::WithParamInterface<TimingCase>
{
};

TEST_P(SchedulerTimingTest, FiresOnExpectedStepsWithExactDt)
{
    const TimingCase& tc = GetParam();
    std::vector<int> fired;
    std::vector<float> dts;
    scheduler.schedule(
        [&](float dt)
        {
            fired.push_back(stepIndex);
            dts.push_back(dt);
        },
        &a, tc.interval, tc.repeat, tc.delay, false, "k");
    // In the cases with a finite repeat the steps continue past the last expected run, so one call
    // too many would show up in fired.
    steps(tc.steps);
    EXPECT_EQ(fired, tc.firesAt);
    // Has to be an ASSERT: the loop below indexes tc.dts by the number of recorded calls and would
    // read past its end if there were more.
    ASSERT_EQ(dts.size(), tc.dts.size());
    for (size_t i = 0; i < dts.size(); ++i)
        EXPECT_FLOAT_EQ(dts[i], tc.dts[i]) << "call " << i;
}

// Expected steps are time times 60. For 0.02 s, step 1 has gathered only 0.0167; step 2 reaches
// 0.0333, fires and carries 0.0133; step 3 reaches 0.03 and carries 0.01; and so on until step 6
// lands right on 0.02, so rounding there must not lose the call. With a 0.25 s delay and a 1 s
// interval the runs fall on 15 and 15 + 60 = 75.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerTimingTest,
    ::testing::Values(
        // Every step: the step's dt.
        TimingCase{"every_step", 0.f, Scheduler::REPEAT_FOREVER, 0.f, 3, {1, 2, 3}, {kStep, kStep, kStep}},
        // Once a second over 3 s of fixed steps; dt is exactly the interval.
        TimingCase{"one_second", 1.f, Scheduler::REPEAT_FOREVER, 0.f, 185, {60, 120, 180}, {1.f, 1.f, 1.f}},
        // An interval that is no multiple of the step: still exactly the interval, remainders carried.
        TimingCase{"interval_between_steps",
                   0.02f,
                   Scheduler::REPEAT_FOREVER,
                   0.f,
                   6,
                   {2, 3, 4, 5, 6},
                   {0.02f, 0.02f, 0.02f, 0.02f, 0.02f}},
        // repeat 2 = three runs, then the entry is gone.
        TimingCase{"repeat_two", 0.5f, 2, 0.f, 200, {30, 60, 90}, {0.5f, 0.5f, 0.5f}},
        // Once after a delay: the call gets the delay.
        TimingCase{"once_after_delay", 0.f, 0, 0.5f, 100, {30}, {0.5f}},
        // Delay first, then the interval.
        TimingCase{"delay_then_interval", 1.f, 1, 0.25f, 200, {15, 75}, {0.25f, 1.f}},
        // Delay, then every step.
        TimingCase{"delay_then_every_step", 0.f, 2, 0.1f, 10, {6, 7, 8}, {0.1f, kStep, kStep}}),
    [](const auto& info) { return std::string(info.param.name); });

// A step of 16.67 ms gives three ticks of 5 ms and leaves 1.67 ms. Dropping that rest on each step
// would give 60 * 3 = 180 calls in a second; carrying it gives 200.
TEST_F(SchedulerTest, IntervalShorterThanStepFiresSeveralTimesPerStepAndCarriesTheRemainder)
{
    int calls = 0;
    scheduler.schedule(
        [&](float dt)
        {
            // Each tick gets the interval as its dt, even when several ticks share one step.
            EXPECT_FLOAT_EQ(dt, 0.005f);
            ++calls;
        },
        &a, 0.005f, false, "fast");
    steps(1);
    EXPECT_EQ(calls, 3); // 16.7 ms holds three 5 ms ticks
    steps(59);
    EXPECT_EQ(calls, 200); // 1 s holds exactly 200
}

// Interval 0 with repeat 0 and a delay of 0.1 s runs once, on step 6. Lookup needs both key and
// target to match, hence the two negative checks with another target and another key.
TEST_F(SchedulerTest, OneShotUnschedulesItselfAndIsNoLongerScheduled)
{
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &a, 0.f, 0, 0.1f, false, "once");
    EXPECT_TRUE(scheduler.isScheduled("once", &a));
    EXPECT_FALSE(scheduler.isScheduled("once", &b));
    EXPECT_FALSE(scheduler.isScheduled("other", &a));
    steps(30);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(scheduler.isScheduled("once", &a));
    EXPECT_EQ(scheduler.entryCount(), 0u);
}

// --- re-scheduling ---

TEST_F(SchedulerTest, ReschedulingAKeyUpdatesTheEntryInsteadOfAddingOne)
{
    std::vector<std::string> log;
    scheduler.schedule([&](float) { log.push_back("old"); }, &a, 1.f, false, "k");
    // Half of the old 1 s interval passes, so the old callback has not run yet when its key is
    // scheduled again.
    steps(30);
    scheduler.schedule([&](float dt) { log.push_back("new " + std::to_string(static_cast<int>(dt * 10))); },
                       &a, 0.5f, 1, 0.f, false, "k");
    EXPECT_EQ(scheduler.entryCount(), 1u);
    steps(200);
    // The new interval counts from the re-scheduling; repeat 1 gives two runs; the old callback never runs.
    EXPECT_EQ(log, (std::vector<std::string>{"new 5", "new 5"}));
    EXPECT_EQ(scheduler.entryCount(), 0u);
}

// Replacing the callback of an existing key must not move the entry to the end: the result is
// "A2", where removing and adding again would give "2A".
TEST_F(SchedulerTest, ReschedulingKeepsThePlaceInTheCallbackOrder)
{
    std::string order;
    scheduler.schedule([&](float) { order += "1"; }, &a, 0.f, false, "first");
    scheduler.schedule([&](float) { order += "2"; }, &b, 0.f, false, "second");
    scheduler.schedule([&](float) { order += "A"; }, &a, 0.f, false, "first");
    steps(1);
    EXPECT_EQ(order, "A2");
}

// The first entry is a one-shot that replaces itself while it runs. If the scheduler booked the
// running call on the replacement, whose repeat is also 0, that entry would be used up at once and
// the run on step 1 + 30 = 31 would be missing.
TEST_F(SchedulerTest, CallbackMayRescheduleItsOwnKey)
{
    std::vector<int> fired;
    std::function<void(float)> slow = [&](float) { fired.push_back(stepIndex); };
    scheduler.schedule(
        [&](float)
        {
            fired.push_back(stepIndex);
            // From now on every 0.5 s with another callback; this call must not count against the new entry.
            scheduler.schedule(slow, &a, 0.5f, 0, 0.f, false, "k");
        },
        &a, 0.f, 0, 0.f, false, "k");
    steps(100);
    EXPECT_EQ(fired, (std::vector<int>{1, 31}));
    EXPECT_FALSE(scheduler.isScheduled("k", &a));
}

// --- mutation while iterating ---

TEST_F(SchedulerTest, UnscheduleInsideTheCallback)
{
    int self = 0, later = 0;
    scheduler.schedule(
        [&](float)
        {
            ++self;
            // Removes the entry whose callback is still executing. The next statement still reads
            // the closure's captures, so the closure has to stay alive until it returns.
            scheduler.unschedule("self", &a);
            scheduler.unschedule("later", &b); // not run in this step either
        },
        &a, 0.f, false, "self");
    // Scheduled after "self", so its turn in step 1 comes after it has been removed; the update
    // loop must notice that and skip it.
    scheduler.schedule([&](float) { ++later; }, &b, 0.f, false, "later");
    steps(5);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(scheduler.entryCount(), 0u);
}

// One call removes both kinds of entry of a target. The per-step update runs before the keyed
// timer, so the timer loses its turn already in step 1.
TEST_F(SchedulerTest, UnscheduleAllForTargetInsideAnUpdate)
{
    int update = 0, timer = 0;
    scheduler.scheduleUpdate(
        [&](float)
        {
            ++update;
            scheduler.unscheduleAllForTarget(&a);
        },
        &a, 0, false);
    scheduler.schedule([&](float) { ++timer; }, &a, 0.f, false, "t");
    steps(3);
    EXPECT_EQ(update, 1);
    EXPECT_EQ(timer, 0);
    EXPECT_FALSE(scheduler.isUpdateScheduled(&a));
}

// Adding entries during an update makes them visible to isScheduled at once, but they first run on
// the following step. The adder is a one-shot, so it adds them a single time.
TEST_F(SchedulerTest, EntriesScheduledDuringAStepStartInTheNextStep)
{
    std::vector<int> added;
    scheduler.schedule(
        [&](float)
        {
            scheduler.schedule([&](float) { added.push_back(stepIndex); }, &b, 0.f, false, "added");
            // Logs the negative step number to tell the update apart from the keyed callback,
            // which logs the positive one.
            scheduler.scheduleUpdate([&](float) { added.push_back(-stepIndex); }, &c, -100, false);
        },
        &a, 0.f, 0, 0.f, false, "adder");
    steps(1);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(scheduler.isScheduled("added", &b));
    steps(1);
    // The update (priority -100) runs before the keyed callbacks.
    EXPECT_EQ(added, (std::vector<int>{-2, 2}));
}

// --- per-step updates ---

TEST_F(SchedulerTest, UpdatesRunByAscendingPriorityTiesInSchedulingOrderThenKeyedCallbacks)
{
    std::string order;
    int d = 0, e = 0;
    scheduler.schedule([&](float) { order += "k"; }, &e, 0.f, false, "key");
    scheduler.scheduleUpdate([&](float) { order += "a"; }, &a, 5, false);
    scheduler.scheduleUpdate([&](float) { order += "b"; }, &b, -1, false);
    scheduler.scheduleUpdate([&](float) { order += "c"; }, &c, 5, false);
    scheduler.scheduleUpdate([&](float) { order += "d"; }, &d, 0, false);
    steps(1);
    EXPECT_EQ(order, "bdack");
}

TEST_F(SchedulerTest, UpdateReceivesTheStepDtAndReschedulingChangesPriority)
{
    std::string order;
    scheduler.scheduleUpdate(
        [&](float dt)
        {
            EXPECT_FLOAT_EQ(dt, kStep);
            order += "a";
        },
        &a, 0, false);
    scheduler.scheduleUpdate([&](float) { order += "b"; }, &b, 1, false);
    steps(1);
    // Replaces the update of the same target, so the count stays at 2. Moving from priority 0 to 2
    // puts it behind b: step 1 logs "ab", step 2 logs "bA".
    scheduler.scheduleUpdate([&](float) { order += "A"; }, &a, 2, false);
    EXPECT_EQ(scheduler.entryCount(), 2u);
    steps(1);
    EXPECT_EQ(order, "abbA");
    scheduler.unscheduleUpdate(&a);
    EXPECT_FALSE(scheduler.isUpdateScheduled(&a));
    EXPECT_TRUE(scheduler.isUpdateScheduled(&b));
}

// --- pause ---

TEST_F(SchedulerTest, EntriesScheduledPausedWaitForResume)
{
    int calls = 0, updates = 0;
    scheduler.schedule([&](float) { ++calls; }, &a, 0.5f, true, "k");
    scheduler.scheduleUpdate([&](float) { ++updates; }, &a, 0, true);
    EXPECT_TRUE(scheduler.isTargetPaused(&a));
    // Twice the 0.5 s interval, so a timer that gathered time while paused would fire as soon as
    // it is resumed.
    steps(60);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(updates, 0);
    scheduler.resumeTarget(&a);
    steps(29);
    EXPECT_EQ(calls, 0); // time while paused did not count
    steps(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(updates, 30);
}

// Both entries use the key "k", which is unique per target only. Timer b fires on step 60, in the
// middle of the pause, while a stays at its 0.5 s.
TEST_F(SchedulerTest, PausingATargetFreezesItsTimersOnly)
{
    int ca = 0, cb = 0;
    scheduler.schedule([&](float) { ++ca; }, &a, 1.f, false, "k");
    scheduler.schedule([&](float) { ++cb; }, &b, 1.f, false, "k");
    steps(30);
    scheduler.pauseTarget(&a);
    steps(60);
    scheduler.resumeTarget(&a);
    EXPECT_EQ(ca, 0);
    EXPECT_EQ(cb, 1);
    steps(30);
    EXPECT_EQ(ca, 1); // 0.5 s before the pause + 0.5 s after
    EXPECT_FALSE(scheduler.isTargetPaused(&a));
}

TEST_F(SchedulerTest, TargetStateWinsOverThePausedFlagOfLaterSchedules)
{
    int calls = 0;
    scheduler.schedule([&](float) {}, &a, 0.f, false, "first");
    scheduler.pauseTarget(&a);
    // Passes false for paused, but the target already has an entry and is paused, so the new entry
    // waits as well.
    scheduler.schedule([&](float) { ++calls; }, &a, 0.f, false, "second");
    steps(2);
    EXPECT_EQ(calls, 0);
    // Without entries the target has no state: a new schedule's flag applies.
    scheduler.unscheduleAllForTarget(&a);
    EXPECT_FALSE(scheduler.isTargetPaused(&a));
    scheduler.schedule([&](float) { ++calls; }, &a, 0.f, false, "third");
    steps(2);
    EXPECT_EQ(calls, 2);
}

// A step holds three 5 ms ticks, so the pause made by the first tick has to be seen before the
// second one runs: one call, not three.
TEST_F(SchedulerTest, PausingInsideACallbackStopsFurtherTicksOfThatStep)
{
    int calls = 0;
    scheduler.schedule(
        [&](float)
        {
            ++calls;
            scheduler.pauseTarget(&a);
        },
        &a, 0.005f, false, "fast");
    steps(1);
    EXPECT_EQ(calls, 1);
}

// --- bulk removal, errors ---

TEST_F(SchedulerTest, UnscheduleAllKeepsSystemPriorityServices)
{
    int system = 0, user = 0;
    scheduler.scheduleUpdate([&](float) { ++system; }, &a, Scheduler::PRIORITY_SYSTEM, false);
    scheduler.scheduleUpdate([&](float) { ++user; }, &b, 0, false);
    scheduler.schedule([&](float) { ++user; }, &c, 0.f, false, "k");
    scheduler.unscheduleAll();
    steps(2);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(user, 0);
    EXPECT_EQ(scheduler.entryCount(), 1u);
}

// Each call has one bad argument, and the final count shows that none of them left an entry
// behind.
TEST_F(SchedulerTest, InvalidArgumentsAreFatal)
{
    EXPECT_FATAL(scheduler.schedule([](float) {}, nullptr, 0.f, false, "k"), "target");
    EXPECT_FATAL(scheduler.schedule([](float) {}, &a, 0.f, false, ""), "key");
    EXPECT_FATAL(scheduler.scheduleUpdate(eng::SchedulerFunc(), &a, 0, false), "callback");
    EXPECT_EQ(scheduler.entryCount(), 0u);
}

// --- time scale through the director ---

TEST(SchedulerTimeScale, DirectorRunsMoreFixedStepsSoIntervalsComeSooner)
{
    auto* director = eng::Director::getInstance();
    director->reset();
    Scheduler* scheduler = director->getScheduler();
    int target = 0;
    std::vector<float> dts;
    scheduler->schedule([&](float dt) { dts.push_back(dt); }, &target, 1.f, false, "scaled");
    scheduler->setTimeScale(3.f);
    director->stepFrames(60); // one second of frames, three seconds of game time
    // The entry refers to locals of this test by address and by reference, so it must be gone
    // before they go out of scope.
    scheduler->unscheduleAllForTarget(&target);
    director->reset();
    EXPECT_EQ(dts, (std::vector<float>{1.f, 1.f, 1.f}));
}
