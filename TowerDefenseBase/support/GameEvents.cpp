/*
 * Carries out battle events described in data: creating units, damaging an area, showing effects,
 * destroying units, changing tower delays and directing heroes. An event is built by its factory
 * key, filled through setParam() one value at a time, and run by execute() with a context node.
 * The unit events require that context to be the unit holding the event and reach the board
 * through it. The two hero events accept other contexts and fall back to the board shown in the
 * running scene.
 */
#include "TowerDefenseBase/support/GameEvents.h"

#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Unit.h"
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

// Empty pieces are dropped, so "a,,b" gives two names and an empty value gives an empty list.
std::vector<std::string> splitNames(const std::string& value)
{
    std::vector<std::string> names;
    for (const std::string& name : split(value, ','))
        if (!name.empty()) names.push_back(name);
    return names;
}

// Null both for a missing context and for one that is not a unit. The unit events assert on that,
// while boardOf() goes on to its next source.
Unit* holderOf(NodeExt* context)
{
    return context ? dynamic_cast<Unit*>(context) : nullptr;
}

// The action of a marker event, built once when the event is read; a text that builds nothing is logged.
IntrusivePtr<eng::Action> markerAction(const char* event, const std::string& text)
{
    // An empty text is a legal way to ask for no marker, so it returns without the log line below.
    if (text.empty()) return nullptr;
    IntrusivePtr<eng::Action> action = xmlLoader::load_action(text);
    if (!action) eng::log("%s: the action [%s] builds nothing; no marker is shown", event, text.c_str());
    return action;
}

// The first node of the subtree that shows a board, depth first in child order (the local board comes first).
BoardNode* findBoardNode(eng::Node* node)
{
    // Covers the time when no scene runs yet: the search then finds no board, and
    // getRunningBattleBoard() returns null.
    if (!node) return nullptr;
    // The search ends at the first match and does not look below it.
    if (auto* shown = dynamic_cast<BoardNode*>(node)) return shown;
    for (eng::Node* child : node->getChildren())
        if (BoardNode* shown = findBoardNode(child)) return shown;
    return nullptr;
}

// The board an event list runs for: the holder's, the one the context shows, else the running battle's.
GameBoard* boardOf(NodeExt* context)
{
    // Finding a node is not enough: a holder or a shown node without a board falls through to the
    // next source.
    if (Unit* holder = holderOf(context))
        if (GameBoard* board = holder->getGameBoard()) return board;
    if (auto* shown = context ? dynamic_cast<BoardNode*>(context->as_node_pointer()) : nullptr)
        if (GameBoard* board = shown->getGameBoard()) return board;
    return getRunningBattleBoard();
}

// A key that is already booked keeps its class, so the booking functions below can run repeatedly
// and in either order.
template <class T> void bookOnce(Factory& factory, const char* key)
{
    if (!factory.isBooked(key)) factory.book<T>(key);
}

} // namespace

void bookHeroAndEventClasses(Factory& factory)
{
    bookGameEventClasses(factory);
    bookOnce<Hero>(factory, "hero");
}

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

GameBoard* getRunningBattleBoard()
{
    BoardNode* shown = findBoardNode(eng::Director::getInstance()->getRunningScene());
    return shown ? shown->getGameBoard() : nullptr;
}

// ---- EventCreateUnit
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventCreateUnit> EventCreateUnit::create()
{
    return make_intrusive<EventCreateUnit>();
}

// Unless the data says otherwise, the event makes creeps and accepts a road of any layer.
EventCreateUnit::EventCreateUnit() : _unitType(UnitType::creep), _unitLayer(kUnitLayerAny) {}

// Values may arrive in any order, since each one fills only its own field. The rule that ties the
// radius to the number of units is therefore checked in createUnits().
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

// Gives an empty text for every name, so the values set above cannot be read back through it.
std::string EventCreateUnit::getParam(const std::string& name)
{
    return std::string();
}

void EventCreateUnit::execute(NodeExt* context)
{
    createUnits(context);
}

// Returns the units so that the reverse route event can redirect them. A name for which no unit
// was made is left out, so the list may be shorter than _units but holds no null entries.
std::vector<IntrusivePtr<Unit>> EventCreateUnit::createUnits(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "holder");
    // Several units need a radius above 0 to be spread around the holder; a single one may do
    // without.
    ENG_ASSERT_MSG(_units.size() > 1 ? _radius > 0 : true, "_units.size() > 1 ? _radius > 0 : true");
    std::vector<IntrusivePtr<Unit>> created;
    GameBoard* board = holder->getGameBoard();
    const unsigned n = static_cast<unsigned>(_units.size());
    // An empty list must end here, because 360 / n below would divide by zero.
    if (!board || n == 0) return created;
    // This reference keeps the holder alive until the call ends, even if the board lets go of it
    // meanwhile.
    IntrusivePtr<Unit> keep(holder);

    const float r = static_cast<float>(drand48() * 2.0 - 1.0);
    std::vector<eng::Vec2> offsets;
    // The ring is turned at random by up to one step either way. The division is a whole-number
    // one: 3 units give up to 120 degrees, 7 units up to 51.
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
                    // This leaves the switch and not the loop, so the unit stays null and the next
                    // name is still tried.
                    break;
                }
                unit = board->createCreep(name, lane, spawn);
                // The search above also reported the segment nearest to the spawn point.
                // createCreep() got only the lane, so the mover has to be told where on it the
                // creep stands.
                if (unit) unit->getMover().setRouteCurrentSegment(segment, true);
            }
            else
            {
                // A holder that walks a lane passes its place on it to the new creep, along with
                // its cost, rate and route identity. The percentage belongs to a segment, so it is
                // set after the segment.
                const Mover& own = holder->getMover();
                unit = board->createCreep(name, own.getRoute(), spawn);
                if (unit)
                {
                    unit->setCost(holder->getCost());
                    unit->setRate(holder->getRate());
                    unit->setRouteIndex(holder->getRouteIndex());
                    unit->setRouteSubType(holder->getRouteSubType());
                    unit->getMover().setRouteCurrentSegment(own.getRouteCurrentSegment(), true);
                    unit->getMover().setRouteCurrentSegmentPercent(own.getRouteCurrentSegmentPercent());
                }
            }
            break;
        }
        case UnitType::desant:
        {
            // Without "runtoroad" the target is the spawn point itself, so the unit holds the
            // place where it appears.
            const eng::Vec2 target =
                _runToRoad ? getNearestPointInRoute(routes, spawn, _unitLayer, false) : spawn;
            {
                // The level's event, not the player.
                BoardInternalCall internal(board);
                // The internal call lasts only for this block and has ended before the unit is
                // placed below.
                unit = board->createActiveSkillUnit(name, target, _lifetime, 1);
            }
            if (unit)
            {
                // It lands here and walks to the point it holds.
                unit->getMover().setLocation(spawn);
                // The mover's location and the unit's position are set to the same point, so that
                // the walk starts where the unit is drawn.
                unit->setPosition(spawn);
            }
            break;
        }
        case UnitType::unstoppable:
        case UnitType::airbomb:
        {
            // These two kinds appear right at the spawn point. They are given 0 for the lifetime,
            // so the "lifetime" parameter has no effect on them.
            BoardInternalCall internal(board);
            unit = board->createActiveSkillUnit(name, spawn, 0.f, 1);
            break;
        }
        default:
            // Other unit types create nothing and leave no log line.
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

// Only the extra flag is handled here; "units", "radius" and the rest work as in the base event.
void EventCreateUnitReverseRoute::setParam(const std::string& name, const std::string& value)
{
    if (name == "runfullroute")
        _runFullRoute = strToBool(value);
    else
        EventCreateUnit::setParam(name, value);
}

// Sends the created units back along the road. For each one it takes the main lane near its
// position, turns the order of the points round and gives the unit that lane in place of the one
// it was created with.
void EventCreateUnitReverseRoute::execute(NodeExt* context)
{
    const std::vector<IntrusivePtr<Unit>> units = createUnits(context);
    for (const IntrusivePtr<Unit>& unit : units)
    {
        GameBoard* board = unit->getGameBoard();
        if (!board) continue;
        // Set anew for each unit, so that the search for one cannot affect the distance used for
        // the next.
        float distance = kReverseRouteDistance;
        TripleRoute route = getRoute(board->getCreepsRoutes(), unit->getPosition(), distance, _runFullRoute);
        std::vector<eng::Vec2> lane = route.main;
        // A lane of points A, B, C becomes C, B, A, so the unit walks towards the point where the
        // lane began.
        std::reverse(lane.begin(), lane.end());
        if (lane.empty()) continue;
        // On a full route the unit first jumps to the far end of the lane, which is now its front.
        // Otherwise it sets out from the place where it was created.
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

// The damage is dealt as a tower's unless "asunittype" names another type.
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

// Uses the holder itself as the source of the damage: its radius, sector, type and damage are
// saved, replaced by the event's values for one call of applyDamageBySector(), and then put back.
void EventAreaDamage::execute(NodeExt* context)
{
    ENG_ASSERT_MSG(context, "context");
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "holder");
    GameBoard* board = holder->getGameBoard();
    if (!board) return;
    IntrusivePtr<Unit> keep(holder);

    // Each property overwritten below needs its saved copy here; a new override has to be added to
    // both groups.
    const float radius = holder->getRadius();
    const float sector = holder->getDamageBySectorAngle();
    const UnitType type = holder->getType();
    const float damage = holder->getEffect().damage;

    holder->setRadius(_radius);
    holder->setDamageBySectorAngle(_sector);
    holder->setType(_asUnitType);
    // The value -1 leaves the holder's own damage in force. Another value, 0 included, replaces it
    // for this one call.
    if (_damage != -1.f) holder->getEffect().damage = _damage;
    board->applyDamageBySector(holder);

    // Without this the holder would go on fighting with the event's values. The reference taken
    // above keeps these writes valid even if the damage removed the holder from the board.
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
    // The holder stands for both units of the call, since this event has no target of its own.
    if (board) board->emitShotEffect(holder, holder, _description);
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

// Takes the units around the holder, keeps those with an allowed name up to the limit, and only
// then destroys them. Choosing first keeps the search apart from the changes that the second loop
// makes on the board.
void EventDestroyTarget::execute(NodeExt* context)
{
    Unit* holder = holderOf(context);
    ENG_ASSERT_MSG(holder, "unit");
    GameBoard* board = holder->getGameBoard();
    // A negative count must not get further, because the cast to size_t below would turn it into a
    // huge size.
    if (!board || _count <= 0) return;
    IntrusivePtr<Unit> keep(holder);

    GameBoard::UnitList near;
    board->getTargetsByRadius(holder, near, holder->getPosition(), _radius);
    GameBoard::UnitList chosen;
    for (const IntrusivePtr<Unit>& unit : near)
    {
        // An empty "allowunits" list matches no name, so the event then destroys nothing.
        if (std::find(_allowUnits.begin(), _allowUnits.end(), unit->getName()) == _allowUnits.end()) continue;
        chosen.push_back(unit);
        // The loop stops one past the limit and the resize below drops the extra one: with a count
        // of 2, the third match ends the loop and is cut off. The units kept are the first in the
        // order the board returned them.
        if (static_cast<int>(chosen.size()) > _count) break;
    }
    if (static_cast<int>(chosen.size()) > _count) chosen.resize(static_cast<size_t>(_count));
    for (const IntrusivePtr<Unit>& unit : chosen)
    {
        unit->setCurrentHealth(0.f);
        // The same action object serves every destroyed unit, so it works as a pattern and not as
        // the marker of one unit.
        board->emitMarker(_action.ptr(), unit->getPosition(), BattleEvent::kFreeDepth);
        // Paid for each unit: 10 gears and 3 destroyed units add 30 in all.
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
        // The value is stored even if the test below reports it. execute() tests it again, and
        // then still shows the markers but leaves the delays alone.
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

    // Only the property "rate" changes anything; with another name the towers just get their
    // marker.
    const bool rated = _property == "rate" && _rate > 0.f;

    GameBoard::UnitList near;
    board->getTargetsByRadius(holder, near, holder->getPosition(), _radius);
    for (const IntrusivePtr<Unit>& tower : near)
    {
        // The holder is left out even if it is a tower itself, so the event acts only on its
        // neighbours.
        if (tower.ptr() == holder || tower->getType() != UnitType::tower) continue;
        board->emitMarker(_action.ptr(), tower->getPosition(), kTowerMarkerZOrder);
        if (!rated) continue;
        const float delay = tower->getFireReadyDelay();
        // A rate of 2 turns a delay of 3 into 6, or into 1.5 when inverted. The result is stored
        // in the tower, so a second run starts from the changed delay, and an inverted run with
        // the same rate takes a plain one back.
        tower->setFireReadyDelay(_inverted ? delay / _rate : delay * _rate);
    }
}

// ---- EventHeroTestDrive
// -------------------------------------------------------------------------------------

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
    // Unlike the other events here, this one lets its parameter be read back.
    return name == "hero" ? _hero : std::string();
}

void EventHeroTestDrive::execute(NodeExt* context)
{
    // Tested before the board is looked up, so a game without heroes skips the event without
    // logging.
    if (!Config::shared()->get<bool>("useHero")) return;
    GameBoard* board = boardOf(context);
    if (!board)
    {
        eng::log("herotestsrive: no battle runs; no trial for [%s]", _hero.c_str());
        return;
    }
    // The battle screen opens the trial window.
    board->emitHeroTrial(_hero);
}

// ---- EventHeroMoveTo
// ----------------------------------------------------------------------------------------

IntrusivePtr<EventHeroMoveTo> EventHeroMoveTo::create()
{
    return make_intrusive<EventHeroMoveTo>();
}

void EventHeroMoveTo::setParam(const std::string& name, const std::string& value)
{
    // Both names fill the same field, so the one that arrives last counts.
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

void EventHeroMoveTo::execute(NodeExt* context)
{
    GameBoard* board = boardOf(context);
    if (!board)
    {
        eng::log("heromove: no battle runs; [%s] does not move", _hero.c_str());
        return;
    }
    // Only the first hero of that name is moved. If none matches, the event ends without a log
    // line.
    for (const IntrusivePtr<Unit>& hero : board->getHeroes())
        if (hero && hero->getName() == _hero)
        {
            // The order comes from the level and not from the player, so it is given as an
            // internal call, which lasts until the return below.
            BoardInternalCall internal(board);
            board->moveHero(hero, _to);
            return;
        }
}
