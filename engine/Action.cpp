/*
 * Keeps the clock of a running action: starting resets it, each step adds time and passes update()
 * a fraction, and isDone() reads what the step left.
 */
#include "engine/Action.h"

#include <algorithm>

namespace eng
{

void Action::startWithTarget(Node* target)
{
    _target = target;
    _originalTarget = target;
}

void Action::stop()
{
    _target = nullptr;
}

bool ActionInterval::initWithDuration(float duration)
{
    _duration = std::max(duration, 0.f);
    _elapsed = 0.0;
    _firstTick = true;
    return true;
}

bool ActionInterval::isDone() const
{
    // Without the first-tick test a duration of 0 would be done before update(1) had run.
    return !_firstTick && _elapsed + kActionTimeEpsilon >= _duration;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    if (_firstTick)
    {
        _firstTick = false;
        _elapsed = 0.0;
    }
    _elapsed += std::max(dt, 0.f);
    if (_elapsed + kActionTimeEpsilon >= _duration)
    {
        // Exactly 1, whatever the overshoot; returning here also keeps a zero duration out of the
        // division.
        update(1.f);
        return;
    }
    update(static_cast<float>(std::clamp(_elapsed / _duration, 0.0, 1.0)));
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float dt)
{
    _done = true;
    update(1.f);
}

} // namespace eng
