/*
 * Checks how a mover carries a unit along a list of points and picks its facing angle. A route
 * places the unit on its first point; each update then takes one step toward the current point,
 * reports the new position and, at the end, reports the finish once. Every change of direction
 * goes through the allowed angles and their threshold, and a direction that matches none leaves
 * the angle alone. The fixture collects the reports, and since setting a route or a location
 * reports too, tests empty the list before counting steps.
 */
#include "TowerDefenseBase/game/Mover.h"

#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

using eng::Vec2;

namespace
{

// A mover with the four facing angles of a walking creep, recording what it reports.
class MoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mover.setAllowAngles({0, 90, 180, 270});
        // Half the distance between neighbouring angles, so the four windows meet at the diagonals
        // without overlapping.
        mover.setAngleThresold(45);
        // The callbacks hold a pointer to the fixture. The mover is a member of it, so it cannot
        // outlive what they write to.
        mover.setOnChangePosition([this](const Vec2& p) { positions.push_back(p); });
        mover.setOnFinish([this] { ++finished; });
    }
    // Runs updates until the mover finishes (or a cap), returning how many it took.
    int runToEnd(float dt, int cap = 10000)
    {
        int steps = 0;
        // The cap ends the loop for a mover that never finishes; the caller then sees `finished`
        // still at 0.
        while (finished == 0 && steps < cap)
        {
            mover.update(dt);
            ++steps;
        }
        return steps;
    }

    Mover mover;
    std::vector<Vec2> positions;
    int finished = 0;
};

TEST_F(MoverTest, LoadReadsAnglesAndThresholdFromParams)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        R"(<mover><params><allowangles value="45, 135,225,315"/><thresold value="46.9"/></params></mover>)"));
    Mover m;
    // An angle set beforehand shows that load() adds to the list and does not replace it. Loading
    // the same parameters twice would therefore list the angles twice.
    m.setAllowAngles({7});
    m.load(doc.child("mover"));
    EXPECT_EQ(m.getAllowAngles(), (std::vector<unsigned>{7, 45, 135, 225, 315})) << "appended";
    EXPECT_EQ(m.getAngleThresold(), 46u) << "truncated";
}

TEST_F(MoverTest, LoadSkipsBadAnglesAndThresholdWithALogLine)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        R"(<mover><params><allowangles value="0,x,-45,,90 ,180deg"/><thresold value="-5"/></params></mover>)"));
    Mover m;
    m.setAngleThresold(30);
    eng::LogCapture capture;
    m.load(doc.child("mover"));
    EXPECT_EQ(m.getAllowAngles(), (std::vector<unsigned>{0, 90}));
    // The bad threshold does not leave the earlier 30 in place but ends as 0, a value with which
    // no angle matches.
    EXPECT_EQ(m.getAngleThresold(), 0u);
    // One line for each refused entry: "x", "-45", the empty one between the commas and "180deg".
    // The space after 90 does no harm.
    EXPECT_EQ(capture.count("allowangles"), 4u);
    EXPECT_TRUE(capture.contains("thresold"));
}

TEST_F(MoverTest, LoadWithoutParamsChangesNothing)
{
    pugi::xml_document doc;
    // The threshold stands directly under the mover element here. Only what is inside "params" is
    // read, so the 45 from SetUp() stays.
    ASSERT_TRUE(doc.load_string("<mover><thresold value=\"10\"/></mover>"));
    mover.load(doc.child("mover"));
    EXPECT_EQ(mover.getAllowAngles().size(), 4u);
    EXPECT_EQ(mover.getAngleThresold(), 45u);
    // A thresold element without a value reads as 0.
    ASSERT_TRUE(doc.load_string("<mover><params><thresold/></params></mover>"));
    mover.load(doc.child("mover"));
    EXPECT_EQ(mover.getAngleThresold(), 0u);
}

TEST_F(MoverTest, FacingAngleByWindows)
{
    struct Case
    {
        Vec2 direction;
        // Differs from the expected angle where the mover should turn. In the kept cases it is
        // neither neighbour of the border, so a wrong match to either side would show.
        unsigned before;
        unsigned expected;
        const char* why;
    };
    // The angle a runs clockwise from the right because y grows upwards: (0, -1) gives 90. A
    // window excludes its own borders, so 45 belongs neither to 0 nor to 90, while (1, -0.9) with
    // a = 42 is inside the window of 0.
    const Case cases[] = {
        {{0, -1}, 0, 90, "straight down the screen: a = 90"},
        {{0, 1}, 0, 270, "straight up: a = -90, normalised 270"},
        {{1, 0}, 90, 0, "right"},
        {{-1, 0}, 0, 180, "left"},
        {{1, -1}, 180, 180, "exact diagonal a = 45 lies on a border: kept"},
        {{1, 1}, 90, 90, "exact diagonal a = -45 (315): kept"},
        {{-1, -1}, 0, 0, "a = 135: kept"},
        {{1, -0.9f}, 270, 0, "a = 42: inside the window of 0"},
        {{1, 0.1f}, 90, 0, "a = -5.7 (354.3): the window of 0 wraps below 0"},
        {{0, 0}, 180, 180, "zero vector: unchanged"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        mover.setCurrentAngle(c.before);
        mover.setDirection(c.direction);
        EXPECT_EQ(mover.getCurrentAngle(), c.expected);
    }
}

TEST_F(MoverTest, FirstAllowedAngleInListOrderWins)
{
    // The windows are 70 to 110 and 60 to 100. The direction is nearer to 80, yet 90 wins because
    // it comes first: the search takes the first match, not the closest.
    mover.setAllowAngles({90, 80});
    mover.setAngleThresold(20);
    mover.setDirection({0.2f, -1.f}); // a ≈ 78.7: inside both windows
    EXPECT_EQ(mover.getCurrentAngle(), 90u);
    mover.setAllowAngles({80, 90});
    mover.setDirection({0.2f, -1.f});
    EXPECT_EQ(mover.getCurrentAngle(), 80u);
    // Threshold 0 matches nothing.
    mover.setAngleThresold(0);
    mover.setCurrentAngle(5);
    mover.setDirection({0, -1});
    EXPECT_EQ(mover.getCurrentAngle(), 5u);
}

TEST_F(MoverTest, EmptyRouteFinishesAtOnceWithoutMoving)
{
    mover.setLocation({5, 5});
    positions.clear();
    mover.setRoute({});
    // The finish is reported from within setRoute(), so a callback must be ready for it before the
    // route is set.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(mover.getPosition(), Vec2(5, 5));
    mover.setVelocity(100);
    mover.update(0.1f);
    EXPECT_EQ(finished, 1);
}

TEST_F(MoverTest, OnePointRouteIsPlacedFacesRightAndFinishesOnFirstUpdate)
{
    mover.setLocation({300, 900}); // far away, straight above-right: the jump is no direction
    // A starting angle other than 0 makes the turn to the right visible.
    mover.setCurrentAngle(270);
    positions.clear();
    mover.setRoute({{100, 200}});
    EXPECT_EQ(mover.getPosition(), Vec2(100, 200));
    EXPECT_EQ(mover.getCurrentAngle(), 0u) << "faces the angle of (1, 0)";
    // Placing the unit on the first point is reported once, although no update has run.
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0], Vec2(100, 200));
    EXPECT_EQ(finished, 0);

    mover.setVelocity(50);
    mover.update(1.f / 60);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(mover.getPosition(), Vec2(100, 200));
    // The segment index equals the number of points once the route is done; here that is 1.
    EXPECT_EQ(mover.getRouteCurrentSegment(), 1u);
}

TEST_F(MoverTest, RouteStartFacesAlongTheFirstSegment)
{
    mover.setRoute({{0, 500}, {0, 0}});
    EXPECT_EQ(mover.getCurrentAngle(), 90u);
    EXPECT_EQ(mover.getRouteCurrentSegment(), 0u);
}

TEST_F(MoverTest, SpeedIsHalvedStraightUpOrDown)
{
    struct Case
    {
        Vec2 end;
        Vec2 afterOneSecond;
        unsigned angle;
    };
    const float d = 0.70710678f;
    // The step is scaled by (|x| + 1) / 2 of the unit direction: 1 sideways, 0.5 straight up or
    // down. On the diagonal this gives 100 * 0.8536 = 85.36, or about 60.36 along each axis.
    const float diagonal = 100.f * (d + 1.f) / 2.f; // step length along the diagonal
    const Case cases[] = {
        {{1000, 0}, {100, 0}, 0},
        {{-1000, 0}, {-100, 0}, 180},
        {{0, 1000}, {0, 50}, 270},
        {{0, -1000}, {0, -50}, 90},
        {{1000, 1000}, {diagonal * d, diagonal * d}, 0}, // diagonal keeps the angle it started with
    };
    for (const Case& c : cases)
    {
        Mover m;
        m.setAllowAngles({0, 90, 180, 270});
        m.setAngleThresold(45);
        m.setRoute({{0, 0}, c.end});
        m.setVelocity(100);
        // Ten steps of 0.1 s, with the end far enough away that no case reaches it within the
        // second.
        for (int i = 0; i < 10; ++i)
            m.update(0.1f);
        EXPECT_TRUE(m.getPosition().fuzzyEquals(c.afterOneSecond, 1e-3f))
            << c.end.x << "," << c.end.y << " got " << m.getPosition().x << "," << m.getPosition().y;
        EXPECT_EQ(m.getCurrentAngle(), c.angle);
    }
}

TEST_F(MoverTest, PointsCloserThanAStepArePassedInThatStep)
{
    mover.setRoute({{0, 0}, {5, 0}, {100, 0}});
    mover.setVelocity(100);
    mover.update(0.1f); // step 10: the start and (5, 0) are skipped
    // The index names the point the mover is heading for, so it jumps from 0 to 2 in a single
    // update.
    EXPECT_EQ(mover.getRouteCurrentSegment(), 2u);
    EXPECT_TRUE(mover.getPosition().fuzzyEquals({10, 0}, 1e-4f));
}

TEST_F(MoverTest, WalksTheRouteAndFinishesOnceAtTheEnd)
{
    mover.setRoute({{0, 0}, {20, 0}, {20, -30}});
    mover.setVelocity(100);
    // Drops the report made by setRoute() for the starting point, which is not a step.
    positions.clear();
    const int steps = runToEnd(0.1f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(mover.getRouteCurrentSegment(), 3u);
    // Steps of 10 along x; at the corner down the screen at half speed, 5 a step, to the end point.
    const std::vector<Vec2> expected = {{10, 0},   {20, 0},   {20, -5},  {20, -10},
                                        {20, -15}, {20, -20}, {20, -25}, {20, -30}};
    ASSERT_EQ(positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(positions[i].fuzzyEquals(expected[i], 1e-4f))
            << i << ": " << positions[i].x << "," << positions[i].y;
    EXPECT_EQ(steps, static_cast<int>(expected.size()));
    EXPECT_EQ(mover.getCurrentAngle(), 90u) << "turned down the screen at the corner";

    // Done: later updates neither move nor finish again.
    mover.update(0.1f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(positions.size(), expected.size());
}

TEST_F(MoverTest, LastStepIsAFullStepTowardTheEnd)
{
    // When the end is closer than one step the unit takes that whole step toward it and finishes, so it may
    // stand up to one step past the last point.
    mover.setRoute({{0, 0}, {25, 0}});
    mover.setVelocity(100);
    // The steps end at 10, 20 and 30. After the second only 5 are left, less than a step of 10, so
    // the third is the last.
    EXPECT_EQ(runToEnd(0.1f), 3);
    EXPECT_TRUE(mover.getPosition().fuzzyEquals({30, 0}, 1e-4f));
    EXPECT_EQ(finished, 1);
}

TEST_F(MoverTest, CornerWithinAStepIsCut)
{
    // (15, 0) is within the second step, so that step already heads for (15, -100).
    mover.setRoute({{0, 0}, {15, 0}, {15, -100}});
    mover.setVelocity(100);
    mover.update(0.1f);
    mover.update(0.1f);
    // After the first step the mover is at (10, 0) with 5 left to the corner. It aims from there
    // at (15, -100), which is (5, -100) away. That is nearly straight down, so the step is only
    // about 5.25 long.
    const Vec2 n = Vec2(5, -100).normalized();
    EXPECT_TRUE(
        mover.getPosition().fuzzyEquals(Vec2(10, 0) + n * (10.f * (std::fabs(n.x) + 1.f) / 2.f), 1e-4f));
    EXPECT_EQ(mover.getRouteCurrentSegment(), 2u);
    EXPECT_EQ(mover.getCurrentAngle(), 90u);
}

TEST_F(MoverTest, StandsStillWithoutSpeedOrTime)
{
    mover.setRoute({{0, 0}, {100, 0}});
    positions.clear();
    struct Case
    {
        float velocity;
        float dt;
    };
    // Zero and negative values are treated alike: no step, no report and no finish. A negative
    // speed does not walk the route backwards.
    for (const Case& c : {Case{0, 0.1f}, Case{-50, 0.1f}, Case{100, 0}, Case{100, -0.1f}})
    {
        mover.setVelocity(c.velocity);
        mover.update(c.dt);
    }
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(mover.getPosition(), Vec2(0, 0));
    EXPECT_EQ(finished, 0);
}

TEST_F(MoverTest, SetLocationTurnsAndReports)
{
    mover.setLocation({0, 0});
    mover.setLocation({-10, 0});
    EXPECT_EQ(mover.getCurrentAngle(), 180u);
    mover.setLocation({-10, 0}); // no movement: keeps the angle
    EXPECT_EQ(mover.getCurrentAngle(), 180u);
    EXPECT_EQ(positions.back(), Vec2(-10, 0));
    // The third call changed nothing but is reported all the same.
    EXPECT_EQ(positions.size(), 3u);
}

TEST_F(MoverTest, SegmentPercentIsARatioOfSquaredLengths)
{
    mover.setRoute({{0, 0}, {100, 0}, {100, 0}, {200, 0}});
    EXPECT_EQ(mover.getRouteCurrentSegmentPercent(), 0.f) << "index 0: no segment";
    // Segment 1 runs from point 0 to point 1, so an index of 0 has no segment behind it.
    mover.setRouteCurrentSegment(1, true);
    mover.setLocation({50, 0});
    // Halfway along, the result is 50² / 100² = 0.25 and not 0.5. Anyone comparing these values
    // must not read them as a share of the distance.
    EXPECT_FLOAT_EQ(mover.getRouteCurrentSegmentPercent(), 0.25f);
    // A zero-length segment gives 0, never NaN.
    mover.setRouteCurrentSegment(2, true);
    mover.setLocation({100, 0});
    EXPECT_EQ(mover.getRouteCurrentSegmentPercent(), 0.f);
    mover.setRouteCurrentSegment(4, true);
    EXPECT_EQ(mover.getRouteCurrentSegmentPercent(), 0.f) << "route done";
}

TEST_F(MoverTest, RequestedSegmentIsClampedToTheRoute)
{
    mover.setRoute({{0, 0}, {10, 0}, {20, 0}});
    // With false the call only stores the segment the mover should be in; with true it moves the
    // index itself.
    mover.setRouteCurrentSegment(1, false);
    EXPECT_EQ(mover.getRouteCurrentSegment(), 0u) << "only the wish";
    mover.setRouteCurrentSegment(2, true);
    EXPECT_EQ(mover.getRouteCurrentSegment(), 2u);
    mover.setRouteCurrentSegment(1000, true);
    // The limit is the number of points, 3, which is the index of a finished route.
    EXPECT_EQ(mover.getRouteCurrentSegment(), 3u);
    mover.setVelocity(100);
    positions.clear();
    mover.update(0.1f);
    EXPECT_TRUE(positions.empty()) << "past the end nothing moves";
}

TEST_F(MoverTest, SpeedNudgedTowardTheRequestedSegment)
{
    const std::vector<Vec2> route = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    struct Case
    {
        unsigned current;
        unsigned requested;
        int calls;
        float expected;
    };
    // Each call multiplies or divides the speed by 1.1 while the segments differ: 100, 110, 121
    // when behind, and 100 / 1.21 = 82.6 after two calls when ahead. The effect builds up with the
    // number of calls, not with time.
    const Case cases[] = {
        {1, 3, 1, 110.f},        {1, 3, 2, 121.f},         // behind: faster, compounding
        {3, 1, 1, 100.f / 1.1f}, {3, 1, 2, 100.f / 1.21f}, // ahead: slower
        {2, 2, 3, 100.f},                                  // on it: unchanged
        {0, 3, 1, 100.f},                                  // before the first segment: unchanged
    };
    for (const Case& c : cases)
    {
        Mover m;
        m.setRoute(route);
        m.setVelocity(100);
        // The real segment is set first and the wished one second; the difference between them
        // decides the direction of the nudge.
        m.setRouteCurrentSegment(c.current, true);
        m.setRouteCurrentSegment(c.requested, false);
        for (int i = 0; i < c.calls; ++i)
            m.setRouteCurrentSegmentPercent(0.5f);
        EXPECT_NEAR(m.getVelocity(), c.expected, 1e-3f) << c.current << "->" << c.requested;
    }
}

TEST_F(MoverTest, RandomAngleFromTheSeededGenerator)
{
    for (long seed : {1L, 5L, 77L, 4096L})
    {
        srand48(seed);
        // Repeats the draw with the same seed: one lrand48() value, reduced to an index into the
        // four angles. An additional draw before it in the mover would break the match.
        const unsigned expected = mover.getAllowAngles()[static_cast<size_t>(lrand48()) % 4];
        srand48(seed);
        EXPECT_EQ(mover.getRandomAngle(), expected) << seed;
    }
    Mover empty;
    // An empty list gives 0; there is no entry to pick, and a remainder by its size would divide
    // by zero.
    EXPECT_EQ(empty.getRandomAngle(), 0u);
}

TEST_F(MoverTest, DefaultVelocityIsKeptApart)
{
    mover.setDefaultVelocity(80);
    mover.setVelocity(40);
    // Changing the speed, as the nudging above does, leaves the default untouched, so it can still
    // be read afterwards.
    EXPECT_EQ(mover.getDefaultVelocity(), 80.f);
    EXPECT_EQ(mover.getVelocity(), 40.f);
}

} // namespace
