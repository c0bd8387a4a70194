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

// The mode's name for people ("normal", "hard", "survival", "online"); "unknown" for any other number.
inline const char* gameModeName(int mode)
{
    switch (mode)
    {
    case 1:
        return "normal";
    case 2:
        return "hard";
    case 3:
        return "survival";
    case 4:
        return "online";
    default:
        return "unknown";
    }
}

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
