#pragma once
// A state machine that reads its transitions and start state from an XML element. Derived machines read
// their own parameters through the two hooks.

#include "ml/FiniteStateMachine.h"

namespace pugi
{
class xml_node;
}

class MachineExt : public FiniteState::Machine
{
public:
    ~MachineExt() override;
    virtual void load_params(const pugi::xml_node& node);
    virtual void load_other(const pugi::xml_node& node);

    // Children: "transitions", "params", anything else to load_other; then the attribute "start_state"
    // (a text name), when present and not empty, starts the machine in that state.
    void load(const pugi::xml_node& node);
    // Each child is one transition: <source event="target"/>, all three as text names.
    void load_transitions(const pugi::xml_node& node);
};
