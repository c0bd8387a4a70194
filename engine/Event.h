#pragma once
// Events handed to listeners. Events live only for the dispatch that carries them; keep no pointer to one.

#include "engine/KeyCode.h"
#include "engine/Types.h"

#include <string>
#include <vector>

namespace eng
{

class Node;
class Touch;

class Event
{
public:
    enum class Type
    {
        TOUCH,
        KEYBOARD,
        MOUSE,
        CUSTOM,
    };

    explicit Event(Type type) : _type(type) {}
    virtual ~Event() = default;

    Type getType() const { return _type; }
    // Stops delivery to the listeners after the current one (touch, mouse and custom events; keyboard events
    // always reach every active keyboard listener).
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // The node of the listener being called (null for fixed-priority listeners).
    Node* getCurrentTarget() const { return _currentTarget; }

private:
    friend class EventDispatcher;
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

class EventTouch : public Event
{
public:
    enum class EventCode
    {
        BEGAN,
        MOVED,
        ENDED,
        CANCELLED,
    };

    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::TOUCH), _code(code), _touches(std::move(touches))
    {
    }
    EventCode getEventCode() const { return _code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    EventCode _code;
    std::vector<Touch*> _touches;
};

class EventKeyboard : public Event
{
public:
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::KEYBOARD), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

class EventMouse : public Event
{
public:
    enum class MouseEventType
    {
        DOWN,
        UP,
        MOVE,
        SCROLL,
    };
    enum class MouseButton
    {
        NONE = -1,
        LEFT = 0,
        RIGHT = 1,
        MIDDLE = 2,
    };

    explicit EventMouse(MouseEventType type) : Event(Type::MOUSE), _mouseType(type) {}
    MouseEventType getMouseEventType() const { return _mouseType; }

    // Cursor in world design points, y up.
    void setLocation(const Vec2& location) { _location = location; }
    const Vec2& getLocation() const { return _location; }
    // Cursor in design points with y measured from the top of the window (what window systems report).
    Vec2 getLocationInView() const;
    float getCursorX() const { return getLocationInView().x; }
    float getCursorY() const { return getLocationInView().y; }

    // Wheel steps: y > 0 when the wheel turns away from the user, x > 0 to the right.
    void setScrollData(float scrollX, float scrollY)
    {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

    void setMouseButton(MouseButton button) { _button = button; }
    MouseButton getMouseButton() const { return _button; }

private:
    MouseEventType _mouseType;
    Vec2 _location;
    float _scrollX = 0.f, _scrollY = 0.f;
    MouseButton _button = MouseButton::NONE;
};

class EventCustom : public Event
{
public:
    explicit EventCustom(std::string name) : Event(Type::CUSTOM), _name(std::move(name)) {}
    const std::string& getEventName() const { return _name; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData = nullptr;
};

} // namespace eng
