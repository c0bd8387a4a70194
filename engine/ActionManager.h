#pragma once
// Keeps running actions per target and steps them once per fixed step.
// Safe against mutation from inside a step: actions may stop themselves or others, run new actions, or remove
// (and so release) their own target.
// Targets step in the order of their first running action, each target's actions in the order they were run.
// An action run during a step first steps in the next one. A target stays alive until its actions' step is
// over. Removing an action calls its stop() (not while the target is being destroyed). The paused state is
// kept per target: addAction's flag sets it when the target has no running actions yet.

#include "engine/Ref.h"

#include <memory>

namespace eng
{

class Action;
class Node;

class ActionManager : public Ref
{
public:
    ActionManager();
    ~ActionManager() override;

    // Retains the action and starts it on the target; `paused` is the target's current paused state.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
