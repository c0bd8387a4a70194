// Air strikes: three bombs around the chosen point, their coordinates handed to the definition while it
// loads, each blast timed by its action and hurting every enemy in range, the end after the last action, and
// the strike placed on the road as an active skill.

#include "test_battle_units_support.h"

#include "TowerDefenseBase/game/unit/Airbomb.h"
#include "engine/Diagnostics.h"
#include "ml/macroses.h"

#include <cstdio>
#include <cstdlib>

using namespace boardtest;

namespace
{

// Bombs at 0.5, 1.0 and 1.5 seconds, the end at 2; a radius that takes in a creep at the point from every
// bomb.
constexpr const char* kStrike =
    R"(<unit name="strike" unittype="airbomb" unitlayer="earth" allowtargets="earth"
      radius="400" maxtargets="0" turnonattack="no">
  <effects><positive damage="10"/></effects>
  <machine_unit start_state="sleep">
    <transitions><sleep die="death"/><death stop="sleep"/></transitions>
  </machine_unit>
  <actions>
    <a name="1_bomb_move" value="DelayTime[0.5]"/>
    <a name="2_bomb_move" value="DelayTime[1]"/>
    <a name="3_bomb_move" value="DelayTime[1.5]"/>
    <a name="3_place" value="DelayTime[2]"/>
  </actions>
</unit>)";

std::string twoDecimals(const eng::Vec2& p)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2fx%.2f", static_cast<double>(p.x), static_cast<double>(p.y));
    return text;
}

} // namespace

class AirbombTest : public BattleUnitsEnv
{
protected:
    // A strike read from the definition, on the battle layer at the point.
    IntrusivePtr<Airbomb> strike(Battle& battle, const std::string& file, const eng::Vec2& point)
    {
        IntrusivePtr<Airbomb> bomb = Airbomb::create(battle.board, "ini/units", file, point);
        EXPECT_TRUE(bomb);
        if (bomb) battle.view->addObject(bomb, 9999);
        return bomb;
    }
};

TEST_F(AirbombTest, ThreeBombsAroundThePointWithTheirCoordinatesInTheDefinition)
{
    Battle battle = start(GameMode::normal);
    const eng::Vec2 point(300.f, 400.f);
    const long seed = 99;
    srand48(seed);
    eng::Vec2 expected[3];
    for (eng::Vec2& p : expected)
    {
        const float r = static_cast<float>(drand48() * 2.0 - 1.0);
        const float r2 = static_cast<float>(drand48() * 2.0 - 1.0);
        p = point + eng::Vec2(r * 50.f, r2 * 50.f);
    }
    srand48(seed);
    IntrusivePtr<Airbomb> bomb = strike(battle, "airplane_earth.xml", point);
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->getTargetPoint(), point);
    EXPECT_EQ(bomb->getPosition(), point);
    for (int i = 0; i < 3; ++i)
    {
        const eng::Vec2& p = bomb->getBombPoints()[static_cast<size_t>(i)];
        EXPECT_EQ(p, expected[i]) << i;
        EXPECT_LE(std::fabs(p.x - point.x), 50.f);
        EXPECT_LE(std::fabs(p.y - point.y), 50.f);
        // The definition saw the coordinates while it loaded; they are gone afterwards.
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(bomb->getParamCollection().get("bomb" + n), twoDecimals(p)) << i;
        EXPECT_FALSE(macros::isExist("airplane_bomb_posx" + n));
        EXPECT_FALSE(macros::isExist("airplane_bomb_posy" + n));
    }
    // The fixture's actions time the blasts and the end.
    EXPECT_NEAR(bomb->getBombTimes()[0], 0.6f, 1e-4f);
    EXPECT_NEAR(bomb->getBombTimes()[1], 0.8f, 1e-4f);
    EXPECT_NEAR(bomb->getBombTimes()[2], 1.0f, 1e-4f);
    EXPECT_NEAR(bomb->getEndTime(), 1.2f, 1e-4f);
}

TEST_F(AirbombTest, EachBombHitsEveryEnemyInRangeOnceAndTheStrikeEndsAfterItsLastAction)
{
    writeContent("ini/units/strike.xml", kStrike);
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    const eng::Vec2 point(150.f, 400.f);
    IntrusivePtr<Unit> near = standingCreep(board, "soldier", point);
    IntrusivePtr<Unit> far = standingCreep(board, "soldier", {900.f, 400.f});
    step(1);
    IntrusivePtr<Airbomb> bomb = strike(battle, "strike.xml", point);
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->getParent(), battle.view->getObjectsNode());

    struct Moment
    {
        int frames;
        float health;
    };
    // 30 frames are half a second; each blast takes 10 off the creep at the point.
    const Moment moments[] = {{28, 100.f}, {4, 90.f}, {26, 90.f}, {4, 80.f},
                              {26, 80.f},  {4, 70.f}, {40, 70.f}};
    for (const Moment& m : moments)
    {
        step(m.frames);
        EXPECT_FLOAT_EQ(near->getCurrentHealth(), m.health);
    }
    EXPECT_FLOAT_EQ(far->getCurrentHealth(), 100.f);
    // Two seconds have passed: the strike has taken itself away, and it stands where it was placed.
    EXPECT_EQ(bomb->getParent(), nullptr);
    EXPECT_EQ(bomb->getPosition(), point);
}

TEST_F(AirbombTest, StrikeWithoutTimedActionsIsLoggedAndFallsAtOnce)
{
    writeContent("ini/units/plain_strike.xml", R"(<unit name="plain" unittype="airbomb" radius="400">
  <effects><positive damage="5"/></effects>
</unit>)");
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", {150.f, 400.f});
    eng::LogCapture log;
    IntrusivePtr<Airbomb> bomb = strike(battle, "plain_strike.xml", {150.f, 400.f});
    ASSERT_TRUE(bomb);
    EXPECT_TRUE(log.contains("1_bomb_move"));
    EXPECT_TRUE(log.contains("3_place"));
    step(2);
    EXPECT_FLOAT_EQ(creep->getCurrentHealth(), 85.f);
    EXPECT_EQ(bomb->getParent(), nullptr);
}

TEST_F(AirbombTest, PlacedOnTheRoadAsAnActiveSkill)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    EXPECT_FALSE(board.createActiveSkillUnit("airplane_earth", {300.f, 600.f}, 0.f, 1));

    const eng::Vec2 road(300.f, 410.f);
    IntrusivePtr<Unit> unit = board.createActiveSkillUnit("airplane_earth", road, 0.f, 1);
    auto* bomb = dynamic_cast<Airbomb*>(unit.ptr());
    ASSERT_NE(bomb, nullptr);
    EXPECT_TRUE(bomb->isLaunched());
    EXPECT_EQ(bomb->getTargetPoint(), road);
    EXPECT_EQ(bomb->getName(), "airplane_earth");
    EXPECT_EQ(bomb->getLocalZOrder(), 9999);
    EXPECT_FALSE(bomb->getParamCollection().get("bomb1").empty());

    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", road);
    EXPECT_TRUE(stepUntil([&] { return creep->getCurrentHealth() < 100.f; }, 60));
    // Once over, the strike is gone from the map and from the board.
    EXPECT_TRUE(stepUntil([&] { return !bomb->getParent() && !onBoard(board, bomb); }, 120));
    EXPECT_EQ(bomb->getLocalZOrder(), 9999);
}
