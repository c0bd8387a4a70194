#pragma once
// The pan-and-zoom container of the battle map.
//
// The owner feeds it touches (touchesBegan ... touchesCancelled, each answering whether the gesture has moved
// far enough to count as a drag rather than a tap). One finger pans; two fingers pinch about their midpoint
// when zoom is enabled; the mouse wheel zooms about the cursor. Every frame the node takes the scroll scale
// and the scroll position fitted into the visible area: a map smaller than the visible area is centred, a
// larger one never shows past its edges, and the scale stays between the scale at which the map fills the
// visible area and the maximum. Positions are in the parent's space; the content lies from the position to
// position + content size × scale.

#include "ml/IntrusivePtr.h"

#include "engine/Layer.h"
#include "engine/Touch.h"

#include <vector>

namespace eng
{
class EventListenerMouse;
}

class Scroller : public eng::Layer
{
public:
    // Distance (points) past which a pan or a pinch counts as moved.
    static constexpr float kMoveThreshold = 50.f;
    // Scale change per wheel step.
    static constexpr float kWheelZoomStep = 0.2f;

    static IntrusivePtr<Scroller> create();
    Scroller();
    ~Scroller() override;
    bool init() override;

    void setVisibled(const eng::Size& size) { _visibleSize = size; }
    const eng::Size& getVisibled() const { return _visibleSize; }
    // The map's size at scale 1; the node's content size follows it.
    void setContent(const eng::Size& size);
    const eng::Size& getContent() const { return _contentSizePoints; }
    void setContentSize(const eng::Size& size) override;
    void setMaxScale(float scale) { _maxScale = scale; }
    float getMaxScale() const { return _maxScale; }
    // Multiplies the visible size in the position limits.
    void setLowerScaleFactor(float factor) { _lowerScaleFactor = factor; }
    float getLowerScaleFactor() const { return _lowerScaleFactor; }
    // The scale as given; it is fitted at the next setScroll.
    void setScrollScale(float scale) { _scale = scale; }
    float getScrollScale() const { return _scale; }
    // Zooms to `scale` (fitted) keeping `anchor` (parent space) where it is on screen.
    void setScroll(float scale, const eng::Vec2& anchor);
    void setScrollPosition(const eng::Vec2& position) { _scrollPosition = position; }
    const eng::Vec2& getScrollPosition() const { return _scrollPosition; }
    // Zoom by pinch and wheel.
    void enableScroller(bool enabled) { _zoomEnabled = enabled; }
    bool isScrollerEnabled() const { return _zoomEnabled; }
    void setVisibledSizeScale(float scale) { _visibleSizeScale = scale; }
    float getVisibledSizeScale() const { return _visibleSizeScale; }

    eng::Vec2 fitPosition(const eng::Vec2& position) const { return fitPosition(position, _scale); }
    eng::Vec2 fitPosition(const eng::Vec2& position, float scale) const;
    float fitScale(float scale) const;

    bool touchesBegan(const std::vector<eng::Touch*>& touches, eng::Event* event = nullptr);
    bool touchesMoved(const std::vector<eng::Touch*>& touches, eng::Event* event = nullptr);
    bool touchesEnded(const std::vector<eng::Touch*>& touches, eng::Event* event = nullptr);
    bool touchesCancelled(const std::vector<eng::Touch*>& touches, eng::Event* event = nullptr);
    // 0 none, 1 one finger, 2 two fingers.
    int getTouchState() const { return _touchState; }
    bool isMoved() const { return _moved; }

    // Wheel steps away from the user zoom in, about `cursor` (world points).
    void mouseWheel(float steps, const eng::Vec2& cursor);

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

protected:
    void resetTouches();
    eng::Vec2 toParentSpace(const eng::Vec2& world) const;
    bool endTouch(const eng::Touch* touch);

    int _touchState = 0;
    bool _moved = false;
    IntrusivePtr<eng::Touch> _touch1;
    IntrusivePtr<eng::Touch> _touch2;
    eng::Vec2 _touch1Start;
    eng::Vec2 _touch2Start;
    float _distance = 0.f;
    float _distanceStart = 0.f;
    eng::Size _visibleSize;
    eng::Size _contentSizePoints;
    float _maxScale = 2.f;
    float _lowerScaleFactor = 1.f;
    eng::Vec2 _scrollPositionAtStart;
    eng::Vec2 _scrollPosition;
    float _scale = 1.f;
    bool _zoomEnabled = false;
    float _visibleSizeScale = 1.f;
    eng::EventListenerMouse* _mouseListener = nullptr;
};
