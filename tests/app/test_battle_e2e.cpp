// The battle screen end to end, played as a person plays it. The game starts as it does on a device (the
// application shell's launch, the splash, the main menu), the main menu's play button leads through the
// loading scene into the first level of the shipped content, and from then on everything happens through taps
// at points taken from the nodes on screen. One run is won (building with the two-step confirmation,
// upgrading, selling, digging, an early wave call, paratroopers, the pause, fast mode, then building on until
// the end); one is lost (nothing built, the second chance refused).
//
// The runs are deterministic: start-up seeds the random generator with a fixed seed and the wall clocks are
// pinned. The director always runs fixed steps, so the long stretches of play go in large frames.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SplashScene.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/ApplicationShell.h"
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
#include "platform/NewPopupWindow.h"

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/InputInjector.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scheduler.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr long kSeed = 20240601;
constexpr double kPinnedMonotonic = 100.0;
constexpr std::time_t kPinnedNow = 1700000000;
constexpr float kFrame = 1.f / 60.f;
// The long stretches of play: each frame covers this much time (many fixed steps).
constexpr float kPlayFrame = 0.1f;
constexpr const char* kLevelFile = "ini/maps/map0.xml";

int money()
{
    return ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
}
int lives()
{
    return ScoreCounter::shared()->getMoney(ScoreId::lives);
}
int gold()
{
    return ScoreCounter::shared()->getMoney(ScoreId::gold);
}
int tickets()
{
    return ScoreCounter::shared()->getMoney(ScoreId::tickets);
}
int fuel()
{
    return ScoreCounter::shared()->getMoney(ScoreId::fuel);
}

// The text of a label of a window's layout.
std::string labelText(eng::Node* root, const std::string& path)
{
    auto* label = dynamic_cast<eng::Label*>(getNodeByPath(root, path));
    return label ? label->getString() : std::string("<no label at " + path + ">");
}

std::string at(const eng::Vec2& point)
{
    return std::to_string(static_cast<int>(point.x)) + "x" + std::to_string(static_cast<int>(point.y));
}

// Shown: visible itself and under visible parents.
using scenetest::shown;
using scenetest::takeGift;
using scenetest::worldOf;

// The star thresholds of the level's normal mode, read from the level file itself.
std::vector<int> starThresholds()
{
    const std::string text = eng::FileUtils::getInstance()->getStringFromFile(kLevelFile);
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return {};
    const pugi::xml_node normal = doc.document_element().child("normal");
    return {normal.attribute("star1").as_int(), normal.attribute("star2").as_int(),
            normal.attribute("star3").as_int()};
}

} // namespace

class BattleEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        ASSERT_TRUE(scenetest::startWithShippedContent(_sandbox));
        eng::Clock::setMonotonicOverride(kPinnedMonotonic);
        eng::Clock::setNowOverride(kPinnedNow);
        // The services start-up creates once per process begin again, as in a new process: a full tank and
        // the first-launch gold for this fresh profile.
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
    }

    void TearDown() override {}

    // ---- Time ---------------------------------------------------------------------------------------------

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }
    static void seconds(float duration) { frames(static_cast<int>(duration * 60.f + 0.5f)); }
    // Frames of `frame` seconds until the condition holds or `limit` seconds (of frames, before the time
    // scale) have passed; whether it holds.
    static bool waitFor(const std::function<bool()>& condition, float limit, float frame = kFrame)
    {
        for (float waited = 0.f; waited < limit; waited += frame)
        {
            if (condition()) return true;
            eng::Director::getInstance()->mainLoopStep(frame);
        }
        return condition();
    }

    // ---- The screens --------------------------------------------------------------------------------------

    static eng::Scene* running() { return eng::Director::getInstance()->getRunningScene(); }
    static MainGS* mainMenu()
    {
        auto* scene = dynamic_cast<SmartScene*>(running());
        return scene ? dynamic_cast<MainGS*>(scene->getMainLayer()) : nullptr;
    }
    GameLayer* layer() const { return _battle ? _battle->getGameLayer() : nullptr; }
    GameBoard* board() const { return layer() ? layer()->getGameBoard() : nullptr; }
    GameInterface* ui() const { return layer() ? layer()->getInterface() : nullptr; }
    eng::Node* button(const std::string& name) const
    {
        eng::Node* node = ui() && ui()->getMenu() ? ui()->getMenu()->getChildByName(name) : nullptr;
        EXPECT_NE(node, nullptr) << "the interface has no button " << name;
        return node;
    }
    eng::Vec2 screenOf(const eng::Vec2& mapPoint) const
    {
        return layer()->getScroller()->convertToWorldSpace(mapPoint);
    }

    // ---- Taps ---------------------------------------------------------------------------------------------

    // A tap at a screen point, which must be on the screen. With `thenFrame` a frame follows (touch states
    // requested by the tap apply on the next frame); without it the caller can look at what the tap did at
    // once.
    static bool tapAt(const eng::Vec2& point, const std::string& what, bool thenFrame = true)
    {
        auto* director = eng::Director::getInstance();
        const eng::Rect screen(director->getVisibleOrigin(), director->getVisibleSize());
        if (!screen.containsPoint(point))
        {
            ADD_FAILURE() << what << " is off the screen at " << at(point);
            return false;
        }
        takeGift();
        eng::InputInjector::tap(point);
        if (thenFrame) frames(1);
        return true;
    }
    static bool tapNode(const eng::Node* node, const std::string& what, bool thenFrame = true)
    {
        return scenetest::tappable(node, what) && tapAt(worldOf(node), what, thenFrame);
    }
    // Taps the map point until `opened` holds: a creep walking past a tower place takes a tap meant for the
    // place, and a person taps again.
    bool tapMapUntil(const eng::Vec2& mapPoint, const std::function<bool()>& opened, const std::string& what)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (!tapAt(screenOf(mapPoint), what)) return false;
            if (opened()) return true;
            seconds(0.25f);
        }
        ADD_FAILURE() << "tapping " << what << " at " << at(screenOf(mapPoint)) << " never opened its menu";
        return false;
    }

    // ---- The way in ---------------------------------------------------------------------------------------

    // The progress saved by earlier sessions, read at start as the game reads it: the laboratory has raised
    // the towers this player builds. A tower's laboratory level caps its upgrades in battle, so a new
    // player's towers stay at level 1.
    static void savedProgress()
    {
        UserData* user = UserData::shared();
        for (const char* tower : {"gun", "flame"})
            user->tower_upgradeLevel(tower, 3);
        ASSERT_TRUE(user->save());
        user->reload();
        ASSERT_EQ(user->tower_upgradeLevel("gun"), 3);
    }

    // Launches the game and taps play on the main menu once it takes input; returns with the battle of level
    // 0 running.
    void playFromTheMainMenu()
    {
        ASSERT_NO_FATAL_FAILURE(savedProgress());
        ASSERT_TRUE(_shell.applicationDidFinishLaunching(kSeed));
        ASSERT_NE(dynamic_cast<SplashScene*>(_shell.firstScene()), nullptr)
            << "the shipped content has a splash";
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

        ASSERT_TRUE(tapNode(mainMenu()->getMainMenu()->getChildByName("play"), "the play button"));
        // Play opens the campaign map; the first flag opens its launch window, whose play starts the level.
        ASSERT_TRUE(waitFor([] { return MapLayer::running() && MapLayer::running()->isRunning(); }, 5.f))
            << "play opens the campaign map";
        seconds(2.f);
        eng::Node* flag = MapLayer::running()->getLocationsMenu()->getItemByName("flag0");
        ASSERT_NE(flag, nullptr);
        ASSERT_TRUE(tapAt(flag->convertToWorldSpace(eng::Vec2(flag->getContentSize().width / 2.f,
                                                              flag->getContentSize().height / 2.f)),
                          "the first flag"));
        seconds(0.5f);
        auto* window = dynamic_cast<LayerExt*>(running()->getChildByName("choose"));
        ASSERT_NE(window, nullptr) << "the flag opens the launch window";
        ASSERT_TRUE(tapNode(window->getChildByPath("normal/menu/play"), "the launch window's play button"));
        LoadLevelScene* loading = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (loading = dynamic_cast<LoadLevelScene*>(running())) != nullptr; }, 2.f))
            << "play leads through the loading scene";
        EXPECT_EQ(loading->getLevelIndex(), 0);
        EXPECT_EQ(loading->getGameMode(), GameMode::normal);
        ASSERT_TRUE(waitFor([&] { return (_battle = dynamic_cast<GameScene*>(running())) != nullptr; }, 20.f))
            << "the loading scene never opened the battle";
        frames(2);
        ASSERT_NE(layer(), nullptr);
        ASSERT_NE(ui(), nullptr);
        EXPECT_EQ(_battle->getLevelIndex(), 0);
        EXPECT_EQ(board()->getGameMode(), GameMode::normal);
        EXPECT_TRUE(ui()->getEnabled());
        EXPECT_EQ(ui()->getTouchState(), GameInterface::touchNormal);
        EXPECT_FALSE(board()->getWaveGenerator().isRunning()) << "the first wave waits for the player";

        // A new player starts with the first-launch gold and a full tank; the start costs the level's fuel.
        int currency = 0;
        int price = 0;
        LevelParams::shared()->getPayForLevel(0, 1, currency, price);
        EXPECT_EQ(currency, static_cast<int>(ScoreId::fuel));
        EXPECT_GE(price, 1);
        EXPECT_EQ(fuel(), ScoreByTime::shared()->max_fuel() - price);
        EXPECT_EQ(gold(), LevelParams::shared()->getFirstLaunchGold());
        EXPECT_GT(gold(), 0);
        _goldAtStart = gold();
        _ticketsAtStart = tickets();
    }

    // ---- Battle actions through the screens ---------------------------------------------------------------

    std::vector<IntrusivePtr<Unit>> towers() const
    {
        std::vector<IntrusivePtr<Unit>> result;
        for (const auto& unit : board()->getUnits(1))
            if (unit->getType() == UnitType::tower) result.push_back(unit);
        return result;
    }
    std::vector<TowerPlace*> places(bool active) const
    {
        std::vector<TowerPlace*> result;
        for (const auto& place : layer()->getTowerPlaces())
            if (place->getActive() == active) result.push_back(place);
        return result;
    }

    // Builds the tower on the place: the first press on its item shows the confirm button and the range
    // circle and costs nothing, the second builds at the table price.
    Unit* build(TowerPlace* place, const std::string& tower)
    {
        const eng::Vec2 point = place->getPosition();
        MenuCreateTower* menu = layer()->getMenuCreateTower();
        if (!menu || !tapMapUntil(
                         point, [&] { return !menu->isHidden(); }, "the tower place"))
            return nullptr;
        EXPECT_EQ(layer()->getSelectedTowerPlaces(), place);
        EXPECT_FALSE(menu->isBlocked(tower)) << tower;
        if (!tapNode(menu->getTowerItem(tower, true), "the build item " + tower)) return nullptr;
        EXPECT_TRUE(shown(menu->getConfirm())) << "the first press shows the confirm button";
        EXPECT_EQ(menu->getSelectedTower(), tower);
        EXPECT_FALSE(radiusTowerIsHidden()) << "and the range circle";
        eng::Node* circle = getRadiusSprite();
        EXPECT_NE(circle, nullptr);
        if (circle)
        {
            EXPECT_EQ(circle->getPosition(), point) << "the circle stands around the place";
            EXPECT_FLOAT_EQ(circle->getScaleX(), mlTowersInfo::shared()->radiusInPixels(tower, 1) /
                                                     (circle->getContentSize().width / 2.f));
        }
        EXPECT_EQ(board()->getTowerInLocation(point), nullptr) << "nothing is built on the first press";

        const int before = money();
        if (!tapNode(menu->getConfirm(), "the build confirm", false)) return nullptr;
        Unit* built = board()->getTowerInLocation(point);
        EXPECT_NE(built, nullptr) << "the second press builds";
        EXPECT_EQ(money(), before - static_cast<int>(mlTowersInfo::shared()->getCost(tower, 1)))
            << "the table price of " << tower;
        frames(1);
        EXPECT_TRUE(menu->isHidden());
        EXPECT_TRUE(radiusTowerIsHidden());
        if (built)
        {
            EXPECT_EQ(built->getName(), tower);
            EXPECT_EQ(built->getLevel(), 1u);
        }
        return built;
    }

    // Opens the tower's menu by a tap on the tower.
    MenuTower* openTowerMenu(Unit* tower)
    {
        MenuTower* menu = layer()->getMenuTower();
        if (!menu || !tapMapUntil(
                         tower->getPosition(), [&] { return !menu->isHidden() && menu->getUnit() == tower; },
                         "the tower " + tower->getName()))
            return nullptr;
        return menu;
    }

    // Upgrades the tower from its menu in two presses; the upgraded tower.
    Unit* upgrade(Unit* tower)
    {
        IntrusivePtr<Unit> keep(tower);
        const eng::Vec2 point = tower->getPosition();
        const std::string name = tower->getName();
        const unsigned level = tower->getLevel();
        MenuTower* menu = openTowerMenu(tower);
        if (!menu) return nullptr;
        EXPECT_FALSE(shown(menu->getItem("lock"))) << "the laboratory allows level " << level + 1;
        if (!tapNode(menu->getItem("upgrade"), "the upgrade item")) return nullptr;
        EXPECT_TRUE(menu->isUpgradePending());
        EXPECT_TRUE(shown(menu->getItem("confirm"))) << "the first press shows the confirm button";
        eng::Node* circle = getRadiusSprite();
        EXPECT_NE(circle, nullptr);
        if (circle)
        {
            EXPECT_FLOAT_EQ(circle->getScaleX(), mlTowersInfo::shared()->radiusInPixels(name, level + 1) /
                                                     (circle->getContentSize().width / 2.f))
                << "the circle shows the range of the next level";
        }
        EXPECT_EQ(board()->getTowerInLocation(point), tower) << "nothing changes on the first press";

        const int before = money();
        if (!tapNode(menu->getItem("confirm"), "the upgrade confirm", false)) return nullptr;
        Unit* upgraded = board()->getTowerInLocation(point);
        EXPECT_NE(upgraded, nullptr);
        EXPECT_EQ(money(), before - static_cast<int>(mlTowersInfo::shared()->getCost(name, level + 1)))
            << "the table price of " << name << " level " << level + 1;
        frames(1);
        EXPECT_TRUE(menu->isHidden());
        if (upgraded)
        {
            EXPECT_EQ(upgraded->getName(), name);
            EXPECT_EQ(upgraded->getLevel(), level + 1);
        }
        return upgraded;
    }

    // Sells the tower from its menu in two presses.
    void sell(Unit* tower)
    {
        IntrusivePtr<Unit> keep(tower);
        const eng::Vec2 point = tower->getPosition();
        const std::string name = tower->getName();
        const unsigned level = tower->getLevel();
        MenuTower* menu = openTowerMenu(tower);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(tapNode(menu->getItem("sell"), "the sell item"));
        EXPECT_TRUE(menu->isSellPending());
        EXPECT_TRUE(shown(menu->getItem("confirm")));
        EXPECT_TRUE(radiusTowerIsHidden()) << "a sale shows no range";
        EXPECT_EQ(board()->getTowerInLocation(point), tower) << "nothing is sold on the first press";

        const int before = money();
        ASSERT_TRUE(tapNode(menu->getItem("confirm"), "the sell confirm", false));
        EXPECT_EQ(board()->getTowerInLocation(point), nullptr);
        EXPECT_EQ(money(), before + static_cast<int>(mlTowersInfo::shared()->getSellCost(name, level)))
            << "the table's refund for " << name << " level " << level;
        frames(1);
        EXPECT_TRUE(menu->isHidden());
        TowerPlace* place = layer()->getTowerPlaceInLocation(point);
        ASSERT_NE(place, nullptr) << "the place comes back";
        EXPECT_TRUE(place->getActive());
    }

    // Digs the closed place open from its menu in two presses.
    void dig(TowerPlace* place)
    {
        const eng::Vec2 point = place->getPosition();
        MenuDig* menu = layer()->getMenuDig();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(tapMapUntil(
            point, [&] { return !menu->isHidden(); }, "the closed place"));
        EXPECT_EQ(layer()->getSelectedTowerPlaces(), place);
        EXPECT_TRUE(layer()->getMenuCreateTower()->isHidden()) << "a closed place has no build menu";
        ASSERT_TRUE(tapNode(menu->getItem("dig"), "the dig item"));
        EXPECT_TRUE(shown(menu->getItem("confirm")));
        EXPECT_FALSE(place->getActive()) << "nothing is dug on the first press";

        const int before = money();
        ASSERT_TRUE(tapNode(menu->getItem("confirm"), "the dig confirm", false));
        EXPECT_TRUE(place->getActive());
        EXPECT_EQ(money(), before - mlTowersInfo::shared()->getCostFotDig());
        frames(1);
        EXPECT_TRUE(menu->isHidden());
    }

    // The icon of the next wave, once it shows.
    WaveIcon* waitForWaveIcon(float limit)
    {
        WaveIcon* icon = nullptr;
        waitFor(
            [&]
            {
                const auto& icons = ui()->getWaveIcons();
                icon = icons.empty() ? nullptr : icons.front().ptr();
                return icon && shown(icon->getIcon());
            },
            limit);
        return icon && shown(icon->getIcon()) ? icon : nullptr;
    }

    // The first wave waits for the player: a tap on its icon starts it.
    void startFirstWave()
    {
        WaveIcon* icon = waitForWaveIcon(5.f);
        ASSERT_NE(icon, nullptr) << "the first wave is announced by an icon";
        const int before = money();
        ASSERT_TRUE(tapNode(icon->getIcon(), "the first wave icon", false));
        EXPECT_EQ(money(), before) << "the first wave has no countdown to cut short";
        frames(1);
        EXPECT_TRUE(board()->getWaveGenerator().isRunning());
        EXPECT_TRUE(ui()->getWaveIcons().empty());
    }

    // Tries the player's next purchase: a tower on a free place, else an upgrade; whether one was made.
    bool spend(const std::string& tower)
    {
        const int cash = money();
        if (cash >= static_cast<int>(mlTowersInfo::shared()->getCost(tower, 1)))
        {
            std::vector<TowerPlace*> free = places(true);
            if (!free.empty()) return build(free.front(), tower) != nullptr;
        }
        for (const IntrusivePtr<Unit>& unit : towers())
        {
            const unsigned next = unit->getLevel() + 1;
            if (next > unit->getMaxLevel() || next > unit->getMaxLevelForLevel()) continue;
            if (cash >= static_cast<int>(mlTowersInfo::shared()->getCost(unit->getName(), next)))
                return upgrade(unit) != nullptr;
        }
        return false;
    }

    testsupport::Sandbox _sandbox;
    ApplicationShell _shell;
    GameScene* _battle = nullptr;
    int _goldAtStart = 0;
    int _ticketsAtStart = 0;
};

// ---- Victory
// --------------------------------------------------------------------------------------------------

TEST_F(BattleEndToEndTest, APlayerBuildsUpgradesSellsDigsCallsAWaveUsesASkillPausesAndWins)
{
    ASSERT_NO_FATAL_FAILURE(playFromTheMainMenu());
    const std::string tower = "gun";
    ASSERT_GE(places(true).size(), 2u) << "level 0 has open places";
    ASSERT_FALSE(places(false).empty()) << "level 0 has a place to dig open";
    TowerPlace* closed = places(false).front();

    // Build with the two-step confirmation and upgrade from the tower's menu.
    Unit* first = build(places(true).front(), tower);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(upgrade(first), nullptr);

    // Build another and sell it again.
    Unit* second = build(places(true).front(), tower);
    ASSERT_NE(second, nullptr);
    ASSERT_NO_FATAL_FAILURE(sell(second));
    EXPECT_EQ(towers().size(), 1u);

    // The waves start; the closed place is dug open with the money the first kills bring.
    ASSERT_NO_FATAL_FAILURE(startFirstWave());
    ASSERT_TRUE(waitFor([] { return money() >= mlTowersInfo::shared()->getCostFotDig(); }, 120.f, kPlayFrame))
        << "the first kills bring the price of digging";
    const size_t open = places(true).size();
    ASSERT_NO_FATAL_FAILURE(dig(closed));
    EXPECT_EQ(places(true).size(), open + 1);

    // The next wave is called early from its icon: the earlier, the bigger the bonus.
    WaveIcon* icon = waitForWaveIcon(120.f);
    ASSERT_NE(icon, nullptr) << "the second wave is announced";
    const unsigned waveBefore = board()->getWaveGenerator().getWaveIndex();
    const float elapsed = icon->getElapsed();
    const float duration = icon->getDuration();
    ASSERT_GT(duration, 0.f);
    ASSERT_LT(elapsed, duration);
    ASSERT_GT(layer()->getMaxScoreForStartWave(), 0);
    const int bonus =
        static_cast<int>(static_cast<float>(layer()->getMaxScoreForStartWave()) * (1.f - elapsed / duration));
    ASSERT_GT(bonus, 0);
    const int beforeCall = money();
    ASSERT_TRUE(tapNode(icon->getIcon(), "the wave icon", false));
    EXPECT_EQ(money(), beforeCall + bonus);
    frames(1);
    auto* gear = dynamic_cast<eng::Label*>(getNodeByPath(ui(), "gearforwave/value"));
    ASSERT_NE(gear, nullptr) << "the bonus floats up";
    EXPECT_EQ(gear->getString(), "+" + std::to_string(bonus));
    EXPECT_EQ(board()->getWaveGenerator().getWaveIndex(), waveBefore + 1);

    // Paratroopers on the road, once the button has cooled down.
    auto* desant = dynamic_cast<MenuItemCooldown*>(button("desant"));
    ASSERT_NE(desant, nullptr);
    ASSERT_TRUE(waitFor([&] { return desant->isEnabled() && !desant->isRunning(); }, 60.f))
        << "the paratroopers' first cooldown ends";
    ASSERT_TRUE(tapNode(desant, "the paratroopers button"));
    EXPECT_EQ(ui()->getTouchState(), GameInterface::touchDesant);
    // The middle of the road's longest straight stretch.
    const std::vector<eng::Vec2>& road = board()->getCreepsRoutes().front().main;
    ASSERT_GE(road.size(), 2u);
    eng::Vec2 drop;
    float longest = 0.f;
    for (size_t i = 1; i < road.size(); ++i)
        if (road[i].distance(road[i - 1]) > longest)
        {
            longest = road[i].distance(road[i - 1]);
            drop = (road[i] + road[i - 1]) / 2.f;
        }
    auto troopers = [&]
    {
        size_t count = 0;
        for (const auto& unit : board()->getUnits(1))
            count += unit->getType() == UnitType::desant ? 1 : 0;
        return count;
    };
    ASSERT_EQ(troopers(), 0u);
    ASSERT_TRUE(tapAt(screenOf(drop), "the road"));
    const SkillParams::Params* table = board()->getSkillParams().get("desant");
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(table->counts.empty());
    EXPECT_EQ(troopers(), table->counts.front()) << "the troop of the skill table lands";
    EXPECT_EQ(ui()->getTouchState(), GameInterface::touchNormal);
    EXPECT_TRUE(desant->isRunning()) << "the button cools down again";

    // Fast forward, then a pause that stops the battle until resumed and keeps the fast rate.
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    const float fastRate = Config::shared()->get<float>("speedRate");
    ASSERT_GT(fastRate, 1.f);
    ASSERT_TRUE(tapNode(button("ratenormal"), "the fast button"));
    EXPECT_TRUE(layer()->getFastMode());
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), fastRate);
    EXPECT_TRUE(shown(button("ratefast")));

    ASSERT_TRUE(tapNode(button("pause"), "the pause button"));
    auto* pause = dynamic_cast<GamePauseLayer*>(_battle->getPauseLayer());
    ASSERT_NE(pause, nullptr);
    seconds(0.3f);
    EXPECT_FALSE(layer()->isRunning());
    EXPECT_FALSE(ui()->getEnabled());
    const auto creepPositions = [&]
    {
        std::vector<eng::Vec2> result;
        for (const auto& unit : board()->getUnits(0))
            result.push_back(unit->getPosition());
        return result;
    };
    const std::vector<eng::Vec2> still = creepPositions();
    const int livesPaused = lives();
    seconds(2.f);
    EXPECT_EQ(creepPositions(), still) << "nothing moves while paused";
    EXPECT_EQ(lives(), livesPaused);
    ASSERT_TRUE(tapNode(pause->getItem("resume"), "the resume button"));
    ASSERT_TRUE(waitFor([&] { return _battle->getPauseLayer() == nullptr; }, 1.f))
        << "resume closes the pause";
    frames(1);
    EXPECT_TRUE(layer()->isRunning());
    EXPECT_TRUE(ui()->getEnabled());
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), fastRate) << "the battle goes on fast";

    // Play on: build and upgrade as the money allows until the end.
    int purchases = 0;
    const bool ended = waitFor(
        [&]
        {
            if (_battle->getStatisticLayer() || board()->isGameFinished() || layer()->isShowPopup() ||
                ::testing::Test::HasFailure())
                return true;
            purchases += spend(tower) ? 1 : 0;
            return false;
        },
        600.f, kPlayFrame);
    ASSERT_TRUE(ended) << "the battle never ended";
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(layer()->isShowPopup()) << "the lives ran out; " << towers().size() << " towers";
    EXPECT_GT(purchases, 0);

    // The victory window with the stars the lives earned; the user data records the level.
    ASSERT_TRUE(waitFor([&] { return _battle->getStatisticLayer() != nullptr; }, 2.f));
    auto* window = dynamic_cast<LevelStatisticLayer*>(_battle->getStatisticLayer());
    ASSERT_NE(window, nullptr) << "the shipped configuration chooses the statistic window";
    EXPECT_EQ(window->getResult(), LevelStatisticLayer::kVictory);
    EXPECT_EQ(window->getLayoutFile(), "ini/gamescene/victory2.xml");
    const FinishLevelParams& result = board()->getFinishParams();
    EXPECT_EQ(result.livesLeft, lives());
    ASSERT_GT(result.livesLeft, 0);
    const std::vector<int> thresholds = starThresholds();
    ASSERT_EQ(thresholds.size(), 3u);
    int stars = 0;
    for (int threshold : thresholds)
        stars += result.livesLeft >= threshold ? 1 : 0;
    EXPECT_EQ(result.stars, stars) << result.livesLeft << " lives left";
    for (int star = 1; star <= 3; ++star)
    {
        eng::Node* node = getNodeByPath(window, "window/star" + std::to_string(star));
        ASSERT_NE(node, nullptr) << star;
        EXPECT_EQ(node->isVisible(), star <= stars) << "star " << star;
    }
    EXPECT_EQ(result.wavesFinished, static_cast<int>(board()->getWaveGenerator().getWavesCount()));

    // The window shows what the level table pays for these stars, and the player has it.
    const int award = LevelParams::shared()->getAwardGold(0, stars, 1);
    const int ticketAward = LevelParams::shared()->getTickets(0, 1);
    EXPECT_GT(award, 0);
    EXPECT_EQ(labelText(window, "window/award/gold"), std::to_string(award));
    EXPECT_EQ(labelText(window, "window/award/tickets"), std::to_string(ticketAward));
    EXPECT_EQ(gold(), _goldAtStart + award);
    EXPECT_EQ(tickets(), _ticketsAtStart + ticketAward);
    EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::stars), stars);
    UserData* user = UserData::shared();
    EXPECT_EQ(user->get<int>(UserDataKey::levelStars(0), 0), stars);
    EXPECT_EQ(user->get_string(UserDataKey::levelComplete(0)), "complite_yes");
    EXPECT_EQ(user->level_getCountPassed(), 1);
    EXPECT_EQ(user->level_getScoresByIndex(0), stars);
    EXPECT_EQ(user->get<int>(UserDataKey::lastGameResult, -1), 2);
    // The result is on disk as soon as the battle ends, not only in memory.
    user->reload();
    EXPECT_EQ(user->get_string(UserDataKey::levelComplete(0)), "complite_yes");
    EXPECT_EQ(user->level_getCountPassed(), 1);
    EXPECT_EQ(user->get<int>(UserDataKey::scores(ScoreId::gold), 0), _goldAtStart + award) << "the gold too";
}

// ---- Defeat
// ---------------------------------------------------------------------------------------------------

TEST_F(BattleEndToEndTest, APlayerWhoBuildsNothingLosesRefusesTheSecondChanceAndSeesTheDefeat)
{
    ASSERT_NO_FATAL_FAILURE(playFromTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(startFirstWave());
    ASSERT_TRUE(tapNode(button("ratenormal"), "the fast button"));
    const int startLives = lives();
    ASSERT_GT(startLives, 0);

    ASSERT_TRUE(
        waitFor([&] { return layer()->isShowPopup() || board()->isGameFinished(); }, 600.f, kPlayFrame))
        << "the creeps never took the lives";
    ASSERT_TRUE(layer()->isShowPopup()) << "the second chance is offered before the battle ends";
    EXPECT_EQ(lives(), 0);
    EXPECT_FALSE(board()->isGameFinished());
    EXPECT_TRUE(towers().empty());
    auto* popup = dynamic_cast<NewPopupWindow*>(layer()->getPopup());
    ASSERT_NE(popup, nullptr);

    // The window slides in; its second button refuses the offer.
    seconds(1.f);
    const int goldBefore = gold();
    ASSERT_TRUE(tapNode(popup->getSecondButton(), "the popup's second button"));
    ASSERT_TRUE(waitFor([&] { return _battle->getStatisticLayer() != nullptr; }, 5.f))
        << "refusing leads to the result window";
    EXPECT_FALSE(layer()->isShowPopup());
    EXPECT_EQ(layer()->getPopup(), nullptr);
    EXPECT_EQ(gold(), goldBefore) << "nothing is bought";
    EXPECT_EQ(lives(), 0);
    EXPECT_TRUE(board()->isGameFinished());

    auto* window = dynamic_cast<LevelStatisticLayer*>(_battle->getStatisticLayer());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getResult(), LevelStatisticLayer::kDefeat);
    EXPECT_EQ(window->getLayoutFile(), "ini/gamescene/defeat2.xml");
    EXPECT_EQ(board()->getFinishParams().livesLeft, 0);
    EXPECT_EQ(board()->getFinishParams().stars, 0);
    EXPECT_EQ(board()->getFinishParams().creepsKilled, 0) << "nothing was built that could kill";
    UserData* user = UserData::shared();
    EXPECT_EQ(user->get<int>(UserDataKey::lastGameResult, -1), 1);
    EXPECT_EQ(user->level_getCountPassed(), 0);
    EXPECT_EQ(user->get_string(UserDataKey::levelComplete(0)), "");
    EXPECT_EQ(user->level_getScoresByIndex(0), 0);

    // A defeat pays no gold and no star, but the level's tickets.
    EXPECT_EQ(labelText(window, "window/award/gold"), "0");
    EXPECT_EQ(gold(), _goldAtStart);
    EXPECT_EQ(tickets(), _ticketsAtStart + LevelParams::shared()->getTickets(0, 1));
    EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::stars), 0);
}
