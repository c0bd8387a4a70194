#pragma once
// Listeners registered with the EventDispatcher. Set the callbacks, then register the listener either with a
// node (scene-graph priority: the node drawn on top hears first) or with a fixed priority (negative: before
// every scene-graph listener, positive: after). A listener can be registered once at a time; after removal it
// may be registered again. To listen on two nodes, clone it.

#include "engine/KeyCode.h"
#include "engine/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Event;
class EventCustom;
class EventMouse;
class Node;
class Touch;

class EventListener : public Ref
{
public:
    enum class Type
    {
        TOUCH_ONE_BY_ONE,
        TOUCH_ALL_AT_ONCE,
        KEYBOARD,
        MOUSE,
        CUSTOM,
    };

    Type getType() const { return _type; }
    // A disabled listener stays registered but hears nothing.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    // Paused with its node (the node is not running or was paused); fixed-priority listeners never pause.
    bool isPaused() const { return _paused; }
    // The node of a scene-graph listener, null otherwise.
    Node* getAssociatedNode() const { return _node; }
    // 0 for scene-graph listeners.
    int getFixedPriority() const { return _fixedPriority; }

    // Whether the listener has what it needs to be registered (a one-by-one touch listener needs
    // onTouchBegan).
    virtual bool checkAvailable() const { return true; }
    // A fresh, unregistered listener with the same callbacks and settings (autoreleased).
    virtual EventListener* clone() const = 0;

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _paused = false;
    bool _registered = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    unsigned long long _registration = 0; // serial of the current registration
};

// One touch at a time: onTouchBegan answers whether the listener claims the touch; only a claimed touch is
// then reported to Moved/Ended/Cancelled. With swallowing on, a claimed touch reaches no later listener.
class EventListenerTouchOneByOne : public EventListener
{
public:
    static EventListenerTouchOneByOne* create();
    ~EventListenerTouchOneByOne() override;

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { _swallowTouches = swallow; }
    bool isSwallowTouches() const { return _swallowTouches; }
    // Touches claimed and not yet ended.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() const override;

private:
    friend class EventDispatcher;
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    bool hasClaimed(const Touch* touch) const;
    void claim(Touch* touch);
    void unclaim(const Touch* touch);
    void unclaimAll();

    bool _swallowTouches = false;
    std::vector<Touch*> _claimedTouches;
};

// Every touch that no one-by-one listener swallowed, as a set per event.
class EventListenerTouchAllAtOnce : public EventListener
{
public:
    static EventListenerTouchAllAtOnce* create();

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    EventListenerTouchAllAtOnce* clone() const override;

private:
    EventListenerTouchAllAtOnce() : EventListener(Type::TOUCH_ALL_AT_ONCE) {}
};

class EventListenerKeyboard : public EventListener
{
public:
    static EventListenerKeyboard* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    EventListenerKeyboard* clone() const override;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

class EventListenerMouse : public EventListener
{
public:
    static EventListenerMouse* create();

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

    EventListenerMouse* clone() const override;

private:
    EventListenerMouse() : EventListener(Type::MOUSE) {}
};

// Hears the custom events of one name.
class EventListenerCustom : public EventListener
{
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);

    const std::string& getEventName() const { return _eventName; }
    bool checkAvailable() const override { return static_cast<bool>(_callback); }
    EventListenerCustom* clone() const override;

private:
    friend class EventDispatcher;
    EventListenerCustom(std::string name, std::function<void(EventCustom*)> callback)
        : EventListener(Type::CUSTOM), _eventName(std::move(name)), _callback(std::move(callback))
    {
    }

    std::string _eventName;
    std::function<void(EventCustom*)> _callback;
};

} // namespace eng
