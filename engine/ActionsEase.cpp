/*
 * Eases interval actions by bending time: pure curve functions map normalised time to progress,
 * and wrapper actions feed that progress to the action they hold. Each step, the wrapper's
 * update() passes t through its class's ease(), which calls one curve, and hands the result to the
 * inner action's update(). The inner action is retained from creation to destruction. A running
 * flag, set on start and cleared on stop, limits updates and the inner stop() to the time between
 * the two. The curves keep no state, so they can also be called directly.
 */
#include "engine/ActionsEase.h"

#include "engine/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng
{

namespace tween
{

namespace
{
constexpr double kPi = std::numbers::pi;
// Makes the back curves overshoot by about 10% of the range: backIn is lowest near t = 0.42, at
// about -0.1.
constexpr double kBackOvershoot = 1.70158;

double clamp01(float t)
{
    return std::clamp(static_cast<double>(t), 0.0, 1.0);
}

double bounceOutExact(double t)
{
    constexpr double k = 7.5625;
    if (t < 1.0 / 2.75) return k * t * t;
    if (t < 2.0 / 2.75)
    {
        t -= 1.5 / 2.75;
        return k * t * t + 0.75;
    }
    if (t < 2.5 / 2.75)
    {
        t -= 2.25 / 2.75;
        return k * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return k * t * t + 0.984375;
}

// Exact endpoints keep composites (sequences under an ease) finishing on their last step.
float finish(double t, double value)
{
    // Tests the time, not the value, since a curve may pass 0 or 1 midway. Some formulas miss
    // their ends: elasticOut with period 0.3 would give about 1.0005 at t = 1.
    if (t <= 0.0) return 0.f;
    if (t >= 1.0) return 1.f;
    return static_cast<float>(value);
}
} // namespace

float easeIn(float t, float rate)
{
    double x = clamp01(t);
    // A rate of 0 or less falls back to linear; pow(x, 0) would be 1 from the start, and easeOut
    // would divide by zero.
    if (rate <= 0.f) return static_cast<float>(x);
    return finish(x, std::pow(x, static_cast<double>(rate)));
}

float easeOut(float t, float rate)
{
    double x = clamp01(t);
    if (rate <= 0.f) return static_cast<float>(x);
    return finish(x, std::pow(x, 1.0 / rate));
}

// Two mirrored halves that meet at 0.5. With rate 2, t = 0.25 gives 0.5 * 0.5^2 = 0.125 and t =
// 0.75 gives 1 - 0.5 * 0.5^2 = 0.875.
float easeInOut(float t, float rate)
{
    double x = clamp01(t);
    if (rate <= 0.f) return static_cast<float>(x);
    x *= 2.0;
    double v = x < 1.0 ? 0.5 * std::pow(x, static_cast<double>(rate)) : 1.0 - 0.5 * std::pow(2.0 - x, rate);
    // x was doubled above, so it is halved again to give finish() the real time; otherwise the
    // whole second half would return 1.
    return finish(x / 2.0, v);
}

float sineIn(float t)
{
    double x = clamp01(t);
    return finish(x, 1.0 - std::cos(x * kPi / 2.0));
}

float sineOut(float t)
{
    double x = clamp01(t);
    return finish(x, std::sin(x * kPi / 2.0));
}

float sineInOut(float t)
{
    double x = clamp01(t);
    return finish(x, 0.5 * (1.0 - std::cos(x * kPi)));
}

float backIn(float t)
{
    double x = clamp01(t);
    const double s = kBackOvershoot;
    // Negative until x passes s / (s + 1), about 0.63, so the wrapped action first moves
    // backwards; x = 0.5 gives about -0.088.
    return finish(x, x * x * ((s + 1.0) * x - s));
}

float backOut(float t)
{
    double x = clamp01(t);
    const double s = kBackOvershoot;
    double u = x - 1.0;
    return finish(x, u * u * ((s + 1.0) * u + s) + 1.0);
}

float backInOut(float t)
{
    double x = clamp01(t);
    // Each half is drawn at half height, which would halve the overshoot too; the larger s brings
    // it back to about 10% of the full range.
    const double s = kBackOvershoot * 1.525;
    double u = x * 2.0;
    double v;
    if (u < 1.0)
        v = 0.5 * (u * u * ((s + 1.0) * u - s));
    else
    {
        u -= 2.0;
        v = 0.5 * (u * u * ((s + 1.0) * u + s) + 2.0);
    }
    return finish(x, v);
}

float bounceOut(float t)
{
    double x = clamp01(t);
    return finish(x, bounceOutExact(x));
}

// bounceOut run backwards and flipped, so the small bounces come first.
float bounceIn(float t)
{
    double x = clamp01(t);
    return finish(x, 1.0 - bounceOutExact(1.0 - x));
}

float bounceInOut(float t)
{
    double x = clamp01(t);
    // Each half runs a full bounce at double speed and half height: x = 0.25 gives 0.5 * (1 -
    // 0.765625), about 0.117, and both halves reach 0.5 in the middle.
    double v =
        x < 0.5 ? 0.5 * (1.0 - bounceOutExact(1.0 - 2.0 * x)) : 0.5 * bounceOutExact(2.0 * x - 1.0) + 0.5;
    return finish(x, v);
}

namespace
{
// Guards the division by p in the elastic curves. The wrapper keeps the value it was given, so
// getPeriod() can differ from the period used here.
double validPeriod(float period)
{
    return period > 0.f ? period : EaseElastic::DEFAULT_PERIOD;
}
} // namespace

float elasticIn(float t, float period)
{
    double x = clamp01(t);
    const double p = validPeriod(period);
    // A quarter-period shift puts the sine at -1 when u = 0, so the swing ends on its full height
    // of 1.
    const double s = p / 4.0;
    double u = x - 1.0;
    return finish(x, -std::pow(2.0, 10.0 * u) * std::sin((u - s) * 2.0 * kPi / p));
}

float elasticOut(float t, float period)
{
    double x = clamp01(t);
    const double p = validPeriod(period);
    const double s = p / 4.0;
    return finish(x, std::pow(2.0, -10.0 * x) * std::sin((x - s) * 2.0 * kPi / p) + 1.0);
}

float elasticInOut(float t, float period)
{
    double x = clamp01(t);
    const double p = validPeriod(period);
    const double s = p / 4.0;
    double u = x * 2.0 - 1.0;
    // At u = 0 both branches give 0.5, so the halves join without a jump.
    double v = u < 0.0 ? -0.5 * std::pow(2.0, 10.0 * u) * std::sin((u - s) * 2.0 * kPi / p)
                       : 0.5 * std::pow(2.0, -10.0 * u) * std::sin((u - s) * 2.0 * kPi / p) + 1.0;
    return finish(x, v);
}

// Does not go through finish(): the ends are p0 and p3 themselves, so the inner action ends its
// run at time 1 only if p3 is 1.
float bezier(float t, float p0, float p1, float p2, float p3)
{
    double x = clamp01(t);
    double u = 1.0 - x;
    return static_cast<float>(u * u * u * p0 + 3.0 * x * u * u * p1 + 3.0 * x * x * u * p2 + x * x * x * p3);
}

} // namespace tween

// --- the wrapper base ---

bool ActionEase::initWithAction(ActionInterval* action)
{
    _inner = action;
    _inner->retain();
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase()
{
    if (_inner) _inner->release();
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Set before the inner start, so a stop() arriving during that call still reaches the inner
    // action.
    _innerRunning = true;
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    if (_innerRunning)
    {
        // Cleared first, so a nested or repeated stop() does not stop the inner action twice.
        _innerRunning = false;
        _inner->stop();
    }
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    // The eased value can lie outside 0..1 with the back, elastic and Bezier curves, so the inner
    // update() has to cope with extrapolated time.
    if (_innerRunning) _inner->update(ease(t));
}

namespace
{
bool checkAction(const char* name, const ActionInterval* action)
{
    if (!action) log("%s: no action to ease", name);
    return action != nullptr;
}
} // namespace

// Each wrapper: create from an action (and its curve parameter), clone with a clone of the inner action.
#define ENG_EASE_SIMPLE(Name)                                                                                \
    Name* Name::create(ActionInterval* action)                                                               \
    {                                                                                                        \
        if (!checkAction(#Name, action)) return nullptr;                                                     \
        auto* ease = new Name();                                                                             \
        ease->initWithAction(action);                                                                        \
        return autoreleased(ease);                                                                           \
    }                                                                                                        \
    Name* Name::clone() const                                                                                \
    {                                                                                                        \
        Name* copy = create(_inner->clone());                                                                \
        copyBaseTo(copy);                                                                                    \
        return copy;                                                                                         \
    }

// Each line defines create() and clone() for one class. The copy wraps a clone of the inner
// action, so that original and copy don't drive the same one.
ENG_EASE_SIMPLE(EaseSineIn)
ENG_EASE_SIMPLE(EaseSineOut)
ENG_EASE_SIMPLE(EaseSineInOut)
ENG_EASE_SIMPLE(EaseBackIn)
ENG_EASE_SIMPLE(EaseBackOut)
ENG_EASE_SIMPLE(EaseBackInOut)
ENG_EASE_SIMPLE(EaseBounceIn)
ENG_EASE_SIMPLE(EaseBounceOut)
ENG_EASE_SIMPLE(EaseBounceInOut)
#undef ENG_EASE_SIMPLE

#define ENG_EASE_ONE_PARAM(Name, member)                                                                     \
    Name* Name::create(ActionInterval* action, float value)                                                  \
    {                                                                                                        \
        if (!checkAction(#Name, action)) return nullptr;                                                     \
        auto* ease = new Name();                                                                             \
        ease->initWithAction(action);                                                                        \
        ease->member = value;                                                                                \
        return autoreleased(ease);                                                                           \
    }                                                                                                        \
    Name* Name::clone() const                                                                                \
    {                                                                                                        \
        Name* copy = create(_inner->clone(), member);                                                        \
        copyBaseTo(copy);                                                                                    \
        return copy;                                                                                         \
    }

ENG_EASE_ONE_PARAM(EaseIn, _rate)
ENG_EASE_ONE_PARAM(EaseOut, _rate)
ENG_EASE_ONE_PARAM(EaseInOut, _rate)
ENG_EASE_ONE_PARAM(EaseElasticIn, _period)
ENG_EASE_ONE_PARAM(EaseElasticOut, _period)
ENG_EASE_ONE_PARAM(EaseElasticInOut, _period)
#undef ENG_EASE_ONE_PARAM

EaseBezier* EaseBezier::create(ActionInterval* action, float p0, float p1, float p2, float p3)
{
    if (!checkAction("EaseBezier", action)) return nullptr;
    auto* ease = new EaseBezier();
    ease->initWithAction(action);
    // The control values are stored as given, without range checks; values outside 0..1 can make
    // the curve overshoot.
    ease->_p0 = p0;
    ease->_p1 = p1;
    ease->_p2 = p2;
    ease->_p3 = p3;
    return autoreleased(ease);
}

EaseBezier* EaseBezier::clone() const
{
    EaseBezier* copy = create(_inner->clone(), _p0, _p1, _p2, _p3);
    copyBaseTo(copy);
    return copy;
}

} // namespace eng
