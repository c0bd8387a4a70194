/*
 * Mouse-move events only store the cursor position, and the scrolling happens in the per-step
 * update, so the node keeps travelling while the mouse rests. Each step turns the stored position
 * into a signed depth per axis, scales it by velocity and time, and passes the result through a
 * clamp before moving the node. Creation registers both the listener and the update.
 */
#include "ml/MouseHoverScroll.h"

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace
{

// Fixed priority after every scene-graph listener; it only watches and never stops the event.
constexpr int kListenerPriority = 1;

// How deep (0 ... 1) the coordinate lies in the border at the low end (positive) or the high end (negative).
float edgeDepth(float value, float low, float high, float border)
{
    if (border <= 0.f || value < low || value > high) return 0.f;
    // With low 0, high 1000 and border 40, value 10 gives 0.75 and value 990 gives -0.75. Where
    // the two borders overlap, the low end wins.
    if (value < low + border) return (low + border - value) / border;
    if (value > high - border) return -(value - (high - border)) / border;
    return 0.f;
}

} // namespace

MouseHoverScroll::~MouseHoverScroll()
{
    if (_listener) _listener->release();
}

void MouseHoverScroll::onCreate()
{
    ensureListening();
}

void MouseHoverScroll::ensureListening()
{
    auto* director = eng::Director::getInstance();
    if (!_listener)
    {
        _listener = eng::EventListenerMouse::create();
        // This reference, released in the destructor, lets the same listener be registered again
        // after the dispatcher drops it.
        _listener->retain();
        _listener->onMouseMove = [this](eng::EventMouse* event) { onMouseMove(event->getLocation()); };
    }
    if (!_listener->isRegistered())
        director->getEventDispatcher()->addEventListenerWithFixedPriority(_listener, kListenerPriority);
    if (!director->getScheduler()->isUpdateScheduled(this))
        director->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0, false);
}

eng::Vec2 MouseHoverScroll::fitPosition(const eng::Node* node, const eng::Vec2& p, const eng::Size& view)
{
    if (!node) return p;
    float s = 1.f;
    for (const eng::Node* n = node; n; n = n->getParent())
        s *= std::fabs(n->getScaleX());
    const eng::Size& size = node->getContentSize();
    const float nodeScale = std::fabs(node->getScaleX());
    // Positions are in the parent's units, so the overhang is divided by the ancestors' scale
    // alone. View 1000, size 1000, node scale 0.5 and parent scale 4 give s = 2, ratio 0.25 and
    // minX = -250.
    const float ratio = s > 0.f ? nodeScale / s : 0.f;
    const float minX = (std::fabs(view.width) - std::fabs(size.width * s)) * ratio;
    const float minY = (std::fabs(view.height) - std::fabs(size.height * s)) * ratio;
    // The lower bound is applied last, so a node smaller than the view stays at that positive
    // bound whatever position is asked for.
    return eng::Vec2(std::max(std::min(p.x, 0.f), minX), std::max(std::min(p.y, 0.f), minY));
}

void MouseHoverScroll::onMouseMove(const eng::Vec2& location)
{
    _cursor = location;
    _hasCursor = true;
}

eng::Vec2 MouseHoverScroll::getDirection() const
{
    // Before the first mouse event the default cursor must not count as a real position.
    if (!_hasCursor) return eng::Vec2::ZERO;
    auto* director = eng::Director::getInstance();
    const eng::Vec2 origin = director->getVisibleOrigin();
    const eng::Size size = director->getVisibleSize();
    return eng::Vec2(edgeDepth(_cursor.x, origin.x, origin.x + size.width, _border),
                     edgeDepth(_cursor.y, origin.y, origin.y + size.height, _border));
}

void MouseHoverScroll::update(float dt)
{
    if (!_enabled || !_node || !_node->isRunning() || !_node->isVisibleInHierarchy()) return;
    // A drag moves the map itself.
    if (!eng::InputInjector::activeTouchIds().empty()) return;
    const eng::Vec2 direction = getDirection();
    if (direction == eng::Vec2::ZERO) return;
    const eng::Vec2 wanted = _node->getPosition() + direction * (_velocity * dt);
    const eng::Vec2 fitted =
        _fit ? _fit(_node.ptr(), wanted)
             : fitPosition(_node.ptr(), wanted, eng::Director::getInstance()->getVisibleSize());
    _node->setPosition(fitted);
}
