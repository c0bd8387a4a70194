/*
 * Checks the geometry that places units against roads, and the choice of lane for a new creep.
 * Most tests run a table of cases through one helper, on roads built by makeRoute or threeLanes so
 * that the coordinates of a returned lane tell which road and lane it came from. Two pieces of
 * state are shared between tests: the isometric value kept after its first read, which the
 * ConfiguredEllipse fixture restores, and the lrand48 generator, which the lane tests seed before
 * they predict a draw. Several helpers also write through their arguments, so the tests preset
 * those to see whether they were touched.
 */
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "ml/Config.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using eng::Vec2;

namespace
{

// The distance that stands for "no perpendicular foot on this segment". It lies above kFar, and
// both lie far above 1e30, the widest limit the tests pass, so neither can count as a hit.
constexpr float kNoFoot = 1e37f;
// The distance checkPointOnRoute reports for a lane on which no segment has a foot, or which has
// too few points to form a segment.
constexpr float kFar = 2e36f;

// The side lanes stay empty, so a test that needs one fills it in afterwards.
TripleRoute makeRoute(int type, std::vector<Vec2> main, bool heroOnly = false)
{
    TripleRoute r;
    r.type = type;
    r.onlyforhero = heroOnly;
    r.main = std::move(main);
    return r;
}

// A road whose lanes are told apart by their first point's y: main 0, left 1, right 2.
TripleRoute threeLanes(float x, int type = 1)
{
    // Roads are told apart by x as lanes are by y: a returned lane that starts at (500, 2) is the
    // right lane of the road made with x 500.
    TripleRoute r;
    r.type = type;
    r.main = {{x, 0.f}, {x + 100.f, 0.f}};
    r.left = {{x, 1.f}, {x + 100.f, 1.f}};
    r.right = {{x, 2.f}, {x + 100.f, 2.f}};
    return r;
}

// The sign of y is turned round: (0, -1) gives 90 and (0, 1) gives -90. For (3, -4) the angle is
// atan(4/3), about 53.13 degrees.
TEST(RouteDirection, ClockwiseDegreesFromTheXAxis)
{
    struct Case
    {
        Vec2 v;
        float degrees;
    };
    const Case cases[] = {
        {{1, 0}, 0.f},     {{0, -1}, 90.f},   {{0, 1}, -90.f},     {{1, -1}, 45.f}, {{1, 1}, -45.f},
        {{-1, -1}, 135.f}, {{-1, 1}, -135.f}, {{3, -4}, 53.1301f}, {{0, -5}, 90.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(getDirectionByVector(c.v), c.degrees, 1e-3f) << c.v.x << "," << c.v.y;
    // Straight left may come out as 180 or -180, so only the size of the angle is fixed here.
    EXPECT_NEAR(std::fabs(getDirectionByVector({-1, 0})), 180.f, 1e-4f);
    // Exact on the diagonals, so the facing windows' borders behave as written.
    EXPECT_EQ(getDirectionByVector({0.70710678f, 0.70710678f}), -45.f);
    EXPECT_EQ(getDirectionByVector({2, -2}), 45.f);
}

// A point is inside when dx² + (k·dy)² <= radius², border included. With k 1 and radius 100, (70,
// 70) gives 9800 and is inside, while (71, 71) gives 10082 and is outside.
TEST(RouteEllipse, IsometricFlatteningWithBoundaryPoints)
{
    struct Case
    {
        Vec2 b;
        float k;
        float radius;
        bool inside;
    };
    const Case cases[] = {
        {{90, 0}, 2, 100, true},                             // to the side: x is not flattened
        {{0, 60}, 2, 100, false},                            // 60 above counts as 120
        {{0, 50}, 2, 100, true},                             // 50 above: exactly on the ellipse
        {{0, -50}, 2, 100, true},                            // below as above
        {{60, 40}, 2, 100, true},                            // 3600 + 6400 = 10000: on the border
        {{60.01f, 40}, 2, 100, false},                       // just outside
        {{-100, 0}, 2, 100, true},                           // on the border to the left
        {{70, 70}, 1, 100, true},                            // a circle with k 1
        {{71, 71}, 1, 100, false},     {{0, 0}, 2, 0, true}, // the same point at radius 0
        {{0, 0.1f}, 2, 0, false},
    };
    const Vec2 a{0, 0};
    for (const Case& c : cases)
    {
        // The cases on the border hold only if the sum is not disturbed by rounding, which is why
        // they use whole numbers such as 60 and 40.
        EXPECT_EQ(checkRadiusByEllipse(a, c.b, c.radius, c.k), c.inside)
            << c.b.x << "," << c.b.y << " k " << c.k;
        // Symmetric, and only the difference matters.
        EXPECT_EQ(checkRadiusByEllipse(c.b + Vec2(300, 200), a + Vec2(300, 200), c.radius, c.k), c.inside);
    }
}

// Lets a test change the configured isometric value and puts the old one back afterwards. The
// configuration and the value read from it are separate state, so both have to be restored.
class ConfiguredEllipse : public ::testing::Test
{
protected:
    void SetUp() override { _saved = Config::shared()->get("isometricValue"); }
    void TearDown() override
    {
        // The text goes back first and the kept value is dropped second. Without the reset, later
        // tests would go on using the value this test had read.
        Config::shared()->set("isometricValue", _saved);
        resetIsometricValue();
    }
    // Changing the text alone has no effect once the value has been read; the reset makes the next
    // query read it again.
    void use(const std::string& text)
    {
        Config::shared()->set("isometricValue", text);
        resetIsometricValue();
    }

private:
    std::string _saved;
};

TEST_F(ConfiguredEllipse, ReadsIsometricValueOnceFromTheConfiguration)
{
    use("2");
    // Without a fourth argument the factor comes from the configuration. With 2, a point 60 above
    // counts as 120 and misses the radius of 100; with 1 it counts as 60 and is inside.
    EXPECT_TRUE(checkRadiusByEllipse({0, 0}, {90, 0}, 100));
    EXPECT_FALSE(checkRadiusByEllipse({0, 0}, {0, 60}, 100));
    EXPECT_FLOAT_EQ(getIsometricValue(), 2.f);
    // Kept: a later change of the configuration is not seen until the value is read again.
    Config::shared()->set("isometricValue", "1");
    EXPECT_FALSE(checkRadiusByEllipse({0, 0}, {0, 60}, 100));
    resetIsometricValue();
    EXPECT_TRUE(checkRadiusByEllipse({0, 0}, {0, 60}, 100));
}

TEST_F(ConfiguredEllipse, MissingOrNonPositiveValueIsLoggedAndReadsAsACircle)
{
    for (const char* text : {"", "0", "-2", "abc"})
    {
        SCOPED_TRACE(text);
        use(text);
        // Capturing starts after the reset, so the message is found only if the value is read at
        // the first query and not during the reset itself.
        eng::LogCapture capture;
        EXPECT_FLOAT_EQ(getIsometricValue(), 1.f);
        EXPECT_TRUE(capture.contains("ini/config.xml"));
        EXPECT_TRUE(capture.contains("isometricValue"));
        // Not an endless vertical strip: a point far above is out of range.
        EXPECT_FALSE(checkRadiusByEllipse({0, 0}, {0, 500}, 100));
        EXPECT_TRUE(checkRadiusByEllipse({0, 0}, {0, 99}, 100));
        // Logged once, on the first read.
        getIsometricValue();
        // By now the value has been asked for four times, twice directly and twice through the
        // ellipse check, yet one message is logged: the substitute 1 is kept like a valid value.
        EXPECT_EQ(capture.count("isometricValue"), 1u);
    }
}

// A foot counts when its position t along the segment is from 0 to 1, ends included. For (11, 0)
// on a segment from 0 to 10, t is 1.1, so there is no foot, although the end is only 1 away.
TEST(RouteSegment, DistanceAndFootOnlyForPerpendicularFeet)
{
    struct Case
    {
        Vec2 a, b, p;
        float distance;
        // The zero point also means "no foot", so a real foot at (0, 0) can't be told from a
        // missing one by this result alone; the distance does tell them apart.
        Vec2 foot;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 3}, 3.f, {5, 0}, "inside"},
        {{0, 0}, {10, 0}, {0, 4}, 4.f, {0, 0}, "foot on the start (t = 0)"},
        {{0, 0}, {10, 0}, {10, -2}, 2.f, {10, 0}, "foot on the end (t = 1)"},
        {{0, 0}, {10, 0}, {11, 0}, kNoFoot, {0, 0}, "beyond the end"},
        {{0, 0}, {10, 0}, {-0.5f, 0}, kNoFoot, {0, 0}, "before the start"},
        {{10, 10}, {10, 30}, {13, 20}, 3.f, {10, 20}, "vertical segment"},
        {{5, 5}, {5, 5}, {5, 5}, kNoFoot, {0, 0}, "zero length, p on it"},
        {{5, 5}, {5, 5}, {7, 5}, kNoFoot, {0, 0}, "zero length"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The marker must come back unchanged, so it is compared exactly; computed distances get a
        // tolerance.
        if (c.distance == kNoFoot)
            EXPECT_EQ(distanse_pointToLineSegment(c.a, c.b, c.p), kNoFoot);
        else
            EXPECT_NEAR(distanse_pointToLineSegment(c.a, c.b, c.p), c.distance, 1e-4f);
        const Vec2 foot = nearestPointOnLineSegment(c.a, c.b, c.p);
        EXPECT_NEAR(foot.x, c.foot.x, 1e-4f);
        EXPECT_NEAR(foot.y, c.foot.y, 1e-4f);
    }
}

// The lane is an L with its corner at (100, 0). From (90, 40) the feet are 40 and 10 away, and the
// smaller one counts. Beside the outer corner, at (110, -5), t is 1.1 on the first segment and
// -0.05 on the second, so the point has no distance to the road at all.
TEST(RouteOnRoad, SingleRouteUsesTheMainLaneOnly)
{
    TripleRoute r = makeRoute(1, {{0, 0}, {100, 0}, {100, 100}});
    // The point (50, 50) lies right on this lane, but its reported distance of 50 is measured to
    // the main lane.
    r.left = {{0, 50}, {100, 50}};

    struct Case
    {
        Vec2 p;
        float maxDistance;
        bool onRoad;
        float distance;
        const char* why;
    };
    const Case cases[] = {
        {{50, 10}, 20, true, 10, "near the first segment"},
        {{50, 10}, 10, false, 10, "the test is strict"},
        {{90, 40}, 15, true, 10, "the nearer of two segments"},
        {{50, 50}, 5, false, 50, "on the left lane, not on the main one"},
        {{110, -5}, 1e30f, false, kFar, "beside the corner: no foot on any segment, however close"},
        {{-3, -1}, 1e30f, false, kFar, "beside the lane's start"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // No distance is negative, so -1 shows whether the function wrote a result.
        float out = -1.f;
        EXPECT_EQ(checkPointOnRoute(c.p, r, c.maxDistance, &out), c.onRoad);
        EXPECT_NEAR(out, c.distance, 1e-3f);
        // The distance output is optional, and leaving it out must not change the answer.
        EXPECT_EQ(checkPointOnRoute(c.p, r, c.maxDistance), c.onRoad);
    }

    float out = -1.f;
    // One point makes no segment, so no limit is wide enough to put anything on such a road.
    EXPECT_FALSE(checkPointOnRoute({0, 0}, makeRoute(1, {{0, 0}}), 1e30f, &out));
    EXPECT_EQ(out, kFar);
    EXPECT_FALSE(checkPointOnRoute({0, 0}, makeRoute(1, {}), 1e30f, &out));
}

// Roads are tried in list order and the search ends at the first one within the limit. A road is
// tried when its type equals the layer, or whatever its type when the layer is 7.
TEST(RouteOnRoad, RoutesOfTheLayerInOrderFirstHitWins)
{
    const std::vector<TripleRoute> routes = {
        makeRoute(1, {{0, 100}, {100, 100}}), // earth, 100 away
        makeRoute(2, {{0, 5}, {100, 5}}),     // sky, 5 away
        makeRoute(1, {{0, 20}, {100, 20}}),   // earth, 20 away
        makeRoute(7, {{0, 30}, {100, 30}}),   // "any" road: type 7 equals only layer 7
    };
    const Vec2 p{50, 0};
    struct Case
    {
        int layer;
        float maxDistance;
        bool onRoad;
        float distance;
        const char* why;
    };
    // For layer 7 and limit 50 the road at 100 fails and the one at 5 hits. The roads at 20 and 30
    // would pass too, but the distance stays 5 because the search has ended. On a miss the
    // distance belongs to the last road tried and need not be the smallest: with limit 1 it is 30,
    // though the sky road is 5 away.
    const Case cases[] = {
        {1, 50, true, 20, "second earth road hits; the sky road is not looked at"},
        {2, 50, true, 5, "sky"},
        {7, 50, true, 5, "layer 7 takes every road: the first hit is the sky road"},
        {1, 10, false, 20, "no hit: the distance of the last earth road checked"},
        {7, 1, false, 30, "no hit: the last road checked is the any road"},
        {4, 1e30f, false, -1, "no sea road: nothing written"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        float out = -1.f;
        EXPECT_EQ(checkPointOnRoute(routes, p, c.maxDistance, c.layer, &out), c.onRoad);
        EXPECT_NEAR(out, c.distance, 1e-3f);
    }
    EXPECT_FALSE(checkPointOnRoute(std::vector<TripleRoute>{}, p, 1e30f, 7));
}

// The segment number is the index of the segment's end point, counted from 1. From x 150 the foot
// lies between points 1 and 2, giving segment 2; from x 50 it gives segment 1.
TEST(RouteNearest, NearestRouteSegmentAndPoint)
{
    std::vector<TripleRoute> routes = {
        makeRoute(1, {{0, 100}, {100, 100}, {200, 100}}),
        makeRoute(1, {{0, 40}, {100, 40}, {200, 40}}, true), // hero bridge, nearer
        makeRoute(2, {{0, 10}, {100, 10}}),                  // sky, nearest of all
        makeRoute(1, {{0, 100}, {100, 100}, {200, 100}, {300, 100}}),
    };
    // Its foot from (150, 0) is the new end point, 150 away, so the added segment does not beat
    // the 100 of the others.
    routes[3].main.push_back({300, 0}); // tells it apart; same distance as route 0 otherwise
    const Vec2 p{150, 0};

    struct Case
    {
        int layer;
        bool heroRoutes;
        size_t route; // index into routes, or npos for none
        unsigned segment;
        Vec2 foot;
        const char* why;
    };
    constexpr size_t none = static_cast<size_t>(-1);
    const Case cases[] = {
        {1, false, 0, 2, {150, 100}, "the first of equal distances wins"},
        {1, true, 1, 2, {150, 40}, "hero roads only when asked"},
        {7, false, 0, 2, {150, 100}, "any layer, the sky road has no foot for x 150"},
        {2, false, none, 77, {0, 0}, "the sky road's foot would fall outside its segment"},
        {4, true, none, 77, {0, 0}, "no road of the layer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // 77 is no segment of these roads, so finding it afterwards proves that the output is left
        // alone when no road qualifies. Callers must check for an empty lane before they use the
        // number.
        unsigned segment = 77;
        const std::vector<Vec2> lane = getNearestRouteWithSegment(segment, routes, p, c.layer, c.heroRoutes);
        if (c.route == none)
            EXPECT_TRUE(lane.empty());
        else
            EXPECT_EQ(lane, routes[c.route].main);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(getNearestPointInRoute(routes, p, c.layer, c.heroRoutes), c.foot);
    }

    // From x 50 the sky road does have a foot, and it is the nearest over all layers.
    unsigned segment = 0;
    EXPECT_EQ(getNearestRouteWithSegment(segment, routes, {50, 0}, 7, true), routes[2].main);
    EXPECT_EQ(segment, 1u);
    EXPECT_EQ(getNearestPointInRoute(routes, {50, 0}, 7, true), Vec2(50, 10));
}

// From (0, 1) the first road is 1 away, but its foot is (0, 0), which reads as "no foot". That
// road is therefore passed over, and the second one, 49 away, is taken.
TEST(RouteNearest, FootOnTheZeroPointDoesNotCount)
{
    const std::vector<TripleRoute> routes = {makeRoute(1, {{-10, 0}, {10, 0}}),
                                             makeRoute(1, {{-10, 50}, {10, 50}})};
    unsigned segment = 0;
    EXPECT_EQ(getNearestRouteWithSegment(segment, routes, {0, 1}, 1, false), routes[1].main);
    EXPECT_EQ(getNearestPointInRoute(routes, {0, 1}, 1, false), Vec2(0, 50));
}

TEST(RouteCircle, PointsByRadius)
{
    // Seven old points go in and four must come out: the list is replaced, neither appended to nor
    // merely overwritten at the front.
    std::vector<Vec2> points(7, Vec2(9, 9));
    computePointsByRadius(points, 10.f, 4, 0.f);
    const std::vector<Vec2> expected = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(points[i].fuzzyEquals(expected[i], 1e-4f)) << i;

    // Points are spaced 360 / count degrees apart, starting at the given angle. With three points
    // from 90, the second is at 210 degrees: 2·cos 210 is about -1.732 and 2·sin 210 is -1.
    computePointsByRadius(points, 2.f, 3, 90.f);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0].fuzzyEquals({0, 2}, 1e-5f));
    EXPECT_TRUE(points[1].fuzzyEquals({-1.7320508f, -1.f}, 1e-5f));

    // A count of zero empties the list, so points from an earlier call don't survive.
    computePointsByRadius(points, 5.f, 0, 0.f);
    EXPECT_TRUE(points.empty());
}

// ---- Lane choice for a new creep

TEST(RouteRandom, FixedSubTypeTakesThatLane)
{
    const std::vector<TripleRoute> routes = {threeLanes(0), threeLanes(500)};
    struct Case
    {
        RouteSubType subType;
        float laneY;
    };
    for (const Case& c :
         {Case{RouteSubType::main, 0}, Case{RouteSubType::left, 1}, Case{RouteSubType::right, 2}})
    {
        // The sub type is both input and output, so each call works on its own copy. A fixed lane
        // that exists must come back unchanged.
        RouteSubType st = c.subType;
        const std::vector<Vec2> lane = getRandomRoute(routes, 1, 1, st);
        ASSERT_EQ(lane.size(), 2u);
        EXPECT_EQ(lane[0], Vec2(500, c.laneY));
        EXPECT_EQ(st, c.subType);
    }
}

// An index is taken directly when that road exists, fits the layer and is not for heroes only.
// Otherwise the layer's roads are collected and index modulo their count picks one. For layer 1
// the candidates start at x 0 and 200, so index 5 gives 5 mod 2 = 1, hence 200, and index 4 gives
// 0.
TEST(RouteRandom, UnusableIndexPicksAmongTheLayersRoutesByModulo)
{
    const std::vector<TripleRoute> routes = {threeLanes(0, 1), threeLanes(100, 2), threeLanes(200, 1)};
    struct Case
    {
        int routeIndex;
        int layer;
        float startX;
        const char* why;
    };
    const Case cases[] = {
        {5, 1, 200, "index 5, two candidates: always candidates[1]"},
        {1, 1, 200, "route 1 is a sky road: candidates by modulo"},
        {4, 1, 0, "4 mod 2"},
        {-1, 1, 200, "a negative index still lands on a candidate"},
        {0, 2, 100, "route 0 is earth: the one sky road"},
        {2, 1, 200, "a usable index is taken as it is"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Several seeds give the same road: the generator has no say in which road is taken, even
        // when the index is unusable.
        for (long seed : {1L, 2L, 99L, 12345L})
        {
            srand48(seed);
            RouteSubType st = RouteSubType::main;
            const std::vector<Vec2> lane = getRandomRoute(routes, c.layer, c.routeIndex, st);
            ASSERT_FALSE(lane.empty());
            EXPECT_EQ(lane[0].x, c.startX);
        }
    }
}

TEST(RouteRandom, HeroOnlyRouteIsNotTakenByIndexButStaysACandidate)
{
    std::vector<TripleRoute> routes = {threeLanes(0), threeLanes(100)};
    // If roads for heroes were left out of the candidates, index 0 would lead to x 100 instead of
    // 0.
    routes[0].onlyforhero = true;
    RouteSubType st = RouteSubType::main;
    // Index 0 is not usable (hero only), so the candidates are both earth roads; 0 mod 2 picks the bridge.
    EXPECT_EQ(getRandomRoute(routes, 1, 0, st)[0].x, 0.f);
    st = RouteSubType::main;
    EXPECT_EQ(getRandomRoute(routes, 1, 1, st)[0].x, 100.f);
}

TEST(RouteRandom, RandomSubTypeIsDeterministicUnderTheSeed)
{
    const std::vector<TripleRoute> routes = {threeLanes(0)};
    std::set<RouteSubType> seen;
    for (long seed = 1; seed <= 40; ++seed)
    {
        srand48(seed);
        // The first draw modulo 3 is the number of the lane: 0 main, 1 left, 2 right. Drawing
        // moves the generator on, so the seed is set again before the call under test.
        const long expected = lrand48() % 3;
        srand48(seed);
        RouteSubType st = RouteSubType::random;
        const std::vector<Vec2> lane = getRandomRoute(routes, 1, 0, st);
        ASSERT_EQ(lane.size(), 2u);
        EXPECT_EQ(static_cast<long>(st), expected) << seed;
        // These roads use the lane's number as its y, so one number checks both the reported sub
        // type and the points returned.
        EXPECT_EQ(lane[0].y, static_cast<float>(expected)) << "lane matches the sub type it names";
        seen.insert(st);
    }
    EXPECT_EQ(seen.size(), 3u);
}

// A number is drawn even though the left lane is asked for by name. Skipping it for fixed lanes
// would shift every later draw from the shared generator and change battles that rely on a seed.
TEST(RouteRandom, DrawsExactlyOneNumberPerCreep)
{
    const std::vector<TripleRoute> routes = {threeLanes(0)};
    srand48(7);
    lrand48();
    const long second = lrand48();
    srand48(7);
    RouteSubType st = RouteSubType::left;
    getRandomRoute(routes, 1, 0, st);
    EXPECT_EQ(lrand48(), second);
}

// When the layer has no road, the call leaves both the generator and the sub type as they were.
// The empty lane is the caller's only sign of failure apart from the log.
TEST(RouteRandom, NoRouteOfTheLayerGivesNoLane)
{
    const std::vector<TripleRoute> routes = {threeLanes(0, 1)};
    srand48(3);
    const long first = lrand48();
    srand48(3);
    eng::LogCapture capture;
    RouteSubType st = RouteSubType::random;
    EXPECT_TRUE(getRandomRoute(routes, 4, 0, st).empty());
    EXPECT_TRUE(getRandomRoute({}, 1, 0, st).empty());
    EXPECT_EQ(st, RouteSubType::random);
    EXPECT_EQ(capture.count("no route for unit layer"), 2u);
    EXPECT_EQ(lrand48(), first) << "nothing drawn";
}

// The sub type is changed along with the lane, so the caller learns which lane the creep really
// follows and not the one it asked for.
TEST(RouteRandom, MissingSideLaneFallsBackToTheMainLane)
{
    TripleRoute r = threeLanes(0);
    r.right.clear();
    eng::LogCapture capture;
    RouteSubType st = RouteSubType::right;
    const std::vector<Vec2> lane = getRandomRoute({r}, 1, 0, st);
    EXPECT_EQ(lane, r.main);
    EXPECT_EQ(st, RouteSubType::main);
    EXPECT_TRUE(capture.contains("no right lane"));
}

TEST(RouteRandom, UnknownSubTypeIsAProgrammingError)
{
    RouteSubType st = static_cast<RouteSubType>(7);
    EXPECT_FATAL(getRandomRoute({threeLanes(0)}, 1, 0, st), "0");
}

// The distance argument is the search limit on entry and the distance of the found road on return.
// From (50, 0) the roads are 30, 10, 20 and 20 away, the one at 10 being for heroes only.
TEST(RouteNearestWithin, NearestRouteWithinTheStartingDistance)
{
    std::vector<TripleRoute> routes = {
        makeRoute(1, {{0, 30}, {100, 30}}),
        makeRoute(2, {{0, 10}, {100, 10}}, true),
        makeRoute(4, {{0, 20}, {100, 20}}),
        makeRoute(1, {{0, -20}, {100, -20}}),
    };
    struct Case
    {
        float maxDistance;
        bool skipHero;
        float expectedY; // main lane's y, NaN for the empty route
        float distanceAfter;
    };
    // NaN equals nothing, itself included, so the marker has to be recognised with isnan.
    const float none = std::nanf("");
    const Case cases[] = {
        {50, false, 10, 10},  // hero bridge is nearest; layers are not looked at
        {50, true, 20, 20},   // first of the two at 20
        {15, true, none, 15}, // nothing within 15: empty and untouched
    };
    for (const Case& c : cases)
    {
        // The call overwrites its limit, so the table's value is copied first.
        float maxDistance = c.maxDistance;
        const TripleRoute found = getRoute(routes, {50, 0}, maxDistance, c.skipHero);
        if (std::isnan(c.expectedY))
            EXPECT_TRUE(found.main.empty());
        else
        {
            ASSERT_FALSE(found.main.empty());
            EXPECT_EQ(found.main[0].y, c.expectedY);
        }
        EXPECT_NEAR(maxDistance, c.distanceAfter, 1e-4f);
    }
}

// The path starts at the unit's own position and goes on with the lane point after the nearest
// one. From (11, 1) the nearest is (10, 0), so the next stop is (20, 0) and the unit does not walk
// back. Past the end, at (35, 0), nothing is left but the position itself.
TEST(RouteJoin, UnitJoinsTheLaneWhereItStands)
{
    const std::vector<Vec2> lane = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    struct Case
    {
        Vec2 position;
        std::vector<Vec2> expected;
    };
    const Case cases[] = {
        {{11, 1}, {{11, 1}, {20, 0}, {30, 0}}},
        {{-5, 0}, {{-5, 0}, {10, 0}, {20, 0}, {30, 0}}},
        {{35, 0}, {{35, 0}}},
        {{15, 0}, {{15, 0}, {20, 0}, {30, 0}}}, // equal distances: the first point wins
        {{200000, 0}, {{200000, 0}, {0, 0}, {10, 0}, {20, 0}, {30, 0}}}, // nothing within reach: whole lane
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinRouteAt(lane, c.position), c.expected) << c.position.x;
    // With an empty lane the result still holds the position, so it has at least one point.
    EXPECT_EQ(joinRouteAt({}, {3, 4}), (std::vector<Vec2>{{3, 4}}));
}

// Only the exact lower-case names select a lane. A digit is not read as a lane number: the text
// "1" gives random, not left.
TEST(RouteSubTypeText, TextAndNumbers)
{
    struct Case
    {
        const char* text;
        RouteSubType type;
    };
    const Case cases[] = {
        {"main", RouteSubType::main},     {"left", RouteSubType::left}, {"right", RouteSubType::right},
        {"random", RouteSubType::random}, {"-1", RouteSubType::random}, {"Main", RouteSubType::random},
        {"", RouteSubType::random},       {"1", RouteSubType::random},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strToRouteSubType(c.text), c.type) << c.text;
    // Each sub type must survive being written as text and read back.
    for (RouteSubType t : {RouteSubType::main, RouteSubType::left, RouteSubType::right, RouteSubType::random})
        EXPECT_EQ(strToRouteSubType(routeSubTypeToStr(t)), t);
    // Numbers 0 to 2 are the lanes; 3 and the negative -7 both turn into random, so an odd number
    // yields a usable sub type.
    EXPECT_EQ(routeSubTypeFromInt(2), RouteSubType::right);
    EXPECT_EQ(routeSubTypeFromInt(0), RouteSubType::main);
    EXPECT_EQ(routeSubTypeFromInt(3), RouteSubType::random);
    EXPECT_EQ(routeSubTypeFromInt(-7), RouteSubType::random);
}

} // namespace
