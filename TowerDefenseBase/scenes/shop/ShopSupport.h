#pragma once
// What the item shop, the shop window, the gift windows and the reward windows share: the bonus item table
// of "ini/bonusitems.xml", the purchase of one item with gold, and small helpers for their layouts.

#include <string>
#include <vector>

namespace eng
{
class Layer;
class Node;
} // namespace eng

namespace shop
{

inline constexpr const char* kBonusItemsFile = "ini/bonusitems.xml";

struct BonusItem
{
    std::string name;
    int cost = 0;
    // 1-based: the stock's index in the user data and the item's button in the box menu.
    int slot = 0;
};

// The items of the table ordered by slot, slot 1 first. An item without a slot of at least 1 or with a
// negative price is skipped with a log line naming the file.
std::vector<BonusItem> readBonusItems(const std::string& file = kBonusItemsFile);
// The item of that name; null when the table has none.
const BonusItem* findItem(const std::vector<BonusItem>& items, const std::string& name);

// With at least the price in gold: the stock grows by one, the price is taken (reason "itemshop." + name),
// the purchase sound plays and the user data is saved. False, changing nothing, with too little gold.
bool buyItem(const BonusItem& item);

// A label's text (nothing for a node that is not a label).
void setText(eng::Node* node, const std::string& text);
void setVisible(eng::Node* node, bool visible);
// Pushes the window on the running scene (modal), or adds it on top when the scene has no layer stack.
bool pushOnRunningScene(eng::Layer* window);
// A tutorial event through the services of the scene `from` is in; true when a tutorial took it.
bool dispatchTutorial(const eng::Node* from, const std::string& event);

} // namespace shop
