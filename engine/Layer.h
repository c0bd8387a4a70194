#pragma once
// A layer fills the window: content size = window size, position (0, 0), anchor ignored for placement.
// With the keyboard enabled it hears key events through a scene-graph listener (so only while it runs) and
// forwards them to its virtual handlers.

#include "engine/KeyCode.h"
#include "engine/Node.h"

namespace eng
{

class Event;
class EventListenerKeyboard;

class Layer : public Node
{
public:
    static Layer* create();
    bool init() override;
    ~Layer() override;

    // Registers (or removes) the keyboard listener; calling it with the current state does nothing.
    virtual void setKeyboardEnabled(bool enabled);
    bool isKeyboardEnabled() const { return _keyboardListener != nullptr; }

    virtual void onKeyPressed(KeyCode key, Event* event) {}
    virtual void onKeyReleased(KeyCode key, Event* event) {}

protected:
    Layer();

private:
    EventListenerKeyboard* _keyboardListener = nullptr;
};

} // namespace eng
