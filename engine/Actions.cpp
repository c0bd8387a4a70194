/*
 * Implements the actions that change a node over time and the containers that combine them. A run
 * begins with startWithTarget, which captures the target's current state, continues with
 * update(t), where t is the progress and 1 means finished, and ends with stop. Sequence, Spawn and
 * Repeat turn their own t back into seconds and hand children a progress of their own, while
 * RepeatForever counts seconds itself in step. Because a child can stop its container or remove
 * the target, containers compare _target with a local copy after calling a child. The create
 * functions return autoreleased objects, and containers retain their children until destroyed.
 */
#include "engine/Actions.h"

#include "engine/Animation.h"
#include "engine/Diagnostics.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

#include <algorithm>
#include <cmath>

namespace eng
{

namespace
{

// A repetition far shorter than the step repeats many times per step; beyond this the rest of the step is
// dropped.
constexpr int kMaxRepeatsPerStep = 1000;

// The difference is taken in double because the target value may be smaller than the start. From
// 200 to 100 at 0.25 gives 175.
uint8_t lerpByte(uint8_t from, uint8_t to, float t)
{
    double v = from + (static_cast<double>(to) - from) * t;
    // Progress outside 0..1 could leave the byte range, and an unclamped cast would wrap around
    // instead of stopping at 0 or 255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The delta is signed and may push past either end: 200 plus 100 gives 250 at half time and 255,
// not 300, at the end.
uint8_t addByte(uint8_t from, int16_t delta, float t)
{
    double v = from + static_cast<double>(delta) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void retainAll(const std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions)
        a->retain();
}

void releaseAll(const std::vector<FiniteTimeAction*>& actions)
{
    for (FiniteTimeAction* a : actions)
        a->release();
}

// Copies the children themselves, because an action holds the state of its run and two containers
// must not drive the same one. The list holds no references of its own; the container built from
// it retains the copies.
std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& actions)
{
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(actions.size());
    for (const FiniteTimeAction* a : actions)
        copies.push_back(a->clone());
    return copies;
}

} // namespace

// --- Sequence ---

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* seq = new Sequence();
    seq->init(actions);
    return autoreleased(seq);
}

// _ends[i] is the second at which child i finishes: durations 1, 0 and 2 give 1, 1 and 3. Skipping
// null entries in one place keeps _actions and _ends the same length, which update relies on when
// indexing both.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions)
{
    double total = 0.0;
    for (FiniteTimeAction* a : actions)
    {
        if (!a) continue;
        _actions.push_back(a);
        total += a->getDuration();
        _ends.push_back(total);
    }
    // Retains the filtered list, so the destructor's releases match one for one. An action listed
    // twice is retained twice.
    retainAll(_actions);
    return initWithDuration(static_cast<float>(total));
}

Sequence::~Sequence()
{
    releaseAll(_actions);
}

Sequence* Sequence::clone() const
{
    Sequence* copy = create(cloneAll(_actions));
    copyBaseTo(copy);
    return copy;
}

// No child starts here. The first update starts the first one, and each later child reads the
// target's state when its turn comes, so a MoveTo in second place measures from where the first
// child left the node.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _current = -1;
    _currentRunning = false;
}

void Sequence::stop()
{
    // At most one child is running. Earlier ones were stopped in update and later ones were never
    // started.
    if (_currentRunning)
    {
        // Cleared before the call, so a nested stop() coming from the child does not stop it a
        // second time.
        _currentRunning = false;
        _actions[static_cast<size_t>(_current)]->stop();
    }
    ActionInterval::stop();
}

// With children of 1 and 2 seconds, a first step reaching t = 0.5 means 1.5 seconds: child 0
// starts, gets update(1) and stops, then child 1 starts and gets update(0.25), since 0.5 of its 2
// seconds have passed.
void Sequence::update(float t)
{
    Node* const target = _target;
    if (!target) return;
    const int count = static_cast<int>(_actions.size());
    // At the end the children are finished by this flag and not by comparing times, so rounding in
    // t * _duration cannot leave the last one unfinished.
    const bool final = t >= 1.f;
    const double now = static_cast<double>(t) * _duration;
    // Each child runs start, update(s), update(1) and stop exactly once, even when one step passes several.
    // A child may stop this sequence (removing the target does); then the loop ends at once.
    while (true)
    {
        if (_currentRunning)
        {
            FiniteTimeAction* a = _actions[static_cast<size_t>(_current)];
            const double start = _current == 0 ? 0.0 : _ends[static_cast<size_t>(_current - 1)];
            const double end = _ends[static_cast<size_t>(_current)];
            // A zero-length child has end equal to start. It skips this branch, which also avoids
            // a division by zero, and goes straight to update(1).
            if (!final && end > start && now + kActionTimeEpsilon < end)
            {
                a->update(static_cast<float>((now - start) / (end - start)));
                return;
            }
            a->update(1.f);
            // If the child stopped this sequence, stop() has already cleared the flag and stopped
            // the child, so going on would stop it twice. The flag also catches a sequence that
            // was restarted on the same target.
            if (_target != target || !_currentRunning) return;
            _currentRunning = false;
            a->stop();
            if (_target != target) return;
        }
        if (_current + 1 >= count) return;
        ++_current;
        _currentRunning = true;
        _actions[static_cast<size_t>(_current)]->startWithTarget(target);
        if (_target != target) return;
    }
}

// --- Spawn ---

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* spawn = new Spawn();
    spawn->init(actions);
    return autoreleased(spawn);
}

// The children run side by side, so the longest one sets the duration. An empty list gives 0.
bool Spawn::init(const std::vector<FiniteTimeAction*>& actions)
{
    float longest = 0.f;
    for (FiniteTimeAction* a : actions)
    {
        if (!a) continue;
        _actions.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    retainAll(_actions);
    // Marked finished until a start, so stop() on a spawn that never ran touches no child.
    _finished.assign(_actions.size(), true);
    return initWithDuration(longest);
}

Spawn::~Spawn()
{
    releaseAll(_actions);
}

Spawn* Spawn::clone() const
{
    Spawn* copy = create(cloneAll(_actions));
    copyBaseTo(copy);
    return copy;
}

// Unlike Sequence, the children start right here in list order, so they capture the target's state
// before any of them has been updated.
void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (FiniteTimeAction* a : _actions)
    {
        a->startWithTarget(target);
        if (_target != target) return;
    }
}

void Spawn::stop()
{
    for (size_t i = 0; i < _actions.size(); ++i)
        if (!_finished[i])
        {
            // Set before the call, so a nested stop() skips this child.
            _finished[i] = true;
            _actions[i]->stop();
        }
    ActionInterval::stop();
}

// Children shorter than the spawn end early. With children of 1 and 2 seconds, t = 0.5 means 1
// second: the first gets update(1) and stop, the second update(0.5). Finished children are skipped
// from then on.
void Spawn::update(float t)
{
    Node* const target = _target;
    if (!target) return;
    const bool final = t >= 1.f;
    const double now = static_cast<double>(t) * _duration;
    for (size_t i = 0; i < _actions.size(); ++i)
    {
        if (_finished[i]) continue;
        FiniteTimeAction* a = _actions[i];
        const double d = a->getDuration();
        // The test for a positive duration sends zero-length children to update(1) and keeps the
        // division below valid.
        if (!final && d > 0.0 && now + kActionTimeEpsilon < d)
        {
            a->update(static_cast<float>(now / d));
            if (_target != target) return;
            continue;
        }
        a->update(1.f);
        // A set flag means that stop() ran during the child's update and has already stopped this
        // child.
        if (_target != target || _finished[i]) return;
        _finished[i] = true;
        a->stop();
        if (_target != target) return;
    }
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    if (!action)
    {
        log("Repeat: no action to repeat");
        return nullptr;
    }
    auto* repeat = new Repeat();
    repeat->init(action, times);
    return autoreleased(repeat);
}

// The create function rejects a null action before constructing anything, so _inner is set for the
// object's whole life and the destructor and clone use it unchecked.
bool Repeat::init(FiniteTimeAction* action, unsigned int times)
{
    _inner = action;
    _inner->retain();
    _times = times;
    // Multiplied in double and narrowed once, which keeps rounding small for large counts.
    return initWithDuration(static_cast<float>(static_cast<double>(action->getDuration()) * times));
}

Repeat::~Repeat()
{
    _inner->release();
}

Repeat* Repeat::clone() const
{
    Repeat* copy = create(_inner->clone(), _times);
    copyBaseTo(copy);
    return copy;
}

// The first repetition starts at once. Zero repetitions start nothing, and update then returns
// early as well.
void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _completed = 0;
    _innerRunning = false;
    if (_times == 0) return;
    _innerRunning = true;
    _inner->startWithTarget(target);
}

void Repeat::stop()
{
    if (_innerRunning)
    {
        // Same order as in Sequence: the flag goes first so that a nested stop() finds nothing
        // left to do.
        _innerRunning = false;
        _inner->stop();
    }
    ActionInterval::stop();
}

// With an inner action of 0.5 seconds repeated 4 times, a first step at t = 0.6 means 1.2 seconds:
// two repetitions are completed, the third starts and gets (1.2 - 1.0) / 0.5 = 0.4.
void Repeat::update(float t)
{
    Node* const target = _target;
    if (!target || _times == 0) return;
    const bool final = t >= 1.f;
    const double d = _inner->getDuration();
    const double now = static_cast<double>(t) * _duration;
    // Finish every repetition this time has passed; each ends with update(1) and stop, the next one starts.
    while (_completed < _times)
    {
        // A zero-length inner action counts as passed each time, so its repetitions are all run in
        // the first update.
        const bool passed = final || d <= 0.0 || now + kActionTimeEpsilon >= (_completed + 1) * d;
        if (!passed) break;
        // The first repetition was started by startWithTarget; later ones are started here, or
        // below the loop when they are to be left partly done.
        if (!_innerRunning)
        {
            _innerRunning = true;
            _inner->startWithTarget(target);
            if (_target != target) return;
        }
        _inner->update(1.f);
        if (_target != target || !_innerRunning) return;
        _innerRunning = false;
        _inner->stop();
        if (_target != target) return;
        // Counted after the inner stop, so a repetition cut short by a stop of this action is not
        // counted.
        ++_completed;
    }
    if (_completed >= _times) return;
    if (!_innerRunning)
    {
        _innerRunning = true;
        _inner->startWithTarget(target);
        if (_target != target) return;
    }
    // The duration is above zero here, because with a zero duration the loop would have completed
    // the repetitions and returned above.
    _inner->update(static_cast<float>((now - _completed * d) / d));
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(FiniteTimeAction* action)
{
    if (!action)
    {
        log("RepeatForever: no action to repeat");
        return nullptr;
    }
    auto* repeat = new RepeatForever();
    repeat->_inner = action;
    action->retain();
    return autoreleased(repeat);
}

RepeatForever::~RepeatForever()
{
    _inner->release();
}

RepeatForever* RepeatForever::clone() const
{
    RepeatForever* copy = create(_inner->clone());
    copyBaseTo(copy);
    return copy;
}

// Derives its timing from seconds and not from a progress value, since an endless action has no
// total duration to divide by.
void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _elapsed = 0.0;
    _innerRunning = true;
    _inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    if (_innerRunning)
    {
        _innerRunning = false;
        _inner->stop();
    }
    Action::stop();
}

// With an inner action of 0.5 seconds, 0.4 already elapsed and a step of 0.7, the sum is 1.1: two
// repetitions are ended and restarted, and the new one gets update(0.2). The time left over
// carries on, so the rhythm does not drift with the step length.
void RepeatForever::step(float dt)
{
    Node* const target = _target;
    if (!target) return;
    const double d = _inner->getDuration();
    // Ends the current repetition and starts the next; false when this action was stopped meanwhile.
    auto restart = [&]()
    {
        _inner->update(1.f);
        if (_target != target || !_innerRunning) return false;
        _inner->stop();
        if (_target != target) return false;
        _inner->startWithTarget(target);
        return _target == target;
    };
    // A duration this close to zero would not use up elapsed time in the loop below, so such an
    // action runs once per step instead.
    if (d <= kActionTimeEpsilon)
    {
        restart();
        return;
    }
    // A negative step counts as zero, so time never runs backwards.
    _elapsed += std::max(dt, 0.f);
    int repeats = 0;
    while (_elapsed + kActionTimeEpsilon >= d)
    {
        // The tolerance can end a repetition slightly early, which would leave a tiny negative
        // rest without the clamp.
        _elapsed = std::max(_elapsed - d, 0.0);
        if (!restart()) return;
        if (++repeats == kMaxRepeatsPerStep)
        {
            // Without dropping the rest, the following steps would have to catch up too, and the
            // progress passed on below would exceed 1.
            _elapsed = 0.0;
            break;
        }
    }
    _inner->update(static_cast<float>(_elapsed / d));
}

// --- DelayTime ---

DelayTime* DelayTime::create(float duration)
{
    // DelayTime defines no update here. It acts through its duration, for example by holding back
    // the next child of a Sequence.
    auto* delay = new DelayTime();
    delay->initWithDuration(duration);
    return autoreleased(delay);
}

DelayTime* DelayTime::clone() const
{
    DelayTime* copy = create(_duration);
    copyBaseTo(copy);
    return copy;
}

// --- MoveBy / MoveTo ---

MoveBy* MoveBy::create(float duration, const Vec2& delta)
{
    auto* move = new MoveBy();
    move->init(duration, delta);
    return autoreleased(move);
}

bool MoveBy::init(float duration, const Vec2& delta)
{
    _delta = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const
{
    MoveBy* copy = create(_duration, _delta);
    copyBaseTo(copy);
    return copy;
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The two values start equal, so the first update sees no outside movement.
    _start = _previous = target->getPosition();
}

// Since outside movement is added to the base, several moves can run on one node together. Moving
// 100 from 0, the node is at 50 at half time; if other code puts it at 60, the base becomes 10 and
// the move ends at 110.
void MoveBy::update(float t)
{
    if (!_target) return;
    // Whatever moved the target since the previous step (another move, code) shifts this move's base.
    _start += _target->getPosition() - _previous;
    Vec2 position = _start + _delta * t;
    _target->setPosition(position);
    _previous = position;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* move = new MoveTo();
    // The zero delta is a placeholder. The real one depends on where the target stands and is
    // worked out in startWithTarget.
    move->init(duration, Vec2());
    move->_end = position;
    return autoreleased(move);
}

// Passes _end and not _delta, because _delta belongs to one run and one starting point.
MoveTo* MoveTo::clone() const
{
    MoveTo* copy = create(_duration, _end);
    copyBaseTo(copy);
    return copy;
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    _delta = _end - _start;
}

// Does not follow outside movement as MoveBy does: the position is overwritten each step, and the
// last one sets _end itself so no rounding error remains.
void MoveTo::update(float t)
{
    if (!_target) return;
    _target->setPosition(t >= 1.f ? _end : _start + _delta * t);
}

// --- JumpBy / JumpTo ---

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps)
{
    auto* jump = new JumpBy();
    jump->init(duration, delta, height, jumps);
    return autoreleased(jump);
}

bool JumpBy::init(float duration, const Vec2& delta, float height, int jumps)
{
    _delta = delta;
    _height = height;
    // Negative counts become 0, which gives a straight move without hops.
    _jumps = std::max(jumps, 0);
    return initWithDuration(duration);
}

JumpBy* JumpBy::clone() const
{
    JumpBy* copy = create(_duration, _delta, _height, _jumps);
    copyBaseTo(copy);
    return copy;
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Recorded as in MoveBy, so jumps also combine with other moves.
    _start = _previous = target->getPosition();
}

namespace
{
// Height above the straight path: `jumps` parabolic arcs, each 0 at its ends and `height` at its middle.
float hopHeight(float t, float height, int jumps)
{
    // The ends are forced to 0 so the node lands exactly on the straight path.
    if (jumps <= 0 || t <= 0.f || t >= 1.f) return 0.f;
    // The fraction is the progress within the current arc. With 2 jumps of height 40, t = 0.25
    // gives 0.5 and the full 40, while t = 0.5 gives 0, the landing between the hops.
    double frac = std::fmod(static_cast<double>(t) * jumps, 1.0);
    return static_cast<float>(height * 4.0 * frac * (1.0 - frac));
}
} // namespace

void JumpBy::update(float t)
{
    if (!_target) return;
    _start += _target->getPosition() - _previous;
    Vec2 position = _start + Vec2(_delta.x * t, _delta.y * t + hopHeight(t, _height, _jumps));
    _target->setPosition(position);
    _previous = position;
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    auto* jump = new JumpTo();
    jump->init(duration, Vec2(), height, jumps);
    jump->_end = position;
    return autoreleased(jump);
}

JumpTo* JumpTo::clone() const
{
    JumpTo* copy = create(_duration, _end, _height, _jumps);
    copyBaseTo(copy);
    return copy;
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    // Needs the _start recorded by the base call, so the order matters.
    _delta = _end - _start;
}

void JumpTo::update(float t)
{
    if (!_target) return;
    // Sets the end point directly, without going through start plus delta.
    if (t >= 1.f)
    {
        _target->setPosition(_end);
        return;
    }
    _target->setPosition(_start + Vec2(_delta.x * t, _delta.y * t + hopHeight(t, _height, _jumps)));
}

// --- ScaleTo / ScaleBy ---

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    auto* scale = new ScaleTo();
    scale->init(duration, scaleX, scaleY);
    return autoreleased(scale);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY)
{
    _endX = scaleX;
    _endY = scaleY;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const
{
    ScaleTo* copy = create(_duration, _endX, _endY);
    copyBaseTo(copy);
    return copy;
}

// The start scale is read here and not at creation, so the same action can run again from a
// different scale.
void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void ScaleTo::update(float t)
{
    if (_target) _target->setScale(_startX + _deltaX * t, _startY + _deltaY * t);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY)
{
    auto* scale = new ScaleBy();
    scale->init(duration, factorX, factorY);
    return autoreleased(scale);
}

ScaleBy* ScaleBy::clone() const
{
    ScaleBy* copy = create(_duration, _endX, _endY);
    copyBaseTo(copy);
    return copy;
}

// Calls ActionInterval directly, because ScaleTo's version would treat the factors as final
// scales. Only the delta differs, and ScaleTo::update does the rest.
void ScaleBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    // _endX/_endY hold the factors.
    _deltaX = _startX * _endX - _startX;
    // A start scale of 2 with a factor of 1.5 gives a delta of 1 and ends at 3. A start scale of 0
    // stays 0 for any finite factor.
    _deltaY = _startY * _endY - _startY;
}

// --- RotateTo / RotateBy ---

RotateTo* RotateTo::create(float duration, float angle)
{
    auto* rotate = new RotateTo();
    rotate->initWithDuration(duration);
    rotate->_end = angle;
    return autoreleased(rotate);
}

RotateTo* RotateTo::clone() const
{
    RotateTo* copy = create(_duration, _end);
    copyBaseTo(copy);
    return copy;
}

// Picks the shorter way round. From 350 to 10 the raw difference is -340, which becomes 20; _start
// is then -10, and the node turns from -10 to 10.
void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    double delta = std::remainder(static_cast<double>(_end) - target->getRotation(), 360.0);
    // The remainder lies between -180 and 180. Turning -180 into 180 makes a half turn go the same
    // way whichever sign it came out with.
    if (delta <= -180.0) delta += 360.0;
    _delta = static_cast<float>(delta);
    // The same direction as the current rotation, shifted by whole turns so the turn ends exactly on _end.
    _start = _end - _delta;
}

void RotateTo::update(float t)
{
    if (_target) _target->setRotation(t >= 1.f ? _end : _start + _delta * t);
}

RotateBy* RotateBy::create(float duration, float angle)
{
    auto* rotate = new RotateBy();
    rotate->initWithDuration(duration);
    rotate->_angle = angle;
    return autoreleased(rotate);
}

RotateBy* RotateBy::clone() const
{
    RotateBy* copy = create(_duration, _angle);
    copyBaseTo(copy);
    return copy;
}

// The angle is not reduced to a single turn, so 720 makes two full turns.
void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t)
{
    if (_target) _target->setRotation(_start + _angle * t);
}

// --- SkewTo / SkewBy ---

SkewTo* SkewTo::create(float duration, float skewX, float skewY)
{
    auto* skew = new SkewTo();
    skew->init(duration, skewX, skewY);
    return autoreleased(skew);
}

// SkewBy reuses these fields for its deltas, so what they mean depends on the class that reads
// them in startWithTarget.
bool SkewTo::init(float duration, float skewX, float skewY)
{
    _endX = skewX;
    _endY = skewY;
    return initWithDuration(duration);
}

SkewTo* SkewTo::clone() const
{
    SkewTo* copy = create(_duration, _endX, _endY);
    copyBaseTo(copy);
    return copy;
}

void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _startX = target->getSkewX();
    _startY = target->getSkewY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void SkewTo::update(float t)
{
    if (!_target) return;
    _target->setSkewX(_startX + _deltaX * t);
    _target->setSkewY(_startY + _deltaY * t);
}

SkewBy* SkewBy::create(float duration, float deltaX, float deltaY)
{
    auto* skew = new SkewBy();
    skew->init(duration, deltaX, deltaY);
    return autoreleased(skew);
}

SkewBy* SkewBy::clone() const
{
    SkewBy* copy = create(_duration, _endX, _endY);
    copyBaseTo(copy);
    return copy;
}

void SkewBy::startWithTarget(Node* target)
{
    // Bypasses SkewTo::startWithTarget, which would subtract the current skew from the deltas.
    ActionInterval::startWithTarget(target);
    _startX = target->getSkewX();
    _startY = target->getSkewY();
    // _endX/_endY hold the deltas.
    _deltaX = _endX;
    _deltaY = _endY;
}

// --- Blink ---

Blink* Blink::create(float duration, int times)
{
    auto* blink = new Blink();
    blink->initWithDuration(duration);
    blink->_times = std::max(times, 0);
    return autoreleased(blink);
}

Blink* Blink::clone() const
{
    Blink* copy = create(_duration, _times);
    copyBaseTo(copy);
    return copy;
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Remembered so that the blinking can end in the state it found, even if the node was hidden.
    _originalVisible = target->isVisible();
}

void Blink::stop()
{
    // Also covers a blink stopped halfway, which could otherwise leave the node hidden. It comes
    // before the base stop because it needs _target.
    if (_target) _target->setVisible(_originalVisible);
    ActionInterval::stop();
}

void Blink::update(float t)
{
    if (!_target || _times <= 0) return;
    if (t >= 1.f)
    {
        _target->setVisible(_originalVisible);
        return;
    }
    // Each blink is hidden for the first half of its slice and shown for the second. With 2 blinks
    // a slice is 0.5: t = 0.1 is hidden, 0.3 shown, 0.6 hidden again.
    const double slice = 1.0 / _times;
    const double m = std::fmod(std::max(static_cast<double>(t), 0.0), slice);
    _target->setVisible(m > slice / 2.0);
}

// --- FadeTo / FadeIn / FadeOut ---

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* fade = new FadeTo();
    fade->init(duration, opacity);
    return autoreleased(fade);
}

bool FadeTo::init(float duration, uint8_t opacity)
{
    _to = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const
{
    FadeTo* copy = create(_duration, _to);
    copyBaseTo(copy);
    return copy;
}

// FadeIn and FadeOut use this start as well, so they fade from the current opacity and do not jump
// to 0 or 255 first.
void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t)
{
    if (_target) _target->setOpacity(lerpByte(_from, _to, t));
}

FadeIn* FadeIn::create(float duration)
{
    auto* fade = new FadeIn();
    fade->init(duration, 255);
    return autoreleased(fade);
}

FadeIn* FadeIn::clone() const
{
    FadeIn* copy = create(_duration);
    copyBaseTo(copy);
    return copy;
}

FadeOut* FadeOut::create(float duration)
{
    auto* fade = new FadeOut();
    fade->init(duration, 0);
    return autoreleased(fade);
}

FadeOut* FadeOut::clone() const
{
    FadeOut* copy = create(_duration);
    copyBaseTo(copy);
    return copy;
}

// --- TintTo / TintBy ---

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b)
{
    auto* tint = new TintTo();
    tint->initWithDuration(duration);
    tint->_to = Color3B(r, g, b);
    return autoreleased(tint);
}

TintTo* TintTo::clone() const
{
    TintTo* copy = create(_duration, _to.r, _to.g, _to.b);
    copyBaseTo(copy);
    return copy;
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

// The channels are blended separately from the colour captured at the start, so colour changes
// made by other code during the run are overwritten.
void TintTo::update(float t)
{
    if (_target)
        _target->setColor(
            Color3B(lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t), lerpByte(_from.b, _to.b, t)));
}

TintBy* TintBy::create(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB)
{
    auto* tint = new TintBy();
    tint->initWithDuration(duration);
    tint->_deltaR = deltaR;
    tint->_deltaG = deltaG;
    tint->_deltaB = deltaB;
    return autoreleased(tint);
}

TintBy* TintBy::clone() const
{
    TintBy* copy = create(_duration, _deltaR, _deltaG, _deltaB);
    copyBaseTo(copy);
    return copy;
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

// Works from the starting colour and not from the previous step, so rounding and clamping do not
// build up.
void TintBy::update(float t)
{
    if (_target)
        _target->setColor(Color3B(addByte(_from.r, _deltaR, t), addByte(_from.g, _deltaG, t),
                                  addByte(_from.b, _deltaB, t)));
}

// --- Animate ---

Animate* Animate::create(Animation* animation)
{
    // Rejected before the object exists, so the destructor can release _animation without a check.
    if (!animation)
    {
        log("Animate: no animation given");
        return nullptr;
    }
    auto* animate = new Animate();
    animate->initWithDuration(animation->getDuration());
    animate->_animation = animation;
    animation->retain();
    return autoreleased(animate);
}

Animate::~Animate()
{
    if (_originalFrame) _originalFrame->release();
    _animation->release();
}

Animate* Animate::clone() const
{
    Animate* copy = create(_animation->clone());
    // Copied here because create takes just the animation and leaves this setting untouched.
    copy->_restoreOriginalFrame = _restoreOriginalFrame;
    copyBaseTo(copy);
    return copy;
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _currentFrame = -1;
    // A frame can be left over from a run that ended without stop(), as when the target was being
    // destroyed. It is released before a new one is captured.
    if (_originalFrame)
    {
        _originalFrame->release();
        _originalFrame = nullptr;
    }
    // On a target that is not a sprite, _sprite stays null and update does nothing, but the action
    // still takes its full time, so a surrounding Sequence keeps its timing.
    _sprite = dynamic_cast<Sprite*>(target);
    if (!_sprite)
    {
        log("Animate: the target (tag %d, name \"%s\") is not a sprite; the animation is not shown",
            target->getTag(), target->getName().c_str());
        return;
    }
    if (_restoreOriginalFrame)
    {
        _originalFrame = _sprite->getSpriteFrame();
        // Setting other frames may drop the sprite's own reference, so this action holds one until
        // stop() or destruction.
        if (_originalFrame) _originalFrame->retain();
    }
}

void Animate::stop()
{
    // A sprite that had no frame at the start has nothing to restore and keeps the last one shown.
    if (_sprite && _target && _restoreOriginalFrame && _originalFrame)
        _sprite->setSpriteFrame(_originalFrame);
    if (_originalFrame)
    {
        _originalFrame->release();
        _originalFrame = nullptr;
    }
    _sprite = nullptr;
    ActionInterval::stop();
}

// With 4 frames and 2 loops, t = 0.625 gives position 5, which wraps to index 1 in the second
// loop.
void Animate::update(float t)
{
    const auto& frames = _animation->getFrames();
    if (!_sprite || !_target || frames.empty()) return;
    const int count = static_cast<int>(frames.size());
    // The default serves the final step: t = 1 would otherwise wrap round to frame 0.
    int index = count - 1;
    if (t < 1.f)
    {
        // In frame units over all loops; a hair of tolerance so a step landing on a frame boundary shows it.
        const double position = std::max(static_cast<double>(t), 0.0) * _animation->getLoops() * count + 1e-4;
        index = static_cast<int>(static_cast<long long>(position) % count);
    }
    // Steps are often shorter than a frame, so the sprite is touched only when the index changes.
    if (index == _currentFrame) return;
    _currentFrame = index;
    _sprite->setSpriteFrame(frames[static_cast<size_t>(index)]);
}

// --- ProgressTo / ProgressFromTo ---

ProgressTo* ProgressTo::create(float duration, float percent)
{
    auto* progress = new ProgressTo();
    progress->initWithDuration(duration);
    progress->_to = percent;
    return autoreleased(progress);
}

ProgressTo* ProgressTo::clone() const
{
    ProgressTo* copy = create(_duration, _to);
    copyBaseTo(copy);
    return copy;
}

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // A target of another type leaves _timer null, which turns update into a no-op while the
    // duration still runs.
    _timer = dynamic_cast<ProgressTimer*>(target);
    if (!_timer)
    {
        log("ProgressTo: the target (tag %d, name \"%s\") is not a progress timer; nothing is changed",
            target->getTag(), target->getName().c_str());
        return;
    }
    _from = _timer->getPercentage();
}

void ProgressTo::stop()
{
    // The pointer is not retained, so it must not outlive the run.
    _timer = nullptr;
    ActionInterval::stop();
}

void ProgressTo::update(float t)
{
    if (_timer && _target) _timer->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercent, float toPercent)
{
    auto* progress = new ProgressFromTo();
    progress->initWithDuration(duration);
    progress->_fixedFrom = fromPercent;
    progress->_to = toPercent;
    return autoreleased(progress);
}

ProgressFromTo* ProgressFromTo::clone() const
{
    ProgressFromTo* copy = create(_duration, _fixedFrom, _to);
    copyBaseTo(copy);
    return copy;
}

void ProgressFromTo::startWithTarget(Node* target)
{
    // The base call finds the timer and reads its current percentage; the fixed start then has to
    // replace that value afterwards. The timer itself changes at the first update.
    ProgressTo::startWithTarget(target);
    _from = _fixedFrom;
}

// --- instant actions ---

Show* Show::create()
{
    return autoreleased(new Show());
}

Show* Show::clone() const
{
    Show* copy = create();
    copyBaseTo(copy);
    return copy;
}

void Show::update(float t)
{
    // Instant actions do their work in update and not at the start. The containers give a
    // zero-length child a single update(1) per run.
    if (_target) _target->setVisible(true);
}

Hide* Hide::create()
{
    return autoreleased(new Hide());
}

Hide* Hide::clone() const
{
    Hide* copy = create();
    copyBaseTo(copy);
    return copy;
}

void Hide::update(float t)
{
    if (_target) _target->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create()
{
    return autoreleased(new ToggleVisibility());
}

ToggleVisibility* ToggleVisibility::clone() const
{
    ToggleVisibility* copy = create();
    copyBaseTo(copy);
    return copy;
}

void ToggleVisibility::update(float t)
{
    // Flips on each call, so it depends on being updated once per run; a second update would undo
    // the first.
    if (_target) _target->setVisible(!_target->isVisible());
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    auto* remove = new RemoveSelf();
    remove->_cleanup = cleanup;
    return autoreleased(remove);
}

RemoveSelf* RemoveSelf::clone() const
{
    RemoveSelf* copy = create(_cleanup);
    copyBaseTo(copy);
    return copy;
}

void RemoveSelf::update(float t)
{
    // Removal can stop this action and its container from inside this call, which is why the
    // containers check _target again after update.
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* call = new CallFunc();
    call->_function = std::move(function);
    return autoreleased(call);
}

CallFunc* CallFunc::clone() const
{
    // Copies the function object, so values it captured are copied too, while captured pointers
    // and references still lead to the same objects.
    CallFunc* copy = create(_function);
    copyBaseTo(copy);
    return copy;
}

void CallFunc::update(float t)
{
    // An empty function is skipped, since calling one would throw. The target is not consulted,
    // because the function takes no arguments.
    if (_function) _function();
}

} // namespace eng
