/*
 * on_move raises _moving and on_movefinish lowers it; in between, update advances the mover
 * itself. move_update is empty so that the move state does not advance it a second time.
 */
#include "TowerDefenseBase/game/unit/UnitUnstoppable.h"

IntrusivePtr<UnitUnstoppable> UnitUnstoppable::create(GameBoard* board, const std::string& directory,
                                                      const std::string& file)
{
    auto unit = make_intrusive<UnitUnstoppable>();
    if (!unit->init(board, directory, file)) unit.reset(nullptr);
    return unit;
}

UnitUnstoppable::~UnitUnstoppable() = default;

void UnitUnstoppable::on_move()
{
    _moving = true;
    Unit::on_move();
}

void UnitUnstoppable::move_update(float dt) {}

void UnitUnstoppable::on_movefinish()
{
    // Lowered before the base call, so a move begun inside that call keeps its flag.
    _moving = false;
    Unit::on_movefinish();
}

void UnitUnstoppable::update(float dt)
{
    IntrusivePtr<Unit> keep(this);
    if (_moving && !getMoveFinished()) _mover.update(dt);
    Unit::update(dt);
}

void UnitUnstoppable::moveByRoute(const std::vector<eng::Vec2>& points)
{
    Unit::moveByRoute(points);
    move();
}
