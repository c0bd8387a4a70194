#pragma once
// Wires the campaign's price and reward table (LevelParams) into the battle: the start of a level charges
// its price, the end pays the gold, the tickets and the stars, and the result and pause windows read the
// price and the rewards they show from it. Start-up calls it once; the other battle hooks stay as they are.

void installLevelParamsHooks();
