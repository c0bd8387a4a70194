/*
 * Checks both directions of the bridge between the game and its Java side. Calls going out pass
 * through JavaBind or the free bridge functions, and the Jni layer records them so that a test can
 * compare names, signatures and arguments. Answers coming back enter through exported functions on
 * a Java thread, wait in the MainThreadFunc queue and take effect when a frame drains it. Most
 * tests therefore push or answer first, check that nothing has changed yet, step one frame and
 * check again. The game state, gold, config and Jni registry are process-wide singletons, so the
 * fixture resets or restores them around each test.
 */
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Jni.h"
#include "engine/MainQueue.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ParamCollection.h"
#include "platform/DesktopJavaSide.h"
#include "platform/JavaBind.h"
#include "platform/JavaBridge.h"
#include "platform/MainThreadFunc.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using eng::Jni;
using eng::JniArgs;
using eng::JniValue;

namespace
{

class BridgeTest : public ::testing::Test
{
protected:
    // The writable path moves to the temporary directory before the three reloads, so that they
    // work against this test's own files and not against saves left in the usual place.
    void SetUp() override
    {
        eng::MainQueue::setMainThread();
        Jni::reset();
        auto* files = eng::FileUtils::getInstance();
        _savedWritable = files->getWritablePath();
        files->setWritablePath(_dir.dir());
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        GameState::sharedGameState()->reload();
        MainThreadFunc::shared()->schedule();
        eng::Director::getInstance()->reset();
        eng::Application::getInstance()->clearOpenedUrls();
        // The analytics test overwrites this setting, so the value found here is put back in
        // TearDown.
        _savedStatistic = Config::shared()->get("useStatistic");
    }

    void TearDown() override
    {
        // Runs what is still queued while the Jni registry and the temporary directory are in
        // place, so that no callback is carried over into the next test.
        frame();
        Jni::reset();
        Config::shared()->set("useStatistic", _savedStatistic);
        DebugIDs::shared()->setDeviceID("");
        DebugIDs::shared()->setTestModeActive(false);
        // The path goes back first and the reloads follow, otherwise the singletons would keep the
        // values of this test's directory.
        eng::FileUtils::getInstance()->setWritablePath(_savedWritable);
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        GameState::sharedGameState()->reload();
    }

    // One step of the director is enough to run the scheduler and with it the drain of
    // MainThreadFunc.
    static void frame() { eng::Director::getInstance()->stepFrames(1); }
    static GameState* state() { return GameState::sharedGameState(); }
    static int gold() { return ScoreCounter::shared()->getMoney(ScoreId::gold); }

    // The earlier-game answer as the Java side gives it: on its own thread, into the export.
    static void answerPreviousApp(bool installed)
    {
        // The tests step a frame right after this, so the export has to have pushed its answer by
        // the time the call returns. A failing ASSERT_TRUE leaves only the lambda; the test itself
        // goes on.
        Jni::runOnJavaThread(
            [installed]
            {
                ASSERT_TRUE(Jni::callExport(javabridge::activityClassPath(), "isPreviousAppInstalled", "(Z)V",
                                            {installed}));
            });
    }

    static std::vector<std::string> calledMethods()
    {
        // Names are kept in call order and repeats stay in, so comparing the whole list also
        // catches an extra or swapped call.
        std::vector<std::string> names;
        for (const auto& call : Jni::calls())
            names.push_back(call.methodName);
        return names;
    }

    std::string savedState() const
    {
        // A state that was never saved reads as an empty string, so tests can compare before and
        // after without checking for the file first.
        const std::filesystem::path p = _dir.path() / GameState::kFileName;
        return std::filesystem::exists(p) ? testsupport::readFile(p) : std::string();
    }

    // Each test gets a new fixture object and so a new directory. As a member it outlives
    // TearDown, which still needs it for the last frame.
    testsupport::TempDir _dir;

private:
    std::string _savedWritable;
    std::string _savedStatistic;
};

} // namespace

// ---- The main-thread queue
// ---------------------------------------------------------------------------------

TEST_F(BridgeTest, WorkPostedFromAWorkerRunsOnTheMainLoop)
{
    // The callbacks hold references to these locals, so they have to run before the test returns.
    // Only the main thread writes to them, which is why there is no lock.
    std::vector<int> ran;
    std::thread::id ranOn;
    std::thread worker(
        [&]
        {
            MainThreadFunc::shared()->push_back(
                [&]
                {
                    ran.push_back(1);
                    ranOn = std::this_thread::get_id();
                });
            MainThreadFunc::shared()->push_back([&] { ran.push_back(2); });
        });
    // Joining first makes the count of two below certain; without it the worker might not have
    // pushed both yet.
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the next frame";
    EXPECT_EQ(MainThreadFunc::shared()->pendingCount(), 2u);

    frame();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(MainThreadFunc::shared()->pendingCount(), 0u);
    // If the drain left its callbacks in the queue, this second frame would bring the size to 4.
    frame();
    EXPECT_EQ(ran.size(), 2u) << "each callback runs once";
}

TEST_F(BridgeTest, CallbackPushedDuringTheDrainRunsInTheSameFrame)
{
    std::vector<std::string> ran;
    MainThreadFunc::shared()->push_back(
        [&]
        {
            // This push happens while the queue is being drained. It must land behind "second",
            // which is already waiting, and still run before the frame ends. A drain that took
            // only the callbacks present at its start would give two entries here instead of
            // three.
            ran.push_back("first");
            MainThreadFunc::shared()->push_back([&] { ran.push_back("pushed by first"); });
        });
    MainThreadFunc::shared()->push_back([&] { ran.push_back("second"); });
    frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "pushed by first"}));
}

TEST_F(BridgeTest, PushesFromManyThreadsAndTheMainThreadAreNeverLost)
{
    constexpr int kThreads = 4;
    constexpr int kPushes = 400;
    // One list per pushing thread, with index 4 for the main thread. The lists are filled by the
    // callbacks, which run on the main thread, so the workers never touch them directly.
    std::vector<std::vector<int>> seen(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&seen, t]
            {
                // The indices are captured by value because both change or end before the callback
                // runs; only the lists are shared by reference.
                for (int i = 0; i < kPushes; ++i)
                    MainThreadFunc::shared()->push_back([&seen, t, i] { seen[t].push_back(i); });
            });
    // The main thread pushes and drains meanwhile.
    for (int i = 0; i < kPushes; ++i)
    {
        MainThreadFunc::shared()->push_back([&seen, i] { seen[kThreads].push_back(i); });
        // Drains at i = 0, 50 and so on up to 350, eight frames in all, so that pushes and drains
        // can overlap.
        if (i % 50 == 0) frame();
    }
    for (auto& thread : threads)
        thread.join();
    // With the workers joined nothing can be pushed any more, so this frame must empty the queue.
    frame();
    for (int t = 0; t <= kThreads; ++t)
    {
        SCOPED_TRACE(t);
        // A lost push shows up as a size below 400. Each thread pushed 0 to 399 in rising order,
        // so an unsorted list means reordering.
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPushes));
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "one thread's pushes keep their order";
    }
}

TEST_F(BridgeTest, QueueIsDrainedAgainAfterTheSchedulerWasCleared)
{
    // This also removes the drain of MainThreadFunc. The callback pushed next must stay queued,
    // neither run nor dropped, until schedule() registers the drain again.
    eng::Director::getInstance()->getScheduler()->unscheduleAll();
    bool ran = false;
    MainThreadFunc::shared()->push_back([&] { ran = true; });
    frame();
    EXPECT_FALSE(ran);
    MainThreadFunc::shared()->schedule();
    MainThreadFunc::shared()->schedule(); // once is enough
    frame();
    EXPECT_TRUE(ran);
}

// ---- Static calls
// ------------------------------------------------------------------------------------------

TEST_F(BridgeTest, FormatsBecomeSignaturesAndPackagesClassPaths)
{
    struct Case
    {
        const char* format;
        const char* signature;
    };
    // Only the argument part is built here; the return type is added by the kind of call, V for
    // call() and Z for bool_call(). An unknown token gives a question mark and ends the signature
    // without its closing bracket.
    const Case cases[] = {
        {"", "()"},
        {"%s%d", "(Ljava/lang/String;I)"},
        {"%s%s%f", "(Ljava/lang/String;Ljava/lang/String;F)"},
        {"%b%c", "(ZC)"},
        {"%x", "(?"}, // no such token: no method can match
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(JavaBind::argumentSignature(c.format), c.signature);
    }
    // The dots of the package become slashes and the class name is appended after another slash.
    JavaBind bind("com.kelvane.extensions", "Vungle", "play", "%s");
    EXPECT_EQ(bind.getClassPath(), "com/kelvane/extensions/Vungle");
    EXPECT_EQ(bind.getMethodName(), "play");
}

TEST_F(BridgeTest, MissingJavaMethodIsLoggedAndNotCalled)
{
    eng::LogCapture log;
    JavaBind("com.example", "Nothing", "send", "%s%d").call("a", 1);
    // With no method to ask, bool_call() has to fall back to false.
    EXPECT_FALSE(JavaBind("com.example", "Nothing", "ready", "").bool_call());
    // Work left on the engine's main queue is run before the log and the call list are examined,
    // so a call made late would be noticed too.
    eng::MainQueue::runPending();
    EXPECT_TRUE(log.contains(
        "JavaBind: find method [ com/example/Nothing \n\t\t (Ljava/lang/String;I)V send ] not found"));
    EXPECT_TRUE(log.contains("JavaBind: find method [ com/example/Nothing \n\t\t ()Z ready ] not found"));
    EXPECT_TRUE(Jni::calls().empty());
}

TEST_F(BridgeTest, FoundJavaMethodsAreCalledWithTheirArguments)
{
    std::vector<JniArgs> received;
    // One recorder serves the three void methods; the empty value it returns stands for no result.
    auto record = [&](const JniArgs& args) -> JniValue
    {
        received.push_back(args);
        return {};
    };
    Jni::registerStaticMethod("com/example/Tool", "reset", "()V", record);
    Jni::registerStaticMethod("com/example/Tool", "send", "(Ljava/lang/String;I)V", record);
    Jni::registerStaticMethod("com/example/Tool", "rate", "(Ljava/lang/String;Ljava/lang/String;F)V", record);
    // Returns true because a missing method yields false, so the result proves that this function
    // was reached.
    Jni::registerStaticMethod("com/example/Tool", "ready", "()Z",
                              [](const JniArgs&) -> JniValue { return true; });

    eng::LogCapture log;
    JavaBind("com.example", "Tool", "reset", "").call();
    JavaBind("com.example", "Tool", "send", "%s%d").call("level", 3);
    JavaBind("com.example", "Tool", "rate", "%s%s%f").call("a", "b", 0.5f);
    EXPECT_TRUE(JavaBind("com.example", "Tool", "ready", "").bool_call());
    eng::MainQueue::runPending();

    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[0].empty());
    EXPECT_EQ(received[1], (JniArgs{std::string("level"), 3}));
    EXPECT_EQ(received[2], (JniArgs{std::string("a"), std::string("b"), 0.5f}));
    // One line per successful lookup: three for call() and one for bool_call().
    EXPECT_EQ(log.count("] exist"), 4u);
}

// ---- The activity, the stand-ins and the exports
// -----------------------------------------------------------

TEST_F(BridgeTest, WithoutAnActivityMethodNothingIsCalled)
{
    eng::LogCapture log;
    checkIsPreviousAppInstalled(true);
    openBrowserWithLink("https://example.org/");
    EXPECT_TRUE(log.contains("Failed to find method id of checkIsAppInstalled"));
    EXPECT_TRUE(log.contains("open link jni"));
    EXPECT_EQ(log.count("no method info"), 2u);
    EXPECT_TRUE(eng::Application::getInstance()->getOpenedUrls().empty());
}

TEST_F(BridgeTest, DesktopJavaSideHandsTheActivityOverAndAnswersAsADesktop)
{
    eng::LogCapture log;
    desktopjava::install();
    eng::MainQueue::runPending();
    EXPECT_TRUE(log.contains("init start"));
    EXPECT_TRUE(log.contains("init finished"));
    EXPECT_EQ(Jni::getActivity().classPath, javabridge::activityClassPath());

    openBrowserWithLink("https://example.org/privacy");
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls(),
              (std::vector<std::string>{"https://example.org/privacy"}));
    EXPECT_TRUE(requestInternetConnectionStatus());
    cb_open_application_store();
    androidHzShowRewardedVideoAds();
    eng::MainQueue::runPending();
    EXPECT_TRUE(log.contains("Java stand-in: openStorePage"));
    // No scene to show it over: the ad stand-in answers that it failed to show.
    EXPECT_TRUE(log.contains("Ad stand-in: the rewarded advert cannot be shown"));
}

TEST_F(BridgeTest, AnalyticsGoOutOnlyWithStatisticsOnAndNotFromADeveloperDevice)
{
    desktopjava::install();
    ParamCollection params("level:3,mode:1");
    // Drops anything recorded during installation, so the empty list expected below speaks only of
    // the two event functions.
    Jni::clearCalls();

    Config::shared()->set("useStatistic", "no");
    flurry::logEvent(params);
    facebook::logEvent(params);
    EXPECT_TRUE(calledMethods().empty());

    Config::shared()->set("useStatistic", "yes");
    flurry::logEvent(params);
    facebook::logEvent(params);
    ASSERT_EQ(calledMethods(), (std::vector<std::string>{"logEvent", "facebookLogEvent"}));
    EXPECT_EQ(Jni::calls()[0].classPath, "com/kelvane/flurry/Flurry");
    // The parameters travel as one string argument, not as separate keys and values.
    EXPECT_EQ(Jni::calls()[0].args, (JniArgs{params.string()}));

    Jni::clearCalls();
    // Statistics are still switched on from the step above, so the missing call can only come from
    // the device being a listed test device in test mode.
    DebugIDs::shared()->setDeviceID("00000000deadbeef");
    DebugIDs::shared()->addTestDevice("00000000deadbeef");
    DebugIDs::shared()->setTestModeActive(true);
    flurry::logEvent(params);
    EXPECT_TRUE(calledMethods().empty());
}

TEST_F(BridgeTest, RemoteParametersHaveDefaultsUntilTheJavaSideAnswers)
{
    desktopjava::install();
    EXPECT_EQ(deltadna::get("use_Ogury"), "false");
    EXPECT_EQ(deltadna::get("use_Supersonic"), "true");
    EXPECT_EQ(deltadna::get("use_Supersonic_Offerwall"), "true");
    EXPECT_EQ(deltadna::get("ads_video"), "supersonic");
    // A key without a default gives an empty string.
    EXPECT_EQ(deltadna::get("anything"), "");

    deltadna::requestEngage("start");
    EXPECT_EQ(calledMethods().back(), "requestEngaged");
    Jni::runOnJavaThread(
        []
        {
            Jni::callExport("com/kelvane/extensions/DeltaDNA", "nativeEngageAnswer",
                            "(Ljava/lang/String;Ljava/lang/String;)V",
                            {std::string("ads_video"), std::string("other")});
        });
    EXPECT_EQ(deltadna::get("ads_video"), "supersonic") << "the answer waits for the main thread";
    eng::LogCapture log;
    frame();
    EXPECT_EQ(deltadna::get("ads_video"), "other");
    EXPECT_TRUE(log.contains("ads_video, other"));
}

TEST_F(BridgeTest, EarlierGameAnswerOnTheFirstStartRecordsItAndEndsTheFirstStart)
{
    desktopjava::install();
    // Set by hand so that the answer has something to clear; the check further down expects it to
    // be false again.
    state()->setIsCheckInstallPreviousVersion(true);
    const int before = gold();
    answerPreviousApp(true);
    EXPECT_TRUE(state()->getIsFirstStart()) << "the answer waits for the main thread";

    eng::LogCapture log;
    frame();
    EXPECT_TRUE(log.contains("isPreviousAppInstalled 1"));
    EXPECT_TRUE(log.contains("isPreviousAppInstalled  ------------------- save data"));
    EXPECT_FALSE(state()->getIsFirstStart());
    EXPECT_TRUE(state()->getIsPebbleGoblinsInstelled());
    EXPECT_FALSE(state()->getIsCheckInstallPreviousVersion());
    EXPECT_EQ(gold(), before) << "no gold on the first start";
    // The test never calls save(), so finding the entry proves that handling the answer wrote the
    // file. A false value is stored as 0 inside a list.
    EXPECT_NE(savedState().find("{\"type\":\"bool\",\"key\":\"is_first_start\",\"value\":[0]}"),
              std::string::npos);
}

TEST_F(BridgeTest, EarlierGameFoundLaterPaysItsGoldOnce)
{
    desktopjava::install();
    // Ends the first start before any answer arrives, which leads the answer down the paying path.
    // The saved text is then the baseline for an exact comparison.
    state()->firstStart();
    ASSERT_TRUE(state()->save());
    const std::string before = savedState();

    answerPreviousApp(false);
    frame();
    EXPECT_EQ(savedState(), before) << "not installed after the first start changes nothing";
    EXPECT_FALSE(state()->getIsPebbleGoblinsInstelled());

    const int gold0 = gold();
    state()->setIsCheckInstallPreviousVersion(true);
    answerPreviousApp(true);
    frame();
    EXPECT_EQ(gold(), gold0 + javabridge::kPreviousAppAward);
    EXPECT_TRUE(state()->getIsPebbleGoblinsInstelled());
    EXPECT_FALSE(state()->getIsCheckInstallPreviousVersion());
    // Checks the stored copy of the gold as well as the counter. The amount is written out here,
    // so a change of kPreviousAppAward has to be made on this line too: with 200 gold before, both
    // must read 1200.
    EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::scores(ScoreId::gold), 0), gold0 + 1000);

    // The same answer again (the check is asked on every return to the foreground) pays nothing more.
    answerPreviousApp(true);
    frame();
    EXPECT_EQ(gold(), gold0 + javabridge::kPreviousAppAward);
}

TEST_F(BridgeTest, CallbackMayAskTheJavaSideWhichAnswersAtOnce)
{
    desktopjava::install();
    // Makes sure that the change seen after the frame comes from the callback.
    ASSERT_TRUE(state()->getIsFirstStart());
    // The desktop stand-in answers the check on a Java thread before the call returns; the queue must take
    // that push while it is draining.
    MainThreadFunc::shared()->push_back([] { checkIsPreviousAppInstalled(true); });
    // One frame must handle both the question and its answer. If the queue held its lock while
    // running callbacks, the main thread would wait for the Java thread and the Java thread for
    // the lock.
    frame();
    EXPECT_FALSE(state()->getIsFirstStart());
    EXPECT_FALSE(state()->getIsPebbleGoblinsInstelled()) << "a desktop never has the earlier game";
}
