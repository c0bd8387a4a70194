/*
 * Replaces the process-wide state that a board depends on with fixed values for each test and puts
 * it back afterwards. SetUp switches paths, settings, clock and random seed, reloads the shared
 * objects and runs an empty scene. start() then builds a board, wires it to the connector,
 * dispatcher and host log, and puts its view into that scene, and step() runs the main loop.
 * TearDown stops and releases the boards before it restores paths and settings.
 */
#pragma once
// Online boards on the game's own content (the arena map, its towers, creeps and heroes), headless: a board,
// the view nobody watches, a scene running it, and a connector and dispatcher of the test's own over the fake
// transport.

#include "OnlineTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/NullBoardView.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/online/CommandsDispatcher.h"
#include "TowerDefenseBase/online/GameBoardOnline.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/GameEvents.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ObjectFactory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

namespace onlinetest
{

// Keeps what boards report to their host, in order of arrival. Boards started in the same test
// share one log.
struct HostLog : OnlineMatchHost
{
    std::vector<bool> status;
    std::vector<std::pair<std::string, bool>> names;
    int botReady = 0;
    void onlineConnectStatus(bool connected) override { status.push_back(connected); }
    void onlineDisplayName(const std::string& name, bool opponent) override
    {
        names.emplace_back(name, opponent);
    }
    void onlineBotReady() override { ++botReady; }
};

// Both members are counted references, so a copy of this struct refers to the same board and view.
struct OnlineBoard
{
    IntrusivePtr<GameBoardOnline> board;
    IntrusivePtr<NullBoardView> view;
};

class OnlineBoardEnv : public ::testing::Test
{
protected:
    static constexpr float kFrame = 1.f / 60.f;

    void SetUp() override
    {
        // The old paths are saved before they are replaced. Files written during a test go to a
        // temporary folder.
        auto* files = eng::FileUtils::getInstance();
        _savedWritable = files->getWritablePath();
        _savedRoot = files->getResourceRoot();
        _savedSearch = files->getSearchPaths();
        files->setWritablePath(_writable.dir());
        files->setResourceRoot(TD_CONTENT_DIR);
        files->setSearchPaths({""});
        eng::Director::getInstance()->reset();
        // Goes through setConfig, which remembers the old values for TearDown.
        for (auto [k, v] : std::map<std::string, std::string>{{"isometricValue", "1.5"},
                                                              {"levelMapSize", "1024x768"},
                                                              {"heroesCount", "3"},
                                                              {"useBoughtLevelScoresOnEveryLevel", "no"},
                                                              {"online_disconnectGameDuration", "10"},
                                                              {"online_frequencyGameUpdate", "0.5"}})
            setConfig(k, v);
        // Has to follow the change of isometricValue above; TearDown repeats it after restoring
        // the setting.
        resetIsometricValue();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        mlTowersInfo::shared()->load("ini/towers.xml");
        Achievements::shared()->load();
        DebugIDs::shared()->setTestModeActive(false);
        Factory* factory = Factory::shared();
        // The factory outlives the test, so the classes are booked once per process; hero stands
        // for the whole set.
        if (!factory->isBooked("hero"))
        {
            bookHeroAndEventClasses(*factory);
            bookBattleUnitClasses(*factory);
        }
        eng::Clock::setMonotonicOverride(100.0);
        srand48(7);
        dispatcher.setConnector(&connector);
        _scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(_scene);
    }

    void TearDown() override
    {
        // Sync stops while the connector, dispatcher and host that the boards point to still
        // exist.
        for (OnlineBoard& b : _boards)
            b.board->stopSync();
        _boards.clear();
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        auto* files = eng::FileUtils::getInstance();
        files->setWritablePath(_savedWritable);
        files->setResourceRoot(_savedRoot);
        files->setSearchPaths(_savedSearch);
        // Covers just the keys changed through setConfig; a test that writes to Config directly
        // has to restore the value itself.
        for (auto& [key, value] : _savedConfig)
            Config::shared()->set(key, value);
        resetIsometricValue();
        eng::Clock::reset();
        // Loaded again now that the paths are back, so that no test data stays in the shared
        // objects.
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
    }

    void setConfig(const std::string& key, const std::string& value)
    {
        // Only the first change of a key saves its value. Saving on a second change would record
        // the test's own value as the original.
        if (!_savedConfig.count(key)) _savedConfig[key] = Config::shared()->get(key);
        Config::shared()->set(key, value);
    }

    // A board of that kind on the arena map, session 0, shown by a view in the running scene.
    OnlineBoard& start(GameBoardType type, bool bot = false)
    {
        OnlineBoard b;
        b.board = GameBoardOnline::create(type, bot);
        b.board->setConnector(&connector);
        b.board->setDispatcher(&dispatcher);
        b.board->setHost(&host);
        b.board->setSessionID(0);
        b.view = make_intrusive<NullBoardView>();
        // EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(b.view->init(b.board));
        if (bot) b.board->loadBot();
        b.board->loadLevel(0, GameMode::online);
        b.board->onLoadFinished();
        _scene->addChild(b.view);
        _boards.push_back(b);
        // A list does not move its elements, so this reference stays valid when the test starts
        // further boards.
        return _boards.back();
    }

    // Sixty frames make one second of game time.
    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }

    static int counter(unsigned id) { return ScoreCounter::shared()->getMoney(id); }

    // Members are destroyed in reverse order, so the arena outlives the connector and dispatcher
    // declared after it.
    FakeArena arena;
    OnlineConnector connector;
    CommandsDispatcher dispatcher;
    HostLog host;
    testsupport::TempDir _writable;

private:
    // Not owned; not to be used after TearDown has reset the director.
    eng::Scene* _scene = nullptr;
    std::list<OnlineBoard> _boards;
    std::string _savedWritable;
    std::string _savedRoot;
    std::vector<std::string> _savedSearch;
    std::map<std::string, std::string> _savedConfig;
};

} // namespace onlinetest
