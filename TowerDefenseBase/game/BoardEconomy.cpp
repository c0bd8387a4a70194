// The battle's economy and what the player puts on the map: towers (built, upgraded, sold, places dug open),
// active skills and bonus items on the road; and the creeps the waves and events send.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Airbomb.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "TowerDefenseBase/game/unit/UnitUnstoppable.h"
#include "TowerDefenseBase/game/unit/UnitWithFadeEffects.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/common.h"

#include <cmath>
#include <cstdlib>

using namespace board;

// ---- Towers
// -------------------------------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, bool pay)
{
    // Builds on the place selected in the view, so a board without a view gets null here and has
    // to use one of the other overloads.
    TowerPlace* place = _view ? _view->selectedTowerPlace() : nullptr;
    if (!place) return nullptr;
    return createTower(name, place, pay);
}

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, const eng::Vec2& point, bool pay)
{
    // The place is found by its click test, so the point may lie off the centre; the tower still
    // goes to the place's own position.
    TowerPlace* place = getTowerPlaceInLocation(point);
    if (!place) return nullptr;
    return createTower(name, place, pay);
}

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, TowerPlace* placePointer, bool pay)
{
    if (!placePointer || !beginPlayerInput()) return nullptr;
    // Holds a reference for the whole call, because eraseTowerPlace takes the place out of the
    // board's list before the method is done.
    IntrusivePtr<TowerPlace> place(placePointer);
    BoardInput input;
    input.kind = BoardInput::Kind::build;
    input.name = name;
    // Looked up now, while the place is still listed. After eraseTowerPlace the same lookup would
    // give -1 and the recorded input would name no place.
    input.index = towerPlaceIndex(place);
    input.point = place->getPosition();
    if (!place->getActive())
    {
        // Building on a closed place would skip the digging price.
        eng::log("createTower [%s]: the tower place is not open", name.c_str());
        return nullptr;
    }
    // Towers have one definition per level, and building starts at level 1: the name "x" leads to
    // "ini/units/x1.xml". The file is checked before the payment, so a missing definition costs
    // the player nothing.
    const std::string file = std::string(kUnitsDirectory) + "/" + name + "1.xml";
    if (!eng::FileUtils::getInstance()->isFileExist(file))
    {
        eng::log("createTower [%s]: definition [%s] not found", name.c_str(), file.c_str());
        return nullptr;
    }
    if (pay)
    {
        // The price is cut to whole money. Having exactly the price is enough: with a cost of 70,
        // 70 passes and 69 plays the cancel sound and returns null.
        const int cost = static_cast<int>(_context.towers.getCost(name, 1));
        if (_context.counters.getMoney(ScoreId::battleMoney) < cost)
        {
            playSound(kSoundGameTowerBuyCancel);
            return nullptr;
        }
        _context.counters.subMoney(ScoreId::battleMoney, cost, false, "game:buildtower:" + name);
        // Kept as a running net sum for the battle's result; removeTower takes the refund off
        // again when the tower is sold.
        _finishLevelParams.moneySpent += cost;
        playSound(kSoundGameTowerBuy);
        achievement("spend_gold", cost);
        achievement("build_tower", 1);
    }
    IntrusivePtr<Unit> tower = buildTower(name, 1, nullptr);
    tower->setPosition(place->getPosition());
    tower->setCurrentHealth(100.f);
    // Puts the tower on side 1, or in the pending list while the unit lists are locked, and adds
    // it to the view.
    addUnit(tower);
    online_onTowerWasCreated(tower, place);
    // The place is gone while the tower stands on it; removeTower puts a new one at the same
    // position. It is erased after the online hook, which still receives it.
    eraseTowerPlace(place);
    if (_view) emit(BattleEvent::Kind::unitCreated, tower);
    // Noted at the very end, so an attempt refused by one of the returns above leaves no recorded
    // input.
    notePlayerInput(input);
    return tower;
}

// Shared by building and upgrading. The caller checks that the file exists beforehand, since a
// tower that can't be created is an assertion here and not a refusal. For a new tower previous is
// null and there is nothing to take over.
IntrusivePtr<Unit> GameBoard::buildTower(const std::string& name, unsigned level, Unit* previous)
{
    const std::string file = name + toStr(level) + ".xml";
    // A tower is a plain unit, built with what an upgrade takes over from the previous level (state, state
    // timer, remaining charges).
    IntrusivePtr<Unit> tower = Unit::create(this, kUnitsDirectory, file, previous);
    ENG_ASSERT_MSG(tower, "tower");
    return tower;
}

IntrusivePtr<Unit> GameBoard::upgradeTower(Unit* towerPointer, bool ignoreLevelLimit, bool pay)
{
    // The null test comes first, so a call without a tower doesn't count as an attempted input.
    if (!towerPointer || !beginPlayerInput()) return nullptr;
    IntrusivePtr<Unit> tower(towerPointer);
    UnitList& side = _units[1];
    // The tower has to be in the live list of side 1; one that is still pending or already in the
    // death list is refused.
    if (findUnit(side, tower) == side.end()) return nullptr;
    const unsigned level = tower->getLevel();
    const unsigned maxLevel = tower->getMaxLevel();
    const unsigned maxLevelForLevel = tower->getMaxLevelForLevel();
    // Two limits apply, and ignoreLevelLimit lifts just the second. At level 2 with a maximum of 3
    // and a limit of 2 for this map, the upgrade is refused unless the flag is set; at level 3 it
    // is refused either way.
    if (!(level < maxLevel)) return nullptr;
    if (!(ignoreLevelLimit || level < maxLevelForLevel)) return nullptr;

    const std::string name = tower->getName();
    const std::string file = std::string(kUnitsDirectory) + "/" + name + toStr(level + 1) + ".xml";
    if (!eng::FileUtils::getInstance()->isFileExist(file))
    {
        eng::log("upgradeTower [%s]: definition [%s] not found", name.c_str(), file.c_str());
        return nullptr;
    }
    if (pay)
    {
        // The price is that of the level being reached, not of the current one. Unlike
        // createTower, a lack of money is refused without a sound.
        const int cost = static_cast<int>(_context.towers.getCost(name, level + 1));
        if (_context.counters.getMoney(ScoreId::battleMoney) < cost) return nullptr;
        playSound(kSoundGameTowerUpgrade);
        _context.counters.subMoney(ScoreId::battleMoney, cost, false, "game:upgradetower:" + name);
        // Compares the level being reached, while the per-tower achievement below carries the
        // level being left: going from 2 to 3 with a maximum of 3 reports "upgrade_towermax" and
        // then "tower_upgrade_" with the name and 2.
        if (level + 1 == maxLevel) achievement("upgrade_towermax");
        _finishLevelParams.moneySpent += cost;
        achievement("tower_upgrade_" + name + toStr(level));
    }

    // The old tower is passed along and must still hold its state at this point, because the new
    // unit takes its state, timer and charges from it.
    IntrusivePtr<Unit> upgraded = buildTower(name, level + 1, tower);
    // Level, limits, position and id are copied by hand from the old tower, so the new unit stands
    // in for it with the same identity.
    upgraded->setLevel(level + 1);
    upgraded->setMaxLevel(maxLevel);
    upgraded->setMaxLevelForLevel(maxLevelForLevel);
    upgraded->setPosition(tower->getPosition());
    upgraded->setId(tower->getId());

    // The side's list is edited directly below and not through the pending list as in addUnit, so
    // no walk over the units may be under way.
    ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
    auto it = findUnit(side, tower);
    if (it != side.end()) side.erase(it);
    // The upgraded tower goes to the end of the list and not into the old slot. The list order
    // enters stateHash, so changing this changes the digest.
    side.push_back(upgraded);
    forgetTarget(tower);
    if (_view)
    {
        _view->removeObject(tower);
        _view->addObject(upgraded, kUnitZOrder);
    }
    _removeList.push_back(tower);
    online_onTowerWasUpgraded(upgraded);
    BoardInput input;
    input.kind = BoardInput::Kind::upgrade;
    input.name = name;
    input.point = upgraded->getPosition();
    notePlayerInput(input);
    return upgraded;
}

void GameBoard::removeTower(Unit* towerPointer, bool sell, bool fromDeathList)
{
    // Only a sale is the player's; the board takes dead towers away itself.
    if (!towerPointer || (sell && !beginPlayerInput())) return;
    // Keeps the tower alive after it is erased from its list, because its position, name and level
    // are read further down.
    IntrusivePtr<Unit> tower(towerPointer);
    UnitList* list = &_units[1];
    auto it = findUnit(*list, tower);
    if (it == list->end() && fromDeathList)
    {
        // A dying tower may have left the live list already. The death list is searched just when
        // the caller asks for it, so an ordinary sale can't hit a tower that is dying.
        list = &_death;
        it = findUnit(*list, tower);
    }
    if (it == list->end()) return;
    ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
    list->erase(it);

    // Sold or dead, the tower leaves an open place behind, so the next one can be built there
    // without paying for digging again.
    TowerPlaseDef def;
    def.position = tower->getPosition();
    def.active = true;
    addTowerPlace(def);
    tower->stopAllLoopedSounds();
    removeUnitNode(tower);
    forgetTarget(tower);
    _removeList.push_back(tower);

    if (sell)
    {
        // The refund depends on the tower's current level. Taking it off moneySpent keeps that
        // figure net: 100 for building and 150 for an upgrade less a refund of 120 leaves 130.
        const int refund = static_cast<int>(_context.towers.getSellCost(tower->getName(), tower->getLevel()));
        addLevelScore(refund);
        _finishLevelParams.moneySpent -= refund;
        achievement("collect_gold", refund);
        achievement("sell_tower", 1);
        online_onTowerWasSelled(tower);
        BoardInput input;
        input.kind = BoardInput::Kind::sell;
        input.name = tower->getName();
        input.point = tower->getPosition();
        notePlayerInput(input);
    }
}

bool GameBoard::activateTowerPlace(TowerPlace* place)
{
    // Callers must pass an existing, still closed place; digging an open one is a programming
    // error and not a refused input, so it is asserted before the input is tried.
    ENG_ASSERT_MSG(place, "place");
    ENG_ASSERT_MSG(place->getActive() == false, "place->getActive() == false");
    if (!beginPlayerInput()) return false;
    const int cost = _context.towers.getCostFotDig();
    if (_context.counters.getMoney(ScoreId::battleMoney) < cost) return false;
    _context.counters.subMoney(ScoreId::battleMoney, cost, false, "game:dig");
    playSound(kSoundGameTowerPlaceActivate);
    place->setActive(true);
    BoardInput input;
    input.kind = BoardInput::Kind::dig;
    // The place stays in the list when it opens, so the index is the same before and after
    // setActive.
    input.index = towerPlaceIndex(place);
    input.point = place->getPosition();
    notePlayerInput(input);
    return true;
}

bool GameBoard::isTowerPlace(const eng::Vec2& point) const
{
    return getTowerPlaceInLocation(point) != nullptr;
}

Unit* GameBoard::getTowerInLocation(const eng::Vec2& point) const
{
    // Uses find because the method is const and may not create a missing side.
    auto it = _units.find(1);
    if (it == _units.end()) return nullptr;
    // Squared lengths avoid a root: 100 means closer than 10 map units. An offset of (6, 7) gives
    // 85 and hits, (6, 8) gives exactly 100 and misses. The first match in list order is returned,
    // not the nearest.
    for (const auto& unit : it->second)
        if (unit->getType() == UnitType::tower && (unit->getPosition() - point).lengthSquared() < 100.f)
            return unit;
    return nullptr;
}

// ---- Player actions on the road
// -----------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::buildUnit(UnitType type, const std::string& name)
{
    const std::string file = name + ".xml";
    const std::string path = std::string(kUnitsDirectory) + "/" + file;
    // An empty name would otherwise ask for "ini/units/.xml". The null result is an expected
    // outcome that the callers test for.
    if (name.empty() || !eng::FileUtils::getInstance()->isFileExist(path))
    {
        eng::log("unit definition [%s] not found", path.c_str());
        return nullptr;
    }
    return buildUnitOfClass(type, file);
}

IntrusivePtr<Unit> GameBoard::createActiveSkillUnit(const std::string& name, const eng::Vec2& point,
                                                    float lifetime, unsigned count)
{
    if (name.empty() || !beginPlayerInput()) return nullptr;
    // Filled in before the skill table changes lifetime and count, so the record holds what the
    // caller asked for.
    BoardInput input;
    input.kind = BoardInput::Kind::skill;
    input.name = name;
    input.point = point;
    input.a = lifetime;
    input.b = static_cast<float>(count);
    const mlUnitInfo::Info info = _context.unitInfo.info(name);
    // The table's first level overrides the caller's count and lifetime; further levels aren't
    // used here.
    if (const SkillParams::Params* params = _skillParams.get(name))
    {
        // A skill entry without levels keeps the caller's values.
        if (!params->counts.empty()) count = params->counts.front();
        if (!params->lifetimes.empty()) lifetime = params->lifetimes.front();
    }
    // The target point alone is tested against the roads, before anything is built. Units
    // scattered around it below aren't tested again.
    if (!checkPointOnRoute(_creepsRoutes, point, _skillParams.distance_to_road, info.layer)) return nullptr;

    const UnitType type = static_cast<UnitType>(info.type);
    IntrusivePtr<Unit> last;
    // With a count of 0 nothing is built, last stays null and no input is recorded.
    for (unsigned i = 0; i < count; ++i)
    {
        eng::Vec2 position = point;
        // A single unit lands exactly on the point; several are spread around it.
        if (count != 1)
        {
            // Each unit takes two random draws, the angle and then the distance, so their number
            // and order must stay the same for a seeded battle to repeat. drand48 stays below 1,
            // which keeps the distance under a quarter of the radius: with a radius of 80, under
            // 20.
            const float angle = static_cast<float>(drand48() * 2.0 * 3.14159265358979323846);
            const float distance = static_cast<float>(drand48()) * info.radius / 4.f;
            position = point + eng::Vec2(std::cos(angle), std::sin(angle)) * distance;
        }
        IntrusivePtr<Unit> unit = buildUnit(type, name);
        // Units made in earlier rounds stay on the board, and the use still counts if there was at
        // least one.
        if (!unit) break;
        // One call makes one strike whatever the count, placed on the point itself and not on the
        // scattered position; the return ends the loop in its first round.
        if (type == UnitType::airbomb)
        {
            unit->setName(name);
            unit->setPosition(point);
            // A strike is none of the board's units (no target pass walks it, no death pass ends it): the
            // view holds it above everything until it takes itself away.
            _strikes.push_back(unit);
            if (_view) _view->addObject(unit, kAirBombZOrder);
            unit->setLocalZOrder(kAirBombZOrder);
            online_onSkillWasUsed(unit, point);
            notePlayerInput(input);
            return unit;
        }
        // The mover and the node each hold a position, so both are set to the same one before the
        // unit joins the board.
        unit->getMover().setLocation(position);
        unit->setPosition(position);
        if (type == UnitType::desant)
        {
            if (auto* troop = dynamic_cast<UnitDesant*>(unit.ptr())) troop->setBasePosition(position);
            // Pairs the troop with its lifetime in seconds for the board's timed list; units of
            // other types dropped here aren't entered.
            _timedUnits.emplace_back(unit, lifetime);
        }
        addUnit(unit);
        last = unit;
    }
    // The whole drop is one input: the online hook and the record are called once, with the last
    // unit standing for the group.
    if (last)
    {
        online_onSkillWasUsed(last, point);
        notePlayerInput(input);
    }
    return last;
}

IntrusivePtr<Unit> GameBoard::createBonusItem(const eng::Vec2& point, const std::string& name)
{
    if (name.empty() || !beginPlayerInput()) return nullptr;
    const mlUnitInfo::Info info = _context.unitInfo.info(name);
    // Bonus items share the skills' distance to the road, so a skill table that failed to load,
    // leaving the distance at 0, affects them too.
    if (!checkPointOnRoute(_creepsRoutes, point, _skillParams.distance_to_road, info.layer)) return nullptr;
    IntrusivePtr<Unit> unit = buildUnit(static_cast<UnitType>(info.type), name);
    if (!unit) return nullptr;
    unit->getMover().setLocation(point);
    unit->setPosition(point);
    addUnit(unit);
    online_onBonusItemWasUsed(name, point);
    BoardInput input;
    input.kind = BoardInput::Kind::bonus;
    input.name = name;
    input.point = point;
    notePlayerInput(input);
    return unit;
}

// ---- Creeps
// -------------------------------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::buildCreep(const std::string& name)
{
    return buildUnit(UnitType::creep, name);
}

// The creep is built first because its layer takes part in choosing the lane. Without a matching
// lane it is dropped before the board or the view has seen it.
IntrusivePtr<Unit> GameBoard::createCreep(const std::string& name, RouteSubType subType, int routeIndex)
{
    IntrusivePtr<Unit> creep = buildCreep(name);
    if (!creep) return nullptr;
    const std::vector<eng::Vec2> lane =
        getRandomRoute(_creepsRoutes, creep->getUnitLayer(), routeIndex, subType);
    if (lane.empty()) return nullptr;
    // The route must be in place before move() starts the creep on it.
    creep->getMover().setRoute(lane);
    creep->move();
    creep->setRouteIndex(routeIndex);
    creep->setRouteSubType(subType);
    // Sent before addUnit puts the creep into the view, whereas createTower sends the same event
    // after adding its unit.
    if (_view) emit(BattleEvent::Kind::unitCreated, creep);
    addUnit(creep);
    online_onCreepWasCreated(creep);
    return creep;
}

IntrusivePtr<Unit> GameBoard::createCreep(const std::string& name, const std::vector<eng::Vec2>& points,
                                          const eng::Vec2& position)
{
    IntrusivePtr<Unit> creep = buildCreep(name);
    if (!creep) return nullptr;
    creep->getMover().setRoute(points);
    // Set after the route, so the given position has the last word on where the creep starts; that
    // lets it appear partway along its path.
    creep->getMover().setLocation(position);
    creep->move();
    if (_view) emit(BattleEvent::Kind::unitCreated, creep);
    addUnit(creep);
    online_onCreepWasCreated(creep);
    return creep;
}

IntrusivePtr<Unit> GameBoard::buildUnitOfClass(UnitType type, const std::string& file)
{
    // The type often comes from a number in the unit table, so the default also takes values that
    // have no class of their own here and builds a plain unit.
    switch (type)
    {
    case UnitType::creep:
        return UnitWithFadeEffects::create(this, kUnitsDirectory, file);
    case UnitType::desant:
        return UnitDesant::create(this, kUnitsDirectory, file);
    case UnitType::unstoppable:
        return UnitUnstoppable::create(this, kUnitsDirectory, file);
    // The board places the strike after building it; it reads its definition around that point.
    case UnitType::airbomb:
        return Airbomb::createPlaced(this, kUnitsDirectory, file);
    default:
        return Unit::create(this, kUnitsDirectory, file);
    }
}
