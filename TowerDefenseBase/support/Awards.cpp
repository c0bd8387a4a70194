/*
 * Builds, reads and grants the rewards that data files describe. bookAwardClasses() registers a
 * maker for each kind, load() takes names and amounts from the XML element, and get() pays them
 * into the score counters or the user data. The tower upgrade also depends on two functions given
 * at booking, which its maker hands to each award it builds. A random tower is settled in load(),
 * so repeated calls of get() raise the same tower.
 */
#include "TowerDefenseBase/support/Awards.h"

#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/ObjectFactory.h"
#include "ml/SafeMath.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{

struct ScoreName
{
    const char* name;
    unsigned counter;
};

// Searched both by name and by counter, and the first match wins, so a name or a counter should
// appear only once.
constexpr ScoreName kScoreNames[] = {
    {"gears", ScoreId::battleMoney},
    {"gold", ScoreId::gold},
    {"fuel", ScoreId::fuel},
    {"ticket", ScoreId::tickets},
};

const char* const kTowersFile = "ini/towers.xml";

// Tower entries are the children of the file's first element that carry a name.
std::vector<std::string> towersFromFile()
{
    std::vector<std::string> names;
    pugi::xml_document doc;
    // A failed read gives an empty list, which a random tower upgrade turns into an award that
    // grants nothing.
    if (eng::readXmlFile(doc, kTowersFile) != eng::XmlRead::ok) return names;
    for (pugi::xml_node entry : doc.document_element().children())
    {
        std::string name = entry.attribute("name").as_string();
        if (entry.type() == pugi::node_element && !name.empty()) names.push_back(name);
    }
    return names;
}

} // namespace

void bookAwardClasses(Factory& factory, std::function<std::vector<std::string>()> towers,
                      std::function<int(const std::string&)> topLevel)
{
    // Safe to call again (tools and tests run start-up more than once in one process).
    if (!factory.isBooked("awardscore")) factory.book<AwardScore>("awardscore");
    // This kind needs its own maker because create() takes the two sources. The lambda holds
    // copies of them, so they outlive this call.
    if (!factory.isBooked("awardtowerupgrade"))
        factory.book_maker(
            "awardtowerupgrade", [towers, topLevel]
            { return IntrusivePtr<eng::Ref>(AwardTowerUpgrade::create(towers, topLevel).ptr()); });
    if (!factory.isBooked("awardheropoint")) factory.book<AwardHeroPoint>("awardheropoint");
    if (!factory.isBooked("awardbonus")) factory.book<AwardBonus>("awardbonus");
}

// --- AwardScore
// ---------------------------------------------------------------------------------------------

IntrusivePtr<AwardScore> AwardScore::create()
{
    return make_intrusive<AwardScore>();
}

// For an unknown name the output is left untouched, so the caller's earlier value stays.
bool AwardScore::counterForName(const std::string& name, unsigned& counter)
{
    for (const ScoreName& entry : kScoreNames)
    {
        if (name == entry.name)
        {
            counter = entry.counter;
            return true;
        }
    }
    return false;
}

std::string AwardScore::nameForCounter(unsigned counter)
{
    for (const ScoreName& entry : kScoreNames)
        if (entry.counter == counter) return entry.name;
    return std::string();
}

void AwardScore::load(const pugi::xml_node& node)
{
    _count = node.attribute("count").as_int(0);
    std::string name = node.attribute("score").as_string();
    bool known = counterForName(name, _counter);
    // Logged ahead of the assertion, because only this message can tell which name failed and at
    // which element.
    if (!known)
        eng::log("AwardScore: unknown score name [%s] at [%s]; use gold, ticket, gears or fuel", name.c_str(),
                 node.path().c_str());
    ENG_ASSERT_MSG(known, "score is gold, ticket, gears or fuel");
}

std::string AwardScore::getScoreName() const
{
    std::string name = nameForCounter(_counter);
    ENG_ASSERT_MSG(!name.empty(), "counter is 0, 1, 3 or 6");
    return name;
}

void AwardScore::get()
{
    ScoreCounter::shared()->addMoney(_counter, _count, true);
}

// --- AwardTowerUpgrade
// ----------------------------------------------------------------------------------------

IntrusivePtr<AwardTowerUpgrade> AwardTowerUpgrade::create(TowerListSource towers, TopLevelSource topLevel)
{
    auto award = make_intrusive<AwardTowerUpgrade>();
    award->_towers = std::move(towers);
    award->_topLevel = std::move(topLevel);
    return award;
}

std::vector<std::string> AwardTowerUpgrade::towerList() const
{
    // Without a source the file is read again on each call; nothing is cached.
    return _towers ? _towers() : towersFromFile();
}

void AwardTowerUpgrade::load(const pugi::xml_node& node)
{
    _tower = node.attribute("tower").as_string();
    // A fixed name is kept as written, without a look at the tower list.
    if (_tower != "random") return;

    std::vector<std::string> towers = towerList();
    if (const std::string* picked = ml::pick(towers))
    {
        _tower = *picked;
        return;
    }
    // Clearing the name keeps get() from storing a level for a tower called "random".
    _tower.clear();
    eng::log("AwardTowerUpgrade: no towers to pick a random one from (at [%s]); the award grants nothing",
             node.path().c_str());
}

void AwardTowerUpgrade::get()
{
    if (_tower.empty()) return;
    UserData* store = UserData::shared();
    // A damaged stored level below 0 counts as locked (0) rather than reaching the store's own check.
    int level = std::max(0, store->tower_upgradeLevel(_tower));
    // The lower limit wins: a source answering 3 gives a top of 3, one answering 7 gives 5. With a
    // top of 3, a stored level 2 becomes 3, 3 stays 3 and 4 stays 4.
    const int top = std::min(kMaxLevel, _topLevel ? _topLevel(_tower) : kMaxLevel);
    // A level past the tower's last one would do nothing in battle; one stored above the top is not lowered.
    store->tower_upgradeLevel(_tower, std::max(level, std::min(level + 1, top)));
}

// --- AwardHeroPoint
// -------------------------------------------------------------------------------------------

IntrusivePtr<AwardHeroPoint> AwardHeroPoint::create()
{
    return make_intrusive<AwardHeroPoint>();
}

void AwardHeroPoint::load(const pugi::xml_node& node)
{
    _points = node.attribute("points").as_int(0);
}

void AwardHeroPoint::get()
{
    UserData* store = UserData::shared();
    // Added in 64 bits and clamped before the write, so a stored total near INT_MAX stops there
    // instead of wrapping round to a negative one.
    int64_t sum = static_cast<int64_t>(store->get<int>(UserDataKey::heroPointsGift, 0)) + _points;
    store->write<int>(UserDataKey::heroPointsGift,
                      static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX)));
}

// --- AwardBonus
// -----------------------------------------------------------------------------------------------

IntrusivePtr<AwardBonus> AwardBonus::create()
{
    return make_intrusive<AwardBonus>();
}

void AwardBonus::load(const pugi::xml_node& node)
{
    _index = node.attribute("index").as_int(0);
    _count = node.attribute("count").as_int(0);
}

void AwardBonus::get()
{
    UserData::shared()->bonusitem_add(_index, _count);
}
