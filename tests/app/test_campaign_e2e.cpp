// The campaign end to end, from a fresh profile, as a person plays it: the main menu's play, the campaign
// map, a flag's launch window (its price shown, and charged only when the battle starts), a battle won, the
// result window with the gold and stars of the level table, the map again with the next flag and its path
// drawn in, the laboratory, and the next level with the bought tower level usable in battle. The screens are
// driven by taps only; the battle itself is won through its board (the creeps are killed through the board's
// API). After every step the files on disk must say what the screens show.
//
// Then the auto player of the map's developer menu ("play all game") plays the whole campaign headless, and
// the same run killed at several moments (SIGKILL) loses at most the battle in progress.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SurvivalLayer.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/scenes/map/LaunchLevelLayer.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "app/AppServices.h"
#include "app/ApplicationShell.h"
#include "app/MapScreen.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/Scroller.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "TowerDefenseBase/scenes/rewards/DailyReward.h"
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/InputInjector.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr long kSeed = 20240601;
constexpr double kPinnedMonotonic = 100.0;
constexpr std::time_t kPinnedNow = 1700000000;
constexpr float kFrame = 1.f / 60.f;
constexpr float kPlayFrame = 0.1f;

int counter(unsigned id)
{
    return ScoreCounter::shared()->getMoney(id);
}

using scenetest::shown;
using scenetest::takeGift;
using scenetest::worldOf;

std::string labelText(eng::Node* root, const std::string& path)
{
    auto* label = dynamic_cast<eng::Label*>(root ? getNodeByPath(root, path) : nullptr);
    return label ? label->getString() : std::string("<no label at " + path + ">");
}

// The user data file as a fresh start reads it: its own document, not the game's memory.
class DiskProfile
{
public:
    DiskProfile()
    {
        const std::string path = UserData::shared()->getFilePath();
        _loaded = static_cast<bool>(_doc.load_file(path.c_str()));
    }
    bool loaded() const { return _loaded; }
    std::string text(const std::string& key) const
    {
        // The keys read here are plain names, stored as they are.
        return _doc.child("root").child(key.c_str()).attribute("value").as_string("");
    }
    int number(const std::string& key) const
    {
        const std::string value = text(key);
        return value.empty() ? 0 : std::stoi(value);
    }
    int gold() const { return number(UserDataKey::scores(static_cast<int>(ScoreId::gold))); }
    int fuel() const { return number(UserDataKey::scores(static_cast<int>(ScoreId::fuel))); }
    int stars() const { return number(UserDataKey::scores(static_cast<int>(ScoreId::stars))); }
    int tickets() const { return number(UserDataKey::scores(static_cast<int>(ScoreId::tickets))); }
    int passed() const { return number(UserDataKey::levelPassed); }

private:
    pugi::xml_document _doc;
    bool _loaded = false;
};

} // namespace

class CampaignEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        freshProcess(_writable.dir());
    }

    void TearDown() override
    {
        eng::InputInjector::cancelAllTouches();
        if (AutoPlayer* player = AutoPlayer::getInstance()) player->stop();
        auto* director = eng::Director::getInstance();
        director->reset();
        eng::PoolManager::drain();
        director->getScheduler()->unscheduleAll();
        director->getScheduler()->setTimeScale(1.f);
        director->getEventDispatcher()->setEnabled(true);
        AudioEngine::callback_isSoundEnabled(nullptr);
        AudioEngine::callback_isMusicEnabled(nullptr);
        AudioEngine::callback_setSoundEnabled(nullptr);
        AudioEngine::callback_setMusicEnabled(nullptr);
        AudioEngine::callback_getSoundVolume(nullptr);
        AudioEngine::callback_getMusicVolume(nullptr);
        AudioEngine::callback_setSoundVolume(nullptr);
        AudioEngine::callback_setMusicVolume(nullptr);
        AudioEngine::shared()->soundEnabled(true);
        AudioEngine::shared()->musicEnabled(true);
        macros::clear();
        Config::shared()->clear();
        eng::Clock::reset();
        eng::TextureCache::getInstance()->reset();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        DebugIDs::shared()->setTestModeActive(false);
        GameBoard::heroesOnLevel.clear();
        eng::FileUtils::getInstance()->resetForTests();
    }

    // A fresh process on a device with the profile in `writable` (empty: a new player): the shipped content
    // with the generated art behind it, no macros, no hooks, and the services start-up creates once read
    // anew.
    static void freshProcess(const std::string& writable)
    {
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(TD_CONTENT_DIR);
#ifdef TD_GENERATED_DIR
        files->addResourceRoot(TD_GENERATED_DIR);
#endif
        files->setSearchPaths({""});
        files->setWritablePath(writable);
        auto* director = eng::Director::getInstance();
        director->reset();
        director->getScheduler()->unscheduleAll();
        director->getScheduler()->setTimeScale(1.f);
        director->getEventDispatcher()->setEnabled(true);
        eng::TextureCache::getInstance()->reset();
        eng::Application::getInstance()->clearEndRequest();
        macros::clear();
        Config::shared()->clear();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile));
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        GameState::sharedGameState()->reload();
        Language::shared()->load();
        mlUnitInfo::shared()->clear();
        mlTowersInfo::shared()->load("ini/towers.xml");
        mlTowersInfo::shared()->checkAvailabledTowers();
        Achievements::shared()->load();
        DebugIDs::shared()->setTestModeActive(false);
        GameBoard::heroesOnLevel.clear();
        eng::Clock::setMonotonicOverride(kPinnedMonotonic);
        eng::Clock::setNowOverride(kPinnedNow);
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
    }

    // ---- Time -----------------------------------------------------------------------------------------

    static void frames(int count, float frame = kFrame)
    {
        for (int i = 0; i < count; ++i)
            eng::Director::getInstance()->mainLoopStep(frame);
    }
    static void seconds(float duration)
    {
        frames(static_cast<int>(duration * 60.f + 0.5f));
    }
    static bool waitFor(const std::function<bool()>& condition, float limit, float frame = kFrame)
    {
        for (float waited = 0.f; waited < limit; waited += frame)
        {
            if (condition()) return true;
            eng::Director::getInstance()->mainLoopStep(frame);
        }
        return condition();
    }

    // ---- Screens --------------------------------------------------------------------------------------

    static eng::Scene* running()
    {
        return eng::Director::getInstance()->getRunningScene();
    }
    static MainGS* mainMenu()
    {
        auto* scene = dynamic_cast<SmartScene*>(running());
        return scene ? dynamic_cast<MainGS*>(scene->getMainLayer()) : nullptr;
    }
    static MapLayer* map()
    {
        MapLayer* layer = MapLayer::running();
        return layer && layer->isRunning() ? layer : nullptr;
    }
    static GameScene* battle()
    {
        return dynamic_cast<GameScene*>(running());
    }
    static GameLayer* layer()
    {
        return battle() ? battle()->getGameLayer() : nullptr;
    }
    static GameBoard* board()
    {
        return layer() ? layer()->getGameBoard() : nullptr;
    }
    // The bar counts a changed value up or down: it shows the value once the count is done.
    static bool barShows(const char* label, int value)
    {
        return waitFor([&] { return bar(label) == std::to_string(value); }, 5.f);
    }
    template <class T> static T* window()
    {
        for (eng::Node* child : running()->getChildren())
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    // A value of the currency bar over the map.
    static std::string bar(const char* label)
    {
        eng::Node* scores = running() ? running()->getChildByName(ScoreLayer::kName) : nullptr;
        return labelText(scores, label);
    }

    // ---- Taps -----------------------------------------------------------------------------------------

    static bool tapAt(const eng::Vec2& point, const std::string& what, bool thenFrame = true)
    {
        auto* director = eng::Director::getInstance();
        const eng::Rect screen(director->getVisibleOrigin(), director->getVisibleSize());
        if (!screen.containsPoint(point))
        {
            ADD_FAILURE() << what << " is off the screen";
            return false;
        }
        eng::InputInjector::tap(point);
        if (thenFrame) frames(1);
        return true;
    }
    static bool tapNode(const eng::Node* node, const std::string& what, bool thenFrame = true)
    {
        return scenetest::tappable(node, what) && tapAt(worldOf(node), what, thenFrame);
    }
    static bool tapFlag(int index)
    {
        eng::Node* flag =
            map() ? map()->getLocationsMenu()->getItemByName("flag" + std::to_string(index)) : nullptr;
        if (!flag)
        {
            ADD_FAILURE() << "the map has no flag " << index;
            return false;
        }
        return tapAt(flag->convertToWorldSpace(
                         eng::Vec2(flag->getContentSize().width / 2.f, flag->getContentSize().height / 2.f)),
                     "flag " + std::to_string(index));
    }
    static bool tapMapPointUntil(const eng::Vec2& mapPoint, const std::function<bool()>& opened,
                                 const std::string& what)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (!tapAt(layer()->getScroller()->convertToWorldSpace(mapPoint), what)) return false;
            if (opened()) return true;
            seconds(0.25f);
        }
        ADD_FAILURE() << "tapping " << what << " never opened its menu";
        return false;
    }

    // ---- The way in -----------------------------------------------------------------------------------

    // With `testMode` the developer test mode is switched on before play is pressed (the device must be a
    // test device for the map's developer menu).
    void launchToTheMap(bool testMode = false)
    {
        ASSERT_TRUE(_shell.applicationDidFinishLaunching(kSeed));
        auto* dispatcher = eng::Director::getInstance()->getEventDispatcher();
        ASSERT_TRUE(waitFor(
            [&]
            {
                MainGS* menu = mainMenu();
                return menu && menu->isLoadedResources() && menu->getMainMenu() &&
                       menu->getMainMenu()->isEnabled() && dispatcher->isEnabled();
            },
            10.f))
            << "the main menu never took input";
        if (testMode) DebugIDs::shared()->setTestModeActive(true);
        ASSERT_TRUE(tapNode(mainMenu()->getMainMenu()->getChildByName("play"), "the play button"));
        ASSERT_TRUE(waitFor([] { return map() != nullptr; }, 5.f)) << "play opens the campaign map";
        seconds(1.f);
    }

    // Opens the launch window of the flag and starts its battle with the window's play button; checks the
    // price the window shows and that it is charged when the battle starts, not before.
    void launchLevel(int level)
    {
        ASSERT_TRUE(tapFlag(level));
        seconds(0.5f);
        auto* window = dynamic_cast<LayerExt*>(running()->getChildByName("choose"));
        ASSERT_NE(window, nullptr) << "the flag opens the launch window";
        int currency = 0;
        int price = 0;
        LevelParams::shared()->getPayForLevel(level, 1, currency, price);
        ASSERT_EQ(currency, static_cast<int>(ScoreId::fuel));
        EXPECT_EQ(labelText(window, "normal/cost"), std::to_string(price)) << "the window shows the price";
        EXPECT_TRUE(shown(window->getChildByPath("normal/fuel_icon"))) << "in fuel";
        EXPECT_EQ(labelText(window, "normal/gold"),
                  std::to_string(LevelParams::shared()->getAwardGold(level, 3, 1)))
            << "and the three-star gold";
        const int fuelBefore = counter(ScoreId::fuel);
        // Nothing is charged by opening the window (before the first battle there is no file yet).
        if (const DiskProfile disk; disk.loaded())
        {
            EXPECT_EQ(disk.fuel(), fuelBefore);
        }

        ASSERT_TRUE(tapNode(window->getChildByPath("normal/menu/play"), "the launch window's play button"));
        ASSERT_TRUE(waitFor([] { return board() != nullptr; }, 20.f)) << "the battle never opened";
        frames(2);
        EXPECT_EQ(battle()->getLevelIndex(), level);
        EXPECT_EQ(counter(ScoreId::fuel), fuelBefore - price) << "the start is charged";
        EXPECT_EQ(DiskProfile().fuel(), fuelBefore - price) << "and saved";
    }

    // The battle won through the board: the first wave is started from its icon, and every creep that
    // comes is killed through the board until the waves are out.
    void winThroughTheBoard()
    {
        GameInterface* ui = layer()->getInterface();
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(waitFor(
            [&] { return !ui->getWaveIcons().empty() && shown(ui->getWaveIcons().front()->getIcon()); },
            5.f));
        ASSERT_TRUE(tapNode(ui->getWaveIcons().front()->getIcon(), "the first wave icon"));
        ASSERT_TRUE(waitFor(
            [&]
            {
                if (board()->isGameFinished()) return true;
                takeGift();
                const auto creeps = board()->getUnits(0);
                for (const auto& unit : creeps)
                    if (unit->getType() == UnitType::creep && unit->getCurrentHealth() > 0.f)
                        unit->setCurrentHealth(0.f);
                return false;
            },
            900.f, kPlayFrame))
            << "the battle never ended";
        ASSERT_GT(board()->getFinishParams().livesLeft, 0);
    }

    ApplicationShell _shell;
    testsupport::TempDir _writable;
};

TEST_F(CampaignEndToEndTest, AFreshPlayerWinsTheFirstLevelBuysInTheLaboratoryAndUsesItInTheNextLevel)
{
    ASSERT_NO_FATAL_FAILURE(launchToTheMap());
    LevelParams* params = LevelParams::shared();
    const int firstGold = params->getFirstLaunchGold();
    ASSERT_GT(firstGold, 0);
    // The first daily gift (gold) is taken on the map after the first win.
    const int dailyGold = DailyReward::readGifts().front().count;

    // The map of a new player: the first flag only, no path, the currency bar with the first-launch gold
    // and a full tank; the file says the same.
    {
        SCOPED_TRACE("the map of a new player");
        EXPECT_NE(map()->getLocationsMenu()->getItemByName("flag0"), nullptr);
        EXPECT_EQ(map()->getLocationsMenu()->getItemByName("flag1"), nullptr);
        EXPECT_TRUE(map()->getPathPoints().empty());
        EXPECT_TRUE(barShows("valuegold", firstGold)) << bar("valuegold");
        EXPECT_TRUE(barShows("valuefuel", ScoreByTime::shared()->max_fuel())) << bar("valuefuel");
        EXPECT_TRUE(barShows("valuestar", 0)) << bar("valuestar");
        // Start-up writes nothing: without a file a fresh start grants the same gold again.
        const DiskProfile disk;
        if (disk.loaded())
        {
            EXPECT_EQ(disk.gold(), firstGold);
            EXPECT_EQ(disk.passed(), 0);
        }
    }

    // Level 0 through its launch window; the battle is won.
    ASSERT_NO_FATAL_FAILURE(launchLevel(0));
    ASSERT_NO_FATAL_FAILURE(winThroughTheBoard());
    ASSERT_TRUE(waitFor([] { return battle()->getStatisticLayer() != nullptr; }, 2.f));
    seconds(1.f);

    // The result window: every life kept is three stars, and the gold and tickets of the level table.
    const int stars = board()->getFinishParams().stars;
    EXPECT_EQ(stars, 3);
    const int award = params->getAwardGold(0, stars, 1);
    const int tickets = params->getTickets(0, 1);
    auto* result = dynamic_cast<LevelStatisticLayer*>(battle()->getStatisticLayer());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getResult(), LevelStatisticLayer::kVictory);
    EXPECT_EQ(labelText(result, "window/award/gold"), std::to_string(award));
    EXPECT_EQ(labelText(result, "window/award/tickets"), std::to_string(tickets));
    for (int star = 1; star <= 3; ++star)
        EXPECT_TRUE(shown(getNodeByPath(result, "window/star" + std::to_string(star)))) << star;
    {
        SCOPED_TRACE("on disk at the result window");
        const DiskProfile disk;
        EXPECT_EQ(disk.gold(), firstGold + award);
        EXPECT_EQ(disk.tickets(), tickets);
        EXPECT_EQ(disk.stars(), stars);
        EXPECT_EQ(disk.number(UserDataKey::levelStars(0)), stars);
        EXPECT_EQ(disk.passed(), 1);
        EXPECT_EQ(disk.text(UserDataKey::levelComplete(0)), "complite_yes");
    }

    // Back to the map: the second flag and the path to it, drawn in dot by dot.
    ASSERT_TRUE(tapNode(result->getChildByPath("window/menu/close"), "the result window's close button"));
    ASSERT_TRUE(waitFor([] { return map() != nullptr; }, 5.f)) << "the result window leads back to the map";
    frames(2);
    {
        SCOPED_TRACE("the map after the first win");
        MapLayer* back = MapLayer::running();
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back->getLocationsMenu()->getItemByName("flag1"), nullptr) << "level 1 is open";
        EXPECT_FLOAT_EQ(back->getLastFlagDelay(), 4.f) << "the new flag shows after its path";
        const auto& dots = back->getPathPoints();
        ASSERT_FALSE(dots.empty());
        EXPECT_FLOAT_EQ(dots.front()->getScale(), 0.f) << "the path is drawn in";
        EXPECT_FLOAT_EQ(dots.back()->getScale(), 0.f);
        // The follow-up after a launch from the map: the laboratory opens by itself, over the paused map;
        // closed, the map goes on and draws the path in.
        Laboratory2* followUp = window<Laboratory2>();
        ASSERT_NE(followUp, nullptr) << "the laboratory is offered after the battle";
        EXPECT_TRUE(barShows("valuegold", firstGold + award)) << bar("valuegold");
        EXPECT_TRUE(barShows("valuestar", stars)) << bar("valuestar");
        EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::lastGameResult, -1), 0) << "the result is taken";
        seconds(0.5f);
        ASSERT_TRUE(tapNode(followUp->getChildByPath("window/menu/close"), "the laboratory's close button"));
        ASSERT_TRUE(waitFor([] { return map() != nullptr; }, 2.f)) << "closing it shows the map again";
        // The first day's daily gift comes after a victory too: taken, the map goes on.
        seconds(0.5f);
        DailyRewardInstant* daily = window<DailyRewardInstant>();
        ASSERT_NE(daily, nullptr) << "a new player's first daily gift";
        const int goldBeforeGift = counter(ScoreId::gold);
        ASSERT_TRUE(tapNode(daily->getChildByPath("bg/menu/close"), "the daily gift's button"));
        EXPECT_EQ(counter(ScoreId::gold), goldBeforeGift + dailyGold);
        seconds(4.5f);
        for (const auto& dot : back->getPathPoints())
            EXPECT_FLOAT_EQ(dot->getScale(), 1.f);
    }

    // The laboratory: the gun's next level, bought from its description.
    const std::string tower = "gun";
    const int labBefore = UserData::shared()->tower_upgradeLevel(tower);
    ASSERT_EQ(labBefore, 1) << "a new player's first tower";
    const int labPrice = static_cast<int>(mlTowersInfo::shared()->getCostLab(tower, 2));
    ASSERT_LE(labPrice, firstGold + award) << "the first win pays for a laboratory level";
    ASSERT_TRUE(tapNode(map()->getChildByPath("menu/laboratory"), "the map's laboratory button"));
    seconds(0.5f);
    Laboratory2* lab = window<Laboratory2>();
    ASSERT_NE(lab, nullptr) << "the laboratory opens over the map";
    eng::Node* item = lab->getScroll() ? lab->getScroll()->getChildByName(tower) : nullptr;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(shown(item->getChildByName("upgrade"))) << "the item says its next level can be bought";
    ASSERT_TRUE(tapNode(item, "the gun's laboratory item"));
    seconds(0.5f);
    TowerDescriptionLayer* description = window<TowerDescriptionLayer>();
    ASSERT_NE(description, nullptr) << "the item opens its description";
    EXPECT_EQ(labelText(description, "window/price/value"), std::to_string(labPrice));
    ASSERT_TRUE(
        tapNode(description->getChildByPath("window/upgrade_area/menu/upgrade"), "the upgrade button"));
    seconds(0.5f);
    {
        SCOPED_TRACE("after the purchase");
        EXPECT_EQ(UserData::shared()->tower_upgradeLevel(tower), 2);
        EXPECT_EQ(labelText(item, "level"), "2") << "the item shows the new level";
        EXPECT_TRUE(barShows("valuegold", firstGold + award + dailyGold - labPrice)) << bar("valuegold");
        const DiskProfile disk;
        EXPECT_EQ(disk.number(UserDataKey::towerUpgradeLevel(tower)), 2);
        EXPECT_EQ(disk.gold(), firstGold + award + dailyGold - labPrice);
    }
    ASSERT_TRUE(tapNode(lab->getChildByPath("window/menu/close"), "the laboratory's close button"));
    seconds(0.5f);
    ASSERT_TRUE(map() != nullptr);

    // Level 1: the gun is built and upgraded to the level the laboratory allows now.
    ASSERT_NO_FATAL_FAILURE(launchLevel(1));
    TowerPlace* place = nullptr;
    for (const auto& candidate : layer()->getTowerPlaces())
        if (candidate->getActive())
        {
            place = candidate;
            break;
        }
    ASSERT_NE(place, nullptr);
    const eng::Vec2 point = place->getPosition();
    MenuCreateTower* build = layer()->getMenuCreateTower();
    ASSERT_TRUE(tapMapPointUntil(
        point, [&] { return !build->isHidden(); }, "a tower place"));
    ASSERT_TRUE(tapNode(build->getTowerItem(tower, true), "the gun's build item"));
    ASSERT_TRUE(tapNode(build->getConfirm(), "the build confirm"));
    Unit* built = board()->getTowerInLocation(point);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getLevel(), 1u);
    EXPECT_EQ(built->getMaxLevelForLevel(), 2u) << "the laboratory level caps the battle's upgrades";
    MenuTower* menu = layer()->getMenuTower();
    ASSERT_TRUE(tapMapPointUntil(
        point, [&] { return !menu->isHidden() && menu->getUnit() == built; }, "the gun"));
    EXPECT_FALSE(shown(menu->getItem("lock"))) << "level 2 is open";
    ASSERT_TRUE(tapNode(menu->getItem("upgrade"), "the upgrade item"));
    ASSERT_TRUE(tapNode(menu->getItem("confirm"), "the upgrade confirm"));
    Unit* upgraded = board()->getTowerInLocation(point);
    ASSERT_NE(upgraded, nullptr);
    EXPECT_EQ(upgraded->getName(), tower);
    EXPECT_EQ(upgraded->getLevel(), 2u) << "the bought laboratory level is used in battle";
}

// ---- The auto player over the whole campaign
// --------------------------------------------------------------------------

namespace
{

// The campaign's figures as the files give them.
struct Progress
{
    int passed = 0;
    int stars = 0;
};

Progress progressOnDisk(int levels)
{
    const DiskProfile disk;
    Progress p;
    p.passed = disk.passed();
    for (int i = 0; i < levels; ++i)
        p.stars += disk.number(UserDataKey::levelStars(i));
    return p;
}

} // namespace

class CampaignAutoPlayerTest : public CampaignEndToEndTest
{
protected:
    void TearDown() override
    {
        CampaignEndToEndTest::TearDown();
        DebugIDs::shared()->setDeviceID(_device);
    }
    std::string _device;

    // The map of a test device in test mode, reached from the main menu, and its developer button pressed.
    void startPlayAllGame()
    {
        // This device is registered as a test device at launch.
        _device = DebugIDs::shared()->getDeviceID();
        if (_device.empty()) DebugIDs::shared()->setDeviceID("campaign-test-device");
        ApplicationShell::isTestDevice = true;
        launchToTheMap(true);
        ApplicationShell::isTestDevice = false;
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_NE(map()->getDevelopmentMenu(), nullptr)
            << "test mode on a test device shows the developer menu";
        ASSERT_TRUE(tapNode(map()->getDevelopmentMenu()->getChildByName("play all game"), "play all game"));
        ASSERT_NE(AutoPlayer::getInstance(), nullptr);
    }
};

TEST_F(CampaignAutoPlayerTest, PlayAllGamePlaysEveryLevelInARowAndReturnsToTheMap)
{
    ASSERT_NO_FATAL_FAILURE(startPlayAllGame());
    const int levels = map()->getLocationsCount();
    ASSERT_EQ(levels, 5);
    std::vector<Progress> afterWins;
    size_t seen = 0;
    const bool ended = waitFor(
        [&]
        {
            AutoPlayer* player = AutoPlayer::getInstance();
            // A battle has ended: what the files say.
            for (; player && seen < player->getRecords().size(); ++seen)
                if (player->getRecords()[seen].victory) afterWins.push_back(progressOnDisk(levels));
            return !player || player->hasEnded();
        },
        20000.f, kPlayFrame);
    ASSERT_TRUE(ended) << "the auto player never ended";
    frames(2);
    // Windows the map offers after wins (rate-me) may stand over it.
    ASSERT_NE(MapLayer::running(), nullptr) << "it returns to the map";
    EXPECT_EQ(AutoPlayer::getInstance(), nullptr) << "and lets itself go";
    ASSERT_EQ(afterWins.size(), static_cast<size_t>(levels)) << "one win per level";
    for (size_t i = 0; i < afterWins.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(afterWins[i].passed, static_cast<int>(i) + 1) << "the passed count grows win by win";
        EXPECT_GT(afterWins[i].stars, i ? afterWins[i - 1].stars : 0) << "and the star total with it";
    }
    EXPECT_EQ(UserData::shared()->level_getCountPassed(), levels);
    EXPECT_EQ(counter(ScoreId::stars), afterWins.back().stars);
    for (int i = 0; i < levels; ++i)
        EXPECT_NE(MapLayer::running()->getLocationsMenu()->getItemByName("flag" + std::to_string(i)), nullptr)
            << i;
}

// The same run in a child process, killed at several moments: the files left behind always read, and every
// level the run reported as won is still passed after a restart from them.
TEST_F(CampaignAutoPlayerTest, AKilledRunLosesAtMostTheBattleInProgress)
{
    struct Kill
    {
        // Wins reported before the kill, then the delay.
        int wins;
        int delayMs;
    };
    const Kill kills[] = {{0, 30}, {1, 0}, {2, 3}, {3, 15}, {4, 1}};
    for (const Kill& kill : kills)
    {
        SCOPED_TRACE("killed " + std::to_string(kill.delayMs) + " ms after win " + std::to_string(kill.wins));
        testsupport::TempDir folder;
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child plays and reports every level won once the battle has ended (its files written).
            close(pipeFds[0]);
            freshProcess(folder.dir());
            startPlayAllGame();
            size_t seen = 0;
            while (AutoPlayer* player = AutoPlayer::getInstance())
            {
                eng::Director::getInstance()->mainLoopStep(kPlayFrame);
                for (; seen < player->getRecords().size(); ++seen)
                    if (player->getRecords()[seen].victory)
                    {
                        const char line[] = {static_cast<char>('0' + player->getRecords()[seen].level), '\n'};
                        if (write(pipeFds[1], line, sizeof line) != static_cast<ssize_t>(sizeof line))
                            _exit(3);
                    }
                if (player->hasEnded()) break;
            }
            _exit(0);
        }
        close(pipeFds[1]);
        std::vector<int> won;
        std::string pending;
        bool killed = false;
        auto killNow = [&]()
        {
            if (kill.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kill.delayMs));
            ::kill(child, SIGKILL);
            killed = true;
        };
        if (kill.wins == 0) killNow();
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1)
        {
            if (c != '\n')
            {
                pending += c;
                continue;
            }
            won.push_back(std::stoi(pending));
            pending.clear();
            if (!killed && static_cast<int>(won.size()) == kill.wins) killNow();
        }
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Levels reported after the kill signal was sent still finished before it landed: they count too.
        if (WIFEXITED(status))
        {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the child ran to the end before the kill";
        }

        ASSERT_GE(static_cast<int>(won.size()), kill.wins) << "the child played as far as the kill";
        // A restart from the files on disk.
        freshProcess(folder.dir());
        const DiskProfile disk;
        if (!won.empty())
        {
            ASSERT_TRUE(disk.loaded()) << "the user data file reads";
        }
        EXPECT_EQ(UserData::shared()->level_getCountPassed(), disk.passed());
        EXPECT_GE(disk.passed(), static_cast<int>(won.size())) << "every finished level is still passed";
        for (int level : won)
        {
            EXPECT_EQ(UserData::shared()->get_string(UserDataKey::levelComplete(level)), "complite_yes")
                << level;
            EXPECT_GE(UserData::shared()->level_getScoresByIndex(level), 1) << level;
        }
        // The battle in progress at most is lost: no more than one level past the reported ones.
        EXPECT_LE(disk.passed(), static_cast<int>(won.size()) + 1);
        // The map's classes, as the restarted game's start-up books them.
        bookMapClasses();
        IntrusivePtr<MapLayer> restarted = MapLayer::create();
        ASSERT_TRUE(restarted);
        for (int i = 0; i <= std::min(disk.passed(), restarted->getLocationsCount() - 1); ++i)
            EXPECT_NE(restarted->getLocationsMenu()->getItemByName("flag" + std::to_string(i)), nullptr) << i;
        restarted = nullptr;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

// ---- The rules of the map, the laboratory and the survival list on the shipped screens
// -------------------------------------------------------------------------------------------------------

class CampaignScreensTest : public CampaignEndToEndTest
{
protected:
    void SetUp() override
    {
        CampaignEndToEndTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(launchToTheMap());
    }
    // The map built anew from the user data, as after a restart.
    MapLayer* reopenMap()
    {
        eng::Director::getInstance()->replaceScene(_shell.services()->createMapScene());
        frames(2);
        return MapLayer::running();
    }
    static void passLevels(int count, int stars)
    {
        UserData* user = UserData::shared();
        for (int i = 0; i < count; ++i)
        {
            user->level_complite(i);
            user->level_setScoresByIndex(i, stars);
            user->write<int>(UserDataKey::levelStars(i), stars);
        }
    }
    static std::string flagFile(MapLayer* map, int index)
    {
        eng::Node* flag = map->getLocationsMenu()->getItemByName("flag" + std::to_string(index));
        return flag ? flag->getName() : std::string();
    }
};

TEST_F(CampaignScreensTest, StarLocksFogAndThePathFollowThePassedLevels)
{
    const int locked = 3;
    MapLayer* first = map();
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->getLocations()[locked].stars, 0) << "the shipped map locks a flag with stars";
    const int price = first->getLocations()[locked].stars;
    auto* fog = first->getMapNode()->getChildByName("fogOfWar");
    ASSERT_NE(fog, nullptr);
    EXPECT_FLOAT_EQ(fog->getPositionX(), first->getLocations()[0].pos.x)
        << "the fog starts at the first flag";

    passLevels(locked, 1);
    ScoreCounter::shared()->setMoney(ScoreId::stars, price - 1, true);
    MapLayer* lockedMap = reopenMap();
    ASSERT_NE(lockedMap, nullptr);
    eng::Node* fogAfter = lockedMap->getMapNode()->getChildByName("fogOfWar");
    ASSERT_NE(fogAfter, nullptr);
    EXPECT_FLOAT_EQ(fogAfter->getPositionX(), lockedMap->getLocations()[locked].pos.x)
        << "the fog draws back to the farthest flag reached";
    // The newest path is drawn in once; the next visit shows it at once.
    ASSERT_FALSE(lockedMap->getPathPoints().empty());
    EXPECT_FLOAT_EQ(lockedMap->getLastFlagDelay(), 4.f);
    MapLayer* again = reopenMap();
    EXPECT_FLOAT_EQ(again->getLastFlagDelay(), 0.5f);
    for (const auto& dot : again->getPathPoints())
        EXPECT_FLOAT_EQ(dot->getScale(), 1.f);

    // The locked flag opens the unlock window; short of stars its button does nothing.
    ASSERT_TRUE(tapFlag(locked));
    seconds(0.5f);
    EXPECT_EQ(window<LaunchLevelLayer2>(), nullptr) << "no launch window for a locked flag";
    auto* unlock = dynamic_cast<LayerExt*>(running()->getChildByName("choose"));
    ASSERT_NE(unlock, nullptr) << "but its unlock window";
    EXPECT_EQ(labelText(unlock, "progress_text"), std::to_string(price - 1) + "/" + std::to_string(price));
    EXPECT_FALSE(shown(unlock->getChildByPath("menu/unlock"))) << "short of stars: the grey button only";
    EXPECT_TRUE(shown(unlock->getChildByPath("menu/unlock_gray")));
    again->cb_unlock(nullptr);
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::levelUnlocked(locked), false));
    EXPECT_EQ(counter(ScoreId::stars), price - 1);
    // The auto player's campaign rule replays the weakest level meanwhile.
    EXPECT_EQ(again->campaignLevel(locked), 0);

    // With the stars it unlocks, paying them; the flag then launches.
    ScoreCounter::shared()->setMoney(ScoreId::stars, price, true);
    EXPECT_EQ(again->campaignLevel(locked), locked);
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::levelUnlocked(locked), false));
    EXPECT_EQ(counter(ScoreId::stars), 0);
    EXPECT_EQ(DiskProfile().stars(), 0) << "the unlock is saved";
    // Every passed level at three stars and still short: nothing more to win.
    UserData::shared()->write<bool>(UserDataKey::levelUnlocked(locked), false);
    passLevels(locked, 3);
    ScoreCounter::shared()->setMoney(ScoreId::stars, 0, true);
    EXPECT_EQ(again->campaignLevel(locked), -1);
}

// The map's flags, their launch windows, the loading screen and the battle count the levels alike: the
// player's count, from 1.
TEST_F(CampaignScreensTest, FlagsLaunchWindowsAndTheLoadingScreenNameTheSameLevel)
{
    // Today's daily gift is taken: its window would cover the flags.
    UserData::shared()->write<uint64_t>(UserDataKey::gameOpenLastTime,
                                        static_cast<uint64_t>(eng::Clock::now()));
    passLevels(2, 3);
    MapLayer* shown = reopenMap();
    ASSERT_NE(shown, nullptr);
    seconds(5.f); // the newest flag shows once its path is drawn
    for (int index = 0; index <= 2; ++index)
    {
        SCOPED_TRACE("flag " + std::to_string(index));
        const std::string number = std::to_string(index + 1);
        eng::Node* flag = shown->getLocationsMenu()->getItemByName("flag" + std::to_string(index));
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(labelText(flag, "number"), number);
        ASSERT_TRUE(tapFlag(index));
        seconds(0.5f);
        auto* window = dynamic_cast<LayerExt*>(running()->getChildByName("choose"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(labelText(window, "window/title"), "Level " + number);
        if (index < 2)
        {
            ASSERT_TRUE(tapNode(window->getChildByPath("tabs/close"), "the launch window's close button"));
            seconds(1.f);
            continue;
        }
        // The open level: its loading screen and its battle.
        ASSERT_TRUE(tapNode(window->getChildByPath("normal/menu/play"), "the launch window's play button"));
        LoadLevelScene* loading = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (loading = dynamic_cast<LoadLevelScene*>(running())) != nullptr; }, 2.f));
        EXPECT_EQ(labelText(loading, "level"), "Level " + number);
        ASSERT_TRUE(waitFor([] { return board() != nullptr; }, 20.f)) << "the battle never opened";
        EXPECT_EQ(battle()->getLevelIndex(), index);
    }
    // A flag locked by stars shows its padlock instead of a number.
    passLevels(3, 3);
    ScoreCounter::shared()->setMoney(ScoreId::stars, 0, true);
    shown = reopenMap();
    ASSERT_GT(shown->getLocations()[3].stars, 0);
    eng::Node* locked = shown->getLocationsMenu()->getItemByName("flag3");
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->getChildByName("number"), nullptr);
}

TEST_F(CampaignScreensTest, DefeatsAreCountedAndEveryThirdWinAsksForARating)
{
    UserData* user = UserData::shared();
    // Today's daily gift is taken: its window would come before the rating's.
    user->write<uint64_t>(UserDataKey::gameOpenLastTime, static_cast<uint64_t>(eng::Clock::now()));
    for (int defeat = 1; defeat <= 2; ++defeat)
    {
        user->write<int>(UserDataKey::lastGameResult, 1);
        reopenMap();
        seconds(0.5f);
        EXPECT_EQ(user->get<int>(UserDataKey::loseCounter, 0), defeat);
        EXPECT_EQ(user->get<int>(UserDataKey::lastGameResult, -1), 0);
    }
    // A victory starts the count again, but writes nothing itself.
    passLevels(1, 2);
    user->write<int>(UserDataKey::lastGameResult, 2);
    user->write<int>(UserDataKey::gameWinCounter, 3);
    reopenMap();
    EXPECT_TRUE(MapLayer::pendingRateMe()) << "the third win asks for a rating";
    seconds(0.5f);
    EXPECT_FALSE(MapLayer::pendingRateMe());
    EXPECT_NE(window<RateMeLayer>(), nullptr);
    EXPECT_EQ(user->get<int>(UserDataKey::loseCounter, 0), 2);
    user->write<int>(UserDataKey::lastGameResult, 2);
    user->write<int>(UserDataKey::gameWinCounter, 4);
    reopenMap();
    EXPECT_FALSE(MapLayer::pendingRateMe()) << "the fourth does not";
}

TEST_F(CampaignScreensTest, TheLaboratoryChargesItsPricesAndStopsAtTheTopLevel)
{
    const std::string tower = "gun";
    UserData* user = UserData::shared();
    mlTowersInfo* table = mlTowersInfo::shared();
    struct Case
    {
        int level;
        int gold;
        bool bought;
    };
    // The laboratory stops at the tower's top level (the shipped towers have three).
    const int top = laboratory::topLevel(tower);
    ASSERT_EQ(top, 3);
    for (int level = 0; level < top; ++level)
    {
        const int price = static_cast<int>(table->getCostLab(tower, static_cast<unsigned>(level + 1)));
        for (const Case c : {Case{level, price - 1, false}, Case{level, price, true}})
        {
            SCOPED_TRACE("level " + std::to_string(c.level) + ", gold " + std::to_string(c.gold));
            user->tower_upgradeLevel(tower, c.level);
            ScoreCounter::shared()->setMoney(ScoreId::gold, c.gold, true);
            EXPECT_EQ(laboratory::nextPrice(tower), price);
            EXPECT_EQ(laboratory::buyLevel(tower), c.bought);
            EXPECT_EQ(user->tower_upgradeLevel(tower), c.bought ? c.level + 1 : c.level);
            EXPECT_EQ(counter(ScoreId::gold), c.bought ? 0 : c.gold) << "short gold changes nothing";
            if (c.bought)
            {
                EXPECT_EQ(DiskProfile().number(UserDataKey::towerUpgradeLevel(tower)), c.level + 1);
            }
        }
    }
    // At the top level nothing is bought and nothing is taken, however much gold there is (a fourth level
    // would cost 999 and do nothing in battle); nor is anything past the top for a level an older table
    // stored.
    for (const int stored : {top, laboratory::kMaxLevel})
    {
        SCOPED_TRACE(stored);
        user->tower_upgradeLevel(tower, stored);
        ScoreCounter::shared()->setMoney(ScoreId::gold, 100000, true);
        EXPECT_FALSE(laboratory::canBuy(tower));
        EXPECT_EQ(laboratory::nextPrice(tower), 0);
        EXPECT_FALSE(laboratory::buyLevel(tower));
        EXPECT_EQ(user->tower_upgradeLevel(tower), stored);
        EXPECT_EQ(counter(ScoreId::gold), 100000);
    }
    user->tower_upgradeLevel(tower, top);

    // The screen: the top-level item shows no upgrade marker and its description offers no upgrade.
    ASSERT_TRUE(tapNode(map()->getChildByPath("menu/laboratory"), "the laboratory button"));
    seconds(0.5f);
    Laboratory2* lab = window<Laboratory2>();
    ASSERT_NE(lab, nullptr);
    eng::Node* item = lab->getScroll()->getChildByName(tower);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(shown(item->getChildByName("upgrade")));
    EXPECT_EQ(labelText(item, "level"), std::to_string(top));
    ASSERT_TRUE(tapNode(item, "the top-level item"));
    seconds(0.5f);
    TowerDescriptionLayer* description = window<TowerDescriptionLayer>();
    ASSERT_NE(description, nullptr);
    EXPECT_FALSE(shown(description->getChildByPath("window/upgrade_area/menu/upgrade")));
    EXPECT_FALSE(shown(description->getChildByPath("window/price")));
    EXPECT_TRUE(shown(description->getChildByPath("window/maxlevel")));
    EXPECT_FALSE(shown(description->getChildByPath("window/level")));
    EXPECT_EQ(labelText(description, "window/level_top"), "Level " + std::to_string(top));
    // A locked tower shows the buy marker.
    eng::Node* locked = nullptr;
    for (const auto& [name, info] : table->getTowers())
        if (user->tower_upgradeLevel(name) == 0) locked = lab->getScroll()->getChildByName(name);
    ASSERT_NE(locked, nullptr) << "a new player has locked towers";
    EXPECT_TRUE(shown(locked->getChildByName("buy")));
}

TEST_F(CampaignScreensTest, TheAutoPlayersLaboratoryRuleBuysTheCheapestLevelsOfItsTowers)
{
    UserData* user = UserData::shared();
    const std::string gun = "gun";
    const std::string flame = "flame";
    user->tower_upgradeLevel(gun, 1);
    user->tower_upgradeLevel(flame, 2);
    const int gun2 = laboratory::nextPrice(gun);
    const int flame3 = laboratory::nextPrice(flame);
    ASSERT_LT(gun2, flame3);
    struct Case
    {
        std::map<std::string, int> built;
        int gold;
        std::vector<std::string> bought;
    } cases[] = {
        {{}, 100000, {}},
        {{{gun, 1}, {flame, 5}}, gun2 - 1, {}},
        {{{gun, 1}, {flame, 5}}, gun2, {gun}},
        {{{gun, 1}, {flame, 5}}, gun2 + flame3, {gun, flame}},
        {{{flame, 1}}, flame3, {flame}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gold);
        user->tower_upgradeLevel(gun, 1);
        user->tower_upgradeLevel(flame, 2);
        ScoreCounter::shared()->setMoney(ScoreId::gold, c.gold, true);
        const std::vector<std::string> bought = laboratory::autoBuy(c.built);
        EXPECT_EQ(bought, c.bought);
        int spent = 0;
        for (const std::string& tower : bought)
            spent += tower == gun ? gun2 : flame3;
        if (c.built.empty()) spent = 0;
        EXPECT_EQ(counter(ScoreId::gold), c.gold - spent);
    }
}

TEST_F(CampaignScreensTest, TheSurvivalListStartsALevelOnlyWithItsPriceInGold)
{
    ASSERT_TRUE(tapNode(map()->getChildByPath("menu/survival"), "the survival button"));
    seconds(0.5f);
    SurvivalLayer* list = window<SurvivalLayer>();
    ASSERT_NE(list, nullptr);
    const auto& levels = SurvivalLayer::getLevels();
    ASSERT_GE(levels.size(), 2u);
    // The placeholder "2" holds the second listed level, whatever its number.
    auto* second = dynamic_cast<LevelColumn*>(list->getChildByPath("levels/2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getLevel().number, levels[1].number);
    const int price = levels[1].price;
    ASSERT_GT(price, 0);

    // One gold short: the list closes and no battle starts.
    ScoreCounter::shared()->setMoney(ScoreId::gold, price - 1, true);
    second->play();
    frames(2);
    EXPECT_EQ(window<SurvivalLayer>(), nullptr) << "the list closes";
    EXPECT_EQ(dynamic_cast<LoadLevelScene*>(running()), nullptr);
    EXPECT_NE(MapLayer::running(), nullptr);
    // The shop takes over, on its gold page; closed, the map is back.
    ShopLayer2* shop = window<ShopLayer2>();
    ASSERT_NE(shop, nullptr) << "too little gold opens the shop";
    EXPECT_EQ(shop->getTab(), 1);
    shop->disappearance();
    seconds(0.5f);
    ASSERT_EQ(window<ShopLayer2>(), nullptr);

    // Exactly the price: the level starts in survival mode and the gold is not taken by the list.
    ASSERT_TRUE(tapNode(map()->getChildByPath("menu/survival"), "the survival button"));
    seconds(0.5f);
    list = window<SurvivalLayer>();
    ASSERT_NE(list, nullptr);
    second = dynamic_cast<LevelColumn*>(list->getChildByPath("levels/2"));
    ASSERT_NE(second, nullptr);
    ScoreCounter::shared()->setMoney(ScoreId::gold, price, true);
    second->play();
    LoadLevelScene* loading = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (loading = dynamic_cast<LoadLevelScene*>(running())) != nullptr; }, 2.f));
    EXPECT_EQ(loading->getLevelIndex(), levels[1].number);
    EXPECT_EQ(loading->getGameMode(), GameMode::survival);
    EXPECT_EQ(counter(ScoreId::gold), price);
}

TEST_F(CampaignScreensTest, TheEarlierGameIconAsksOnceAndIsGone)
{
    GameState* state = GameState::sharedGameState();
    ASSERT_FALSE(state->getIsPebbleGoblinsInstelled());
    MapLayer* shown = map();
    eng::Sprite* icon = shown->getPreviousGameIcon();
    ASSERT_NE(icon, nullptr) << "the earlier game is not installed: its icon shows";
    const eng::Vec2 point = shown->convertToWorldSpace(icon->getPosition());
    ASSERT_TRUE(tapAt(point, "the earlier-game icon"));
    seconds(0.6f);
    EXPECT_EQ(shown->getPreviousGameIcon(), nullptr) << "the icon is gone after its press";
    // The platform is asked; its answer (on a desktop: not installed) is kept in the saved state.
    ASSERT_TRUE(waitFor([&] { return !state->getIsFirstStart(); }, 2.f)) << "the platform answers";
    EXPECT_FALSE(state->getIsPebbleGoblinsInstelled());
    EXPECT_FALSE(state->getIsCheckInstallPreviousVersion()) << "the check is answered";
    GameState disk;
    ASSERT_TRUE(disk.loadFromFile()) << "the saved state is written";
    EXPECT_FALSE(disk.getIsFirstStart());
    EXPECT_FALSE(disk.getIsPebbleGoblinsInstelled());

    // Once the saved state knows the earlier game is there, the map shows no icon.
    state->setIsPebbleGoblinsInstelled(true);
    ASSERT_TRUE(state->save());
    EXPECT_EQ(reopenMap()->getPreviousGameIcon(), nullptr);
}
