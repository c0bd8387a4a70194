/*
 * Checks a process-wide task queue that lets other threads hand work to the main thread: post
 * stores a task, and runPending runs the stored tasks in order on the thread registered by
 * setMainThread. Queue and registration are static, so the fixture registers its thread and
 * empties the queue around each test. Many tasks capture test locals by reference and must run
 * before those locals go out of scope.
 */
#include "engine/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using eng::MainQueue;

namespace
{

class MainQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because runPending is fatal on any thread but the registered one.
        MainQueue::setMainThread();
        MainQueue::runPending(); // nothing from earlier tests leaks in
    }
    void TearDown() override { MainQueue::runPending(); }
};

} // namespace

TEST_F(MainQueueTest, RunsInPostOrderOnlyWhenAsked)
{
    std::vector<int> order;
    // The index is captured by value, as the loop variable is gone when the tasks run.
    for (int i = 0; i < 5; ++i)
        MainQueue::post([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(MainQueue::pendingCount(), 5u);
    MainQueue::runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(MainQueue::pendingCount(), 0u);
}

TEST_F(MainQueueTest, WorkPostedWhileRunningWaitsForTheNextCall)
{
    std::vector<std::string> order;
    MainQueue::post(
        [&]
        {
            order.push_back("first");
            MainQueue::post([&] { order.push_back("posted by first"); });
        });
    MainQueue::post([&] { order.push_back("second"); });
    // One call runs just the tasks queued when it began, so a task that keeps posting cannot hold
    // it forever.
    MainQueue::runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    MainQueue::runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST_F(MainQueueTest, PostsFromManyThreadsAllRunKeepingEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // Needs no lock: workers only post, and the tasks that write here run on this thread.
    std::vector<std::pair<int, int>> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &seen]
            {
                for (int i = 0; i < kPerThread; ++i)
                    MainQueue::post([t, i, &seen] { seen.emplace_back(t, i); });
            });
    // Joining first guarantees that all 800 tasks are queued before the run.
    for (auto& th : threads)
        th.join();
    MainQueue::runPending();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
    // Holds the index expected next from each thread. Threads may interleave, as in (0,0), (2,0),
    // (0,1), but each one's own indices must rise without gaps.
    std::vector<int> next(kThreads, 0);
    for (auto [t, i] : seen)
    {
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }
}

TEST_F(MainQueueTest, ATaskThatThrowsLosesNoOtherTask)
{
    std::vector<int> order;
    MainQueue::post([&] { order.push_back(1); });
    MainQueue::post([] { throw std::runtime_error("boom"); });
    MainQueue::post([&] { order.push_back(3); });
    // The exception leaves runPending at once. The throwing task is used up, and task 3 stays
    // queued ahead of task 4.
    EXPECT_THROW(MainQueue::runPending(), std::runtime_error);
    EXPECT_EQ(order, (std::vector<int>{1}));
    MainQueue::post([&] { order.push_back(4); });
    MainQueue::runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

TEST_F(MainQueueTest, EmptyTasksAreIgnored)
{
    // Calling an empty std::function throws, so post drops it instead of queueing it.
    MainQueue::post(std::function<void()>());
    EXPECT_EQ(MainQueue::pendingCount(), 0u);
}

TEST_F(MainQueueTest, MainThreadIsKnownAndCanMove)
{
    EXPECT_TRUE(MainQueue::isMainThread());
    EXPECT_EQ(MainQueue::mainThreadId(), std::this_thread::get_id());

    bool mainOnWorker = true;
    std::thread([&] { mainOnWorker = MainQueue::isMainThread(); }).join();
    EXPECT_FALSE(mainOnWorker);

    std::thread([] { MainQueue::setMainThread(); }).join();
    EXPECT_FALSE(MainQueue::isMainThread());
    // Taken back here because TearDown calls runPending on this thread.
    MainQueue::setMainThread();
    EXPECT_TRUE(MainQueue::isMainThread());
}

TEST_F(MainQueueTest, RunningOffTheMainThreadIsFatal)
{
    bool ran = false;
    MainQueue::post([&] { ran = true; });
    testsupport::AssertTrap trap;
    std::string condition;
    std::thread(
        [&]
        {
            // Caught inside the worker, since an exception that leaves a thread's function ends
            // the program.
            try
            {
                MainQueue::runPending();
            }
            catch (const eng::FatalAssertion& e)
            {
                condition = e.condition;
            }
        })
        .join();
    EXPECT_NE(condition.find("main thread"), std::string::npos) << condition;
    // The thread check comes before any task is taken, so the task survives for the next valid
    // call.
    EXPECT_FALSE(ran);
    MainQueue::runPending();
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, LogLinesFromWorkersReachTheSinkOnTheMainThread)
{
    eng::LogCapture log;
    MainQueue::logf("from main %d", 1);
    EXPECT_TRUE(log.contains("from main 1"));
    // Off the main thread logf queues its line; on it, the line is written at once.
    std::thread([] { MainQueue::logf("from worker %s", "two"); }).join();
    EXPECT_FALSE(log.contains("from worker two"));
    MainQueue::runPending();
    EXPECT_TRUE(log.contains("from worker two"));
}
