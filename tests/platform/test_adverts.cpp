// The advert protocol end to end on the desktop: the game asks through the activity calls, the stand-in shows
// its placeholder advert over the running scene, and the answers come back through the exports on a Java
// thread and reach the delegates on the main thread.

#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/InputInjector.h"
#include "engine/Jni.h"
#include "engine/KeyCode.h"
#include "engine/MainQueue.h"
#include "engine/MenuItem.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "ml/Config.h"
#include "platform/Adverts.h"
#include "platform/DesktopAdverts.h"
#include "platform/DesktopJavaSide.h"
#include "platform/JavaBridge.h"
#include "platform/MainThreadFunc.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using eng::Jni;

namespace
{

// Records every answer it hears and the thread it heard it on.
struct Listener : AndroidHZProtocol
{
    // Kept in order of arrival. Tests compare the whole vector, so a doubled or stray answer fails
    // them just as an absent one does.
    std::vector<std::string> heard;
    // Overwritten by each answer, so it names the thread of the latest one. Before the first
    // answer it is the default id, which stands for no thread.
    std::thread::id thread;
    void note(const char* what)
    {
        heard.emplace_back(what);
        thread = std::this_thread::get_id();
    }
    void hzAndroidRewardedAdHasBeenClosed() override { note("rewarded closed"); }
    void hzAndroidInterstitialAdHasBeenClosed() override { note("interstitial closed"); }
    void hzAndroidRewardedAdsFailedToShow() override { note("rewarded failed"); }
    void hzAndroidInterstitialdAdsFailedToShow() override { note("interstitial failed"); }
};

// Gives each test a running scene, an installed Java side and its own writable directory, and
// drives the game by stepping frames by hand. Nothing moves between calls to frames, so a test can
// look at the state after a request and before its answer is delivered.
class AdvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread that runs the test also steps the frames, so it has to be the main thread on
        // which delegates are called.
        eng::MainQueue::setMainThread();
        Jni::reset();
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(TD_CONTENT_DIR);
#ifdef TD_GENERATED_DIR
        files->addResourceRoot(TD_GENERATED_DIR);
#endif
        // The resource roots and the writable path are in place before the shared objects reload
        // below, so what they read comes from this test's directory and not from an earlier
        // test's.
        files->setWritablePath(_dir.dir());
        // Drops settings left by an earlier test, such as the advert switch that some tests turn
        // to "no".
        Config::shared()->clear();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        GameState::sharedGameState()->reload();
        // The fuel timer keeps running: far from its next unit, it adds no fuel while a test watches adverts.
        ScoreCounter::shared()->setMoney(ScoreId::fuelTimer, 10000, false);
        director()->reset();
        // Answers queued from the Java thread are run by this during a frame, so it is scheduled
        // anew after the director's reset.
        MainThreadFunc::shared()->schedule();
        _scene = eng::Scene::create();
        director()->runWithScene(_scene.ptr());
        // The scene gets a frame before any advert is asked for, because the advert window is
        // added as a child of the running scene.
        frames(1);
        desktopjava::install();
        frames(1);
        desktopadverts::resetCounts();
    }

    void TearDown() override
    {
        // Touches are ended and a frame is stepped while the scene is still there to receive them;
        // the director is reset only afterwards.
        eng::InputInjector::cancelAllTouches();
        frames(1);
        director()->reset();
        Jni::reset();
        Config::shared()->clear();
        // The file paths are dropped before the reloads below, so the shared objects do not carry
        // this test's saved values into the next one. The directory itself outlives this method,
        // being a member of the fixture.
        eng::FileUtils::getInstance()->resetForTests();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        GameState::sharedGameState()->reload();
    }

    static eng::Director* director()
    {
        return eng::Director::getInstance();
    }
    static void frames(int n)
    {
        director()->stepFrames(n);
    }
    static void seconds(float s)
    {
        // Counts 60 frames to a second. The cast cuts off a fraction, and the extra frame makes up
        // for it: 1.99 seconds is 119.4 frames, cut to 119, and 120 are stepped. The time asked
        // for has therefore passed in full.
        frames(static_cast<int>(s * 60.f) + 1);
    }
    static int fuel()
    {
        return ScoreCounter::shared()->getMoney(ScoreId::fuel);
    }
    static int cap()
    {
        // Tests set the fuel relative to this value instead of a fixed number, so they hold when
        // the cap is tuned.
        return ScoreByTime::shared()->max_fuel();
    }
    static void setFuel(int value)
    {
        ScoreCounter::shared()->setMoney(ScoreId::fuel, value, true);
    }

    // The advert's button, tapped where the player would tap it.
    static void press(const char* name)
    {
        // A failed ASSERT here leaves this helper and not the test that called it, so the test
        // goes on and may report further failures after the first.
        AdvertWindow* window = desktopadverts::current();
        ASSERT_NE(window, nullptr);
        eng::Node* item = window->getChildByPath(std::string("window/menu/") + name);
        ASSERT_NE(item, nullptr);
        // The middle of the item in its own coordinates, turned into a world position: an item of
        // 100 by 40 is tapped at its point 50, 20, wherever the window stands.
        const eng::Size size = item->getContentSize();
        eng::InputInjector::tap(item->convertToWorldSpace(eng::Vec2(size.width / 2, size.height / 2)));
        // This one frame also delivers the answer of an advert that the tap ended. The outcome
        // table below relies on it and compares what was heard without stepping further.
        frames(1);
    }

    static void watchToTheEnd()
    {
        AdvertWindow* window = desktopadverts::current();
        ASSERT_NE(window, nullptr);
        seconds(window->getDuration());
        // Checked before the tap because press also taps a button that is not shown yet; the tap
        // would then do nothing and the failure would surface later, far from its cause.
        ASSERT_TRUE(window->isCloseShown());
        press("close");
    }

    // Skip the advert: the button comes after the delay.
    static void skip()
    {
        AdvertWindow* window = desktopadverts::current();
        ASSERT_NE(window, nullptr);
        // Waits for the delay alone, which is shorter than the advert, so the skip button is up
        // and the close button is not.
        seconds(window->getSkipDelay());
        ASSERT_TRUE(window->isSkipShown());
        press("skip");
    }

    // Declared before the scene, so it is destroyed after it: the directory is still there when
    // the scene is released.
    testsupport::TempDir _dir;
    IntrusivePtr<eng::Scene> _scene;
};

// Depends on the resource roots that SetUp sets, so it gives a meaningful answer only inside a
// test body.
bool hasArt()
{
    return eng::FileUtils::getInstance()->isFileExist("images/platform/advert_window.png");
}

// A macro because GTEST_SKIP returns from the function it stands in: in a helper it would leave
// the helper and the test body would run on. The do-while makes the use a single statement that
// takes a semicolon.
#define REQUIRE_ART()                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        if (!hasArt()) GTEST_SKIP() << "the build made no placeholder art";                                  \
    } while (0)

} // namespace

// ---- The delegate list
// -------------------------------------------------------------------------------------

TEST_F(AdvertTest, OneRemoveUndoesEveryAddAndAGoneDelegateHearsNothing)
{
    Listener twice;
    AndroidHZProtocol::addDelegate(&twice);
    AndroidHZProtocol::addDelegate(&twice);
    // The list keeps duplicates, so a delegate added twice has two entries until one removal takes
    // out both.
    EXPECT_EQ(AndroidHZProtocol::getDelegateList().size(), 2u);
    AndroidHZProtocol::removeDelegate(&twice);
    EXPECT_TRUE(AndroidHZProtocol::getDelegateList().empty());

    // A delegate destroyed before the answer arrives leaves the list by itself.
    Listener kept;
    AndroidHZProtocol::addDelegate(&kept);
    {
        // The inner scope destroys this delegate before the answer below is raised, while its
        // entry was still in the list.
        Listener gone;
        AndroidHZProtocol::addDelegate(&gone);
    }
    // The export is called directly, without an advert, so this test needs no art. The delegates
    // still hear it only after the frame.
    hzInterstitialAdHasBeenClosed();
    frames(1);
    EXPECT_EQ(kept.heard, (std::vector<std::string>{"interstitial closed"}));
    EXPECT_TRUE(twice.heard.empty());
    AndroidHZProtocol::removeDelegate(&kept);
}

TEST_F(AdvertTest, ADelegateRemovedByAnEarlierOneInTheSamePassIsSkipped)
{
    // Takes another delegate off the list while the answer is being handed round, which is the
    // case where a walk over a plain copy of the list would call a delegate already removed.
    struct Remover : Listener
    {
        AndroidHZProtocol* other = nullptr;
        void hzAndroidRewardedAdsFailedToShow() override
        {
            // Records the answer first, so the test can tell that the removal ran.
            Listener::hzAndroidRewardedAdsFailedToShow();
            AndroidHZProtocol::removeDelegate(other);
        }
    };
    Remover first;
    Listener second;
    first.other = &second;
    // The order of adding matters: the remover has to be called before its victim, or the victim
    // would already have heard the answer.
    AndroidHZProtocol::addDelegate(&first);
    AndroidHZProtocol::addDelegate(&second);
    hzRewardedAdsFailedToShow();
    frames(1);
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_TRUE(second.heard.empty());
    AndroidHZProtocol::removeDelegate(&first);
}

// ---- The stand-in's answers
// --------------------------------------------------------------------------------

TEST_F(AdvertTest, AnswersComeFromAJavaThreadAndReachDelegatesOnTheNextFrame)
{
    REQUIRE_ART();
    Listener listener;
    AndroidHZProtocol::addDelegate(&listener);
    androidHzShowInterstitialVideoAds();
    AdvertWindow* window = desktopadverts::current();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParent(), _scene.ptr());
    seconds(window->getDuration());
    ASSERT_TRUE(window->isCloseShown());
    // Ended by a direct call and not by a tap, because press steps a frame, and that frame would
    // deliver the answer before the checks below could see it still waiting.
    window->end(AdvertWindow::Outcome::finished);
    EXPECT_TRUE(listener.heard.empty()) << "the answer waits for the main thread's next frame";
    EXPECT_EQ(MainThreadFunc::shared()->pendingCount(), 1u);
    frames(1);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"interstitial closed"}));
    EXPECT_EQ(listener.thread, std::this_thread::get_id());
    // Looks through the recorded Java calls for the export's name. Without this check, an answer
    // that took a shortcut to the delegates would pass as well.
    const bool exported = [&]
    {
        for (const auto& call : Jni::calls())
            if (call.methodName == adverts::kInterstitialClosed) return true;
        return false;
    }();
    EXPECT_TRUE(exported) << "the answer went through the activity's export";
    AndroidHZProtocol::removeDelegate(&listener);
}

TEST_F(AdvertTest, EachOutcomeAnswersAsAnAdNetworkWould)
{
    REQUIRE_ART();
    struct Case
    {
        const char* name;
        bool rewarded;
        // 0 watched, 1 skipped, 2 no fill (switched off), 3 failed (another advert on screen)
        int outcome;
        const char* heard;
    };
    const Case cases[] = {
        {"rewarded watched", true, 0, "rewarded closed"},
        {"rewarded skipped", true, 1, "rewarded failed"},
        {"rewarded no fill", true, 2, "rewarded failed"},
        {"rewarded failed", true, 3, "rewarded failed"},
        {"interstitial watched", false, 0, "interstitial closed"},
        {"interstitial skipped", false, 1, "interstitial closed"},
        {"interstitial no fill", false, 2, "interstitial failed"},
        {"interstitial failed", false, 3, "interstitial failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set for each case, so the "no" of one no-fill case does not reach the case after it.
        Config::shared()->set(desktopadverts::kSwitch, c.outcome == 2 ? "no" : "yes");
        // Null except in the failed cases, where it keeps hold of the advert that occupies the
        // screen, so it can be compared and ended later.
        IntrusivePtr<AdvertWindow> blocking;
        if (c.outcome == 3)
        {
            androidHzShowInterstitialVideoAds();
            blocking = desktopadverts::current();
            ASSERT_NE(blocking, nullptr);
        }
        Listener listener;
        AndroidHZProtocol::addDelegate(&listener);
        // Taken after the blocking advert was asked for, so the differences below cover this
        // case's request alone.
        const auto before = desktopadverts::counts();
        c.rewarded ? androidHzShowRewardedVideoAds() : androidHzShowInterstitialVideoAds();
        if (c.outcome == 0) watchToTheEnd();
        if (c.outcome == 1) skip();
        if (c.outcome >= 2)
        {
            // One check serves two cases: with no fill, blocking is null and nothing may be on
            // screen; with a failure, the earlier advert must still be the current one.
            EXPECT_EQ(desktopadverts::current(), blocking.ptr()) << "no new advert on screen";
            // The two helpers above step their own frames; a refused request has had none yet, so
            // its answer is still queued.
            frames(1);
        }
        EXPECT_EQ(listener.heard, (std::vector<std::string>{c.heard}));
        const auto after = desktopadverts::counts();
        EXPECT_EQ(after.noFill - before.noFill, c.outcome == 2 ? 1 : 0);
        EXPECT_EQ(after.failed - before.failed, c.outcome == 3 ? 1 : 0);
        AndroidHZProtocol::removeDelegate(&listener);
        // The listener is already off the list, since ending the blocking advert raises an
        // interstitial answer of its own. The frame that follows delivers that answer now, before
        // the next case adds its listener.
        if (blocking) blocking->end(AdvertWindow::Outcome::skipped);
        frames(1);
        EXPECT_EQ(desktopadverts::current(), nullptr);
    }
}

TEST_F(AdvertTest, TheSkipButtonComesAfterItsDelayAndTheCloseButtonAtTheEnd)
{
    REQUIRE_ART();
    androidHzShowRewardedVideoAds();
    AdvertWindow* window = desktopadverts::current();
    ASSERT_NE(window, nullptr);
    // With a delay as long as the advert there would be no moment at which skip is shown and close
    // is not.
    ASSERT_LT(window->getSkipDelay(), window->getDuration());
    EXPECT_FALSE(window->isSkipShown());
    EXPECT_FALSE(window->isCloseShown());
    // A tap where the skip button will be does nothing yet, and reaches nothing below.
    press("skip");
    EXPECT_EQ(desktopadverts::current(), window);

    // Stops a few frames short of the delay. With a delay of 5 seconds this steps 294 frames, and
    // the press above stepped one, which makes 295 of 300. The 12 that follow reach 307, just past
    // it.
    frames(static_cast<int>(window->getSkipDelay() * 60.f) - 6);
    EXPECT_FALSE(window->isSkipShown()) << "just before the delay";
    frames(12);
    EXPECT_TRUE(window->isSkipShown());
    EXPECT_FALSE(window->isCloseShown());
    seconds(window->getDuration() - window->getSkipDelay());
    EXPECT_FALSE(window->isSkipShown()) << "a finished advert is closed, not skipped";
    EXPECT_TRUE(window->isCloseShown());
    press("close");
    EXPECT_EQ(desktopadverts::current(), nullptr);
}

TEST_F(AdvertTest, TheSceneBelowHearsNoTouchOrKeyWhileTheAdvertIsOnScreen)
{
    REQUIRE_ART();
    // A full-screen catcher under the advert, listening for touches and keys.
    IntrusivePtr<eng::Sprite> below = eng::Sprite::create();
    _scene->addChild(below.ptr());
    IntrusivePtr<eng::Node> child = eng::Node::create();
    below->addChild(child.ptr());
    int touches = 0, keys = 0;
    auto* touch = eng::EventListenerTouchOneByOne::create();
    // Returning true claims the touch, as a full-screen button of the game would.
    touch->onTouchBegan = [&](eng::Touch*, eng::Event*)
    {
        ++touches;
        return true;
    };
    auto* key = eng::EventListenerKeyboard::create();
    key->onKeyReleased = [&](eng::KeyCode, eng::Event*) { ++keys; };
    auto* dispatcher = director()->getEventDispatcher();
    // The touch listener hangs on the sprite and the key listener on its child, so the advert has
    // to silence nodes at more than one depth.
    dispatcher->addEventListenerWithSceneGraphPriority(touch, below.ptr());
    dispatcher->addEventListenerWithSceneGraphPriority(key, child.ptr());
    // A node paused by its own code stays unheard after the advert.
    IntrusivePtr<eng::Node> paused = eng::Node::create();
    below->addChild(paused.ptr());
    int pausedKeys = 0;
    auto* pausedKey = eng::EventListenerKeyboard::create();
    pausedKey->onKeyReleased = [&](eng::KeyCode, eng::Event*) { ++pausedKeys; };
    dispatcher->addEventListenerWithSceneGraphPriority(pausedKey, paused.ptr());
    // Paused before the advert appears, so an advert that simply resumed every node below it on
    // closing would wake this one too.
    paused->pause();
    frames(1);

    androidHzShowInterstitialVideoAds();
    AdvertWindow* window = desktopadverts::current();
    ASSERT_NE(window, nullptr);
    eng::InputInjector::tap(eng::Vec2(20.f, 20.f));
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    frames(1);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, 0) << "the back key does not reach the game under the advert";
    EXPECT_TRUE(below->isRunning()) << "nothing below is sent an exit";
    skip();
    eng::InputInjector::tap(eng::Vec2(20.f, 20.f));
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    frames(1);
    // One touch and not two: the tap on the skip button itself did not fall through to the sprite
    // either.
    EXPECT_EQ(touches, 1) << "the game hears again once the advert is gone";
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(pausedKeys, 0);
}

// ---- Fuel for a rewarded video
// -----------------------------------------------------------------------------

TEST_F(AdvertTest, ARewardedVideoWatchedToTheEndPaysTheFuelOnce)
{
    REQUIRE_ART();
    ASSERT_GE(cap(), 3);
    // With a cap of 30 the fuel is 28, and a reward of 10 has room for 2, which is the credit that
    // the callback expects.
    setFuel(cap() - 2);
    adverts::RewardedFuelVideo video;
    int done = 0;
    video.setDone(
        [&](bool rewarded, int credited)
        {
            ++done;
            EXPECT_TRUE(rewarded);
            EXPECT_EQ(credited, 2);
        });
    ASSERT_TRUE(video.request(10, true));
    EXPECT_FALSE(video.request(10, true)) << "one request at a time";
    watchToTheEnd();
    frames(1);
    EXPECT_EQ(fuel(), cap()) << "fuel 2 below the cap and a reward of 10 fill the tank";
    EXPECT_EQ(done, 1);
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 1);
    // Read from the user data and not from the counter, so it shows that the payment was written
    // and not just held in memory.
    EXPECT_EQ(UserData::shared()->get<int>("scores_3", 0), cap()) << "the fuel is saved";

    // The same answer again (the Java side repeating itself) pays nothing more.
    setFuel(cap() - 5);
    hzRewardedAdHasBeenClosed();
    frames(1);
    EXPECT_EQ(fuel(), cap() - 5);
    EXPECT_EQ(video.getPaidCount(), 1);
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 1);

    // The saved state holds the watched advert after a restart.
    GameState::sharedGameState()->reload();
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 1);
}

TEST_F(AdvertTest, SkippedFailedAndUnfilledVideosPayNothingAndTheGameGoesOn)
{
    REQUIRE_ART();
    // Well below the cap, so any payment made by mistake would change the number.
    setFuel(1);
    adverts::RewardedFuelVideo video;
    std::vector<bool> answers;
    video.setDone([&](bool rewarded, int) { answers.push_back(rewarded); });

    ASSERT_TRUE(video.request(10, true));
    skip();
    frames(1);

    Config::shared()->set(desktopadverts::kSwitch, "no");
    ASSERT_TRUE(video.request(10, true)) << "the skipped request is settled";
    frames(1);
    Config::shared()->set(desktopadverts::kSwitch, "yes");

    // Another advert on screen: this one fails to show.
    androidHzShowInterstitialVideoAds();
    // The request is accepted although the advert cannot be shown; the failure comes later, as an
    // answer like the others.
    ASSERT_TRUE(video.request(10, true));
    frames(1);
    ASSERT_NE(desktopadverts::current(), nullptr);
    desktopadverts::current()->end(AdvertWindow::Outcome::finished);
    frames(1);

    // One answer for each of the three requests. The interstitial ended above has added none.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(fuel(), 1);
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 0);
    EXPECT_FALSE(video.isWaiting());
    EXPECT_EQ(desktopadverts::current(), nullptr);
    EXPECT_TRUE(_scene->isRunning());
}

TEST_F(AdvertTest, AVideoForAnyRewardTellsOnceWhetherItWasWatched)
{
    REQUIRE_ART();
    std::vector<bool> answers;
    auto record = [&answers](bool rewarded) { answers.push_back(rewarded); };
    adverts::requestRewardedVideo(record);
    // Refused before any frame is stepped, so this answer is the callback's first, ahead of the
    // one for the request made earlier.
    adverts::requestRewardedVideo(record);
    EXPECT_EQ(answers, (std::vector<bool>{false})) << "a second request while one waits is refused at once";
    watchToTheEnd();
    frames(1);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 1);
    // A repeated answer reaches no finished request.
    hzRewardedAdHasBeenClosed();
    frames(1);
    EXPECT_EQ(answers.size(), 2u);

    adverts::requestRewardedVideo(record);
    skip();
    frames(1);
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
    // A skipped video leaves the count of watched adverts as it was.
    EXPECT_EQ(GameState::sharedGameState()->getCountWatchAds(), 1);
}

TEST_F(AdvertTest, FuelRuleOfTheRewardedVideo)
{
    struct Case
    {
        const char* name;
        int fuelBelowCap; // negative: above the cap
        int reward;
        int credited;
        bool message;
    };
    const Case cases[] = {
        {"two below the cap", 2, 10, 2, false},
        {"far below the cap", 8, 3, 3, false},
        {"no reward named counts as ten", 10, 0, 10, false},
        {"at the cap", 0, 10, 0, true},
        {"above the cap", -4, 10, 0, true},
    };
    // The largest distance in the table is ten, so a smaller cap would ask for negative fuel.
    ASSERT_GE(cap(), 10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorded messages are shared by all cases; without this, a message from one case
        // would be counted in the next.
        eng::messageBoxes().clear();
        // A negative distance puts the fuel above the cap: -4 gives cap() + 4. Such fuel is
        // neither topped up nor cut back, as the check against before shows.
        setFuel(cap() - c.fuelBelowCap);
        const int before = fuel();
        EXPECT_EQ(adverts::creditFuel(c.reward), c.credited);
        EXPECT_EQ(fuel(), before + c.credited);
        EXPECT_EQ(eng::messageBoxes().size(), c.message ? 1u : 0u);
        if (c.message && !eng::messageBoxes().empty())
        {
            EXPECT_NE(eng::messageBoxes().front().text, "fuel_not_incremented") << "the text, not its key";
        }
    }
}
