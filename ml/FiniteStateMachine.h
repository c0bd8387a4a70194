#pragma once
// A small generic state machine. States and events carry int tags and optional text names; each state has a
// table from event tag to next state tag, callbacks run on entering and leaving, and one update callback.
// Events are queued by push_event and handled as one batch by process().

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace FiniteState
{

using Tag = int;
// No state, no event.
inline constexpr Tag kNone = -1;

class Machine;

// A member function of a machine, bound to the machine object. Derived machines bind their own members;
// the pointer is stored as a member of the base, which the compiler adjusts for the derived layout.
class CallBack
{
public:
    using Function = void (Machine::*)();

    CallBack() = default;
    CallBack(Machine* object, Function function) : _function(function), _object(object) {}
    template <class T, class U>
    requires std::is_base_of_v<Machine, U> && std::is_base_of_v<U, T> CallBack(T* object,
                                                                               void (U::*function)())
        : _function(static_cast<Function>(function)), _object(static_cast<Machine*>(object))
    {
    }
    template <class T, class U>
    requires std::is_base_of_v<Machine, U> && std::is_base_of_v<U, T> CallBack(void (U::*function)(),
                                                                               T* object)
        : CallBack(object, function)
    {
    }

    bool is_valid() const { return _object != nullptr && _function != nullptr; }
    // An invalid callback does nothing.
    void operator()() const
    {
        if (is_valid()) (_object->*_function)();
    }
    bool operator==(const CallBack& o) const { return _function == o._function && _object == o._object; }

    static const CallBack null;

private:
    Function _function = nullptr;
    Machine* _object = nullptr;
};

// The same with the frame time as argument.
class CallBackUpdate
{
public:
    using Function = void (Machine::*)(float);

    CallBackUpdate() = default;
    CallBackUpdate(Machine* object, Function function) : _function(function), _object(object) {}
    template <class T, class U>
    requires std::is_base_of_v<Machine, U> && std::is_base_of_v<U, T>
    CallBackUpdate(T* object, void (U::*function)(float))
        : _function(static_cast<Function>(function)), _object(static_cast<Machine*>(object))
    {
    }
    template <class T, class U>
    requires std::is_base_of_v<Machine, U> && std::is_base_of_v<U, T>
    CallBackUpdate(void (U::*function)(float), T* object) : CallBackUpdate(object, function)
    {
    }

    bool is_valid() const { return _object != nullptr && _function != nullptr; }
    void operator()(float dt) const
    {
        if (is_valid()) (_object->*_function)(dt);
    }
    bool operator==(const CallBackUpdate& o) const
    {
        return _function == o._function && _object == o._object;
    }

    static const CallBackUpdate null;

private:
    Function _function = nullptr;
    Machine* _object = nullptr;
};

class Event
{
public:
    explicit Event(Machine& machine) : _machine(machine) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The tag and the text must not belong to another event of the machine.
    void set_name(Tag name);
    void set_string_name(const std::string& name);
    Tag get_name() const { return _name; }
    const std::string& get_string_name() const { return _stringName; }

private:
    friend class Machine;

    Machine& _machine;
    std::string _stringName;
    Tag _name = kNone;
};

class State
{
public:
    // A valid callback becomes the first activation callback.
    State(Machine* machine, const CallBack& onActivate);
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    virtual ~State();

    // Both tags must exist in the machine. The first definition for an event wins: true when the entry was
    // set now, false when it was already set.
    virtual bool add_transition(Tag event, Tag state);
    // Appends a parent whose table answers events beyond this state's table.
    virtual void inherit_transitions(Tag state);
    // The next state's tag for the event, or -1.
    virtual Tag process(Tag event) const;
    virtual void update(float dt);
    virtual void onActivate();
    virtual void onDeactivate();

    // The tag and the text must not belong to another state of the machine.
    void set_name(Tag name);
    void set_string_name(const std::string& name);
    Tag get_name() const { return _name; }
    const std::string& get_string_name() const { return _stringName; }

    // Invalid callbacks are ignored.
    void add_onActivateCallBack(const CallBack& callback);
    void add_onDeactivateCallBack(const CallBack& callback);
    void set_updateCallback(const CallBackUpdate& callback) { _update = callback; }
    void clear_onActivateCallBack() { _onActivate.clear(); }
    void clear_onDeactivateCallBack() { _onDeactivate.clear(); }

    const std::vector<Tag>& transitions() const { return _transitions; }
    Machine* machine() const { return _machine; }

private:
    friend class Machine;
    static void runCallbacks(std::vector<CallBack>& callbacks);

    Machine* _machine = nullptr;
    std::string _stringName;
    Tag _name = kNone;
    std::vector<Tag> _transitions;
    std::vector<Tag> _inherited;
    std::vector<CallBack> _onActivate;
    std::vector<CallBack> _onDeactivate;
    CallBackUpdate _update;
};

class Machine
{
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine();

    // The tag must be new. The callback, when valid, is the state's first activation callback.
    State& add_state(Tag name, const CallBack& onActivate = CallBack::null);
    template <class T> T& add_state(Tag name, const CallBack& onActivate = CallBack::null)
    {
        checkNewState(name);
        auto state = std::make_unique<T>(this, onActivate);
        T& result = *state;
        adoptState(std::move(state), name);
        return result;
    }
    // The tag must be new and not negative (event tags index the transition tables).
    Event& add_event(Tag name);

    // The state or event with the tag; it must exist.
    State& state(Tag name) const;
    Event& event(Tag name) const;
    // The first one in creation order with the text name, or the shared dummy (tag -1, text "dummy").
    State& state(const std::string& name) const;
    Event& event(const std::string& name) const;

    bool is_exist_state(Tag name) const;
    bool is_exist_state(const std::string& name) const;
    bool is_exist_event(Tag name) const;
    bool is_exist_event(const std::string& name) const;

    // Switches to the state, also when it is already current (it is left and entered again).
    void start(Tag name);
    // Queues the event; nothing changes until process().
    void push_event(Tag name);
    // Handles the events queued so far, each asked of the state current at its turn. Events pushed while
    // the batch runs wait for the next call. Most calls (every unit's frame asks) find nothing queued.
    void process()
    {
        if (!_queue.empty()) processQueued();
    }

    State* current_state() const { return _current; }
    size_t queued_events() const { return _queue.size(); }

    static State& dummy_state();
    static Event& dummy_event();
    static bool is_dummy(const State& state) { return &state == &dummy_state(); }
    static bool is_dummy(const Event& event) { return &event == &dummy_event(); }

private:
    friend class Event;
    friend class State;

    void checkNewState(Tag name) const;
    void adoptState(std::unique_ptr<State> state, Tag name);
    State* findState(Tag name) const;
    Event* findEvent(Tag name) const;
    void switchTo(State* state);
    void processQueued();

    State* _current = nullptr;
    std::vector<std::unique_ptr<State>> _states;
    std::vector<std::unique_ptr<Event>> _events;
    // Pushed and not yet handled, oldest first.
    std::vector<Event*> _queue;
};

} // namespace FiniteState
