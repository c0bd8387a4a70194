/*
 * Runs the behaviour of a battle unit as a state machine with one countdown timer shared by the
 * states. The init method registers states, events and callbacks; entering a timed state loads the
 * timer and calls the unit's hook, and that state's update counts it down and pushes an event when
 * it runs out. Which state follows an event is not decided here, since the transitions come from
 * the unit's definition. Durations and volley size must be loaded before the states that use them
 * are entered, because they are read at entry.
 */
#include "TowerDefenseBase/game/unit/MachineUnit.h"

#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "ml/common.h"

#include <pugixml.hpp>

namespace
{

struct NamedTag
{
    int tag;
    const char* name;
};

// One table serves both registration in init and the lookup in state_tag_by_name, so a name
// changed here also changes what definitions and state checks must spell.
constexpr NamedTag kStates[] = {
    {MachineUnit::state_enter, "enter"},
    {MachineUnit::state_sleep, "sleep"},
    {MachineUnit::state_cocking, "cocking"},
    {MachineUnit::state_relaxation, "relaxation"},
    {MachineUnit::state_readyfire, "readyfire"},
    {MachineUnit::state_charging, "charging"},
    {MachineUnit::state_waittarget, "waittarget"},
    {MachineUnit::state_move, "move"},
    {MachineUnit::state_stop, "stop"},
    {MachineUnit::state_death, "death"},
};

constexpr NamedTag kEvents[] = {
    {MachineUnit::event_seetarget, "seetarget"},
    {MachineUnit::event_ready, "ready"},
    {MachineUnit::event_charge, "charge"},
    {MachineUnit::event_notarget, "notarget"},
    {MachineUnit::event_relax, "relax"},
    {MachineUnit::event_sleep, "sleep"},
    {MachineUnit::event_move, "move"},
    {MachineUnit::event_stop, "stop"},
    {MachineUnit::event_die, "die"},
};

const char* kParamsSource = "machine_unit params";

// An absent child is an empty pugixml node, so its duration falls to the default 0 and the timed
// state ends on its first update.
float duration(const pugi::xml_node& params, const char* child)
{
    return unitvalues::attrFloat(params.child(child), "duration", 0.f, kParamsSource);
}

} // namespace

MachineUnit::MachineUnit() = default;

MachineUnit::~MachineUnit() = default;

// Loading also fills the volley, so the unit can fire before it has ever been in the charging
// state. Without a "havetarget" attribute the unit needs a target to keep firing.
void MachineUnit::load_params(const pugi::xml_node& node)
{
    const pugi::xml_node readyfire = node.child("state_readyfire");
    _chargeVolume = unitvalues::attrInt(readyfire, "charge_volume", 0, kParamsSource);
    _chargesLeft = _chargeVolume;
    _delay = unitvalues::attrFloat(readyfire, "delay", 0.f, kParamsSource);
    const pugi::xml_attribute haveTarget = readyfire.attribute("havetarget");
    _haveTarget = haveTarget ? strToBool(haveTarget.as_string()) : true;
    _waitDuration = duration(node, "state_waittarget");
    _cockingDuration = duration(node, "state_cocking");
    _chargingDuration = duration(node, "state_charging");
    _relaxationDuration = duration(node, "state_relaxation");
    _deathDuration = duration(node, "state_death");
    _enterDuration = duration(node, "state_enter");
}

void MachineUnit::load_other(const pugi::xml_node& node) {}

// The event is only queued at first; the target is stored before process() handles it, so entry
// actions triggered by the event already see the new target.
void MachineUnit::capture_target(Unit* target)
{
    push_event(target ? event_seetarget : event_notarget);
    _target = target;
    process();
}

Unit* MachineUnit::get_target()
{
    return nullptr;
}

void MachineUnit::on_shoot(unsigned index) {}
void MachineUnit::on_sleep(float duration) {}
void MachineUnit::on_cocking(float duration) {}
void MachineUnit::on_relaxation(float duration) {}
void MachineUnit::on_readyfire(float delay) {}
void MachineUnit::on_charging(float duration) {}
void MachineUnit::on_waittarget(float duration) {}
void MachineUnit::on_move() {}
void MachineUnit::on_stop() {}
void MachineUnit::on_die() {}
void MachineUnit::on_die_finish() {}
void MachineUnit::on_enter() {}
void MachineUnit::move_update(float dt) {}
void MachineUnit::stop_update(float dt) {}
void MachineUnit::die_update(float dt) {}
void MachineUnit::enter_update(float dt) {}
void MachineUnit::readyfire_update(float dt) {}

// The order matters: states must exist before they are named and bound, and start comes last so
// that the callbacks are in place when the machine begins to run.
bool MachineUnit::init()
{
    using FiniteState::CallBack;
    using FiniteState::CallBackUpdate;

    for (const NamedTag& s : kStates)
        add_state(s.tag);
    for (const NamedTag& s : kStates)
        state(s.tag).set_string_name(s.name);
    for (const NamedTag& e : kEvents)
        add_event(e.tag);
    for (const NamedTag& e : kEvents)
        event(e.tag).set_string_name(e.name);

    // Ties a state's entry action, and its frame update if there is one, to this object; a null
    // update leaves the state without work per frame.
    auto bind = [this](int tag, void (MachineUnit::*activate)(), void (MachineUnit::*update)(float))
    {
        FiniteState::State& s = state(tag);
        s.add_onActivateCallBack(CallBack(this, activate));
        if (update) s.set_updateCallback(CallBackUpdate(this, update));
    };
    bind(state_enter, &MachineUnit::onActivateEnter, &MachineUnit::updateEnter);
    // Sleep has no update, so it never ends by itself: only an event pushed from elsewhere can
    // wake the unit.
    bind(state_sleep, &MachineUnit::onActivateSleep, nullptr);
    bind(state_cocking, &MachineUnit::onActivateCocking, &MachineUnit::updateCocking);
    bind(state_relaxation, &MachineUnit::onActivateRelaxation, &MachineUnit::updateRelaxation);
    bind(state_readyfire, &MachineUnit::onActivateReadyFire, &MachineUnit::updateReadyFire);
    bind(state_charging, &MachineUnit::onActivateCharging, &MachineUnit::updateCharging);
    bind(state_waittarget, &MachineUnit::onActivateWaitTarget, &MachineUnit::updateWaitTarget);
    bind(state_move, &MachineUnit::onActivateMove, &MachineUnit::updateMove);
    bind(state_stop, &MachineUnit::onActivateStop, &MachineUnit::updateStop);
    bind(state_death, &MachineUnit::onActivateDeath, &MachineUnit::updateDeath);
    // Death also needs a leaving callback, since on_die_finish must run whichever event ends the
    // state.
    state(state_death).add_onDeactivateCallBack(CallBack(this, &MachineUnit::onDeactivateDeath));

    start(state_sleep);
    return true;
}

// Queued events are handled first, so the update goes to the state they lead to. An event pushed
// by that update waits in the queue until the next process(), at the latest in the next frame.
void MachineUnit::update(float dt)
{
    process();
    if (FiniteState::State* current = current_state()) current->update(dt);
}

void MachineUnit::move()
{
    push_event(event_move);
    process();
}

void MachineUnit::stop()
{
    push_event(event_stop);
    process();
}

void MachineUnit::die()
{
    push_event(event_die);
    process();
}

// With the timer at 0, the next updateDeath takes it below 0 and pushes "stop". The timer belongs
// to whichever state is current, so this is meant for a unit in death.
void MachineUnit::dieStateFinish()
{
    _timer = 0.f;
}

int MachineUnit::current_state_tag() const
{
    const FiniteState::State* current = current_state();
    return current ? current->get_name() : FiniteState::kNone;
}

const std::string& MachineUnit::current_state_name() const
{
    // A static empty string lets the method return a reference even when there is no current
    // state.
    static const std::string kNoState;
    const FiniteState::State* current = current_state();
    return current ? current->get_string_name() : kNoState;
}

int MachineUnit::state_tag_by_name(const std::string& name)
{
    for (const NamedTag& s : kStates)
        if (name == s.name) return s.tag;
    return FiniteState::kNone;
}

void MachineUnit::onActivateEnter()
{
    _timer = _enterDuration;
    on_enter();
}

void MachineUnit::onActivateSleep()
{
    _timer = 0.f;
    on_sleep(0.f);
}

void MachineUnit::onActivateCocking()
{
    _timer = _cockingDuration;
    on_cocking(_cockingDuration);
}

void MachineUnit::onActivateRelaxation()
{
    _timer = _relaxationDuration;
    on_relaxation(_relaxationDuration);
}

void MachineUnit::onActivateReadyFire()
{
    // The first shot of a volley follows on the first update in the state.
    _timer = 0.f;
    on_readyfire(_delay);
}

void MachineUnit::onActivateCharging()
{
    _timer = _chargingDuration;
    on_charging(_chargingDuration);
}

void MachineUnit::onActivateWaitTarget()
{
    _timer = _waitDuration;
    on_waittarget(_waitDuration);
}

// Moving and standing have no duration: the timer keeps its old value and only events end these
// states.
void MachineUnit::onActivateMove()
{
    on_move();
}

void MachineUnit::onActivateStop()
{
    on_stop();
}

void MachineUnit::onActivateDeath()
{
    _timer = _deathDuration;
    on_die();
}

void MachineUnit::onDeactivateDeath()
{
    on_die_finish();
}

// The hook runs between the countdown and the check, so a timer it sets through setTimer counts in
// this same frame.
void MachineUnit::updateEnter(float dt)
{
    _timer -= dt;
    enter_update(dt);
    if (_timer <= 0.f) push_event(event_stop);
}

void MachineUnit::updateCocking(float dt)
{
    _timer -= dt;
    if (_timer <= 0.f) push_event(event_ready);
}

void MachineUnit::updateRelaxation(float dt)
{
    _timer -= dt;
    if (_timer <= 0.f) push_event(event_sleep);
}

// With a volume of 3 and a delay of 0.5, shots 0, 1 and 2 go out half a second apart, and "charge"
// is pushed one more delay after the last shot. Losing a required target ends the frame before the
// timer moves, so no shot is fired at nothing.
void MachineUnit::updateReadyFire(float dt)
{
    readyfire_update(dt);
    if (_haveTarget && _target == nullptr)
    {
        push_event(event_notarget);
        return;
    }
    _timer -= dt;
    if (_timer > 0.f) return;
    if (_chargesLeft < 1)
    {
        push_event(event_charge);
        return;
    }
    // At most one shot per frame: after a long frame the timer lags and the volley goes on frame by frame.
    _timer += _delay;
    // The index counts up from 0 while the charges count down: with a volume of 3 and 2 left it is
    // 1. The charge is taken off after the hook, which therefore still sees it in getChargesLeft.
    on_shoot(static_cast<unsigned>(_chargeVolume - _chargesLeft));
    --_chargesLeft;
}

// The volley is refilled only when the full duration has passed; a unit pulled out of charging
// early keeps the charges it had.
void MachineUnit::updateCharging(float dt)
{
    _timer -= dt;
    if (_timer <= 0.f)
    {
        push_event(event_ready);
        _chargesLeft = _chargeVolume;
    }
}

void MachineUnit::updateWaitTarget(float dt)
{
    _timer -= dt;
    if (_timer <= 0.f) push_event(event_relax);
}

void MachineUnit::updateMove(float dt)
{
    move_update(dt);
}

void MachineUnit::updateStop(float dt)
{
    stop_update(dt);
}

// As in updateEnter, die_update can still change the timer before the check. The "stop" event ends
// death, and the definition's transitions decide where it leads.
void MachineUnit::updateDeath(float dt)
{
    _timer -= dt;
    die_update(dt);
    if (_timer <= 0.f) push_event(event_stop);
}
