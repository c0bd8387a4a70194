/*
 * Drives state machines whose states, events and links are known by int tags. A Machine owns its
 * states and events through unique_ptr, so the raw pointers in _current and _queue stay good while
 * the vectors grow. push_event resolves a tag and queues the event; processQueued asks the current
 * state's process() for the next tag, and switchTo runs the leaving and entering callbacks. States
 * and events must be added before transitions name them, and start() must pick a state before
 * queued events can have an effect.
 */
#include "ml/FiniteStateMachine.h"

#include "engine/Diagnostics.h"

#include <algorithm>

namespace FiniteState
{

const CallBack CallBack::null;
const CallBackUpdate CallBackUpdate::null;

namespace
{

// Emptied event buffers, kept for the next batch of any machine.
std::vector<std::vector<Event*>>& spareBatches()
{
    thread_local std::vector<std::vector<Event*>> spares;
    return spares;
}

// The owner of the shared dummies. It has no states or events of its own, so nothing can resolve to it.
Machine& dummyMachine()
{
    static Machine machine;
    return machine;
}

} // namespace

// ---- Event

void Event::set_name(Tag name)
{
    if (name == _name && _machine.findEvent(name) == this) return;
    ENG_ASSERT_MSG(_machine.is_exist_event(name) == false, "_machine.is_exist_event( name ) == false");
    _name = name;
}

void Event::set_string_name(const std::string& name)
{
    if (!name.empty())
    {
        // The existence test has to come first: for an unknown text event() returns the dummy,
        // which is not this event and would make a free text look taken.
        const bool taken = _machine.is_exist_event(name) && &_machine.event(name) != this;
        ENG_ASSERT_MSG(taken == false, "_machine.is_exist_event( name ) == false");
    }
    _stringName = name;
}

// ---- State

State::State(Machine* machine, const CallBack& onActivate) : _machine(machine)
{
    add_onActivateCallBack(onActivate);
}

State::~State() = default;

bool State::add_transition(Tag event, Tag state)
{
    // The shared dummy collects the transitions that content names with unknown states; they never apply.
    if (Machine::is_dummy(*this)) return false;
    ENG_ASSERT_MSG(_machine->is_exist_event(event), "_isvalid( i )");
    ENG_ASSERT_MSG(_machine->is_exist_state(state), "_isvalid( i )");
    const size_t index = static_cast<size_t>(event);
    // The table is dense and grows on demand: event 3 on an empty table makes four entries, 0 to 2
    // holding -1 and 3 about to be filled.
    if (_transitions.size() <= index) _transitions.resize(index + 1, kNone);
    if (_transitions[index] != kNone) return false;
    _transitions[index] = state;
    return true;
}

void State::inherit_transitions(Tag state)
{
    _inherited.push_back(state);
}

Tag State::process(Tag event) const
{
    if (event < 0) return kNone;
    const size_t index = static_cast<size_t>(event);
    // An entry inside the table is final even when it is -1. With event 3 as the highest one set,
    // an unset event 1 gives -1 without asking the parent, while event 5 goes on to it.
    if (index < _transitions.size()) return _transitions[index];
    // A parent may pass the question to its own first parent, so these links must not form a loop.
    // state() asserts that the parent's tag exists, which inherit_transitions does not check.
    if (_inherited.empty() || _machine == nullptr) return kNone;
    // Only the first parent is consulted.
    const Tag answer = _machine->state(_inherited.front()).process(event);
    return answer;
}

void State::update(float dt)
{
    _update(dt);
}

// The size is read again on each pass, so a callback added during the run is still called in it,
// and a cleared list ends the loop.
void State::runCallbacks(std::vector<CallBack>& callbacks)
{
    // By index and by copy: a callback may add to or clear the list it is called from.
    for (size_t i = 0; i < callbacks.size(); ++i)
    {
        const CallBack callback = callbacks[i];
        ENG_ASSERT_MSG(callback.is_valid(), "callback");
        callback();
    }
}

void State::onActivate()
{
    runCallbacks(_onActivate);
}

void State::onDeactivate()
{
    runCallbacks(_onDeactivate);
}

void State::set_name(Tag name)
{
    if (_machine == nullptr)
    {
        _name = name;
        return;
    }
    if (name == _name && _machine->findState(name) == this) return;
    ENG_ASSERT_MSG(_machine->is_exist_state(name) == false, "_machine.is_exist_state( name ) == false");
    _name = name;
}

void State::set_string_name(const std::string& name)
{
    if (_machine != nullptr && !name.empty())
    {
        const bool taken = _machine->is_exist_state(name) && &_machine->state(name) != this;
        ENG_ASSERT_MSG(taken == false, "_machine.is_exist_state( name ) == false");
    }
    _stringName = name;
}

void State::add_onActivateCallBack(const CallBack& callback)
{
    // Dropping invalid callbacks here is what lets runCallbacks assert that its entries are valid.
    if (callback.is_valid()) _onActivate.push_back(callback);
}

void State::add_onDeactivateCallBack(const CallBack& callback)
{
    if (callback.is_valid()) _onDeactivate.push_back(callback);
}

// ---- Machine

Machine::~Machine() = default;

// Built directly rather than through add_state, so the lists of dummyMachine() do not hold it and
// a lookup there cannot find it. It is not freed, so its address, which is_dummy compares, stays
// valid until the process ends. dummy_event() works the same way.
State& Machine::dummy_state()
{
    static State* dummy = []
    {
        auto* state = new State(&dummyMachine(), CallBack::null);
        state->_name = kNone;
        state->_stringName = "dummy";
        return state;
    }();
    return *dummy;
}

Event& Machine::dummy_event()
{
    static Event* dummy = []
    {
        auto* event = new Event(dummyMachine());
        event->_name = kNone;
        event->_stringName = "dummy";
        return event;
    }();
    return *dummy;
}

void Machine::checkNewState(Tag name) const
{
    ENG_ASSERT_MSG(findState(name) == nullptr, "_isvalid( _state( nameState ) ) == false");
}

// Makes no duplicate check of its own; both forms of add_state call checkNewState first.
void Machine::adoptState(std::unique_ptr<State> state, Tag name)
{
    state->_machine = this;
    state->_name = name;
    _states.push_back(std::move(state));
}

State& Machine::add_state(Tag name, const CallBack& onActivate)
{
    checkNewState(name);
    auto state = std::make_unique<State>(this, onActivate);
    State& result = *state;
    adoptState(std::move(state), name);
    return result;
}

Event& Machine::add_event(Tag name)
{
    ENG_ASSERT_MSG(findEvent(name) == nullptr, "_isvalid( _event( nameEvent ) ) == false");
    ENG_ASSERT_MSG(name >= 0, "name >= 0");
    auto event = std::make_unique<Event>(*this);
    event->_name = name;
    Event& result = *event;
    _events.push_back(std::move(event));
    return result;
}

State* Machine::findState(Tag name) const
{
    for (const auto& state : _states)
        if (state->get_name() == name) return state.get();
    return nullptr;
}

Event* Machine::findEvent(Tag name) const
{
    for (const auto& event : _events)
        if (event->get_name() == name) return event.get();
    return nullptr;
}

State& Machine::state(Tag name) const
{
    State* state = findState(name);
    ENG_ASSERT_MSG(state != nullptr, "_isvalid( i )");
    return *state;
}

Event& Machine::event(Tag name) const
{
    Event* event = findEvent(name);
    ENG_ASSERT_MSG(event != nullptr, "_isvalid( i )");
    return *event;
}

// New states have an empty text, so an empty argument finds the first state still without one, and
// gives the dummy only if there is none.
State& Machine::state(const std::string& name) const
{
    for (const auto& state : _states)
        if (state->get_string_name() == name) return *state;
    return dummy_state();
}

Event& Machine::event(const std::string& name) const
{
    for (const auto& event : _events)
        if (event->get_string_name() == name) return *event;
    return dummy_event();
}

bool Machine::is_exist_state(Tag name) const
{
    return findState(name) != nullptr;
}

bool Machine::is_exist_state(const std::string& name) const
{
    return std::any_of(_states.begin(), _states.end(),
                       [&](const auto& state) { return state->get_string_name() == name; });
}

bool Machine::is_exist_event(Tag name) const
{
    return findEvent(name) != nullptr;
}

bool Machine::is_exist_event(const std::string& name) const
{
    return std::any_of(_events.begin(), _events.end(),
                       [&](const auto& event) { return event->get_string_name() == name; });
}

// Switches at once, without the queue; events already waiting stay there for the next process().
void Machine::start(Tag name)
{
    switchTo(&state(name));
}

void Machine::push_event(Tag name)
{
    _queue.push_back(&event(name));
}

void Machine::switchTo(State* state)
{
    ENG_ASSERT_MSG(state != nullptr, "state");
    // The new state is already current while the old one's deactivation callbacks run.
    State* previous = _current;
    _current = state;
    if (previous) previous->onDeactivate();
    state->onActivate();
}

void Machine::processQueued()
{
    // The batch runs from a buffer of a shared pool, and the queue takes an emptied one in exchange: no
    // allocation once the buffers have grown, a nested call (from a callback) simply takes another, and
    // nothing of the machine is touched after its last callback (which may have destroyed it).
    std::vector<std::vector<Event*>>& spares = spareBatches();
    std::vector<Event*> batch;
    if (!spares.empty())
    {
        batch.swap(spares.back());
        spares.pop_back();
    }
    batch.swap(_queue);
    for (Event* event : batch)
    {
        if (_current == nullptr) continue;
        // _current is read afresh for each event, since the one before may have switched it: if
        // state 0 goes to 1 on event 5, and state 1 to 2 on event 6, the batch 5, 6 ends in 2.
        const Tag next = _current->process(event->get_name());
        if (next == kNone) continue;
        // Tables hold tags, not pointers, so a target renamed since then gives null here and the
        // event is dropped.
        if (State* target = findState(next)) switchTo(target);
    }
    // clear() keeps the capacity, which is what makes the returned buffer worth reusing.
    batch.clear();
    spares.push_back(std::move(batch));
}

} // namespace FiniteState
