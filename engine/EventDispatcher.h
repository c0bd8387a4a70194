#pragma once
// Input dispatch: touches, keys, mouse and custom events, with scene-graph priority and swallowing.
// (Minimal surface used by Node; the full dispatcher is declared here as it grows.)

#include "engine/Ref.h"

namespace eng {

class Node;

class EventDispatcher : public Ref
{
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

private:
    bool _enabled = true;
};

} // namespace eng
