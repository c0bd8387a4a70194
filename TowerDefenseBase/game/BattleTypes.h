#pragma once
// Small value types shared by the board, its views and the screens.

#include "engine/Types.h"

enum class GameMode : int
{
    normal = 1,
    hard = 2,
    survival = 3,
    online = 4,
};

// The result of a battle.
struct FinishLevelParams
{
    // Not set by the board.
    int reserved = 0;
    // Sum of the score of every unit that completed its death.
    int score = 0;
    // Battle money spent on towers (build and upgrade costs minus sell refunds).
    int moneySpent = 0;
    int livesLeft = 0;
    int livesStart = 0;
    int stars = 0;
    int wavesFinished = 0;
    int creepsKilled = 0;

    bool operator==(const FinishLevelParams&) const = default;
};

// A tower place as read from the level.
struct TowerPlaseDef
{
    eng::Vec2 position;
    // Can be built on at once; an inactive place must be dug open first.
    bool active = true;
    // Belongs to the opponent's side of an online map.
    bool opponent = false;
};
