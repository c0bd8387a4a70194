// Targeting: which unit may shoot which, the periodic target refresh, and damage over an area.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/RouteHelpers.h"

#include <algorithm>
#include <cmath>

using namespace board;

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
    for (size_t a = 0; a < attackers.size(); ++a)
    {
        Unit* attacker = attackers[a];
        Unit::Targets list;
        for (const auto& t : attacker->getTargets())
            if (checkAvailableTarget(t, attacker)) list.push_back(t);
        const size_t maxTargets = static_cast<size_t>(std::max(0, attacker->getMaxTargets()));
        if (list.size() < maxTargets)
            for (const auto& candidate : targets)
            {
                if (list.size() >= maxTargets) break;
                if (std::find(list.begin(), list.end(), candidate) != list.end()) continue;
                if (checkAvailableTarget(candidate, attacker)) list.push_back(candidate);
            }
        if (list.size() > maxTargets) list.resize(maxTargets);
        attacker->capture_targets(list);
    }
}

bool GameBoard::checkAvailableTarget(Unit* target, Unit* attacker) const
{
    if (!target || !attacker || target == attacker) return false;
    if (target->getCurrentHealth() <= 0.f) return false;
    if (target->current_state_tag() == MachineUnit::state_enter) return false;
    if (!checkTargetByUnitLayer(target, attacker)) return false;
    if (!checkTargetByUnitType(target, attacker)) return false;
    if (!checkTargetByArea(target)) return false;
    if (!checkTargetByRadius(target, attacker->getPosition(), attacker->getRadius())) return false;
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
    const UnitList list = _units[side];
    for (const auto& unit : list)
    {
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
        const UnitList list = _units[side];
        for (const auto& other : list)
        {
            if (other.ptr() == unit || !hasTarget(other, unit)) continue;
            Unit::Targets targets;
            for (const auto& t : other->getTargets())
                if (t.ptr() != unit) targets.push_back(t);
            other->capture_targets(targets);
        }
    }
}
