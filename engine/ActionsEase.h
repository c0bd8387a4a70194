#pragma once
// Easing: curves of normalised time and the wrappers that run an interval action along them.
//
// The curves take t in [0, 1] (clamped) and give exactly 0 at t = 0 and exactly 1 at t = 1, except the Bezier
// curve, which gives its first and last control values. Back and elastic curves leave [0, 1] in between, so
// the wrapped action overshoots. Formulas (s = 1.70158 is the back overshoot):
//   rate in t^r, out t^(1/r), in-out 0.5·(2t)^r | 1 − 0.5·(2 − 2t)^r
//   sine in 1 − cos(tπ/2), out sin(tπ/2), in-out (1 − cos(tπ))/2
//   back in t²((s + 1)t − s), out u²((s + 1)u + s) + 1 with u = t − 1; in-out uses s·1.525 on each half
//   bounce out: four parabolas of 7.5625·x² with joins at 1/2.75, 2/2.75 and 2.5/2.75; in(t) = 1 − out(1 − t)
//   elastic (period p, s = p/4) in −2^(10u)·sin((u − s)·2π/p) with u = t − 1, out 2^(−10t)·sin((t − s)·2π/p)
//   + 1, in-out: the in and out halves at half height Bezier (1 − t)³p0 + 3t(1 − t)²p1 + 3t²(1 − t)p2 + t³p3

#include "engine/Action.h"

namespace eng
{

namespace tween
{
float easeIn(float t, float rate);
float easeOut(float t, float rate);
float easeInOut(float t, float rate);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float bezier(float t, float p0, float p1, float p2, float p3);
} // namespace tween

// Runs the inner action with eased time; same duration as the inner action.
class ActionEase : public ActionInterval
{
public:
    ~ActionEase() override;
    ActionEase* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    virtual float ease(float t) const = 0;
    ActionInterval* getInnerAction() const { return _inner; }

protected:
    ActionEase() = default;
    bool initWithAction(ActionInterval* action);

    ActionInterval* _inner = nullptr;
    bool _innerRunning = false;
};

class EaseRateAction : public ActionEase
{
public:
    float getRate() const { return _rate; }

protected:
    float _rate = 2.f;
};

class EaseIn : public EaseRateAction
{
public:
    static EaseIn* create(ActionInterval* action, float rate);
    EaseIn* clone() const override;
    float ease(float t) const override { return tween::easeIn(t, _rate); }
};

class EaseOut : public EaseRateAction
{
public:
    static EaseOut* create(ActionInterval* action, float rate);
    EaseOut* clone() const override;
    float ease(float t) const override { return tween::easeOut(t, _rate); }
};

class EaseInOut : public EaseRateAction
{
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    EaseInOut* clone() const override;
    float ease(float t) const override { return tween::easeInOut(t, _rate); }
};

class EaseSineIn : public ActionEase
{
public:
    static EaseSineIn* create(ActionInterval* action);
    EaseSineIn* clone() const override;
    float ease(float t) const override { return tween::sineIn(t); }
};

class EaseSineOut : public ActionEase
{
public:
    static EaseSineOut* create(ActionInterval* action);
    EaseSineOut* clone() const override;
    float ease(float t) const override { return tween::sineOut(t); }
};

class EaseSineInOut : public ActionEase
{
public:
    static EaseSineInOut* create(ActionInterval* action);
    EaseSineInOut* clone() const override;
    float ease(float t) const override { return tween::sineInOut(t); }
};

class EaseBackIn : public ActionEase
{
public:
    static EaseBackIn* create(ActionInterval* action);
    EaseBackIn* clone() const override;
    float ease(float t) const override { return tween::backIn(t); }
};

class EaseBackOut : public ActionEase
{
public:
    static EaseBackOut* create(ActionInterval* action);
    EaseBackOut* clone() const override;
    float ease(float t) const override { return tween::backOut(t); }
};

class EaseBackInOut : public ActionEase
{
public:
    static EaseBackInOut* create(ActionInterval* action);
    EaseBackInOut* clone() const override;
    float ease(float t) const override { return tween::backInOut(t); }
};

class EaseBounceIn : public ActionEase
{
public:
    static EaseBounceIn* create(ActionInterval* action);
    EaseBounceIn* clone() const override;
    float ease(float t) const override { return tween::bounceIn(t); }
};

class EaseBounceOut : public ActionEase
{
public:
    static EaseBounceOut* create(ActionInterval* action);
    EaseBounceOut* clone() const override;
    float ease(float t) const override { return tween::bounceOut(t); }
};

class EaseBounceInOut : public ActionEase
{
public:
    static EaseBounceInOut* create(ActionInterval* action);
    EaseBounceInOut* clone() const override;
    float ease(float t) const override { return tween::bounceInOut(t); }
};

class EaseElastic : public ActionEase
{
public:
    static constexpr float DEFAULT_PERIOD = 0.3f;
    float getPeriod() const { return _period; }

protected:
    float _period = DEFAULT_PERIOD;
};

class EaseElasticIn : public EaseElastic
{
public:
    static EaseElasticIn* create(ActionInterval* action, float period = DEFAULT_PERIOD);
    EaseElasticIn* clone() const override;
    float ease(float t) const override { return tween::elasticIn(t, _period); }
};

class EaseElasticOut : public EaseElastic
{
public:
    static EaseElasticOut* create(ActionInterval* action, float period = DEFAULT_PERIOD);
    EaseElasticOut* clone() const override;
    float ease(float t) const override { return tween::elasticOut(t, _period); }
};

class EaseElasticInOut : public EaseElastic
{
public:
    static EaseElasticInOut* create(ActionInterval* action, float period = DEFAULT_PERIOD);
    EaseElasticInOut* clone() const override;
    float ease(float t) const override { return tween::elasticInOut(t, _period); }
};

// Cubic Bezier of time with four control values (p0 and p3 are the values at t = 0 and t = 1).
class EaseBezier : public ActionEase
{
public:
    static EaseBezier* create(ActionInterval* action, float p0, float p1, float p2, float p3);
    EaseBezier* clone() const override;
    float ease(float t) const override { return tween::bezier(t, _p0, _p1, _p2, _p3); }

protected:
    float _p0 = 0.f, _p1 = 0.f, _p2 = 1.f, _p3 = 1.f;
};

} // namespace eng
