// A new player taught by the shipped tutorials, end to end: the game starts as on a device from a fresh
// profile, everything happens through taps at points taken from the nodes on screen, and every tutorial
// window of the way in and of the first battle shows in its order and closes on the event that should close
// it. The loot of the first battle falls, the picker collects it and its awards reach the counters. With
// tutorials switched off in the settings no window shows.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SplashScene.h"
#include "TowerDefenseBase/scenes/Tutorial.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/LootDropManager.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/AppServices.h"
#include "app/ApplicationShell.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/InputInjector.h"
#include "engine/Label.h"
#include "engine/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// Plays the real game from launch to the first battle by stepping the main loop and injecting
// taps, and checks the tutorial windows against their stored counters. launch() brings up the main
// menu, playLevel0() goes through the map and sets _battle, and the battle helpers work only after
// that. Each step taps a node or a map point, then expectClosed() and expectShown() check that the
// old window gave way to the next. One test follows the whole course of lessons and the loot
// collection, the other takes the same road with tutorials switched off.
constexpr long kSeed = 20240601;
constexpr float kFrame = 1.f / 60.f;
// A coarser step for the long waits in battle: 60 seconds take about 600 steps instead of 3600.
constexpr float kPlayFrame = 0.1f;

int counter(unsigned id)
{
    return ScoreCounter::shared()->getMoney(id);
}

using scenetest::shown;
using scenetest::worldOf;

// Coordinates are cut to whole numbers, which is enough for a failure message.
std::string at(const eng::Vec2& point)
{
    return std::to_string(static_cast<int>(point.x)) + "x" + std::to_string(static_cast<int>(point.y));
}

// A window never opened has no stored value and reads as 0; 1 means opened and 2 means closed
// again.
int tutorialCounter(const std::string& name)
{
    return UserData::shared()->get<int>(UserDataKey::tutorial(name), 0);
}

// The raw language keys of a window's labels: a label still showing "tutorial_..." lost its text.
std::vector<std::string> rawKeys(eng::Node* node)
{
    std::vector<std::string> found;
    // rfind with position 0 can only match at the start of the text, so it tests for the prefix.
    if (auto* label = dynamic_cast<eng::Label*>(node))
        if (label->getString().rfind("tutorial_", 0) == 0) found.push_back(label->getString());
    // Goes down the whole subtree, as labels may sit at any depth of a window.
    for (eng::Node* child : node->getChildren())
        for (const std::string& key : rawKeys(child))
            found.push_back(key);
    return found;
}

} // namespace

// Holds one running game per test. Taps and waits are static because they go through the shared
// director; the battle accessors depend on _battle and return null until it is set.
class TutorialEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in the setup also keeps the test body from running, so a checkout without the art
        // reports a skip and not a failure.
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        ASSERT_TRUE(scenetest::startWithShippedContent(_sandbox));
        // The clock is pinned before the shared stores reload, so that anything they work out from
        // the time is the same in every run. They outlive a single test, hence the reload.
        eng::Clock::setNowOverride(1700000000);
        ScoreByTime::shared()->reload();
        LevelParams::shared()->reload();
    }

    // ---- Time and taps ------------------------------------------------------------------------------------

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }
    // Adding 0.5 before the cast rounds to the nearest frame: 2 seconds give 120 frames.
    static void seconds(float duration) { frames(static_cast<int>(duration * 60.f + 0.5f)); }
    // The limit is game time, not real time. The condition is tested before each step, so one that
    // already holds costs no frame, and once more after the last step. It may run many times, so a
    // condition with side effects must allow for that.
    static bool waitFor(const std::function<bool()>& condition, float limit, float frame = kFrame)
    {
        for (float waited = 0.f; waited < limit; waited += frame)
        {
            if (condition()) return true;
            eng::Director::getInstance()->mainLoopStep(frame);
        }
        return condition();
    }
    // A point outside the visible area is reported as a failure that does not stop the test by
    // itself; callers stop on the false result. The frame after the tap lets the game act on it
    // before the caller looks.
    static bool tapAt(const eng::Vec2& point, const std::string& what)
    {
        auto* director = eng::Director::getInstance();
        const eng::Rect screen(director->getVisibleOrigin(), director->getVisibleSize());
        if (!screen.containsPoint(point))
        {
            ADD_FAILURE() << what << " is off the screen at " << at(point);
            return false;
        }
        eng::InputInjector::tap(point);
        frames(1);
        return true;
    }
    // The node is checked first; if it cannot be tapped, no tap is sent.
    static bool tapNode(const eng::Node* node, const std::string& what)
    {
        return scenetest::tappable(node, what) && tapAt(worldOf(node), what);
    }

    // ---- The screens --------------------------------------------------------------------------------------

    static eng::Scene* running() { return eng::Director::getInstance()->getRunningScene(); }
    // Null while another scene runs, so launch() can poll it during the splash and loading.
    static MainGS* mainMenu()
    {
        auto* scene = dynamic_cast<SmartScene*>(running());
        return scene ? dynamic_cast<MainGS*>(scene->getMainLayer()) : nullptr;
    }
    // The accessors below build on this one and pass a null on, so they can be asked before the
    // battle exists.
    GameLayer* layer() const { return _battle ? _battle->getGameLayer() : nullptr; }
    GameBoard* board() const { return layer() ? layer()->getGameBoard() : nullptr; }
    GameInterface* ui() const { return layer() ? layer()->getInterface() : nullptr; }
    eng::Node* button(const std::string& name) const
    {
        return ui() && ui()->getMenu() ? ui()->getMenu()->getChildByName(name) : nullptr;
    }
    LootDropManager* loot() const
    {
        return layer() ? dynamic_cast<LootDropManager*>(layer()->getLootDropManager()) : nullptr;
    }
    // Map points live in the scroller's space, so the result changes when the map scrolls or
    // zooms. Needs a battle, as layer() is not checked here.
    eng::Vec2 screenOf(const eng::Vec2& mapPoint) const
    {
        return layer()->getScroller()->convertToWorldSpace(mapPoint);
    }
    // Reached through the shell's services, so it is valid only after launch().
    TutorialManager& tutorials() const { return _shell.services()->tutorials(); }
    std::string current() const
    {
        Tutorial* window = tutorials().getCurrent();
        return window ? window->getName() : std::string();
    }

    // The window now up is `name`, on the screen, with its texts.
    void expectShown(const std::string& name)
    {
        Tutorial* window = tutorials().getCurrent();
        // A fatal failure here leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_NE(window, nullptr) << "the tutorial " << name << " is up";
        EXPECT_EQ(window->getName(), name);
        EXPECT_TRUE(window->isRunning()) << name << " is attached to the screen";
        EXPECT_EQ(window->getScene(), running()) << name;
        EXPECT_TRUE(rawKeys(window).empty()) << name << " shows a raw text key";
        // Exactly 1 means opened for the first time and not yet closed, so the helper fits first
        // showings only.
        EXPECT_EQ(tutorialCounter(name), 1) << name << " is counted as opened";
    }
    void expectClosed(const std::string& name)
    {
        EXPECT_EQ(tutorialCounter(name), 2) << name << " is counted as shown and closed";
        // Another window may already have opened on the same event, so the check is that this one
        // is gone, not that none is up.
        EXPECT_NE(current(), name);
    }

    // Starts the game and waits for the main menu.
    void launch()
    {
        ASSERT_TRUE(_shell.applicationDidFinishLaunching(kSeed));
        auto* dispatcher = eng::Director::getInstance()->getEventDispatcher();
        // A visible menu is not enough: a tap would be lost while resources load or while the menu
        // or the event dispatcher is disabled.
        ASSERT_TRUE(waitFor(
            [&]
            {
                MainGS* menu = mainMenu();
                return menu && menu->isLoadedResources() && menu->getMainMenu() &&
                       menu->getMainMenu()->isEnabled() && dispatcher->isEnabled();
            },
            10.f))
            << "the main menu never took input";
    }

    // From the main menu through the map into level 0; with `taught` the map's two windows show and close on
    // the way.
    void playLevel0(bool taught)
    {
        ASSERT_TRUE(tapNode(mainMenu()->getMainMenu()->getChildByName("play"), "the play button"));
        ASSERT_TRUE(waitFor([] { return MapLayer::running() && MapLayer::running()->isRunning(); }, 5.f));
        // Gives the map time to settle and the welcome window time to open. Without tutorials the
        // same wait shows that nothing comes up.
        seconds(2.f);
        if (taught)
            ASSERT_NO_FATAL_FAILURE(expectShown("map_welcome"));
        else
            EXPECT_EQ(tutorials().getCurrent(), nullptr);
        eng::Node* flag = MapLayer::running()->getLocationsMenu()->getItemByName("flag0");
        ASSERT_NE(flag, nullptr);
        // convertToWorldSpace takes a point in the flag's own space, so half its content size
        // gives the centre.
        ASSERT_TRUE(tapAt(flag->convertToWorldSpace(eng::Vec2(flag->getContentSize().width / 2.f,
                                                              flag->getContentSize().height / 2.f)),
                          "the first flag"));
        seconds(0.5f);
        auto* window = dynamic_cast<LayerExt*>(running()->getChildByName("choose"));
        ASSERT_NE(window, nullptr) << "the flag opens the launch window";
        if (taught)
        {
            expectClosed("map_welcome");
            ASSERT_NO_FATAL_FAILURE(expectShown("map_play"));
        }
        ASSERT_TRUE(tapNode(window->getChildByPath("normal/menu/play"), "the launch window's play button"));
        if (taught) expectClosed("map_play");
        // The condition also stores the battle: _battle stays null while the loading scene runs
        // and is set by the first check that finds a GameScene.
        ASSERT_TRUE(waitFor([&] { return (_battle = dynamic_cast<GameScene*>(running())) != nullptr; }, 20.f))
            << "the loading scene never opened the battle";
        frames(2);
        ASSERT_NE(ui(), nullptr);
    }

    // Two presses on the gun's build item, from an open build menu.
    bool buildGun(TowerPlace* place)
    {
        // Returns false unless tapPlace() has opened the build menu. The first press picks the gun
        // and the second confirms it; success is judged by a tower standing on the spot.
        MenuCreateTower* menu = layer()->getMenuCreateTower();
        if (!menu || menu->isHidden()) return false;
        // The tower takes the place's spot, and the board lets the place go.
        const eng::Vec2 spot = place->getPosition();
        if (!tapNode(menu->getTowerItem("gun", true), "the gun's build item")) return false;
        if (!tapNode(menu->getConfirm(), "the build confirm")) return false;
        return board()->getTowerInLocation(spot) != nullptr;
    }
    bool tapPlace(TowerPlace* place)
    {
        MenuCreateTower* menu = layer()->getMenuCreateTower();
        // Up to 20 tries, a quarter of a second apart, or a little over 5 seconds. The screen
        // point is worked out anew for each tap, so a map that moved in between does not spoil the
        // next try.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (!tapAt(screenOf(place->getPosition()), "a tower place")) return false;
            if (menu && !menu->isHidden()) return true;
            seconds(0.25f);
        }
        return false;
    }
    // The middle of the road's longest straight stretch, on the screen.
    eng::Vec2 roadPoint() const
    {
        // Takes the main line of the first route, so the board must have at least one.
        const std::vector<eng::Vec2>& road = board()->getCreepsRoutes().front().main;
        eng::Vec2 point;
        float longest = 0.f;
        // Compares neighbouring points and keeps the middle of the longest piece. For (0,0),
        // (10,0), (10,50) the pieces are 10 and 50 long and the result is (10,25). Of equal pieces
        // the first is kept.
        for (size_t i = 1; i < road.size(); ++i)
            if (road[i].distance(road[i - 1]) > longest)
            {
                longest = road[i].distance(road[i - 1]);
                point = (road[i] + road[i - 1]) / 2.f;
            }
        return screenOf(point);
    }
    // A free point of the map (no place, no unit, no button) for a tap that only closes a window.
    static eng::Vec2 emptyPoint()
    {
        // A fixed share of the visible area: in a view of 1000 by 600 the point lies 600 across
        // and 420 up from the origin.
        const eng::Size size = eng::Director::getInstance()->getVisibleSize();
        return eng::Director::getInstance()->getVisibleOrigin() +
               eng::Vec2(size.width * 0.6f, size.height * 0.7f);
    }

    // Declared before the shell, so it is destroyed after it and the game shuts down while its
    // sandbox still stands.
    testsupport::Sandbox _sandbox;
    ApplicationShell _shell;
    // Not owned; it points at the running scene and is set by playLevel0().
    GameScene* _battle = nullptr;
};

TEST_F(TutorialEndToEndTest, ANewPlayerIsTaughtTheFirstBattleInOrderAndItsLootReachesTheCounters)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(playLevel0(true));
    ASSERT_NE(loot(), nullptr) << "the shipped content has loot";
    ASSERT_NE(button("lootpicker"), nullptr) << "and the picker's button";

    // The first lesson points at a tower place; selecting one closes it and opens the build lesson.
    ASSERT_TRUE(waitFor([&] { return current() == "l0_place"; }, 3.f)) << "current: " << current();
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_place"));
    // The lesson's window is placed at tower place 4, which is why its position is compared with
    // that one while the tap below goes to place 0.
    TowerPlace* shownPlace = layer()->getTowerPlace(4);
    ASSERT_NE(shownPlace, nullptr);
    // Both points are in world space; less than one unit apart allows for rounding only.
    EXPECT_LT(worldOf(tutorials().getCurrent()).distance(screenOf(shownPlace->getPosition())), 1.f)
        << "the window stands at the place it is about";
    // Any place will do.
    TowerPlace* place = layer()->getTowerPlace(0);
    ASSERT_NE(place, nullptr);
    ASSERT_TRUE(tapPlace(place));
    expectClosed("l0_place");
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_build"));

    // Building closes it; the wave lesson points at the marker; calling the wave closes it.
    ASSERT_TRUE(buildGun(place));
    expectClosed("l0_build");
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_wave"));
    auto* icon = dynamic_cast<WaveIcon*>(ui()->getChildByName("waveicon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_LT(worldOf(tutorials().getCurrent()).distance(worldOf(icon)), 1.f);
    // The marker is on screen and its lesson open, yet the wave must wait for the player's tap.
    EXPECT_FALSE(board()->getWaveGenerator().isRunning()) << "a window does not start the wave";
    ASSERT_TRUE(tapNode(icon->getIcon(), "the wave icon"));
    expectClosed("l0_wave");
    EXPECT_EQ(tutorials().getCurrent(), nullptr);

    // The first kill drops a loot, whatever the weights, and the loot lesson shows; a tap closes it.
    ASSERT_TRUE(waitFor([&] { return !loot()->getLootObjects().empty(); }, 60.f, kPlayFrame))
        << "the first killed creep drops a loot";
    ASSERT_NO_FATAL_FAILURE(expectShown("lootdrop"));
    EXPECT_EQ(UserData::shared()->get<int>(UserDataKey::tutorialLootDrop, 0), 1)
        << "the loot gate is the counter of the tutorial named lootdrop";
    // Kept to show later that loot stays on the ground until the picker is sent.
    const int lootsBefore = static_cast<int>(loot()->getLootObjects().size());
    ASSERT_TRUE(tapAt(emptyPoint(), "an empty spot"));
    expectClosed("lootdrop");

    // The second wave brings the skill lesson; a press on the paratroopers' button closes it and asks for the
    // road; dropping them closes that.
    ASSERT_TRUE(waitFor([&] { return current() == "l0_skill"; }, 120.f, kPlayFrame))
        << "current: " << current();
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_skill"));
    auto* desant = dynamic_cast<MenuItemCooldown*>(button("desant"));
    ASSERT_NE(desant, nullptr);
    // The button may still be cooling down, and a press would then do nothing for the lesson. The
    // wait uses the fine step, and the window must still be up after it.
    ASSERT_TRUE(waitFor([&] { return desant->isEnabled() && !desant->isRunning(); }, 60.f));
    EXPECT_EQ(current(), "l0_skill") << "the lesson waits for the press";
    ASSERT_TRUE(tapNode(desant, "the paratroopers button"));
    expectClosed("l0_skill");
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_skilluse"));
    // The press on the button only arms the skill; this tap on the road drops the paratroopers,
    // and that is what closes the second skill window.
    ASSERT_TRUE(tapAt(roadPoint(), "the road"));
    expectClosed("l0_skilluse");

    // The next loot brings the picker lesson; sending the picker closes it, and the picker collects.
    ASSERT_TRUE(waitFor([&] { return current() == "l0_picker"; }, 120.f, kPlayFrame))
        << "current: " << current();
    ASSERT_NO_FATAL_FAILURE(expectShown("l0_picker"));
    EXPECT_GE(static_cast<int>(loot()->getLootObjects().size()), lootsBefore);
    auto* picker = dynamic_cast<MenuItemCooldown*>(button("lootpicker"));
    ASSERT_NE(picker, nullptr);
    // Same wait as for the paratroopers: the picker's button has its own cooldown.
    ASSERT_TRUE(waitFor([&] { return picker->isEnabled() && !picker->isRunning(); }, 60.f));

    // What the loot on the ground grants, seen as it is collected.
    const int gold = counter(ScoreId::gold);
    const int fuel = counter(ScoreId::fuel);
    const int tickets = counter(ScoreId::tickets);
    const int mines = UserData::shared()->bonusitem_count(1);
    ASSERT_TRUE(tapNode(picker, "the picker button"));
    // The button alone sends nothing: it puts the interface into the state in which the next tap
    // on the road starts the picker.
    EXPECT_EQ(ui()->getTouchState(), GameInterface::touchLootPicker);
    ASSERT_TRUE(tapAt(roadPoint(), "the road"));
    expectClosed("l0_picker");
    ASSERT_NE(loot()->getPicker(), nullptr) << "the picker sets out";
    EXPECT_TRUE(picker->isRunning()) << "and its button cools down";

    // The tally by award name and the pieces already tallied. Those pointers are later compared by
    // address only, as a collected piece may be gone by then.
    std::map<std::string, int> granted;
    std::vector<eng::Node*> counted;
    ASSERT_TRUE(waitFor(
        [&]
        {
            // Looks at the loot before every frame, to catch a piece between being picked and
            // leaving the list. A piece stays in the list for several frames, so counted makes
            // sure it is tallied once.
            for (const auto& object : loot()->getLootObjects())
            {
                auto* piece = dynamic_cast<Loot*>(object.ptr());
                if (!piece || !piece->getPicked() ||
                    std::find(counted.begin(), counted.end(), piece) != counted.end())
                    continue;
                counted.push_back(piece);
                // A piece's visible child tells what it grants; hidden children do not count.
                for (const char* item : {"gold", "gears", "fuel", "ticket", "bonus_1"})
                    if (eng::Node* child = piece->getChildByName(item); child && child->isVisible())
                        ++granted[item];
            }
            return loot()->getPicker() == nullptr;
        },
        60.f))
        << "the picker reaches the road's entry";
    // The last awards may still be on their way to the counters when the picker leaves.
    seconds(2.f);
    ASSERT_FALSE(counted.empty()) << "the picker collected the loot on its road";
    // Each piece of gold is worth 5, so three pieces must add 15. An award that never dropped
    // reads as 0 from the map.
    EXPECT_EQ(counter(ScoreId::gold) - gold, 5 * granted["gold"]);
    // Fuel stops at its maximum: with 8 of 10 and three pieces collected, only 2 are added.
    EXPECT_EQ(counter(ScoreId::fuel) - fuel,
              std::min(granted["fuel"], ScoreByTime::shared()->max_fuel() - fuel));
    EXPECT_EQ(counter(ScoreId::tickets) - tickets, granted["ticket"]);
    EXPECT_EQ(UserData::shared()->bonusitem_count(1) - mines, granted["bonus_1"]);
    for (eng::Node* piece : counted)
    {
        // Compares addresses and does not touch the collected piece itself.
        const auto& left = loot()->getLootObjects();
        EXPECT_TRUE(
            std::none_of(left.begin(), left.end(), [&](const auto& held) { return held.ptr() == piece; }))
            << "a collected loot leaves the map";
    }
}

TEST_F(TutorialEndToEndTest, TutorialsSwitchedOffInTheSettingsShowNoWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tapNode(mainMenu()->getMainMenu()->getChildByName("settings"), "the settings button"));
    seconds(0.5f);
    GamePauseLayer* settings = nullptr;
    // The window is found by its type among the scene's children; the pointer stays null if none
    // matches.
    for (eng::Node* child : running()->getChildren())
        if ((settings = dynamic_cast<GamePauseLayer*>(child)) != nullptr) break;
    ASSERT_NE(settings, nullptr) << "the settings window is up";
    eng::MenuItem* item = settings->getItem("tutorials");
    ASSERT_NE(item, nullptr) << "it has the tutorials switch";
    ASSERT_TRUE(tapNode(item, "the tutorials switch"));
    // The default is true, so reading false proves that the switch stored its new value.
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::useTutorial, true));
    ASSERT_TRUE(tapNode(settings->getItem("resume"), "the close button"));
    seconds(1.f);

    // Takes the same way as a taught player, but expects no window on the map.
    ASSERT_NO_FATAL_FAILURE(playLevel0(false));
    seconds(1.f);
    EXPECT_EQ(tutorials().getCurrent(), nullptr);
    TowerPlace* place = layer()->getTowerPlace(0);
    ASSERT_TRUE(tapPlace(place));
    ASSERT_TRUE(buildGun(place));
    auto* icon = dynamic_cast<WaveIcon*>(ui()->getChildByName("waveicon"));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(tapNode(icon->getIcon(), "the wave icon"));
    // Waits for the first loot as well, since that event opens a lesson too when tutorials are on.
    ASSERT_TRUE(waitFor([&] { return !loot()->getLootObjects().empty(); }, 60.f, kPlayFrame));
    EXPECT_EQ(tutorials().getCurrent(), nullptr);
    // Zero, not merely closed: an event that arrives while tutorials are off must not use up the
    // lesson's only showing.
    for (const char* name : {"map_welcome", "map_play", "l0_place", "l0_build", "l0_wave", "lootdrop"})
        EXPECT_EQ(tutorialCounter(name), 0) << name;
    // Switched on again from the same window, the next event teaches again.
    UserData::shared()->write(UserDataKey::useTutorial, true);
    // Possible only because the counter of "lootdrop" is still 0 after the loot that fell while
    // tutorials were off.
    EXPECT_TRUE(tutorials().dispatch("lootdrop"));
    EXPECT_EQ(current(), "lootdrop");
}
