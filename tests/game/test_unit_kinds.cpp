// The special units: the landing troop that guards its point and fights from a creep's side, the unit that
// keeps walking whatever its machine does, the creep that pulses in the colour of what burns on it, and the
// home base whose health is the player's lives.

#include "test_battle_units_support.h"

#include "TowerDefenseBase/game/unit/LandMine.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "TowerDefenseBase/game/unit/UnitHomebase.h"
#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "TowerDefenseBase/game/unit/UnitUnstoppable.h"
#include "TowerDefenseBase/game/unit/UnitWithFadeEffects.h"
#include "engine/Diagnostics.h"

#include <set>

using namespace boardtest;

namespace
{

// Shared definition of the troop under test: hand radius 60, sector 30, room for one target. Sleep
// has both a move and a seetarget edge, so a new troop can go either way from a single
// capture_targets call. Move has no seetarget edge, so a walking troop has to stop before it can
// fight. Sleep, move, stop and readyfire can each go to death.
constexpr const char* kTroop = R"(<unit name="troop" unittype="desant" unitlayer="earth" allowtargets="earth"
      radius="70" health="80" velocity="60" maxtargets="1" handradius="60" handradiussector="30">
  <machine_unit start_state="sleep">
    <transitions>
      <sleep move="move"/><sleep seetarget="readyfire"/><sleep die="death"/>
      <move stop="stop"/><move die="death"/>
      <stop move="move"/><stop seetarget="readyfire"/><stop die="death"/>
      <readyfire notarget="stop"/><readyfire move="move"/><readyfire die="death"/>
      <death stop="sleep"/>
    </transitions>
  </machine_unit>
</unit>)";

} // namespace

// Adds the troop definition to the battle fixture. The troop tests without a battle build their
// units by hand and drive them through capture_targets, so one call decides one state and no
// frames have to pass.
class SpecialUnitsTest : public BattleUnitsEnv
{
protected:
    void SetUp() override
    {
        BattleUnitsEnv::SetUp();
        writeContent("ini/units/troop.xml", kTroop);
    }

    // The place it guards and the place it stands on are given apart, so that a test can put the
    // troop away from its base: base (300, 400) with at (500, 400) leaves it 200 off. The board
    // may be null, as most tests here need none.
    IntrusivePtr<UnitDesant> troop(GameBoard* board, const eng::Vec2& base, const eng::Vec2& at)
    {
        IntrusivePtr<UnitDesant> unit = UnitDesant::create(board, "ini/units", "troop.xml");
        EXPECT_TRUE(unit);
        unit->getMover().setLocation(at);
        unit->setBasePosition(base);
        return unit;
    }
};

// ---- Landing troop
// ------------------------------------------------------------------------------------------

TEST_F(SpecialUnitsTest, TroopReadsItsHandAndGuardsThePlaceItStandsOn)
{
    // The numbers differ from those in troop.xml, so the two pairs of checks below can both hold
    // only if each unit takes its hand from its own file.
    writeContent("ini/units/big.xml", R"(<unit unittype="desant" handradius="160" handradiussector="90"/>)");
    IntrusivePtr<UnitDesant> big = UnitDesant::create(nullptr, "ini/units", "big.xml");
    ASSERT_TRUE(big);
    EXPECT_FLOAT_EQ(big->getHandRadius(), 160.f);
    EXPECT_FLOAT_EQ(big->getHandRadiusSector(), 90.f);
    IntrusivePtr<UnitDesant> plain = UnitDesant::create(nullptr, "ini/units", "troop.xml");
    EXPECT_FLOAT_EQ(plain->getHandRadius(), 60.f);
    EXPECT_FLOAT_EQ(plain->getHandRadiusSector(), 30.f);
}

TEST_F(SpecialUnitsTest, TroopIsOfferedOnlyCreepsNearItsBase)
{
    // The troop stands 200 to the right of its base, which pulls the two possible centres apart.
    // The first creep is 30 from the base but 170 from the troop; the second is 10 from the troop
    // but 210 from the base. With radius 70 the answers below fit only a distance measured from
    // the base.
    IntrusivePtr<UnitDesant> unit = troop(nullptr, {300.f, 400.f}, {500.f, 400.f});
    IntrusivePtr<Unit> nearBase = Unit::create(nullptr, "ini/units", "soldier.xml");
    IntrusivePtr<Unit> nearTroop = Unit::create(nullptr, "ini/units", "soldier.xml");
    nearBase->setPosition({330.f, 400.f});
    nearTroop->setPosition({510.f, 400.f});
    EXPECT_TRUE(unit->checkTargetByRadius(nearBase));
    EXPECT_FALSE(unit->checkTargetByRadius(nearTroop));
    // A null target is a fatal error whose message contains "target", not a quiet false.
    EXPECT_FATAL(unit->checkTargetByRadius(nullptr), "target");
}

TEST_F(SpecialUnitsTest, TroopWalksBackFromTenButNotFromNine)
{
    // The two distances sit on either side of the limit: at 9 the troop stays, at exactly 10 it
    // already walks.
    for (float distance : {9.f, 10.f})
    {
        IntrusivePtr<UnitDesant> unit = troop(nullptr, {300.f, 400.f}, {300.f + distance, 400.f});
        // Nothing is offered, so there is no creep to fight or approach and the distance to the
        // base alone decides.
        unit->capture_targets({});
        if (distance < 10.f)
        {
            EXPECT_NE(unit->current_state_tag(), MachineUnit::state_move) << distance;
        }
        else
        {
            EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_move) << distance;
            // The route is the one the troop builds itself, and its last point is the base
            // exactly. The troop therefore goes the whole way back and does not stop once it is
            // nearer than 10.
            EXPECT_EQ(unit->getMover().getRoute(), unit->buildRouteToBase());
            EXPECT_EQ(unit->getMover().getRoute().back(), eng::Vec2(300.f, 400.f));
        }
    }
}

TEST_F(SpecialUnitsTest, TroopFightsOnlyFromACreepsLeftOrRight)
{
    struct Case
    {
        eng::Vec2 creep;
        bool reach;
    };
    // The troop at (300, 400), hand radius 60, sector 30.
    const Case cases[] = {
        {{250.f, 400.f}, true},  // level with it, 50 to its left
        {{350.f, 400.f}, true},  // 50 to its right
        {{300.f, 350.f}, false}, // 50 straight below
        {{300.f, 450.f}, false}, // 50 straight above
        {{230.f, 400.f}, false}, // out of reach
        {{255.f, 380.f}, true},  // about 24 degrees off the level
        {{265.f, 365.f}, false}, // 45 degrees off
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<UnitDesant> unit = troop(nullptr, {300.f, 400.f}, {300.f, 400.f});
        IntrusivePtr<Unit> creep = Unit::create(nullptr, "ini/units", "soldier.xml");
        creep->setPosition(c.creep);
        unit->capture_targets({creep});
        EXPECT_EQ(unit->isNearestTarget(), c.reach) << c.creep.x << "x" << c.creep.y;
        // Within reach it fights; otherwise it walks to the side of the creep that faces it.
        if (c.reach)
        {
            ASSERT_EQ(unit->getTargets().size(), 1u);
            EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_readyfire);
        }
        else
        {
            EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_move);
            const float side = c.creep.x - 300.f >= 0.f ? -1.f : 1.f;
            EXPECT_EQ(unit->getMover().getRoute().back(), c.creep + eng::Vec2(59.f * side, 0.f));
        }
    }
}

TEST_F(SpecialUnitsTest, TroopStopsTheCreepsThatReachItAndTakesAllWhileItHasRoom)
{
    IntrusivePtr<UnitDesant> unit = troop(nullptr, {300.f, 400.f}, {300.f, 400.f});
    writeContent("ini/units/brawler.xml",
                 R"(<unit template="ini/units/soldier.xml" name="brawler" radius="40"/>)");
    IntrusivePtr<Unit> brawler = Unit::create(nullptr, "ini/units", "brawler.xml");
    IntrusivePtr<Unit> soldier = Unit::create(nullptr, "ini/units", "soldier.xml");
    for (Unit* creep : {brawler.ptr(), soldier.ptr()})
    {
        creep->getMover().setRoute({{270.f, 400.f}, {900.f, 400.f}});
        creep->move();
        ASSERT_EQ(creep->current_state_tag(), MachineUnit::state_move);
    }
    soldier->getMover().setLocation({330.f, 400.f});
    // With room for one it takes both offered; the one whose own radius covers the troop stops.
    unit->capture_targets({brawler, soldier});
    EXPECT_EQ(unit->getHeldTargets().size(), 2u);
    EXPECT_EQ(brawler->current_state_tag(), MachineUnit::state_stop);
    EXPECT_EQ(soldier->current_state_tag(), MachineUnit::state_move);
    // Only the first held one is its target.
    ASSERT_EQ(unit->getTargets().size(), 1u);
    EXPECT_EQ(unit->getTargets()[0], brawler);

    // Held creeps that are no longer offered, or dead, are let go.
    soldier->setCurrentHealth(0.f);
    unit->capture_targets({brawler, soldier});
    EXPECT_EQ(unit->getHeldTargets().size(), 1u);
    unit->capture_targets({});
    EXPECT_TRUE(unit->getHeldTargets().empty());
}

TEST_F(SpecialUnitsTest, CreepsATroopHeldWalkOnWhenItDies)
{
    IntrusivePtr<UnitDesant> unit = troop(nullptr, {300.f, 400.f}, {300.f, 400.f});
    writeContent("ini/units/brawler.xml",
                 R"(<unit template="ini/units/soldier.xml" name="brawler" radius="40"/>)");
    IntrusivePtr<Unit> brawler = Unit::create(nullptr, "ini/units", "brawler.xml");
    brawler->getMover().setRoute({{270.f, 400.f}, {900.f, 400.f}});
    brawler->move();
    unit->capture_targets({brawler});
    ASSERT_EQ(brawler->current_state_tag(), MachineUnit::state_stop);
    unit->stop();
    unit->die();
    ASSERT_EQ(unit->current_state_tag(), MachineUnit::state_death);
    EXPECT_EQ(brawler->current_state_tag(), MachineUnit::state_move);
    EXPECT_TRUE(brawler->getTargets().empty());
    EXPECT_TRUE(unit->getHeldTargets().empty());
}

TEST_F(SpecialUnitsTest, TroopOnTheBoardHoldsItsPointFightsAndLetsGoWhenItsTimeIsUp)
{
    writeContent("ini/units/brawler.xml",
                 R"(<unit template="ini/units/fighter_base.xml" name="brawler" health="5000"
        velocity="40"><effects><positive damage="1"/></effects></unit>)");
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    // Three troops for 15 seconds (the skill table), landing around the point.
    IntrusivePtr<Unit> last = board.createActiveSkillUnit("paratroopers", {300.f, 400.f}, 0.f, 1);
    ASSERT_TRUE(last);
    ASSERT_EQ(board.getTimedUnits().size(), 3u);
    auto* guard = dynamic_cast<UnitDesant*>(last.ptr());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->getBasePosition(), guard->getPosition());
    EXPECT_LE(guard->getBasePosition().distance({300.f, 400.f}), 70.f / 4.f + 1e-3f);

    IntrusivePtr<Unit> brawler = walkingCreep(board, "brawler");
    // It is met near the point, stopped and fought.
    ASSERT_TRUE(stepUntil(
        [&]
        {
            return brawler->current_state_tag() == MachineUnit::state_readyfire ||
                   brawler->current_state_tag() == MachineUnit::state_charging;
        },
        60 * 10));
    EXPECT_LT(brawler->getPosition().x, 300.f);
    EXPECT_TRUE(stepUntil([&] { return brawler->getCurrentHealth() < 5000.f; }, 120));
    const float stoodAt = brawler->getPosition().x;
    step(60);
    EXPECT_FLOAT_EQ(brawler->getPosition().x, stoodAt);

    // The troops' time runs out: they leave the board, and the creep walks on.
    ASSERT_TRUE(stepUntil([&] { return board.getTimedUnits().empty(); }, 60 * 16));
    EXPECT_TRUE(stepUntil([&] { return brawler->getPosition().x > stoodAt + 20.f; }, 120));
}

// ---- Unstoppable
// --------------------------------------------------------------------------------------------

TEST_F(SpecialUnitsTest, UnstoppableUnitKeepsWalkingWhateverItsMachineDoes)
{
    writeContent("ini/units/dozer.xml",
                 R"(<unit name="dozer" unittype="unstoppable" velocity="60" radius="40">
  <machine_unit start_state="sleep">
    <transitions>
      <sleep move="move"/><move seetarget="readyfire"/><readyfire notarget="move"/><move stop="stop"/>
    </transitions>
  </machine_unit>
  <skills>
    <runeventsbytime frequence="1" stopunit="yes" stopduration="100"/>
  </skills>
</unit>)");
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<UnitUnstoppable> dozer = UnitUnstoppable::create(board, "ini/units", "dozer.xml");
    ASSERT_TRUE(dozer);
    dozer->getMover().setLocation({100.f, 100.f});
    // The machine's move state does not advance the mover.
    dozer->move_update(1.f);
    EXPECT_EQ(dozer->getPosition(), eng::Vec2(100.f, 100.f));

    dozer->moveByRoute({{100.f, 100.f}, {220.f, 100.f}});
    EXPECT_EQ(dozer->current_state_tag(), MachineUnit::state_move);
    EXPECT_TRUE(dozer->isMoving());
    for (int i = 0; i < 30; ++i)
        dozer->update(kFrame);
    EXPECT_NEAR(dozer->getPosition().x, 130.f, 0.1f);

    // Fighting, and held by a skill that never lets go: it walks on all the same.
    IntrusivePtr<Unit> foe = Unit::create(nullptr, "ini/units", "soldier.xml");
    dozer->capture_target(foe);
    ASSERT_EQ(dozer->current_state_tag(), MachineUnit::state_readyfire);
    for (int i = 0; i < 60; ++i)
        dozer->update(kFrame);
    ASSERT_TRUE(dozer->getSkills()[0]->execution());
    EXPECT_NEAR(dozer->getPosition().x, 190.f, 0.1f);
    for (int i = 0; i < 60; ++i)
        dozer->update(kFrame);
    // The end of the route stops it.
    EXPECT_EQ(dozer->getPosition(), eng::Vec2(220.f, 100.f));
    EXPECT_FALSE(dozer->isMoving());
    EXPECT_TRUE(dozer->getMoveFinished());
    dozer->clear();
}

// ---- Fading tint
// --------------------------------------------------------------------------------------------

TEST_F(SpecialUnitsTest, CreepColoursComeFromItsDefinition)
{
    struct Case
    {
        const char* attributes;
        eng::Color3B fire, ice, electro;
    };
    const eng::Color3B black(0, 0, 0);
    const Case cases[] = {
        {R"(color_fire="" color_ice="" color_electro="")", {255, 0, 0}, {0, 255, 255}, {255, 255, 0}},
        {R"(color_fire="00FF00")", {0, 255, 0}, black, black},
        {"", black, black, black},
    };
    for (const Case& c : cases)
    {
        writeContent("ini/units/tinted.xml", std::string("<unit unittype=\"creep\" ") + c.attributes + "/>");
        IntrusivePtr<UnitWithFadeEffects> creep =
            UnitWithFadeEffects::create(nullptr, "ini/units", "tinted.xml");
        ASSERT_TRUE(creep);
        EXPECT_TRUE(creep->isCascadeColorEnabled());
        EXPECT_EQ(creep->getKindColor(UnitWithFadeEffects::fire), c.fire) << c.attributes;
        EXPECT_EQ(creep->getKindColor(UnitWithFadeEffects::ice), c.ice) << c.attributes;
        EXPECT_EQ(creep->getKindColor(UnitWithFadeEffects::electro), c.electro) << c.attributes;
    }
}

TEST_F(SpecialUnitsTest, BurningCreepPulsesBetweenWhiteAndTheKindsColour)
{
    IntrusivePtr<UnitWithFadeEffects> creep =
        UnitWithFadeEffects::create(nullptr, "ini/units", "soldier.xml");
    ASSERT_TRUE(creep);
    creep->setCurrentHealth(1e6f);
    creep->update(kFrame);
    EXPECT_EQ(creep->getColor(), eng::Color3B::WHITE);

    creep->getEffect().negative.fire = {3.f, 1.f};
    creep->getEffect().negative.fireTotal = 3.f;
    // A quarter second per step: half way, the colour, half way, white.
    const eng::Color3B expected[] = {{255, 127, 127}, {255, 0, 0}, {255, 127, 127}, {255, 255, 255}};
    for (const eng::Color3B& colour : expected)
    {
        creep->update(0.25f);
        EXPECT_EQ(creep->getColor(), colour);
        EXPECT_TRUE(creep->isShown(UnitWithFadeEffects::fire));
    }
    // When the fire is out, the creep is white again.
    creep->update(3.f);
    EXPECT_EQ(creep->getColor(), eng::Color3B::WHITE);
    EXPECT_FALSE(creep->isShown(UnitWithFadeEffects::fire));
}

TEST_F(SpecialUnitsTest, ResistantCreepShowsNoTint)
{
    IntrusivePtr<UnitWithFadeEffects> creep =
        UnitWithFadeEffects::create(nullptr, "ini/units", "soldier.xml");
    creep->setCurrentHealth(1e6f);
    creep->getEffect().fireResist = 0.5f;
    creep->getEffect().negative.fire = {3.f, 1.f};
    creep->getEffect().negative.fireTotal = 6.f;
    for (int i = 0; i < 20; ++i)
    {
        creep->update(0.05f);
        EXPECT_EQ(creep->getColor(), eng::Color3B::WHITE);
    }
}

TEST_F(SpecialUnitsTest, TwoBurningKindsTakeTurnsAFullPulseEach)
{
    IntrusivePtr<UnitWithFadeEffects> creep =
        UnitWithFadeEffects::create(nullptr, "ini/units", "soldier.xml");
    creep->setCurrentHealth(1e6f);
    mlEffect::Negative& burning = creep->getEffect().negative;
    burning.fire = {10.f, 0.1f};
    burning.fireTotal = 1.f;
    burning.ice = {10.f, 0.1f};
    burning.iceTotal = 1.f;
    std::vector<int> shown;
    for (int i = 0; i < 60 * 4; ++i)
    {
        creep->update(kFrame);
        int count = 0;
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (creep->isShown(static_cast<UnitWithFadeEffects::Kind>(k)))
            {
                ++count;
                kind = k;
            }
        ASSERT_EQ(count, 1);
        if (shown.empty() || shown.back() != kind) shown.push_back(kind);
    }
    // Fire, ice, fire, ice: a second each.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1}));
}

// ---- Home base
// ----------------------------------------------------------------------------------------------

TEST_F(SpecialUnitsTest, HomeBaseIsBookedAndItsLivesFollowItsHealth)
{
    // The class is known to the factory by the name "homebase", the name a definition gives in its
    // type attribute.
    EXPECT_TRUE(dynamic_cast<UnitHomebase*>(Factory::shared()->build<eng::Ref>("homebase").ptr()));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    ASSERT_EQ(board.getStartHealth(), 20);
    // Built without a board, so that what setGameBoard does can be seen apart from loading.
    // Attaching the base makes the board wait after a defeat and gives the base the board's 20
    // starting lives.
    IntrusivePtr<UnitHomebase> base = UnitHomebase::create(nullptr, "ini/units", "homebase.xml");
    ASSERT_TRUE(base);
    EXPECT_FALSE(board.getWaitAfterLose());
    base->setGameBoard(&board);
    EXPECT_TRUE(board.getWaitAfterLose());
    EXPECT_EQ(base->getStartLives(), 20);

    struct Case
    {
        float health;
        int lives;
    };
    // Lives are the share of the full health of 100 times 20, rounded up: 50.1 gives 10.02 and so
    // 11, 0.1 gives 0.02 and so 1, 99 gives 19.8 and so 20. Rounding up means that a base with any
    // health left never shows 0 lives.
    const Case cases[] = {{100.f, 20}, {50.f, 10}, {50.1f, 11}, {0.1f, 1}, {99.f, 20}};
    for (const Case& c : cases)
    {
        base->setCurrentHealth(c.health);
        // The number the base shows and the number reported for the battle are compared
        // separately, because both have to follow each change of health.
        EXPECT_EQ(base->getShownLives(), c.lives) << c.health;
        EXPECT_EQ(lives(), c.lives) << c.health;
    }

    // The fall: lives 0, the base keeps a health the board never takes for dead, and further hits change
    // nothing; the battle may end once its death is over.
    base->stop();
    base->die();
    EXPECT_TRUE(base->isDead());
    EXPECT_EQ(lives(), 0);
    EXPECT_FLOAT_EQ(base->getCurrentHealth(), 99999.f);
    // An ordinary write of health is ignored after the fall. If it were taken, the lives would
    // rise again from 0 and the lost battle would look alive.
    base->setCurrentHealth(10.f);
    EXPECT_FLOAT_EQ(base->getCurrentHealth(), 99999.f);
    EXPECT_EQ(lives(), 0);
    // The wait that began when the base was attached ends here and not at die(), so the defeat
    // does not cut the dying short.
    base->on_die_finish();
    EXPECT_FALSE(board.getWaitAfterLose());
    base->setGameBoard(nullptr);
}

TEST_F(SpecialUnitsTest, HomeBaseWithoutHealthCountsItsMaximumAsOne)
{
    // A maximum of 0 would make the share of health a division by zero. Taken as 1, a health of
    // 0.5 is half of it, and half of the 20 starting lives is 10.
    writeContent("ini/units/hut.xml", R"(<unit type="homebase" unittype="other" health="0"/>)");
    Battle battle = start(GameMode::normal);
    IntrusivePtr<UnitHomebase> base = UnitHomebase::create(battle.board, "ini/units", "hut.xml");
    base->setGameBoard(battle.board);
    base->setCurrentHealth(0.5f);
    EXPECT_EQ(base->getShownLives(), 10);
    EXPECT_EQ(lives(), 10);
    base->setGameBoard(nullptr);
}

TEST_F(SpecialUnitsTest, HomeBaseUnderAnAutoPlayerKeepsItsLives)
{
    Battle battle = start(GameMode::normal);
    battle.board->setAutoPlay(true);
    IntrusivePtr<UnitHomebase> base = UnitHomebase::create(battle.board, "ini/units", "homebase.xml");
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isAutoPlay());
    base->setGameBoard(battle.board);
    base->setCurrentHealth(10.f);
    EXPECT_FLOAT_EQ(base->getCurrentHealth(), 100.f);
    EXPECT_EQ(lives(), 20);
    base->setGameBoard(nullptr);
}

// ---- Mine
// ---------------------------------------------------------------------------------------------------

TEST_F(SpecialUnitsTest, MineIsReadLikeAnyUnitAndGoesOffByItsMachine)
{
    // The mine waits in relaxation; a target leads to readyfire, the charge to death, and from
    // there to sleep. Losing the target in readyfire also leads to death, so a mine that was set
    // off cannot return to waiting. It may hold one target, yet it damages by sector over the full
    // 360 degrees.
    writeContent("ini/units/mine.xml", R"(<unit name="mine" unittype="skill" unitlayer="earth" radius="50"
      damagebysector="yes" sectorangle="360" maxtargets="1" turnonattack="no">
  <effects><positive damage="120"/></effects>
  <machine_unit start_state="relaxation">
    <params><state_relaxation duration="30"/><state_readyfire charge_volume="1"/><state_death duration="0.2"/></params>
    <transitions>
      <relaxation seetarget="readyfire"/><relaxation sleep="death"/><readyfire charge="death"/>
      <readyfire notarget="death"/><death stop="sleep"/><sleep die="death"/>
    </transitions>
  </machine_unit>
</unit>)");
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<LandMine> mine = LandMine::create(&board, "ini/units", "mine.xml");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->getName(), "mine");
    EXPECT_EQ(mine->current_state_tag(), MachineUnit::state_relaxation);
    mine->setPosition({300.f, 400.f});
    board.addUnit(mine);
    // The creeps stand 20 and about 21 from the mine, on opposite sides and inside its radius of
    // 50. Both can be hit by one blast only if the damage goes all the way round and is not
    // limited to the one target.
    IntrusivePtr<Unit> near = standingCreep(board, "soldier", {320.f, 400.f});
    IntrusivePtr<Unit> next = standingCreep(board, "soldier", {280.f, 405.f});
    // One blast for everything around it, then it is gone (also when the blast left it without a target).
    EXPECT_TRUE(stepUntil([&] { return near->getCurrentHealth() <= 0.f; }, 30));
    // No step is run between the two checks, so the second creep has to be dead by the same moment
    // as the first.
    EXPECT_LE(next->getCurrentHealth(), 0.f);
    EXPECT_TRUE(stepUntil([&] { return !onBoard(board, mine); }, 60));
}
