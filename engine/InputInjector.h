#pragma once
// The one way input enters the engine: tests call it directly, the desktop host translates window events into
// it. Points are world design points, y up. Every call builds the events real input would give and dispatches
// them through the director's event dispatcher at once.
//
// Touches are tracked by id from began to ended or cancelled. A began for an id that is still down first
// cancels the old touch (a lost release must not leave a listener holding it); moves and ends of an unknown
// id are ignored.
//
// The desktop host feeds it this way: the left mouse button is touch 0 (button down = began, motion while
// down = moved, button up = ended), and every mouse event also goes out as a mouse event (wheel with the
// cursor, motion). "Cancelled" on the desktop means the window lost the focus (or the mouse grab) with a
// button down: the host then calls cancelAllTouches().

#include "engine/Event.h"
#include "engine/KeyCode.h"
#include "engine/Types.h"

#include <utility>
#include <vector>

namespace eng
{

class InputInjector
{
public:
    using TouchPoint = std::pair<int, Vec2>;

    static void touchBegan(int id, const Vec2& point);
    static void touchMoved(int id, const Vec2& point);
    static void touchEnded(int id, const Vec2& point);
    static void touchCancelled(int id, const Vec2& point);
    // Several touches in one event (a two-finger gesture that lands together).
    static void touchesBegan(const std::vector<TouchPoint>& touches);
    static void touchesMoved(const std::vector<TouchPoint>& touches);
    static void touchesEnded(const std::vector<TouchPoint>& touches);
    static void touchesCancelled(const std::vector<TouchPoint>& touches);
    // Began then ended at the same point.
    static void tap(const Vec2& point, int id = 0);

    static void keyPressed(KeyCode key);
    static void keyReleased(KeyCode key);
    // Pressed then released.
    static void keyTap(KeyCode key);

    // Wheel steps (y > 0 away from the user) with the cursor where it is.
    static void mouseScroll(float scrollY, const Vec2& cursor, float scrollX = 0.f);
    static void mouseMove(const Vec2& point);
    static void mouseDown(const Vec2& point, EventMouse::MouseButton button = EventMouse::MouseButton::LEFT);
    static void mouseUp(const Vec2& point, EventMouse::MouseButton button = EventMouse::MouseButton::LEFT);

    // Ids of the touches that are down.
    static std::vector<int> activeTouchIds();
    // Cancels every touch that is down (focus loss, tests tearing down).
    static void cancelAllTouches();
};

} // namespace eng
