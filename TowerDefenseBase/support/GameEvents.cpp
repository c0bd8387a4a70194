/*
 * Runs the battle events that data files attach to units, and supplies the board with its
 * functions for heroes. An event is built by its factory key, receives its settings one at a time
 * through setParam, and acts in execute, which may run repeatedly with the same settings. Most
 * events treat the node they are given as the unit that holds them and reach the board through it.
 * The hero trial and the hero move ignore that node and look for a battle in the running scene
 * instead.
 */
#include "TowerDefenseBase/support/GameEvents.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "ml/Config.h"
#include "ml/ObjectFactory.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Drawing order of the marker sprites over towers.
constexpr int kTowerMarkerZOrder = 9999;
// How far a unit may stand from the road it walks back along.
constexpr float kReverseRouteDistance = 200.f;

// Empty parts are dropped, so "a,,b" gives two names and an empty value gives none.
std::vector<std::string> splitNames(const std::string& value)
{
    std::vector<std::string> names;
    for (const std::string& name : split(value, ','))
        if (!name.empty()) names.push_back(name);
    return names;
}

// Null both for a missing node and for a node that is not a unit; the callers assert on the
// result.
Unit* holderOf(NodeExt* context)
{
    return context ? dynamic_cast<Unit*>(context) : nullptr;
}

// The action of a marker event, built once when the event is read; a text that builds nothing is logged.
IntrusivePtr<eng::Action> markerAction(const char* event, const std::string& text)
{
    if (text.empty()) return nullptr;
    IntrusivePtr<eng::Action> action = xmlLoader::load_action(text);
    if (!action) eng::log("%s: the action [%s] builds nothing; no marker is shown", event, text.c_str());
    return action;
}

// Plays a copy of the action on a new sprite placed among the battle objects. A finite action removes the
// sprite when it is over; one that runs forever keeps it for the rest of the battle.
void showActionAt(GameBoard* board, const eng::Action* prototype, const eng::Vec2& position, const int* z)
{
    // A null prototype is the normal case of an event without a usable "action": it still works,
    // but shows no marker.
    if (!prototype || !board || !board->getGameLayer()) return;
    IntrusivePtr<eng::Sprite> sprite(eng::Sprite::create());
    if (!sprite) return;
    sprite->setPosition(position);
    GameLayer* layer = board->getGameLayer();
    // The order comes as a pointer so that null can mean the layer's own default.
    if (z)
        layer->addObject(sprite.ptr(), *z);
    else
        layer->addObject(sprite.ptr());
    // An action instance serves one node at a time, so each sprite gets its own copy and the event
    // keeps the prototype for the next marker.
    eng::Action* action = prototype->clone();
    // Sequence takes only actions of finite length, which is why an endless one has to run alone.
    if (auto* finite = dynamic_cast<eng::FiniteTimeAction*>(action))
        sprite->runAction(eng::Sequence::create(finite, eng::RemoveSelf::create()));
    else
        sprite->runAction(action);
}

// The first battle layer in the node's subtree, depth first in child order (the local board comes first).
GameLayer* findBattleLayer(eng::Node* node)
{
    // Null is accepted here so that callers can pass on a running scene that may not exist.
    if (!node) return nullptr;
    if (auto* layer = dynamic_cast<GameLayer*>(node)) return layer;
    for (eng::Node* child : node->getChildren())
        if (GameLayer* layer = findBattleLayer(child)) return layer;
    return nullptr;
}

template <class T> void bookOnce(Factory& factory, const char* key)
{
    // A key that is already booked is left alone, so start-up code may run more than once.
    if (!factory.isBooked(key)) factory.book<T>(key);
}

} // namespace

// Does the whole registration for battles: the events, the "hero" node and the hero functions of
// the board.
void bookHeroAndEventClasses(Factory& factory)
{
    bookGameEventClasses(factory);
    bookOnce<Hero>(factory, "hero");
    installHeroBoardClasses();
}

void installHeroBoardClasses()
{
    // Works on a copy of the present set and replaces four functions in it, so the ones not
    // assigned below stay as they were.
    GameBoard::UnitClasses classes = GameBoard::getUnitClasses();
    classes.createHero = [](GameBoard* board, unsigned heroIndex, const eng::Vec2& position, int level,
                            const std::vector<unsigned>& skills) -> IntrusivePtr<Unit>
    {
        // The index counts from 0 and the files from 1: index 0 loads "hero1.xml".
        const std::string path = "ini/units/hero/hero" + toStr(heroIndex + 1) + ".xml";
        // The board names the hero it had to skip.
        if (!eng::FileUtils::getInstance()->isFileExist(path)) return nullptr;
        IntrusivePtr<eng::Node> node = xmlLoader::load_node(path, "hero");
        IntrusivePtr<Unit> unit(dynamic_cast<Unit*>(node.ptr()));
        if (!unit) return nullptr;
        unit->setGameBoard(board);
        // A file whose node is a Unit but not a Hero still gives a unit at the start point, just
        // without skills or a base position.
        auto* hero = dynamic_cast<Hero*>(unit.ptr());
        if (hero) hero->initSkills(skills, level);
        // The mover and the node each hold a position, so both are set to make them agree from the
        // start.
        unit->getMover().setLocation(position);
        unit->setPosition(position);
        if (hero)
        {
            // It holds its start point even when no road passes it (a base point placed too far from the
            // roads); otherwise it would walk off to the point it was loaded at.
            hero->setBasePosition(position);
            // Standing still on its start point.
            hero->moveTo(position);
        }
        return unit;
    };
    classes.moveHero = [](Unit* unit, const eng::Vec2& point)
    {
        if (auto* hero = dynamic_cast<Hero*>(unit)) hero->moveTo(point);
    };
    classes.levelFinished = [](Unit* hero, int levelIndex)
    {
        if (!hero) return;
        HeroExp* table = HeroExp::shared();
        // Experience is stored under the unit's name, so renaming a hero in its file detaches it
        // from what it has earned.
        const std::string& name = hero->getName();
        // A negative index earns nothing. The test has to precede the cast, which would turn -1
        // into a huge unsigned index.
        const float gained =
            levelIndex >= 0 ? table->getExpOnLevelFinished(static_cast<unsigned>(levelIndex)) : 0.f;
        // A stored value at the top of the range (or a negative table entry) must not leave the range.
        const float exp = std::clamp(table->getEXP(name) + gained, 0.f, HeroExp::kMaxExp);
        table->setEXP(name, exp, true);
    };
    classes.checkUnlockedHeroes = []() { HeroExp::shared()->checkUnlockedHeroes(); };
    GameBoard::setUnitClasses(classes);
}

// Data files have to use these keys letter for letter, "herotestsrive" included; a changed key
// here would leave existing files without their event.
void bookGameEventClasses(Factory& factory)
{
    bookOnce<EventCreateUnit>(factory, "createunit");
    bookOnce<EventCreateUnitReverseRoute>(factory, "createunit_reverseroute");
    bookOnce<EventAreaDamage>(factory, "areadamage");
    bookOnce<EventCreateEffect>(factory, "createeffect");
    bookOnce<EventDestroyTarget>(factory, "destroytarget");
    bookOnce<EventRateTowers>(factory, "ratetowers");
    bookOnce<EventHeroTestDrive>(factory, "herotestsrive");
    bookOnce<EventHeroMoveTo>(factory, "heromove");
}

// Null when no scene is running or the scene holds no battle layer.
GameBoard* getRunningBattleBoard()
{
    GameLayer* layer = findBattleLayer(eng::Director::getInstance()->getRunningScene());
    return layer ? layer->getGameBoard() : nullptr;
}

// ---- EventCreateUnit
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventCreateUnit> EventCreateUnit::create()
{
    return make_intrusive<EventCreateUnit>();
}

EventCreateUnit::EventCreateUnit() : _unitType(UnitType::creep), _unitLayer(kUnitLayerAny) {}

// Names not known here go to the base class. "radius" has to be above 0 as soon as "units" lists
// more than one name, which createUnits asserts.
void EventCreateUnit::setParam(const std::string& name, const std::string& value)
{
    if (name == "units")
        _units = splitNames(value);
    else if (name == "radius")
        _radius = strToFloat(value);
    else if (name == "unittype")
        _unitType = strToUnitType(value);
    else if (name == "unitlayer")
        _unitLayer = strToUnitLayer(value);
    else if (name == "lifetime")
        _lifetime = strToFloat(value);
    else if (name == "runtoroad")
        _runToRoad = strToBool(value);
    else
        EventBase::setParam(name, value);
}

std::string EventCreateUnit::getParam(const std::string& name)
{
    return std::string();
}

void EventCreateUnit::execute(NodeExt* context)
{
    createUnits(context);
}

// Tries to create one unit per listed name, spread around the holder, and returns those that were
// made. A unit without a road, or one the board does not supply, is left out, so the result can be
// shorter than _units and its indices need not match.
std::vector<IntrusivePtr<Unit>> EventCreateUnit::createUnits(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "holder");
    ENG_ASSERT_MSG(_units.size() > 1 ? _radius > 0 : true, "_units.size() > 1 ? _radius > 0 : true");
    std::vector<IntrusivePtr<Unit>> created;
    GameBoard* board = holder->getGameBoard();
    const unsigned n = static_cast<unsigned>(_units.size());
    if (!board || n == 0) return created;
    // Keeps the holder alive through the calls into the board below, since it is read again for
    // each unit.
    IntrusivePtr<Unit> keep(holder);

    // A random value from -1 up to 1. With 4 units, 360 / 4 is 90, so the angle passed on lies
    // between -90 and 90 and differs from one run to the next. The early return above keeps n from
    // being 0 in the division.
    const float r = static_cast<float>(drand48() * 2.0 - 1.0);
    std::vector<eng::Vec2> offsets;
    computePointsByRadius(offsets, _radius, n, r * static_cast<float>(360 / n));

    const std::vector<TripleRoute>& routes = board->getCreepsRoutes();
    for (unsigned i = 0; i < n; ++i)
    {
        const std::string& name = _units[i];
        const eng::Vec2 spawn = holder->getPosition() + offsets[i];
        IntrusivePtr<Unit> unit;
        switch (_unitType)
        {
        case UnitType::creep:
        {
            // A creep that walks no lane (placed by hand) spawns as any other holder does.
            if (holder->getType() != UnitType::creep || holder->getMover().getRoute().empty())
            {
                unsigned segment = 0;
                const std::vector<eng::Vec2> lane =
                    getNearestRouteWithSegment(segment, routes, spawn, _unitLayer, false);
                if (lane.empty())
                {
                    eng::log("createunit: no road of layer %d near (%.1f, %.1f); [%s] is not created",
                             _unitLayer, spawn.x, spawn.y, name.c_str());
                    // Leaves the switch only; unit stays null and the loop goes on with the next
                    // name.
                    break;
                }
                unit = board->createCreep(name, lane, spawn);
                // The segment was found together with the lane, so the new creep carries on from
                // there instead of from the beginning of the lane.
                if (unit) unit->getMover().setRouteCurrentSegment(segment, true);
            }
            else
            {
                const Mover& own = holder->getMover();
                unit = board->createCreep(name, own.getRoute(), spawn);
                if (unit)
                {
                    // The new creep takes over cost, rate and route data from its holder, so it
                    // stands for the same lane and the same values.
                    unit->setCost(holder->getCost());
                    unit->setRate(holder->getRate());
                    unit->setRouteIndex(holder->getRouteIndex());
                    unit->setRouteSubType(holder->getRouteSubType());
                    unit->getMover().setRouteCurrentSegment(own.getRouteCurrentSegment(), true);
                    // The percentage refers to a segment, so it is set after the segment itself.
                    unit->getMover().setRouteCurrentSegmentPercent(own.getRouteCurrentSegmentPercent());
                }
            }
            break;
        }
        case UnitType::desant:
        {
            // The target is the point the unit will hold: the nearest road point with "runtoroad",
            // otherwise the spawn point, in which case it has nowhere to walk.
            const eng::Vec2 target =
                _runToRoad ? getNearestPointInRoute(routes, spawn, _unitLayer, false) : spawn;
            unit = board->createActiveSkillUnit(name, target, _lifetime, 1);
            if (unit)
            {
                // It lands here and walks to the point it holds.
                unit->getMover().setLocation(spawn);
                unit->setPosition(spawn);
            }
            break;
        }
        case UnitType::unstoppable:
        case UnitType::airbomb:
            // These kinds get a lifetime of 0 whatever "lifetime" says; that setting is used for
            // desant units alone.
            unit = board->createActiveSkillUnit(name, spawn, 0.f, 1);
            break;
        default:
            break;
        }
        if (unit) created.push_back(unit);
    }
    return created;
}

// ---- EventCreateUnitReverseRoute
// ----------------------------------------------------------------------------

IntrusivePtr<EventCreateUnitReverseRoute> EventCreateUnitReverseRoute::create()
{
    return make_intrusive<EventCreateUnitReverseRoute>();
}

void EventCreateUnitReverseRoute::setParam(const std::string& name, const std::string& value)
{
    if (name == "runfullroute")
        _runFullRoute = strToBool(value);
    else
        EventCreateUnit::setParam(name, value);
}

// Lets createUnits place the units as usual and then sends each one along its road in the opposite
// direction.
void EventCreateUnitReverseRoute::execute(NodeExt* context)
{
    const std::vector<IntrusivePtr<Unit>> units = createUnits(context);
    for (const IntrusivePtr<Unit>& unit : units)
    {
        GameBoard* board = unit->getGameBoard();
        if (!board) continue;
        // Set anew for each unit, so one search cannot influence the distance of the next.
        float distance = kReverseRouteDistance;
        TripleRoute route = getRoute(board->getCreepsRoutes(), unit->getPosition(), distance, _runFullRoute);
        std::vector<eng::Vec2> lane = route.main;
        // A lane of points A, B, C becomes C, B, A, so its front is now the former end.
        std::reverse(lane.begin(), lane.end());
        // A unit for which no road was found keeps the route or position that createUnits gave it.
        if (lane.empty()) continue;
        // For the full route the unit is moved to the former end of the lane; otherwise it sets
        // out from where it was created.
        if (_runFullRoute)
        {
            unit->getMover().setLocation(lane.front());
            unit->setPosition(lane.front());
        }
        unit->moveByRoute(lane);
    }
}

// ---- EventAreaDamage
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventAreaDamage> EventAreaDamage::create()
{
    return make_intrusive<EventAreaDamage>();
}

// Damage counts as dealt by a tower unless "asunittype" says otherwise.
EventAreaDamage::EventAreaDamage() : _asUnitType(UnitType::tower) {}

void EventAreaDamage::setParam(const std::string& name, const std::string& value)
{
    if (name == "radius")
        _radius = strToFloat(value);
    else if (name == "sector")
        _sector = strToFloat(value);
    else if (name == "asunittype")
        _asUnitType = strToUnitType(value);
    else if (name == "damage")
        _damage = strToFloat(value);
    else
        EventBase::setParam(name, value);
}

std::string EventAreaDamage::getParam(const std::string& name)
{
    return std::string();
}

// Lends the holder the event's radius, sector, type and damage for the length of one call, because
// the board reads these from the unit it is given. The old values are saved first and put back
// afterwards; leaving between the two steps would change the unit for good.
void EventAreaDamage::execute(NodeExt* context)
{
    ENG_ASSERT_MSG(context, "context");
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "holder");
    GameBoard* board = holder->getGameBoard();
    if (!board) return;
    // The blow may cost the holder its last other reference, and its values are still written back
    // afterwards.
    IntrusivePtr<Unit> keep(holder);

    const float radius = holder->getRadius();
    const float sector = holder->getDamageBySectorAngle();
    const UnitType type = holder->getType();
    const float damage = holder->getEffect().damage;

    holder->setRadius(_radius);
    holder->setDamageBySectorAngle(_sector);
    holder->setType(_asUnitType);
    // A setting of -1 means that the holder's own damage applies.
    if (_damage != -1.f) holder->getEffect().damage = _damage;
    board->applyDamageBySector(holder);

    holder->setRadius(radius);
    holder->setDamageBySectorAngle(sector);
    holder->setType(type);
    holder->getEffect().damage = damage;
}

// ---- EventCreateEffect
// --------------------------------------------------------------------------------------

IntrusivePtr<EventCreateEffect> EventCreateEffect::create()
{
    return make_intrusive<EventCreateEffect>();
}

void EventCreateEffect::setParam(const std::string& name, const std::string& value)
{
    if (name == "description")
        _description = value;
    else
        EventBase::setParam(name, value);
}

std::string EventCreateEffect::getParam(const std::string& name)
{
    return std::string();
}

void EventCreateEffect::execute(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "holder");
    GameBoard* board = holder->getGameBoard();
    // The holder is passed for both unit arguments. Without a board or a layer the event does
    // nothing.
    if (board && board->getGameLayer()) board->getGameLayer()->createEffect(holder, holder, _description);
}

// ---- EventDestroyTarget
// -------------------------------------------------------------------------------------

IntrusivePtr<EventDestroyTarget> EventDestroyTarget::create()
{
    return make_intrusive<EventDestroyTarget>();
}

EventDestroyTarget::~EventDestroyTarget() = default;

void EventDestroyTarget::setParam(const std::string& name, const std::string& value)
{
    if (name == "allowunits")
        _allowUnits = splitNames(value);
    else if (name == "action")
        _action = markerAction("destroytarget", value);
    else if (name == "count")
        _count = strToInt(value);
    else if (name == "gears")
        _gears = strToInt(value);
    else if (name == "radius")
        _radius = strToFloat(value);
    else
        EventBase::setParam(name, value);
}

std::string EventDestroyTarget::getParam(const std::string& name)
{
    return std::string();
}

// Kills up to _count units within _radius whose names are listed in "allowunits". Targets are
// chosen before the first one dies, and the lists hold references, so a death cannot disturb the
// loop.
void EventDestroyTarget::execute(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "unit");
    GameBoard* board = holder->getGameBoard();
    if (!board || _count <= 0) return;
    IntrusivePtr<Unit> keep(holder);

    GameBoard::UnitList near;
    board->getTargetsByRadius(holder, near, holder->getPosition(), _radius);
    GameBoard::UnitList chosen;
    for (const IntrusivePtr<Unit>& unit : near)
    {
        // With an empty "allowunits" no unit passes this test, and the event destroys nothing.
        if (std::find(_allowUnits.begin(), _allowUnits.end(), unit->getName()) == _allowUnits.end()) continue;
        chosen.push_back(unit);
        if (static_cast<int>(chosen.size()) > _count) break;
    }
    // The loop above stops one past the limit and the surplus is cut here: with a count of 2 and
    // four matching units it collects 3 and keeps 2.
    if (static_cast<int>(chosen.size()) > _count) chosen.resize(static_cast<size_t>(_count));
    for (const IntrusivePtr<Unit>& unit : chosen)
    {
        unit->setCurrentHealth(0.f);
        showActionAt(board, _action.ptr(), unit->getPosition(), nullptr);
        // Paid per destroyed unit: 3 units with "gears" at 5 add 15.
        if (_gears > 0) board->addLevelScore(_gears);
    }
}

// ---- EventRateTowers
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventRateTowers> EventRateTowers::create()
{
    return make_intrusive<EventRateTowers>();
}

EventRateTowers::~EventRateTowers() = default;

void EventRateTowers::setParam(const std::string& name, const std::string& value)
{
    if (name == "property")
        _property = value;
    else if (name == "rate")
    {
        _rate = strToFloat(value);
        // A rate of 0 or below would stop the towers for good (or divide by zero when inverted).
        if (!(_rate > 0.f))
            eng::log("ratetowers: rate [%s] is not above 0; the towers keep their rate", value.c_str());
    }
    else if (name == "radius")
        _radius = strToFloat(value);
    else if (name == "action")
        _action = markerAction("ratetowers", value);
    else if (name == "inverted")
        _inverted = strToBool(value);
    else
        EventBase::setParam(name, value);
}

std::string EventRateTowers::getParam(const std::string& name)
{
    return std::string();
}

void EventRateTowers::execute(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "unit");
    GameBoard* board = holder->getGameBoard();
    if (!board) return;
    IntrusivePtr<Unit> keep(holder);

    // If this is false the towers keep their delay, but the markers are shown all the same.
    const bool rated = _property == "rate" && _rate > 0.f;

    GameBoard::UnitList near;
    board->getTargetsByRadius(holder, near, holder->getPosition(), _radius);
    for (const IntrusivePtr<Unit>& tower : near)
    {
        // The holder may itself be a tower in range, and it does not affect itself.
        if (tower.ptr() == holder || tower->getType() != UnitType::tower) continue;
        showActionAt(board, _action.ptr(), tower->getPosition(), &kTowerMarkerZOrder);
        if (!rated) continue;
        const float delay = tower->getFireReadyDelay();
        // The factor works on the delay, so a smaller rate means faster fire: a delay of 2 with
        // rate 0.5 becomes 1. Effects of repeated events multiply; the same rate with "inverted"
        // undoes one of them, as 1 / 0.5 is 2 again.
        tower->setFireReadyDelay(_inverted ? delay / _rate : delay * _rate);
    }
}

// ---- EventHeroTestDrive
// -------------------------------------------------------------------------------------

namespace
{
// Holds the one builder shared by all events of this kind, created on first use and empty until
// setLayerBuilder fills it.
EventHeroTestDrive::LayerBuilder& heroTestDriveBuilder()
{
    static EventHeroTestDrive::LayerBuilder builder;
    return builder;
}
} // namespace

void EventHeroTestDrive::setLayerBuilder(LayerBuilder builder)
{
    heroTestDriveBuilder() = std::move(builder);
}

const EventHeroTestDrive::LayerBuilder& EventHeroTestDrive::getLayerBuilder()
{
    return heroTestDriveBuilder();
}

IntrusivePtr<EventHeroTestDrive> EventHeroTestDrive::create()
{
    return make_intrusive<EventHeroTestDrive>();
}

void EventHeroTestDrive::setParam(const std::string& name, const std::string& value)
{
    if (name == "hero")
        _hero = value;
    else
        EventBase::setParam(name, value);
}

std::string EventHeroTestDrive::getParam(const std::string& name)
{
    return name == "hero" ? _hero : std::string();
}

// Checks run from cheap to specific: the "useHero" setting ends the event silently, while a scene
// without a battle or a missing builder is logged. The scene has to be a SmartScene because the
// window is pushed onto it as a layer.
void EventHeroTestDrive::execute(NodeExt* context)
{
    if (!Config::shared()->get<bool>("useHero")) return;
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    auto* scene = dynamic_cast<SmartScene*>(running);
    if (!scene || !findBattleLayer(scene))
    {
        eng::log("herotestsrive: the running scene is not a battle; no trial for [%s]", _hero.c_str());
        return;
    }
    const LayerBuilder& builder = heroTestDriveBuilder();
    if (!builder)
    {
        eng::log("herotestsrive: no hero trial window is available; no trial for [%s]", _hero.c_str());
        return;
    }
    // The builder may return null, in which case no window opens.
    if (IntrusivePtr<eng::Layer> layer = builder(scene, _hero)) scene->pushLayer(layer.ptr(), true);
}

// ---- EventHeroMoveTo
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventHeroMoveTo> EventHeroMoveTo::create()
{
    return make_intrusive<EventHeroMoveTo>();
}

void EventHeroMoveTo::setParam(const std::string& name, const std::string& value)
{
    // Both names fill the same field, so if a file gives both, the later one counts.
    if (name == "hero" || name == "target")
        _hero = value;
    else if (name == "to")
        _to = strToPoint(value);
    else
        EventBase::setParam(name, value);
}

std::string EventHeroMoveTo::getParam(const std::string& name)
{
    return std::string();
}

// Finds the hero by name in the running battle, so the event also works when its node is not a
// unit. The first match is moved and the search ends; a name that matches no hero has no effect.
void EventHeroMoveTo::execute(NodeExt* context)
{
    GameBoard* board = getRunningBattleBoard();
    if (!board)
    {
        eng::log("heromove: the running scene is not a battle; [%s] does not move", _hero.c_str());
        return;
    }
    for (const IntrusivePtr<Unit>& hero : board->getHeroes())
        if (hero && hero->getName() == _hero)
        {
            board->moveHero(hero, _to);
            return;
        }
}
