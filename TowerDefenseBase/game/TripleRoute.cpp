/*
 * Converts creep lanes between the enum, text names and plain integers; input that matches no
 * known lane becomes random instead of failing.
 */
#include "TowerDefenseBase/game/TripleRoute.h"

RouteSubType strToRouteSubType(const std::string& text)
{
    if (text == "main") return RouteSubType::main;
    if (text == "left") return RouteSubType::left;
    if (text == "right") return RouteSubType::right;
    return RouteSubType::random;
}

std::string routeSubTypeToStr(RouteSubType type)
{
    switch (type)
    {
    case RouteSubType::main:
        return "main";
    case RouteSubType::left:
        return "left";
    case RouteSubType::right:
        return "right";
    case RouteSubType::random:
        // Leaves the switch for the shared return, so a value outside the enumerators also gives
        // "random".
        break;
    }
    return "random";
}

RouteSubType routeSubTypeFromInt(int value)
{
    switch (value)
    {
    case 0:
        return RouteSubType::main;
    case 1:
        return RouteSubType::left;
    case 2:
        return RouteSubType::right;
    default:
        return RouteSubType::random;
    }
}
