#pragma once
// The calls of the pause, result and currency windows into the game's services (GameServices) that need more
// than the plain call: the nickname made safe for a label, and the shops pushed on the running scene.

#include "TowerDefenseBase/scenes/GameServices.h"

#include <string>

namespace eng
{
class Layer;
class Node;
class Ref;
} // namespace eng
class GameScene;

namespace battlewindows
{

using Pay = LevelPay;

// The services of a window's battle scene; without a scene, of the scene the window is in.
GameServices& servicesFor(const GameScene* scene, const eng::Node* window);

// The player's nickname from the server, safe for a layout (no macro marks, not longer than a label).
std::string playerName(GameServices& services);

// Opens the first shop with (the configuration flag "useFreeFuel", b, c, d) on the running scene.
bool openFirstShop(GameServices& services, GameScene* scene, bool b, bool c, bool d);
// Opens the second shop (index, tab) on the running scene.
bool openSecondShop(GameServices& services, GameScene* scene, int index, int tab);
// Runs the second shop's query dispatcher; false without one.
bool runShopQuery(GameServices& services, const std::string& query, eng::Ref* sender);

} // namespace battlewindows
