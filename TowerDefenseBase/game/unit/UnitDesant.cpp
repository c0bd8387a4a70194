/*
 * Each capture_targets call first brings _heldTargets up to date from the offered creeps and stops
 * those in reach. It then hands the first held creep to Unit::capture_targets, or gives _mover a
 * route and calls move(). The route builders and isNearestTarget read only the front of that list,
 * so its order decides whom the troop goes for. _basePosition stays put while getPosition()
 * changes with the walk. Both on_die and clear empty the list and send creeps on.
 */
#include "TowerDefenseBase/game/unit/UnitDesant.h"

#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Diagnostics.h"

#include <algorithm>

namespace
{

// Arrival tolerance: without it, a troop standing a fraction off its base position would be sent
// walking again on each call without creeps.
constexpr float kNearBase = 10.f;

bool contains(const Unit::Targets& list, const Unit* unit)
{
    return std::any_of(list.begin(), list.end(),
                       [unit](const IntrusivePtr<Unit>& u) { return u.ptr() == unit; });
}

} // namespace

IntrusivePtr<UnitDesant> UnitDesant::create(GameBoard* board, const std::string& directory,
                                            const std::string& file)
{
    auto unit = make_intrusive<UnitDesant>();
    if (!unit->init(board, directory, file)) unit.reset(nullptr);
    return unit;
}

UnitDesant::~UnitDesant() = default;

bool UnitDesant::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    if (!Unit::init(board, directory, file)) return false;
    _basePosition = getPosition();
    return true;
}

bool UnitDesant::setProperty(const std::string& name, const std::string& value)
{
    const std::string& source = getDefinitionPath().empty() ? getName() : getDefinitionPath();
    float* field = nullptr;
    if (name == "handradius")
        field = &_handRadius;
    else if (name == "handradiussector")
        field = &_handRadiusSector;
    else
        return Unit::setProperty(name, value);
    // Parsed into a local, so a bad value leaves the field as it was. The key still counts as
    // handled and is not passed on to Unit::setProperty.
    float v = 0.f;
    if (unitvalues::parseFloat(value, v))
        *field = v;
    else
        unitvalues::logBadValue(source, name, value);
    return true;
}

bool UnitDesant::checkTargetByRadius(Unit* target) const
{
    ENG_ASSERT_MSG(target, "target");
    return checkRadiusByEllipse(_basePosition, target->getPosition(), getRadius());
}

void UnitDesant::capture_targets(const Targets& targets)
{
    // Holds a reference to the troop, so that it outlives the calls below even if one of them
    // drops the last other one.
    IntrusivePtr<Unit> keep(this);
    // 1. Keep the held creeps that are still offered, alive and on their way.
    Targets held;
    for (const IntrusivePtr<Unit>& unit : _heldTargets)
        if (unit && !unit->getMoveFinished() && unit->getCurrentHealth() > 0.f && contains(targets, unit))
            held.push_back(unit);
    _heldTargets.swap(held);

    // 2. Room for more: take every offered creep not yet held.
    if (_heldTargets.size() < static_cast<size_t>(std::max(0, getMaxTargets())))
        for (const IntrusivePtr<Unit>& unit : targets)
            if (unit && !contains(_heldTargets, unit)) _heldTargets.push_back(unit);

    // 3. A creep that has reached the troop stops to fight it.
    const Targets stopping = _heldTargets;
    // Walks a copy, so the loop stays valid if a stop() call changes _heldTargets.
    for (const IntrusivePtr<Unit>& unit : stopping)
        if (checkRadiusByEllipse(getPosition(), unit->getPosition(), unit->getRadius())) unit->stop();

    const int state = current_state_tag();
    if (_heldTargets.empty())
    {
        Unit::capture_targets(Targets());
        if (!isNearestBase() && current_state_tag() != state_move)
        {
            _mover.setRoute(buildRouteToBase());
            move();
        }
        return;
    }
    // A walk already under way is not given a new route here; only a troop that neither walks nor
    // has its creep in reach gets one.
    if (state == state_move || isNearestTarget())
        Unit::capture_targets(Targets(1, _heldTargets.front()));
    else
    {
        _mover.setRoute(buildRouteToTarget());
        move();
    }
}

void UnitDesant::releaseHeldTargets()
{
    // The member is emptied before any creep is called, so code reached from those calls finds no
    // held creeps.
    const Targets held = _heldTargets;
    _heldTargets.clear();
    for (const IntrusivePtr<Unit>& unit : held)
    {
        if (!unit) continue;
        unit->capture_targets(Targets());
        unit->move();
    }
}

void UnitDesant::on_die()
{
    IntrusivePtr<Unit> keep(this);
    Unit::on_die();
    releaseHeldTargets();
}

void UnitDesant::clear()
{
    // A troop whose time is up leaves without dying: the creeps it stopped walk on. Creeps that have left
    // the board themselves (their board is gone, or they are dead) are only forgotten.
    Targets held;
    held.swap(_heldTargets);
    for (const IntrusivePtr<Unit>& unit : held)
        if (unit && unit->getGameBoard() && unit->getCurrentHealth() > 0.f && !unit->getMoveFinished())
        {
            unit->capture_targets(Targets());
            unit->move();
        }
    Unit::clear();
}

std::vector<eng::Vec2> UnitDesant::buildRouteToBase() const
{
    return {getPosition(), _basePosition};
}

std::vector<eng::Vec2> UnitDesant::buildRouteToTarget() const
{
    if (_heldTargets.empty()) return {getPosition()};
    const eng::Vec2& target = _heldTargets.front()->getPosition();
    // The troop stops on its own side of the creep. With the troop at x 100, the creep at 200 and
    // a hand radius of 60, side is -1 and the route ends at 200 - 59 = 141, one inside the radius
    // that isNearestTarget checks. Equal x counts as standing on the left.
    const float side = target.x - getPosition().x >= 0.f ? -1.f : 1.f;
    return {getPosition(), target + eng::Vec2((_handRadius - 1.f) * side, 0.f)};
}

bool UnitDesant::isNearestTarget() const
{
    if (_heldTargets.empty()) return false;
    const eng::Vec2 v = getPosition() - _heldTargets.front()->getPosition();
    if (v.length() > _handRadius) return false;
    float angle = getDirectionByVector(v);
    // Brings a negative angle up to 0 or more before the sector test. With a sector of 30, -20
    // becomes 340 and passes (330 or more), 170 passes (150 to 210), 90 fails.
    while (angle < 0.f)
        angle += 360.f;
    const float sector = _handRadiusSector;
    return angle <= sector || angle >= 360.f - sector || (angle >= 180.f - sector && angle <= 180.f + sector);
}

bool UnitDesant::isNearestBase() const
{
    return getPosition().distance(_basePosition) < kNearBase;
}
