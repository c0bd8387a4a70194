/*
 * Loads the hero table from XML and combines it with the player's stored progress to answer
 * questions about levels, skill points, prices and unlocks. Thresholds and prices stay in memory,
 * while experience, bought heroes and skill levels are kept in UserData. load has to run first,
 * since getLevel and what builds on it use the thresholds it fills. setEXP turns a gain in
 * experience into achievement reports, and skillPoints sets the whole level against the skill
 * levels already bought.
 */
#include "TowerDefenseBase/game/HeroExp.h"

#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{

// Appends the "exp" attribute of every child element of node. A value the list's type cannot hold (negative
// for a price, past the range, not a number) is clamped into it with a line naming the file and line.
template <class T>
void readList(const eng::XmlSource& source, const pugi::xml_node& node, std::vector<T>& out)
{
    const double low = std::is_unsigned_v<T> ? 0.0 : -static_cast<double>(HeroExp::kMaxExp);
    const double high = std::is_unsigned_v<T> ? static_cast<double>(std::numeric_limits<T>::max())
                                              : static_cast<double>(HeroExp::kMaxExp);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        // Comments and text nodes are skipped, but an element without "exp" still adds a 0, so
        // later entries keep their index.
        const double value = child.attribute("exp").as_double(0.0);
        if (!(value >= low && value <= high))
        {
            // NaN fails both comparisons above, and std::clamp would hand it back unchanged, so it
            // becomes 0 first; converting it to an unsigned type would be undefined.
            const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, low, high);
            eng::contentError(source.file(), source.lineOf(child), 0,
                              std::string(node.name()) + ": exp [" + child.attribute("exp").as_string() +
                                  "] is outside " + toStr(static_cast<float>(low)) + ".." +
                                  toStr(static_cast<float>(high)) + "; it is clamped");
            out.push_back(static_cast<T>(clamped));
            continue;
        }
        out.push_back(static_cast<T>(value));
    }
}

} // namespace

void HeroExp::onCreate()
{
    load();
}

void HeroExp::logOnce(const std::string& key, const std::string& text) const
{
    if (_logged.insert(key).second) eng::logLine(text);
}

void HeroExp::load(const std::string& path)
{
    _resurrectionCost = 0;
    _levels.clear();
    _expOnLevels.clear();
    _costLevelup.clear();
    _unlockLevels.clear();
    _skills.clear();
    _testDrive.clear();
    _skillsCount.clear();
    _logged.clear();

    eng::XmlSource source;
    eng::ContentScope scope(path);
    if (source.read(path) != eng::XmlRead::ok) eng::contentError(path, 0, 0, "HeroExp: no hero levels");
    pugi::xml_node root = source.root();

    if (root)
    {
        _resurrectionCost = root.attribute("resurrectioncost").as_int(0);
        // The thresholds are read before the heroes because setEXP below measures the old and new
        // level against them.
        readList(source, root.child("exp"), _levels);
        readList(source, root.child("levels"), _expOnLevels);
        readList(source, root.child("upgradecost"), _costLevelup);

        for (pugi::xml_node hero = root.child("heroesparams").first_child(); hero; hero = hero.next_sibling())
        {
            if (hero.type() != pugi::node_element) continue;
            const std::string name = hero.attribute("name").as_string();
            if (pugi::xml_attribute unlock = hero.attribute("availabledafterlevel"))
                _unlockLevels[name] = unlock.as_uint(0);
            float exp = hero.attribute("exp").as_float(0.f);
            if (!(exp >= 0.f && exp <= kMaxExp))
            {
                eng::log("HeroExp: [%s] hero [%s]: exp [%s] is outside 0..1e11; it is clamped", path.c_str(),
                         name.c_str(), hero.attribute("exp").as_string());
                exp = std::isnan(exp) ? 0.f : std::clamp(exp, 0.f, kMaxExp);
            }
            // The file's experience is a starting minimum: 500 stored against 200 in the file
            // stays 500, so loading again takes no progress away.
            setEXP(name, std::max(getEXP(name), exp), true);
            unsigned skills = hero.attribute("skillscount").as_uint(kDefaultSkillsCount);
            if (skills > kMaxSkillsCount)
            {
                eng::contentError(path, source.lineOf(hero), 0,
                                  "hero [" + name + "]: skillscount [" +
                                      hero.attribute("skillscount").as_string() + "] is above " +
                                      toStr(static_cast<int>(kMaxSkillsCount)) + "; it is cut there");
                skills = kMaxSkillsCount;
            }
            _skillsCount.push_back(skills);
        }

        for (pugi::xml_node hero = root.child("testdrive").first_child(); hero; hero = hero.next_sibling())
        {
            if (hero.type() != pugi::node_element) continue;
            const std::string name = hero.attribute("name").as_string();
            if (!UserData::shared()->get<bool>(UserDataKey::heroTestDrive(name), false))
                _testDrive.push_back(name);
        }
    }

    // A configuration may name more heroes than the file describes: those get the default skill count.
    const int heroesCount = std::min(Config::shared()->get<int>("heroesCount"), kMaxHeroes);
    // Names are built from the position: index 0 becomes hero1 and takes the skill count of the
    // first hero element, whatever name that element has.
    for (int i = 0; i < heroesCount; ++i)
        _skills["hero" + toStr(i + 1)].resize(getSkillsCount(static_cast<unsigned>(i)), 0);

    for (auto& [name, levels] : _skills)
        for (size_t k = 0; k < levels.size(); ++k)
        {
            const int stored = UserData::shared()->get<int>(
                UserDataKey::heroPoints(name, static_cast<int>(k)), static_cast<int>(levels[k]));
            if (stored < 0)
                logOnce("points:" + name + toStr(static_cast<int>(k)),
                        "HeroExp: stored skill level " + toStr(stored) + " of [" + name + "] skill " +
                            toStr(static_cast<int>(k)) + " is negative; it reads as 0");
            levels[k] = static_cast<unsigned>(std::max(0, stored));
        }

    checkUnlockedHeroes();
}

float HeroExp::getEXP(const std::string& name) const
{
    const float exp = UserData::shared()->get<float>(UserDataKey::heroExp(name), 0.f);
    if (exp >= 0.f && exp <= kMaxExp) return exp;
    logOnce("exp:" + name, "HeroExp: stored experience " + toStr(exp) + " of [" + name +
                               "] is outside 0..1e11; it reads as the nearest bound");
    return std::isnan(exp) || exp < 0.f ? 0.f : kMaxExp;
}

void HeroExp::setEXP(const std::string& name, float exp, bool withAchievements)
{
    ENG_ASSERT_MSG((exp >= 0) && (exp <= 10E+10), "(exp >= 0) && (exp <= 10E+10)");
    // The old level comes from the stored value, so the write has to stay after the loop. With six
    // thresholds, going from level 1 to level 3 reports herolevel_2 and herolevel_3, leaving out a
    // level whose flag is already set in the user data. An empty table makes newLevel -1 and
    // nothing is reported.
    const int oldLevel = static_cast<int>(getLevel(getEXP(name)));
    const int newLevel = std::min(static_cast<int>(_levels.size()) - 1, static_cast<int>(getLevel(exp)));
    if (withAchievements)
        for (int level = oldLevel; level < newLevel; ++level)
            if (!UserData::shared()->get<bool>(UserDataKey::heroLevel(level + 1, name), false))
                Achievements::shared()->process("herolevel_" + toStr(level + 1), 1);
    UserData::shared()->write<float>(UserDataKey::heroExp(name), exp);
}

// Counts the thresholds reached, then adds the share of the way to the next one. With thresholds
// 100 and 300, an exp of 50 gives 0.5, 200 gives 1.5, and 300 or more gives 2. The loop stops at
// the first threshold above exp, so the list must be in ascending order.
float HeroExp::getLevel(float exp) const
{
    const size_t n = _levels.size();
    size_t k = 0;
    while (k < n && _levels[k] <= exp)
        ++k;
    if (k == n) return static_cast<float>(n);
    const float previous = k == 0 ? 0.f : _levels[k - 1];
    const float span = _levels[k] - previous;
    const float fraction = span != 0.f ? (exp - previous) / span : 0.f;
    return static_cast<float>(k) + fraction;
}

float HeroExp::getExpOnLevelFinished(unsigned levelIndex) const
{
    return levelIndex < _expOnLevels.size() ? _expOnLevels[levelIndex] : 0.f;
}

// The experience at which level + 1 begins: with thresholds 100 and 300, level 1 gives 300. At the
// last level there is no next threshold and the result is 0.
float HeroExp::getHeroLevelExtValue(unsigned level) const
{
    return level < _levels.size() ? _levels[level] : 0.f;
}

float HeroExp::getCostLevelup(unsigned level) const
{
    ENG_ASSERT_MSG(level < _costLevelup.size(), "level < _costLevelup.size()");
    return static_cast<float>(_costLevelup[level]);
}

void HeroExp::skills(const std::string& name, std::vector<unsigned>& out)
{
    out = _skills[name];
    // The zeros go only into the caller's copy; the entry in _skills stays empty until setSkills
    // fills it.
    if (out.empty()) out.assign(kDefaultSkillsCount, 0);
}

int HeroExp::skillPoints(const std::string& name)
{
    std::vector<unsigned> levels;
    skills(name, levels);
    long long spent = 0;
    for (unsigned level : levels)
        spent += level;
    // Only whole levels count: level 3.7 with 2 points spent leaves 1. The sum is kept in a long
    // long so that large stored levels do not wrap around.
    const long long points = static_cast<long long>(getLevel(getEXP(name))) - spent;
    if (points < 0)
    {
        // Stored skill levels (a damaged file, or content that lowered the thresholds) spend more points
        // than the levels give.
        logOnce("spent:" + name, "HeroExp: [" + name + "] has spent " + toStr(spent) +
                                     " skill points, more than its level gives; it has 0 points left");
        return 0;
    }
    return static_cast<int>(points);
}

// Does not compare the levels with skillPoints, so the caller checks that the points are there.
// Only the indices passed are written, while load reads back one value per skill, so pass the
// whole list.
void HeroExp::setSkills(const std::string& name, const std::vector<unsigned>& levels)
{
    _skills[name] = levels;
    for (size_t k = 0; k < levels.size(); ++k)
        UserData::shared()->write<int>(UserDataKey::heroPoints(name, static_cast<int>(k)),
                                       static_cast<int>(levels[k]));
}

unsigned HeroExp::getSkillsCount(unsigned heroIndex) const
{
    return heroIndex < _skillsCount.size() ? _skillsCount[heroIndex] : kDefaultSkillsCount;
}

bool HeroExp::isHeroAvailabled(const std::string& name) const
{
    return UserData::shared()->get<bool>(UserDataKey::heroBought(name), false);
}

void HeroExp::heroBought(const std::string& name)
{
    // Keeps heroes_open at one report per hero, since every load runs checkUnlockedHeroes again.
    if (isHeroAvailabled(name)) return;
    UserData::shared()->write<bool>(UserDataKey::heroBought(name), true);
    Achievements::shared()->process("heroes_open", 1);
}

// A result of 0 stands both for a hero with no unlock level in the file and for one listed with 0.
unsigned HeroExp::getLevelForUnlockHero(const std::string& name) const
{
    auto it = _unlockLevels.find(name);
    return it != _unlockLevels.end() ? it->second : 0;
}

void HeroExp::checkUnlockedHeroes()
{
    const int passed = UserData::shared()->level_getCountPassed();
    // A hero with level 3 is given once three levels are passed. The wider type keeps a huge level
    // from turning negative in the comparison.
    for (const auto& [name, level] : _unlockLevels)
        if (!isHeroAvailabled(name) && static_cast<long long>(level) <= passed) heroBought(name);
}

std::string HeroExp::getHeroOnTestDrive() const
{
    return _testDrive.empty() ? std::string() : _testDrive.front();
}

// Changes only the queue in memory: load offers the hero again unless its trial flag was set in
// the user data.
void HeroExp::popHeroOnTestDrive()
{
    if (!_testDrive.empty()) _testDrive.pop_front();
}
