#pragma once
// The rules the hero screens share (the hero room, its card, the older single screen and the map's squad
// widget): which heroes can be used, their levels and experience span, raising and resetting skills, and
// buying a level for gold. Every change is written to the user data at once.

#include <string>
#include <vector>

namespace heroes
{

// A level is bought only below this one.
inline constexpr int kMaxPurchaseLevel = 15;
inline constexpr unsigned kMaxSkillLevel = 3;
inline constexpr int kSkillButtons = 5;

std::string heroName(int index);
// i < "heroesAvailabled".
bool isAvailable(int index);
bool isOwned(int index);
bool isSelected(int index);
int heroesCount();
// The whole level of the hero's experience.
int level(int index);
int maxLevel();
int skillPoints(int index);
std::vector<unsigned> skills(int index);

// The experience span of a level: lower = the threshold of level - 1 (0 below level 1), upper = the
// threshold of level (lower at the maximum).
struct Span
{
    float lower = 0.f;
    float upper = 0.f;
};
Span span(int level);

// Whether skill k can be raised now: the hero is available and owned, has points and the skill is at 2 or
// below.
bool isRaisable(int index, int skill);
// Raises skill k by one when it is raisable; saved.
bool raiseSkill(int index, int skill);
// Gives every point back.
void resetSkills(int index);

// Whether a level can be bought for the hero (available, owned, below level 15 and the top, and the table
// has a price for it).
bool isLevelPurchaseOffered(int index);
// 0 while free level purchases ("heropoints_gift") are left or at the top level, else the table's price.
int levelCost(int index);
// Buys the next level; false (nothing changed) without the gold or when none is offered.
bool buyLevel(int index);
// Experience for a watched video: 10 % of the span of the current level (none at the top).
float videoExperience(int index);

} // namespace heroes
