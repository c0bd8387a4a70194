#pragma once
// Small helpers shared by the battle's menus and HUD widgets (internal to the battle screen).

#include "ml/IntrusivePtr.h"

#include "engine/Types.h"

#include <string>

namespace eng
{
class Node;
}
class GameLayer;
class mlMenuItem;
class Text;

namespace hud
{

// The game-scene image folder of the configuration ("resourceGameSceneFolder").
std::string imageFolder();
// Whether an image name resolves to a registered sprite frame or an image file.
bool imageExists(const std::string& name);
// Map point (the layer's main layer space) to the space of `target`'s parent (screen when it has none).
eng::Vec2 mapToParent(GameLayer* layer, const eng::Node* target, const eng::Vec2& mapPoint);
// The design screen size.
eng::Size screenSize();
// Dispatches a tutorial event through the services of the battle that `from` belongs to; true when a tutorial
// took it.
bool dispatchTutorial(const eng::Node* from, const std::string& event);
// The text child "cost" of an item (directly or in its normal image); null when there is none.
Text* costText(eng::Node* item);
void setCost(eng::Node* item, unsigned cost);
void setVisible(eng::Node* node, bool visible);
// Battle money (score counter 0).
int battleMoney();
// The yes/no dialog of a shop offer: "yes" opens the second shop on (index, tab) over the battle. Nothing
// happens without a battle scene running or without the dialog file (logged).
void showShopDialog(const std::string& layout, int index, int tab);

} // namespace hud
