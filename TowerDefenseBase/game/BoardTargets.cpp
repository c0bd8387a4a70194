// Targeting: which unit may shoot which, the periodic target refresh, and damage over an area.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/RouteHelpers.h"

#include <algorithm>
#include <cmath>

using namespace board;

namespace
{

// From this many units on a side, the target pass looks them up through the grid.
constexpr size_t kGridFrom = 64;

} // namespace

// ---- Targets
// ------------------------------------------------------------------------------------------------

void GameBoard::refreshTargetsForTowers(float dt)
{
    _refreshAccumulator += dt;
    if (_refreshAccumulator < _refreshInterval) return;
    _refreshAccumulator -= _refreshInterval;
    lockUnits();
    refreshTargets(_units[0], _units[1]);
    refreshTargets(_units[1], _units[0]);
    unlockUnits();
}

void GameBoard::refreshTargets(UnitList& attackers, const UnitList& targets)
{
    // The targets binned once for the pass; positions do not change while it runs (the units are locked). A
    // short list is walked whole: binning it would cost more than it saves.
    const bool useGrid = targets.size() >= kGridFrom;
    if (useGrid)
    {
        _targetGrid.reset(_mapSize, static_cast<int>(targets.size()));
        for (const auto& unit : targets)
            _targetGrid.add(static_cast<int>(unit->getType()), unit->getPosition());
        _targetGrid.finish();
    }
    const float iso = getIsometricValue();

    Unit::Targets& list = _targetScratch;
    for (size_t a = 0; a < attackers.size(); ++a)
    {
        Unit* attacker = attackers[a];
        const size_t maxTargets = static_cast<size_t>(std::max(0, attacker->getMaxTargets()));
        list.clear();
        for (const auto& t : attacker->getTargets())
            if (checkAvailableTarget(t, attacker)) list.push_back(t);
        if (list.size() < maxTargets && !useGrid)
        {
            for (const auto& candidate : targets)
            {
                if (list.size() >= maxTargets) break;
                if (std::find(list.begin(), list.end(), candidate) == list.end() &&
                    checkAvailableTarget(candidate, attacker))
                    list.push_back(candidate);
            }
        }
        else if (list.size() < maxTargets)
        {
            // Only units in the attacker's range ellipse can be available: the box around it (a pixel wider
            // for the rounding of the test) holds them all, and the grid hands them over in list order.
            const eng::Vec2 at = attacker->getPosition();
            const float rx = std::fabs(attacker->getRadius()) + 1.f;
            const float ry = rx / iso + 1.f;
            _targetGrid.query(targetTypesOf(attacker), at.x - rx, at.y - ry, at.x + rx, at.y + ry,
                              [&](int index)
                              {
                                  Unit* candidate = targets[static_cast<size_t>(index)];
                                  if (std::find(list.begin(), list.end(), candidate) == list.end() &&
                                      checkAvailableTarget(candidate, attacker))
                                      list.push_back(candidate);
                                  return list.size() < maxTargets;
                              });
        }
        if (list.size() > maxTargets) list.resize(maxTargets);
        attacker->capture_targets(list);
    }
}

unsigned GameBoard::targetTypesOf(const Unit* attacker)
{
    auto bit = [](UnitType type)
    {
        const int t = static_cast<int>(type);
        return t >= 0 && t < TargetGrid::kTypes ? 1u << t : 0u;
    };
    unsigned mask = bit(attacker->getExtraTargetType());
    switch (attacker->getType())
    {
    case UnitType::creep:
        return mask | bit(UnitType::desant) | bit(UnitType::hero);
    case UnitType::other:
        return mask | bit(UnitType::other);
    default:
        return mask | bit(UnitType::creep);
    }
}

bool GameBoard::checkAvailableTarget(Unit* target, Unit* attacker) const
{
    if (!target || !attacker || target == attacker) return false;
    // The cheap tests of the two units' kinds first; the result is the same in any order.
    if (!checkTargetByUnitLayer(target, attacker)) return false;
    if (!checkTargetByUnitType(target, attacker)) return false;
    if (!checkTargetByRadius(target, attacker->getPosition(), attacker->getRadius())) return false;
    if (target->getCurrentHealth() <= 0.f) return false;
    if (target->current_state_tag() == MachineUnit::state_enter) return false;
    if (!checkTargetByArea(target)) return false;
    return attacker->checkTargetByRadius(target);
}

bool GameBoard::checkTargetByArea(Unit* target) const
{
    const eng::Vec2& p = target->getPosition();
    return p.x > 30.f && p.y > 30.f && p.x < _mapSize.width - 30.f && p.y < _mapSize.height - 30.f;
}

bool GameBoard::checkTargetByUnitType(Unit* target, Unit* attacker)
{
    const UnitType t = target->getType();
    const UnitType a = attacker->getType();
    if (t == attacker->getExtraTargetType()) return true;
    if (a == UnitType::creep) return t == UnitType::desant || t == UnitType::hero;
    if (a == UnitType::other) return t == UnitType::other;
    return t == UnitType::creep;
}

bool GameBoard::checkTargetByUnitLayer(Unit* target, Unit* attacker)
{
    return (target->getUnitLayer() & attacker->getAllowTargets()) != 0;
}

bool GameBoard::checkTargetByRadius(Unit* target, const eng::Vec2& point, float radius)
{
    return checkRadiusByEllipse(point, target->getPosition(), radius);
}

bool GameBoard::checkTargetBySector(Unit* target, Unit* attacker)
{
    if (!attacker->getDamageBySector()) return true;
    // Into [0, 360) as repeated additions of 360 would bring it, without looping on odd values.
    auto normalized = [](float angle)
    {
        if (!std::isfinite(angle)) return 0.f;
        angle = std::fmod(angle, 360.f);
        return angle < 0.f ? angle + 360.f : angle;
    };
    const float a = normalized(static_cast<float>(attacker->getDirection()));
    const float b = normalized(getDirectionByVector(target->getPosition() - attacker->getPosition()));
    return std::fabs(a - b) <= attacker->getDamageBySectorAngle();
}

void GameBoard::getTargetsByRadius(Unit* unit, UnitList& out, const eng::Vec2& point, float radius)
{
    if (!unit) return;
    const int side = unit->getType() == UnitType::creep ? 1 : 0;
    for (const auto& other : _units[side])
        if (checkTargetByRadius(other, point, radius)) out.push_back(other);
}

void GameBoard::applyDamageBySector(Unit* base)
{
    if (!base) return;
    IntrusivePtr<Unit> keep(base);
    const int side = base->getType() == UnitType::creep ? 1 : 0;
    // By index, each unit held while it is hit: damage may bring units onto the list.
    const UnitList& list = _units[side];
    for (size_t i = 0; i < list.size(); ++i)
    {
        IntrusivePtr<Unit> unit = list[i];
        if (!checkTargetByUnitType(unit, base) || !checkTargetByUnitLayer(unit, base)) continue;
        if (!checkTargetByRadius(unit, base->getPosition(), base->getRadius()) ||
            !checkTargetBySector(unit, base))
            continue;
        unit->applyDamage(base, 1.f);
        emitShotEffect(base, unit, base->getEffectOnShoot());
    }
}

void GameBoard::forgetTarget(Unit* unit)
{
    for (int side = 0; side < 2; ++side)
    {
        // By index, each unit held while it answers: a new target may bring units onto the list.
        const UnitList& list = _units[side];
        for (size_t i = 0; i < list.size(); ++i)
        {
            IntrusivePtr<Unit> other = list[i];
            if (other.ptr() == unit || !hasTarget(other, unit)) continue;
            Unit::Targets targets;
            for (const auto& t : other->getTargets())
                if (t.ptr() != unit) targets.push_back(t);
            other->capture_targets(targets);
        }
    }
}
