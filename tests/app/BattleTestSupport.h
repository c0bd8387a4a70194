#pragma once
// Shared by the battle screen tests, on the test sandbox: the battle fixtures as the resource root with the
// shipped content and the build's placeholder art behind them, the battle screen fixtures and the scratch
// folder searched first, a headless view of 1136 by 639 design points with a map of the same size (map points
// are screen points), the app's services, and the whole battle scene run through the director. Input goes in
// through the engine's input injector: taps and drags at screen points, key presses.

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ImageManager.h"
#include "ml/Scroller.h"
#include "ml/macroses.h"

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/InputInjector.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include "support/Sandbox.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace battletest
{

inline const eng::Size kDesign{1136.f, 639.f};
inline constexpr float kFrame = 1.f / 60.f;

inline std::string battleFixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/battle/";
}
inline std::string sceneFixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/gamescene/";
}

inline bool hasGeneratedArt()
{
#ifdef TD_GENERATED_DIR
    return std::filesystem::exists(std::string(TD_GENERATED_DIR) + "/images/gamescene/button_desant_2.png");
#else
    return false;
#endif
}

inline int counter(unsigned index)
{
    return ScoreCounter::shared()->getMoney(index);
}
inline void setCounter(unsigned index, int value)
{
    ScoreCounter::shared()->setMoney(index, value, false);
}

// The world point of a node's position (what a tap on it hits).
inline eng::Vec2 worldOf(const eng::Node* node)
{
    return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                             : node->getPosition();
}

class BattleSceneEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasGeneratedArt()) GTEST_SKIP() << "the placeholder art of the build is missing";
        sandbox.resources(battleFixtures(), {TD_CONTENT_DIR});
        sandbox.addGeneratedArt();
        sandbox.searchPaths({_scratch.dir(), sceneFixtures(), ""});
        sandbox.headlessView(kDesign);

        sandbox.clearConfig();
        sandbox.configs({
            {"isometricValue", "1.5"},
            {"levelMapSize", "1136x639"},
            {"useHero", "no"},
            {"minLevelHero", "0"},
            {"speedRate", "2"},
            {"useRateSpeedButton", "yes"},
            {"resourceGameSceneFolder", "images/gamescene/"},
            {"scrollerEnabled", "no"},
            {"instanttowerbuild", "no"},
            {"useDialogs", "no"},
            {"desertBuild", "yes"},
            {"useFuel", "no"},
            {"useAds", "no"},
            {"useBoughtLevelScoresOnEveryLevel", "no"},
            {"blockHeroesBeforeFirstWave", "no"},
        });
        sandbox.macro("levelstatistic_type", "VictoryMenu");
        resetIsometricValue();
        mlTowersInfo::shared()->load("ini/towers.xml");

        testservices::Hooks& hooks = services->hooks;
        hooks.dispatchTutorial = [this](const std::string& event)
        {
            tutorials.push_back(event);
            return false;
        };
        hooks.levelFinished = [this](int level, GameMode, const FinishLevelParams& params)
        {
            finishedLevels.push_back(level);
            finished = params;
        };
        hooks.awardGold = [](int, int stars, GameMode) { return 10 * stars; };
    }

    void TearDown() override
    {
        // The services record into this test: the scenes end while it is still there.
        scene = nullptr;
        testsupport::Sandbox::endScenes();
    }

    // A one-off content file, found before every fixture (path relative to the resource root).
    void writeContent(const std::string& relative, const std::string& text) { sandbox.write(relative, text); }

    // A one-colour picture below the scratch folder.
    void png(const std::string& relative, int width, int height) { sandbox.png(relative, width, height); }

    // The battle scene of the level running, stepped by two frames (the touch state is applied).
    GameScene* startScene(int level = 0, GameMode mode = GameMode::normal)
    {
        scene = GameScene::create(level, mode, false, services);
        if (!scene) return nullptr;
        eng::Director::getInstance()->runWithScene(scene);
        step(2);
        return scene;
    }

    GameLayer* layer() const { return scene ? scene->getGameLayer() : nullptr; }
    GameInterface* ui() const { return layer() ? layer()->getInterface() : nullptr; }
    GameBoard* board() const { return layer() ? layer()->getGameBoard() : nullptr; }

    // A menu item of the interface's menu by name.
    eng::Node* button(const std::string& name) const
    {
        return ui() && ui()->getMenu() ? ui()->getMenu()->getChildByName(name) : nullptr;
    }

    // The screen point of a map point.
    eng::Vec2 screenOf(const eng::Vec2& mapPoint) const
    {
        return layer()->getScroller()->convertToWorldSpace(mapPoint);
    }

    static void step(int frames) { testsupport::Sandbox::step(frames); }
    static void stepSeconds(float seconds) { testsupport::Sandbox::stepSeconds(seconds); }
    // Steps until the condition holds or the frame budget is spent; whether it holds.
    static bool stepUntil(const std::function<bool()>& condition, int maxFrames)
    {
        return testsupport::Sandbox::stepUntil(condition, maxFrames);
    }

    // A tap at a screen point, then a frame so that state requests are applied.
    static void tap(const eng::Vec2& screen)
    {
        eng::InputInjector::tap(screen);
        step(1);
    }
    void tapMap(const eng::Vec2& mapPoint) { tap(screenOf(mapPoint)); }
    static void tapNode(const eng::Node* node) { tap(worldOf(node)); }
    // A press at `from`, moved in a few steps to `to` and released there.
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int id = 0)
    {
        eng::InputInjector::touchBegan(id, from);
        for (int i = 1; i <= 4; ++i)
            eng::InputInjector::touchMoved(id, from + (to - from) * (static_cast<float>(i) / 4.f));
        eng::InputInjector::touchEnded(id, to);
        step(1);
    }
    static void key(eng::KeyCode code)
    {
        eng::InputInjector::keyTap(code);
        step(1);
    }

    bool tutorialSeen(const std::string& event) const
    {
        return std::find(tutorials.begin(), tutorials.end(), event) != tutorials.end();
    }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& _writable = sandbox.writable;
    testsupport::TempDir& _scratch = sandbox.scratch;
    // The app's services, with the tutorials, level results and gold awards recorded here.
    std::shared_ptr<testservices::AppTestServices> services = testservices::app();
    IntrusivePtr<GameScene> scene;
    std::vector<std::string> tutorials;
    std::vector<int> finishedLevels;
    FinishLevelParams finished;
};

} // namespace battletest
