#pragma once
// Dragging a node with a finger: where the drag began and how fast the node moves, and the clamp that keeps a
// scrolled picture inside the view. The campaign map scrolls its picture with it; the battle interface and
// the mouse-hover scroller use the clamp too.

#include "ml/IntrusivePtr.h"

#include "engine/Node.h"
#include "engine/Types.h"

struct ScrollTouchInfo
{
    IntrusivePtr<eng::Node> node;
    eng::Vec2 touchStart;
    eng::Vec2 nodeStart;
    eng::Vec2 velocity;
    int touchId = -1;

    ScrollTouchInfo() = default;
    explicit ScrollTouchInfo(eng::Node* scrolled) : node(scrolled) {}

    // The position closest to `position` at which the node (its content size under all its ancestors' x
    // scales) still covers the view; on an axis where the node is smaller than the view it is centred.
    // Fatal assertion "node" without a node.
    eng::Vec2 fitPosition(const eng::Vec2& position, const eng::Size& view) const;
};
