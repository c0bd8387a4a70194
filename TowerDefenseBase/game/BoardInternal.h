#pragma once
// Helpers shared by the files of the board (gameboard.cpp, BoardLevel.cpp, BoardTick.cpp, BoardTargets.cpp,
// BoardEconomy.cpp, BoardHash.cpp); not for use outside the board.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/ScoreCounter.h"

#include <algorithm>

namespace board
{

inline constexpr const char* kUnitsDirectory = "ini/units";
// Points of level files are multiplied by the design scale, which stays 1 in this game.
inline constexpr float kDesignScale = 1.f;
// A tick slower than this (wall-clock) makes targets refresh less often.
inline constexpr double kSlowTick = 1.0 / 30.0;
inline constexpr int kUnitZOrder = 20;
inline constexpr int kAirBombZOrder = 9999;

template <class List> typename List::iterator findUnit(List& list, const Unit* unit)
{
    return std::find_if(list.begin(), list.end(),
                        [unit](const IntrusivePtr<Unit>& u) { return u.ptr() == unit; });
}

inline bool hasTarget(const Unit* unit, const Unit* target)
{
    for (const auto& t : unit->getTargets())
        if (t.ptr() == target) return true;
    return false;
}

// The side a unit fights on: 0 for creeps, 1 for everything else.
inline int sideOf(const Unit* unit)
{
    return unit->getType() == UnitType::creep ? 0 : 1;
}

} // namespace board
