/*
 * Converts a mouse event's y-up location to y from the top.
 */
#include "engine/Event.h"

#include "engine/Director.h"

namespace eng
{

Vec2 EventMouse::getLocationInView() const
{
    return Vec2(_location.x, Director::getInstance()->getWinSize().height - _location.y);
}

} // namespace eng
