#pragma once
// The hero table: experience thresholds of the hero levels, the experience a finished campaign level gives,
// level prices, when each hero is given to the player, the skill levels bought, and the heroes offered for a
// trial. Read once from "ini/herolevels.xml"; every change is written through to the user data at once.
//
// File: the first element carries "resurrectioncost"; its children "exp", "levels" and "upgradecost" list
// values in their children's "exp" attribute; "heroesparams" has one child per hero ("name",
// "availabledafterlevel", "exp", "skillscount"); "testdrive" lists the trial heroes by "name".

#include "ml/Singlton.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

class HeroExp : public Singlton<HeroExp>
{
public:
    static constexpr const char* kFile = "ini/herolevels.xml";
    // Highest experience a hero may have.
    static constexpr float kMaxExp = 10E+10f;
    // Skill count of a hero the file does not describe.
    static constexpr unsigned kDefaultSkillsCount = 5;
    // Far above any real table; a typo would otherwise make room for billions of skill levels.
    static constexpr unsigned kMaxSkillsCount = 64;
    static constexpr int kMaxHeroes = 100;

    void onCreate() override;
    // Forgets everything and reads the table again (after the user data or the content changed).
    void load(const std::string& path = kFile);

    // Stored experience, 0 when none. A stored value outside 0..kMaxExp (a damaged file) reads as the
    // nearest bound and is logged once.
    float getEXP(const std::string& name) const;
    // Stores the experience; withAchievements reports each level passed. exp must lie in 0..kMaxExp.
    void setEXP(const std::string& name, float exp, bool withAchievements);
    // The level as a fraction: whole levels at the thresholds, linear in between.
    float getLevel(float exp) const;
    float getExpOnLevelFinished(unsigned levelIndex) const;
    float getHeroLevelExtValue(unsigned level) const;
    // The price of buying level + 1; level must be below the number of listed prices.
    float getCostLevelup(unsigned level) const;
    unsigned getCostLevelupCount() const { return static_cast<unsigned>(_costLevelup.size()); }
    unsigned getMaxLevel() const { return static_cast<unsigned>(_levels.size()); }

    // The hero's skill levels; an unknown hero is added, and a hero without levels gets five zeros.
    void skills(const std::string& name, std::vector<unsigned>& out);
    // Points earned by levels and not yet spent on skills; never below 0 (stored levels that spend more
    // than the hero has are logged once).
    int skillPoints(const std::string& name);
    void setSkills(const std::string& name, const std::vector<unsigned>& levels);
    // Skill count of the i-th hero of the file (kDefaultSkillsCount past its list).
    unsigned getSkillsCount(unsigned heroIndex) const;

    bool isHeroAvailabled(const std::string& name) const;
    void heroBought(const std::string& name);
    unsigned getLevelForUnlockHero(const std::string& name) const;
    void checkUnlockedHeroes();
    unsigned getNonPurchasableHeroesCount() const { return static_cast<unsigned>(_unlockLevels.size()); }

    std::string getHeroOnTestDrive() const;
    void popHeroOnTestDrive();
    int getCostResurrection() const { return _resurrectionCost; }

private:
    friend class Singlton<HeroExp>;
    HeroExp() = default;

    void logOnce(const std::string& key, const std::string& text) const;

    int _resurrectionCost = 0;
    std::vector<float> _levels;
    std::vector<float> _expOnLevels;
    std::vector<unsigned> _costLevelup;
    std::map<std::string, unsigned> _unlockLevels;
    std::map<std::string, std::vector<unsigned>> _skills;
    std::deque<std::string> _testDrive;
    std::vector<unsigned> _skillsCount;
    mutable std::set<std::string> _logged;
};
