#pragma once
// Desktop edge scrolling: while the mouse rests near an edge of the window, a node (the campaign map) moves
// so that the view travels towards that edge, faster the closer the cursor is to it.
//
// The cursor comes from the engine's mouse-move events (a fixed-priority listener). Each step, with a node
// set and running, visible with its ancestors, and no touch (or mouse button) down: within `border` points of
// an edge the node moves by velocity × depth × dt along that axis (depth is 0 at the inner side of the border
// and 1 at the edge), and the new position goes through the fit function. The default fit keeps the node,
// scaled by itself and its ancestors, over the whole visible area (the same clamp the map's dragging uses).

#include "ml/IntrusivePtr.h"
#include "ml/Singlton.h"

#include "engine/Node.h"
#include "engine/Types.h"

#include <functional>

namespace eng
{
class EventListenerMouse;
}

class MouseHoverScroll : public Singlton<MouseHoverScroll>
{
    friend class Singlton<MouseHoverScroll>;

public:
    using FitFunction = std::function<eng::Vec2(eng::Node* node, const eng::Vec2& position)>;

    void onCreate() override;
    // Puts the listener and the per-step update back if the engine dropped them.
    void ensureListening();

    // Null stops the scrolling.
    void setNode(eng::Node* node) { _node = node; }
    eng::Node* getNode() const { return _node.ptr(); }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    void setBorder(float points) { _border = points; }
    float getBorder() const { return _border; }
    void setVelocity(float pointsPerSecond) { _velocity = pointsPerSecond; }
    float getVelocity() const { return _velocity; }
    // Empty: the default clamp.
    void setFitFunction(FitFunction fit) { _fit = std::move(fit); }

    // Keeps a node of the given position over the view: position in [view − size × scale, 0] on each axis,
    // where the scale is the product of the absolute x scales of the node and its ancestors.
    static eng::Vec2 fitPosition(const eng::Node* node, const eng::Vec2& position, const eng::Size& view);

    // The cursor in world points (what the listener reports).
    void onMouseMove(const eng::Vec2& location);
    // The direction and depth the view travels now (x, y each in [-1, 1]; positive: the node moves right/up).
    eng::Vec2 getDirection() const;
    void update(float dt);

protected:
    MouseHoverScroll() = default;
    ~MouseHoverScroll();

private:
    IntrusivePtr<eng::Node> _node;
    bool _enabled = true;
    float _border = 40.f;
    float _velocity = 600.f;
    FitFunction _fit;
    bool _hasCursor = false;
    eng::Vec2 _cursor;
    eng::EventListenerMouse* _listener = nullptr;
};
