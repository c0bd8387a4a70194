// The platform's services reached the way the game reaches them: the adverts through the battle's pause and
// result paths on the desktop stand-in, and the achievements of a real battle kept in the desktop's account
// across a restart of the game.

#include "BattleWindowsSupport.h"

#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/AppServices.h"
#include "app/PlatformServices.h"
#include "engine/InputInjector.h"
#include "engine/Jni.h"
#include "engine/KeyCode.h"
#include "platform/DesktopAdverts.h"
#include "platform/DesktopGameServices.h"
#include "platform/DesktopJavaSide.h"
#include "platform/GameServicesStore.h"
#include "platform/PlayServises.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{

using namespace battlewindowstest;
namespace fs = std::filesystem;

class BattleAdvertsTest : public BattleWindowsTest
{
protected:
    void SetUp() override
    {
        BattleWindowsTest::SetUp();
        // GTEST_SKIP returns only from the function it stands in, so without this line the set-up
        // would go on after the base class had skipped the test.
        if (IsSkipped()) return;
        eng::Jni::reset();
        desktopjava::install();
        installPlatformServices();
        // The battle asks for its adverts as the application's services do.
        auto app = std::make_shared<AppServices>();
        // Each lambda holds its own shared pointer, so the AppServices object lives as long as the
        // hooks do, although the local one ends with SetUp.
        services->hooks.showAdOnPause = [app] { app->showAdOnPause(); };
        services->hooks.showInterstitial = [app] { app->showInterstitial(); };
        SceneSandbox::frames(1);
        // Counted from here, so whatever the set-up's own frame asked for stays out of a test's
        // numbers.
        desktopadverts::resetCounts();
    }

    void TearDown() override
    {
        // The battle's side is taken down first, while Jni and PlayServises are still in place for
        // it.
        BattleWindowsTest::TearDown();
        eng::Jni::reset();
        PlayServises::reset();
    }

    // The first two switches are "yes" or "no" strings in Config; unshowad is a number in the
    // player's data, and the cases below expect 1 to hold adverts back.
    static void settings(bool useAds, bool inPause, int unshowad)
    {
        Config::shared()->set("useAds", useAds ? "yes" : "no");
        Config::shared()->set("showAdInPause", inPause ? "yes" : "no");
        UserData::shared()->write<int>(UserDataKey::unshowAd, unshowad);
    }

    // A result to hand straight to the result window, so no battle has to be fought to its end.
    static FinishLevelParams won()
    {
        FinishLevelParams params;
        params.score = 345;
        params.livesLeft = 12;
        params.livesStart = 20;
        params.stars = 2;
        params.wavesFinished = 3;
        return params;
    }
};

} // namespace

TEST_F(BattleAdvertsTest, ThePauseShowsAnAdvertOnlyWhenEverySwitchAllowsIt)
{
    struct Case
    {
        bool useAds;
        bool inPause;
        int unshowad;
        bool shown;
    };
    // Each row after the first changes one switch of the first, so a failing row names the switch
    // that was ignored.
    const Case cases[] = {
        {true, true, 0, true},
        {false, true, 0, false},
        {true, false, 0, false},
        {true, true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "useAds " << c.useAds << ", showAdInPause " << c.inPause
                                        << ", unshowad " << c.unshowad);
        settings(c.useAds, c.inPause, c.unshowad);
        ASSERT_TRUE(startBattle());
        battle->openPause(nullptr);
        SceneSandbox::frames(1);
        GamePauseLayer* pause = topChild<GamePauseLayer>(battle.ptr());
        ASSERT_NE(pause, nullptr);
        AdvertWindow* advert = desktopadverts::current();
        EXPECT_EQ(advert != nullptr, c.shown);
        if (advert)
        {
            EXPECT_EQ(advert->getParent(), battle.ptr()) << "over the battle and its pause window";
            EXPECT_FALSE(advert->isRewarded());
            // The half second after the key gives a pause that did hear it time to close, so
            // finding it still there means something.
            eng::InputInjector::keyTap(eng::KeyCode::BACK);
            SceneSandbox::step(0.5f);
            EXPECT_EQ(battle->getPauseLayer(), pause)
                << "the back key does not reach the pause under the advert";
            // A whole skip delay comes on top of the half second above, so the tap falls after the
            // delay has run out.
            SceneSandbox::step(advert->getSkipDelay());
            SceneSandbox::tap(advert->getChildByPath("window/menu/skip"));
            SceneSandbox::frames(1);
            EXPECT_EQ(desktopadverts::current(), nullptr);
            eng::InputInjector::keyTap(eng::KeyCode::BACK);
            SceneSandbox::step(0.5f);
            EXPECT_EQ(battle->getPauseLayer(), nullptr) << "the pause hears the back key again";
        }
        EXPECT_EQ(battle->getChildByName(AdvertWindow::kName), nullptr);
        // The director and the pool let go of their objects before the fixture's handle does, so
        // the next row begins with a new battle.
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        battle = nullptr;
    }
}

TEST_F(BattleAdvertsTest, TheResultWindowIsFollowedByAnInterstitialUnlessAdvertsAreOff)
{
    struct Case
    {
        bool useAds;
        int unshowad;
        bool standIn;
        bool shown;
    };
    const Case cases[] = {
        {true, 0, true, true},
        {true, 1, true, false},
        {false, 0, true, false},
        // The stand-in switched off: asked for, no fill, nothing on screen.
        {true, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "useAds " << c.useAds << ", unshowad " << c.unshowad << ", stand-in " << c.standIn);
        // showAdInPause is off in each row, so an advert here does not depend on the pause's
        // switch.
        settings(c.useAds, false, c.unshowad);
        Config::shared()->set(desktopadverts::kSwitch, c.standIn ? "yes" : "no");
        desktopadverts::resetCounts();
        ASSERT_TRUE(startBattle());
        GameLayer* layer = battle->getGameLayer();
        layer->getParamCollection().set("levelstatistic_type", "VictoryMenu");
        layer->openStatisticWindow(won());
        SceneSandbox::frames(1);
        // Held by a counted pointer, so the window can still be asked for its parent below even if
        // something has closed it.
        IntrusivePtr<VictoryMenu> window(topChild<VictoryMenu>(battle.ptr()));
        ASSERT_NE(window, nullptr) << "the result window opens whatever the adverts do";
        AdvertWindow* advert = desktopadverts::current();
        EXPECT_EQ(advert != nullptr, c.shown);
        EXPECT_EQ(desktopadverts::counts().noFill, c.useAds && !c.unshowad && !c.standIn ? 1 : 0);
        if (advert)
        {
            eng::InputInjector::keyTap(eng::KeyCode::BACK);
            SceneSandbox::step(0.5f);
            EXPECT_EQ(running(), battle.ptr()) << "the back key does not reach the result under the advert";
            SceneSandbox::step(advert->getDuration());
            SceneSandbox::tap(advert->getChildByPath("window/menu/close"));
            SceneSandbox::frames(1);
            EXPECT_EQ(desktopadverts::current(), nullptr);
        }
        ASSERT_NE(window->getParent(), nullptr) << "the result window is still up";
        SceneSandbox::step(2.5f);
        SceneSandbox::tap(getNodeByPath(window.ptr(), "menu/close"));
        SceneSandbox::step(0.5f);
        EXPECT_EQ(running(), base) << "and leaves the battle as always";
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        battle = nullptr;
    }
}

// ---- A real battle's achievements in the account
// -------------------------------------------------------------------

#ifdef TD_TDGAME_EXE
namespace
{

// The paths are quoted for the shell, while args is left bare so that it splits into separate
// options. Output and errors go to the log, and input comes from /dev/null so the game cannot wait
// for a terminal. Returns the exit status, or -1 if the command did not exit normally.
int runGame(const fs::path& writable, const std::string& args, const fs::path& log)
{
    const std::string cmd = "'" + std::string(TD_TDGAME_EXE) + "' --headless --writable '" +
                            writable.string() + "' --resources '" + TD_CONTENT_DIR + "' " + args + " > '" +
                            log.string() + "' 2>&1 < /dev/null";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The achievement progress in the player's own file.
std::map<std::string, int> progressInUserData(const fs::path& writable)
{
    std::map<std::string, int> progress;
    pugi::xml_document doc;
    // A missing or unreadable file gives an empty map, which the test's check for progress turns
    // into a failure.
    if (!doc.load_file((writable / UserData::kFileName).c_str())) return progress;
    for (pugi::xml_node entry : doc.document_element().children())
    {
        const std::string name = entry.name();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind("ach_", 0) == 0) progress[name] = entry.attribute("value").as_int();
    }
    return progress;
}

} // namespace

TEST(GameServicesAccount, TheAchievementsOfABattleAreInTheAccountAfterARestart)
{
    testsupport::TempDir writable;
    testsupport::TempDir logs;
    ASSERT_EQ(runGame(writable.path(), "--autoplay --level 0 --speed 8 --frames 4000 --seed 1",
                      logs.path() / "battle"),
              0)
        << testsupport::readFile(logs.path() / "battle");
    const std::map<std::string, int> progress = progressInUserData(writable.path());
    ASSERT_FALSE(progress.empty()) << "the battle moved some achievements";

    // The store is local to the lambda, so it is gone before the game runs again, and the second
    // call reads the file afresh.
    auto account = [&]
    {
        std::map<std::string, int64_t> steps;
        GameServicesStore store((writable.path() / desktopgameservices::kDatabaseFile).string());
        // An ASSERT would not compile here, because it returns nothing and this lambda returns a
        // value.
        EXPECT_TRUE(store.open());
        for (const auto& a : store.achievements())
            steps[a.id] = a.steps;
        auto player = store.player();
        return std::make_pair(steps, player ? player->id : std::string());
    };
    const auto [steps, player] = account();
    EXPECT_FALSE(player.empty());
    for (const auto& [name, value] : progress)
    {
        SCOPED_TRACE(name);
        // An achievement absent from the account counts as 0, so an entry of 0 in the player's
        // file needs no row in the account.
        EXPECT_EQ(steps.count(name) ? steps.at(name) : 0, value)
            << "the account holds what the player's file does";
    }

    // The game starts again on the same desktop: the same player, nothing counted twice.
    ASSERT_EQ(runGame(writable.path(), "--frames 60", logs.path() / "again"), 0);
    // Whole maps are compared, so an added or lost achievement fails just as a changed step count
    // does.
    const auto [stepsAgain, playerAgain] = account();
    EXPECT_EQ(playerAgain, player);
    EXPECT_EQ(stepsAgain, steps);
}
#endif
