#pragma once
// Shared by the board, wave generator and battle tests: a resource root over the battle fixtures (with a
// scratch folder searched first for one-off content files), a fresh user data file and counters, a pinned
// wall clock and a fixed seed, and battles that run headless in a scene through the director.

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
#include "support/TestSupport.h"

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
        auto* files = eng::FileUtils::getInstance();
        _savedWritable = files->getWritablePath();
        _savedRoot = files->getResourceRoot();
        _savedSearch = files->getSearchPaths();
        files->setWritablePath(_writable.dir());
        files->setResourceRoot(fixtures());
        files->setSearchPaths({_scratch.dir(), ""});
        eng::Director::getInstance()->reset();

        setConfig("isometricValue", "1.5");
        setConfig("levelMapSize", "1024x768");
        setConfig("useHero", "no");
        setConfig("minLevelHero", "0");
        setConfig("useBoughtLevelScoresOnEveryLevel", "no");
        setConfig("speedRate", "2");
        resetIsometricValue();

        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        mlTowersInfo::shared()->load("ini/towers.xml");
        Achievements::shared()->load();
        DebugIDs::shared()->setTestModeActive(false);
        GameBoard::heroesOnLevel.clear();
        if (!Factory::shared()->isBooked("testunit")) Factory::shared()->book<Unit>("testunit");

        // The tick measures itself on the wall clock; a pinned clock keeps the target refresh interval fixed.
        eng::Clock::setMonotonicOverride(100.0);
        srand48(20240601);
    }

    void TearDown() override
    {
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        auto* files = eng::FileUtils::getInstance();
        files->setWritablePath(_savedWritable);
        files->setResourceRoot(_savedRoot);
        files->setSearchPaths(_savedSearch);
        for (auto& [key, value] : _savedConfig)
            Config::shared()->set(key, value);
        resetIsometricValue();
        eng::Clock::reset();
        eng::Director::getInstance()->getScheduler()->setTimeScale(1.f);
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        DebugIDs::shared()->setTestModeActive(false);
        GameBoard::heroesOnLevel.clear();
    }

    void setConfig(const std::string& key, const std::string& value)
    {
        if (!_savedConfig.count(key)) _savedConfig[key] = Config::shared()->get(key);
        Config::shared()->set(key, value);
    }

    // A one-off content file, found before the fixtures (path relative to the resource root).
    void writeContent(const std::string& relative, const std::string& text)
    {
        testsupport::writeFile(_scratch.path() / relative, text);
    }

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

    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }

    // Steps until the condition holds or the frame budget is spent; whether it holds.
    static bool stepUntil(const std::function<bool()>& condition, int maxFrames)
    {
        for (int i = 0; i < maxFrames; ++i)
        {
            if (condition()) return true;
            eng::Director::getInstance()->mainLoopStep(kFrame);
        }
        return condition();
    }

    static int creepsOnBoard(const GameBoard& board) { return static_cast<int>(board.getUnits(0).size()); }

    testsupport::TempDir _writable;
    testsupport::TempDir _scratch;

private:
    std::string _savedWritable;
    std::string _savedRoot;
    std::vector<std::string> _savedSearch;
    std::map<std::string, std::string> _savedConfig;
};

} // namespace boardtest
