// The game's services: how a node reaches those of its scene, what a service not built yet does, what the app
// builds, and the speed changes the battle interface passes to a live auto player.

#include "BattleTestSupport.h"
#include "SceneTestSupport.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "app/AppServices.h"
#include "app/ApplicationShell.h"

#include "engine/Diagnostics.h"
#include "engine/Layer.h"
#include "engine/Node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// The checks compare addresses, because a node must reach the very object the scene was given and
// not one that merely answers alike.
TEST(GameServices, ANodeReachesTheServicesOfTheNearestSceneThatHoldsThem)
{
    testsupport::Sandbox sandbox;
    auto services = testservices::none();
    IntrusivePtr<eng::Layer> main(eng::Layer::create());
    IntrusivePtr<SmartScene> scene = scenetest::ServicedScene::create(main.ptr(), services);
    ASSERT_TRUE(scene);
    // Neither of these two nodes holds services, so the search from the lower one has to climb
    // past its parent and the layer.
    eng::Node* deep = eng::Node::create();
    eng::Node* middle = eng::Node::create();
    middle->addChild(deep);
    main->addChild(middle);
    EXPECT_EQ(&servicesOf(deep), services.get());
    EXPECT_EQ(&servicesOf(scene.ptr()), services.get());

    // A battle layer without a battle scene holds none of its own: the search goes on above it.
    IntrusivePtr<GameLayer> layer = GameLayer::create(nullptr, nullptr);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->heldServices(), nullptr);
    main->addChild(layer.ptr());
    EXPECT_EQ(&servicesOf(layer.ptr()), services.get());

    // Outside any such scene, or with no node at all: the services of nothing built.
    IntrusivePtr<eng::Node> alone(eng::Node::create());
    EXPECT_EQ(&servicesOf(alone.ptr()), GameServices::unbuilt().get());
    EXPECT_EQ(&servicesOf(nullptr), GameServices::unbuilt().get());
}

// In a process of its own: the lines are once per process.
void callEveryUnbuiltServiceTwice()
{
    // The capture starts before the first call. Each line comes once per process, so one logged
    // earlier would be missed for good.
    eng::LogCapture log;
    GameServices& none = *GameServices::unbuilt();
    // The second round shows that the answers stay the same and that no service logs again.
    for (int i = 0; i < 2; ++i)
    {
        // Each check has its own exit code, 10 to 21, because a failed expectation in a child
        // process would not reach the parent test; the exit status tells which check failed.
        if (none.dispatchTutorial("level0_enter")) std::exit(10);
        if (none.levelPay(0, GameMode::normal).amount != 0) std::exit(11);
        if (none.awardGold(0, 3, GameMode::normal) != 0) std::exit(12);
        // The answer depends on the second argument, 3 stars for 1 and none for 2, so both are
        // asked.
        if (none.maxStars(0, 1) != 3 || none.maxStars(0, 2) != 0) std::exit(13);
        if (none.createShop(nullptr, true, false, false, false)) std::exit(14);
        if (none.isConnected() || none.gameBet() != 0 || !none.playerNickname().empty()) std::exit(15);
        if (none.createPopup("?", "OK", "NO", nullptr)) std::exit(16);
        if (none.isBattleAvailable() || none.createBattleScene(0, GameMode::normal, false)) std::exit(17);
        if (none.isMapPresent() || none.mapSelectedLevel() != -1) std::exit(18);
        // The callback must not have run by the time the call returns; the flag is captured by
        // reference to show it.
        bool answered = false;
        none.share("facebook", [&answered](bool) { answered = true; });
        if (answered) std::exit(19);
    }
    // One line per service, each naming the service and what the game does instead.
    const char* const told[] = {"tutorials: not built yet; no tutorial is shown",
                                "level parameters: not built yet;",
                                "level stars: not built yet;",
                                "shop: not built yet; no shop window opens",
                                "online connector: not built yet;",
                                "popup window: not built yet;",
                                "battle scene: not built yet; no battle can start",
                                "campaign map: not built yet;",
                                "sharing: not built yet;"};
    for (const char* line : told)
        if (log.count(line) != 1) std::exit(20);
    // Fourteen methods were called but only these nine lines may exist, so methods of one service
    // share a line and nothing else is logged.
    if (log.lines().size() != std::size(told)) std::exit(21);
    std::exit(0);
}

TEST(GameServicesDeathTest, AServiceNotBuiltYetLogsOnceAndAnswersAsTheGameDoesWithoutIt)
{
    // The threadsafe style starts the test program afresh for the child. A plain fork would
    // inherit the lines this process has already logged, and the child would then miss them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(callEveryUnbuiltServiceTwice(), ::testing::ExitedWithCode(0), "");
}

class AppServicesTest : public battletest::BattleSceneEnv
{
};

TEST_F(AppServicesTest, TheAppBuildsTheBattleWithItselfAsItsServicesAndThePopupWindow)
{
    ApplicationShell shell;
    std::shared_ptr<AppServices> app = shell.services();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->isBattleAvailable());
    IntrusivePtr<eng::Scene> built = app->createBattleScene(0, GameMode::normal, false);
    // The services return a plain scene, so the cast also checks that a real battle scene was
    // built.
    auto* battle = dynamic_cast<GameScene*>(built.ptr());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->sharedServices(), app) << "the scene passes the same services on";
    EXPECT_EQ(&battle->getGameLayer()->services(), app.get());
    eng::Director::getInstance()->runWithScene(built.ptr());
    step(1);

    IntrusivePtr<eng::Layer> popup = app->createPopup("Question?", "OK", "NO", battle->getGameLayer());
    EXPECT_TRUE(popup) << "the platform's popup window";
}

TEST_F(AppServicesTest, ASpeedChangeInBattleBecomesTheLiveAutoPlayersRate)
{
    sandbox.config("allowAllDevicesToTest", "yes");
    DebugIDs::shared()->setTestModeActive(true);
    ASSERT_TRUE(startScene());
    IntrusivePtr<AutoPlayer> player = AutoPlayer::create(false, true, 1, false, testservices::none());
    ASSERT_TRUE(player);
    player->retain();
    // With its callbacks unscheduled, the player does not act on the frames that the keys below
    // may run; only its rate is watched.
    eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(player.ptr());
    key(eng::KeyCode::KEY_5);
    EXPECT_FLOAT_EQ(player->getRate(), 5.f);
    // Going from 5 back to 1 shows that a key replaces the rate instead of multiplying or only
    // raising it.
    key(eng::KeyCode::KEY_1);
    EXPECT_FLOAT_EQ(player->getRate(), 1.f);
    player->stop();
}

} // namespace
