#pragma once
// Geometry over creep roads: directions, distances to lanes, the nearest road and point, the random lane of a
// new creep, and the isometric range test that every radius check of the battle goes through.

#include "TowerDefenseBase/game/TripleRoute.h"
#include "engine/Types.h"

#include <vector>

// Unit layer value that matches every road in the layer filters below (no bit test otherwise: equality).
inline constexpr int kRouteLayerAny = 7;

// Degrees from the positive x axis to the vector, clockwise positive (y is up), in [-180, 180].
float getDirectionByVector(const eng::Vec2& vector);

// Distance from p to its perpendicular foot on the segment a-b; 1e37 when the foot falls outside the
// segment or the segment has no length.
float distanse_pointToLineSegment(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& p);
// The perpendicular foot of p on the segment a-b; the zero point when it falls outside or a equals b.
eng::Vec2 nearestPointOnLineSegment(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& p);

// Whether p lies within maxDistance of the road's main lane (only perpendicular feet count, so a point
// beside a lane's end is off the road). outDistance receives the smallest distance found (2e36 for none).
bool checkPointOnRoute(const eng::Vec2& point, const TripleRoute& route, float maxDistance,
                       float* outDistance = nullptr);
// The same over the roads whose type equals layer (or every road for layer 7), first hit wins.
// outDistance holds the value of the last road checked; it is left alone when no road takes part.
bool checkPointOnRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, float maxDistance,
                       int layer, float* outDistance = nullptr);

// The main lane of the road nearest to the point among those of the layer (hero-only roads only when asked),
// with the index k of the nearest segment (points k-1, k). Empty, and segment untouched, when none fits.
std::vector<eng::Vec2> getNearestRouteWithSegment(unsigned& segment, const std::vector<TripleRoute>& routes,
                                                  const eng::Vec2& point, int layer, bool includeHeroRoutes);
// The nearest perpendicular foot on those main lanes; the zero point when there is none.
eng::Vec2 getNearestPointInRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, int layer,
                                 bool includeHeroRoutes);

// count points on a circle of the radius around the origin, the first at startAngle degrees.
void computePointsByRadius(std::vector<eng::Vec2>& points, float radius, unsigned count, float startAngle);

// Whether b lies within radius of a on the isometric map: dx² + (dy·k)² <= radius², k = "isometricValue"
// from the configuration, read once.
bool checkRadiusByEllipse(const eng::Vec2& a, const eng::Vec2& b, float radius);
bool checkRadiusByEllipse(const eng::Vec2& a, const eng::Vec2& b, float radius, float isometricValue);
// The flattening factor in use. A missing or non-positive configuration value is logged and reads as 1.
float getIsometricValue();
// Forgets the factor so that the next use reads the configuration again (after the configuration changed).
void resetIsometricValue();

// ---- The geometric cores of the board's and the unit's route operations.

// The lane a new creep of the layer walks: the road routeIndex when it is a usable road of that layer,
// otherwise roads[routeIndex mod count] of all roads of the layer; then the lane by subType, a random one
// (which subType then names) for random. Draws one number from the 48-bit generator whenever a road is found.
// Empty when no road has the layer: the creep must not be made. A missing side lane falls back to the
// main lane (subType becomes main).
std::vector<eng::Vec2> getRandomRoute(const std::vector<TripleRoute>& routes, int layer, int routeIndex,
                                      RouteSubType& subType);

// The road nearest to the point within maxDistance (which is lowered to the distance found), skipping
// hero-only roads when asked; an empty road when none is close enough.
TripleRoute getRoute(const std::vector<TripleRoute>& routes, const eng::Vec2& point, float& maxDistance,
                     bool skipHeroRoutes);

// The route from where a unit stands: the lane's points after the one nearest to position, with position in
// front, so the unit joins the lane there and walks on to its end.
std::vector<eng::Vec2> joinRouteAt(const std::vector<eng::Vec2>& lane, const eng::Vec2& position);
