#pragma once
// Shared by the board, wave generator and battle tests, on the test sandbox: a resource root over the battle
// fixtures (with the scratch folder searched first for one-off content files), the battle's configuration
// values, the tower table and achievements of the fixtures, and battles that run headless in a scene through
// the director.

#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ObjectFactory.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace boardtest
{

inline std::string fixtures()
{
    return std::string(TD_FIXTURES_DIR) + "/battle/";
}

inline constexpr float kFrame = 1.f / 60.f;

inline int money()
{
    return ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
}
inline int lives()
{
    return ScoreCounter::shared()->getMoney(ScoreId::lives);
}
inline int battleScore()
{
    return ScoreCounter::shared()->getMoney(ScoreId::battleScore);
}

// One battle as a headless tool runs it: a board, the view nobody watches, a scene holding the view.
template <class View = NullBoardView> struct BattleOn
{
    IntrusivePtr<GameBoard> board;
    IntrusivePtr<View> view;
    eng::Scene* scene = nullptr;
};
using Battle = BattleOn<NullBoardView>;

class BattleEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.resources(fixtures());
        sandbox.searchPaths({_scratch.dir(), ""});
        sandbox.configs({{"isometricValue", "1.5"},
                         {"levelMapSize", "1024x768"},
                         {"useHero", "no"},
                         {"minLevelHero", "0"},
                         {"useBoughtLevelScoresOnEveryLevel", "no"},
                         {"speedRate", "2"}});
        resetIsometricValue();
        mlTowersInfo::shared()->load("ini/towers.xml");
        Achievements::shared()->load();
        if (!Factory::shared()->isBooked("testunit")) Factory::shared()->book<Unit>("testunit");
    }

    void TearDown() override {}

    void setConfig(const std::string& key, const std::string& value) { sandbox.config(key, value); }

    // A one-off content file, found before the fixtures (path relative to the resource root).
    void writeContent(const std::string& relative, const std::string& text) { sandbox.write(relative, text); }

    // A board and its view, the level loaded, the scene running (not yet stepped).
    template <class Board = GameBoard, class View = NullBoardView>
    BattleOn<View> start(GameMode mode, int level = 0)
    {
        BattleOn<View> battle;
        battle.board = make_intrusive<Board>();
        battle.view = make_intrusive<View>();
        EXPECT_TRUE(battle.view->init(battle.board));
        battle.board->loadLevel(level, mode);
        battle.scene = eng::Scene::create();
        battle.scene->addChild(battle.view);
        eng::Director::getInstance()->runWithScene(battle.scene);
        return battle;
    }

    static void step(int frames) { testsupport::Sandbox::step(frames); }
    // Steps until the condition holds or the frame budget is spent; whether it holds.
    static bool stepUntil(const std::function<bool()>& condition, int maxFrames)
    {
        return testsupport::Sandbox::stepUntil(condition, maxFrames);
    }

    static int creepsOnBoard(const GameBoard& board) { return static_cast<int>(board.getUnits(0).size()); }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& _writable = sandbox.writable;
    testsupport::TempDir& _scratch = sandbox.scratch;
};

} // namespace boardtest
