#pragma once
// Shared by the tower menu and HUD widget tests, on the test sandbox: the battle fixtures as the resource
// root with the HUD fixtures (layouts, towers, bonus items) and the scratch folder searched first, the
// build's placeholder art behind them, a headless view of 1136 by 639 design points, and a battle that runs
// headless in a plain scene through the director. Widgets are added to the scene over the battle layer and
// pressed with injected taps.

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/Scroller.h"

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/InputInjector.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace hudtest
{

inline const eng::Size kDesign{1136.f, 639.f};
inline constexpr float kFrame = 1.f / 60.f;

inline std::string battleFixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/battle/";
}
inline std::string hudFixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/hud/";
}

inline bool hasGeneratedArt()
{
#ifdef TD_GENERATED_DIR
    return std::filesystem::exists(std::string(TD_GENERATED_DIR) + "/images/gamescene/menutower/upgrade.png");
#else
    return false;
#endif
}

inline int money()
{
    return ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
}
inline void setMoney(int value)
{
    ScoreCounter::shared()->setMoney(ScoreId::battleMoney, value, false);
}

class HudEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasGeneratedArt()) GTEST_SKIP() << "the placeholder art of the build is missing";
        sandbox.resources(battleFixtures());
        sandbox.addGeneratedArt();
        sandbox.searchPaths({_scratch.dir(), hudFixtures(), ""});
        sandbox.headlessView(kDesign);

        sandbox.clearConfig();
        sandbox.configs({{"isometricValue", "1.5"},
                         {"levelMapSize", "1024x768"},
                         {"useHero", "no"},
                         {"useBoughtLevelScoresOnEveryLevel", "no"},
                         {"resourceGameSceneFolder", "images/gamescene/"},
                         {"instanttowerbuild", "no"},
                         {"useDialogs", "no"},
                         {"desertBuild", "yes"},
                         {"scrollerEnabled", "no"}});
        resetIsometricValue();
        mlTowersInfo::shared()->load("ini/towers.xml");
    }

    void TearDown() override
    {
        // The fixtures have no language packs: leave the shipped ones loaded for the tests that follow.
        sandbox.resources(TD_CONTENT_DIR);
        sandbox.searchPaths({""});
        Language::shared()->load();
    }

    // A one-off content file, found before every fixture (path relative to the resource root).
    void writeContent(const std::string& relative, const std::string& text) { sandbox.write(relative, text); }

    // The fixture level in the mode, its layer in a running scene (stepped once).
    void startBattle(GameMode mode = GameMode::normal)
    {
        board = GameBoard::create();
        layer = GameLayer::create(nullptr, board);
        ASSERT_TRUE(layer);
        board->setLayer(layer);
        board->loadLevel(0, mode);
        scene = eng::Scene::create();
        scene->addChild(layer);
        eng::Director::getInstance()->runWithScene(scene);
        eng::Director::getInstance()->mainLoopStep(0.f);
    }

    // A widget over the battle, as the interface holds them.
    void addWidget(eng::Node* node, int z = 999999) { scene->addChild(node, z); }

    static void step(int frames) { testsupport::Sandbox::step(frames); }
    static void stepSeconds(float seconds) { testsupport::Sandbox::stepSeconds(seconds); }

    static eng::Vec2 worldOf(const eng::Node* node)
    {
        return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                                 : node->getPosition();
    }
    static void tap(const eng::Node* node) { eng::InputInjector::tap(worldOf(node)); }
    // A map point as the screen shows it.
    eng::Vec2 screenOf(const eng::Vec2& mapPoint) const
    {
        return layer->getMainLayer()->convertToWorldSpace(mapPoint);
    }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& _scratch = sandbox.scratch;
    testsupport::TempDir& _writable = sandbox.writable;

    IntrusivePtr<GameBoard> board;
    IntrusivePtr<GameLayer> layer;
    eng::Scene* scene = nullptr;
};

} // namespace hudtest
