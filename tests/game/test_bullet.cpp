// Bullets: the straight and the parabolic flight, arrival by trigger radius, aim at a body part with a random
// spread, the hit with the shooter's values at impact, splash around the landing point, bullets that stick
// in their target, and bullets that miss.

#include "test_unit_support.h"

#include "TowerDefenseBase/game/unit/Bullet.h"
#include "ml/common.h"

#include <cmath>
#include <cstdlib>

using namespace unittest;

namespace
{

// A bullet definition with the flight archetype: it flies in "readyfire", hits on "die", and the board's
// death pass can finish it.
std::string bulletXml(const std::string& attributes)
{
    return "<unit name=\"shot\" unittype=\"skill\" maxtargets=\"0\" " + attributes +
           R"(>
  <machine_unit start_state="readyfire">
    <params><state_readyfire havetarget="no"/><state_death duration="0.2"/></params>
    <transitions><readyfire die="death"/><death stop="sleep"/><sleep die="death"/></transitions>
  </machine_unit>
</unit>)";
}

constexpr const char* kTarget = R"(<unit name="target" unittype="creep" health="100">
  <effects><positive armor="2"/></effects>
</unit>)";

constexpr const char* kShooter = R"(<unit name="shooter" unittype="tower" health="100">
  <effects><positive damage="12" fireRate="3" fireTime="2"/></effects>
</unit>)";

// A bullet whose node events can be traced.
class TracedBullet : public Bullet
{
public:
    void trace(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            NodeExt::_events[name].push_back(make_intrusive<EventRecorder>(name, &events));
    }
    std::vector<std::string> events;
};

// The next value drand48 gives for the seed, as a number in [-1, 1].
float signedDrawAfter(long seed, int skip = 0)
{
    srand48(seed);
    for (int i = 0; i < skip; ++i)
        drand48();
    return static_cast<float>(drand48() * 2.0 - 1.0);
}

} // namespace

class BulletTest : public UnitEnvTest
{
protected:
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        writeContent("ini/units/target.xml", kTarget);
        writeContent("ini/units/shooter.xml", kShooter);
        shooter = makeUnit("shooter.xml");
        shooter->setPosition({100.f, 100.f});
        target = makeUnit("target.xml");
        target->setPosition({300.f, 100.f});
    }

    IntrusivePtr<TracedBullet> fire(const std::string& attributes, GameBoard* board = nullptr,
                                    float rotation = 0.f)
    {
        writeContent("ini/units/shot.xml", bulletXml(attributes));
        auto bullet = make_intrusive<TracedBullet>();
        if (!bullet->init(board, "ini/units/shot.xml", shooter, target, rotation, shooter->getPosition()))
            bullet.reset(nullptr);
        EXPECT_TRUE(bullet);
        return bullet;
    }

    // Flies until the bullet is in its death state; the frames it took (-1 when it never got there).
    static int flyUntilDeath(Bullet* bullet, int maxFrames = 600, float dt = kFrame)
    {
        for (int i = 1; i <= maxFrames; ++i)
        {
            bullet->update(dt);
            if (bullet->current_state_tag() == MachineUnit::state_death) return i;
        }
        return -1;
    }

    IntrusivePtr<ProbeUnit> shooter;
    IntrusivePtr<ProbeUnit> target;
};

TEST_F(BulletTest, TakesTheShootersSideAndStandsAtTheStart)
{
    shooter->setDamageBySector(true);
    shooter->setAllowTargets(kUnitLayerSky);
    IntrusivePtr<TracedBullet> bullet =
        fire(R"(velocity="300" radius="10" additionalzorder="5")", nullptr, 45.f);
    ASSERT_TRUE(bullet);
    EXPECT_TRUE(bullet->isBullet());
    EXPECT_EQ(bullet->getType(), UnitType::skill);
    EXPECT_TRUE(bullet->getDamageBySector());
    EXPECT_EQ(bullet->getAllowTargets(), kUnitLayerSky);
    EXPECT_EQ(bullet->getBase(), shooter.ptr());
    EXPECT_EQ(bullet->getTarget(), target.ptr());
    EXPECT_EQ(bullet->getPosition(), eng::Vec2(100.f, 100.f));
    EXPECT_EQ(bullet->getTargetPoint(), eng::Vec2(300.f, 100.f));
    EXPECT_FLOAT_EQ(bullet->getRotation(), 45.f);
    EXPECT_EQ(bullet->getLocalZOrder(), -100 + 5);

    // A bullet never shoots of its own.
    bullet->trace({"on_shoot"});
    bullet->on_shoot(0);
    EXPECT_TRUE(bullet->events.empty());
}

TEST_F(BulletTest, TurnOnAppearAndFlightSetTheHeading)
{
    target->setPosition({100.f, 300.f});
    IntrusivePtr<TracedBullet> bullet =
        fire(R"(velocity="60" radius="5" turn_on_appear="yes")", nullptr, 10.f);
    ASSERT_TRUE(bullet);
    // Straight up the screen: the clockwise angle of (0, 1) is -90.
    EXPECT_FLOAT_EQ(bullet->getRotation(), -90.f);
    bullet->update(0.5f);
    EXPECT_NEAR(bullet->getPosition().y, 130.f, 1e-3f);
    EXPECT_FLOAT_EQ(bullet->getRotation(), -90.f);
    EXPECT_EQ(bullet->getLocalZOrder(), -130);
    // A frame without movement keeps the heading.
    bullet->update(0.f);
    EXPECT_FLOAT_EQ(bullet->getRotation(), -90.f);
}

TEST_F(BulletTest, SkyBulletsAreDrawnAboveEverything)
{
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="60" radius="5" unitlayer="sky")");
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->getLocalZOrder(), 9000);
    bullet->update(kFrame);
    EXPECT_EQ(bullet->getLocalZOrder(), 9000);
}

TEST_F(BulletTest, LineBulletWithoutSteeringFliesToWhereTheTargetWas)
{
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="15")");
    ASSERT_TRUE(bullet);
    bullet->trace({"on_die"});
    target->setPosition({300.f, 200.f});
    const int frames = flyUntilDeath(bullet);
    // 200 at 10 a frame: the frame that brings it within 15 of the point ends the flight.
    EXPECT_EQ(frames, 19);
    EXPECT_NEAR(bullet->getPosition().x, 290.f, 1e-2f);
    EXPECT_NEAR(bullet->getPosition().y, 100.f, 1e-3f);

    // The target moved away: nothing is hit and no "on_die" event runs, but the bullet is finished (health
    // 0) so that the board takes it away.
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 100.f);
    EXPECT_TRUE(bullet->events.empty());
    EXPECT_LE(bullet->getCurrentHealth(), 0.f);
    EXPECT_EQ(bullet->getBase(), nullptr);
    EXPECT_EQ(bullet->getTarget(), nullptr);
}

TEST_F(BulletTest, SteeringBulletFollowsItsTargetAndHits)
{
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="10" steering="yes")");
    ASSERT_TRUE(bullet);
    bullet->trace({"on_die"});
    bullet->update(kFrame);
    target->setPosition({300.f, 200.f});
    ASSERT_GT(flyUntilDeath(bullet), 0);
    EXPECT_LE(bullet->getPosition().distance({300.f, 200.f}), 10.f);
    // The shooter's 12 less the target's armour, and the shooter's burning with it.
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 90.f);
    EXPECT_GT(target->getEffect().negative.fire.time, 0.f);
    EXPECT_EQ(target->getCurrentDamager(), bullet.ptr());
    EXPECT_EQ(bullet->events, (std::vector<std::string>{"on_die"}));
    EXPECT_LE(bullet->getCurrentHealth(), 0.f);
    // The bullet is still a skill object after the hit (its type was the shooter's only for the hit).
    EXPECT_EQ(bullet->getType(), UnitType::skill);
    EXPECT_EQ(bullet->getBase(), nullptr);
}

TEST_F(BulletTest, TriggerRadiusDecidesWhereTheFlightEnds)
{
    struct Case
    {
        const char* attributes;
        int frames;
    };
    // 200 to fly at 10 a frame.
    const Case cases[] = {
        {R"(velocity="600" radius="35")", 17},                     // own radius: within 35
        {R"(velocity="600" radius="35" trigger_radius="0")", 20},  // exactly at the point
        {R"(velocity="600" radius="35" trigger_radius="55")", 15}, // the trigger radius wins
    };
    for (const Case& c : cases)
    {
        IntrusivePtr<TracedBullet> bullet = fire(c.attributes);
        ASSERT_TRUE(bullet);
        EXPECT_EQ(flyUntilDeath(bullet), c.frames) << c.attributes;
    }
}

TEST_F(BulletTest, ParabolicBulletArcsAndLandsOnTheTargetPoint)
{
    // The flight time is 0.5 plus a fifth of a random number in [-1, 1] drawn at construction.
    const long seed = 77;
    const float duration = 0.5f + 0.2f * signedDrawAfter(seed);
    srand48(seed);
    IntrusivePtr<TracedBullet> bullet = fire(R"(radius="10" trajectory="parabolic")");
    ASSERT_TRUE(bullet);
    EXPECT_FLOAT_EQ(bullet->getParabolicDuration(), duration);
    // Without a height of its own a parabolic bullet flies 200 high.
    EXPECT_FLOAT_EQ(bullet->getParabolicHeight(), 200.f);

    bullet->update(duration / 2.f);
    EXPECT_NEAR(bullet->getPosition().x, 200.f, 1e-3f);
    EXPECT_NEAR(bullet->getPosition().y, 100.f + 200.f, 1e-3f);
    EXPECT_EQ(bullet->current_state_tag(), MachineUnit::state_readyfire);
    bullet->update(duration / 4.f);
    EXPECT_NEAR(bullet->getPosition().y, 100.f + 200.f * 0.75f, 1e-2f);
    // (A little more than the last quarter: the three parts need not add up to the duration exactly.)
    bullet->update(duration / 4.f + 0.001f);
    EXPECT_EQ(bullet->current_state_tag(), MachineUnit::state_death);
    EXPECT_NEAR(bullet->getPosition().x, 300.f, 1e-3f);
    EXPECT_NEAR(bullet->getPosition().y, 100.f, 1e-3f);
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 90.f);
}

TEST_F(BulletTest, ParabolicDurationKeyIsRandomisedAgain)
{
    const long seed = 5;
    const float atConstruction = signedDrawAfter(seed);
    const float fromKey = signedDrawAfter(seed, 1);
    (void)atConstruction;
    srand48(seed);
    IntrusivePtr<TracedBullet> bullet =
        fire(R"(radius="10" trajectory="parabolic" parabolicheight="80" parabolic_duration="0.8")");
    ASSERT_TRUE(bullet);
    EXPECT_FLOAT_EQ(bullet->getParabolicDuration(), 0.8f + 0.2f * fromKey);
    EXPECT_FLOAT_EQ(bullet->getParabolicHeight(), 80.f);
}

TEST_F(BulletTest, ParabolicBulletWithoutFlightTimeLandsAtOnce)
{
    // A duration of 0 or less (here at most -0.3) would never reach the end of the arc.
    IntrusivePtr<TracedBullet> bullet =
        fire(R"(radius="10" trajectory="parabolic" parabolic_duration="-0.5")");
    ASSERT_TRUE(bullet);
    ASSERT_LT(bullet->getParabolicDuration(), 0.f);
    EXPECT_EQ(flyUntilDeath(bullet, 1), 1);
    EXPECT_EQ(bullet->getPosition(), eng::Vec2(300.f, 100.f));
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 90.f);
}

TEST_F(BulletTest, UnknownTrajectoryIsADefinitionError)
{
    writeContent("ini/units/shot.xml", bulletXml(R"(trajectory="curved")"));
    EXPECT_FATAL(Bullet::create(nullptr, "ini/units/shot.xml", shooter, target, 0.f, {}), "0");
}

TEST_F(BulletTest, NeedsABaseAndATarget)
{
    writeContent("ini/units/shot.xml", bulletXml(R"(radius="10")"));
    EXPECT_FALSE(Bullet::create(nullptr, "ini/units/shot.xml", nullptr, target, 0.f, {}));
    EXPECT_FALSE(Bullet::create(nullptr, "ini/units/shot.xml", shooter, nullptr, 0.f, {}));
}

TEST_F(BulletTest, AimsAtTheBodyPartWithTheTargetsRandomSpread)
{
    target->getParamCollection().set("body", "0x18");
    target->getParamCollection().set("random_bullet", "20x20");
    const long seed = 1234;
    // The construction draws the flight time first, then the spread draws two numbers.
    const float rx = signedDrawAfter(seed, 1);
    const float ry = signedDrawAfter(seed, 2);
    srand48(seed);
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="15" bodypart="body")");
    ASSERT_TRUE(bullet);
    const eng::Vec2 offset(rx * 10.f, 18.f + ry * 10.f);
    EXPECT_NEAR(bullet->getAimOffset().x, offset.x, 1e-4f);
    EXPECT_NEAR(bullet->getAimOffset().y, offset.y, 1e-4f);
    EXPECT_EQ(bullet->getTargetPoint(), target->getPosition() + bullet->getAimOffset());
}

TEST_F(BulletTest, HitIsMeasuredAgainstTheBodyWithoutTheSpread)
{
    target->getParamCollection().set("body", "0x18");
    target->getParamCollection().set("random_bullet", "200x0");
    // Land exactly on the aim point: the spread puts it up to 100 beside the body, so a radius of 5 hits only
    // when the spread is small, and a radius of 120 always hits.
    for (const char* radius : {"5", "120"})
    {
        target->setCurrentHealth(100.f);
        IntrusivePtr<TracedBullet> bullet = fire(
            std::string("velocity=\"600\" trigger_radius=\"0\" bodypart=\"body\" radius=\"") + radius + "\"");
        ASSERT_TRUE(bullet);
        const float spread = std::fabs(bullet->getAimOffset().x);
        ASSERT_GT(flyUntilDeath(bullet), 0);
        const bool hits = spread < std::stof(radius);
        EXPECT_FLOAT_EQ(target->getCurrentHealth(), hits ? 90.f : 100.f)
            << "radius " << radius << " spread " << spread;
    }
}

TEST_F(BulletTest, HitCarriesTheShootersValuesAtImpact)
{
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="15" steering="yes")");
    ASSERT_TRUE(bullet);
    bullet->update(kFrame);
    // An upgrade and a rage of the shooter during the flight count.
    shooter->getEffect().damage = 32.f;
    shooter->setDamageDealtRate(2.f);
    ASSERT_GT(flyUntilDeath(bullet), 0);
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 100.f - (32.f - 2.f) * 2.f);
    EXPECT_FLOAT_EQ(bullet->getEffect().damage, 32.f);
    EXPECT_EQ(bullet->getEffect().getOwner(), bullet.ptr());
}

TEST_F(BulletTest, BulletWhoseBaseIsGoneDoesNothing)
{
    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="10" steering="yes")");
    ASSERT_TRUE(bullet);
    bullet->clear();
    EXPECT_EQ(bullet->getBase(), nullptr);
    EXPECT_EQ(bullet->getTarget(), nullptr);
    bullet->on_die();
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 100.f);
    EXPECT_LE(bullet->getCurrentHealth(), 0.f);
}

TEST_F(BulletTest, StuckBulletStaysInTheTargetsBulletNode)
{
    target->setPosition({300.f, 100.f});
    eng::Node* world = eng::Node::create();
    world->addChild(target);
    auto holder = eng::Node::create();
    holder->setName("bullet_node");
    holder->setPosition({0.f, 20.f});
    target->addChild(holder);

    IntrusivePtr<TracedBullet> bullet = fire(R"(velocity="600" radius="30" trigger_radius="4" stuck="yes")");
    ASSERT_TRUE(bullet);
    world->addChild(bullet);
    ASSERT_GT(flyUntilDeath(bullet), 0);
    EXPECT_EQ(bullet->getParent(), holder);
    EXPECT_EQ(bullet->getLocalZOrder(), -10);
    // Where it hit, in the holder's space: the bullet has not moved on screen.
    const eng::Vec2 inWorld = holder->convertToWorldSpace(bullet->getPosition());
    EXPECT_NEAR(inWorld.x, 300.f, 1e-2f);
    EXPECT_NEAR(inWorld.y, 100.f, 1e-2f);
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 90.f);

    // Without a "bullet_node" child the target itself holds it.
    auto plain = makeUnit("target.xml");
    plain->setPosition({300.f, 100.f});
    IntrusivePtr<Bullet> second =
        Bullet::create(nullptr, "ini/units/shot.xml", shooter, plain, 0.f, shooter->getPosition());
    ASSERT_TRUE(second);
    ASSERT_GT(flyUntilDeath(second), 0);
    EXPECT_EQ(second->getParent(), plain.ptr());
    world->removeAllChildrenWithCleanup(true);
}

TEST_F(BulletTest, SplashHitsEveryEnemyAroundTheLandingPoint)
{
    IntrusivePtr<GameBoard> board = GameBoard::create();
    board->setMapSize({1024.f, 768.f});
    shooter->setGameBoard(board);
    // The shooter names splash; the bullet's own sector is the full circle.
    shooter->setDamageBySector(true);
    IntrusivePtr<ProbeUnit> near = makeUnit("target.xml", board);
    IntrusivePtr<ProbeUnit> far = makeUnit("target.xml", board);
    near->setPosition({330.f, 100.f});
    far->setPosition({400.f, 100.f});
    board->addUnit(target);
    board->addUnit(near);
    board->addUnit(far);
    board->addUnit(shooter);

    IntrusivePtr<TracedBullet> bullet =
        fire(R"(velocity="600" radius="60" sectorangle="360" trigger_radius="0")", board);
    ASSERT_TRUE(bullet);
    // It lands on the point even though nothing stands exactly there any more.
    target->setPosition({320.f, 100.f});
    ASSERT_GT(flyUntilDeath(bullet), 0);
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 90.f);
    EXPECT_FLOAT_EQ(near->getCurrentHealth(), 90.f);
    EXPECT_FLOAT_EQ(far->getCurrentHealth(), 100.f);
    EXPECT_EQ(bullet->getType(), UnitType::skill);
    board->clear();
}
