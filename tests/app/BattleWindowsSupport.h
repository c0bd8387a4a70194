#pragma once
// Shared by the pause and result window tests: the battle fixture level under the shipped layouts (with the
// window fixtures first), the audio settings tied to the user data as start-up ties them, and a battle scene
// pushed over a plain base scene, so that leaving the battle shows the base again.

#include "SceneTestSupport.h"

#include "app/ApplicationShell.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/DebugIDs.h"
#include "ml/ObjectFactory.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Clock.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Scheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace battlewindowstest
{

using scenetest::SceneSandbox;

inline std::string fixtures(const std::string& area)
{
    return std::string(TD_FIXTURES_DIR) + "/" + area + "/";
}

// What the shop hooks were asked for.
struct ShopCalls
{
    std::vector<std::vector<bool>> first;
    std::vector<std::pair<int, int>> second;
};

class BattleWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        auto* files = eng::FileUtils::getInstance();
        files->addResourceRoot(fixtures("battle"));
        files->addResourceRoot(TD_CONTENT_DIR);
        // Files a test writes replace every shipped or fixture file of the same name.
        files->setSearchPaths({sandbox.scratch.dir(), ""});

        // The shipped configuration with its defaults and macros, as start-up makes them.
        Config* config = Config::shared();
        config->loadFile(Config::kFile);
        ApplicationShell shell;
        shell.applyConfigurations();
        shell.loadXmlValues();
        sandbox.sandbox.configs({{"isometricValue", "1.5"},
                                 {"levelMapSize", "1024x768"},
                                 {"useHero", "no"},
                                 {"minLevelHero", "0"},
                                 {"speedRate", "2"},
                                 {"scrollerEnabled", "no"},
                                 {"useFuel", "yes"},
                                 {"useFreeFuel", "yes"},
                                 {"shopversion", "2"},
                                 {"useDialogs", "no"},
                                 {"levelstatistic_type", "VictoryMenu"}});
        for (const char* key : {"useFuel", "useDialogs", "levelstatistic_type", "useHero"})
            sandbox.sandbox.macro(key, config->get(key));
        resetIsometricValue();
        mlTowersInfo::shared()->load("ini/towers.xml");
        Achievements::shared()->load();
        // The fixture level's runner unit is of the test unit class.
        if (!Factory::shared()->isBooked("testunit")) Factory::shared()->book<Unit>("testunit");

        // The fuel timer exists from start-up on (its first start fills the tank); here it stands still, so
        // that the counters hold what each test sets.
        ScoreByTime::shared()->stop();

        // The audio settings live in the user data, as start-up arranges.
        UserData* user = UserData::shared();
        AudioEngine::callback_isSoundEnabled([user]
                                             { return user->get<bool>(UserDataKey::soundEnabled, true); });
        AudioEngine::callback_isMusicEnabled([user]
                                             { return user->get<bool>(UserDataKey::musicEnabled, true); });
        AudioEngine::callback_setSoundEnabled([user](bool on)
                                              { user->write(UserDataKey::soundEnabled, on); });
        AudioEngine::callback_setMusicEnabled([user](bool on)
                                              { user->write(UserDataKey::musicEnabled, on); });
        AudioEngine::callback_getSoundVolume([user]
                                             { return user->get<float>(UserDataKey::soundVolume, 1.f); });
        AudioEngine::callback_getMusicVolume([user]
                                             { return user->get<float>(UserDataKey::musicVolume, 0.3f); });
        AudioEngine::callback_setSoundVolume([user](float v) { user->write(UserDataKey::soundVolume, v); });
        AudioEngine::callback_setMusicVolume([user](float v) { user->write(UserDataKey::musicVolume, v); });
        AudioEngine::shared()->applyStoredSettings();

        // Level 0 costs 2 fuel; the shops record what they were asked to open.
        testservices::Hooks& hooks = services->hooks;
        hooks.levelPay = [this](int, GameMode) { return pay; };
        hooks.createShop = [this](GameScene*, bool a, bool b, bool c, bool d)
        {
            shops.first.push_back({a, b, c, d});
            return shopLayer("shop");
        };
        hooks.createShop2 = [this](GameScene*, int index, int tab)
        {
            shops.second.push_back({index, tab});
            return shopLayer("shop2");
        };
        pay.currency = 3;
        pay.amount = 2;
    }

    // The services record into this test: the scenes end while it is still there.
    void TearDown() override
    {
        battle = nullptr;
        testsupport::Sandbox::endScenes();
    }

    IntrusivePtr<eng::Layer> shopLayer(const std::string& name)
    {
        IntrusivePtr<LayerExt> layer = LayerExt::create();
        layer->setName(name);
        return IntrusivePtr<eng::Layer>(layer.ptr());
    }

    // A base scene with the battle pushed over it, both running.
    GameScene* startBattle(GameMode mode = GameMode::normal, int level = 0)
    {
        base = SceneSandbox::run(eng::Scene::create());
        battle = GameScene::create(level, mode, false, services);
        if (!battle) return nullptr;
        eng::Director::getInstance()->pushScene(battle.ptr());
        SceneSandbox::frames(2);
        return battle.ptr();
    }

    eng::Scene* running() const { return eng::Director::getInstance()->getRunningScene(); }

    static eng::Label* label(eng::Node* root, const std::string& path)
    {
        return dynamic_cast<eng::Label*>(getNodeByPath(root, path));
    }
    static std::string text(eng::Node* root, const std::string& path)
    {
        eng::Label* found = label(root, path);
        return found ? found->getString() : std::string("<missing " + path + ">");
    }
    // The last child of that class (the newest window of that kind).
    template <class T> static T* topChild(eng::Node* parent)
    {
        T* found = nullptr;
        for (eng::Node* child : parent->getChildren())
            if (auto* typed = dynamic_cast<T*>(child)) found = typed;
        return found;
    }
    static bool visible(eng::Node* root, const std::string& path)
    {
        eng::Node* node = getNodeByPath(root, path);
        return node && node->isVisible();
    }

    scenetest::SceneSandbox sandbox{fixtures("pause")};
    std::shared_ptr<testservices::BareTestServices>& services = sandbox.services;
    eng::Scene* base = nullptr;
    IntrusivePtr<GameScene> battle;
    GameScene::Pay pay;
    ShopCalls shops;
};

} // namespace battlewindowstest
