#pragma once
// The behaviour machine of every battle unit: ten built-in states with their timers and entry actions, nine
// events, and the hooks through which the machine makes its unit act. Which event leads from which state to
// which is not built in: each unit definition declares its transitions ("machine_unit" element).

#include "ml/MachineExt.h"

#include <string>

class Unit;

class MachineUnit : public MachineExt
{
public:
    // State tags; the text names are the lower-case words ("enter", "sleep", ...).
    enum StateTag : int
    {
        state_enter = 1,
        state_sleep = 2,
        state_cocking = 3,
        state_relaxation = 4,
        state_readyfire = 5,
        state_charging = 6,
        state_waittarget = 7,
        state_move = 8,
        state_stop = 9,
        state_death = 10,
    };
    // Event tags; text names "seetarget", "ready", "charge", "notarget", "relax", "sleep", "move", "stop",
    // "die".
    enum EventTag : int
    {
        event_seetarget = 1,
        event_ready = 2,
        event_charge = 3,
        event_notarget = 4,
        event_relax = 5,
        event_sleep = 6,
        event_move = 7,
        event_stop = 8,
        event_die = 9,
    };

    MachineUnit();
    ~MachineUnit() override;

    // Reads the children of the "params" element (durations, volley size, delay, havetarget).
    void load_params(const pugi::xml_node& node) override;
    void load_other(const pugi::xml_node& node) override;

    // Pushes "seetarget" (target given) or "notarget" (null), stores it and handles the queue at once.
    virtual void capture_target(Unit* target);
    // Null here; units answer their first target.
    virtual Unit* get_target();

    // Hooks called by the states; all do nothing here.
    virtual void on_shoot(unsigned index);
    virtual void on_sleep(float duration);
    virtual void on_cocking(float duration);
    virtual void on_relaxation(float duration);
    virtual void on_readyfire(float delay);
    virtual void on_charging(float duration);
    virtual void on_waittarget(float duration);
    virtual void on_move();
    virtual void on_stop();
    virtual void on_die();
    virtual void on_die_finish();
    virtual void on_enter();
    virtual void move_update(float dt);
    virtual void stop_update(float dt);
    virtual void die_update(float dt);
    virtual void enter_update(float dt);
    virtual void readyfire_update(float dt);

    // Adds the states, events and callbacks and starts in "sleep". Returns true.
    bool init();
    // Handles the queued events, then runs the current state's update.
    void update(float dt);

    // Push the event and handle the queue at once.
    void move();
    void stop();
    void die();
    // Ends the death state on the next update.
    void dieStateFinish();

    // The tag of the current state, -1 before the first start.
    int current_state_tag() const;
    // The current state's text name ("" before the first start), without a copy: for checks made every frame.
    const std::string& current_state_name() const;
    // The tag of a built-in state's text name ("move" gives state_move), -1 for any other text: a name read
    // from a definition is turned into a tag once and compared as a tag every frame.
    static int state_tag_by_name(const std::string& name);

    float getFireReadyDelay() const { return _delay; }
    void setFireReadyDelay(float delay) { _delay = delay; }
    float getCockingDuration() const { return _cockingDuration; }
    float getRelaxationDuration() const { return _relaxationDuration; }
    float getChargingDuration() const { return _chargingDuration; }
    float getWaitTargetDuration() const { return _waitDuration; }
    float getDeathDuration() const { return _deathDuration; }
    float getEnterDuration() const { return _enterDuration; }
    bool getHaveTarget() const { return _haveTarget; }
    int getChargeVolume() const { return _chargeVolume; }
    int getChargesLeft() const { return _chargesLeft; }
    void setChargesLeft(int charges) { _chargesLeft = charges; }
    float getTimer() const { return _timer; }
    void setTimer(float timer) { _timer = timer; }
    // The target the machine was last given (not owned).
    Unit* getMachineTarget() const { return _target; }
    // Forgets the target without telling the states (the target is gone).
    void releaseTarget() { _target = nullptr; }

private:
    // Entry actions and per-state updates bound as machine callbacks.
    void onActivateEnter();
    void onActivateSleep();
    void onActivateCocking();
    void onActivateRelaxation();
    void onActivateReadyFire();
    void onActivateCharging();
    void onActivateWaitTarget();
    void onActivateMove();
    void onActivateStop();
    void onActivateDeath();
    void onDeactivateDeath();
    void updateEnter(float dt);
    void updateCocking(float dt);
    void updateRelaxation(float dt);
    void updateReadyFire(float dt);
    void updateCharging(float dt);
    void updateWaitTarget(float dt);
    void updateMove(float dt);
    void updateStop(float dt);
    void updateDeath(float dt);

    float _cockingDuration = 0.f;
    float _relaxationDuration = 0.f;
    float _chargingDuration = 0.f;
    float _waitDuration = 0.f;
    float _delay = 0.f;
    bool _haveTarget = true;
    int _chargesLeft = 0;
    int _chargeVolume = 0;
    float _deathDuration = 0.f;
    float _enterDuration = 0.f;
    float _timer = 0.f;
    Unit* _target = nullptr;
};
