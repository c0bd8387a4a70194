/*
 * Turns a zero-based hero index into the name HeroExp uses as its key, and works out level,
 * skills, price and ownership from HeroExp, UserData, Config and the gold in ScoreCounter. Nothing
 * is cached, so a result holds only until the next change. Raising a skill and buying a level test
 * their own conditions first, the skill reset does not, and all three save the user data last.
 */
#include "TowerDefenseBase/scenes/selecthero/HeroRules.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/common.h"

#include <algorithm>

namespace heroes
{

// Indexes start at 0 and names at 1, so index 0 gives "hero1".
std::string heroName(int index)
{
    return "hero" + toStr(index + 1);
}

bool isAvailable(int index)
{
    return index >= 0 && index < Config::shared()->get<int>("heroesAvailabled");
}

bool isOwned(int index)
{
    return HeroExp::shared()->isHeroAvailabled(heroName(index));
}

bool isSelected(int index)
{
    const std::vector<unsigned> selected = UserData::shared()->hero_getSelected();
    return index >= 0 &&
           std::find(selected.begin(), selected.end(), static_cast<unsigned>(index)) != selected.end();
}

int heroesCount()
{
    return std::max(0, Config::shared()->get<int>("heroesCount"));
}

int level(int index)
{
    HeroExp* table = HeroExp::shared();
    return static_cast<int>(table->getLevel(table->getEXP(heroName(index))));
}

int maxLevel()
{
    return static_cast<int>(HeroExp::shared()->getMaxLevel());
}

int skillPoints(int index)
{
    return HeroExp::shared()->skillPoints(heroName(index));
}

std::vector<unsigned> skills(int index)
{
    std::vector<unsigned> levels;
    HeroExp::shared()->skills(heroName(index), levels);
    return levels;
}

Span span(int level)
{
    HeroExp* table = HeroExp::shared();
    Span s;
    // Below level 1 the subtraction would wrap when cast to unsigned, hence the test. With
    // value(1) = 100 and value(2) = 300, level 2 spans 100 to 300.
    s.lower = level >= 1 ? table->getHeroLevelExtValue(static_cast<unsigned>(level - 1)) : 0.f;
    s.upper = level < maxLevel() ? table->getHeroLevelExtValue(static_cast<unsigned>(level)) : s.lower;
    return s;
}

bool isRaisable(int index, int skill)
{
    const std::vector<unsigned> levels = skills(index);
    // Tested before the list is indexed; a screen with no skill chosen passes -1.
    if (skill < 0 || static_cast<size_t>(skill) >= levels.size()) return false;
    return isAvailable(index) && isOwned(index) && skillPoints(index) > 0 &&
           levels[static_cast<size_t>(skill)] < kMaxSkillLevel;
}

bool raiseSkill(int index, int skill)
{
    if (!isRaisable(index, skill)) return false;
    std::vector<unsigned> levels = skills(index);
    levels[static_cast<size_t>(skill)] += 1;
    HeroExp::shared()->setSkills(heroName(index), levels);
    UserData::shared()->save();
    return true;
}

void resetSkills(int index)
{
    std::vector<unsigned> levels = skills(index);
    std::fill(levels.begin(), levels.end(), 0u);
    HeroExp::shared()->setSkills(heroName(index), levels);
    UserData::shared()->save();
}

bool isLevelPurchaseOffered(int index)
{
    const int now = level(index);
    // A price list shorter than the levels has nothing to sell at its end.
    return isAvailable(index) && isOwned(index) && now < kMaxPurchaseLevel && now < maxLevel() &&
           static_cast<unsigned>(now) < HeroExp::shared()->getCostLevelupCount();
}

int levelCost(int index)
{
    if (UserData::shared()->get<int>(UserDataKey::heroPointsGift, 0) > 0) return 0;
    const int now = level(index);
    // Here 0 means that nothing is for sale, not that it is free; isLevelPurchaseOffered tells the
    // two apart.
    if (now >= maxLevel() || static_cast<unsigned>(now) >= HeroExp::shared()->getCostLevelupCount()) return 0;
    return static_cast<int>(HeroExp::shared()->getCostLevelup(static_cast<unsigned>(now)));
}

bool buyLevel(int index)
{
    if (!isLevelPurchaseOffered(index)) return false;
    // Taken before the experience changes, because levelCost follows the current level and would
    // then give the next price.
    const int cost = levelCost(index);
    ScoreCounter* scores = ScoreCounter::shared();
    if (scores->getMoney(ScoreId::gold) < cost) return false;
    const std::string name = heroName(index);
    HeroExp* table = HeroExp::shared();
    // Experience is set to the end of the current span, not added to: with a span of 100 to 300,
    // both 120 and 290 become 300.
    table->setEXP(name, table->getHeroLevelExtValue(static_cast<unsigned>(level(index))), true);
    UserData* user = UserData::shared();
    if (cost > 0)
        scores->subMoney(ScoreId::gold, cost, true, "heroroom:" + name);
    else
    {
        // A price of 0 in the table also leads here, so a gift is counted down only if one is
        // left.
        const int gifts = user->get<int>(UserDataKey::heroPointsGift, 0);
        if (gifts > 0) user->write<int>(UserDataKey::heroPointsGift, gifts - 1);
    }
    user->save();
    return true;
}

float videoExperience(int index)
{
    // A span of 100 to 300 gives 20.
    const Span s = span(level(index));
    return (s.upper - s.lower) * 0.1f;
}

} // namespace heroes
