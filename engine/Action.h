#pragma once
// Actions: timed changes of a node, run by the action manager once per fixed step.
//
// Life of a run: the manager calls startWithTarget, then step(dt) every step until isDone(), then stop().
// step() turns time into the normalised time t in [0, 1] and calls update(t); composite actions drive their
// children through update(t) alone, so an action's visible effect belongs in update(). An action started
// between two steps counts the whole dt of its first step, so a 1 s action over steps of 1/60 s finishes on
// the 60th step. Actions are run on one target at a time; every run of a prototype uses a clone().

#include "engine/Ref.h"

namespace eng
{

class Node;

class Action : public Ref
{
public:
    static constexpr int INVALID_TAG = -1;

    // A deep copy with the same parameters and tag, not started.
    virtual Action* clone() const = 0;

    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    // Ends the run; the target is forgotten (the original target stays readable).
    virtual void stop();
    virtual void step(float dt) {}
    virtual void update(float t) {}
    virtual bool isFiniteTime() const { return false; }

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }

    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;
    // Copies what every clone shares (the tag).
    void copyBaseTo(Action* copy) const { copy->_tag = _tag; }

    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

// An action with a known duration in seconds.
class FiniteTimeAction : public Action
{
public:
    FiniteTimeAction* clone() const override = 0;
    bool isFiniteTime() const override { return true; }
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

protected:
    FiniteTimeAction() = default;
    float _duration = 0.f;
};

// Base of every action that runs over time. Subclasses override update(t) (and startWithTarget to read the
// target's starting state); a duration of 0 completes on its first step with update(1).
class ActionInterval : public FiniteTimeAction
{
public:
    ActionInterval* clone() const override = 0;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    // Seconds run since the start (may pass the duration by the last step's overshoot).
    float getElapsed() const { return static_cast<float>(_elapsed); }
    double getElapsedExact() const { return _elapsed; }

protected:
    ActionInterval() = default;
    bool initWithDuration(float duration);

    double _elapsed = 0.0;
    bool _firstTick = true;
};

// Happens at once when reached: on the first step when run alone, at its place in a sequence.
class ActionInstant : public FiniteTimeAction
{
public:
    ActionInstant* clone() const override = 0;
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInstant() = default;
    bool _done = false;
};

// Tolerance of time comparisons: float step times summed against float durations.
inline constexpr double kActionTimeEpsilon = 1e-6;

} // namespace eng
