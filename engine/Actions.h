#pragma once
// The concrete actions: composites (sequence, spawn, repeat), interval actions on node properties, the frame
// animation and progress actions, and instant actions. Easing wrappers are in ActionsEase.h.
//
// Every class has a static create(...) that returns an autoreleased object (null for invalid arguments) and a
// clone(). "By" actions read the target's state when they start; move-by and jump-by follow the target's
// current position every step (they add the change since their previous step), so concurrent moves add up
// and a position set meanwhile is kept.

#include "engine/Action.h"
#include "engine/Types.h"

#include <functional>
#include <vector>

namespace eng
{

class Animation;
class ProgressTimer;
class Sprite;
class SpriteFrame;

// --- composites ---

// Runs its actions one after another; the duration is the sum. Null entries are skipped. Each action starts
// when it is reached, so it reads the target's state left by the ones before.
class Sequence : public ActionInterval
{
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... Rest> static Sequence* create(FiniteTimeAction* first, Rest*... rest)
    {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    ~Sequence() override;

    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    const std::vector<FiniteTimeAction*>& getActions() const { return _actions; }

protected:
    Sequence() = default;
    bool init(const std::vector<FiniteTimeAction*>& actions);

    std::vector<FiniteTimeAction*> _actions;
    std::vector<double> _ends; // cumulative end time of each action
    int _current = -1;         // the action in progress (started, not finished); -1 before the first
    bool _currentRunning = false;
};

// Runs its actions together, all started at once; the duration is the longest. Null entries are skipped.
class Spawn : public ActionInterval
{
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... Rest> static Spawn* create(FiniteTimeAction* first, Rest*... rest)
    {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    ~Spawn() override;

    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    const std::vector<FiniteTimeAction*>& getActions() const { return _actions; }

protected:
    Spawn() = default;
    bool init(const std::vector<FiniteTimeAction*>& actions);

    std::vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
};

// Runs an action `times` times in a row (each repetition restarts it on the target); the duration is the
// inner duration times `times`.
class Repeat : public ActionInterval
{
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;

    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* getInnerAction() const { return _inner; }
    unsigned int getTimes() const { return _times; }

protected:
    Repeat() = default;
    bool init(FiniteTimeAction* action, unsigned int times);

    FiniteTimeAction* _inner = nullptr;
    unsigned int _times = 0;
    unsigned int _completed = 0;
    bool _innerRunning = false;
};

// Repeats an action until stopped. Not a finite-time action: it has no duration and cannot go into a
// sequence or spawn. An inner action of duration 0 runs once per step.
class RepeatForever : public Action
{
public:
    static RepeatForever* create(FiniteTimeAction* action);
    ~RepeatForever() override;

    RepeatForever* clone() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    FiniteTimeAction* getInnerAction() const { return _inner; }

protected:
    RepeatForever() = default;

    FiniteTimeAction* _inner = nullptr;
    double _elapsed = 0.0; // within the current repetition
    bool _innerRunning = false;
};

class DelayTime : public ActionInterval
{
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
};

// --- position ---

class MoveBy : public ActionInterval
{
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;
    bool init(float duration, const Vec2& delta);

    Vec2 _delta;
    Vec2 _start;
    Vec2 _previous;
};

// Lands exactly on the point: unlike MoveBy it sets the position outright every step.
class MoveTo : public MoveBy
{
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveTo() = default;
    Vec2 _end;
};

// Parabolic hops: `jumps` arcs of `height` while moving by `delta` (follows the current position like
// MoveBy).
class JumpBy : public ActionInterval
{
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    JumpBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy() = default;
    bool init(float duration, const Vec2& delta, float height, int jumps);

    Vec2 _delta;
    float _height = 0.f;
    int _jumps = 0;
    Vec2 _start;
    Vec2 _previous;
};

// Lands exactly on the point (sets the position outright every step).
class JumpTo : public JumpBy
{
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    JumpTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpTo() = default;
    Vec2 _end;
};

// --- scale, rotation, skew ---

class ScaleTo : public ActionInterval
{
public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;
    bool init(float duration, float scaleX, float scaleY);

    float _endX = 1.f, _endY = 1.f;
    float _startX = 1.f, _startY = 1.f;
    float _deltaX = 0.f, _deltaY = 0.f;
};

// Multiplies the starting scale by the factors.
class ScaleBy : public ScaleTo
{
public:
    static ScaleBy* create(float duration, float factor) { return create(duration, factor, factor); }
    static ScaleBy* create(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
};

// Turns the shortest way to the angle (exactly 180 degrees away turns clockwise) and ends exactly on it.
class RotateTo : public ActionInterval
{
public:
    static RotateTo* create(float duration, float angle);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo() = default;
    float _end = 0.f;
    float _start = 0.f;
    float _delta = 0.f;
};

class RotateBy : public ActionInterval
{
public:
    static RotateBy* create(float duration, float angle);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;
    float _angle = 0.f;
    float _start = 0.f;
};

class SkewTo : public ActionInterval
{
public:
    static SkewTo* create(float duration, float skewX, float skewY);
    SkewTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    SkewTo() = default;
    bool init(float duration, float skewX, float skewY);

    float _endX = 0.f, _endY = 0.f;
    float _startX = 0.f, _startY = 0.f;
    float _deltaX = 0.f, _deltaY = 0.f;
};

class SkewBy : public SkewTo
{
public:
    static SkewBy* create(float duration, float deltaX, float deltaY);
    SkewBy* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    SkewBy() = default;
};

// --- visibility, opacity, colour ---

// Toggles visibility `times` times per run: in each of the `times` slices the node is hidden in the first
// half and shown in the second. Restores the visibility the node had at the start when stopped or finished.
class Blink : public ActionInterval
{
public:
    static Blink* create(float duration, int times);
    Blink* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Blink() = default;
    int _times = 0;
    bool _originalVisible = true;
};

class FadeTo : public ActionInterval
{
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo() = default;
    bool init(float duration, uint8_t opacity);

    uint8_t _to = 255;
    uint8_t _from = 255;
};

class FadeIn : public FadeTo
{
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;

protected:
    FadeIn() = default;
};

class FadeOut : public FadeTo
{
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;

protected:
    FadeOut() = default;
};

class TintTo : public ActionInterval
{
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintTo() = default;
    Color3B _to;
    Color3B _from;
};

// Adds signed deltas to the starting colour; each channel is clamped to 0..255.
class TintBy : public ActionInterval
{
public:
    static TintBy* create(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB);
    TintBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintBy() = default;
    int16_t _deltaR = 0, _deltaG = 0, _deltaB = 0;
    Color3B _from;
};

// --- frames and progress ---

// Shows the animation's frames on the target sprite, each for the animation's delay per frame, as many loops
// as the animation says. With restoreOriginalFrame the sprite gets back the frame it had at the start when
// the action stops. A target that is not a sprite is logged and left alone.
class Animate : public ActionInterval
{
public:
    static Animate* create(Animation* animation);
    ~Animate() override;

    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    Animation* getAnimation() const { return _animation; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    bool isRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    // Index of the frame shown last in this run (-1 before the first).
    int getCurrentFrameIndex() const { return _currentFrame; }

protected:
    Animate() = default;

    Animation* _animation = nullptr;
    bool _restoreOriginalFrame = false;
    Sprite* _sprite = nullptr;
    SpriteFrame* _originalFrame = nullptr; // retained while running
    int _currentFrame = -1;
};

// Runs a progress timer's percentage to a value, from its value at the start. A target that is not a progress
// timer is logged and left alone.
class ProgressTo : public ActionInterval
{
public:
    static ProgressTo* create(float duration, float percent);
    ProgressTo* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    ProgressTo() = default;
    ProgressTimer* _timer = nullptr;
    float _to = 0.f;
    float _from = 0.f;
};

// Runs a progress timer's percentage from one value to another.
class ProgressFromTo : public ProgressTo
{
public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    ProgressFromTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    ProgressFromTo() = default;
    float _fixedFrom = 0.f;
};

// --- instant actions ---

class Show : public ActionInstant
{
public:
    static Show* create();
    Show* clone() const override;
    void update(float t) override;
};

class Hide : public ActionInstant
{
public:
    static Hide* create();
    Hide* clone() const override;
    void update(float t) override;
};

class ToggleVisibility : public ActionInstant
{
public:
    static ToggleVisibility* create();
    ToggleVisibility* clone() const override;
    void update(float t) override;
};

// Removes the target from its parent (with clean-up by default, which stops the target's actions).
class RemoveSelf : public ActionInstant
{
public:
    static RemoveSelf* create(bool cleanup = true);
    RemoveSelf* clone() const override;
    void update(float t) override;

protected:
    bool _cleanup = true;
};

// Calls a function when reached; run alone, on the next action step.
class CallFunc : public ActionInstant
{
public:
    static CallFunc* create(std::function<void()> function);
    CallFunc* clone() const override;
    void update(float t) override;

protected:
    std::function<void()> _function;
};

} // namespace eng
