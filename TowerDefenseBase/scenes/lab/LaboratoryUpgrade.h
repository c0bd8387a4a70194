#pragma once
// Buying a laboratory level for a tower with gold (score counter 1), shared by both laboratory screens and
// by the headless campaign. A tower's laboratory level goes from 0 (locked) to the tower's top level (at most
// 5) and caps its upgrades in battle: a level past the tower's last one would be paid for nothing.

#include "TowerDefenseBase/game/tower.h"

#include <map>
#include <string>
#include <vector>

namespace laboratory
{

inline constexpr int kMaxLevel = mlTowersInfo::kLaboratoryMaxLevel;

// The tower's top laboratory level (its top level in battle, at most kMaxLevel); 0 for an unknown tower.
int topLevel(const std::string& tower);
// The tower's laboratory level as the screens show it: a level stored above the top (by an older table)
// counts as the top.
int shownLevel(const std::string& tower);

// The price of the tower's next laboratory level (999 past the price list); 0 at the top level.
int nextPrice(const std::string& tower);
// The tower is below the top level and the gold covers its next level.
bool canBuy(const std::string& tower);
// Raises the tower by one level, takes the price ("laboratory:" + tower), reports the achievement, plays the
// upgrade sound and saves. At the top level or with too little gold nothing changes; false then.
bool buyLevel(const std::string& tower);

// The auto player's laboratory rule, run after every battle of a campaign: among the towers it has built
// (`built`: name -> count), the cheapest next level that the gold covers is bought, the most built tower
// first among equal prices and the tower table's order after that, again and again until the gold covers
// none. Towers it never built and towers at the top level are left alone. The towers raised, in order.
std::vector<std::string> autoBuy(const std::map<std::string, int>& built);

} // namespace laboratory
