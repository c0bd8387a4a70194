// The battle layer as the board sees it: tower places and their lookup, the objects node and its depth
// order, the start of waves (early bonus, delayed start without icons), fast mode and the layer's own files.

#include "BoardLayerSupport.h"

#include "engine/Scheduler.h"

using namespace boardtest;

// Exercises tower places, the battle layer and the waves behind it through their public calls, on
// a new fixture object for each test. The tests of a single place build a TowerPlace from a
// definition; the others open a battle with start and work on its two halves, battle.view for the
// layer and battle.board for the board. What is done to one half is often checked on the other:
// places added to the board are looked up through the layer, and a wave started on the layer shows
// in the board's wave generator. Content files, settings and stored values must be written before
// the place or battle that reads them is created. Game time moves by step and stepUntil, at 60
// steps to a second.
class BoardLayerTest : public BattleEnv
{
};

TEST_F(BoardLayerTest, TapEllipseOfATowerPlace)
{
    TowerPlaseDef def;
    def.position = {300.f, 300.f};
    IntrusivePtr<TowerPlace> place = TowerPlace::create(def);
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->getActive());
    EXPECT_FALSE(place->isViewByEvents());
    // The edge itself counts as a hit: (50, 0) lies exactly 50 away. Straight up the limit falls
    // between 33 (33 * 1.5 = 49.5, in) and 34 (34 * 1.5 = 51, out).
    struct Case
    {
        eng::Vec2 offset;
        bool hit;
    };
    // Isometric value 1.5: 40² + 45² > 50², 30² + 30² <= 50².
    const Case cases[] = {{{40.f, 30.f}, false}, {{30.f, 20.f}, true}, {{50.f, 0.f}, true},
                          {{0.f, 34.f}, false},  {{0.f, 33.f}, true},  {{-30.f, -20.f}, true}};
    for (const Case& c : cases)
    {
        // Starts at a value no length can have, so a call that leaves the distance unwritten fails
        // the check below.
        float distance = -1.f;
        EXPECT_EQ(place->checkClick(def.position + c.offset, distance), c.hit)
            << c.offset.x << "," << c.offset.y;
        // The distance is the plain length, without the vertical stretch of the hit test, and it
        // is reported for a miss too.
        EXPECT_FLOAT_EQ(distance, c.offset.length());
    }
}

TEST_F(BoardLayerTest, OnlyAClosedPlaceCanBeOpened)
{
    TowerPlaseDef def;
    def.active = false;
    IntrusivePtr<TowerPlace> place = TowerPlace::create(def);
    // The call itself opens the closed place, even with false as its argument; once the place is
    // open, a further call stops at the assertion.
    place->setActive(false);
    EXPECT_TRUE(place->getActive());
    EXPECT_FATAL(place->setActive(true), "_active == false");
}

TEST_F(BoardLayerTest, PlaceLayoutShowsTheStateByEvents)
{
    // Each event sets a different tag, so the tag read back tells which event ran last. The file
    // has to exist before the places are created.
    writeContent("ini/gamescene/towerplace.xml", R"(<place><events>
      <e name="activeSelf"><setproperty property="tag" value="1"/></e>
      <e name="unactiveSelf"><setproperty property="tag" value="2"/></e>
      <e name="opponentSelf"><setproperty property="tag" value="3"/></e>
      <e name="unactiveOpponent"><setproperty property="tag" value="4"/></e>
    </events></place>)");
    struct Case
    {
        bool active;
        bool opponent;
        int tag;
    };
    const Case cases[] = {{true, false, 1}, {false, false, 2}, {true, true, 3}, {false, true, 4}};
    for (const Case& c : cases)
    {
        TowerPlaseDef def;
        def.active = c.active;
        def.opponent = c.opponent;
        IntrusivePtr<TowerPlace> place = TowerPlace::create(def);
        EXPECT_TRUE(place->isViewByEvents());
        EXPECT_EQ(place->getTag(), c.tag);
        if (!c.active)
        {
            // Opening runs the event of the new state and keeps the side: tag 2 becomes 1 for the
            // player's own place, 4 becomes 3 for the opponent's.
            place->setActive(true);
            EXPECT_EQ(place->getTag(), c.opponent ? 3 : 1);
        }
    }
}

TEST_F(BoardLayerTest, NearestPlaceWinsAndTiesKeepTheEarlierOne)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal, 42);
    GameLayer& layer = *battle.view;
    TowerPlaseDef def;
    def.active = true;
    def.position = {100.f, 100.f};
    TowerPlace* first = layer.getGameBoard()->addTowerPlace(def);
    def.position = {160.f, 100.f};
    TowerPlace* second = layer.getGameBoard()->addTowerPlace(def);
    ASSERT_TRUE(first && second);
    // The places stand 60 apart, so neither position hits the other and both were accepted, yet a
    // tap between them is within reach of both. At x = 130 each is 30 away and the lower index
    // wins; at 131 it is 31 against 29 and the second wins.
    EXPECT_EQ(layer.getTowerPlaceIndex({130.f, 100.f}), 0);
    EXPECT_EQ(layer.getTowerPlaceIndex({131.f, 100.f}), 1);
    EXPECT_EQ(layer.getTowerPlaceIndex({400.f, 400.f}), -1);
    EXPECT_EQ(layer.getTowerPlace(1), second);
    EXPECT_EQ(layer.getTowerPlace(2), nullptr);
    EXPECT_EQ(layer.getTowerPlace(-1), nullptr);
    EXPECT_EQ(layer.getTowerPlace("towerplace0"), first);
    // A place whose position already hits one is refused.
    def.position = {120.f, 110.f};
    // From the first place the offset is (20, 10): 20² + 15² = 625, well under 50² = 2500. The
    // refusal shows as null and the list stays at two.
    EXPECT_EQ(layer.getGameBoard()->addTowerPlace(def), nullptr);
    EXPECT_EQ(layer.getTowerPlaces().size(), 2u);
}

TEST_F(BoardLayerTest, SecondTapOnAPlaceClearsTheSelection)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    GameLayer& layer = *battle.view;
    TowerPlace* place = layer.getTowerPlaceInLocation({400.f, 340.f});
    ASSERT_NE(place, nullptr);
    layer.markTowerPlaceOnLocation({405.f, 345.f});
    EXPECT_EQ(layer.getSelectedTowerPlaces(), place);
    // The tap need not repeat the same point: what counts is that it finds the place already
    // selected. A tap on another place moves the selection in one go, and a tap on empty ground
    // drops it.
    layer.markTowerPlaceOnLocation({400.f, 340.f});
    EXPECT_EQ(layer.getSelectedTowerPlaces(), nullptr);
    layer.markTowerPlaceOnLocation({400.f, 340.f});
    EXPECT_EQ(layer.getSelectedTowerPlaces(), place);
    TowerPlace* other = layer.getTowerPlaceInLocation({600.f, 340.f});
    layer.markTowerPlaceOnLocation({600.f, 340.f});
    EXPECT_EQ(layer.getSelectedTowerPlaces(), other);
    layer.markTowerPlaceOnLocation({10.f, 10.f});
    EXPECT_EQ(layer.getSelectedTowerPlaces(), nullptr);
}

TEST_F(BoardLayerTest, ObjectsAreDrawnByDepthAndHeroesAreNotHitByTaps)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal, 42);
    GameLayer& layer = *battle.view;
    IntrusivePtr<Unit> creep = Unit::create();
    creep->setPosition({200.f, 300.f});
    layer.addObject(creep);
    EXPECT_EQ(creep->getParent(), layer.getObjectsNode());
    // The depth is the negated y, so an object lower on the screen gets a higher order and is
    // drawn over those behind it.
    EXPECT_EQ(creep->getLocalZOrder(), -300);
    IntrusivePtr<Unit> hero = Unit::create();
    hero->setType(UnitType::hero);
    hero->setPosition({400.f, 300.f});
    layer.addObject(hero);

    // A tap 30 away reaches the creep and one 50 away does not. The hero is passed over even at a
    // distance of 10.
    EXPECT_EQ(layer.getObjectInLocation({230.f, 300.f}), creep.ptr());
    EXPECT_EQ(layer.getObjectInLocation({250.f, 300.f}), nullptr);
    EXPECT_EQ(layer.getObjectInLocation({400.f, 310.f}), nullptr);
    // The nearer of two units within reach.
    IntrusivePtr<Unit> near = Unit::create();
    near->setPosition({215.f, 300.f});
    layer.addObject(near);
    // The tap is 10 from this unit and 25 from the first creep, so both are candidates and the
    // order of adding does not decide.
    EXPECT_EQ(layer.getObjectInLocation({225.f, 300.f}), near.ptr());
    // The test's own pointer keeps the creep alive after the layer lets go, which is why its
    // parent can still be read.
    layer.removeObject(creep);
    EXPECT_EQ(creep->getParent(), nullptr);
}

TEST_F(BoardLayerTest, EarlyStartBonusShrinksWithTheTimeShown)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    GameLayer& layer = *battle.view;
    ASSERT_EQ(layer.getMaxScoreForStartWave(), 100);
    struct Case
    {
        float elapsed;
        float total;
        int bonus;
    };
    // The bonus is the maximum times the share of time left: 2.5 of 10 seconds gives 100 * 0.75 =
    // 75. Elapsed time outside the countdown is clamped to its ends, and a total of zero or nearly
    // zero pays nothing, even with no time elapsed.
    const Case cases[] = {{5.f, 10.f, 50},   {0.f, 10.f, 100}, {10.f, 10.f, 0},  {12.f, 10.f, 0},
                          {-1.f, 10.f, 100}, {3.f, 0.f, 0},    {0.f, 0.001f, 0}, {2.5f, 10.f, 75}};
    for (const Case& c : cases)
        EXPECT_EQ(layer.earlyStartBonus(c.elapsed, c.total), c.bonus) << c.elapsed << "/" << c.total;

    // The bonus is paid only for a wave started from its icon.
    step(1);
    const int before = money();
    IntrusivePtr<eng::Node> icon = eng::Node::create();
    // The same times are passed with and without an icon, so the icon alone makes the difference
    // of 50.
    layer.startWave(nullptr, 5.f, 10.f);
    EXPECT_EQ(money(), before);
    layer.startWave(icon, 5.f, 10.f);
    EXPECT_EQ(money(), before + 50);
    EXPECT_TRUE(layer.isWaveStartedByPlayer());
    EXPECT_TRUE(battle.board->getWaveGenerator().isRunning());
}

TEST_F(BoardLayerTest, WithoutInterfaceLaterWavesStartAfterTheirPredelay)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    WaveGenerator& waves = board.getWaveGenerator();
    EXPECT_FALSE(waves.isRunning());
    // The first wave waits for the player however long.
    step(600);
    // The index counts the waves started so far, so it is still 0 after ten seconds of waiting.
    EXPECT_EQ(waves.getWaveIndex(), 0u);
    battle.board->callWave(0.f, 0.f);
    // Three soldiers a second apart, then the second wave is announced with its 5 seconds.
    ASSERT_TRUE(stepUntil([&] { return !waves.isRunning(); }, 60 * 10));
    EXPECT_EQ(waves.getWaveIndex(), 1u);
    // 295 steps stop just short of the 5 seconds (300 steps) and the next 10 pass them. The margin
    // on both sides keeps the test independent of the exact step on which the countdown began.
    step(60 * 5 - 5);
    EXPECT_EQ(waves.getWaveIndex(), 1u);
    step(10);
    EXPECT_EQ(waves.getWaveIndex(), 2u);
    EXPECT_TRUE(waves.isRunning());
}

TEST_F(BoardLayerTest, AnEarlyStartCancelsTheDelayedOne)
{
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    WaveGenerator& waves = battle.board->getWaveGenerator();
    step(1);
    battle.board->callWave(0.f, 0.f);
    ASSERT_TRUE(stepUntil([&] { return !waves.isRunning(); }, 60 * 10));
    // The player calls wave 2 at once; wave 3 must still get its own full countdown (4 seconds).
    battle.board->callWave(0.f, 0.f);
    ASSERT_TRUE(stepUntil([&] { return waves.getWaveIndex() == 2u && !waves.isRunning(); }, 60 * 10));
    // 180 steps are 3 seconds, inside wave 3's countdown; with 70 more, 250 steps pass its 240. A
    // start left over from wave 2's 5 seconds could raise the index too early.
    step(60 * 3);
    EXPECT_EQ(waves.getWaveIndex(), 2u);
    step(70);
    EXPECT_EQ(waves.getWaveIndex(), 3u);
}

TEST_F(BoardLayerTest, FastModeUsesTheConfiguredSpeed)
{
    setConfig("speedRate", "3");
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    step(1);
    auto* scheduler = eng::Director::getInstance()->getScheduler();
    battle.view->setFastMode(true);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 3.f);
    // The time scale belongs to the director's scheduler, which outlives the layer, so leaving
    // must put it back to 1. The layer remembers its fast mode and applies the speed again on
    // entering.
    battle.view->onExit();
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
    battle.view->onEnter();
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 3.f);
    battle.view->setFastMode(false);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 1.f);
}

TEST_F(BoardLayerTest, LayerFilesAndResultFlags)
{
    writeContent("ini/gamescene/gamelayer.xml", R"(<layer><events>
      <e name="oncreate"><setproperty property="tag" value="55"/></e></events></layer>)");
    writeContent("ini/usersgift.xml",
                 R"(<gifts><g><levels><l level="2" wave="3"/><l wave="1"/></levels></g></gifts>)");
    // A nonzero result is stored first, so the 0 read below shows that opening the battle resets
    // it.
    UserData::shared()->write<int>("lastgameresult", 2);
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    EXPECT_EQ(battle.view->getTag(), 55);
    EXPECT_EQ(battle.view->getName(), "gamelayer");
    // Pairs of level and wave in file order; an entry without a level gets 0.
    const std::vector<std::pair<int, int>> gifts = {{2, 3}, {0, 1}};
    EXPECT_EQ(battle.view->getUserGifts(), gifts);
    EXPECT_EQ(UserData::shared()->get<int>("lastgameresult"), 0);
    EXPECT_TRUE(battle.view->isUpdateScheduled());
}
TEST_F(BoardLayerTest, DecorationsAreDepthSortedAndMissingAnimationsStillPlaced)
{
    // Capturing has to begin before the battle opens, because the missing animation is logged
    // while the decorations are loaded.
    eng::LogCapture log;
    LayerBattle battle = start<GameBoard, LayerView>(GameMode::normal);
    const auto trees = battle.view->getDecorations("tree");
    ASSERT_EQ(trees.size(), 2u);
    // One tree has depth -300 and the other 5; the checks accept either order in the returned
    // list.
    EXPECT_EQ(trees[0]->getLocalZOrder() == -300 || trees[1]->getLocalZOrder() == -300, true);
    EXPECT_EQ(trees[0]->getLocalZOrder() == 5 || trees[1]->getLocalZOrder() == 5, true);
    for (Decoration* tree : trees)
    {
        EXPECT_EQ(tree->getBasePosition(), tree->getPosition());
        EXPECT_NE(tree->getChildByName("fire"), nullptr);
    }
    const auto rocks = battle.view->getDecorations("rock");
    ASSERT_EQ(rocks.size(), 1u);
    // Without its animation file the rock has no children, but it is still listed among the
    // decorations.
    EXPECT_EQ(rocks[0]->getChildrenCount(), 0u);
    EXPECT_TRUE(log.contains("ini/maps/animations/rock.xml"));
    // The fire of the decorations shows while the battle screen runs.
    step(1);
    EXPECT_TRUE(trees[0]->getChildByName("fire")->isVisible());
}
