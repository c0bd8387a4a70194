/*
 * Gives units their skills: healing neighbours, running events at intervals, switching on and off
 * by counted hits or seconds, holding a rate, aimed shots, and skills the player starts on a map
 * point. Each skill is built from an XML element through create and init, and is then driven by
 * update with the frame time. Skills act on the unit by stopping it, sending it on, running its
 * events or having the board create units. Those that stop their unit keep their own record of it,
 * because the run must be finished by the same skill that began it.
 */
#include "TowerDefenseBase/game/unit/Skills.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Node.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace
{

// Makes the prefix for messages about bad attributes; without a unit or a definition path it
// reads, for example, "unit skill medic".
std::string source(const Unit* unit, const pugi::xml_node& node)
{
    std::string text = unit && !unit->getDefinitionPath().empty() ? unit->getDefinitionPath() : "unit";
    return text + " skill " + node.name();
}

// The fallback applies only when the attribute is absent; one that is present goes through
// strToBool whatever it holds.
bool attrBool(const pugi::xml_node& node, const char* name, bool fallback)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? strToBool(attribute.as_string()) : fallback;
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Blanks around names and empty items are dropped, so "a, b,," gives the two names a and b. A
// missing attribute gives an empty set, which the callers take as no restriction.
std::set<std::string> nameSet(const pugi::xml_node& node, const char* name)
{
    std::set<std::string> names;
    for (const std::string& item : split(node.attribute(name).as_string(), ','))
    {
        const std::string word = trim(item);
        if (!word.empty()) names.insert(word);
    }
    return names;
}

// Text between the elements is skipped, as is an element from which no event can be built, so the
// list holds no null events.
void loadEvents(EventsList& list, const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        if (IntrusivePtr<EventBase> event = xmlLoader::load_event(child)) list.push_back(event);
    }
}

std::string stateName(const Unit* unit)
{
    const FiniteState::State* state = unit ? unit->current_state() : nullptr;
    return state ? state->get_string_name() : std::string();
}

// An empty set allows every state. With a set given, a unit without a current state is refused,
// since its name is "" and nameSet never stores an empty word.
bool stateAllowed(const std::set<std::string>& states, const Unit* unit)
{
    return states.empty() || states.count(stateName(unit)) != 0;
}

// Shared body of the create methods: a skill whose init fails is dropped and null is returned.
template <class T> IntrusivePtr<T> makeSkill(const pugi::xml_node& node, Unit* unit)
{
    auto skill = make_intrusive<T>();
    if (!skill->init(node, unit)) skill.reset(nullptr);
    return skill;
}

} // namespace

// Links the element names used in definitions to the skills' create methods. The active skill is
// not among them; it is created directly through UnitActiveSkill::create.
void bookUnitSkills()
{
    UnitSkill::book("medic",
                    [](const pugi::xml_node& node, Unit* unit) -> IntrusivePtr<UnitSkill>
                    { return UnitSkillMedic::create(node, unit); });
    UnitSkill::book("runeventsbytime",
                    [](const pugi::xml_node& node, Unit* unit) -> IntrusivePtr<UnitSkill>
                    { return UnitSkillRunTasksByTime::create(node, unit); });
    UnitSkill::book("skillcounter",
                    [](const pugi::xml_node& node, Unit* unit) -> IntrusivePtr<UnitSkill>
                    { return UnitSkillCounter::create(node, unit); });
    UnitSkill::book("rateparameter",
                    [](const pugi::xml_node& node, Unit* unit) -> IntrusivePtr<UnitSkill>
                    { return UnitSkillRateParameter::create(node, unit); });
    UnitSkill::book("sniper",
                    [](const pugi::xml_node& node, Unit* unit) -> IntrusivePtr<UnitSkill>
                    { return UnitSniper::create(node, unit); });
}

// ---- Medic
// --------------------------------------------------------------------------------------------------

IntrusivePtr<UnitSkillMedic> UnitSkillMedic::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitSkillMedic>(node, unit);
}

bool UnitSkillMedic::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    const std::string from = source(unit, node);
    _radius = unitvalues::attrFloat(node, "radius", 0.f, from);
    _frequence = unitvalues::attrFloat(node, "frequence", 0.f, from);
    _health = unitvalues::attrFloat(node, "health", 0.f, from);
    _duration = unitvalues::attrFloat(node, "duration", 0.f, from);
    _effectDescription = node.attribute("effect_description").as_string();
    _maxTargets = unitvalues::attrInt(node, "maxtargets", 0, from);
    _units = nameSet(node, "units");
    return true;
}

// One cycle is a wait, a single healing pass, a busy time and a reset. With a frequence of 5, a
// duration of 2 and frames of 0.5, the pass runs in frame 11 (5.5 > 5), frames 11 to 14 fill the
// busy time, and frame 15 ends the cycle. The busy time passes even if nobody was healed, which
// spaces out the searches.
void UnitSkillMedic::update(float dt, Unit* unit)
{
    ENG_ASSERT_MSG(unit, "context");
    // The reference keeps the unit alive until the end of the update, even if an event run below
    // makes others let go of it.
    IntrusivePtr<Unit> keep(unit);
    _cycleTimer += dt;
    if (_cycleTimer <= _frequence) return;
    if (!_cycleRan)
    {
        _cycleRan = true;
        // Only a pass that healed someone stops the medic, so it does not halt when its neighbours
        // are all in full health.
        if (healCycle(unit))
        {
            _executing = true;
            unit->stop();
            unit->runEvent("on_healing");
        }
    }
    if (_busyTimer < _duration)
        _busyTimer += dt;
    else
    {
        stop(unit);
        _cycleTimer = 0.f;
        _busyTimer = 0.f;
        _cycleRan = false;
    }
}

// Heals hurt neighbours in list order and tells whether there was one. With a maximum of 2 the
// pass ends after the second healed unit; neighbours in full health do not use up a place.
bool UnitSkillMedic::healCycle(Unit* unit)
{
    GameBoard* board = unit->getGameBoard();
    if (!board) return false;
    // The medic's neighbours are the units of its own side: creeps heal creeps.
    const int side = unit->getType() == UnitType::creep ? 0 : 1;
    // The loop walks over its own copy of the list, so units joining or leaving the board
    // meanwhile do not disturb it.
    const GameBoard::UnitList list = board->getUnits(side);
    int counter = _maxTargets;
    bool healed = false;
    for (const IntrusivePtr<Unit>& other : list)
    {
        if (other.ptr() == unit || !GameBoard::checkTargetByRadius(other, unit->getPosition(), _radius))
            continue;
        if (!_units.empty() && _units.count(other->getName()) == 0) continue;
        const float maximum = other->getHealth();
        if (other->getCurrentHealth() < maximum)
        {
            // Healing stops at the full value: 95 of 100 plus 20 gives 100.
            other->setCurrentHealth(std::min(maximum, other->getCurrentHealth() + _health));
            board->emitShotEffect(unit, other, _effectDescription);
            --counter;
            healed = true;
        }
        if (counter == 0) break;
    }
    return healed;
}

void UnitSkillMedic::stop(Unit* unit)
{
    // Only a unit the medic has stopped itself is sent on; anything else keeps the state it is in.
    const bool held = _executing;
    _executing = false;
    if (held) unit->move();
}

bool UnitSkillMedic::execution()
{
    return _executing;
}

// ---- Run events by time
// -------------------------------------------------------------------------------------

namespace
{
// One frame of a skill that holds its unit: the first frame starts the run, the hold lasts `stopDuration`
// counted frame by frame, and the frame after it finishes the run.
template <class Start, class Finish>
void stepHold(bool& holding, float& holdTimer, float stopDuration, float dt, Start start, Finish finish)
{
    // With a stopDuration of 1 and frames of 0.5, the first frame starts the run and counts 0.5,
    // the second reaches 1, and the third finishes. With a duration of 0, start and finish fall in
    // the same frame.
    if (!holding)
    {
        holding = true;
        start();
    }
    if (holdTimer < stopDuration)
    {
        holdTimer += dt;
        return;
    }
    finish();
    // The hold is reset only after finish has run, so the finishing code still sees the run as in
    // progress; the next call begins a new one.
    holdTimer = 0.f;
    holding = false;
}
} // namespace

IntrusivePtr<UnitSkillRunTasksByTime> UnitSkillRunTasksByTime::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitSkillRunTasksByTime>(node, unit);
}

// By default the unit is not stopped, the number of runs is unlimited (count -1) and a running
// skill reports itself as executing.
bool UnitSkillRunTasksByTime::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    const std::string from = source(unit, node);
    _frequence = unitvalues::attrFloat(node, "frequence", 0.f, from);
    _stopUnit = attrBool(node, "stopunit", false);
    _stopDuration = unitvalues::attrFloat(node, "stopduration", 0.f, from);
    _waitExecution = attrBool(node, "waitexecution", true);
    _count = unitvalues::attrInt(node, "count", -1, from);
    _onlyStates = nameSet(node, "onlystates");
    loadEvents(_eventList, node.child("eventlist"));
    loadEvents(_stopEventList, node.child("eventlistonstop"));
    return true;
}

// The interval timer advances only while the unit is in an allowed state or a run is due or in
// progress, so time spent in other states does not count.
void UnitSkillRunTasksByTime::update(float dt, Unit* unit)
{
    if (!unit) return;
    // A hold in progress always runs to its end: the unit it stopped is no longer in the allowed states, and
    // leaving here would keep it standing for good.
    if (!_holding && !execution() && !stateAllowed(_onlyStates, unit)) return;
    IntrusivePtr<Unit> keep(unit);
    _timer += dt;
    if (_timer <= _frequence) return;
    if (!_stopUnit)
    {
        // Subtracting keeps the excess, so the average interval stays exact: with a frequence of
        // 1, a run at 1.25 leaves 0.25 for the next. A long frame still gives one run only.
        _timer -= _frequence;
        execute(unit);
        stop(unit);
        return;
    }
    stepHold(
        _holding, _holdTimer, _stopDuration, dt, [&] { execute(unit); },
        [&]
        {
            stop(unit);
            // Here the timer starts again from 0, so the next interval is counted from the end of
            // the hold.
            _timer = 0.f;
        });
}

void UnitSkillRunTasksByTime::execute(Unit* unit)
{
    if (_count == 0) return;
    // A negative count is never reduced and therefore never runs out.
    if (_count > 0) --_count;
    _eventList.execute(unit);
    if (_stopUnit)
    {
        // The state is read after the events have run: a unit that an event has already stopped is
        // not marked as moving, and stop() will not send it on.
        _unitWasMoving = unit->current_state_tag() == MachineUnit::state_move;
        if (_unitWasMoving) unit->stop();
    }
}

void UnitSkillRunTasksByTime::stop(Unit* unit)
{
    // The flag belongs to the run that stopped the unit; a later run that did nothing must not send a unit
    // on that something else has stopped.
    const bool resume = _unitWasMoving;
    _unitWasMoving = false;
    if (resume) unit->move();
    _stopEventList.execute(unit);
}

// True from the moment a run is due until the hold has gone past its duration. With
// "waitexecution" off it is never true, so nothing that asks will wait for this skill.
bool UnitSkillRunTasksByTime::execution()
{
    return _waitExecution && _timer > _frequence && !(_holdTimer > _stopDuration);
}

// ---- Counter
// ------------------------------------------------------------------------------------------------

bool UnitSkillCounter::Counter::action(int hits)
{
    // With a maximum of 3, hits leave 2, 1 and 0, and the third one fires and refills the counter.
    // The argument type picks the overload: an int counts hits, a float counts seconds.
    if (!enabled) return false;
    left -= static_cast<float>(hits);
    if (left < 1.f)
    {
        left = maximum;
        return true;
    }
    return false;
}

bool UnitSkillCounter::Counter::action(float dt)
{
    // Time fires at 0 or below, unlike hits, and the refill drops any excess of the frame.
    if (!enabled) return false;
    left -= dt;
    if (left <= 0.f)
    {
        left = maximum;
        return true;
    }
    return false;
}

IntrusivePtr<UnitSkillCounter> UnitSkillCounter::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitSkillCounter>(node, unit);
}

bool UnitSkillCounter::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    const std::string from = source(unit, node);
    auto counter = [&](Counter& c, const char* name, bool hits)
    {
        // The presence of the attribute switches the counter on, not its value; a counter that is
        // not named in the definition never fires.
        c.enabled = static_cast<bool>(node.attribute(name));
        if (!c.enabled) return;
        c.maximum = hits ? static_cast<float>(unitvalues::attrInt(node, name, 0, from))
                         : unitvalues::attrFloat(node, name, 0.f, from);
        c.left = c.maximum;
    };
    counter(_damage, "damage", true);
    counter(_time, "time", false);
    counter(_damageActive, "damageactive", true);
    counter(_timeActive, "timeactive", false);
    _type = node.attribute("skilltype").as_string();
    _value = unitvalues::attrFloat(node, "skillvalue", 0.f, from);
    return true;
}

// Two counters work in each phase: "time" and "damage" switch the skill on, "timeactive" and
// "damageactive" switch it off. Only the pair of the current phase is counted, here by time and in
// onDamage by hits.
void UnitSkillCounter::update(float dt, Unit* unit)
{
    if (!_active)
    {
        if (_time.action(dt)) execute();
    }
    else if (_timeActive.action(dt))
        executeBack();
}

// Each call counts as one hit, however large the amount is.
void UnitSkillCounter::onDamage(float amount)
{
    if (!_active)
    {
        if (_damage.action(1)) execute();
    }
    else if (_damageActive.action(1))
        executeBack();
}

void UnitSkillCounter::execute()
{
    // The flag changes before the unit is told, so a callback that looks at the skill sees the new
    // phase.
    _active = true;
    if (_unit) _unit->skillActivated(this);
}

void UnitSkillCounter::executeBack()
{
    // Either counter may have ended the active phase, so both are reset. Otherwise, with 5 hits or
    // 10 seconds allowed, a phase ended by time after 2 hits would leave only 3 for the next.
    _damageActive.reset();
    _timeActive.reset();
    _active = false;
    if (_unit) _unit->skillDeactivated(this);
}

// ---- Rate parameter
// -----------------------------------------------------------------------------------------

IntrusivePtr<UnitSkillRateParameter> UnitSkillRateParameter::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitSkillRateParameter>(node, unit);
}

bool UnitSkillRateParameter::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    // Without a "rate" attribute the rate is 1, which changes nothing when it is multiplied in.
    _rate = unitvalues::attrFloat(node, "rate", 1.f, source(unit, node));
    _parameter = node.attribute("parameter").as_string();
    return true;
}

// This skill only holds a parameter name and a rate for others to read, so there is nothing to do
// per frame.
void UnitSkillRateParameter::update(float dt, Unit* unit) {}

// ---- Sniper
// -------------------------------------------------------------------------------------------------

IntrusivePtr<UnitSniper> UnitSniper::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitSniper>(node, unit);
}

UnitSniper::UnitSniper() = default;

// The marker may still hang on the target, which can outlive this skill, so it has to be taken off
// here.
UnitSniper::~UnitSniper()
{
    if (_aim && _aim->getParent()) _aim->removeFromParentAndCleanup(true);
}

// A marker or action that cannot be built is only logged; the sniper still works, without that
// decoration.
bool UnitSniper::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    const std::string from = source(unit, node);
    _delay = unitvalues::attrFloat(node, "delay", 0.f, from);
    _prepare = unitvalues::attrFloat(node, "prepare", 0.f, from);
    _colling = unitvalues::attrFloat(node, "colling", 0.f, from);
    _radius = unitvalues::attrFloat(node, "radius", 0.f, from);
    _effect.setOwner(unit);
    if (pugi::xml_node aim = node.child("aim"))
    {
        _aim = xmlLoader::load_node(aim);
        if (!_aim) eng::log("%s: the aim marker builds no node", from.c_str());
    }
    if (pugi::xml_node action = node.child("aim_action"))
    {
        _aimAction = xmlLoader::load_action(action);
        if (!_aimAction)
            eng::log("%s: the aim action [%s] builds no action", from.c_str(),
                     action.attribute("value").as_string());
    }
    if (pugi::xml_node effects = node.child("effects")) _effect.load(effects, from);
    return true;
}

// Runs through waiting, aiming and cooling with one timer, which is cleared at each change of
// phase. With a delay of 5, a prepare of 2 and a colling of 3, the shot comes 2 seconds after a
// target is found, and the target is let go 3 seconds later.
void UnitSniper::update(float dt, Unit* unit)
{
    if (!_unit) return;
    IntrusivePtr<Unit> keep(_unit);
    switch (_phase)
    {
    case waiting:
        _timer += dt;
        if (_timer >= _delay)
        {
            _timer = 0.f;
            _phase = aiming;
        }
        break;
    case aiming:
        // A moving unit cannot aim: a target already held is given up and the whole delay starts
        // again, while without one the skill stays in aiming and searches once the unit stands.
        if (_unit->current_state_tag() == MachineUnit::state_move)
        {
            if (_target)
            {
                _timer = 0.f;
                releaseTarget();
                _phase = waiting;
            }
            break;
        }
        // The search is repeated each frame until it finds a target, and the preparation time
        // counts only from the frame after that.
        if (!_target)
            captureTarget();
        else
            _timer += dt;
        if (_timer >= _prepare)
        {
            _timer = 0.f;
            shoot();
            _phase = cooling;
        }
        break;
    case cooling:
        _timer += dt;
        if (_timer >= _colling)
        {
            _timer = 0.f;
            // Target and marker are kept through the cooling, so execution() stays true until this
            // point.
            releaseTarget();
            _phase = waiting;
        }
        break;
    }
}

void UnitSniper::captureTarget()
{
    GameBoard* board = _unit->getGameBoard();
    if (!board) return;
    GameBoard::UnitList list;
    board->getTargetsByRadius(_unit, list, _unit->getPosition(), _radius);
    // The list is searched from its end, so the last creep in it is taken; units of other types
    // and the sniper itself are passed over.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->ptr() != _unit && (*it)->getType() == UnitType::creep)
        {
            _target = *it;
            break;
        }
    if (!_target) return;
    if (_aim)
    {
        if (_aim->getParent()) _aim->removeFromParentAndCleanup(true);
        _target->addChild(_aim, 999);
        // The loaded action serves as a template: each aiming runs a fresh clone, so it can be
        // used again for the next target.
        if (_aimAction) _aim->runAction(_aimAction->clone());
    }
    _hasSnipingEvent = _unit->runEvent("on_sniping");
}

void UnitSniper::shoot()
{
    // With a prepare of 0, aiming reaches the shot even in a frame that found nobody, so the
    // target has to be tested.
    if (_target) _unit->forceShoot(_target, _effect, _hasSnipingEvent);
}

void UnitSniper::releaseTarget()
{
    if (_aim && _aim->getParent()) _aim->removeFromParentAndCleanup(true);
    _target.reset(nullptr);
}

bool UnitSniper::execution()
{
    return _phase != waiting && _target;
}

// ---- Active skill
// -------------------------------------------------------------------------------------------

IntrusivePtr<UnitActiveSkill> UnitActiveSkill::create(const pugi::xml_node& node, Unit* unit)
{
    return makeSkill<UnitActiveSkill>(node, unit);
}

// Unlike the timed events, an active skill stops its unit unless the definition says otherwise.
bool UnitActiveSkill::init(const pugi::xml_node& node, Unit* unit)
{
    if (!UnitSkill::init(node, unit)) return false;
    const std::string from = source(unit, node);
    _skillName = node.attribute("skillname").as_string();
    _unitName = node.attribute("name").as_string();
    _melee = attrBool(node, "melee", false);
    _stopUnit = attrBool(node, "stopunit", true);
    _stopDuration = unitvalues::attrFloat(node, "stopduration", 0.f, from);
    _waitExecution = attrBool(node, "waitexecution", true);
    _count = unitvalues::attrInt(node, "count", -1, from);
    if (node.attribute("offset")) _offset = strToPoint(node.attribute("offset").as_string());
    _onlyStates = nameSet(node, "onlystates");
    loadEvents(_eventList, node.child("eventlist"));
    loadEvents(_stopEventList, node.child("eventlistonstop"));
    return true;
}

// Accepts or refuses the player's order and only marks the skill as executing; the work is done by
// later updates. The point must lie near a road of the layer given by the skill's unit info,
// except for a melee skill, which is accepted anywhere.
bool UnitActiveSkill::startExecution(const eng::Vec2& point)
{
    GameBoard* board = _unit ? _unit->getGameBoard() : nullptr;
    // A board that takes no input now refuses the order before anything in the skill has changed.
    if (board && !board->beginPlayerInput()) return false;
    _targetPoint = point;
    const mlUnitInfo::Info& info = mlUnitInfo::shared()->info(_skillName);
    const bool onRoad = board && checkPointOnRoute(board->getCreepsRoutes(), point,
                                                   board->getSkillParams().distance_to_road, info.layer);
    _executing = onRoad || _melee;
    // Only an accepted order is noted on the board, so a click away from the road leaves no entry.
    if (_executing && board)
    {
        BoardInput input;
        input.kind = BoardInput::Kind::heroSkill;
        input.name = _skillName;
        input.index = board->heroIndex(_unit);
        input.point = point;
        board->notePlayerInput(input);
    }
    return _executing;
}

void UnitActiveSkill::update(float dt, Unit* unit)
{
    // As for the timed events: a hold in progress runs to its end whatever state it put the unit in.
    if (!_executing || !unit || (!_holding && !stateAllowed(_onlyStates, unit))) return;
    IntrusivePtr<Unit> keep(unit);
    _timer += dt;
    // A skill that does not hold its unit starts and finishes in the same update.
    if (!_stopUnit)
    {
        execute(unit);
        stop(unit);
        return;
    }
    stepHold(
        _holding, _holdTimer, _stopDuration, dt, [&] { execute(unit); },
        [&]
        {
            stop(unit);
            _timer = 0.f;
        });
}

void UnitActiveSkill::execute(Unit* unit)
{
    if (_count == 0) return;
    if (_count > 0) --_count;
    if (auto* hero = dynamic_cast<ActiveSkillHero*>(unit))
    {
        hero->skillExecution(true);
        if (_stopUnit)
        {
            // Moving the hero to its own position makes the spot where it stands the point it
            // holds, replacing the one it was walking to.
            unit->stop();
            hero->moveTo(unit->getPosition());
        }
    }
    _eventList.execute(unit);
    if (_melee)
    {
        const unsigned angle = unit->getMover().getCurrentAngle();
        // Angles from 91 to 269 count as facing left and turn the offset round in both axes: with
        // the unit at (100, 50) and an offset of (30, 10), angle 180 gives (70, 40) and angle 0
        // gives (130, 60). This replaces the point the player chose.
        const float side = angle > 90 && angle < 270 ? -1.f : 1.f;
        _targetPoint = unit->getPosition() + _offset * side;
    }

    // These values hold when the skill has no parameters or its level has no entry: one unit, with
    // a lifetime of 0.
    unsigned count = 1;
    float lifetime = 0.f;
    GameBoard* board = unit->getGameBoard();
    if (!board) return;
    if (const SkillParams::Params* params = board->getSkillParams().get(_skillName))
    {
        const int level = getNeedUnitSkillLevel();
        const auto index = static_cast<size_t>(level);
        // Both tables must reach the level, so count and lifetime always come from the same entry.
        // With three counts but two lifetimes, level 2 uses the defaults for both.
        if (level >= 0 && index < params->counts.size() && index < params->lifetimes.size())
        {
            count = params->counts[index];
            lifetime = params->lifetimes[index];
        }
        else if (!_levelWarned)
        {
            // A level past the table (user data and table out of step) acts as if the skill were not listed.
            _levelWarned = true;
            eng::log("skill [%s]: no entry for level %d in %s; one unit without a lifetime is used",
                     _skillName.c_str(), level, SkillParams::kFile);
        }
    }
    // The skill's own units: the player's input was starting the skill (startExecution).
    BoardInternalCall internal(board);
    // The guard object above must still be in scope during this call, so it has to be declared
    // before it in the same block.
    board->createActiveSkillUnit(_unitName, _targetPoint, lifetime, count);
}

// The closing events run while the skill still counts as executing; the hero is told last, when
// execution() already answers false.
void UnitActiveSkill::stop(Unit* unit)
{
    _stopEventList.execute(unit);
    _executing = false;
    if (auto* hero = dynamic_cast<ActiveSkillHero*>(unit)) hero->skillExecution(false);
}

bool UnitActiveSkill::execution()
{
    return _executing;
}
