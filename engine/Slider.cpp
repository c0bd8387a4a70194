/*
 * Turns touches into an integer percent and draws that percent as a ball position and a progress
 * fill. Part setters go through updateLayout, which sizes and centres everything and ends in
 * updateBall; changes of percent, enabled or pressed state need only updateBall. Touches arrive
 * through a listener created in init, pass through percentFromTouch and reach the callbacks
 * through fire. The _pressed flag ties the touch methods together: once it is cleared, later
 * reports of the same touch do nothing. The setters use the nodes made in init, so init has to run
 * first.
 */
#include "engine/Slider.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"

#include <algorithm>
#include <cmath>

namespace eng
{

namespace
{
// An empty name means the part is not wanted and gives null without a log entry. A null result,
// passed on to a setter, removes the part.
Sprite* spriteFromFile(const std::string& file, const char* part)
{
    if (file.empty()) return nullptr;
    Sprite* sprite = Sprite::create(file);
    if (!sprite)
        log("Slider: %s image [%s] could not be loaded; the slider goes without it", part, file.c_str());
    return sprite;
}
} // namespace

Slider::Slider()
{
    _anchorPoint = Vec2(0.5f, 0.5f);
    _cascadeColorEnabled = true;
    _cascadeOpacityEnabled = true;
}

Slider* Slider::create()
{
    auto* slider = new Slider();
    slider->init();
    return autoreleased(slider);
}

Slider* Slider::create(const std::string& barFile, const std::string& progressFile,
                       const std::string& ballNormal, const std::string& ballPressed,
                       const std::string& ballDisabled)
{
    Slider* slider = create();
    slider->loadBarTexture(barFile);
    slider->loadProgressBarTexture(progressFile);
    slider->loadSlidBallTextures(ballNormal, ballPressed, ballDisabled);
    return slider;
}

bool Slider::init()
{
    _progress = ProgressTimer::create();
    _progress->setType(ProgressTimer::Type::BAR);
    // A midpoint on the left edge and a change rate along x alone make the fill grow rightwards at
    // full height.
    _progress->setMidpoint(Vec2(0.f, 0.5f));
    _progress->setBarChangeRate(Vec2(1.f, 0.f));
    addChild(_progress, 1);
    // A plain node carries the three ball images, so one setPosition moves them together.
    _ball = Node::create();
    _ball->setAnchorPoint(Vec2(0.5f, 0.5f));
    // This node stands between the slider and the ball images, so it has to cascade too, or the
    // slider's colour and opacity would stop here.
    _ball->setCascadeColorEnabled(true);
    _ball->setCascadeOpacityEnabled(true);
    addChild(_ball, 2);

    _touchListener = EventListenerTouchOneByOne::create();
    // The slider's own reference, given back in the destructor; onTouchBegan and the destructor
    // use the pointer directly.
    _touchListener->retain();
    _touchListener->setSwallowTouches(true);
    // The lambdas capture a raw this, so the listener must not outlive the slider in the
    // dispatcher. The handlers are virtual, so overrides are reached as well.
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener,
                                                                                          this);
    updateLayout();
    return true;
}

// Unregisters the listener before releasing it, since its callbacks point at this slider. The null
// test covers a slider whose init never ran.
Slider::~Slider()
{
    if (_touchListener)
    {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener->release();
    }
}

// The slot takes no reference of its own; the part lives on as a child of parent. Setting the same
// sprite again returns early, because removing it first could destroy the sprite about to be
// added.
void Slider::replacePart(Sprite*& slot, Sprite* sprite, Node* parent, int z)
{
    if (sprite == slot) return;
    if (slot) parent->removeChild(slot, true);
    slot = sprite;
    if (sprite)
    {
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        parent->addChild(sprite, z);
    }
}

void Slider::setBarSprite(Sprite* sprite)
{
    replacePart(_bar, sprite, this, 0);
    updateLayout();
}

void Slider::setProgressBarSprite(Sprite* sprite)
{
    _progress->setSprite(sprite);
    updateLayout();
}

void Slider::setBallNormalSprite(Sprite* sprite)
{
    replacePart(_ballNormal, sprite, _ball, 0);
    updateLayout();
}

void Slider::setBallPressedSprite(Sprite* sprite)
{
    replacePart(_ballPressed, sprite, _ball, 0);
    updateLayout();
}

void Slider::setBallDisabledSprite(Sprite* sprite)
{
    replacePart(_ballDisabled, sprite, _ball, 0);
    updateLayout();
}

void Slider::loadBarTexture(const std::string& file)
{
    setBarSprite(spriteFromFile(file, "bar"));
}

void Slider::loadProgressBarTexture(const std::string& file)
{
    setProgressBarSprite(spriteFromFile(file, "progress bar"));
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled)
{
    setBallNormalSprite(spriteFromFile(normal, "ball"));
    setBallPressedSprite(spriteFromFile(pressed, "pressed ball"));
    setBallDisabledSprite(spriteFromFile(disabled, "disabled ball"));
}

// A bar of 200 × 20 puts bar and progress bar at (100, 10). All ball images are centred on the
// normal image's size, so a larger pressed image spreads evenly around the same point.
void Slider::updateLayout()
{
    Size size = _bar ? _bar->getContentSize() : _progress->getContentSize();
    setContentSize(size);
    Vec2 centre(size.width / 2.f, size.height / 2.f);
    if (_bar) _bar->setPosition(centre);
    _progress->setPosition(centre);
    Size ballSize = _ballNormal ? _ballNormal->getContentSize() : Size::ZERO;
    _ball->setContentSize(ballSize);
    for (Sprite* s : {_ballNormal, _ballPressed, _ballDisabled})
        if (s) s->setPosition(Vec2(ballSize.width / 2.f, ballSize.height / 2.f));
    updateBall();
}

void Slider::updateBall()
{
    // For 30 of 120 on a width of 200 the fraction is 0.25: ball at x = 50, fill at 25.
    // setMaxPercent keeps the divisor at 1 or more.
    float fraction = static_cast<float>(_percent) / static_cast<float>(_maxPercent);
    _ball->setPosition(Vec2(_contentSize.width * fraction, _contentSize.height / 2.f));
    _progress->setPercentage(fraction * 100.f);
    // The normal image stands in for a state that has no image of its own.
    Sprite* shown = _ballNormal;
    if (!_enabled && _ballDisabled)
        shown = _ballDisabled;
    else if (_enabled && _pressed && _ballPressed)
        shown = _ballPressed;
    for (Sprite* s : {_ballNormal, _ballPressed, _ballDisabled})
        if (s) s->setVisible(s == shown);
}

void Slider::setPercent(int percent)
{
    _percent = std::min(_maxPercent, std::max(0, percent));
    updateBall();
}

// The percent is kept, not rescaled: at 50, raising the maximum from 100 to 200 moves the ball
// from the middle to a quarter, and lowering it to 40 clamps the percent to 40.
void Slider::setMaxPercent(int maxPercent)
{
    _maxPercent = std::max(1, maxPercent);
    setPercent(_percent);
}

void Slider::setEnabled(bool enabled)
{
    _enabled = enabled;
    // Ends a drag silently: later moves and the end of that touch are ignored, so neither UP nor
    // CANCEL follows.
    if (!enabled) _pressed = false;
    updateBall();
}

bool Slider::hitTest(const Vec2& worldPoint) const
{
    Vec2 local = convertToNodeSpace(worldPoint);
    if (Rect(0.f, 0.f, _contentSize.width, _contentSize.height).containsPoint(local)) return true;
    // At 0 or at the maximum half of the ball hangs over the slider's edge, so it needs its own
    // test. Its bounding box is in the slider's space, the same as local.
    return _ballNormal && _ball->getBoundingBox().containsPoint(local);
}

void Slider::fire(EventType type)
{
    retain(); // a handler may remove the slider
    if (_eventCallback)
    {
        // Called through a copy, since a handler may set a new callback and so destroy the
        // function that is running.
        auto call = _eventCallback;
        call(this, type);
    }
    if ((type == EventType::ON_PERCENTAGE_CHANGED || type == EventType::ON_SLIDEBALL_UP) && _changeCallback)
    {
        auto call = _changeCallback;
        call(this);
    }
    release();
}

// On a width of 200 with maximum 120, a touch at x = 50 gives 0.25 × 120 = 30. Touches beyond the
// ends clamp, and zero width gives 0. Moves that round to the current percent fire nothing;
// otherwise the new value is stored first, so handlers already read it.
void Slider::percentFromTouch(Touch* touch)
{
    float width = _contentSize.width;
    float fraction = width > 0.f ? convertToNodeSpace(touch->getLocation()).x / width : 0.f;
    fraction = std::min(1.f, std::max(0.f, fraction));
    int percent = static_cast<int>(std::lround(fraction * static_cast<float>(_maxPercent)));
    if (percent == _percent) return;
    setPercent(percent);
    fire(EventType::ON_PERCENTAGE_CHANGED);
}

bool Slider::onTouchBegan(Touch* touch, Event*)
{
    // A touch that ended while the slider was paused never reported its end; forget it.
    if (_pressed && _touchListener->getClaimedTouches().empty())
    {
        _pressed = false;
        updateBall();
    }
    // The _pressed test turns away a second finger while one is dragging.
    if (!_enabled || _pressed || !isVisibleInHierarchy() || !hitTest(touch->getLocation())) return false;
    _pressed = true;
    updateBall();
    // fire protects the slider only during its own call, and _pressed is read after it returns.
    retain();
    fire(EventType::ON_SLIDEBALL_DOWN);
    // The DOWN handler may have disabled the slider or taken it off the stage, which clears
    // _pressed. The touch is still claimed then, but changes nothing.
    if (_pressed) percentFromTouch(touch);
    release();
    return true;
}

void Slider::onTouchMoved(Touch* touch, Event*)
{
    if (_pressed) percentFromTouch(touch);
}

void Slider::onTouchEnded(Touch*, Event*)
{
    if (!_pressed) return;
    // Cleared before firing, so the handler sees the ball released and may disable or remove the
    // slider.
    _pressed = false;
    updateBall();
    fire(EventType::ON_SLIDEBALL_UP);
}

void Slider::onExit()
{
    // A touch in flight is dropped with the stage; the listener hears nothing more of it.
    if (_pressed)
    {
        _pressed = false;
        updateBall();
    }
    Node::onExit();
}

// The percent reached so far stays, and the change callback does not run for a cancel.
void Slider::onTouchCancelled(Touch*, Event*)
{
    if (!_pressed) return;
    _pressed = false;
    updateBall();
    fire(EventType::ON_SLIDEBALL_CANCEL);
}

} // namespace eng
