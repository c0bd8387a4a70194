// Battles on the fixture level with the projectile, trap, skill and special units in play: towers that fire
// straight bullets, splash shells and line traps kill creeps; an air strike and paratroopers are placed as
// active skills; creeps heal, shield and rage; a gun's sniper picks creeps off; a home base ends the battle
// when it falls; and the whole lot still plays the same with the same seed.

#include "test_battle_units_support.h"

#include "TowerDefenseBase/game/unit/Airbomb.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
#include "TowerDefenseBase/game/unit/Linetrap.h"
#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "TowerDefenseBase/game/unit/UnitHomebase.h"

#include <map>
#include <set>

using namespace boardtest;

namespace
{

// Records every hit the board is told of.
class HitBoard : public GameBoard
{
public:
    // Holds references, not raw pointers, so a bullet, trap or creep that has already left the
    // board can still be cast and compared when a test reads the list later.
    struct Hit
    {
        IntrusivePtr<Unit> damager;
        IntrusivePtr<Unit> victim;
        float amount;
    };
    void onDamage(Unit* damager, Unit* victim, float amount) override
    {
        // The hit is noted first and then passed on; without the call to the base class the board
        // would lose its own handling of the hit and the battle would run differently from a plain
        // one.
        hits.push_back({damager, victim, amount});
        GameBoard::onDamage(damager, victim, amount);
    }
    // Goes by the run-time class of the damager, classes derived from T included. A null damager
    // fails the cast and is not counted.
    template <class T> int hitsBy() const
    {
        int n = 0;
        for (const Hit& hit : hits)
            if (dynamic_cast<T*>(hit.damager.ptr())) ++n;
        return n;
    }
    std::vector<Hit> hits;
};

// Walks the lists of both sides and then the list of dead units, so a unit that has ended but is
// still held there counts too. Waiting for 0 therefore means waiting until the units are really
// gone.
template <class T> int countOnBoard(const GameBoard& board)
{
    int n = 0;
    for (int side = 0; side < 2; ++side)
        for (const auto& unit : board.getUnits(side))
            if (dynamic_cast<T*>(unit.ptr())) ++n;
    for (const auto& unit : board.getDeathUnits())
        if (dynamic_cast<T*>(unit.ptr())) ++n;
    return n;
}

// Goes by health alone: true as soon as the health is used up, even while the unit is still listed
// on the board.
bool dead(const Unit* unit)
{
    return unit->getCurrentHealth() <= 0.f;
}

// The fixture level's roads and places with a home base by the exit of the lower road, and no waves.
constexpr const char* kBaseLevel = R"(<level bg="images/maps/fixture_background.jpg">
  <normal startscore="650" healths="20" star1="1" star2="12" star3="18"/>
  <hard startscore="300" healths="5" star1="1" star2="3" star3="5"/>
  <routes>
    <route name="0" type="earth">
      <main><p x="0" y="400"/><p x="500" y="400"/><p x="1024" y="400"/></main>
    </route>
  </routes>
  <towerplaces>
    <place x="400" y="340" active="yes"/>
  </towerplaces>
  <units>
    <unit name="homebase" x="960" y="400"/>
  </units>
</level>)";

} // namespace

// Tests that look at single hits need a battle started with HitBoard, through startWithHits or
// start<HitBoard>. The replay test at the end runs on a plain board and compares state hashes
// instead, so hits() must not be used there.
class BattleUnitsIntegrationTest : public BattleUnitsEnv
{
protected:
    // Runs one frame before handing the battle over, so towers and creeps are added to a board
    // that has already been stepped once.
    Battle startWithHits()
    {
        Battle battle = start<HitBoard>(GameMode::normal);
        step(1);
        return battle;
    }
    // The cast is unchecked: it holds only for a battle whose board was created as a HitBoard.
    static HitBoard& hits(Battle& battle) { return static_cast<HitBoard&>(*battle.board); }

    // Creeps of the name set off one after the other, `gap` frames apart.
    std::vector<IntrusivePtr<Unit>> column(GameBoard& board, const std::string& name, int count, int gap,
                                           int road = 0)
    {
        std::vector<IntrusivePtr<Unit>> creeps;
        for (int i = 0; i < count; ++i)
        {
            // The wait falls between creeps only, so the first sets off at once and the last after
            // (count - 1) * gap frames. Three creeps at a gap of 18 are all out after 36 frames,
            // and the battle runs on during those frames.
            if (i > 0) step(gap);
            creeps.push_back(walkingCreep(board, name, road));
        }
        return creeps;
    }
};

TEST_F(BattleUnitsIntegrationTest, GunKillsCreepsWithStraightBullets)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> gun = board.createTower("gun", eng::Vec2(400.f, 340.f), false);
    ASSERT_TRUE(gun);
    std::vector<IntrusivePtr<Unit>> creeps = column(board, "soldier", 2, 60);

    int inFlight = 0;
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // The highest count over the whole fight is kept, because the bullets may be gone
            // again by the time both creeps are dead.
            inFlight = std::max(inFlight, countOnBoard<Bullet>(board));
            return dead(creeps[0]) && dead(creeps[1]);
        },
        60 * 25));
    EXPECT_GT(inFlight, 0);
    // At the 25 damage checked below, eight hits come to 200 over the two creeps, or 100 for each.
    EXPECT_GE(hits(battle).hitsBy<Bullet>(), 8);
    EXPECT_EQ(board.getFinishParams().creepsKilled, 2);
    // Every bullet ends and leaves the board, the ones that flew on after their creep died included.
    EXPECT_TRUE(stepUntil([&] { return countOnBoard<Bullet>(board) == 0; }, 120));
    EXPECT_FLOAT_EQ(gun->getEffect().damage, 25.f);
}

TEST_F(BattleUnitsIntegrationTest, MortarShellsSplashAndKill)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    ASSERT_TRUE(board.createTower("mortar", eng::Vec2(600.f, 340.f), false));
    // The short gap of 18 frames keeps the creeps close together, which the splash check at the
    // end relies on: a wider column could leave each shell with a single victim.
    std::vector<IntrusivePtr<Unit>> creeps = column(board, "soldier", 3, 18);
    ASSERT_TRUE(stepUntil([&] { return dead(creeps[0]) && dead(creeps[1]) && dead(creeps[2]); }, 60 * 30));

    // At least one shell hurt more than one creep where it landed.
    std::map<const Unit*, std::set<const Unit*>> victims;
    // Victims are grouped by shell in a set, so a creep counts once per shell. Raw pointers work
    // as keys because the recorded hits hold references: no shell is freed, and no address used
    // again, while the board lives.
    for (const HitBoard::Hit& hit : hits(battle).hits)
        if (auto* shell = dynamic_cast<Bullet*>(hit.damager.ptr()))
        {
            EXPECT_EQ(shell->getTrajectory(), Bullet::parabolic);
            victims[shell].insert(hit.victim.ptr());
        }
    // Without this check a battle in which no shell hit at all would show up below as a missing
    // splash, with the maximum left at 0.
    ASSERT_FALSE(victims.empty());
    size_t most = 0;
    for (const auto& [shell, hurt] : victims)
        most = std::max(most, hurt.size());
    EXPECT_GE(most, 2u);
}

TEST_F(BattleUnitsIntegrationTest, SpikeTowerLaysTrapsOnTheRoad)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    ASSERT_TRUE(board.createTower("spike", eng::Vec2(400.f, 340.f), false));
    std::vector<IntrusivePtr<Unit>> creeps = column(board, "soldier", 3, 40);

    std::set<const Unit*> traps;
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // Only side 1 is searched, the side on which the tower's live traps are listed.
            for (const auto& unit : board.getUnits(1))
                if (auto* trap = dynamic_cast<Linetrap*>(unit.ptr()))
                {
                    // The addresses serve only to show that some trap was seen. They are never
                    // followed, so a trap that has gone in the meantime does no harm.
                    traps.insert(trap);
                    // On the road, and within the tower's reach.
                    EXPECT_LT(std::fabs(trap->getPosition().y - 400.f), 20.f);
                    // The road runs 60 below the tower. A trap on its centre line at x 500 is
                    // about 116.6 away and passes; at x 504 it would be about 120.1 away and fail.
                    EXPECT_LT(trap->getPosition().distance({400.f, 340.f}), 120.f);
                    EXPECT_FLOAT_EQ(trap->getEffect().damage, 30.f);
                }
            return hits(battle).hitsBy<Linetrap>() >= 3;
        },
        60 * 20));
    EXPECT_FALSE(traps.empty());
    // Traps that struck, and traps whose time ran out, leave the board.
    EXPECT_TRUE(stepUntil([&] { return countOnBoard<Linetrap>(board) == 0; }, 60 * 12));
}

TEST_F(BattleUnitsIntegrationTest, AirStrikeAndParatroopersPlacedAsActiveSkills)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;

    // This reference must outlive the wait below: the raw pointer taken from it is still asked for
    // its parent after the bomb has left the scene.
    IntrusivePtr<Unit> strike = board.createActiveSkillUnit("airplane_earth", {250.f, 405.f}, 0.f, 1);
    auto* bomb = dynamic_cast<Airbomb*>(strike.ptr());
    ASSERT_NE(bomb, nullptr);
    std::vector<IntrusivePtr<Unit>> targets;
    // The points are read from the bomb itself before any frame passes, and a standing creep is
    // put on each. The targets have no speed, so the strike meets them wherever the random scatter
    // has placed the points.
    for (const eng::Vec2& p : bomb->getBombPoints())
        targets.push_back(standingCreep(board, "soldier", p));
    ASSERT_TRUE(stepUntil([&] { return !bomb->getParent(); }, 120));
    for (const auto& creep : targets)
        EXPECT_LE(creep->getCurrentHealth(), 50.f);
    EXPECT_GE(hits(battle).hitsBy<Airbomb>(), 3);

    // Paratroopers on the road meet a berserk that comes along and fight it where they hold.
    IntrusivePtr<Unit> last = board.createActiveSkillUnit("paratroopers", {600.f, 400.f}, 0.f, 1);
    // The call hands back a single trooper although a group is dropped, so the size of the group
    // is found by counting on the board.
    ASSERT_TRUE(dynamic_cast<UnitDesant*>(last.ptr()));
    EXPECT_EQ(countOnBoard<UnitDesant>(board), 3);
    IntrusivePtr<Unit> berserk = walkingCreep(board, "berserk");
    ASSERT_TRUE(stepUntil([&] { return hits(battle).hitsBy<UnitDesant>() > 0; }, 60 * 20));
    // The berserk walks in from x 0, so it must have been stopped short of the drop point at 600,
    // yet no more than 150 before it.
    EXPECT_LT(berserk->getPosition().x, 600.f);
    EXPECT_GT(berserk->getPosition().x, 450.f);
}

TEST_F(BattleUnitsIntegrationTest, MedicCreepHealsTheCreepsAroundIt)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> medic = walkingCreep(board, "medic");
    IntrusivePtr<Unit> hurt = walkingCreep(board, "soldier");
    hurt->setCurrentHealth(40.f);
    UnitSkillMedic* skill = nullptr;
    for (const auto& s : medic->getSkills())
        if (auto* m = dynamic_cast<UnitSkillMedic*>(s.ptr())) skill = m;
    ASSERT_NE(skill, nullptr);
    // The wait ends on the first frame the health rises, so the 65 below is 40 plus a single heal
    // of 25, before a second one can add to it.
    ASSERT_TRUE(stepUntil([&] { return hurt->getCurrentHealth() > 40.f; }, 60 * 6));
    EXPECT_FLOAT_EQ(hurt->getCurrentHealth(), 65.f);
    // The medic stands while it heals, then walks on.
    EXPECT_TRUE(skill->execution());
    // This has to be read on the frame of the heal itself; further steps would let the medic walk
    // on.
    EXPECT_EQ(medic->current_state_tag(), MachineUnit::state_stop);
    EXPECT_TRUE(stepUntil([&] { return medic->current_state_tag() == MachineUnit::state_move; }, 70));
}

TEST_F(BattleUnitsIntegrationTest, ShieldCreepCutsTheGunsDamage)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    // The two guns cover separate stretches of the road, around x 400 and x 600. The test needs
    // the creep under fire both with its shield up and without it.
    ASSERT_TRUE(board.createTower("gun", eng::Vec2(400.f, 340.f), false));
    ASSERT_TRUE(board.createTower("gun", eng::Vec2(600.f, 340.f), false));
    IntrusivePtr<Unit> shield = walkingCreep(board, "shield");
    bool shielded = false;
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // Remembered once seen, because the rate may be back at 1 by the time the creep has
            // left the board.
            shielded = shielded || shield->getDamageTakenRate() < 1.f;
            return !onBoard(board, shield);
        },
        60 * 40));
    EXPECT_TRUE(shielded);
    int full = 0, cut = 0;
    for (const HitBoard::Hit& hit : hits(battle).hits)
        if (hit.victim == shield)
        {
            // Each comparison adds 1 when it holds. A shielded hit is 25 * 0.3 = 7.5, and a hit of
            // some other amount lands in neither count.
            full += std::fabs(hit.amount - 25.f) < 1e-3f;
            cut += std::fabs(hit.amount - 7.5f) < 1e-3f;
        }
    // Full hits of 25 and shielded ones of 7.5.
    EXPECT_GE(full, 3);
    EXPECT_GE(cut, 1);
}

TEST_F(BattleUnitsIntegrationTest, BerserkRagesAgainstAParatrooper)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    // The berserk's rage doubles what it deals to the paratrooper (10 less its armour of 1).
    IntrusivePtr<Unit> troop = board.createActiveSkillUnit("desant", {200.f, 400.f}, 30.f, 1);
    ASSERT_TRUE(troop);
    IntrusivePtr<Unit> berserk = walkingCreep(board, "berserk");
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // The doubling comes after the armour: (10 - 1) * 2 = 18, where doubling first would
            // give 19. Comparing floats with == works here because these small whole numbers are
            // represented exactly.
            for (const HitBoard::Hit& hit : hits(battle).hits)
                if (hit.damager == berserk && hit.amount == 18.f) return true;
            return false;
        },
        60 * 25));
    // The wait above stops at the first doubled hit, so an undoubled 9 must have landed by then.
    // This shows that the rage sets in during the fight and is not there from the first blow.
    bool plain = false;
    for (const HitBoard::Hit& hit : hits(battle).hits)
        plain = plain || (hit.damager == berserk && hit.amount == 9.f);
    EXPECT_TRUE(plain);
}

TEST_F(BattleUnitsIntegrationTest, GunSnipesAtItsLastLevel)
{
    Battle battle = startWithHits();
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> gun = board.createTower("gun", eng::Vec2(400.f, 340.f), false);
    // The upgrade returns the tower to go on with, so gun has to be replaced each time. Two
    // upgrades take it from level 1 to level 3.
    gun = board.upgradeTower(gun, true, false);
    ASSERT_TRUE(gun);
    gun = board.upgradeTower(gun, true, false);
    ASSERT_TRUE(gun);
    EXPECT_EQ(gun->getLevel(), 3u);
    UnitSniper* sniper = nullptr;
    for (const auto& s : gun->getSkills())
        if (auto* found = dynamic_cast<UnitSniper*>(s.ptr())) sniper = found;
    ASSERT_NE(sniper, nullptr);

    // The file must exist before the creep is created from it by name. It takes the soldier as
    // template and changes the name and the health: with 400 the creep still has 250 left after
    // one hit of 150.
    writeContent("ini/units/brute.xml",
                 R"(<unit template="ini/units/soldier.xml" name="brute" health="400"/>)");
    IntrusivePtr<Unit> brute = walkingCreep(board, "brute");
    // One direct hit of the sniper's 150, from the gun itself.
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // Bullets are recorded as damagers of their own, so asking for the gun itself as
            // damager leaves its ordinary shots out.
            for (const HitBoard::Hit& hit : hits(battle).hits)
                if (hit.damager == gun && hit.victim == brute && hit.amount == 150.f) return true;
            return false;
        },
        60 * 20));
    EXPECT_TRUE(stepUntil([&] { return dead(brute); }, 60 * 20));
}

TEST_F(BattleUnitsIntegrationTest, HomeBaseEndsTheBattleWhenItFalls)
{
    // Has to be written before the start, which reads map3.xml for level 3.
    writeContent("ini/maps/map3.xml", kBaseLevel);
    Battle battle = start<HitBoard>(GameMode::normal, 3);
    GameBoard& board = *battle.board;
    step(1);
    UnitHomebase* base = nullptr;
    for (const auto& unit : board.getUnits(1))
        if (auto* b = dynamic_cast<UnitHomebase*>(unit.ptr())) base = b;
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(board.getWaitAfterLose());
    // The base takes its lives from the "healths" of the level's normal section.
    EXPECT_EQ(base->getStartLives(), 20);

    column(board, "raider", 2, 30);
    int lowest = 20;
    ASSERT_TRUE(stepUntil(
        [&]
        {
            // Lives are followed frame by frame, up to and including the frame on which the base
            // is found dead.
            lowest = std::min(lowest, lives());
            return base->isDead();
        },
        60 * 60));
    EXPECT_LT(lowest, 20);
    EXPECT_EQ(lives(), 0);
    // The board waits for the base's fall to be over before it ends the battle.
    EXPECT_FALSE(board.isGameFinished());
    EXPECT_TRUE(stepUntil([&] { return board.isGameFinished(); }, 60 * 3));
    EXPECT_EQ(board.getFinishParams().stars, 0);
    EXPECT_EQ(board.getFinishParams().livesLeft, 0);
    // The fallen base is still part of the scene after the battle has ended.
    EXPECT_NE(base->getParent(), nullptr);
}

TEST_F(BattleUnitsIntegrationTest, SameSeedSameInputsSameEndWithTheseUnits)
{
    // Plays one scripted battle of 1800 frames and returns its state hashes and its result. The
    // shared objects outlive a battle, so the scene, user data and score are reset first;
    // otherwise the second run would start from what the first one left.
    auto run = [this](long seed)
    {
        eng::Director::getInstance()->reset();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        // Seeded before the start, so that random numbers drawn while the level is set up come
        // from the seed as well.
        srand48(seed);
        Battle battle = start(GameMode::normal);
        GameBoard& board = *battle.board;
        step(1);
        battle.board->callWave(0.f, 0.f);
        board.createTower("gun", eng::Vec2(400.f, 340.f), true);
        board.createTower("mortar", eng::Vec2(600.f, 340.f), true);
        TowerPlace* upper = battle.board->getTowerPlaceInLocation({500.f, 195.f});
        // The upper place is closed at first and must be dug open before the spike tower can stand
        // on it.
        EXPECT_TRUE(upper && board.activateTowerPlace(upper));
        board.createTower("spike", upper, true);
        std::vector<uint64_t> samples;
        // The length is fixed and does not depend on the end of the battle, so every run gives the
        // same number of samples and the lists can be compared entry by entry.
        for (int frame = 0; frame < 60 * 30; ++frame)
        {
            // Each entry acts before its frame is stepped. Moving one shifts the random draws that
            // follow, which does no harm as long as both runs share the script.
            switch (frame)
            {
            case 30:
                walkingCreep(board, "medic");
                break;
            case 40:
                walkingCreep(board, "shield", 1);
                break;
            case 60:
                board.createActiveSkillUnit("paratroopers", {300.f, 400.f}, 0.f, 1);
                break;
            case 90:
                walkingCreep(board, "berserk");
                break;
            case 300:
                board.createActiveSkillUnit("airplane_earth", {700.f, 405.f}, 0.f, 1);
                break;
            default:
                break;
            }
            step(1);
            // True after 300, 600 and so on up to 1800 frames, so two runs that drift apart differ
            // in a sample at most 300 frames later.
            if (frame % 300 == 299) samples.push_back(board.stateHash());
        }
        samples.push_back(board.stateHash());
        const FinishLevelParams result = board.getFinishParams();
        eng::Director::getInstance()->reset();
        return std::make_pair(samples, result);
    };
    const auto a = run(11);
    const auto b = run(11);
    // Compares all samples in order, so runs that part on the way fail even if they end alike.
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    // Two battles in which nothing happened would be equal too; a kill shows that there was a
    // fight to compare.
    EXPECT_GT(a.second.creepsKilled, 0);
    // Another seed scatters shots, traps, troops and bombs differently.
    const auto c = run(12);
    EXPECT_NE(a.first.back(), c.first.back());
}
