// The board's tick: the death pipeline, lives and battle money, target refresh and the target rules, area
// damage, the end of the battle and what it writes, active skills and bonus items, and the skill pass.

#include "test_board_support.h"

#include "TowerDefenseBase/game/unit/UnitSkill.h"

#include <climits>
#include <cmath>

using namespace boardtest;

namespace
{

// A short road from (100, 300) to (300, 300), an open and a closed tower place, one small wave.
const char* kShortLevel = R"(<level>
  <normal startscore="100" healths="5" star1="1" star2="3" star3="5"/>
  <hard startscore="100" healths="5" star1="1" star2="3" star3="5"/>
  <routes>
    <route name="0" type="earth">
      <main><p x="100" y="300"/><p x="300" y="300"/></main>
    </route>
  </routes>
  <towerplaces>
    <place x="200" y="250" active="yes"/>
    <place x="500" y="600" active="no"/>
    <place x="700" y="600" active="no"/>
  </towerplaces>
  <waves><wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="7" defaultdelay="0.1"/></waves>
</level>)";

// Reads the counter through the shared achievements, which keep their values from one battle to
// the next within a test. That is how a test running several battles can show that a later one
// added nothing.
int progress(const std::string& name)
{
    return Achievements::shared()->info(name).progress;
}

// A skill whose execution flag, required state and updates the test controls and counts.
class CountingSkill : public UnitSkill
{
public:
    // The base fields are set by hand, so no skill file is read. An empty onlyState stands for a
    // skill that may run in whatever state its unit is in; otherwise it is compared with the name
    // of the unit's state, such as "move".
    CountingSkill(Unit* unit, bool executing, const std::string& onlyState) : _executing(executing)
    {
        _unit = unit;
        _onlyState = onlyState;
    }
    // Time and unit are ignored, so the counter equals the number of times the skill pass reached
    // this skill.
    void update(float, Unit*) override { ++updates; }
    // The answer is fixed at construction: a skill built as executing still claims to be so on the
    // next pass and does not finish by itself.
    bool execution() override { return _executing; }
    int updates = 0;

private:
    bool _executing;
};

} // namespace

// Tests of a real board on a tiny level. The helpers fix the geometry that the expected numbers
// rest on: a road along y = 300 and an open tower place 50 below it.
class BoardTickTest : public BattleEnv
{
protected:
    // Starts level 1 on the short map and runs one frame, so the board has ticked once when a test
    // takes over.
    Battle startShort(GameMode mode = GameMode::normal)
    {
        // The map has to be on disk before start() loads the level. Each call writes map1.xml
        // again, so a test with its own version of that map calls start() directly.
        writeContent("ini/maps/map1.xml", kShortLevel);
        Battle battle = start(mode, 1);
        step(1);
        return battle;
    }

    // A creep standing at the point (no speed), on the board.
    IntrusivePtr<Unit> standingCreep(GameBoard& board, const std::string& name, const eng::Vec2& at)
    {
        // The route needs a second point although the creep will not walk it. Creeps join the
        // board's list in the order of these calls, and the targeting tests depend on that order.
        IntrusivePtr<Unit> creep = board.createCreep(name, {at, at + eng::Vec2(500.f, 0.f)}, at);
        EXPECT_TRUE(creep);
        // Both speeds are zeroed: the default one as well as the current one, so that a return to
        // the default speed does not set the creep walking.
        creep->getMover().setDefaultVelocity(0.f);
        creep->getMover().setVelocity(0.f);
        return creep;
    }

    // Builds the fixtures' tesla tower on the place at this point, so the level must have a tower
    // place there; in the short level the open one is at (200, 250).
    IntrusivePtr<Unit> towerAt(GameBoard& board, const eng::Vec2& at)
    {
        TowerPlace* place = board.getTowerPlaceInLocation(at);
        EXPECT_NE(place, nullptr);
        return board.createTower("tesla", place, false);
    }
};

// A creep reaching the end of the road leaves the board directly: lives drop and the skip is
// counted, but there is no death, kill, payment or score.
TEST_F(BoardTickTest, CreepThatGetsThroughCostsItsLivesButNoMoney)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> tank = board.createCreep("tank", RouteSubType::main, 0);
    ASSERT_TRUE(tank);
    // A cost of 40 makes a wrong payment visible, as money would then read 140 instead of 100.
    tank->setCost(40);
    EXPECT_EQ(tank->getParent(), battle.view->getObjectsNode());
    // The budget is 1200 frames, 20 seconds at 60 frames a second, for a road 200 long.
    ASSERT_TRUE(stepUntil([&] { return creepsOnBoard(board) == 0; }, 60 * 20));
    // The level starts with 5 lives and this tank takes two of them: 5 - 2 = 3.
    EXPECT_EQ(lives(), 3);
    EXPECT_EQ(money(), 100);
    EXPECT_TRUE(board.getDeathUnits().empty());
    // The test's own pointer keeps the tank alive after the board has dropped it, so its parent
    // can still be read.
    EXPECT_EQ(tank->getParent(), nullptr);
    EXPECT_EQ(progress("ach_skip"), 1);
    EXPECT_EQ(progress("ach_kill"), 0);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 0);
    EXPECT_EQ(board.getFinishParams().score, 0);
}

// A death is handled in two stages. The tick that finds no health left pays the cost, counts the
// kill and moves the creep to the death list; the score follows when the death state is over.
TEST_F(BoardTickTest, DeadCreepPaysAtOnceAndScoresWhenItsDeathEnds)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> soldier = board.createCreep("soldier", RouteSubType::main, 0);
    soldier->setCost(7);
    step(2);
    // Health is set directly, without a damager or a kill report, so the tick itself has to notice
    // the death.
    soldier->setCurrentHealth(0.f);
    step(1);
    // The payment is the creep's cost: 100 + 7 = 107. The gold achievement grows by the same 7.
    EXPECT_EQ(money(), 107);
    EXPECT_EQ(creepsOnBoard(board), 0);
    ASSERT_EQ(board.getDeathUnits().size(), 1u);
    EXPECT_EQ(soldier->current_state_tag(), MachineUnit::state_death);
    EXPECT_EQ(progress("ach_kill"), 1);
    EXPECT_EQ(progress("ach_gold"), 7);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 1);
    EXPECT_EQ(battleScore(), 0);
    // Still drawn while its death animation (0.5 s) runs.
    EXPECT_NE(soldier->getParent(), nullptr);

    // 40 frames are about 0.67 seconds, enough to outlast the 0.5 second animation.
    step(40);
    EXPECT_TRUE(board.getDeathUnits().empty());
    EXPECT_EQ(soldier->getParent(), nullptr);
    // Maximal health x rate, no damager.
    EXPECT_EQ(board.getFinishParams().score, 100);
    EXPECT_EQ(battleScore(), 100);
    // The end of the death state adds score but does not pay the cost a second time.
    EXPECT_EQ(money(), 107);
}

// While a creep is in the death list it is no target, yet it can still be healed. The next tick
// then puts it back among the living, where towers may aim at it again.
TEST_F(BoardTickTest, HealDuringTheDeathAnimationBringsTheCreepBack)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> tower = towerAt(board, {200.f, 250.f});
    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", {200.f, 300.f});
    step(1);
    creep->setCurrentHealth(0.f);
    step(1);
    ASSERT_EQ(board.getDeathUnits().size(), 1u);
    EXPECT_FALSE(board.checkAvailableTarget(creep, tower));
    creep->setCurrentHealth(50.f);
    step(1);
    EXPECT_TRUE(board.getDeathUnits().empty());
    ASSERT_EQ(creepsOnBoard(board), 1);
    // Comparing pointers shows that the same unit came back, not a new creep in its place.
    EXPECT_EQ(board.getUnits(0).front().ptr(), creep.ptr());
    EXPECT_TRUE(board.checkAvailableTarget(creep, tower));
    // The end of its death state no longer removes it.
    step(60);
    EXPECT_EQ(creepsOnBoard(board), 1);
    EXPECT_EQ(board.getFinishParams().score, 0);
}

// Losing takes two ticks: the first shows the defeat popup and leaves the battle open, the second
// ends it if the lives are still gone.
TEST_F(BoardTickTest, DefeatOffersTheSecondChanceFirstThenEndsWithoutStars)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    std::vector<bool> finished;
    board.observerFinish().add(1, [&finished](bool won) { finished.push_back(won); });
    board.setHealth(0);
    step(1);
    EXPECT_TRUE(board.isDefeatPopupShown());
    EXPECT_FALSE(board.isGameFinished());
    step(1);
    EXPECT_TRUE(board.isGameFinished());
    EXPECT_EQ(board.getFinishParams().stars, 0);
    EXPECT_EQ(board.getFinishParams().livesLeft, 0);
    // Comparing the whole vector checks two things at once: the observer was called a single time,
    // and it was told the battle was lost.
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(progress("ach_failed"), 1);
    EXPECT_EQ(UserData::shared()->level_getCountPassed(), 0);
    // Finished once: later checks change nothing.
    step(10);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(progress("ach_failed"), 1);
}

// While the wait flag is set, a board without lives neither shows the popup nor ends, however many
// ticks pass. Clearing it resumes the usual order, popup first and end on the next tick.
TEST_F(BoardTickTest, WaitAfterLoseHoldsTheEnd)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    board.setWaitAfterLose(true);
    // A count below zero is a defeat just like zero, and the finish parameters report it as it is,
    // not raised to 0.
    board.setHealth(-1);
    step(10);
    EXPECT_FALSE(board.isDefeatPopupShown());
    EXPECT_FALSE(board.isGameFinished());
    board.setWaitAfterLose(false);
    step(2);
    EXPECT_TRUE(board.isGameFinished());
    EXPECT_EQ(board.getFinishParams().livesLeft, -1);
}

// Stars are the number of thresholds that the remaining lives reach, with equality counting: for
// 1, 10 and 18, 12 lives reach two of them and 18 lives all three.
TEST_F(BoardTickTest, StarsFollowTheThresholds)
{
    struct Case
    {
        int thresholds[3];
        int lives;
        int stars;
    };
    const Case cases[] = {
        {{1, 10, 18}, 12, 2},
        {{1, 10, 18}, 18, 3},
        {{1, 10, 18}, 9, 1},
        {{1, 10, 18}, 1, 1},
        {{5, 10, 18}, 4, 0},
        {{0, 0, 0}, 3, 3},
        // A lost battle has no stars even where the thresholds would give them.
        {{0, 0, 0}, 0, 0},
        {{0, 0, 0}, -3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lives << " lives");
        char level[256];
        // The level has no routes, places or waves because no frame is stepped here; the battle is
        // ended by direct calls.
        std::snprintf(level, sizeof(level),
                      R"(<level><normal healths="20" star1="%d" star2="%d" star3="%d"/></level>)",
                      c.thresholds[0], c.thresholds[1], c.thresholds[2]);
        writeContent("ini/maps/map3.xml", level);
        Battle battle = start(GameMode::normal, 3);
        std::vector<bool> finished;
        battle.board->observerFinish().add(1, [&finished](bool won) { finished.push_back(won); });
        // Replaces the 20 lives of the level with the count of the case before the result is
        // worked out.
        battle.board->setHealth(c.lives);
        battle.board->finishGame();
        // Without lives the first call merely offers the second chance, so a second one is needed
        // to finish the battle.
        if (c.lives <= 0) battle.board->finishGame();
        EXPECT_TRUE(battle.board->isGameFinished());
        EXPECT_EQ(battle.board->getFinishParams().stars, c.stars);
        EXPECT_EQ(battle.board->getFinishParams().livesLeft, c.lives);
        // The observer's flag follows the stars, not the lives: 4 lives under a first threshold of
        // 5 give no star and are reported as not won.
        EXPECT_EQ(finished, std::vector<bool>{c.stars > 0});
        // Drops the running scene so that the next case starts its own battle from a clean
        // director.
        eng::Director::getInstance()->reset();
    }
}

// Both runs share one profile. The second win finds the flags already set, so it must leave them
// in place without raising the achievement counters again.
TEST_F(BoardTickTest, VictoryWritesTheLevelResultAndFirstTimeFlagsOnce)
{
    UserData* user = UserData::shared();
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        Battle battle = startShort();
        battle.board->finishGame();
        ASSERT_TRUE(battle.board->isGameFinished());
        // The 5 lives are untouched and the third threshold is 5, hence three stars.
        EXPECT_EQ(battle.board->getFinishParams().stars, 3);
        EXPECT_EQ(user->get<std::string>("level_1complite_"), "complite_yes");
        EXPECT_EQ(user->level_getScoresByIndex(1), 3);
        EXPECT_TRUE(user->get<bool>("level_successfull1"));
        EXPECT_TRUE(user->get<bool>("level_star3normal1"));
        EXPECT_TRUE(user->get<bool>("level_3star1"));
        // The event key carries the level index and a mode number: 1 for this normal battle, 2 for
        // the hard one below.
        EXPECT_TRUE(user->get<bool>("GameBoard_event_levelFinished_flurry1_mode_1"));
        // Counted the first time only.
        EXPECT_EQ(progress("ach_win"), 1);
        EXPECT_EQ(progress("ach_star3normal"), 1);
        EXPECT_EQ(progress("ach_3star"), 1);
        EXPECT_EQ(progress("ach_win_hard"), 0);
        eng::Director::getInstance()->reset();
    }
    Battle hard = startShort(GameMode::hard);
    // Two lives reach the first threshold of 1 but not the second of 3, which gives one star. Hard
    // mode has flags and counters of its own, so its first win counts although the level was won
    // before.
    hard.board->setHealth(2);
    hard.board->finishGame();
    EXPECT_EQ(hard.board->getFinishParams().stars, 1);
    EXPECT_TRUE(user->get<bool>("level_successfull_hard1"));
    EXPECT_FALSE(user->get<bool>("level_star3hard1"));
    EXPECT_TRUE(user->get<bool>("GameBoard_event_levelFinished_flurry1_mode_2"));
    EXPECT_EQ(progress("ach_win_hard"), 1);
    EXPECT_EQ(progress("ach_star3hard"), 0);
    // The stored score only grows.
    EXPECT_EQ(user->level_getScoresByIndex(1), 3);
}

// A survival battle is played on a campaign map under that level's index; winning it (its wave list ran out
// with lives left) passes no campaign level and writes no campaign score, on a fresh profile or later.
TEST_F(BoardTickTest, ASurvivalWinPassesNoCampaignLevel)
{
    // Survival mode reads its own settings and wave list, so both blocks are added to a copy of
    // the short level. Replacing zero characters at a found position is a plain insertion.
    std::string level = kShortLevel;
    level.replace(level.find("<routes>"), 0,
                  "<survival startscore=\"100\" healths=\"5\" star1=\"1\" star2=\"3\" star3=\"5\"/>\n");
    level.replace(level.find("</level>"), 0,
                  "<waves_survival><wave count=\"1\" defaultname=\"soldier\" defaulthealthrate=\"1\" "
                  "defaultscore=\"7\" defaultdelay=\"0.1\"/></waves_survival>\n");
    writeContent("ini/maps/map1.xml", level);
    UserData* user = UserData::shared();
    // Covers a profile with no level passed and one where a level was passed before; survival must
    // leave the count as it was in both.
    for (int passedBefore : {0, 1})
    {
        SCOPED_TRACE(passedBefore);
        user->level_setCountPassed(passedBefore);
        Battle battle = start(GameMode::survival, 1);
        step(1);
        battle.board->finishGame();
        ASSERT_TRUE(battle.board->isGameFinished());
        EXPECT_GT(battle.board->getFinishParams().livesLeft, 0) << "a survival win";
        EXPECT_EQ(user->level_getCountPassed(), passedBefore);
        EXPECT_EQ(user->get<std::string>("level_1complite_"), "");
        EXPECT_EQ(user->level_getScoresByIndex(1), 0);
        EXPECT_EQ(progress("ach_win"), 0);
        eng::Director::getInstance()->reset();
    }
    // The same level won in normal mode is passed.
    Battle normal = startShort();
    // The loop left the count of passed levels at 1, and winning the level with index 1 raises it
    // to 2. The survival wins before it did not use up this first pass.
    normal.board->finishGame();
    EXPECT_EQ(user->level_getCountPassed(), 2);
    EXPECT_EQ(user->get<std::string>("level_1complite_"), "complite_yes");
}

// Two conditions end a won battle: no wave has anything left to send, and no creep is on the
// board. Each is reached separately here to show that the first alone is not enough.
TEST_F(BoardTickTest, BattleEndsWhenTheWavesAreOutAndTheLastCreepIsGone)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    // Calls the wave at once instead of waiting for it to come by itself.
    battle.board->callWave(0.f, 0.f);
    ASSERT_TRUE(stepUntil([&] { return creepsOnBoard(board) == 1; }, 60));
    // The single creep is already out, but the wave list is reported as finished on a later tick.
    EXPECT_FALSE(board.isFinishedWaves());
    ASSERT_TRUE(stepUntil([&] { return board.isFinishedWaves(); }, 60));
    EXPECT_TRUE(board.isWaveFinished());
    EXPECT_FALSE(board.isGameFinished());
    // Kills the last creep. The battle may then take up to five frames to notice and finish.
    board.getUnits(0).front()->setCurrentHealth(0.f);
    ASSERT_TRUE(stepUntil([&] { return board.isGameFinished(); }, 5));
    EXPECT_EQ(board.getFinishParams().wavesFinished, 1);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 1);
    // The wave's defaultscore of 7 is what the creep pays: 100 + 7.
    EXPECT_EQ(money(), 107);
}

// The refresh interval grows to twice the length of a slow tick, up to one second, and does not
// shrink when ticks become fast again. This keeps target searches from filling every tick on a
// slow device.
TEST_F(BoardTickTest, SlowTicksSpaceTheTargetRefreshesOut)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    EXPECT_FLOAT_EQ(board.getTargetRefreshInterval(), 0.1f);
    double now = 0.0;
    double tick = 0.06;
    int calls = 0;
    eng::Clock::setMonotonicOverride(
        [&]()
        {
            // The board reads the clock at the start and at the end of its tick.
            const double value = now;
            // Time advances after an odd call has taken its value, so the start of a tick reads
            // the old time and its end reads a time later by exactly one tick. One more clock read
            // inside the tick would upset this pairing.
            if (++calls % 2 == 1) now += tick;
            return value;
        });
    board.update(kFrame);
    // 0.06 x 2 = 0.12, above the initial 0.1.
    EXPECT_FLOAT_EQ(board.getTargetRefreshInterval(), 0.12f);
    tick = 0.01;
    board.update(kFrame);
    // A tick of 0.01 would ask for 0.02, but the interval keeps its larger value.
    EXPECT_FLOAT_EQ(board.getTargetRefreshInterval(), 0.12f);
    tick = 2.0;
    board.update(kFrame);
    // A tick of 2 seconds would give 4, which is cut to 1.
    EXPECT_FLOAT_EQ(board.getTargetRefreshInterval(), 1.0f);
    tick = 0.06;
    board.update(kFrame);
    EXPECT_FLOAT_EQ(board.getTargetRefreshInterval(), 1.0f);
    // A fixed time replaces the lambda, which holds references to this test's local variables and
    // must not be called once they are gone.
    eng::Clock::setMonotonicOverride(100.0);
}

// A tower keeps the targets it has and fills free slots from the creep list in order of creation,
// not by distance. Its three slots go to a, b and c; d waits although it is in range.
TEST_F(BoardTickTest, TargetsAreStickyAndTakenOldestFirst)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> tower = towerAt(board, {200.f, 250.f});
    IntrusivePtr<Unit> a = standingCreep(board, "soldier", {200.f, 300.f});
    IntrusivePtr<Unit> b = standingCreep(board, "soldier", {210.f, 300.f});
    IntrusivePtr<Unit> c = standingCreep(board, "soldier", {190.f, 300.f});
    IntrusivePtr<Unit> d = standingCreep(board, "soldier", {180.f, 300.f});
    // Out of range: 130 to the side.
    IntrusivePtr<Unit> far = standingCreep(board, "soldier", {330.f, 300.f});
    for (auto& creep : {a, b, c, d, far})
        creep->setCurrentHealth(1e6f);
    // Eight frames last about 0.13 seconds, longer than the 0.1 second refresh interval, so at
    // least one refresh falls inside. The huge health set above keeps the tower's own shots from
    // killing a target meanwhile.
    step(8);
    auto ids = [&tower]()
    {
        std::vector<Unit*> out;
        for (const auto& t : tower->getTargets())
            out.push_back(t);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<Unit*>{a, b, c}));
    EXPECT_NE(tower->current_state_tag(), MachineUnit::state_sleep);
    b->setCurrentHealth(0.f);
    step(8);
    // The survivors a and c keep their order and d takes the freed slot at the end.
    EXPECT_EQ(ids(), (std::vector<Unit*>{a, c, d}));
    // Creeps attack troops and heroes only: the tower is no target of theirs.
    EXPECT_TRUE(a->getTargets().empty());
}

// The attacker's type decides what it may attack, and extraTargetType adds to that set instead of
// replacing it: the sapper creep may attack towers and still heroes.
TEST_F(BoardTickTest, TargetTypeRules)
{
    writeContent("ini/units/t_creep.xml", R"(<unit unittype="creep"/>)");
    writeContent("ini/units/t_tower.xml", R"(<unit unittype="tower"/>)");
    writeContent("ini/units/t_other.xml", R"(<unit unittype="other"/>)");
    writeContent("ini/units/t_sapper.xml", R"(<unit unittype="creep" extraTargetType="tower"/>)");
    writeContent("ini/units/t_hunter.xml", R"(<unit unittype="tower" extraTargetType="skill"/>)");
    struct Case
    {
        const char* attacker;
        UnitType target;
        bool fits;
    };
    const Case cases[] = {
        {"t_creep", UnitType::desant, true}, {"t_creep", UnitType::hero, true},
        {"t_creep", UnitType::tower, false}, {"t_creep", UnitType::creep, false},
        {"t_tower", UnitType::creep, true},  {"t_tower", UnitType::hero, false},
        {"t_tower", UnitType::skill, false}, {"t_other", UnitType::other, true},
        {"t_other", UnitType::creep, false}, {"t_sapper", UnitType::tower, true},
        {"t_sapper", UnitType::hero, true},  {"t_hunter", UnitType::skill, true},
        {"t_hunter", UnitType::creep, true}, {"t_hunter", UnitType::desant, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attacker << " -> " << unitTypeToStr(c.target));
        // The type rule needs nothing but the two units, so the attacker gets no board and the
        // target is a bare unit with its type set.
        IntrusivePtr<Unit> attacker = Unit::create(nullptr, "ini/units", std::string(c.attacker) + ".xml");
        IntrusivePtr<Unit> target = Unit::create();
        target->setType(c.target);
        EXPECT_EQ(GameBoard::checkTargetByUnitType(target, attacker), c.fits);
    }
}

// On the 1024x768 map a target must lie more than 30 inside each edge: x = 31 and 993 pass, 30 and
// 994 (1024 - 30) fail, and y = 737 passes while 738 (768 - 30) fails.
TEST_F(BoardTickTest, TargetsMustLieInsideTheMapAndInRange)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> target = Unit::create();
    struct Case
    {
        eng::Vec2 at;
        bool inside;
    };
    const Case cases[] = {
        {{30.f, 300.f}, false}, {{31.f, 300.f}, true},   {{300.f, 30.f}, false}, {{994.f, 300.f}, false},
        {{993.f, 300.f}, true}, {{300.f, 738.f}, false}, {{300.f, 737.f}, true},
    };
    for (const Case& c : cases)
    {
        target->setPosition(c.at);
        EXPECT_EQ(board.checkTargetByArea(target), c.inside) << c.at.x << "," << c.at.y;
    }
    // The range is an ellipse flattened by the isometric value 1.5.
    target->setPosition({290.f, 300.f});
    // Sideways the distance counts as it is, and the limit itself is in range: 290 - 200 = 90.
    EXPECT_TRUE(GameBoard::checkTargetByRadius(target, {200.f, 300.f}, 90.f));
    target->setPosition({200.f, 361.f});
    // Vertical distance is multiplied by 1.5 before the comparison: 61 gives 91.5, beyond 90,
    // while the 60 tested next gives exactly 90.
    EXPECT_FALSE(GameBoard::checkTargetByRadius(target, {200.f, 300.f}, 90.f));
    target->setPosition({200.f, 360.f});
    EXPECT_TRUE(GameBoard::checkTargetByRadius(target, {200.f, 300.f}, 90.f));
}

// The sector test compares two angles between 0 and 360 as plain numbers, with up to 45 degrees
// allowed to either side. Angles that are close across zero therefore count as far apart.
TEST_F(BoardTickTest, SectorRuleHasNoWrapAroundAtZero)
{
    writeContent("ini/units/t_sector.xml",
                 R"(<unit unittype="tower" damagebysector="yes" sectorangle="45"/>)");
    IntrusivePtr<Unit> attacker = Unit::create(nullptr, "ini/units", "t_sector.xml");
    attacker->setPosition({500.f, 400.f});
    IntrusivePtr<Unit> target = Unit::create();
    auto face = [&attacker](unsigned angle)
    {
        attacker->getMover().setCurrentAngle(angle);
        // The unit takes its direction from the mover's callback, so setting the angle on the
        // mover is not enough. The assertion below confirms that the direction arrived.
        attacker->on_mover(attacker->getPosition(), eng::Vec2());
    };
    auto at = [&](float degrees)
    {
        const float r = degrees * 3.1415927f / 180.f;
        // Clockwise positive with y up.
        target->setPosition(attacker->getPosition() + eng::Vec2(std::cos(-r), std::sin(-r)) * 100.f);
        return GameBoard::checkTargetBySector(target, attacker);
    };
    face(0);
    ASSERT_EQ(attacker->getDirection(), 0);
    EXPECT_TRUE(at(30.f));
    EXPECT_TRUE(at(44.f));
    EXPECT_FALSE(at(50.f));
    // -30 degrees is 330, and 330 - 0 is far above 45 although the real gap is 30.
    EXPECT_FALSE(at(-30.f));
    face(350);
    EXPECT_FALSE(at(5.f));
    // From 350 to 320 is 30 degrees without crossing zero, so this one passes, whereas 5 against
    // 350 gives a difference of 345.
    EXPECT_TRUE(at(320.f));
    IntrusivePtr<Unit> plain = Unit::create();
    // Without damagebysector the unit has no sector to respect, and the check lets the target
    // through.
    EXPECT_TRUE(GameBoard::checkTargetBySector(target, plain));
}

// With radius 60 the bomb reaches the creep 30 to the side and the one 10 above (10 x 1.5 = 15),
// but not the one 90 away. The bomb itself is not added to the board.
TEST_F(BoardTickTest, AreaDamageHitsEveryEnemyInRangeOnce)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    writeContent("ini/units/t_bomb.xml",
                 R"(<unit unittype="airbomb" radius="60"><effects><positive damage="30"/></effects></unit>)");
    IntrusivePtr<Unit> bomb = Unit::create(&board, "ini/units", "t_bomb.xml");
    bomb->setPosition({200.f, 300.f});
    IntrusivePtr<Unit> near = standingCreep(board, "soldier", {230.f, 300.f});
    IntrusivePtr<Unit> dead = standingCreep(board, "soldier", {200.f, 310.f});
    IntrusivePtr<Unit> far = standingCreep(board, "soldier", {290.f, 300.f});
    dead->setCurrentHealth(-5.f);
    board.applyDamageBySector(bomb);
    EXPECT_FLOAT_EQ(near->getCurrentHealth(), 70.f);
    // Area damage does not look at health.
    EXPECT_FLOAT_EQ(dead->getCurrentHealth(), -35.f);
    EXPECT_FLOAT_EQ(far->getCurrentHealth(), 100.f);
    // The hit also records who dealt it, which getScoreForUnit later uses.
    EXPECT_EQ(near->getCurrentDamager(), bomb.ptr());

    GameBoard::UnitList found;
    board.getTargetsByRadius(bomb, found, {200.f, 300.f}, 60.f);
    // The search by radius ignores health too: it returns both near and dead.
    EXPECT_EQ(found.size(), 2u);
}

// While the lists are locked, an added unit is held back and joins at the end of its list on
// unlocking, so a running loop keeps valid iterators. Removing a tower under the lock is a fatal
// error, as is one unlock too many.
TEST_F(BoardTickTest, UnitListsAreLockedWhileTheyAreWalked)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> tower = towerAt(board, {200.f, 250.f});
    board.lockUnits();
    IntrusivePtr<Unit> extra = Unit::create(&board, "ini/units", "tesla1.xml");
    board.addUnit(extra);
    // List 1 holds the player's side, towers and troops, while list 0 holds the creeps.
    EXPECT_EQ(board.getUnits(1).size(), 1u);
    EXPECT_FATAL(board.removeTower(tower, false, false), "_unitsLocked == 0");
    board.unlockUnits();
    EXPECT_EQ(board.getUnits(1).size(), 2u);
    EXPECT_EQ(board.getUnits(1).back().ptr(), extra.ptr());
    EXPECT_FATAL(board.unlockUnits(), "_unitsLocked >= 0");
}

// With a damager the score is divided by its level plus one and multiplied by 3, in whole numbers:
// at level 1, 225 / 2 = 112 and 112 x 3 = 336.
TEST_F(BoardTickTest, ScoreForAUnitDependsOnItsDamagersLevel)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> creep = board.createCreep("soldier", RouteSubType::main, 0);
    creep->setRate(1.5f);
    IntrusivePtr<Unit> damager = Unit::create();
    struct Case
    {
        bool withDamager;
        unsigned level;
        int score;
    };
    // Health 150 (rate 1.5) x rate 1.5 = 225.
    const Case cases[] = {
        {false, 0, 225}, {true, 1, 225 / 2 * 3}, {true, 2, 225 / 3 * 3}, {true, UINT_MAX, 0}};
    for (const Case& c : cases)
    {
        damager->setLevel(c.level);
        creep->setCurrentDamager(c.withDamager ? damager.ptr() : nullptr);
        EXPECT_EQ(board.getScoreForUnit(creep), c.score) << c.level;
    }
}

// Kills arrive by two ways, a report through onKill and the death found by the tick. A creep
// counts once whichever comes first and however often it is reported.
TEST_F(BoardTickTest, EachKilledCreepCountsOnce)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", {200.f, 300.f});
    IntrusivePtr<Unit> tower = Unit::create(&board, "ini/units", "tesla1.xml");
    board.onKill(tower, creep);
    board.onKill(tower, creep);
    // A creep destroying a tower is no kill for the player, and a report without a victim is
    // ignored.
    board.onKill(creep, tower);
    board.onKill(tower, nullptr);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 1);
    // Its death through the pipeline is the same kill.
    creep->setCurrentHealth(0.f);
    step(1);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 1);
    // A creep burnt by damage over time never reports a kill; its death still counts.
    IntrusivePtr<Unit> burnt = standingCreep(board, "soldier", {210.f, 300.f});
    burnt->setCurrentHealth(-1.f);
    step(1);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 2);
}

// Digging takes 50 from the battle money (100 - 50 = 50) and opens the place. Passing a place that
// is already open, or none, is a fatal error, not a refusal.
TEST_F(BoardTickTest, DiggingATowerPlaceCostsTheDigPrice)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    TowerPlace* open = battle.board->getTowerPlaceInLocation({200.f, 250.f});
    TowerPlace* closed = battle.board->getTowerPlaceInLocation({500.f, 600.f});
    TowerPlace* other = battle.board->getTowerPlaceInLocation({700.f, 600.f});
    ASSERT_TRUE(open && closed && other);
    EXPECT_TRUE(board.activateTowerPlace(closed));
    EXPECT_TRUE(closed->getActive());
    EXPECT_EQ(money(), 50);
    // One short of the price, to test the limit from below.
    board.setStartScore(49);
    // Not enough battle money: the place stays closed and nothing is charged.
    EXPECT_FALSE(board.activateTowerPlace(other));
    EXPECT_FALSE(other->getActive());
    EXPECT_EQ(money(), 49);
    EXPECT_FATAL(board.activateTowerPlace(open), "place->getActive() == false");
    EXPECT_FATAL(board.activateTowerPlace(nullptr), "place");
}

// Each skill unit must be placed near the road. The three kinds differ in where they are kept:
// troops on the player's side with a timer, the strike in a list of its own, other objects on the
// side without a timer.
TEST_F(BoardTickTest, ActiveSkillUnitsLandOnTheRoadOnly)
{
    writeContent("ini/units/paratroopers.xml",
                 R"(<unit unittype="desant" unitlayer="earth" radius="40" health="30"/>)");
    writeContent("ini/units/airbomb.xml", R"(<unit unittype="airbomb" unitlayer="earth" radius="80"/>)");
    writeContent("ini/units/empty.xml", R"(<unit unittype="other" unitlayer="earth"/>)");
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    const eng::Vec2 road(200.f, 320.f);

    EXPECT_EQ(board.createActiveSkillUnit("", road, 5.f, 1), nullptr);
    // 100 away from the road: the call returns null and adds nothing. The point used below is 20
    // away and is accepted.
    EXPECT_EQ(board.createActiveSkillUnit("paratroopers", {200.f, 400.f}, 5.f, 1), nullptr);
    EXPECT_TRUE(board.getUnits(1).empty());

    // The skill table's first level replaces count and lifetime: three troops for 15 seconds.
    IntrusivePtr<Unit> troop = board.createActiveSkillUnit("paratroopers", road, 5.f, 1);
    ASSERT_TRUE(troop);
    ASSERT_EQ(board.getUnits(1).size(), 3u);
    EXPECT_EQ(board.getTimedUnits().size(), 3u);
    for (const auto& unit : board.getUnits(1))
        EXPECT_LE(unit->getPosition().distance(road), 10.f + 1e-3f);

    // One strike, whatever the count: held by the view above everything, on no side of the board.
    IntrusivePtr<Unit> bomb = board.createActiveSkillUnit("airbomb", road, 0.f, 5);
    ASSERT_TRUE(bomb);
    EXPECT_EQ(board.getUnits(1).size(), 3u);
    EXPECT_EQ(board.getAirStrikes().size(), 1u);
    EXPECT_EQ(bomb->getParent(), battle.view->getObjectsNode());
    EXPECT_EQ(bomb->getName(), "airbomb");
    EXPECT_EQ(bomb->getLocalZOrder(), 9999);
    EXPECT_EQ(bomb->getPosition(), road);

    // A skill entry without levels keeps the caller's count and lifetime.
    IntrusivePtr<Unit> objects = board.createActiveSkillUnit("empty", road, 7.f, 2);
    ASSERT_TRUE(objects);
    // The two objects raise the side from 3 to 5 units, while the timed list still holds just the
    // three troops.
    EXPECT_EQ(board.getUnits(1).size(), 5u);
    EXPECT_EQ(board.getTimedUnits().size(), 3u);

    // The troops leave when their time is up.
    step(60 * 15 - 10);
    EXPECT_EQ(board.getTimedUnits().size(), 3u);
    step(20);
    EXPECT_TRUE(board.getTimedUnits().empty());
    // What remains are the two untimed objects.
    EXPECT_EQ(board.getUnits(1).size(), 2u);
    EXPECT_EQ(troop->getParent(), nullptr);
    // The strike ended itself long ago and the board let it go.
    EXPECT_EQ(bomb->getParent(), nullptr);
    EXPECT_TRUE(board.getAirStrikes().empty());
}

// An item dropped 200 away from the road or one with an unknown name gives null. The mine, 10
// away, lands exactly at the given point and joins the player's side.
TEST_F(BoardTickTest, BonusItemsNeedTheRoad)
{
    writeContent("ini/units/mine.xml", R"(<unit unittype="other" unitlayer="earth" radius="30"/>)");
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    EXPECT_EQ(board.createBonusItem({200.f, 500.f}, "mine"), nullptr);
    EXPECT_EQ(board.createBonusItem({200.f, 310.f}, "nosuchitem"), nullptr);
    IntrusivePtr<Unit> mine = board.createBonusItem({200.f, 310.f}, "mine");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->getPosition(), eng::Vec2(200.f, 310.f));
    ASSERT_EQ(board.getUnits(1).size(), 1u);
    EXPECT_EQ(mine->getParent(), battle.view->getObjectsNode());
}

// If no skill is executing, the pass updates each skill whose required state fits and returns
// false. Once one is executing, that one alone is updated and the pass returns true.
TEST_F(BoardTickTest, SkillPassUpdatesExecutingSkillsOnlyAndHonoursTheirState)
{
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> creep = board.createCreep("soldier", RouteSubType::main, 0);
    ASSERT_EQ(creep->current_state_tag(), MachineUnit::state_move);
    auto idle = make_intrusive<CountingSkill>(creep, false, "");
    auto inMove = make_intrusive<CountingSkill>(creep, false, "move");
    auto inStop = make_intrusive<CountingSkill>(creep, false, "stop");
    // Replaces the skills the creep was created with, so the counters are the whole picture.
    creep->getSkills() = {idle, inMove, inStop};
    EXPECT_FALSE(board.updateUnitSkills(creep, 0.1f));
    EXPECT_EQ(idle->updates, 1);
    EXPECT_EQ(inMove->updates, 1);
    // The creep is moving, so a skill bound to "stop" is passed over.
    EXPECT_EQ(inStop->updates, 0);

    auto busy = make_intrusive<CountingSkill>(creep, true, "");
    creep->getSkills().push_back(busy);
    EXPECT_TRUE(board.updateUnitSkills(creep, 0.1f));
    EXPECT_EQ(busy->updates, 1);
    // Still 1: the executing skill kept the idle one from its turn, even though the idle one comes
    // first in the list.
    EXPECT_EQ(idle->updates, 1);

    creep->setCurrentHealth(0.f);
    step(1);
    ASSERT_EQ(creep->current_state_tag(), MachineUnit::state_death);
    // A dying unit's skills rest.
    const int before = busy->updates;
    EXPECT_FALSE(board.updateUnitSkills(creep, 0.1f));
    EXPECT_EQ(busy->updates, before);
    creep->getSkills().clear();
}

// The board's quick search must give the same targets, in the same order, as testing each creep in
// turn. The expected lists come from such a plain walk.
TEST_F(BoardTickTest, ACrowdedPassFindsTheTargetsAWalkOfTheWholeSideWould)
{
    // Enough creeps for the pass to look them up through its grid; towers with several targets each.
    Battle battle = startShort();
    GameBoard& board = *battle.board;
    // A fixed seed gives the same crowd on each run. The points stay within 40 to 980 and 40 to
    // 720, inside the map limits, so the area rule excludes none of them.
    srand48(11);
    for (int i = 0; i < 240; ++i)
    {
        const eng::Vec2 at(40.f + static_cast<float>(drand48() * 940.0),
                           40.f + static_cast<float>(drand48() * 680.0));
        IntrusivePtr<Unit> creep = standingCreep(board, i % 3 ? "soldier" : "tank", at);
        creep->setCurrentHealth(1e9f);
    }
    std::vector<IntrusivePtr<Unit>> towers;
    for (int i = 0; i < 40; ++i)
    {
        // Built without a tower place, which lets the test spread 40 towers freely over the map.
        IntrusivePtr<Unit> tower = board.buildTower("tesla", 1, nullptr);
        tower->setPosition(
            {60.f + static_cast<float>((i * 97) % 900), 60.f + static_cast<float>((i * 61) % 640)});
        // Gives the towers limits of 1, 2, 3 and 4 targets in turn, so both single and multiple
        // picks are compared.
        tower->setProperty("maxtargets", std::to_string(1 + i % 4));
        board.addUnit(tower);
        towers.push_back(tower);
    }
    // Every target a tower takes on its first pass is the first available creeps in list order.
    std::vector<std::vector<Unit*>> expected;
    for (const auto& tower : towers)
    {
        std::vector<Unit*> first;
        for (const auto& creep : board.getUnits(0))
            if (first.size() < static_cast<size_t>(tower->getMaxTargets()) &&
                board.checkAvailableTarget(creep, tower))
                first.push_back(creep);
        expected.push_back(first);
    }
    // Passing a whole interval as elapsed time makes the refresh due in this very call.
    board.refreshTargetsForTowers(board.getTargetRefreshInterval());
    size_t withTargets = 0;
    for (size_t t = 0; t < towers.size(); ++t)
    {
        std::vector<Unit*> taken;
        for (const auto& target : towers[t]->getTargets())
            taken.push_back(target);
        EXPECT_EQ(taken, expected[t]) << "tower " << t;
        if (!taken.empty()) ++withTargets;
    }
    // Guards against an empty success: if hardly any tower found a target, the comparisons above
    // would hold without proving anything. More than 20 of the 40 must have one.
    EXPECT_GT(withTargets, towers.size() / 2);
}
