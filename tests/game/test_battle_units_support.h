#pragma once
// Shared by the projectile, skill and special unit tests that run on a board: the battle environment with
// the battle's unit classes booked, and small helpers to put
// units on the fixture level.

#include "test_board_support.h"

#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"

namespace boardtest
{

class BattleUnitsEnv : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        bookBattleUnitClasses(*Factory::shared());
    }

    // A creep of the class the board builds, standing at the point (no speed), on the board.
    static IntrusivePtr<Unit> standingCreep(GameBoard& board, const std::string& name, const eng::Vec2& at)
    {
        IntrusivePtr<Unit> creep = board.createCreep(name, {at, at + eng::Vec2(500.f, 0.f)}, at);
        EXPECT_TRUE(creep) << name;
        if (creep)
        {
            creep->getMover().setDefaultVelocity(0.f);
            creep->getMover().setVelocity(0.f);
        }
        return creep;
    }

    // A creep walking the main lane of the fixture road.
    static IntrusivePtr<Unit> walkingCreep(GameBoard& board, const std::string& name, int road = 0)
    {
        IntrusivePtr<Unit> creep = board.createCreep(name, RouteSubType::main, road);
        EXPECT_TRUE(creep) << name;
        return creep;
    }

    static bool onBoard(const GameBoard& board, const Unit* unit)
    {
        for (int side = 0; side < 2; ++side)
            for (const auto& u : board.getUnits(side))
                if (u.ptr() == unit) return true;
        for (const auto& u : board.getDeathUnits())
            if (u.ptr() == unit) return true;
        return false;
    }
};

} // namespace boardtest
