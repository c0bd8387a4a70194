/*
 * Loads a unit from its XML definition and runs its per-frame life: state machine, movement,
 * shooting, damage and health. init parses the file, and load hands its parts to loadXmlEntity and
 * setProperty; the mover's callbacks are connected only afterwards. Each frame, update lets the
 * board run the skills first, then turns the unit, steps the machine and applies lasting effects.
 * The machine calls the on_ hooks, which run named events and, for a shot, lead through
 * shootTargets to direct damage, line traps or bullets. Hits come back through applyDamage, and
 * health changes pass through setCurrentHealth, which drives the bar, the observer and the
 * health-state events.
 */
#include "TowerDefenseBase/game/unit/Unit.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
#include "TowerDefenseBase/game/unit/Linetrap.h"
#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Sprite.h"
#include "engine/XmlFile.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

// Horizontal scale of a full bar. Both the creation of the bars and setProgress read it, so
// changing it while units exist resizes the green part at its next update but leaves the red part
// as it was.
float IndicatorWidth = 30.f;

namespace
{

// The constructor increments before it reads, so the first unit gets id 1 and 0 means that no unit
// has been built yet.
int& idCounter()
{
    static int counter = 0;
    return counter;
}

struct TypeName
{
    UnitType type;
    const char* text;
};

// Serves both directions of the conversion, so a new type needs just one entry here. A type
// without an entry would be read as none and written as "none".
constexpr TypeName kTypeNames[] = {
    {UnitType::creep, "creep"}, {UnitType::tower, "tower"},     {UnitType::desant, "desant"},
    {UnitType::hero, "hero"},   {UnitType::airbomb, "airbomb"}, {UnitType::unstoppable, "unstoppable"},
    {UnitType::skill, "skill"}, {UnitType::other, "other"},     {UnitType::none, "none"},
};

// Two empty parts give an empty path, which Unit::init takes to mean a unit without a definition.
// The slash is added only when it is missing: "a" and "a/" with "b.xml" both give "a/b.xml".
std::string joinPath(const std::string& directory, const std::string& file)
{
    if (directory.empty()) return file;
    if (directory.back() == '/') return directory + file;
    return directory + "/" + file;
}

// Remembers each text for the life of the process, so a message raised on every shot appears once.
// The search is linear, which suits a few fixed messages but not texts that vary from call to
// call.
void logOnce(const std::string& text)
{
    static std::vector<std::string> said;
    if (std::find(said.begin(), said.end(), text) != said.end()) return;
    said.push_back(text);
    eng::log("%s", text.c_str());
}

std::string angleSuffix(int angle)
{
    return toStr(angle);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Types and layers

UnitType strToUnitType(const std::string& text)
{
    for (const TypeName& entry : kTypeNames)
        if (text == entry.text) return entry.type;
    return UnitType::none;
}

std::string unitTypeToStr(UnitType type)
{
    for (const TypeName& entry : kTypeNames)
        if (entry.type == type) return entry.text;
    return "none";
}

// Unknown text counts as earth, not as an error. An empty layer is treated differently by
// setProperty, which turns it into any before it gets here.
int strToUnitLayer(const std::string& text)
{
    if (text == "earth") return kUnitLayerEarth;
    if (text == "sky") return kUnitLayerSky;
    if (text == "sea") return kUnitLayerSea;
    if (text == "any") return kUnitLayerAny;
    return kUnitLayerEarth;
}

// ---------------------------------------------------------------------------------------------------------------
// Health bar

IntrusivePtr<IndicatorNode> IndicatorNode::create()
{
    auto node = make_intrusive<IndicatorNode>();
    if (!node->init()) node.reset(nullptr);
    return node;
}

bool IndicatorNode::init()
{
    if (!eng::Node::init()) return false;
    setName("health_indicator");
    auto makeBar = [this](const eng::Color3B& color, int z)
    {
        static const char* kImage = "images/square.png";
        IntrusivePtr<eng::Sprite> bar;
        if (eng::FileUtils::getInstance()->isFileExist(kImage)) bar = eng::Sprite::create(kImage);
        if (!bar)
        {
            // Without the image the bar is still drawn as a plain quad of the same size.
            bar = eng::Sprite::create();
            bar->setTextureRect(eng::Rect(0, 0, 1, 1));
        }
        // Anchored at the lower left corner, so when setProgress narrows the green bar its left
        // edge stays put and the red one shows from the right.
        bar->setAnchorPoint(eng::Vec2(0, 0));
        bar->setScale(IndicatorWidth, 4.f);
        bar->setColor(color);
        addChild(bar.ptr(), z);
        return bar;
    };
    _background = makeBar(eng::Color3B(220, 0, 0), 0);
    _foreground = makeBar(eng::Color3B(0, 192, 0), 1);
    return true;
}

// Takes a share of full health and limits it to 0..1, so overhealing cannot stretch the bar and
// negative health cannot mirror it. With a width of 30, a progress of 0.25 gives a scale of 7.5.
void IndicatorNode::setProgress(float progress)
{
    _progress = std::clamp(progress, 0.f, 1.f);
    if (_foreground) _foreground->setScaleX(IndicatorWidth * _progress);
}

void IndicatorNode::displayHP(float health) {}

// ---------------------------------------------------------------------------------------------------------------
// Extra

void Unit::Extra::load(const pugi::xml_node& node)
{
    // Used as the origin of the values when the scales are read. Positions are assigned only when
    // their attribute is present and otherwise keep what they had, while the electro size becomes
    // empty when its attribute is missing.
    const std::string source = "extraproperties";
    if (node.attribute("electro_pos"))
        _electroPosition = strToPoint(node.attribute("electro_pos").as_string());
    _electroSize = node.attribute("electro_size").as_string();
    _electroScale = unitvalues::attrFloat(node, "electro_scale", 1.f, source);
    if (node.attribute("fire_pos")) _firePosition = strToPoint(node.attribute("fire_pos").as_string());
    _fireScale = unitvalues::attrFloat(node, "fire_scale", 1.f, source);
    if (node.attribute("freezing_pos"))
        _freezingPosition = strToPoint(node.attribute("freezing_pos").as_string());
    _freezingScale = unitvalues::attrFloat(node, "freezing_scale", 0.5f, source);
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

int Unit::lastId()
{
    return idCounter();
}

// The create functions return null when init fails, so a caller must test the result before using
// it.
IntrusivePtr<Unit> Unit::create()
{
    auto unit = make_intrusive<Unit>();
    if (!unit->init()) unit.reset(nullptr);
    return unit;
}

IntrusivePtr<Unit> Unit::create(GameBoard* board, const std::string& directory, const std::string& file)
{
    auto unit = make_intrusive<Unit>();
    if (!unit->init(board, directory, file)) unit.reset(nullptr);
    return unit;
}

IntrusivePtr<Unit> Unit::create(GameBoard* board, const std::string& directory, const std::string& file,
                                const Unit* previous)
{
    auto unit = make_intrusive<Unit>();
    if (!unit->init(board, directory, file, previous)) unit.reset(nullptr);
    return unit;
}

// The id is taken at construction, before init can fail, so a refused unit still uses one up and
// the ids of living units may have gaps.
Unit::Unit() : _effect(this)
{
    _id = ++idCounter();
}

Unit::~Unit()
{
    // A looped sound does not end by itself, so a unit destroyed while moving has to stop its own.
    // The value -1 means that no loop is playing.
    if (_loopedMoveSound != -1) AudioEngine::shared()->stopEffect(_loopedMoveSound);
}

bool Unit::init()
{
    return init(nullptr, std::string(), std::string());
}

// Order matters here: the board and the definition path are stored before load, because parts
// built during loading receive this unit and errors are reported under that path. Returning false
// makes create drop the unit.
bool Unit::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    _board = board;
    if (!eng::Node::init() || !NodeExt::init()) return false;
    if (!MachineUnit::init()) return false;

    _healthIndicator = IndicatorNode::create();
    if (_healthIndicator)
    {
        // Hidden until setCurrentHealth finds the health strictly between 0 and full, so an unhurt
        // unit shows no bar.
        _healthIndicator->setVisible(false);
        addChild(_healthIndicator.ptr());
    }

    const std::string path = joinPath(directory, file);
    if (!path.empty())
    {
        _definition = path;
        // Parsed once per process and copied for every unit: towers, creeps and bullets of one kind come
        // in hundreds. A unit without its definition would play on defaults (no machine, no layer): it is
        // refused. A broken file is logged with its line by the loader when it is first parsed.
        pugi::xml_document doc;
        std::string full;
        if (!xmlLoader::loadDocument(path, doc, &full) || !doc.document_element())
        {
            // An empty full path means the file was not found, which gets its own message before
            // the general one. Otherwise the file was located but could not be used.
            if (full.empty()) eng::contentError(path, 0, 0, "file not found");
            eng::contentError(path, 0, 0, "Unit: cannot read the definition; the unit is not created");
            return false;
        }
        eng::ContentScope scope(path);
        load(doc.document_element());
    }

    // Looked up after the load, with the name the unit has by then. The lower limit of 0 keeps a
    // negative level from wrapping to a huge number in the unsigned conversion.
    _maxLevelForLevel = static_cast<unsigned>(std::max(0, UserData::shared()->tower_upgradeLevel(getName())));

    // Connected after the load, so the mover cannot call into a half-loaded unit. The mover is a
    // member of the unit, and the captured pointer relies on that.
    _mover.setOnChangePosition([this](const eng::Vec2& position) { on_mover(position, eng::Vec2()); });
    _mover.setOnFinish([this]() { on_movefinish(); });
    return true;
}

// Builds the unit and then takes over the running state of the one it replaces, so the exchange
// does not interrupt what that one was doing.
bool Unit::init(GameBoard* board, const std::string& directory, const std::string& file, const Unit* previous)
{
    if (!init(board, directory, file)) return false;
    if (previous)
    {
        const int tag = previous->current_state_tag();
        // Started only when the state differs and this machine has it; otherwise the unit stays in
        // its own state. Timer and charges are copied after the start, so the carried values win
        // over whatever entering the state sets.
        if (tag != current_state_tag() && is_exist_state(tag)) start(tag);
        setTimer(previous->getTimer());
        setChargesLeft(previous->getChargesLeft());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Definition loading

void Unit::load(const pugi::xml_node& element)
{
    NodeExt::load(element);
}

void Unit::onLoaded()
{
    NodeExt::onLoaded();
    // Entry actions run again with the loaded parameters. Done here so that units the node loader builds
    // from a level file restart as well as units read by init.
    if (current_state()) start(current_state_tag());
}

bool Unit::loadXmlEntity(const std::string& tag, const pugi::xml_node& element)
{
    // Handles the child elements that belong to a unit and leaves the others to NodeExt. Skills
    // are built with this unit as owner, in the order in which they stand in the file.
    if (tag == "machine_unit")
        MachineExt::load(element);
    else if (tag == "effects")
        _effect.load(element, _definition);
    else if (tag == "mover")
        _mover.load(element);
    else if (tag == "extraproperties")
        _extra.load(element);
    else if (tag == "skills")
        loadXmlSkills(element);
    else
        return NodeExt::loadXmlEntity(tag, element);
    return true;
}

void Unit::loadXmlSkills(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        // Comments and text between the elements are also nodes in pugixml and must be skipped. A
        // tag for which no skill comes back adds nothing to the list.
        if (child.type() != pugi::node_element) continue;
        if (IntrusivePtr<UnitSkill> skill = loadXmlSkill(child)) _skills.push_back(skill);
    }
}

IntrusivePtr<UnitSkill> Unit::loadXmlSkill(const pugi::xml_node& element)
{
    return UnitSkill::build(element.name(), element, this);
}

// Applies one named attribute of the definition. A value that cannot be parsed is logged and the
// field keeps its old value, yet the result is still true, because the name was recognised and
// NodeExt must not try it again.
bool Unit::setProperty(const std::string& name, const std::string& value)
{
    const std::string& source = _definition.empty() ? getName() : _definition;
    auto number = [&](float& field)
    {
        float v = 0.f;
        if (unitvalues::parseFloat(value, v))
            field = v;
        else
            unitvalues::logBadValue(source, name, value);
    };
    auto integer = [&](int& field)
    {
        int v = 0;
        if (unitvalues::parseInt(value, v))
            field = v;
        else
            unitvalues::logBadValue(source, name, value);
    };

    if (name == "radius")
    {
        // The local starts from the present radius, so after unreadable text setRadius simply
        // receives the old value again.
        float v = _radius;
        number(v);
        setRadius(v);
    }
    else if (name == "health")
    {
        float v = _health;
        number(v);
        // Written as a negated comparison so that NaN fails too. A health of 0 or below would make
        // a unit that is dead from the start, so the previous value is kept.
        if (!(v > 0.f) || !std::isfinite(v))
        {
            eng::contentError(source, 0, 0,
                              "health [" + value + "] must be above 0; kept at " + toStr(_health));
            v = _health;
        }
        // Sets present health, maximum and the base that setRate multiplies, all together. It
        // bypasses setCurrentHealth, so loading shows no bar and runs no health-state event.
        _currentHealth = _health = _defaultHealth = v;
    }
    else if (name == "velocity")
    {
        // Both speeds must be set: applyVelocityRate recomputes the current one from the default,
        // so a change to the current speed alone could be overwritten in the next frame.
        float v = _mover.getDefaultVelocity();
        number(v);
        _mover.setVelocity(v);
        _mover.setDefaultVelocity(v);
    }
    else if (name == "unittype")
        _type = strToUnitType(value);
    else if (name == "effect_on_shoot")
        _effectOnShoot = value;
    else if (name == "maxlevel")
    {
        int v = static_cast<int>(_maxLevel);
        integer(v);
        _maxLevel = static_cast<unsigned>(std::max(0, v));
    }
    else if (name == "damagebysector")
        _damageBySector = strToBool(value);
    else if (name == "sectorangle")
        number(_sectorAngle);
    else if (name == "maxtargets")
    {
        int v = _maxTargets;
        integer(v);
        // A negative count is refused and the old one kept, unlike maxlevel above, where a
        // negative number becomes 0.
        if (v < 0)
        {
            unitvalues::logBadValue(source, name, value);
            v = _maxTargets;
        }
        _maxTargets = v;
    }
    else if (name == "unitlayer")
        _unitLayer = value.empty() ? kUnitLayerAny : strToUnitLayer(value);
    else if (name == "sound_onmove")
        _soundMove = macros::parse(value);
    else if (name == "lifecost")
        integer(_lifeCost);
    else if (name == "allowtargets")
    {
        // Cleared first, so the attribute replaces the previous layers instead of adding to them.
        // The names are then combined as bits: "earth,sky" allows both, and an unknown name allows
        // earth.
        _allowTargets = 0;
        for (const std::string& layer : split(value, ','))
            _allowTargets |= strToUnitLayer(layer);
    }
    else if (name == "additionalzorder")
        integer(_additionalZOrder);
    else if (name == "exp")
        number(_exp);
    else if (name == "bullet")
        _bullet = value;
    else if (name == "bullet_params")
    {
        // Entries are separated by '|' and hold angle, rotation and offset separated by commas, so
        // the offset itself must not contain a comma. A bad entry is logged and skipped while the
        // others still count.
        for (const std::string& entry : split(value, '|'))
        {
            const std::vector<std::string> parts = split(entry, ',');
            int angle = 0, rotation = 0;
            // An offset text starting with "add:" is refused by the point reader; it is a content error here.
            if (parts.size() < 3 || !unitvalues::parseInt(parts[0], angle) ||
                !unitvalues::parseInt(parts[1], rotation) || parts[2].rfind("add:", 0) == 0)
            {
                unitvalues::logBadValue(source, name, entry);
                continue;
            }
            BulletParams params;
            params.angle = static_cast<float>(angle);
            params.rotation = static_cast<float>(rotation);
            params.offset = strToPoint(parts[2]);
            // Keyed by the whole-number angle, in the form shootTargets uses for its lookup. When
            // an angle is listed twice, the later entry wins.
            _bulletParams[params.angle] = params;
        }
    }
    else if (name == "linetrap")
        _lineTrap = value;
    else if (name == "linetrap_segment_size")
        number(_lineTrapSegmentSize);
    else if (name == "velocityRate")
        number(_effect.velocityRate);
    else if (name == "velocityTime")
        number(_effect.velocityTime);
    else if (name == "damage")
        number(_effect.damage);
    else if (name == "allowmenu")
        _params.set("showmenu", value);
    else if (name == "turnonattack")
        _turnOnAttack = strToBool(value);
    else if (name == "healthstates")
    {
        // Values are added to those already present, and the whole list is then sorted again.
        for (const std::string& text : split(value, ','))
        {
            float v = 0.f;
            if (unitvalues::parseFloat(text, v))
                _healthStates.push_back(v);
            else
                unitvalues::logBadValue(source, name, text);
        }
        // updateHealthState walks the thresholds by index and relies on this order from highest to
        // lowest.
        std::sort(_healthStates.begin(), _healthStates.end(), std::greater<float>());
    }
    else if (name == "extraTargetType")
        _extraTargetType = strToUnitType(value);
    else
        return NodeExt::setProperty(name, value);
    return true;
}

// Turns a text such as "push_event:name" into a menu callback that pushes that event into this
// unit's machine. The callback holds a plain pointer, so it must not be called after the unit is
// gone.
MenuCallback Unit::get_callback_by_description(const std::string& description)
{
    static const std::string kPrefix = "push_event:";
    if (description.rfind(kPrefix, 0) == 0)
    {
        // Looked up once; an unknown name is the machine's dummy event, which changes nothing.
        const FiniteState::Tag tag = event(description.substr(kPrefix.size())).get_name();
        return [this, tag](eng::Ref*)
        {
            if (tag != FiniteState::kNone) push_event(tag);
        };
    }
    return NodeExt::get_callback_by_description(description);
}

// ---------------------------------------------------------------------------------------------------------------
// Targets

bool Unit::checkTargetByRadius(Unit* target) const
{
    return true;
}

// The caller must already have cut the list to _maxTargets. The machine is given just the first
// target, or null for an empty list, while shootTargets goes through all of them; turn also faces
// the first.
void Unit::capture_targets(const Targets& targets)
{
    ENG_ASSERT_MSG(targets.size() <= static_cast<size_t>(std::max(0, _maxTargets)),
                   "targets.size() <= _maxTargets");
    _targets = targets;
    capture_target(_targets.empty() ? nullptr : _targets.front().ptr());
}

void Unit::get_targets(Targets& out) const
{
    out = _targets;
}

// Releases everything the unit holds on to. Targets and damager are owning pointers, so two units
// aiming at each other would otherwise keep each other alive. The health bar is gone afterwards,
// which is why setCurrentHealth tests for it.
void Unit::clear()
{
    _targets.clear();
    _currentDamager.reset(nullptr);
    _skills.clear();
    if (_healthIndicator)
    {
        _healthIndicator->removeFromParentAndCleanup(true);
        _healthIndicator.reset(nullptr);
    }
    releaseTarget();
    start(state_sleep);
}

void Unit::moveByRoute(const std::vector<eng::Vec2>& points)
{
    _mover.setRoute(joinRouteAt(points, getPosition()));
}

// ---------------------------------------------------------------------------------------------------------------
// Health

void Unit::setCurrentHealth(float health)
{
    // The stored health may fall below 0, but the health states compare values cut off at 0, so
    // further damage to a dead unit, say from -5 to -10, triggers no state event.
    const float oldHealth = _currentHealth > 0.f ? _currentHealth : 0.f;
    const float newHealth = health > 0.f ? health : 0.f;
    _currentHealth = health;

    // Full health is the base times the rate: 100 at a rate of 1.5 gives 150. The bar is hidden
    // both at full health and at 0.
    const float full = _defaultHealth * _rate;
    if (_showHealthIndicator && _healthIndicator)
    {
        _healthIndicator->setProgress(_currentHealth / (_health != 0.f ? _health : 1.f));
        _healthIndicator->setVisible(0.f < _currentHealth && _currentHealth < full);
    }
    _observerHealth.pushevent(_currentHealth, full);

    if (!_healthStates.empty() && oldHealth != newHealth) updateHealthState(oldHealth, newHealth);
}

// Moves the index over the thresholds that the change crossed and runs one event for the final
// state, even if several were passed. With thresholds 75, 50 and 25 and a maximum of 100, falling
// from 100 to 40 passes two and runs "state2"; healing to 60 steps back over one and runs
// "state1". A health exactly on a threshold belongs to the lower state in both directions.
void Unit::updateHealthState(float oldHealth, float newHealth)
{
    const float h = _health != 0.f ? _health : 1.f;
    const float pOld = oldHealth * 100.f / h;
    const float pNew = newHealth * 100.f / h;
    const int count = static_cast<int>(_healthStates.size());
    const int before = _healthStateIndex;
    if (pNew < pOld)
    {
        while (_healthStateIndex < count && _healthStates[_healthStateIndex] >= pNew)
            ++_healthStateIndex;
    }
    else if (pNew > pOld)
    {
        while (_healthStateIndex > 0 && _healthStates[_healthStateIndex - 1] < pNew)
            --_healthStateIndex;
    }
    if (_healthStateIndex != before) runEvent("state" + toStr(_healthStateIndex));
}

// Refills the unit as well as scaling it: a base of 200 at a rate of 1.5 gives 300 for both
// present and maximum health. The rate applies to the base each time, so repeated calls do not
// multiply up.
void Unit::setRate(float rate)
{
    _rate = rate;
    const float h = _defaultHealth * rate;
    setCurrentHealth(h);
    _health = h;
}

// ---------------------------------------------------------------------------------------------------------------
// Skills

void Unit::skillActivated(UnitSkill* skill)
{
    // Only a skill that supplies a rate has an effect here; for the rest the cast gives null. A
    // shield's value scales the damage taken, a rage's the damage dealt, so a shield of 0.5 halves
    // each hit. The rate is set before the event runs, so actions started by the event already
    // meet the new value.
    const auto* counter = dynamic_cast<const UnitSkillRateSource*>(skill);
    if (!counter) return;
    const std::string& type = counter->getType();
    if (type == "shield")
    {
        _damageTakenRate = counter->getValue();
        runEvent("skill_activated_shield");
    }
    else if (type == "rage")
    {
        _damageDealtRate = counter->getValue();
        runEvent("skill_activated_rage");
    }
}

void Unit::skillDeactivated(UnitSkill* skill)
{
    const auto* counter = dynamic_cast<const UnitSkillRateSource*>(skill);
    if (!counter) return;
    const std::string& type = counter->getType();
    if (type == "shield")
    {
        // Goes back to the neutral 1, not to an earlier rate, so rates of several shields neither
        // stack nor return.
        _damageTakenRate = 1.f;
        runEvent("skill_deactivated_shield");
    }
    else if (type == "rage")
    {
        _damageDealtRate = 1.f;
        runEvent("skill_deactivated_rage");
    }
}

// Compares by address and does nothing when the skill is not in the list. Erasing drops the list's
// reference, which may be the last one, so a caller inside the skill must hold its own.
void Unit::removeSkill(UnitSkill* skill)
{
    auto it = std::find_if(_skills.begin(), _skills.end(),
                           [skill](const IntrusivePtr<UnitSkill>& s) { return s.ptr() == skill; });
    if (it != _skills.end()) _skills.erase(it);
}

// ---------------------------------------------------------------------------------------------------------------
// Machine hooks

void Unit::on_shoot(unsigned index)
{
    // A bullet uses the same machine but must not fire shots of its own.
    if (_isBullet) return;
    // The names are built in a buffer: a shot makes no strings.
    char name[64];
    // Events run from general to specific and before any damage is done. For index 0 and direction
    // 45 they are "on_shoot", "on_shoot0", "on_shoot0_byangle45" and "on_shoot_byangle45". The
    // direction is -1 after a stop until the unit turns again.
    runEvent("on_shoot");
    // The buffer is reused for each name, so a view is valid only until the next one is written.
    // The longest name has 37 characters, well within 64.
    runEvent(
        std::string_view(name, static_cast<size_t>(std::snprintf(name, sizeof(name), "on_shoot%u", index))));
    runEvent(std::string_view(name, static_cast<size_t>(std::snprintf(
                                        name, sizeof(name), "on_shoot%u_byangle%d", index, _direction))));
    runEvent(std::string_view(
        name, static_cast<size_t>(std::snprintf(name, sizeof(name), "on_shoot_byangle%d", _direction))));
    shootTargets();
}

namespace
{

// The targets as they were when a shot began (a target may die, and the board may change lists, while the
// shot runs), held without a heap copy for the usual handful.
class HeldTargets
{
public:
    explicit HeldTargets(const Unit::Targets& targets) : _size(targets.size())
    {
        if (_size <= kInline)
            std::copy(targets.begin(), targets.end(), _inline.begin());
        else
            _heap = targets;
    }
    // The size decides which storage is in use, and it also marks the end: with three targets the
    // other five inline slots are null and are never reached.
    const IntrusivePtr<Unit>* begin() const { return _size <= kInline ? _inline.data() : _heap.data(); }
    const IntrusivePtr<Unit>* end() const { return begin() + _size; }

private:
    // Up to eight targets are copied into the array; from nine on, the whole list goes into the
    // vector.
    static constexpr size_t kInline = 8;
    std::array<IntrusivePtr<Unit>, kInline> _inline;
    Unit::Targets _heap;
    size_t _size;
};

} // namespace

// Chooses how a shot reaches its targets: a bullet name comes first, then a line trap, and with
// neither the damage is applied at once. A unit with both names set therefore fires bullets and
// lays no traps.
void Unit::shootTargets()
{
    // Damage and board calls below may drop the last outside reference to this unit, so it holds
    // itself until the shot is over.
    IntrusivePtr<Unit> keep(this);
    const HeldTargets targets(_targets);
    if (_bullet.empty() && _lineTrap.empty())
    {
        for (const IntrusivePtr<Unit>& target : targets)
        {
            ENG_ASSERT_MSG(target, "target");
            applyDamageToTarget(target.ptr());
        }
        return;
    }

    if (_bullet.empty())
    {
        if (!(_lineTrapSegmentSize > 0.f) || !std::isfinite(_lineTrapSegmentSize))
        {
            // Pieces one segment apart: a size of 0 or below would never end the line.
            logOnce("Unit [" + getName() +
                    "]: linetrap_segment_size must be above 0, no line traps are laid");
            return;
        }
        for (const IntrusivePtr<Unit>& target : targets)
        {
            ENG_ASSERT_MSG(target, "target");
            std::vector<eng::Vec2> positions;
            Linetrap::computePositions(this, target.ptr(), positions, _lineTrapSegmentSize);
            for (const eng::Vec2& position : positions)
            {
                IntrusivePtr<Unit> trap = Linetrap::create(_board, _lineTrap, this);
                // A piece that cannot be created is left out and the rest of the line is still
                // laid.
                if (!trap) continue;
                trap->setPosition(position);
                // The mover is given the same place as the node, because on_mover later sets the
                // node's position from the mover.
                trap->getMover().setLocation(position);
                if (_board) _board->addUnit(trap.ptr());
            }
        }
        return;
    }

    for (const IntrusivePtr<Unit>& target : targets)
    {
        ENG_ASSERT_MSG(target, "target");
        // An angle without an entry gets one with no rotation and no offset.
        const BulletParams& params = _bulletParams[static_cast<float>(_mover.getCurrentAngle())];
        // The offset is relative to the shooter: (5, 20) on a unit at (100, 50) starts the bullet
        // at (105, 70).
        const eng::Vec2 start = params.offset + getPosition();
        IntrusivePtr<Unit> bullet =
            Bullet::create(_board, _bullet, this, target.ptr(), params.rotation, start);
        if (bullet && _board) _board->addUnit(bullet.ptr());
    }
}

void Unit::on_sleep(float duration)
{
    runEvent("on_sleep");
}

void Unit::on_cocking(float duration)
{
    runEvent("on_cocking");
}

void Unit::on_relaxation(float duration)
{
    runEvent("on_relaxation");
}

void Unit::on_readyfire(float delay)
{
    runEvent("on_readyfire");
}

void Unit::on_charging(float duration)
{
    runEvent("on_charging");
}

void Unit::on_waittarget(float duration)
{
    // The angle is printed with two decimals, so the event for 45 is "on_waittarget_45.00", and a
    // definition must spell the name that way.
    const unsigned angle = _mover.getRandomAngle();
    runEvent("on_waittarget");
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(angle));
    runEvent(std::string("on_waittarget_") + text);
    MachineUnit::move();
}

// A unit without a route is stopped again at once and runs no move event.
void Unit::on_move()
{
    if (_mover.getRoute().empty())
    {
        MachineUnit::stop();
        return;
    }
    // No real angle equals -1, so the next on_mover call sees a change and runs the rotate event
    // even if the heading is the same as before.
    _direction = -1;
    if (_currentHealth > 0.f)
    {
        runEvent("on_move");
        _moveFinished = false;
        // Only one loop at a time: starting a second would overwrite the handle of the first,
        // which could then no longer be stopped.
        if (!_soundMove.empty() && _loopedMoveSound == -1)
            _loopedMoveSound = AudioEngine::shared()->playEffect(_soundMove, true);
    }
}

void Unit::on_stop()
{
    // A dead unit must not run its stop event over its death, but the sound and the direction are
    // reset in either case.
    if (_currentHealth > 0.f) runEvent("on_stop");
    stopLoopedMoveSound();
    _direction = -1;
}

// The death event runs before the health is forced to 0. A unit that dies without being hit
// therefore still has its old health during that event, and the last step then hides the bar and
// tells the observer.
void Unit::on_die()
{
    push_event(event_notarget);
    runEvent("on_die");
    setCurrentHealth(0.f);
    stopLoopedMoveSound();
}

void Unit::on_die_finish()
{
    // The board may let go of the unit in death, so the unit keeps itself alive until the call
    // returns.
    IntrusivePtr<Unit> keep(this);
    runEvent("on_die_finish");
    if (_board) _board->death(this);
}

void Unit::on_enter()
{
    runEvent("on_enter");
}

void Unit::move_update(float dt)
{
    _mover.update(dt);
}

void Unit::stop_update(float dt) {}

// Called by the mover for each new position, and by turn with the position unchanged just to
// update the heading.
void Unit::on_mover(const eng::Vec2& position, const eng::Vec2& direction)
{
    const int angle = static_cast<int>(_mover.getCurrentAngle());
    setPosition(position);
    // The rotate event runs only when the angle really changes, giving for example "on_rotate90".
    // A creep whose speed is 0 keeps its heading.
    if (angle != _direction && (_type != UnitType::creep || _mover.getVelocity() > 0.f))
    {
        _direction = angle;
        runEvent("on_rotate" + angleSuffix(angle));
    }
    // Units lower on the map are drawn in front: y = 100 gives -100, which lies above the -200 of
    // y = 200. Flying units share a base of 9000 regardless of y, and the additional order shifts
    // either result.
    const float z =
        (_unitLayer == kUnitLayerSky ? 9000.f : -position.y) + static_cast<float>(_additionalZOrder);
    setLocalZOrder(static_cast<int>(z));
}

void Unit::on_movefinish()
{
    // Stopping leads to on_stop, which leaves _moveFinished alone; the flag stays set until
    // on_move begins another walk.
    MachineUnit::stop();
    _moveFinished = true;
}

void Unit::on_damage(float amount) {}

// Can be called repeatedly: the handle goes back to -1, so a second call does nothing and on_move
// may start the loop again.
void Unit::stopLoopedMoveSound()
{
    if (_loopedMoveSound == -1) return;
    AudioEngine::shared()->stopEffect(_loopedMoveSound);
    _loopedMoveSound = -1;
}

void Unit::stopAllLoopedSounds() {}

// ---------------------------------------------------------------------------------------------------------------
// Per frame

void Unit::update(float dt)
{
    IntrusivePtr<Unit> keep(this);
    // When the board reports that a skill holds the unit, the rest of the frame is skipped,
    // including the machine, movement and the lasting effects below.
    if (_board && _board->updateUnitSkills(this, dt)) return;
    const int tag = current_state_tag();
    // While moving, the heading comes from the route, and a dying or entering unit should not
    // swing round to a target.
    if (_turnOnAttack && tag != state_move && tag != state_death && tag != state_enter) turn(dt);
    MachineUnit::update(dt);
    if (_computeDamage)
    {
        // The effect is advanced first, so the speed and the damage that follow use this frame's
        // state.
        _effect.update(dt);
        applyVelocityRate();
        applyTimedDamage(dt);
    }
}

void Unit::turn(float dt)
{
    if (_targets.empty() || !_targets.front()) return;
    eng::Vec2 v = _targets.front()->getPosition() - getPosition();
    const float length = v.length();
    // Skipped at length 0, when target and unit stand on the same spot and the division would be
    // by zero.
    if (length > 0.f) v = v * (1.f / length);
    _mover.setDirection(v);
    on_mover(getPosition(), v);
}

void Unit::applyVelocityRate()
{
    // Computed from the default speed each time, so a slowdown does not build up: 40 at a factor
    // of 0.5 stays 20 however many frames it lasts.
    _mover.setVelocity(_mover.getDefaultVelocity() * _effect.currentVelocityFactor());
}

// Damage over time is scaled by the shield rate but is reported only to on_damage; the board and
// the skills hear just of hits made through applyDamage.
void Unit::applyTimedDamage(float dt)
{
    const float amount = _effect.timedDamage(dt) * _damageTakenRate;
    if (amount == 0.f) return;
    setCurrentHealth(_currentHealth - amount);
    on_damage(amount);
}

// ---------------------------------------------------------------------------------------------------------------
// Hits

void Unit::applyDamage(Unit* damager, float multiplier)
{
    ENG_ASSERT_MSG(damager, "damager");
    IntrusivePtr<Unit> keep(this);
    IntrusivePtr<Unit> keepDamager(damager);
    // Recorded before the health changes, so events run by the hit can already see who caused it.
    _currentDamager = damager;

    const mlEffect& d = damager->getEffect();
    _effect.applyEffects(d);

    // Armor is subtracted first and the rates multiply what is left. Damage 30 against armor 10,
    // with a shield of 0.5 and a rage of 2, gives 20 * 0.5 * 2 = 20. The limit of 0 keeps strong
    // armor from turning a hit into healing.
    const float amount = std::max(0.f, d.damage - _effect.armor) * multiplier * _damageTakenRate *
                         damager->getDamageDealtRate();
    if (amount != 0.f)
    {
        setCurrentHealth(_currentHealth - amount);
        on_damage(amount);
        if (_board) _board->onDamage(damager, this, amount);
    }

    // By index: no copy per hit, and a skill that changes the list cannot invalidate the walk.
    for (size_t i = 0; i < _skills.size(); ++i)
    {
        // The local reference keeps the skill alive during its own call even if it removes itself
        // from the list. Skills are told of hits of 0 as well, so a counter of hits still sees a
        // fully absorbed one.
        IntrusivePtr<UnitSkill> skill = _skills[i];
        skill->onDamage(amount);
    }

    // Tested after the skills have run, so health they give back in onDamage counts. A hit on a
    // unit that is already at 0 or below reports the kill again.
    if (_currentHealth <= 0.f && _board) _board->onKill(damager, this);
}

// With sector damage the board deals out the whole hit, so the target itself is not damaged here
// and no shot effect is shown. Without a board such a unit does nothing.
void Unit::applyDamageToTarget(Unit* target)
{
    ENG_ASSERT_MSG(target, "target");
    if (_damageBySector)
    {
        if (_board) _board->applyDamageBySector(this);
        return;
    }
    target->applyDamage(this, 1.f);
    if (_board) _board->emitShotEffect(this, target, _effectOnShoot);
}

// Makes one shot at the given target with a borrowed effect, then restores the unit's own. With
// all set, the damage is applied directly, with no shoot events, bullets or traps; otherwise
// on_shoot runs the normal path as shot 0.
void Unit::forceShoot(Unit* target, const mlEffect& effect, bool all)
{
    IntrusivePtr<Unit> keep(this);
    const Targets savedTargets = _targets;
    const mlEffect savedEffect = _effect;
    _targets.assign(1, IntrusivePtr<Unit>(target));
    // The swap is what changes the hit, because applyDamage reads the damage from the damager's
    // effect. Every way out must pass the two restoring lines at the end, or the unit would keep
    // the borrowed values.
    _effect = effect;
    if (all)
    {
        const Targets targets = _targets;
        for (const IntrusivePtr<Unit>& t : targets)
            applyDamageToTarget(t.ptr());
    }
    else
        on_shoot(0);
    _targets = savedTargets;
    _effect = savedEffect;
}
