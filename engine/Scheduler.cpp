/*
 * Calls per-step callbacks and keyed timers for targets identified by their pointer. The entry
 * lists own the entries and give the running order, while the targets map points into them for
 * lookup and holds the pause flag. update() runs the per-step callbacks first, then the timers.
 * Callbacks may schedule and unschedule during a step: removals only mark an entry dead, additions
 * wait in pending lists, and compact() settles both once no step is running, so raw entry pointers
 * stay valid throughout.
 */
#include "engine/Scheduler.h"

#include "engine/Diagnostics.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace eng
{

namespace
{
// Float step times summed against float intervals: a tick is due when the accumulator is within this of it.
constexpr double kTimeTolerance = 1e-6;
// An interval far shorter than the step fires many times per step; beyond this the rest of the step is
// dropped.
constexpr int kMaxTicksPerStep = 1000;
} // namespace

struct Scheduler::Impl
{
    struct UpdateEntry
    {
        void* target;
        std::shared_ptr<SchedulerFunc> callback;
        int priority;
        unsigned long long order;
        bool dead = false;
    };

    struct TimerEntry
    {
        void* target;
        std::string key;
        std::shared_ptr<SchedulerFunc> callback;
        double interval = 0.0;
        unsigned int repeat = REPEAT_FOREVER;
        double delay = 0.0;
        double elapsed = 0.0;
        unsigned int timesExecuted = 0;
        bool useDelay = false;
        // Bumped whenever the key is scheduled again, so a tick in progress knows its entry was reset.
        unsigned long long epoch = 0;
        bool dead = false;
    };

    struct TargetRecord
    {
        bool paused = false;
        UpdateEntry* update = nullptr;
        std::vector<TimerEntry*> timers;
        bool empty() const { return update == nullptr && timers.empty(); }
    };

    // Live and dead entries; dead ones are dropped after the step that killed them.
    std::vector<std::unique_ptr<UpdateEntry>> updates; // sorted by (priority, order)
    std::vector<std::unique_ptr<TimerEntry>> timers;   // in scheduling order
    // Entries added while a step runs; they join after the step and first run in the next one.
    std::vector<std::unique_ptr<UpdateEntry>> pendingUpdates;
    std::vector<std::unique_ptr<TimerEntry>> pendingTimers;
    std::unordered_map<const void*, TargetRecord> targets;
    unsigned long long nextOrder = 0;
    // A depth and not a flag, since a callback may call update() again; only the outermost step
    // compacts.
    int iterating = 0;
    bool hasDead = false;

    TargetRecord& record(void* target, bool paused)
    {
        auto [it, inserted] = targets.try_emplace(target);
        // The paused argument counts only for a new record; scheduling more for a known target
        // leaves its pause state alone.
        if (inserted) it->second.paused = paused;
        return it->second;
    }

    TargetRecord* find(const void* target)
    {
        auto it = targets.find(target);
        return it == targets.end() ? nullptr : &it->second;
    }
    const TargetRecord* find(const void* target) const
    {
        auto it = targets.find(target);
        return it == targets.end() ? nullptr : &it->second;
    }

    // The pause flag goes with the record, so a target that was paused and then left with no
    // entries counts as unpaused.
    void dropIfEmpty(const void* target)
    {
        auto it = targets.find(target);
        if (it != targets.end() && it->second.empty()) targets.erase(it);
    }

    // Equal priorities run in scheduling order: priority 0, order 5 lands after priority 0, order
    // 3 and before priority 1, order 1.
    static bool updateBefore(const std::unique_ptr<UpdateEntry>& a, const std::unique_ptr<UpdateEntry>& b)
    {
        return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
    }

    void insertUpdate(std::unique_ptr<UpdateEntry> entry)
    {
        if (iterating)
        {
            pendingUpdates.push_back(std::move(entry));
            return;
        }
        auto pos = std::upper_bound(updates.begin(), updates.end(), entry, updateBefore);
        updates.insert(pos, std::move(entry));
    }

    void killUpdate(TargetRecord& rec)
    {
        rec.update->dead = true;
        // Drops the entry's hold on the callback at once; a call in progress keeps its own copy in
        // update().
        rec.update->callback.reset();
        rec.update = nullptr;
        hasDead = true;
    }

    void killTimer(TargetRecord& rec, TimerEntry* timer)
    {
        timer->dead = true;
        rec.timers.erase(std::find(rec.timers.begin(), rec.timers.end(), timer));
        hasDead = true;
    }

    // Must not run inside a step: it frees entries and shifts indices that update() and runTimer()
    // still use. Dead pending entries go before the merge, so something scheduled and unscheduled
    // within one step never runs.
    void compact()
    {
        if (hasDead)
        {
            std::erase_if(updates, [](const auto& e) { return e->dead; });
            std::erase_if(timers, [](const auto& e) { return e->dead; });
            std::erase_if(pendingUpdates, [](const auto& e) { return e->dead; });
            std::erase_if(pendingTimers, [](const auto& e) { return e->dead; });
            hasDead = false;
        }
        for (auto& e : pendingUpdates)
        {
            auto pos = std::upper_bound(updates.begin(), updates.end(), e, updateBefore);
            updates.insert(pos, std::move(e));
        }
        pendingUpdates.clear();
        for (auto& e : pendingTimers)
            timers.push_back(std::move(e));
        pendingTimers.clear();
    }

    bool isPaused(const void* target) const
    {
        const TargetRecord* rec = find(target);
        return rec && rec->paused;
    }

    void runTimer(TimerEntry* timer, float dt);
};

// Adds the step to the timer and fires the ticks that are due. With delay 0.5 and interval 0.2, a
// single step of 1.0 fires once with 0.5, then twice with 0.2, and carries about 0.1 over.
void Scheduler::Impl::runTimer(TimerEntry* timer, float dt)
{
    timer->elapsed += dt;
    const unsigned long long epoch = timer->epoch;
    // Keeps the callback alive even if the callback unschedules or re-schedules its own key.
    auto fire = [&](float tickDt) -> bool
    {
        std::shared_ptr<SchedulerFunc> callback = timer->callback;
        (*callback)(tickDt);
        // The entry is dead, or its counters were reset for a new schedule and must not be
        // advanced by this old tick; false ends the timer's work for the step.
        if (timer->dead || timer->epoch != epoch) return false;
        ++timer->timesExecuted;
        // repeat counts the firings after the first: 2 gives three in all, the delayed one
        // included, and 0 gives one.
        if (timer->repeat != REPEAT_FOREVER && timer->timesExecuted > timer->repeat)
        {
            if (TargetRecord* rec = find(timer->target)) killTimer(*rec, timer);
            dropIfEmpty(timer->target);
            return false;
        }
        // Pausing the target from inside the callback stops further ticks in this step.
        return !isPaused(timer->target);
    };

    if (timer->useDelay)
    {
        if (timer->elapsed + kTimeTolerance < timer->delay) return;
        timer->elapsed -= timer->delay;
        timer->useDelay = false;
        if (!fire(static_cast<float>(timer->delay))) return;
        // The remainder counts towards the first interval; an every-step callback waits for the next step.
        if (timer->interval <= 0.0)
        {
            timer->elapsed = 0.0;
            return;
        }
    }

    if (timer->interval <= 0.0)
    {
        timer->elapsed = 0.0;
        fire(dt);
        return;
    }

    int ticks = 0;
    // The tolerance absorbs rounding: three steps of 0.1f add up to about 0.300000004, just under
    // an interval of 0.3f, about 0.300000012, and would otherwise fire a step late.
    while (timer->elapsed + kTimeTolerance >= timer->interval)
    {
        if (ticks == kMaxTicksPerStep)
        {
            // With interval 0.0005 a step of 1.0 holds 2000 ticks; 1000 fire and the remaining
            // time is discarded, not carried into the next step.
            timer->elapsed = 0.0;
            return;
        }
        ++ticks;
        timer->elapsed -= timer->interval;
        if (!fire(static_cast<float>(timer->interval))) return;
    }
}

Scheduler::Scheduler() : _impl(std::make_unique<Impl>()) {}

Scheduler::~Scheduler() = default;

void Scheduler::update(float dt)
{
    Impl& m = *_impl;
    ++m.iterating;

    // Per-step updates by priority. Entries added meanwhile sit in the pending list, so indices stay valid.
    for (size_t i = 0; i < m.updates.size(); ++i)
    {
        Impl::UpdateEntry* entry = m.updates[i].get();
        if (entry->dead || m.isPaused(entry->target)) continue;
        std::shared_ptr<SchedulerFunc> callback = entry->callback;
        (*callback)(dt);
    }

    // An entry killed by an earlier callback in this same step is still listed, so the dead flag
    // has to be tested.
    for (size_t i = 0; i < m.timers.size(); ++i)
    {
        Impl::TimerEntry* timer = m.timers[i].get();
        if (timer->dead || m.isPaused(timer->target)) continue;
        m.runTimer(timer, dt);
    }

    --m.iterating;
    if (m.iterating == 0) m.compact();
}

// Adds a keyed timer, or resets the one this target already has under the key. A negative interval
// or delay counts as zero: a zero interval fires every step, and a zero delay puts the first
// firing after one interval.
void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    ENG_ASSERT_MSG(target, "Argument target must be non-nullptr");
    ENG_ASSERT_MSG(callback, "Argument callback must not be empty");
    ENG_ASSERT_MSG(!key.empty(), "key should not be empty!");
    Impl& m = *_impl;
    Impl::TargetRecord& rec = m.record(target, paused);

    Impl::TimerEntry* timer = nullptr;
    for (Impl::TimerEntry* t : rec.timers)
        if (t->key == key)
        {
            timer = t;
            break;
        }

    std::unique_ptr<Impl::TimerEntry> fresh;
    if (!timer)
    {
        fresh = std::make_unique<Impl::TimerEntry>();
        timer = fresh.get();
        timer->target = target;
        timer->key = key;
        rec.timers.push_back(timer);
    }
    else
    {
        ++timer->epoch;
    }
    // A re-scheduled key keeps its place in the order and starts its timing afresh.
    timer->callback = std::make_shared<SchedulerFunc>(callback);
    timer->interval = interval > 0.f ? interval : 0.0;
    timer->repeat = repeat;
    timer->delay = delay > 0.f ? delay : 0.0;
    timer->useDelay = delay > 0.f;
    timer->elapsed = 0.0;
    timer->timesExecuted = 0;

    if (fresh)
    {
        if (m.iterating)
            m.pendingTimers.push_back(std::move(fresh));
        else
            m.timers.push_back(std::move(fresh));
    }
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    Impl& m = *_impl;
    Impl::TargetRecord* rec = m.find(target);
    if (!rec) return;
    for (Impl::TimerEntry* t : rec->timers)
        if (t->key == key)
        {
            // killTimer() erases from the vector being walked, so the loop must stop here. Keys
            // are unique per target, so there is nothing more to find.
            m.killTimer(*rec, t);
            break;
        }
    m.dropIfEmpty(target);
    if (!m.iterating) m.compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    // Timers still pending in the current step count as scheduled.
    const Impl::TargetRecord* rec = _impl->find(target);
    if (!rec) return false;
    return std::any_of(rec->timers.begin(), rec->timers.end(), [&](const auto* t) { return t->key == key; });
}

void Scheduler::scheduleUpdate(const SchedulerFunc& callback, void* target, int priority, bool paused)
{
    ENG_ASSERT_MSG(target, "Argument target must be non-nullptr");
    ENG_ASSERT_MSG(callback, "Argument callback must not be empty");
    Impl& m = *_impl;
    Impl::TargetRecord& rec = m.record(target, paused);
    // With the same priority only the callback changes and the place in the order is kept. If this
    // happens in mid-step before the entry's turn, the new callback already runs in that step.
    if (rec.update && rec.update->priority == priority)
    {
        rec.update->callback = std::make_shared<SchedulerFunc>(callback);
        return;
    }
    // A new priority moves the entry: it then runs after the others of that priority.
    if (rec.update) m.killUpdate(rec);
    auto entry = std::make_unique<Impl::UpdateEntry>();
    entry->target = target;
    entry->callback = std::make_shared<SchedulerFunc>(callback);
    entry->priority = priority;
    entry->order = m.nextOrder++;
    rec.update = entry.get();
    m.insertUpdate(std::move(entry));
    if (!m.iterating && m.hasDead) m.compact();
}

void Scheduler::unscheduleUpdate(void* target)
{
    Impl& m = *_impl;
    Impl::TargetRecord* rec = m.find(target);
    if (!rec || !rec->update) return;
    m.killUpdate(*rec);
    m.dropIfEmpty(target);
    if (!m.iterating) m.compact();
}

bool Scheduler::isUpdateScheduled(const void* target) const
{
    const Impl::TargetRecord* rec = _impl->find(target);
    return rec && rec->update;
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    Impl& m = *_impl;
    Impl::TargetRecord* rec = m.find(target);
    if (!rec) return;
    if (rec->update) m.killUpdate(*rec);
    while (!rec->timers.empty())
        m.killTimer(*rec, rec->timers.back());
    // Erasing the record forgets the pause flag too, so the next schedule call decides it anew.
    m.targets.erase(target);
    if (!m.iterating) m.compact();
}

void Scheduler::unscheduleAll()
{
    Impl& m = *_impl;
    // Collected first, because dropIfEmpty() below erases from the map and would upset a loop over
    // it.
    std::vector<void*> targets;
    targets.reserve(m.targets.size());
    for (auto& [target, rec] : m.targets)
    {
        // The engine's own services (the action manager) run at the system priority and stay.
        if (rec.update && rec.update->priority == PRIORITY_SYSTEM && rec.timers.empty()) continue;
        targets.push_back(const_cast<void*>(target));
    }
    for (void* target : targets)
    {
        Impl::TargetRecord& rec = m.targets[target];
        while (!rec.timers.empty())
            m.killTimer(rec, rec.timers.back());
        if (rec.update && rec.update->priority != PRIORITY_SYSTEM) m.killUpdate(rec);
        m.dropIfEmpty(target);
    }
    if (!m.iterating) m.compact();
}

void Scheduler::pauseTarget(void* target)
{
    if (Impl::TargetRecord* rec = _impl->find(target)) rec->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    // Timers gather no time while paused, so they go on from where they stopped.
    if (Impl::TargetRecord* rec = _impl->find(target)) rec->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const
{
    return _impl->isPaused(target);
}

size_t Scheduler::entryCount() const
{
    size_t n = 0;
    // Counting through the target records leaves out dead entries not yet compacted and includes
    // pending ones.
    for (const auto& [target, rec] : _impl->targets)
        n += rec.timers.size() + (rec.update ? 1 : 0);
    return n;
}

} // namespace eng
