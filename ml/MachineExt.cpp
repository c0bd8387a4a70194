#include "ml/MachineExt.h"

#include "engine/Diagnostics.h"

#include <pugixml.hpp>

MachineExt::~MachineExt() = default;

// Both hooks do nothing by default, so elements a derived machine does not handle are dropped
// silently.
void MachineExt::load_params(const pugi::xml_node& node) {}

void MachineExt::load_other(const pugi::xml_node& node) {}

void MachineExt::load(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        const std::string name = child.name();
        if (name == "transitions")
            load_transitions(child);
        else if (name == "params")
            load_params(child);
        else
            load_other(child);
    }

    const std::string start = node.attribute("start_state").as_string();
    if (start.empty()) return;
    FiniteState::State& state = this->state(start);
    if (is_dummy(state))
    {
        // The machine stays where its owner put it; a content error must not leave it without a state.
        eng::log("state machine %s: unknown start_state [%s]", node.path().c_str(), start.c_str());
        return;
    }
    this->start(state.get_name());
}

void MachineExt::load_transitions(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_attribute attribute = child.first_attribute();
        if (!attribute)
        {
            eng::log("state machine %s: transition from [%s] names no event", node.path().c_str(),
                     child.name());
            continue;
        }
        FiniteState::State& source = state(std::string(child.name()));
        FiniteState::Event& event = this->event(std::string(attribute.name()));
        FiniteState::State& target = state(std::string(attribute.value()));
        // Content names from a unit file: an unknown name makes the transition void, never a stop.
        if (is_dummy(source) || is_dummy(event) || is_dummy(target))
        {
            eng::log("state machine %s: transition [%s] %s=\"%s\" names an unknown %s; ignored",
                     node.path().c_str(), child.name(), attribute.name(), attribute.value(),
                     is_dummy(source) ? "state" : (is_dummy(event) ? "event" : "target state"));
            continue;
        }
        source.add_transition(event.get_name(), target.get_name());
    }
}
