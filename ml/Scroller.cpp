/*
 * Turns touches and wheel steps into a target scale and position, which update() applies to the
 * node each frame. The input handlers go through setScroll, which fits the scale first because the
 * position limits depend on it. _touchState, _touch1 and _touch2 form one state and must change
 * together. _moved lasts until the next gesture's first finger goes down, so the owner can still
 * read it when the touches end.
 */
#include "ml/Scroller.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"

#include <algorithm>
#include <cmath>

namespace
{

eng::EventDispatcher* dispatcher()
{
    return eng::Director::getInstance()->getEventDispatcher();
}

// The lower limit of the scale along one axis: the scale at which the content fills the visible length.
float fillScale(float visible, float content, float visibleScale)
{
    // With 1000 visible, 2000 of content and a visible scale of 1 the result is 0.5; empty content
    // gives 1 instead of a division by zero.
    const float denominator = content * visibleScale;
    return denominator > 0.f ? visible / denominator : 1.f;
}

// Here limit is the visible length minus the scaled content length. With 1000 visible and 1500 of
// content it is -500, so the value stays within -500 to 0; with 600 of content it is 400 and the
// result is 200 whatever the value.
float clampAxis(float value, float limit)
{
    // limit >= 0: the content is smaller than the view and sits in the middle.
    if (limit >= 0.f) return limit / 2.f;
    return std::min(0.f, std::max(limit, value));
}

} // namespace

IntrusivePtr<Scroller> Scroller::create()
{
    auto scroller = make_intrusive<Scroller>();
    if (!scroller->init()) scroller.reset(nullptr);
    return scroller;
}

Scroller::Scroller() = default;

Scroller::~Scroller()
{
    if (_mouseListener)
    {
        dispatcher()->removeEventListener(_mouseListener);
        _mouseListener->release();
    }
}

bool Scroller::init()
{
    if (!eng::Layer::init()) return false;
    _visibleSize = eng::Director::getInstance()->getVisibleSize();
    _mouseListener = eng::EventListenerMouse::create();
    // The raw pointer needs a reference of its own, which the destructor releases.
    _mouseListener->retain();
    _mouseListener->onMouseScroll = [this](eng::EventMouse* event)
    {
        if (isVisibleInHierarchy()) mouseWheel(event->getScrollY(), event->getLocation());
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(_mouseListener, this);
    return true;
}

void Scroller::setContent(const eng::Size& size)
{
    setContentSize(size);
}

void Scroller::setContentSize(const eng::Size& size)
{
    eng::Layer::setContentSize(size);
    _contentSizePoints = size;
}

float Scroller::fitScale(float scale) const
{
    // The larger axis scale makes the content fill both axes: 0.5 for the width and 0.6 for the
    // height give 0.6. The maximum is applied last and wins if it is lower.
    const float lower =
        std::max(fillScale(_visibleSize.width, _contentSizePoints.width, _visibleSizeScale),
                 fillScale(_visibleSize.height, _contentSizePoints.height, _visibleSizeScale));
    return std::min(std::max(scale, lower), _maxScale);
}

eng::Vec2 Scroller::fitPosition(const eng::Vec2& position, float scale) const
{
    float k = scale;
    for (const eng::Node* ancestor = getParent(); ancestor; ancestor = ancestor->getParent())
        k *= std::fabs(ancestor->getScaleX());
    const float dx = _visibleSize.width * _lowerScaleFactor - _contentSizePoints.width * k;
    const float dy = _visibleSize.height * _lowerScaleFactor - _contentSizePoints.height * k;
    return eng::Vec2(clampAxis(position.x, dx), clampAxis(position.y, dy));
}

// The offset from the anchor grows by next / _scale. With scale 1, next 2, anchor 100 and position
// 0 the new position is -100, so content point 100 stays at 100. At an edge the fit may still
// shift it.
void Scroller::setScroll(float scale, const eng::Vec2& anchor)
{
    const float next = fitScale(scale);
    eng::Vec2 position = _scrollPosition;
    // A zero scale has no point to keep; the position is only fitted then.
    if (_scale != 0.f) position = (position - anchor) / _scale * next + anchor;
    // _scale still holds the old value here, so the new one is passed explicitly.
    _scrollPosition = fitPosition(position, next);
    _scale = next;
}

eng::Vec2 Scroller::toParentSpace(const eng::Vec2& world) const
{
    return getParent() ? getParent()->convertToNodeSpace(world) : world;
}

bool Scroller::touchesBegan(const std::vector<eng::Touch*>& touches, eng::Event*)
{
    for (eng::Touch* touch : touches)
    {
        if (!touch) continue;
        if (_touchState == 0)
        {
            _touch1 = touch;
            _touch1Start = touch->getLocation();
            _touchState = 1;
            _moved = false;
            _scrollPositionAtStart = _scrollPosition;
        }
        else if (_touchState == 1 && touch->getId() != _touch1->getId())
        {
            _touch2 = touch;
            _touch2Start = touch->getLocation();
            _touchState = 2;
            _distance = _distanceStart = _touch1->getLocation().distance(_touch2->getLocation());
        }
    }
    return _moved;
}

bool Scroller::touchesMoved(const std::vector<eng::Touch*>& touches, eng::Event*)
{
    if (_touchState == 1)
    {
        for (eng::Touch* touch : touches)
        {
            if (!touch || touch->getId() != _touch1->getId()) continue;
            _scrollPosition = _scrollPosition + toParentSpace(touch->getLocation()) -
                              toParentSpace(touch->getPreviousLocation());
            // With the position as its own anchor the zoom term cancels out, so the panned
            // position is only fitted.
            setScroll(_scale, _scrollPosition);
            // Measured after fitting, so pushing a map against its edge does not count as a drag.
            if (_scrollPosition.distance(_scrollPositionAtStart) > kMoveThreshold) _moved = true;
        }
    }
    else if (_touchState == 2)
    {
        ENG_ASSERT_MSG(_touch1 && _touch2, "_touch1 && _touch2");
        const bool pinchMoved = std::any_of(
            touches.begin(), touches.end(),
            [this](const eng::Touch* touch)
            { return touch && (touch->getId() == _touch1->getId() || touch->getId() == _touch2->getId()); });
        if (!pinchMoved) return _moved;
        const eng::Vec2 a = _touch1->getLocation();
        const eng::Vec2 b = _touch2->getLocation();
        const float distance = a.distance(b);
        const float ratio = _distance == 0.f ? 0.f : distance / _distance;
        if (_zoomEnabled) setScroll(_scale * ratio, toParentSpace((a + b) / 2.f));
        // Ratios run from step to step: distances of 200, 300 and 330 give 1.5 and then 1.1. The
        // threshold below uses the distance at the start instead.
        _distance = distance;
        if (std::fabs(distance - _distanceStart) > kMoveThreshold) _moved = true;
    }
    return _moved;
}

bool Scroller::endTouch(const eng::Touch* touch)
{
    if (!touch) return false;
    if (_touchState == 2)
    {
        if (touch->getId() == _touch1->getId())
        {
            // The remaining finger becomes the first, and panning goes on without a jump because
            // each step uses that touch's own previous location.
            _touch1 = _touch2;
            _touch1Start = _touch2Start;
        }
        else if (touch->getId() != _touch2->getId())
            return false;
        _touch2.reset(nullptr);
        _touchState = 1;
        return true;
    }
    if (_touchState == 1 && touch->getId() == _touch1->getId())
    {
        _touch1.reset(nullptr);
        _touchState = 0;
        return true;
    }
    return false;
}

bool Scroller::touchesEnded(const std::vector<eng::Touch*>& touches, eng::Event*)
{
    for (eng::Touch* touch : touches)
        endTouch(touch);
    return _moved;
}

bool Scroller::touchesCancelled(const std::vector<eng::Touch*>& touches, eng::Event* event)
{
    return touchesEnded(touches, event);
}

void Scroller::mouseWheel(float steps, const eng::Vec2& cursor)
{
    if (!_zoomEnabled) return;
    setScroll(_scale + steps * kWheelZoomStep, toParentSpace(cursor));
}

void Scroller::update(float)
{
    // The position is fitted again because setScrollPosition stores it raw and an ancestor's scale
    // can change between frames.
    setScale(_scale);
    setPosition(fitPosition(_scrollPosition));
}

void Scroller::resetTouches()
{
    _touchState = 0;
    _touch1.reset(nullptr);
    _touch2.reset(nullptr);
    _distance = _distanceStart = 0.f;
}

void Scroller::onEnter()
{
    eng::Layer::onEnter();
    scheduleUpdate();
    setScroll(_scale, _scrollPosition);
    // Placed now, not at the first update: a scene that opens paused (an online board waiting for its
    // opponent) is drawn before any update runs.
    setScale(_scale);
    setPosition(fitPosition(_scrollPosition));
    resetTouches();
}

void Scroller::onExit()
{
    resetTouches();
    eng::Layer::onExit();
}
