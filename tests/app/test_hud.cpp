// The battle's HUD widgets: the counter panel, the wave icon, the cooldown button, the box of bonus items and
// the hero portrait.

#include "HudTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/HeroIcon.h"
#include "TowerDefenseBase/scenes/gamegs/MenuItemCooldown.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"
#include "TowerDefenseBase/scenes/gamegs/WaveIcon.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/Text.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Menu.h"

#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace hudtest;

// Base of the HUD tests: SetUp leaves a running battle, so a test body can build a widget on
// `layer`, add it with addWidget and drive it by stepping time, tapping or changing the shared
// counters. The fixtures for the box, the hero portrait and the shipped layouts derive from it and
// add their own preparation on top of that battle.
class HudTest : public HudEnv
{
protected:
    void SetUp() override
    {
        HudEnv::SetUp();
        // A skip raised in the base SetUp ends just that function, not this one, so every level
        // asks IsSkipped() itself. Without the check a skipped test would still try to start a
        // battle.
        if (IsSkipped()) return;
        startBattle();
    }

    // The node is placed at the top left of the design area, because its widgets sit at negative
    // heights below it, such as -25 and -70. A failed create comes back as a null pointer that is
    // not added, so the caller has to assert the result.
    IntrusivePtr<ScoreNode> scoreNode(const std::string& layout = "ini/gamescene/scorenode.xml")
    {
        IntrusivePtr<ScoreNode> node = ScoreNode::create(layer, layout);
        if (node)
        {
            node->setPosition(eng::Vec2(0.f, kDesign.height));
            addWidget(node, 9);
        }
        return node;
    }
};

// ---- Score node
// ---------------------------------------------------------------------------------------------

TEST_F(HudTest, ScoreNodeFollowsLivesMoneyAndWaves)
{
    IntrusivePtr<ScoreNode> node = scoreNode();
    ASSERT_TRUE(node);
    Text* gold = node->getGoldLabel();
    Text* health = node->getHealthLabel();
    Text* waves = node->getWavesLabel();
    ASSERT_TRUE(gold && health && waves);
    // The layout's own widgets are used, not defaults.
    EXPECT_EQ(gold->getParent(), node.ptr());
    // The labels already hold the counters' current values here, before any change has been pushed
    // to the node.
    EXPECT_EQ(gold->getString(), "650");
    EXPECT_EQ(health->getString(), "20");

    // Money counts up to the new value within 0.2 s.
    setMoney(900);
    // The count is an action on the label, found by its tag. The text is compared after 0.3 s,
    // which outlasts the 0.2 s count.
    ASSERT_TRUE(gold->getActionByTag(ScoreNode::kMoneyCountTag));
    stepSeconds(0.3f);
    EXPECT_EQ(gold->getString(), "900");
    // Money below zero shows 0; the same value again starts no count.
    setMoney(-40);
    stepSeconds(0.3f);
    EXPECT_EQ(gold->getString(), "0");
    setMoney(300);
    stepSeconds(0.3f);
    // The count to 300 has to be finished here. Otherwise an action still running from it could
    // not be told from a new one in the check below.
    ASSERT_EQ(gold->getString(), "300");
    // The handler is called directly, so the check does not depend on whether the counter reports
    // a value that has not changed.
    node->on_change_money(300, false);
    EXPECT_FALSE(gold->getActionByTag(ScoreNode::kMoneyCountTag));

    // Lives show at once and pulse (the layout has no "onPlayerDamaged").
    ScoreCounter::shared()->setMoney(ScoreId::lives, 17, false);
    EXPECT_EQ(health->getString(), "17");
    EXPECT_TRUE(health->getActionByTag(ScoreNode::kPulseTag));
    ASSERT_TRUE(node->getHealthIcon());
    EXPECT_TRUE(node->getHealthIcon()->getActionByTag(ScoreNode::kPulseTag));
    // The lives are clamped for display just as money is: -3 is shown as 0.
    ScoreCounter::shared()->setMoney(ScoreId::lives, -3, false);
    EXPECT_EQ(health->getString(), "0");

    // The board's wave counter, in the layout's format.
    board->getWaveGenerator().getObserverWaveCounter().pushevent(2, 3);
    EXPECT_EQ(waves->getString(), "Wave 2 of 3");

    // The battle score counts up over a second; the opponent's shows at once.
    Text* score = node->getSurvivalScoreLabel();
    ASSERT_TRUE(score);
    EXPECT_FALSE(score->isVisible());
    node->setVisibleSurvivalScore(true);
    EXPECT_TRUE(score->isVisible());
    ScoreCounter::shared()->setMoney(ScoreId::battleScore, 400, false);
    // Half of the one-second count from 0 to 400 has passed, so the text must lie strictly between
    // the two. The exact value depends on the frames and is not checked. The next 0.6 s bring the
    // time to 1.1 s, past the end.
    stepSeconds(0.5f);
    const int halfway = std::atoi(score->getString().c_str());
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 400);
    stepSeconds(0.6f);
    EXPECT_EQ(score->getString(), "400");
    // The flag marks the opponent's score, which this layout shows in the same label. No time is
    // stepped before the check, so a counted change would not have reached 75 yet.
    node->updateSurvivalScore(75, true);
    EXPECT_EQ(score->getString(), "75");
}

TEST_F(HudTest, ScoreNodeBuildsMissingWidgetsWithDefaults)
{
    // A layout file that does not exist is no failure for create: the node still comes back and
    // fills in the labels and icons itself.
    IntrusivePtr<ScoreNode> node = scoreNode("ini/gamescene/no_such_scorenode.xml");
    ASSERT_TRUE(node);
    // One row for each counter: the label with its expected name and place, and the icon that
    // belongs beside it.
    struct Case
    {
        Text* label;
        const char* name;
        eng::Vec2 position;
        const char* icon;
        eng::Vec2 iconPosition;
    };
    const Case cases[] = {
        {node->getHealthLabel(), "health", {85.f, -25.f}, "health_icon", {62.f, -30.f}},
        {node->getGoldLabel(), "gold", {190.f, -25.f}, "gold_icon", {162.f, -30.f}},
        {node->getWavesLabel(), "waves", {85.f, -70.f}, "waves_icon", {62.f, -75.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.label);
        EXPECT_EQ(c.label->getName(), c.name);
        EXPECT_EQ(c.label->getPosition(), c.position);
        // The anchor is the middle of the left edge, so a longer number grows to the right, away
        // from the icon. For health the icon stands at x 62 and the text begins at 85.
        EXPECT_EQ(c.label->getAnchorPoint(), eng::Vec2(0.f, 0.5f));
        EXPECT_FLOAT_EQ(c.label->getScaleX(), 0.5f);
        EXPECT_EQ(c.label->getLocalZOrder(), 1);
        eng::Node* icon = node->getChildByName(c.icon);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->getPosition(), c.iconPosition);
    }
    // The default format.
    board->getWaveGenerator().getObserverWaveCounter().pushevent(1, 4);
    EXPECT_EQ(node->getWavesLabel()->getString(), "1/4");
    EXPECT_EQ(node->getHealthLabel()->getString(), "20");
}

TEST_F(HudTest, EndlessModesShowInfinityUnlessTheLayoutAsksForText)
{
    // SetUp has already started a battle in its default mode, so the director is reset before a
    // second battle starts in survival mode.
    eng::Director::getInstance()->reset();
    startBattle(GameMode::survival);
    {
        // With the infinity picture: the label hides and the icon takes the picture.
        IntrusivePtr<ScoreNode> node = scoreNode();
        ASSERT_TRUE(node);
        // Wave 3 with a total of 0, as an endless battle has no last wave to show.
        board->getWaveGenerator().getObserverWaveCounter().pushevent(3, 0);
        EXPECT_FALSE(node->getWavesLabel()->isVisible());
        eng::Node* icon = node->getChildByName("waves_icon");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->getAnchorPoint(), eng::Vec2(0.25f, 0.5f));
    }
    {
        // Without it: a sideways eight.
        Config::shared()->set("resourceGameSceneFolder", "images/no_such_folder/");
        IntrusivePtr<ScoreNode> node = scoreNode();
        ASSERT_TRUE(node);
        board->getWaveGenerator().getObserverWaveCounter().pushevent(3, 0);
        Text* waves = node->getWavesLabel();
        EXPECT_EQ(waves->getString(), "8");
        // A figure 8 turned by 90 degrees reads as the infinity sign. The turn goes around the
        // anchor, so the anchor is moved as well to keep the sign in place.
        EXPECT_FLOAT_EQ(waves->getRotation(), 90.f);
        EXPECT_EQ(waves->getAnchorPoint(), eng::Vec2(0.2f, -0.3f));
        // Config is shared and outlives this node, so the real folder is put back before the next
        // block builds its own.
        Config::shared()->set("resourceGameSceneFolder", "images/gamescene/");
    }
    {
        // A layout with its own endless format writes text; only "%d" and "%%" are expanded.
        writeContent("ini/gamescene/scorenode_text.xml", R"(<scorenode>
            <paramcollection><p name="waves_format_infinity" value="%s wave %d (%%) %n %d %d"/></paramcollection>
            <children><node type="label" name="waves" font="fonts/font.fnt" text=""/></children>
        </scorenode>)");
        IntrusivePtr<ScoreNode> node = scoreNode("ini/gamescene/scorenode_text.xml");
        ASSERT_TRUE(node);
        board->getWaveGenerator().getObserverWaveCounter().pushevent(3, 0);
        EXPECT_TRUE(node->getWavesLabel()->isVisible());
        // The values 3 and 0 fill the first two "%d" in order and "%%" becomes "%". The third "%d"
        // has no value left and stays as written, and "%s" and "%n" are copied as plain text.
        // Given to a printf function, this format would read arguments that were never passed.
        EXPECT_EQ(node->getWavesLabel()->getString(), "%s wave 3 (%) %n 0 %d");
    }
}

TEST_F(HudTest, ScoreNodeLeavesTheCountersWhenItGoes)
{
    auto& counters = *ScoreCounter::shared();
    auto& waves = board->getWaveGenerator().getObserverWaveCounter();
    // The sizes are taken before the node exists, so the test compares differences and does not
    // care how many other listeners the battle has registered.
    const size_t money = counters.observer(ScoreId::battleMoney).size();
    const size_t lives = counters.observer(ScoreId::lives).size();
    const size_t opponent = counters.observer(ScoreId::opponentScore).size();
    const size_t waveListeners = waves.size();
    {
        // Created directly and not through scoreNode(), which would add the node to the scene. The
        // scene's reference would keep it alive past the end of this block.
        IntrusivePtr<ScoreNode> node = ScoreNode::create(layer, "ini/gamescene/scorenode.xml");
        ASSERT_TRUE(node);
        EXPECT_EQ(counters.observer(ScoreId::battleMoney).size(), money + 1);
        EXPECT_EQ(counters.observer(ScoreId::lives).size(), lives + 1);
        EXPECT_EQ(counters.observer(ScoreId::opponentScore).size(), opponent + 1);
        EXPECT_EQ(waves.size(), waveListeners + 1);
    }
    // The local pointer is gone, but the autorelease pool can still hold a reference from create.
    // Draining it lets the node be destroyed, and its listeners must leave with it; one left
    // behind would be called on a dead node.
    eng::PoolManager::drain();
    EXPECT_EQ(counters.observer(ScoreId::battleMoney).size(), money);
    EXPECT_EQ(counters.observer(ScoreId::lives).size(), lives);
    EXPECT_EQ(counters.observer(ScoreId::opponentScore).size(), opponent);
    EXPECT_EQ(waves.size(), waveListeners);
}

// ---- Wave icon
// ----------------------------------------------------------------------------------------------

TEST_F(HudTest, WaveIconAppearsAfterTheCooldownAndReportsItsTimes)
{
    std::vector<std::pair<float, float>> calls;
    // The first time, 30 s, is the duration that the callback gets back as its second value. The
    // second, 20 s, is the delay before the icon appears, so the steps below stop just short of it
    // at 19.9 s and just past it at 20.1 s.
    IntrusivePtr<WaveIcon> icon = WaveIcon::create(
        layer, {500.f, 400.f}, 30.f, 20.f,
        [&calls](WaveIcon*, float elapsed, float duration) { calls.emplace_back(elapsed, duration); }, 1);
    ASSERT_TRUE(icon);
    addWidget(icon, 100);
    EXPECT_FALSE(icon->isVisible());
    stepSeconds(19.9f);
    EXPECT_FALSE(icon->isVisible());
    stepSeconds(0.2f);
    ASSERT_TRUE(icon->isVisible());
    tap(icon->getIcon());
    ASSERT_EQ(calls.size(), 1u);
    // The elapsed time runs from the creation of the icon, not from its appearance: it is about
    // 20.1 s here, though the icon has been visible for a moment only. The upper bound leaves room
    // for whole frames.
    EXPECT_GT(calls[0].first, 20.f);
    EXPECT_LT(calls[0].first, 20.3f);
    EXPECT_FLOAT_EQ(calls[0].second, 30.f);
    // One wave per icon: a second press reports nothing.
    tap(icon->getIcon());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(HudTest, WaveIconRingFillsAndPressesItselfButNotWithoutADelay)
{
    int pressed = 0;
    // Both icons report to the same counter, so a total of 1 at the end also shows that the icon
    // without a delay never pressed itself.
    auto count = [&pressed](WaveIcon*, float, float) { ++pressed; };
    IntrusivePtr<WaveIcon> timed = WaveIcon::create(layer, {500.f, 400.f}, 2.f, 1.f, count, 1);
    // With a duration of 0 the second time is not waited for: the icon is visible after 0.1 s
    // despite its 12 s, and its ring is full from the start.
    IntrusivePtr<WaveIcon> instant = WaveIcon::create(layer, {500.f, 250.f}, 0.f, 12.f, count, 2);
    ASSERT_TRUE(timed && instant);
    addWidget(timed, 100);
    addWidget(instant, 100);
    stepSeconds(0.1f);
    ASSERT_TRUE(instant->isVisible());
    ASSERT_TRUE(instant->getRing());
    EXPECT_FLOAT_EQ(instant->getRing()->getPercentage(), 100.f);
    EXPECT_FALSE(timed->isVisible());
    // Now 2.1 s have passed. The timed icon appeared after 1 s, so its ring has run for about 1.1
    // s of its 2 s, or 55 percent.
    stepSeconds(2.f);
    ASSERT_TRUE(timed->isVisible());
    EXPECT_GT(timed->getRing()->getPercentage(), 40.f);
    EXPECT_LT(timed->getRing()->getPercentage(), 60.f);
    EXPECT_EQ(pressed, 0);
    // A popup over the battle holds the ring.
    const float held = timed->getRing()->getPercentage();
    timed->pauseWaveIcon();
    // A ring that kept running would reach 2.1 s of its 2 s here and press itself, so this second
    // is long enough to show a pause that does not hold.
    stepSeconds(1.f);
    EXPECT_FLOAT_EQ(timed->getRing()->getPercentage(), held);
    EXPECT_EQ(pressed, 0);
    timed->resumeWaveIcon();
    // The ring goes on from where it was held: 1.1 s and 1.2 s make 2.3 s, past the 2 s it needs.
    // Had it started again from empty, 1.2 s would not be enough.
    stepSeconds(1.2f);
    EXPECT_EQ(pressed, 1);
    // The extra time would reveal an icon that presses itself again after its ring has filled.
    stepSeconds(5.f);
    EXPECT_EQ(pressed, 1);
}

TEST_F(HudTest, WaveIconStaysOnScreenAndPointsAtTheEntry)
{
    auto none = [](WaveIcon*, float, float) {};
    // The entry of a road on the left edge of the map.
    IntrusivePtr<WaveIcon> icon = WaveIcon::create(layer, {0.f, 400.f}, 5.f, 0.f, none, 1);
    ASSERT_TRUE(icon);
    addWidget(icon, 100);
    step(2);
    // The entry is at the very edge, so x is held at the margin of 150, while y needs no
    // correction and stays level with the road.
    EXPECT_FLOAT_EQ(icon->getPositionX(), 150.f);
    EXPECT_FLOAT_EQ(icon->getPositionY(), screenOf({0.f, 400.f}).y);
    // The arrow points left, towards the entry. A half turn can be stored as 180 or -180, which is
    // the same direction, so the sign is dropped.
    EXPECT_FLOAT_EQ(std::fabs(icon->getDirectionNode()->getRotation()), 180.f);
    // An entry at a top corner: the icon stays clear of the HUD bands, below the top one.
    IntrusivePtr<WaveIcon> corner = WaveIcon::create(layer, {0.f, 5000.f}, 5.f, 0.f, none, 1);
    ASSERT_TRUE(corner);
    addWidget(corner, 100);
    step(2);
    EXPECT_FLOAT_EQ(corner->getPositionX(), 150.f);
    EXPECT_FLOAT_EQ(corner->getPositionY(), eng::Director::getInstance()->getVisibleSize().height - 160.f);
    // A sky route uses the other picture; no callback, no icon.
    IntrusivePtr<WaveIcon> sky =
        WaveIcon::create(layer, {500.f, 400.f}, 5.f, 0.f, none, WaveIcon::kSkyRouteType);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->getIcon()->getImageNormal(), "images/gamescene/wave_direction0.png");
    EXPECT_EQ(icon->getIcon()->getImageNormal(), "images/gamescene/wave_direction1.png");
    EXPECT_FALSE(WaveIcon::create(layer, {500.f, 400.f}, 5.f, 0.f, nullptr, 1));
}

TEST_F(HudTest, WaveIconCallsTheWaveEarlyWithItsBonus)
{
    // The layer's early start: the full bonus (100 in the fixture) shrinks with the time the icon was shown.
    IntrusivePtr<WaveIcon> icon = WaveIcon::create(
        layer, {500.f, 400.f}, 10.f, 2.f,
        [this](WaveIcon* sender, float elapsed, float total) { layer->startWave(sender, elapsed, total); },
        1);
    ASSERT_TRUE(icon);
    addWidget(icon, 100);
    // Activating the icon shows it at the next frame, without waiting for its 2 s delay.
    icon->setActive(true);
    step(1);
    ASSERT_TRUE(icon->isVisible());
    const int before = money();
    // The elapsed time and the money are read before the tap, with no frame in between, so the
    // expected bonus is computed from the same time the icon passes to startWave.
    const float elapsed = icon->getElapsed();
    const int expected = layer->earlyStartBonus(elapsed, 10.f);
    // Guards the comparison below, which a bonus of 0 would satisfy without proving that anything
    // was paid.
    EXPECT_GT(expected, 70);
    tap(icon->getIcon());
    EXPECT_EQ(money(), before + expected);
    EXPECT_TRUE(layer->isWaveStartedByPlayer());
}

// ---- Cooldown button
// ----------------------------------------------------------------------------------------

TEST_F(HudTest, CooldownButtonFillsAndEnablesAgain)
{
    int pressed = 0;
    IntrusivePtr<MenuItemCooldown> button = MenuItemCooldown::create(
        "images/gamescene/button_desant_1_1.png", "images/gamescene/button_desant_1.png", 2.f,
        [&pressed](eng::Ref*) { ++pressed; }, "images/gamescene/button_desant_1_3.png");
    ASSERT_TRUE(button);
    // This test taps the button, so it is put into a menu that passes the touches on. The menu
    // stands at the origin, which keeps the button's position unshifted.
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2::ZERO);
    button->setPosition(eng::Vec2(300.f, 100.f));
    menu->addChild(button);
    addWidget(menu, 99);
    ASSERT_TRUE(button->getRing());
    // The ring is a child of the disabled picture, so it is seen together with that
    // half-transparent picture while the button is cooling down.
    EXPECT_EQ(button->getRing()->getParent(), button->getDisabledImage());
    EXPECT_EQ(button->getDisabledImage()->getOpacity(), 128);

    button->run();
    step(1);
    EXPECT_TRUE(button->isRunning());
    EXPECT_FALSE(button->isEnabled());
    tap(button);
    EXPECT_EQ(pressed, 0);
    stepSeconds(1.f);
    // One frame and one second of the 2 s have passed, so the ring is about half full. The
    // tolerance of 3 covers the frames.
    EXPECT_NEAR(button->getPercentage(), 50.f, 3.f);
    EXPECT_FALSE(button->getNormalImage()->isVisible());
    stepSeconds(1.1f);
    EXPECT_FLOAT_EQ(button->getPercentage(), 100.f);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isRunning());
    EXPECT_TRUE(button->getNormalImage()->isVisible());
    tap(button);
    EXPECT_EQ(pressed, 1);

    // The cancel mark while the skill is aimed.
    button->showCancel(true);
    EXPECT_TRUE(button->isActive());
    EXPECT_TRUE(button->getCancelSprite()->isVisible());
    button->showCancel(false);
    EXPECT_FALSE(button->getCancelSprite()->isVisible());

    // Stopped (its hero died): empty and disabled until it runs again.
    button->stop();
    EXPECT_FLOAT_EQ(button->getPercentage(), 0.f);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isRunning());
}

TEST_F(HudTest, CooldownButtonPlaysItsReadyAnimationOnce)
{
    // The frames of the ready animation come from this sheet, so it is loaded before the button
    // needs them. ImageManager is shared, hence the unload at the end.
    ImageManager::shared()->load_plist("images/gamescene/buttoln_skills.plist", "buttoln_skills");
    IntrusivePtr<MenuItemCooldown> button = MenuItemCooldown::create(
        "images/gamescene/button_desant_2_1.png", "images/gamescene/button_desant_2.png", 0.5f, nullptr, "");
    ASSERT_TRUE(button);
    button->setAnimationOnFull("airstike_animation1");
    addWidget(button, 99);
    // The flash is added as a child of the normal picture, so the number of children tells whether
    // it is playing: one more while it runs, the old number once it has removed itself.
    const size_t children = button->getNormalImage()->getChildren().size();
    button->run();
    stepSeconds(0.6f);
    ASSERT_EQ(button->getNormalImage()->getChildren().size(), children + 1);
    eng::Node* flash = button->getNormalImage()->getChildren().back();
    EXPECT_EQ(flash->getLocalZOrder(), 99);
    const eng::Size size = button->getNormalImage()->getContentSize();
    // The flash is set 1.5 to the right of the picture's centre and 1.5 below it.
    EXPECT_EQ(flash->getPosition(), eng::Vec2(size.width / 2.f + 1.5f, size.height / 2.f - 1.5f));
    stepSeconds(0.6f);
    EXPECT_EQ(button->getNormalImage()->getChildren().size(), children);

    // An animation whose first frame does not exist plays nothing.
    button->setAnimationOnFull("no_such_animation");
    button->run();
    // The same 0.6 s after run() at which the first animation was playing, so an unchanged number
    // of children means that none was started.
    stepSeconds(0.6f);
    EXPECT_EQ(button->getNormalImage()->getChildren().size(), children);
    ImageManager::shared()->unload_plist("buttoln_skills");
}

TEST_F(HudTest, CooldownButtonLayoutPropertiesShapeTheRing)
{
    IntrusivePtr<MenuItemCooldown> button = MenuItemCooldown::create(
        "images/gamescene/button_desant_1_1.png", "images/gamescene/button_desant_1.png", 1.f, nullptr, "");
    ASSERT_TRUE(button);
    writeContent("ini/gamescene/cooldown_override.xml",
                 R"(<button radialtype="radial" midpoint="0.25x0.75" barchangerate="1x0"/>)");
    // The layout is loaded onto a button that already exists, so its attributes must be passed on
    // to the ring made in create. Pairs are written as "0.25x0.75", x first.
    xmlLoader::load(button, "ini/gamescene/cooldown_override.xml");
    EXPECT_EQ(button->getRing()->getType(), eng::ProgressTimer::Type::RADIAL);
    EXPECT_EQ(button->getRing()->getMidpoint(), eng::Vec2(0.25f, 0.75f));
    EXPECT_EQ(button->getRing()->getBarChangeRate(), eng::Vec2(1.f, 0.f));
}

// ---- Box menu
// -----------------------------------------------------------------------------------------------

class BoxMenuTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        if (IsSkipped()) return;
        box = BoxMenu::create(layer, "ini/gamescene/boxmenu.xml");
        ASSERT_TRUE(box);
        addWidget(box, 100);
        step(1);
    }

    // Finds the box's buttons by their layout name, "open" and "close" as well as the slots. The
    // result is null when the name is missing or is no menu item.
    mlMenuItem* item(const std::string& name) { return dynamic_cast<mlMenuItem*>(box->getChildByName(name)); }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves just this helper: the
    // test is marked as failed, but its body goes on.
    void open()
    {
        tap(item("open"));
        ASSERT_EQ(box->getState(), BoxMenu::state_open);
    }

    IntrusivePtr<BoxMenu> box;
};

TEST_F(BoxMenuTest, OpensSelectsAndPlacesAnItemOnTheRoad)
{
    EXPECT_EQ(box->getState(), BoxMenu::state_close);
    EXPECT_EQ(box->getItemName(1), "bonus_mine");
    EXPECT_EQ(box->getItemName(2), "bonus_freeze");
    // The starter counts of the item file: two mines, no freeze.
    EXPECT_EQ(UserData::shared()->bonusitem_count(1), 2);
    // This label is kept and read again after the placing, to show that the box updates it in
    // place.
    auto* count = dynamic_cast<Text*>(item("item1")->getChildByName("count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->getString(), "2");
    EXPECT_TRUE(item("item1")->isEnabled());
    // A slot with nothing in stock is disabled, so it cannot be selected.
    EXPECT_FALSE(item("item2")->isEnabled());

    open();
    EXPECT_TRUE(item("item1")->isVisible());
    tap(item("item1"));
    // Selecting an item takes nothing from the stock yet. The box waits for a tap on the map, and
    // the item is used up once it has been placed.
    EXPECT_EQ(box->getState(), BoxMenu::state_wait);
    EXPECT_EQ(box->getSelectedItem(), 1);
    EXPECT_TRUE(box->isItemSelected());

    // A tap beside the road places nothing and keeps waiting.
    const size_t units = board->getUnits(1).size();
    eng::InputInjector::tap(screenOf({300.f, 600.f}));
    EXPECT_EQ(board->getUnits(1).size(), units);
    EXPECT_EQ(box->getState(), BoxMenu::state_wait);
    EXPECT_EQ(UserData::shared()->bonusitem_count(1), 2);

    // On the road: the mine is there and one fewer is left; the box is open again.
    eng::InputInjector::tap(screenOf({300.f, 400.f}));
    ASSERT_EQ(board->getUnits(1).size(), units + 1);
    Unit* mine = board->getUnits(1).back();
    EXPECT_NEAR(mine->getPositionX(), 300.f, 0.5f);
    EXPECT_NEAR(mine->getPositionY(), 400.f, 0.5f);
    EXPECT_EQ(UserData::shared()->bonusitem_count(1), 1);
    EXPECT_EQ(count->getString(), "1");
    // With autoclose off, placing leads back to the open box and not to the closed one, and the
    // selection 0 means that no item is selected.
    EXPECT_EQ(box->getState(), BoxMenu::state_open);
    EXPECT_EQ(box->getSelectedItem(), 0);
}

TEST_F(BoxMenuTest, PressingTheSelectedItemAgainGoesBackWithoutPlacing)
{
    open();
    tap(item("item1"));
    ASSERT_EQ(box->getState(), BoxMenu::state_wait);
    tap(item("item1"));
    EXPECT_EQ(box->getState(), BoxMenu::state_open);
    EXPECT_EQ(box->getSelectedItem(), 0);
    EXPECT_EQ(UserData::shared()->bonusitem_count(1), 2);

    // Switching straight from one waiting item to another keeps the new selection.
    UserData::shared()->bonusitem_add(2, 1);
    box->displayCountItems();
    tap(item("item1"));
    tap(item("item2"));
    EXPECT_EQ(box->getState(), BoxMenu::state_wait);
    EXPECT_EQ(box->getSelectedItem(), 2);

    // Closing from the wait.
    tap(item("close"));
    EXPECT_EQ(box->getState(), BoxMenu::state_close);
    EXPECT_FALSE(item("item1")->isVisible());
}

TEST_F(BoxMenuTest, HoldingAnItemShowsItsDescription)
{
    open();
    eng::Node* desc = box->getChildByName("desc");
    ASSERT_TRUE(desc);
    const eng::Vec2 at = worldOf(item("item1"));
    // The touch begins and is not ended, which is a hold. The description is still hidden after
    // 0.4 s and is shown by 0.6 s, so the threshold lies between them.
    eng::InputInjector::touchBegan(0, at);
    stepSeconds(0.4f);
    EXPECT_FALSE(desc->isVisible());
    stepSeconds(0.2f);
    EXPECT_TRUE(box->isDescriptionShown());
    EXPECT_TRUE(desc->isVisible());
    EXPECT_EQ(dynamic_cast<Text*>(desc->getChildByName("name"))->getString(),
              Language::shared()->string("bonus_mine_name"));
    // Cancelling the touch ends the hold without counting as a press: the description hides and
    // the box stays open, where a press would have moved it to the wait.
    eng::InputInjector::touchCancelled(0, at);
    EXPECT_FALSE(desc->isVisible());
    EXPECT_EQ(box->getState(), BoxMenu::state_open);
}

TEST_F(BoxMenuTest, ADisabledBoxPlacesNothing)
{
    open();
    tap(item("item1"));
    ASSERT_EQ(box->getState(), BoxMenu::state_wait);
    const size_t units = board->getUnits(1).size();
    // Disabling blocks the placing but keeps the selection, so after the box is enabled again the
    // same tap on the road places the mine without selecting it anew.
    box->setEnabled(false);
    eng::InputInjector::tap(screenOf({300.f, 400.f}));
    EXPECT_EQ(board->getUnits(1).size(), units);
    EXPECT_EQ(box->getState(), BoxMenu::state_wait);
    box->setEnabled(true);
    eng::InputInjector::tap(screenOf({300.f, 400.f}));
    EXPECT_EQ(board->getUnits(1).size(), units + 1);
}

TEST_F(BoxMenuTest, AutoCloseShutsTheBoxOnATapBesideItAndAfterPlacing)
{
    // The layout is the fixture's own with one value replaced, so autoclose is the single
    // difference from the box of the other tests.
    std::string layout = testsupport::readFile(hudFixtures() + "ini/gamescene/boxmenu.xml");
    const std::string from = R"(<p name="autoclose" value="false"/>)";
    // If the fixture no longer has this exact text, the test stops here with a clear failure.
    // Without the check, replace() would get npos as its position and throw.
    ASSERT_NE(layout.find(from), std::string::npos);
    layout.replace(layout.find(from), from.size(), R"(<p name="autoclose" value="true"/>)");
    writeContent("ini/gamescene/boxmenu_auto.xml", layout);
    // The box from SetUp is removed so that it does not take the taps too. The new one goes into
    // the same member, because item() and open() work on it.
    box->removeFromParent();
    box = BoxMenu::create(layer, "ini/gamescene/boxmenu_auto.xml");
    ASSERT_TRUE(box);
    addWidget(box, 100);
    step(1);

    open();
    eng::InputInjector::tap(screenOf({300.f, 600.f}));
    EXPECT_EQ(box->getState(), BoxMenu::state_close);

    open();
    tap(item("item1"));
    eng::InputInjector::tap(screenOf({300.f, 400.f}));
    // With autoclose on, placing ends in the closed state, where the first test returned to the
    // open one. The mine is still used up: 2 becomes 1.
    EXPECT_EQ(box->getState(), BoxMenu::state_close);
    EXPECT_EQ(UserData::shared()->bonusitem_count(1), 1);
}

TEST_F(BoxMenuTest, SlotsOutsideTheBoxAreIgnored)
{
    // A number without an item gives an empty name and no failure, whether it lies below the first
    // slot, as 0 does, or beyond the named ones, as 3 and 11 do.
    EXPECT_EQ(box->getItemName(11), "");
    EXPECT_EQ(box->getItemName(0), "");
    EXPECT_EQ(box->getItemName(3), "");
}

// ---- Hero icon
// ----------------------------------------------------------------------------------------------

class HeroIconTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        if (IsSkipped()) return;
        // The resurrection cost of 30 used by the tests below is set here and loaded into the
        // shared HeroExp before an icon is built.
        writeContent("ini/herolevels.xml", R"(<herolevels resurrectioncost="30"/>)");
        HeroExp::shared()->load("ini/herolevels.xml");
        hero = Unit::create(board, "ini/units", "soldier.xml");
        ASSERT_TRUE(hero);
    }

    // Builds a portrait for `hero` inside a menu, so that it can be tapped, and keeps the menu in
    // `holder` for reenter(). Presses are recorded when a vector is given. The callback holds just
    // its address, so the vector must outlive the icon.
    IntrusivePtr<HeroIcon> makeIcon(std::vector<eng::Ref*>* presses = nullptr)
    {
        IntrusivePtr<HeroIcon> icon = HeroIcon::create("hero1", "ini/gamescene/heroicon.xml",
                                                       [presses](eng::Ref* s)
                                                       {
                                                           if (presses) presses->push_back(s);
                                                       });
        if (!icon) return nullptr;
        icon->setHero(hero);
        holder = eng::Menu::create();
        holder->setPosition(eng::Vec2::ZERO);
        icon->setPosition(eng::Vec2(400.f, 100.f));
        holder->addChild(icon);
        addWidget(holder, 99);
        return icon;
    }

    // The portrait leaves the screen and comes back (a shop was pushed and popped).
    void reenter()
    {
        IntrusivePtr<eng::Menu> keep = holder;
        // Without the cleanup the portrait keeps its running actions, as it does when another
        // scene merely covers it. Adding it again is the return that a waiting resurrection reacts
        // to.
        holder->removeFromParentAndCleanup(false);
        addWidget(holder, 99);
    }

    static void setGold(int value) { ScoreCounter::shared()->setMoney(ScoreId::gold, value, false); }
    static int gold() { return ScoreCounter::shared()->getMoney(ScoreId::gold); }

    IntrusivePtr<Unit> hero;
    IntrusivePtr<eng::Menu> holder;
};

TEST_F(HeroIconTest, PressSelectsTheHeroAndTheBarFollowsItsHealth)
{
    std::vector<eng::Ref*> presses;
    IntrusivePtr<HeroIcon> icon = makeIcon(&presses);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getHero(), hero.ptr());
    EXPECT_EQ(icon->getImageNormal(), "images/gamescene/hero1_2.png");
    ASSERT_TRUE(icon->getHealthBar());
    tap(icon);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], icon.ptr());

    // A quarter of the full health gives 25 percent. No frame is stepped in between, so the bar
    // follows the change itself and does not wait for an update.
    hero->setCurrentHealth(hero->getHealth() / 4.f);
    EXPECT_NEAR(icon->getHealthBar()->getPercentage(), 25.f, 0.01f);
    EXPECT_TRUE(icon->isEnabled());

    // Selected: the portrait shows its selected picture until deselected.
    icon->showCancel(true);
    EXPECT_EQ(icon->getImageNormal(), "images/gamescene/hero1_3.png");
    icon->showCancel(false);
    EXPECT_EQ(icon->getImageNormal(), "images/gamescene/hero1_2.png");

    // Dead: disabled and dimmed; no press gets through.
    hero->die();
    hero->setCurrentHealth(0.f);
    EXPECT_FALSE(icon->isEnabled());
    EXPECT_EQ(icon->getOpacity(), 128);
    tap(icon);
    EXPECT_EQ(presses.size(), 1u);
    // A second hero is refused.
    IntrusivePtr<Unit> other = Unit::create(board, "ini/units", "soldier.xml");
    // The icon keeps the first hero it was given, which is why a test that needs another hero
    // builds another icon.
    icon->setHero(other);
    EXPECT_EQ(icon->getHero(), hero.ptr());
}

TEST_F(HeroIconTest, ResurrectionIsPaidOnlyWithEnoughGold)
{
    IntrusivePtr<HeroIcon> icon = makeIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getResurrectionCost(), 30);
    hero->die();
    ASSERT_EQ(hero->current_state_tag(), MachineUnit::state_death);

    // Short of gold without dialogs: nothing is charged and the hero stays dead.
    setGold(0);
    EXPECT_FALSE(icon->resurrect(true));
    EXPECT_EQ(gold(), 0);
    // Without dialogs no shop is offered, so there is nothing to wait for and the request is not
    // kept.
    EXPECT_FALSE(icon->isResurrectionPending());

    setGold(45);
    // Makes sure that the death timer is still running, since the check for 0 after the payment
    // would otherwise prove nothing.
    ASSERT_GT(hero->getTimer(), 0.f);
    // Paying takes 30 of the 45 gold and cuts the hero's remaining wait to 0.
    EXPECT_TRUE(icon->resurrect(true));
    EXPECT_EQ(gold(), 15);
    EXPECT_FLOAT_EQ(hero->getTimer(), 0.f);

    // A living hero costs nothing.
    IntrusivePtr<Unit> alive = Unit::create(board, "ini/units", "soldier.xml");
    IntrusivePtr<HeroIcon> second = HeroIcon::create("hero1", "ini/gamescene/heroicon.xml", nullptr);
    ASSERT_TRUE(second);
    second->setHero(alive);
    EXPECT_FALSE(second->resurrect(true));
    EXPECT_EQ(gold(), 15);
}

TEST_F(HeroIconTest, WithDialogsAShortResurrectionWaitsForTheShop)
{
    // Set before the icon is built, which is then asserted to use dialogs.
    Config::shared()->set("useDialogs", "yes");
    IntrusivePtr<HeroIcon> icon = makeIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(icon->getUseDialog());
    ASSERT_TRUE(icon->getResurrectionMenu());
    EXPECT_FALSE(icon->getResurrectionMenu()->isVisible());
    auto* cost = dynamic_cast<Text*>(icon->getChildByPath("resurrectionmenu/resurrect/resurrectioncost"));
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->getString(), "30");

    hero->die();
    hero->setCurrentHealth(0.f);
    EXPECT_TRUE(icon->getResurrectionMenu()->isVisible());

    // The button with too little gold: the shop is offered and the resurrection waits.
    setGold(10);
    tap(icon->getChildByPath("resurrectionmenu/resurrect"));
    EXPECT_TRUE(icon->isResurrectionPending());
    EXPECT_EQ(gold(), 10);

    // Back without buying: the retry pays nothing and gives up.
    reenter();
    EXPECT_FALSE(icon->isResurrectionPending());
    EXPECT_EQ(gold(), 10);
    EXPECT_EQ(hero->current_state_tag(), MachineUnit::state_death);

    // Offered again, and back with enough gold bought: the retry pays.
    EXPECT_FALSE(icon->resurrect(true));
    ASSERT_TRUE(icon->isResurrectionPending());
    setGold(40);
    // The retry on return now finds 40 gold, pays 30 and leaves 10, and the hero's wait is cut to
    // 0 without another press.
    reenter();
    EXPECT_FALSE(icon->isResurrectionPending());
    EXPECT_EQ(gold(), 10);
    EXPECT_FLOAT_EQ(hero->getTimer(), 0.f);
}

// ---- The shipped layouts
// ------------------------------------------------------------------------------------

class ShippedHudLayoutsTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        if (IsSkipped()) return;
        // The game's own layouts first; the battle and tower tables of the fixtures stay loaded.
        eng::FileUtils::getInstance()->setSearchPaths(
            {std::string(TD_CONTENT_DIR) + "/", _scratch.dir(), ""});
    }
};

TEST_F(ShippedHudLayoutsTest, EveryWidgetFindsWhatItNeeds)
{
    UserData::shared()->tower_upgradeLevel("gun", 1);
    IntrusivePtr<MenuCreateTower> build = MenuCreateTower::create(layer);
    ASSERT_TRUE(build);
    addWidget(build);
    EXPECT_EQ(build->getTowerNames(), (std::vector<std::string>{"gun", "tesla"}));
    build->setClickPoint({400.f, 340.f});
    build->appearance();
    step(1);
    tap(build->getTowerItem("gun", true));
    EXPECT_TRUE(build->getConfirm()->isVisible());
    EXPECT_TRUE(build->getChildByName("desc"));

    IntrusivePtr<MenuTower> towers = MenuTower::create(layer);
    ASSERT_TRUE(towers);
    IntrusivePtr<MenuDig> dig = MenuDig::create(layer);
    ASSERT_TRUE(dig);
    EXPECT_EQ(dynamic_cast<Text*>(dig->getItem("dig")->getChildByName("cost"))->getString(), "50");

    for (const char* layout : {"ini/gamescene/scorenode.xml", "ini/gamescene/online_scorenode.xml"})
    {
        SCOPED_TRACE(layout);
        IntrusivePtr<ScoreNode> node = scoreNode(layout);
        ASSERT_TRUE(node);
        // Found in the layout, not built by default.
        EXPECT_EQ(node->getGoldLabel()->getName(), "gold");
        EXPECT_TRUE(node->getHealthIcon());
        EXPECT_TRUE(node->getSurvivalScoreLabel());
    }
    IntrusivePtr<ScoreNode> online = scoreNode("ini/gamescene/online_scorenode.xml");
    // The online layout has a second set of labels for the opponent, chosen by the flag. The 9
    // opponent lives must reach that set and leave the player's own label alone.
    EXPECT_NE(online->getGoldLabel(true), online->getGoldLabel(false));
    ScoreCounter::shared()->setMoney(ScoreId::opponentLives, 9, false);
    EXPECT_EQ(online->getHealthLabel(true)->getString(), "9");
    EXPECT_NE(online->getHealthLabel(false)->getString(), "9");
    // The "##" marks around the name are removed before it is shown, and the flag sends the text
    // to the opponent's nickname.
    online->displayName("##player_name## the best", true);
    EXPECT_EQ(dynamic_cast<Text*>(online->getChildByPath("opponent/nickname"))->getString(),
              "player_name the best");

    for (const char* layout : {"ini/gamescene/boxmenu.xml", "ini/gamescene/online_boxmenu.xml"})
    {
        SCOPED_TRACE(layout);
        IntrusivePtr<BoxMenu> box = BoxMenu::create(layer, layout);
        ASSERT_TRUE(box);
        for (int i = 1; i <= 5; ++i)
        {
            auto* slot = dynamic_cast<mlMenuItem*>(box->getChildByName("item" + toStr(i)));
            ASSERT_TRUE(slot) << i;
            EXPECT_TRUE(slot->getChildByName("count")) << i;
        }
        EXPECT_EQ(box->getItemName(1), "bonus_mine");
        EXPECT_EQ(box->getItemName(5), "bonus_reinforce");
    }

    for (const char* layout : {"ini/gamescene/heroicon.xml", "ini/gamescene/online_heroicon.xml"})
    {
        SCOPED_TRACE(layout);
        IntrusivePtr<HeroIcon> icon = HeroIcon::create("hero1", layout, nullptr);
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->getHealthBar());
        EXPECT_TRUE(icon->getResurrectionMenu());
    }

    // The places take their pictures from their events.
    IntrusivePtr<TowerPlace> open = TowerPlace::create({{100.f, 100.f}, true, false});
    IntrusivePtr<TowerPlace> closed = TowerPlace::create({{200.f, 100.f}, false, false});
    ASSERT_TRUE(open && closed);
    EXPECT_TRUE(open->isViewByEvents());
    EXPECT_TRUE(open->getTexture());
    EXPECT_TRUE(closed->getTexture());
    EXPECT_NE(open->getTexture(), closed->getTexture());
}
