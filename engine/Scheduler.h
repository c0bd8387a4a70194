#pragma once
// The scheduler: per-step updates with priorities and keyed callbacks (interval, repeat, delay), per target.
//
// One call of update(dt) is one fixed step; the director runs as many steps as the time scale asks
// (see Director::mainLoopStep), so a faster game plays out exactly as a normal one, step by step.
// Order within a step: the action manager, then per-step updates by ascending priority (ties in scheduling
// order), then keyed callbacks in scheduling order. Interval callbacks receive exactly their interval as dt
// (interval 0: the step's dt); the remainder carries over. Scheduling a key that is already scheduled on the
// same target updates its interval, repeat and delay instead of adding a second entry.
// Callbacks may schedule, unschedule (themselves included) and pause while the scheduler iterates; entries
// added during a step first run in the next step. `repeat` counts the runs after the first (0: once). A
// delayed first run receives the delay as dt. Pause state is kept per target: the `paused` flag of a schedule
// call sets it when the target has no entries yet, otherwise the target's current state applies.

#include "engine/Ref.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace eng
{

using SchedulerFunc = std::function<void(float)>;

class Scheduler : public Ref
{
public:
    static constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;
    // Update priority of the engine's own services (the action manager); unscheduleAll leaves them in place.
    static constexpr int PRIORITY_SYSTEM = INT_MIN;

    Scheduler();
    ~Scheduler() override;

    // Global time scale: the number of fixed steps per frame step (fractions accumulate).
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // Runs one step of dt seconds for every entry.
    void update(float dt);

    // Keyed callback on a target (any pointer; nodes pass `this`).
    void schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                  const std::string& key)
    {
        schedule(callback, target, interval, REPEAT_FOREVER, 0.f, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // Per-step update of a target.
    void scheduleUpdate(const SchedulerFunc& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);
    bool isUpdateScheduled(const void* target) const;

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    // Number of live entries (tests and statistics).
    size_t entryCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    float _timeScale = 1.f;
};

} // namespace eng
