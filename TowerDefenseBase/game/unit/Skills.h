#pragma once
// The skills a unit carries beside its behaviour machine, built from the children of its definition's
// "skills" element by tag: "medic" heals the unit's neighbours, "runeventsbytime" runs event lists on a
// timer, "skillcounter" switches a shield or a rage on after so many hits or seconds, "rateparameter" holds
// a rate that heroes read, "sniper" takes aim at a creep and fires a shot of its own. UnitActiveSkill is the
// skill a player starts on a point of the map (heroes carry them).
//
// All timers count per frame: a busy period spans as many frames as it lasts, and a frame of 0 seconds
// changes nothing.

#include "TowerDefenseBase/game/effects.h"
#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "engine/Types.h"
#include "ml/Events.h"

#include <set>
#include <string>

namespace eng
{
class Action;
class Node;
} // namespace eng

// What an active skill asks of the hero that carries it.
class ActiveSkillHero
{
public:
    virtual ~ActiveSkillHero() = default;
    // The hero is (no longer) held by a skill.
    virtual void skillExecution(bool executing) = 0;
    // Walks to the point over the roads; false when no road leads there.
    virtual bool moveTo(const eng::Vec2& point) = 0;
};

// Books the five skill kinds under their tags (once; later calls change nothing).
void bookUnitSkills();

// Heals hurt units of the own side around the unit, then holds the unit for a while.
class UnitSkillMedic : public UnitSkill
{
public:
    static IntrusivePtr<UnitSkillMedic> create(const pugi::xml_node& node, Unit* unit);
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    bool execution() override;

    float getRadius() const { return _radius; }
    float getFrequence() const { return _frequence; }
    float getHealth() const { return _health; }
    float getDuration() const { return _duration; }
    const std::string& getEffectDescription() const { return _effectDescription; }
    int getMaxTargets() const { return _maxTargets; }
    const std::set<std::string>& getUnits() const { return _units; }

protected:
    // Heals the hurt units in range; whether any was healed.
    bool healCycle(Unit* unit);
    void stop(Unit* unit);

    float _radius = 0.f;
    float _frequence = 0.f;
    float _health = 0.f;
    float _duration = 0.f;
    std::string _effectDescription;
    int _maxTargets = 0;
    std::set<std::string> _units;
    float _cycleTimer = 0.f;
    float _busyTimer = 0.f;
    bool _executing = false;
    // The heal cycle of this period has run (it runs once, however many frames the period lasts).
    bool _cycleRan = false;
};

// Runs an event list on the unit every period, optionally holding the unit for a while after each run.
class UnitSkillRunTasksByTime : public UnitSkill
{
public:
    static IntrusivePtr<UnitSkillRunTasksByTime> create(const pugi::xml_node& node, Unit* unit);
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    bool execution() override;

    float getFrequence() const { return _frequence; }
    bool getStopUnit() const { return _stopUnit; }
    float getStopDuration() const { return _stopDuration; }
    bool getWaitExecution() const { return _waitExecution; }
    int getCount() const { return _count; }
    const std::set<std::string>& getOnlyStates() const { return _onlyStates; }
    const EventsList& getEventList() const { return _eventList; }
    const EventsList& getStopEventList() const { return _stopEventList; }

protected:
    void execute(Unit* unit);
    void stop(Unit* unit);

    float _frequence = 0.f;
    bool _stopUnit = false;
    float _stopDuration = 0.f;
    bool _waitExecution = true;
    int _count = -1;
    std::set<std::string> _onlyStates;
    EventsList _eventList;
    EventsList _stopEventList;
    float _timer = 0.f;
    float _holdTimer = 0.f;
    bool _unitWasMoving = false;
    // This period's run has been made; the hold that follows it is counting.
    bool _holding = false;
};

// A shield or a rage: switched on after so many hits or seconds, off again after so many hits or seconds
// while on. The unit sets its damage rate from the value while the skill is on.
class UnitSkillCounter : public UnitSkill, public UnitSkillRateSource
{
public:
    // One trigger: hits or seconds counted down from a maximum.
    struct Counter
    {
        bool enabled = false;
        float maximum = 0.f;
        float left = 0.f;

        void reset() { left = maximum; }
        // Hits: true when the count is used up (and starts again).
        bool action(int hits);
        // Seconds: true when the time is over (and starts again).
        bool action(float dt);
    };

    static IntrusivePtr<UnitSkillCounter> create(const pugi::xml_node& node, Unit* unit);
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    void onDamage(float amount) override;
    float getValue() const override { return _value; }
    const std::string& getType() const override { return _type; }

    bool isActive() const { return _active; }
    const Counter& getDamageCounter() const { return _damage; }
    const Counter& getTimeCounter() const { return _time; }
    const Counter& getDamageActiveCounter() const { return _damageActive; }
    const Counter& getTimeActiveCounter() const { return _timeActive; }

protected:
    void execute();
    void executeBack();

    Counter _damage;
    Counter _time;
    Counter _damageActive;
    Counter _timeActive;
    std::string _type;
    float _value = 0.f;
    bool _active = false;
};

// A rate for one of the hero's values ("health", "armor", "damage"); it does nothing by itself.
class UnitSkillRateParameter : public UnitSkill
{
public:
    static IntrusivePtr<UnitSkillRateParameter> create(const pugi::xml_node& node, Unit* unit);
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    float getRate() const { return _rate; }
    const std::string& getParameter() const { return _parameter; }

protected:
    float _rate = 1.f;
    std::string _parameter;
};

// Waits, takes aim at a creep in range (an aim marker on it), shoots it with an effect record of its own,
// cools down. The unit is held while the sniper aims and cools.
class UnitSniper : public UnitSkill
{
public:
    enum Phase : int
    {
        waiting = 0,
        aiming = 1,
        cooling = 2,
    };

    static IntrusivePtr<UnitSniper> create(const pugi::xml_node& node, Unit* unit);
    UnitSniper();
    ~UnitSniper() override;
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    bool execution() override;

    Phase getPhase() const { return _phase; }
    float getTimer() const { return _timer; }
    Unit* getTarget() const { return _target.ptr(); }
    eng::Node* getAim() const { return _aim.ptr(); }
    const mlEffect& getEffect() const { return _effect; }
    float getDelay() const { return _delay; }
    float getPrepare() const { return _prepare; }
    float getColling() const { return _colling; }
    float getRadius() const { return _radius; }

protected:
    void captureTarget();
    void shoot();
    void releaseTarget();

    float _delay = 10.f;
    float _prepare = 2.f;
    float _colling = 0.5f;
    float _radius = 0.f;
    IntrusivePtr<eng::Node> _aim;
    IntrusivePtr<eng::Action> _aimAction;
    mlEffect _effect;
    Phase _phase = waiting;
    float _timer = 0.f;
    IntrusivePtr<Unit> _target;
    bool _hasSnipingEvent = false;
};

// A skill the player starts on a point: it runs its event list on the hero and has the board drop the
// skill's units there (or next to the hero, for a melee skill).
class UnitActiveSkill : public UnitSkill
{
public:
    static IntrusivePtr<UnitActiveSkill> create(const pugi::xml_node& node, Unit* unit);
    bool init(const pugi::xml_node& node, Unit* unit);

    void update(float dt, Unit* unit) override;
    bool execution() override;
    // Starts the skill at the point; false (and nothing starts) when the point is off the road and the
    // skill is not melee.
    virtual bool startExecution(const eng::Vec2& point);
    // The skill's name: its key in the board's skill table and in the unit information.
    virtual const std::string& getName() const { return _skillName; }

    bool isMelee() const { return _melee; }
    const std::string& getUnitName() const { return _unitName; }
    bool getStopUnit() const { return _stopUnit; }
    float getStopDuration() const { return _stopDuration; }
    int getCount() const { return _count; }
    const eng::Vec2& getOffset() const { return _offset; }
    const eng::Vec2& getTargetPoint() const { return _targetPoint; }
    const std::set<std::string>& getOnlyStates() const { return _onlyStates; }

protected:
    void execute(Unit* unit);
    void stop(Unit* unit);

    std::string _skillName;
    std::string _unitName;
    bool _melee = false;
    bool _stopUnit = true;
    float _stopDuration = 0.f;
    bool _waitExecution = true;
    int _count = -1;
    eng::Vec2 _offset;
    std::set<std::string> _onlyStates;
    EventsList _eventList;
    EventsList _stopEventList;
    float _timer = 0.f;
    float _holdTimer = 0.f;
    bool _executing = false;
    eng::Vec2 _targetPoint;
    bool _holding = false;
    // The skill table has no entry for the skill's level (said once per skill).
    bool _levelWarned = false;
};
