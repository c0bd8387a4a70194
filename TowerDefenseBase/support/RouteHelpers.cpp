/*
 * Geometry of the unit routes: distances and perpendicular feet on lane segments, the nearest
 * route to a point, range tests with a flattened circle, and the choice or joining of a lane for a
 * walking unit. Most route searches rest on footParameter, which places a point along a segment,
 * and they look at the main lane only; left and right lanes matter when getRandomRoute picks one.
 * The only state kept between calls is the flattening factor, read from the configuration on first
 * use.
 */
#include "TowerDefenseBase/support/RouteHelpers.h"

#include "engine/Diagnostics.h"
#include "ml/Config.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

// kNoFoot must stay above kFarAway. Searches start at kFarAway and accept only smaller distances,
// so a segment without a foot can never become the best one.
constexpr float kNoFoot = 1e37f;
constexpr float kFarAway = 2e36f;
constexpr double kPi = 3.14159265358979323846;

// The wildcard works on the requested layer, not on the route's own type.
bool takesPart(const TripleRoute& route, int layer)
{
    return route.type == layer || layer == kRouteLayerAny;
}

// t of the perpendicular foot of p on a-b, or NaN for a segment without length.
double footParameter(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& p)
{
    const eng::Vec2 ab = b - a;
    const double length2 = static_cast<double>(ab.x) * ab.x + static_cast<double>(ab.y) * ab.y;
    if (!(length2 > 0.0)) return std::nan("");
    const eng::Vec2 ap = p - a;
    return (static_cast<double>(ap.x) * ab.x + static_cast<double>(ap.y) * ab.y) / length2;
}

// A NaN from a segment without length fails both comparisons, so such a segment is rejected here
// without a test of its own.
bool onSegment(double t)
{
    return t >= 0.0 && t <= 1.0;
}

eng::Vec2 pointAt(const eng::Vec2& a, const eng::Vec2& b, double t)
{
    return {static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y))};
}

// The kept flattening factor; loaded on first use.
struct IsometricCache
{
    bool loaded = false;
    float value = 1.f;
};
// One cache shared by getIsometricValue and resetIsometricValue, created at the first call.
IsometricCache& isometricCache()
{
    static IsometricCache cache;
    return cache;
}

// Returns a reference into the route, valid only as long as the route. A subtype other than left
// or right gives the main lane.
const std::vector<eng::Vec2>& laneOf(const TripleRoute& route, RouteSubType subType)
{
    switch (subType)
    {
    case RouteSubType::left:
        return route.left;
    case RouteSubType::right:
        return route.right;
    default:
        return route.main;
    }
}

} // namespace

// Degrees with the sign turned round, so angles grow clockwise when y points up: (1, 0) gives 0,
// (0, 1) gives -90 and (0, -1) gives 90.
float getDirectionByVector(const eng::Vec2& vector)
{
    return static_cast<float>(-std::atan2(static_cast<double>(vector.y), static_cast<double>(vector.x)) *
                              180.0 / kPi);
}

float distanse_pointToLineSegment(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& p)
{
    const double t = footParameter(a, b, p);
    if (!onSegment(t)) return kNoFoot;
    return p.distance(pointAt(a, b, t));
}

eng::Vec2 nearestPointOnLineSegment(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& p)
{
    const double t = footParameter(a, b, p);
    // ZERO stands for "no foot"; findNearestFoot skips a segment on this value.
    if (!onSegment(t)) return eng::Vec2::ZERO;
    return pointAt(a, b, t);
}

bool checkPointOnRoute(const eng::Vec2& point, const TripleRoute& route, float maxDistance,
                       float* outDistance)
{
    // A main lane with fewer than two points has no segments and keeps this value, so it fails for
    // ordinary limits.
    float best = kFarAway;
    for (size_t k = 1; k < route.main.size(); ++k)
    {
        const float d = distanse_pointToLineSegment(route.main[k - 1], route.main[k], point);
        if (d < best) best = d;
    }
    if (outDistance) *outDistance = best;
    return best < maxDistance;
}

bool checkPointOnRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, float maxDistance,
                       int layer, float* outDistance)
{
    for (const TripleRoute& route : routes)
    {
        if (!takesPart(route, layer)) continue;
        // Stops at the first route within reach, which need not be the nearest. outDistance holds
        // the value of the last route tested and is left untouched when no route takes part.
        if (checkPointOnRoute(point, route, maxDistance, outDistance)) return true;
    }
    return false;
}

namespace
{

// The best foot over the main lanes that take part; null route when none.
struct NearestFoot
{
    const TripleRoute* route = nullptr;
    unsigned segment = 0;
    eng::Vec2 foot;
};

NearestFoot findNearestFoot(const std::vector<TripleRoute>& routes, const eng::Vec2& point, int layer,
                            bool includeHeroRoutes)
{
    NearestFoot result;
    float best = kFarAway;
    for (const TripleRoute& route : routes)
    {
        if (!takesPart(route, layer) || (route.onlyforhero && !includeHeroRoutes)) continue;
        for (size_t k = 1; k < route.main.size(); ++k)
        {
            const eng::Vec2 foot = nearestPointOnLineSegment(route.main[k - 1], route.main[k], point);
            if (foot == eng::Vec2::ZERO) continue;
            const float d = foot.distance(point);
            // The strict comparison keeps the earlier segment when two are equally near.
            if (d < best)
            {
                best = d;
                result.route = &route;
                // k is the index of the segment's end point: the foot lies between main[k - 1] and
                // main[k], so a unit walking forward heads for main[k].
                result.segment = static_cast<unsigned>(k);
                // The result points into the caller's routes and must not outlive them.
                result.foot = foot;
            }
        }
    }
    return result;
}

} // namespace

std::vector<eng::Vec2> getNearestRouteWithSegment(unsigned& segment, const std::vector<TripleRoute>& routes,
                                                  const eng::Vec2& point, int layer, bool includeHeroRoutes)
{
    const NearestFoot nearest = findNearestFoot(routes, point, layer, includeHeroRoutes);
    // Without a match the caller's segment is left as it was, so the empty result must be checked
    // before segment is used.
    if (!nearest.route) return {};
    segment = nearest.segment;
    return nearest.route->main;
}

eng::Vec2 getNearestPointInRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, int layer,
                                 bool includeHeroRoutes)
{
    const NearestFoot nearest = findNearestFoot(routes, point, layer, includeHeroRoutes);
    return nearest.route ? nearest.foot : eng::Vec2::ZERO;
}

void computePointsByRadius(std::vector<eng::Vec2>& points, float radius, unsigned count, float startAngle)
{
    points.resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        // Points are offsets around the origin, evenly spaced from startAngle in degrees. Radius
        // 10, count 4 and angle 0 give about (10, 0), (0, 10), (-10, 0) and (0, -10). A count of 0
        // skips the loop, so there is no division by it.
        const double theta = i * 2.0 * kPi / count + startAngle * kPi / 180.0;
        points[i] = {static_cast<float>(radius * std::cos(theta)),
                     static_cast<float>(radius * std::sin(theta))};
    }
}

float getIsometricValue()
{
    IsometricCache& cache = isometricCache();
    if (!cache.loaded)
    {
        // Set before the value is examined, so a bad setting is logged once and 1 is kept until
        // resetIsometricValue.
        cache.loaded = true;
        const std::string text = Config::shared()->get("isometricValue");
        const float value = text.empty() ? 0.f : Config::shared()->get<float>("isometricValue");
        if (std::isfinite(value) && value > 0.f)
            cache.value = value;
        else
        {
            // Without it every range would be an endless vertical strip; a circle is the sane reading.
            eng::log("%s: isometricValue [%s] is missing or not a positive number; 1 is used", Config::kFile,
                     text.c_str());
            cache.value = 1.f;
        }
    }
    return cache.value;
}

void resetIsometricValue()
{
    isometricCache() = IsometricCache();
}

bool checkRadiusByEllipse(const eng::Vec2& a, const eng::Vec2& b, float radius, float isometricValue)
{
    const float dx = std::fabs(a.x - b.x);
    // Stretching the vertical distance makes the range an ellipse, radius wide and radius /
    // isometricValue high. With radius 100 and factor 2, a point 50 straight above is just inside
    // and one 60 above counts as 120 and is outside.
    const float dy = std::fabs(a.y - b.y) * isometricValue;
    return dx * dx + dy * dy <= radius * radius;
}

bool checkRadiusByEllipse(const eng::Vec2& a, const eng::Vec2& b, float radius)
{
    return checkRadiusByEllipse(a, b, radius, getIsometricValue());
}

std::vector<eng::Vec2> getRandomRoute(const std::vector<TripleRoute>& routes, int layer, int routeIndex,
                                      RouteSubType& subType)
{
    std::vector<size_t> candidates;
    // A usable index leaves exactly that route as candidate. Otherwise the routes of the layer are
    // gathered, and the index only selects among them. The layer must match exactly here.
    if (routeIndex >= 0 && static_cast<size_t>(routeIndex) < routes.size() &&
        routes[routeIndex].type == layer && !routes[routeIndex].onlyforhero)
        candidates.push_back(static_cast<size_t>(routeIndex));
    else
        for (size_t i = 0; i < routes.size(); ++i)
            if (routes[i].type == layer) candidates.push_back(i);
    if (candidates.empty())
    {
        eng::log("no route for unit layer [%d] (route index [%d]); the creep is not created", layer,
                 routeIndex);
        return {};
    }

    // Drawn even when the subtype is already fixed, so each call that finds a route advances the
    // generator by one step.
    const long r = lrand48();
    const int count = static_cast<int>(candidates.size());
    // Wraps any index into the list, negative ones included: with 3 candidates, 7 gives 1 and -1
    // gives 2. A plain % would leave -1 negative.
    const int nindex = ((routeIndex % count) + count) % count;
    ENG_ASSERT_MSG(nindex < (int)candidates.size(), "nindex < (int)routes.size()");
    const size_t chosen = candidates[static_cast<size_t>(nindex)];
    const TripleRoute& route = routes[chosen];

    switch (subType)
    {
    case RouteSubType::main:
    case RouteSubType::left:
    case RouteSubType::right:
        break;
    case RouteSubType::random:
        // lrand48 is not negative, so the remainder is 0, 1 or 2. The choice is written back,
        // which tells the caller which lane was taken.
        subType = static_cast<RouteSubType>(r % 3);
        break;
    default:
        ENG_ASSERT_MSG(false, "0");
    }

    const std::vector<eng::Vec2>& lane = laneOf(route, subType);
    if (lane.empty() && subType != RouteSubType::main)
    {
        // A creep on an empty lane would finish its route at once and cost a life it never walked for.
        eng::log("route [%d] has no %s lane; the main lane is used", static_cast<int>(chosen),
                 routeSubTypeToStr(subType).c_str());
        subType = RouteSubType::main;
        return route.main;
    }
    return lane;
}

TripleRoute getRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, float& maxDistance,
                     bool skipHeroRoutes)
{
    const TripleRoute* found = nullptr;
    for (const TripleRoute& route : routes)
    {
        if (skipHeroRoutes && route.onlyforhero) continue;
        float distance = 0.f;
        if (checkPointOnRoute(point, route, maxDistance, &distance))
        {
            // Narrowing the limit makes each later route beat the best so far: with a limit of 50,
            // a route at 30 is taken and one at 40 then fails. The caller gets the final distance
            // back, or its own limit unchanged when nothing was found.
            maxDistance = distance;
            found = &route;
        }
    }
    return found ? *found : TripleRoute();
}

std::vector<eng::Vec2> joinRouteAt(const std::vector<eng::Vec2>& lane, const eng::Vec2& position)
{
    size_t start = 0;
    float best = 99999.f;
    for (size_t i = 0; i < lane.size(); ++i)
    {
        const float d = lane[i].distance(position);
        if (d < best)
        {
            best = d;
            // Starts after the nearest point, so the unit does not step back to it. For lane (0,
            // 0), (10, 0), (20, 0) and position (9, 5), the nearest is index 1 and the result is
            // (9, 5), (20, 0). If the last point is nearest, or the lane is empty, only the
            // position remains.
            start = i + 1;
        }
    }
    std::vector<eng::Vec2> route;
    route.reserve(lane.size() - start + 1);
    route.push_back(position);
    route.insert(route.end(), lane.begin() + static_cast<std::ptrdiff_t>(start), lane.end());
    return route;
}
