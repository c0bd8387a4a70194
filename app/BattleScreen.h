#pragma once
// Wires the battle screen into the application: the loading scene builds the battle scene, and the battle's
// two-button question uses the platform's popup window. The start-up code calls installBattleScreen once;
// tools and tests that start battles call it too.

enum class GameMode : int;

void installBattleScreen();
// Opens the battle of the level through the loading scene, over whatever runs now. False (logged) when the
// loading scene cannot be made.
bool openBattle(int levelIndex, GameMode mode);
