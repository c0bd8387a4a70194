#pragma once
// One creep road: a centre lane and two side lanes, each a list of points in travel order.

#include "engine/Types.h"

#include <string>
#include <vector>

struct TripleRoute
{
    // The unit layers the road carries, a bit set as in the unit layer words: earth 1, sky 2, sea 4, any 7.
    int type = 1;
    // A road that only heroes walk (a bridge between two creep roads).
    bool onlyforhero = false;
    std::vector<eng::Vec2> main;
    std::vector<eng::Vec2> left;
    std::vector<eng::Vec2> right;
};

// The lane of a road that a creep walks on.
enum class RouteSubType : int
{
    random = -1,
    main = 0,
    left = 1,
    right = 2,
};

// "main", "left", "right"; "random", "-1" and any other text read as random.
RouteSubType strToRouteSubType(const std::string& text);
// "main", "left", "right" or "random".
std::string routeSubTypeToStr(RouteSubType type);
// Values outside the four known ones read as random (for numbers that come from outside, e.g. a peer).
RouteSubType routeSubTypeFromInt(int value);
