#include "engine/ActionManager.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Node.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace eng
{

struct ActionManager::Impl
{
    struct Slot
    {
        Action* action; // null once removed
        unsigned long long addedInStep;
    };

    struct TargetRecord
    {
        Node* target;
        bool paused = false;
        bool dead = false;
        size_t live = 0;
        std::vector<Slot> slots; // in order of addition
    };

    // Targets in the order of their first running action; dead records are dropped after the step.
    std::vector<std::unique_ptr<TargetRecord>> records;
    std::unordered_map<const Node*, TargetRecord*> byTarget;
    // Number of the step in progress (0: none); actions added during a step first run in the next one.
    unsigned long long stepSerial = 0;
    unsigned long long stepsRun = 0;
    bool iterating = false;
    // Depth of manager calls in progress; structure changes settle when it returns to 0, since stop() and
    // action steps may call back into the manager.
    int depth = 0;
    bool hasDead = false;
    // Released after the step: an action may be removed while its own step is still on the stack.
    std::vector<Action*> deferredRelease;

    TargetRecord* find(const Node* target) const
    {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? nullptr : it->second;
    }

    void releaseAction(Action* action) { deferredRelease.push_back(action); }

    void killRecordIfEmpty(TargetRecord* rec)
    {
        if (rec->live != 0 || rec->dead) return;
        rec->dead = true;
        byTarget.erase(rec->target);
        hasDead = true;
    }

    // Takes the action out of its slot; stop() runs unless the target is being destroyed.
    void removeSlot(TargetRecord* rec, size_t index, bool callStop)
    {
        Action* action = rec->slots[index].action;
        rec->slots[index].action = nullptr;
        --rec->live;
        hasDead = true;
        if (callStop && action->getTarget()) action->stop();
        killRecordIfEmpty(rec);
        releaseAction(action);
    }

    void compact()
    {
        if (!hasDead) return;
        for (auto& rec : records)
            std::erase_if(rec->slots, [](const Slot& s) { return s.action == nullptr; });
        std::erase_if(records, [](const auto& rec) { return rec->dead; });
        hasDead = false;
    }

    // Drops removed slots and dead records, then releases removed actions (which may re-enter the manager).
    void settle()
    {
        compact();
        while (!deferredRelease.empty())
        {
            std::vector<Action*> released;
            released.swap(deferredRelease);
            for (Action* action : released)
                action->release();
        }
    }

    struct Busy
    {
        explicit Busy(Impl& impl) : m(impl) { ++m.depth; }
        ~Busy()
        {
            if (--m.depth == 0) m.settle();
        }
        Impl& m;
    };

    static bool beingDestroyed(const Node* target) { return target->getReferenceCount() == 0; }
};

ActionManager::ActionManager() : _impl(std::make_unique<Impl>()) {}

ActionManager::~ActionManager()
{
    for (auto& rec : _impl->records)
        for (auto& slot : rec->slots)
            if (slot.action) slot.action->release();
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    ENG_ASSERT_MSG(action, "action can't be nullptr!");
    ENG_ASSERT_MSG(target, "target can't be nullptr!");
    Impl& m = *_impl;
    Impl::TargetRecord* rec = m.find(target);
    if (!rec)
    {
        auto fresh = std::make_unique<Impl::TargetRecord>();
        fresh->target = target;
        fresh->paused = paused;
        rec = fresh.get();
        m.records.push_back(std::move(fresh));
        m.byTarget[target] = rec;
    }
    for (const auto& slot : rec->slots)
        ENG_ASSERT_MSG(slot.action != action, "action already running on this target; run a clone");
    action->retain();
    rec->slots.push_back({action, m.stepSerial});
    ++rec->live;
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    Impl& m = *_impl;
    Impl::Busy busy(m);
    Node* target = action->getOriginalTarget();
    Impl::TargetRecord* rec = target ? m.find(target) : nullptr;
    if (!rec) return;
    for (size_t i = 0; i < rec->slots.size(); ++i)
        if (rec->slots[i].action == action)
        {
            m.removeSlot(rec, i, true);
            break;
        }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    ENG_ASSERT_MSG(tag != Action::INVALID_TAG, "Invalid tag value!");
    Impl& m = *_impl;
    Impl::Busy busy(m);
    Impl::TargetRecord* rec = m.find(target);
    if (!rec) return;
    for (size_t i = 0; i < rec->slots.size(); ++i)
        if (rec->slots[i].action && rec->slots[i].action->getTag() == tag)
        {
            m.removeSlot(rec, i, true);
            break;
        }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    ENG_ASSERT_MSG(tag != Action::INVALID_TAG, "Invalid tag value!");
    Impl& m = *_impl;
    Impl::Busy busy(m);
    Impl::TargetRecord* rec = m.find(target);
    if (!rec) return;
    // stop() may remove further actions of the record, so the loop re-reads the size.
    for (size_t i = 0; i < rec->slots.size() && !rec->dead; ++i)
        if (rec->slots[i].action && rec->slots[i].action->getTag() == tag) m.removeSlot(rec, i, true);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (!target) return;
    Impl& m = *_impl;
    Impl::Busy busy(m);
    Impl::TargetRecord* rec = m.find(target);
    if (!rec) return;
    // A target in its destructor must not be touched by stop().
    const bool callStop = !Impl::beingDestroyed(target);
    for (size_t i = 0; i < rec->slots.size() && !rec->dead; ++i)
        if (rec->slots[i].action) m.removeSlot(rec, i, callStop);
}

void ActionManager::removeAllActions()
{
    Impl& m = *_impl;
    Impl::Busy busy(m);
    std::vector<Node*> targets;
    for (const auto& rec : m.records)
        if (!rec->dead) targets.push_back(rec->target);
    for (Node* target : targets)
        removeAllActionsFromTarget(target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    ENG_ASSERT_MSG(tag != Action::INVALID_TAG, "Invalid tag value!");
    const Impl::TargetRecord* rec = _impl->find(target);
    if (!rec) return nullptr;
    for (const auto& slot : rec->slots)
        if (slot.action && slot.action->getTag() == tag) return slot.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    const Impl::TargetRecord* rec = _impl->find(target);
    return rec ? rec->live : 0;
}

void ActionManager::pauseTarget(Node* target)
{
    if (Impl::TargetRecord* rec = _impl->find(target)) rec->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Impl::TargetRecord* rec = _impl->find(target)) rec->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    const Impl::TargetRecord* rec = _impl->find(target);
    return rec && rec->paused;
}

void ActionManager::update(float dt)
{
    Impl& m = *_impl;
    ENG_ASSERT_MSG(!m.iterating, "ActionManager::update is not re-entrant");
    Impl::Busy busy(m);
    m.iterating = true;
    m.stepSerial = ++m.stepsRun;

    for (size_t r = 0; r < m.records.size(); ++r)
    {
        Impl::TargetRecord* rec = m.records[r].get();
        if (rec->dead || rec->paused) continue;
        // Kept alive while its actions run: one of them may remove the target from its parent.
        Node* target = rec->target;
        target->retain();
        for (size_t i = 0; i < rec->slots.size(); ++i)
        {
            if (rec->dead || rec->paused) break;
            Action* action = rec->slots[i].action;
            if (!action || rec->slots[i].addedInStep == m.stepSerial) continue;
            action->step(dt);
            // The step may have removed this action (or all of them); the slot tells.
            if (rec->slots[i].action == action && action->isDone()) m.removeSlot(rec, i, true);
        }
        // Releasing may destroy the target; its destructor removes whatever is left, touching only the
        // record.
        target->release();
    }

    m.stepSerial = 0;
    m.iterating = false;
}

} // namespace eng
