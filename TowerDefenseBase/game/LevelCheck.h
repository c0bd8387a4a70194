#pragma once
// The check a level passes before it is played: a level that could only be played on defaults (a creep whose
// definition cannot be read, a creep layer no route serves, a wave list that can never end) is refused.

#include "TowerDefenseBase/game/BattleTypes.h"

#include <string>

// The level file of an index and mode ("ini/maps/mapN.xml", online: "ini/maps/online_N.xml").
std::string levelFileName(int levelIndex, GameMode mode);

// Why the level cannot be played in the mode, or "" when it can. Every fault found is logged as a content
// error naming the file and line; the answer is the first of them.
std::string levelRefusal(int levelIndex, GameMode mode);
