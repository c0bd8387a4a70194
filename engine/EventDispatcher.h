#pragma once
// Input dispatch: touches, keys, mouse and custom events, with scene-graph priority and swallowing.
//
// Order of delivery for one event:
// - fixed-priority listeners below 0 (lowest first), then scene-graph listeners, then fixed-priority
// listeners
//   above 0 (lowest first); equal priorities hear in order of registration;
// - scene-graph listeners: the node drawn last hears first. That is the reverse of drawing order over the
// running
//   scene (children above their parent, higher local z first, children below z 0 after their parent), with a
//   higher global z before a lower one. Several listeners on one node hear in order of registration;
// - for touches, every one-by-one listener hears a touch before any all-at-once listener does. A touch
// claimed by a
//   swallowing one-by-one listener is taken out of the set given to the all-at-once listeners.
// Who hears at all: a registered, enabled listener that is not paused. Scene-graph listeners additionally
// need their node running and inside the running scene. Listeners of a node that is not running (or was
// paused) are paused. Mutation during dispatch is safe: a listener added from a handler hears from the next
// event on; a removed one hears nothing more, not even the rest of the current event. A removed one-by-one
// listener drops its claimed touches, so it gets no more events of a touch in flight, even when registered
// again. Keyboard events reach every active keyboard listener (stopPropagation does not stop them); touch,
// mouse and custom events stop at a listener that calls stopPropagation. The global switch
// (setEnabled(false)) silences input: touches, keys and the mouse. Custom events are still delivered, since
// they carry application notifications (such as losing the focus) rather than input.

#include "engine/EventListener.h"
#include "engine/Ref.h"

#include <functional>
#include <memory>
#include <string>

namespace eng
{

class Event;
class EventCustom;
class Node;

class EventDispatcher : public Ref
{
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The listener is retained while registered. Registering a listener that is already registered, or one
    // without its required callback, is a fatal assertion.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // `fixedPriority` must not be 0 (0 is the scene-graph band).
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // A custom listener with fixed priority 1 (after every scene-graph listener).
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    // Removing a listener that is not registered does nothing.
    void removeEventListener(EventListener* listener);
    void removeEventListenersForType(EventListener::Type type);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();
    // Changes the priority of a fixed-priority listener (ignored for scene-graph listeners).
    void setPriority(EventListener* listener, int fixedPriority);

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForTarget(Node* target, bool recursive = false);

    // The global input switch.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // Registered listeners, all or of one type (tests and diagnostics).
    size_t getListenerCount() const;
    size_t getListenerCount(EventListener::Type type) const;
    bool hasListenersForTarget(const Node* target) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _enabled = true;
};

} // namespace eng
