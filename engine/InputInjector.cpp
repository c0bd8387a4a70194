/*
 * Turns injected touches, keys and mouse actions into engine events and dispatches them before
 * each call returns. Touch calls share one map from id to live Touch: a began adds entries, a move
 * updates them, and an end or cancel goes through finish(), which takes them out. The single-touch
 * calls wrap the list versions, so both follow the same rules. Key and mouse calls keep no state,
 * so a press is not matched against its release.
 */
#include "engine/InputInjector.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Touch.h"

#include <algorithm>
#include <map>

namespace eng
{

namespace
{

using Code = EventTouch::EventCode;

// Touches that are down, by id. Each holds one count for as long as it is down.
std::map<int, Touch*>& activeTouches()
{
    static std::map<int, Touch*> touches;
    return touches;
}

EventDispatcher* dispatcher()
{
    return Director::getInstance()->getEventDispatcher();
}

// The event lives on the stack, so it is gone once dispatch returns. An empty list sends nothing,
// which is how calls with only unknown ids stay silent.
void dispatchTouches(Code code, const std::vector<Touch*>& touches)
{
    if (touches.empty()) return;
    EventTouch event(code, touches);
    dispatcher()->dispatchEvent(&event);
}

// Shared by ended and cancelled. Touches leave the map before the event goes out, so a handler
// that asks for the active ids, or cancels everything, no longer meets them. The map's count is
// released only after dispatch, which keeps the pointers in the event valid until then.
void finish(Code code, const std::vector<InputInjector::TouchPoint>& points)
{
    auto& active = activeTouches();
    std::vector<Touch*> touches;
    for (const auto& [id, point] : points)
    {
        auto it = active.find(id);
        if (it == active.end()) continue;
        Touch* t = it->second;
        if (std::find(touches.begin(), touches.end(), t) != touches.end()) continue;
        t->moveTo(point);
        touches.push_back(t);
        active.erase(it);
    }
    dispatchTouches(code, touches);
    for (Touch* t : touches)
        t->release();
}

} // namespace

void InputInjector::touchesBegan(const std::vector<TouchPoint>& points)
{
    auto& active = activeTouches();
    std::vector<TouchPoint> stale;
    // An old touch is cancelled at its own last location, not at the new point. An id listed twice
    // lands here twice, and finish() skips the second because the first has already removed it.
    for (const auto& [id, point] : points)
        if (auto it = active.find(id); it != active.end()) stale.emplace_back(id, it->second->getLocation());
    if (!stale.empty()) finish(Code::CANCELLED, stale);

    std::vector<Touch*> touches;
    for (const auto& [id, point] : points)
    {
        if (active.count(id)) continue; // the same id twice in one call
        auto* t = new Touch(id, point);
        active[id] = t;
        touches.push_back(t);
    }
    dispatchTouches(Code::BEGAN, touches);
}

// A repeated id keeps its first point in the call; later ones are dropped, so one event carries a
// touch once.
void InputInjector::touchesMoved(const std::vector<TouchPoint>& points)
{
    auto& active = activeTouches();
    std::vector<Touch*> touches;
    for (const auto& [id, point] : points)
    {
        auto it = active.find(id);
        if (it == active.end() || std::find(touches.begin(), touches.end(), it->second) != touches.end())
            continue;
        it->second->moveTo(point);
        touches.push_back(it->second);
    }
    // Held: a handler may cancel every touch while this event is out.
    for (Touch* t : touches)
        t->retain();
    dispatchTouches(Code::MOVED, touches);
    for (Touch* t : touches)
        t->release();
}

void InputInjector::touchesEnded(const std::vector<TouchPoint>& points)
{
    finish(Code::ENDED, points);
}

void InputInjector::touchesCancelled(const std::vector<TouchPoint>& points)
{
    finish(Code::CANCELLED, points);
}

void InputInjector::touchBegan(int id, const Vec2& point)
{
    touchesBegan({{id, point}});
}
void InputInjector::touchMoved(int id, const Vec2& point)
{
    touchesMoved({{id, point}});
}
void InputInjector::touchEnded(int id, const Vec2& point)
{
    touchesEnded({{id, point}});
}
void InputInjector::touchCancelled(int id, const Vec2& point)
{
    touchesCancelled({{id, point}});
}

// If the id is already down, listeners see three events: cancelled for the old touch, then began
// and ended.
void InputInjector::tap(const Vec2& point, int id)
{
    touchBegan(id, point);
    touchEnded(id, point);
}

void InputInjector::keyPressed(KeyCode key)
{
    EventKeyboard event(key, true);
    dispatcher()->dispatchEvent(&event);
}

void InputInjector::keyReleased(KeyCode key)
{
    EventKeyboard event(key, false);
    dispatcher()->dispatchEvent(&event);
}

void InputInjector::keyTap(KeyCode key)
{
    keyPressed(key);
    keyReleased(key);
}

// The vertical amount comes first here, while setScrollData() takes the horizontal one first.
void InputInjector::mouseScroll(float scrollY, const Vec2& cursor, float scrollX)
{
    EventMouse event(EventMouse::MouseEventType::SCROLL);
    event.setLocation(cursor);
    event.setScrollData(scrollX, scrollY);
    dispatcher()->dispatchEvent(&event);
}

void InputInjector::mouseMove(const Vec2& point)
{
    EventMouse event(EventMouse::MouseEventType::MOVE);
    event.setLocation(point);
    dispatcher()->dispatchEvent(&event);
}

void InputInjector::mouseDown(const Vec2& point, EventMouse::MouseButton button)
{
    EventMouse event(EventMouse::MouseEventType::DOWN);
    event.setLocation(point);
    event.setMouseButton(button);
    dispatcher()->dispatchEvent(&event);
}

void InputInjector::mouseUp(const Vec2& point, EventMouse::MouseButton button)
{
    EventMouse event(EventMouse::MouseEventType::UP);
    event.setLocation(point);
    event.setMouseButton(button);
    dispatcher()->dispatchEvent(&event);
}

// The ids come out in ascending order, as the map is sorted by id.
std::vector<int> InputInjector::activeTouchIds()
{
    std::vector<int> ids;
    for (const auto& entry : activeTouches())
        ids.push_back(entry.first);
    return ids;
}

void InputInjector::cancelAllTouches()
{
    // Copied to a list first because finish() erases from the map, which must not happen while
    // looping over it.
    std::vector<TouchPoint> points;
    for (const auto& [id, touch] : activeTouches())
        points.emplace_back(id, touch->getLocation());
    finish(Code::CANCELLED, points);
}

} // namespace eng
