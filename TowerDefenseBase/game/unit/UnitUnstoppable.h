#pragma once
// A unit that nothing stops: once it has started walking it keeps going along its route whatever its
// behaviour machine does, also while a skill holds it, until the route ends.

#include "TowerDefenseBase/game/unit/Unit.h"

class UnitUnstoppable : public Unit
{
public:
    static IntrusivePtr<UnitUnstoppable> create(GameBoard* board, const std::string& directory,
                                                const std::string& file);

    ~UnitUnstoppable() override;

    void on_move() override;
    // The machine's move state does not drive the mover; update does.
    void move_update(float dt) override;
    void on_movefinish() override;
    // The walk first, then the plain unit's frame.
    void update(float dt) override;
    // The plain route, and the machine is told to move.
    void moveByRoute(const std::vector<eng::Vec2>& points) override;

    bool isMoving() const { return _moving; }

protected:
    bool _moving = false;
};
