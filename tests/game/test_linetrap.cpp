// Line traps: where the pieces go between a shooter and its target (one segment apart, within the shooter's
// radius, only on a road), a segment size that would never end, and the pieces' copy of the shooter's values.

#include "test_unit_support.h"

#include "TowerDefenseBase/game/unit/Linetrap.h"
#include "engine/Diagnostics.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

using namespace unittest;

namespace
{

constexpr const char* kShooter = R"(<unit name="spiker" unittype="tower" unitlayer="earth" radius="100"
      allowtargets="earth,sky" damagebysector="yes">
  <effects><positive damage="30" iceRate="2" iceTime="3"/></effects>
</unit>)";

constexpr const char* kTrap =
    R"(<unit name="spikes" unittype="skill" unitlayer="earth" radius="25" maxtargets="3">
  <effects><positive damage="1"/></effects>
</unit>)";

TripleRoute road(const eng::Vec2& from, const eng::Vec2& to, int type = kUnitLayerEarth)
{
    TripleRoute route;
    route.type = type;
    route.main = {from, to};
    return route;
}

} // namespace

class LinetrapTest : public UnitEnvTest
{
protected:
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        writeContent("ini/units/spiker.xml", kShooter);
        writeContent("ini/units/spikes.xml", kTrap);
        writeContent("ini/units/victim.xml", R"(<unit name="victim" unittype="creep"/>)");
        board = GameBoard::create();
        shooter = makeUnit("spiker.xml", board);
        shooter->setPosition({200.f, 200.f});
        target = makeUnit("victim.xml", board);
        target->setPosition({400.f, 200.f});
    }

    void TearDown() override
    {
        board->clear();
        UnitEnvTest::TearDown();
    }

    std::vector<eng::Vec2> lay(float segment)
    {
        std::vector<eng::Vec2> positions;
        Linetrap::computePositions(shooter, target, positions, segment);
        return positions;
    }

    IntrusivePtr<GameBoard> board;
    IntrusivePtr<ProbeUnit> shooter;
    IntrusivePtr<ProbeUnit> target;
};

TEST_F(LinetrapTest, PiecesLieOneSegmentApartWithinTheRadius)
{
    // A road along the whole line: every piece is on it.
    board->setCreepsRoutes({road({0.f, 200.f}, {1000.f, 200.f})});
    // Radius 100, segment 40: pieces at 40 and 80, never at 120; only at 40 when the random start is above
    // 20. Over a run of seeds both outcomes turn up, and each matches its start.
    std::set<size_t> counts;
    for (long seed = 1; seed <= 24; ++seed)
    {
        srand48(seed);
        const float start = static_cast<float>(drand48()) * 40.f;
        srand48(seed);
        const std::vector<eng::Vec2> positions = lay(40.f);
        const size_t expected = start < 20.f ? 2u : 1u;
        ASSERT_EQ(positions.size(), expected) << "seed " << seed << " start " << start;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            EXPECT_NEAR(positions[i].x, 200.f + 40.f * static_cast<float>(i + 1), 1e-3f);
            EXPECT_NEAR(positions[i].y, 200.f, 1e-3f);
        }
        counts.insert(positions.size());
    }
    EXPECT_EQ(counts, (std::set<size_t>{1u, 2u}));
}

TEST_F(LinetrapTest, PiecesFollowTheDirectionOfTheTarget)
{
    // The target straight above (y grows upwards); the road runs along the line.
    target->setPosition({200.f, 500.f});
    board->setCreepsRoutes({road({200.f, 0.f}, {200.f, 1000.f})});
    srand48(3);
    const std::vector<eng::Vec2> positions = lay(40.f);
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(positions[0].x, 200.f, 1e-3f);
    EXPECT_NEAR(positions[0].y, 240.f, 1e-3f);
}

TEST_F(LinetrapTest, OnlyPointsOnARoadOfTheShootersLayerAreUsed)
{
    struct Case
    {
        const char* what;
        std::vector<TripleRoute> routes;
        std::vector<float> xs;
    };
    const Case cases[] = {
        // A road crossing the line at x = 280 takes the piece at 280 (the one at 240 is 40 away).
        {"crossing road", {road({280.f, 0.f}, {280.f, 1000.f})}, {280.f}},
        // Within 20 of the lane counts; 20 or more does not.
        {"near road", {road({0.f, 215.f}, {1000.f, 215.f})}, {240.f, 280.f}},
        {"far road", {road({0.f, 221.f}, {1000.f, 221.f})}, {}},
        // Roads of another layer take no pieces.
        {"sky road", {road({0.f, 200.f}, {1000.f, 200.f}, kUnitLayerSky)}, {}},
        {"no road", {}, {}},
    };
    for (const Case& c : cases)
    {
        board->setCreepsRoutes(c.routes);
        // A start of 0: pieces at 40 and 80 out.
        std::vector<eng::Vec2> positions;
        for (long seed = 1;; ++seed)
        {
            srand48(seed);
            if (drand48() < 0.5)
            {
                srand48(seed);
                positions = lay(40.f);
                break;
            }
        }
        ASSERT_EQ(positions.size(), c.xs.size()) << c.what;
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_NEAR(positions[i].x, c.xs[i], 1e-3f) << c.what;
    }
}

TEST_F(LinetrapTest, SegmentSizeMustBeAboveZero)
{
    board->setCreepsRoutes({road({0.f, 200.f}, {1000.f, 200.f})});
    for (float size :
         {0.f, -40.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        eng::LogCapture log;
        EXPECT_TRUE(lay(size).empty()) << size;
        EXPECT_TRUE(log.contains("segment size")) << size;
    }
}

TEST_F(LinetrapTest, PieceCarriesTheShootersValues)
{
    IntrusivePtr<Linetrap> trap = Linetrap::create(board, "ini/units/spikes.xml", shooter);
    ASSERT_TRUE(trap);
    EXPECT_EQ(trap->getName(), "spikes");
    EXPECT_EQ(trap->getType(), UnitType::skill);
    EXPECT_EQ(trap->getMaxTargets(), 3);
    EXPECT_TRUE(trap->getDamageBySector());
    EXPECT_EQ(trap->getAllowTargets(), kUnitLayerEarth | kUnitLayerSky);
    EXPECT_FLOAT_EQ(trap->getEffect().damage, 30.f);
    EXPECT_FLOAT_EQ(trap->getEffect().iceRate, 2.f);
    EXPECT_EQ(trap->getEffect().getOwner(), trap.ptr());
    EXPECT_FALSE(Linetrap::create(board, "ini/units/spikes.xml", nullptr));
}
