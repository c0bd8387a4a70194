/*
 * Builds the tower table from one XML list plus a file per tower level, then answers questions
 * about prices, ratings, descriptions and availability from memory. Loading runs in a fixed order:
 * raw values and their maxima are gathered for all towers, the default playable set is filled, the
 * stored playable flags are read against it, and only then are the ratings scaled. What the player
 * changes (playable, purchased, upgrade level) lives in UserData; the table keeps a copy of the
 * playable flag alone. Tower levels count from 1 throughout, and a query for an unknown tower gets
 * a neutral value instead of failing.
 */
#include "TowerDefenseBase/game/tower.h"

#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace
{

constexpr const char* kTowersFile = "ini/towers.xml";
// Doubles as the answer of getCost and getCostLab for a level that has no entry in the price list.
constexpr unsigned kNoPrice = 999;
// Far above any real tower; bounds the walk over level files when a maxlevel is a typo.
constexpr unsigned kMaxTowerLevels = 100;

// A missing or broken file is logged with its name (and line) by the reader.
bool openFirstElement(const std::string& path, pugi::xml_document& doc)
{
    return eng::readXmlFile(doc, path) == eng::XmlRead::ok;
}

// "c1,c2,c3": a price that is not a number is logged and blocks that level.
std::vector<unsigned> readPrices(const pugi::xml_node& node, const std::string& source)
{
    std::vector<unsigned> prices;
    for (const std::string& text : split(node.attribute("value").as_string(), ','))
    {
        // A bad entry still takes its slot, because the position in the list is the tower level:
        // "70,x,120" gives 70, 999, 120, so level 3 keeps its own price.
        int v = 0;
        if (unitvalues::parseInt(text, v) && v >= 0)
            prices.push_back(static_cast<unsigned>(v));
        else
        {
            unitvalues::logBadValue(source, std::string(node.name()) + "@value", text);
            prices.push_back(kNoPrice);
        }
    }
    return prices;
}

// Looks up a per-level list by a level that starts at 1. With three entries, level 3 reads index
// 2, while levels 0 and 4 give null. The level 0 test must come first, as level - 1 would wrap
// around on an unsigned. The pointer is good only while the list is unchanged.
template <class T> const T* at(const std::vector<T>& list, unsigned level)
{
    if (level == 0 || level > list.size()) return nullptr;
    return &list[level - 1];
}

// These keys name values in the player's stored data, so a changed prefix would make earlier
// choices unreadable and bring the defaults back.
std::string playableKey(const std::string& name)
{
    return "tower_playable_" + name;
}
std::string purchasedKey(const std::string& name)
{
    return "tower_purchased_" + name;
}

} // namespace

void mlTowersInfo::onCreate()
{
    // The table has to be filled first: the check that follows walks it to see which towers to
    // unlock.
    load(kTowersFile);
    checkAvailabledTowers();
}

void mlTowersInfo::load(const std::string& path)
{
    // Everything is reset so that a second load starts afresh; a maximum left from an earlier
    // table would squeeze the new ratings. The scale top stays at 10 when the configuration gives
    // no value or one that does not parse.
    _digcost = 0;
    _towers.clear();
    _defaultPlayable.clear();
    _laboratoryUpgrade.clear();
    _maxDamage = _maxRange = _maxSpeed = 0.f;
    _top = 10.f;
    const std::string topText = Config::shared()->get("towerparameter_maxvalue");
    if (!topText.empty())
    {
        float top = 0.f;
        const std::string& text = topText;
        if (unitvalues::parseFloat(text, top))
            _top = top;
        else
            unitvalues::logBadValue("configuration", "towerparameter_maxvalue", text);
    }

    pugi::xml_document doc;
    if (!openFirstElement(path, doc))
    {
        eng::log("mlTowersInfo: cannot read [%s]; there are no towers", path.c_str());
        return;
    }
    const pugi::xml_node root = doc.first_child();
    _digcost = unitvalues::attrInt(root, "digcost", 0, path);
    const std::vector<std::string> defaults = split(root.attribute("default_playable").as_string(), ',');

    // Counts accepted tower entries in file order. The map sorts by name, so this number is the
    // only record of the file's order, and fetch relies on it.
    int index = 0;
    for (pugi::xml_node entry = root.first_child(); entry; entry = entry.next_sibling())
    {
        if (entry.type() != pugi::node_element) continue;
        if (std::string(entry.name()) == "laboratory_upgrade")
        {
            for (const std::string& text : split(entry.attribute("value").as_string(), ','))
            {
                float v = 0.f;
                if (unitvalues::parseFloat(text, v))
                    _laboratoryUpgrade.push_back(v);
                else
                    unitvalues::logBadValue(path, "laboratory_upgrade@value", text);
            }
            continue;
        }
        const std::string name = entry.attribute("name").as_string();
        if (name.empty())
        {
            eng::log("mlTowersInfo: [%s]: a tower entry <%s> without a name is skipped", path.c_str(),
                     entry.name());
            continue;
        }
        const std::string source = path + ": tower [" + name + "]";
        towerInfo info;
        info.sell = unitvalues::attrFloat(entry.child("sell"), "value", 0.f, source);
        info.minlevel = unitvalues::attrInt(entry.child("minlevel"), "value", 0, source);
        // -1 marks a tower without a coin price, which get_purchased takes as owned from the
        // start. A price of 0 is therefore not the same as a missing one.
        info.goldPrice = unitvalues::attrInt(entry.child("price"), "value", -1, source);
        info.cost = readPrices(entry.child("cost"), source);
        info.costLab = readPrices(entry.child("costlab"), source);
        const std::string desc = entry.child("desc").attribute("value").as_string();
        info.desc = desc.empty() ? std::string() : Language::shared()->string(desc);
        const pugi::xml_node lab = entry.child("laboratories_params");
        info.labDmg = static_cast<float>(unitvalues::attrInt(lab, "dmg", 0, source));
        info.labRng = static_cast<float>(unitvalues::attrInt(lab, "rng", 0, source));
        info.labSpd = static_cast<float>(unitvalues::attrInt(lab, "spd", 0, source));
        info.index = index++;
        loadLevels(name, info);
        _towers[name] = std::move(info);
    }

    // Without a default list every loaded tower is playable by default. The size of this set is
    // also the limit that set_playable enforces.
    if (defaults.empty())
        for (const auto& [name, info] : _towers)
            _defaultPlayable.insert(name);
    else
        _defaultPlayable.insert(defaults.begin(), defaults.end());

    // Passing true reads the player's stored choice, with the default set as fallback, so this
    // cannot run before that set is complete.
    for (auto& [name, info] : _towers)
        info.playable = get_playable(name, true);

    // The strongest tower of the game shows the top of the scale, a value of 0 shows 1. A table in which
    // every value of a kind is 0 shows 1 for all of them.
    auto scale = [this](std::vector<float>& values, float maximum)
    {
        // With a top of 10 and a maximum of 200, a damage of 100 becomes 100 / 200 * 9 + 1 = 5.5,
        // and 200 becomes 10.
        for (float& v : values)
            v = maximum > 0.f ? v / maximum * (_top - 1.f) + 1.f : 1.f;
    };
    // A separate pass, because the maxima are final only once the last tower is read. The radius
    // list is left out and keeps the raw values for radiusInPixels.
    for (auto& [name, info] : _towers)
    {
        scale(info.dmg, _maxDamage);
        scale(info.rng, _maxRange);
        scale(info.spd, _maxSpeed);
    }
}

// Appends one raw value per level to each of the four rating lists, keeping them equally long, and
// raises the table-wide maxima. The caller scales the values later.
bool mlTowersInfo::loadLevels(const std::string& name, towerInfo& info)
{
    unsigned maxLevel = 0;
    // The first pass runs while maxLevel is still 0, since the limit is itself read from the level
    // 1 file or its template. A maxlevel of 3 reads the files ending in 1, 2 and 3; with none
    // given, only level 1 is read.
    for (unsigned level = 1; level == 1 || level <= maxLevel; ++level)
    {
        const std::string file = "ini/units/" + name + toStr(level) + ".xml";
        eng::ContentScope scope(file);
        // The nodes below are only handles into these two documents, so both must live until the
        // end of the pass. An empty node can still be queried: it yields empty children and
        // default values.
        pugi::xml_document doc;
        pugi::xml_document templateDoc;
        pugi::xml_node root;
        pugi::xml_node templ;
        if (openFirstElement(file, doc))
            root = doc.first_child();
        else
            eng::log("mlTowersInfo: tower [%s]: cannot read the level file [%s]", name.c_str(), file.c_str());

        // A negative number is raised to 0 before the cast, which would otherwise turn it into a
        // huge level count.
        if (level == 1)
            maxLevel = static_cast<unsigned>(std::max(0, unitvalues::attrInt(root, "maxlevel", 0, file)));
        const std::string templateFile = root.attribute("template").as_string();
        if (!templateFile.empty())
        {
            if (openFirstElement(templateFile, templateDoc))
                templ = templateDoc.first_child();
            else
                eng::log("mlTowersInfo: [%s]: cannot read the template [%s]", file.c_str(),
                         templateFile.c_str());
        }
        pugi::xml_node effects = root.child("effects");
        pugi::xml_node machine = root.child("machine_unit");
        // The fallback works on whole sections: a level file with its own effects section takes no
        // single value from the template's one.
        if (!effects) effects = templ.child("effects");
        if (!machine) machine = templ.child("machine_unit");
        if (maxLevel == 0)
            maxLevel =
                static_cast<unsigned>(std::max(0, unitvalues::attrInt(templ, "maxlevel", 0, templateFile)));
        if (maxLevel > kMaxTowerLevels)
        {
            eng::contentError(file, 0, 0,
                              "maxlevel " + toStr(static_cast<int>(maxLevel)) + " is above " +
                                  toStr(static_cast<int>(kMaxTowerLevels)) +
                                  "; only that many levels are read");
            maxLevel = kMaxTowerLevels;
        }

        // The radius comes from the level file itself, never from its template.
        const float radius = unitvalues::attrFloat(root, "radius", 0.f, file);
        const pugi::xml_node positive = effects.child("positive");
        auto value = [&](const char* key) { return unitvalues::attrFloat(positive, key, 0.f, file); };
        // Direct damage plus the total of each lasting effect, rate times duration. A damage of 20
        // with fireRate 5 and fireTime 3 counts as 35.
        const float damage = value("damage") + value("fireRate") * value("fireTime") +
                             value("iceRate") * value("iceTime") +
                             value("electroRate") * value("electroTime");
        const pugi::xml_node params = machine.child("params");
        const pugi::xml_node readyfire = params.child("state_readyfire");
        const float delay = unitvalues::attrFloat(readyfire, "delay", 0.f, file);
        const int volume = unitvalues::attrInt(readyfire, "charge_volume", 0, file);
        const float charging = unitvalues::attrFloat(params.child("state_charging"), "duration", 0.f, file);
        // The inverse of a full firing cycle: a volume of 4 with a delay of 0.5 and a charging
        // time of 2 gives 1 / 4 = 0.25. If all are 0 the division gives infinity, which is why the
        // check below also asks for a finite value.
        const float speed = 1.f / (static_cast<float>(volume) * delay + charging);

        // Written as a negated comparison so that a NaN is reported as well.
        if (!(radius > 0.f)) eng::log("mlTowersInfo: [%s]: the tower needs a radius above 0", file.c_str());
        ENG_ASSERT_MSG(radius > 0.f, "radius > 0");
        if (!(speed > 0.f) || !std::isfinite(speed))
            eng::log("mlTowersInfo: [%s]: charge_volume x delay + charging duration must be above 0",
                     file.c_str());
        ENG_ASSERT_MSG(speed > 0.f && std::isfinite(speed), "speed > 0");

        info.dmg.push_back(damage);
        info.rng.push_back(radius);
        info.spd.push_back(speed);
        info.radius.push_back(radius);
        _maxDamage = std::max(_maxDamage, damage);
        _maxRange = std::max(_maxRange, radius);
        _maxSpeed = std::max(_maxSpeed, speed);
    }
    return true;
}

// The shared lookup behind the getters. The pointer leads into the table and is invalid after the
// next load.
const mlTowersInfo::towerInfo* mlTowersInfo::find(const std::string& name) const
{
    auto it = _towers.find(name);
    return it == _towers.end() ? nullptr : &it->second;
}

bool mlTowersInfo::isExist(const std::string& name) const
{
    return find(name) != nullptr;
}

int mlTowersInfo::getLaboratoryTopLevel(const std::string& name) const
{
    const towerInfo* info = find(name);
    if (!info) return 0;
    // A tower with fewer levels than the laboratory allows tops out at its own last level.
    return std::min(kLaboratoryMaxLevel, static_cast<int>(info->dmg.size()));
}

// The two misses differ: an unknown tower costs 0, a known tower without a price for that level
// costs kNoPrice.
unsigned mlTowersInfo::getCost(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    if (!info) return 0;
    const unsigned* cost = at(info->cost, level);
    return cost ? *cost : kNoPrice;
}

unsigned mlTowersInfo::getCostLab(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    if (!info) return 0;
    const unsigned* cost = at(info->costLab, level);
    return cost ? *cost : kNoPrice;
}

// Refunds a share of that one level's price, not the sum paid for all levels. The fraction is
// dropped: 75 with a sell factor of 0.5 gives 37. A negative factor gives 0, as a negative float
// must not be cast to unsigned.
unsigned mlTowersInfo::getSellCost(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    const unsigned* cost = info ? at(info->cost, level) : nullptr;
    if (!cost) return 0;
    const float refund = static_cast<float>(*cost) * info->sell;
    return refund > 0.f ? static_cast<unsigned>(refund) : 0u;
}

int mlTowersInfo::get_dmg(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    const float* v = info ? at(info->dmg, level) : nullptr;
    // The scaled rating is cut, not rounded, so 5.5 shows as 5. A real level shows at least 1 when
    // the top is 1 or more, so 0 means an unknown tower or level.
    return v ? static_cast<int>(*v) : 0;
}

int mlTowersInfo::get_rng(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    const float* v = info ? at(info->rng, level) : nullptr;
    return v ? static_cast<int>(*v) : 0;
}

int mlTowersInfo::get_spd(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    const float* v = info ? at(info->spd, level) : nullptr;
    return v ? static_cast<int>(*v) : 0;
}

// The laboratory figures come straight from the tower table, per tower and not per level, and do
// not go through the scale.
int mlTowersInfo::get_dmg_forlab(const std::string& name) const
{
    const towerInfo* info = find(name);
    return info ? static_cast<int>(info->labDmg) : 0;
}

int mlTowersInfo::get_rng_forlab(const std::string& name) const
{
    const towerInfo* info = find(name);
    return info ? static_cast<int>(info->labRng) : 0;
}

int mlTowersInfo::get_spd_forlab(const std::string& name) const
{
    const towerInfo* info = find(name);
    return info ? static_cast<int>(info->labSpd) : 0;
}

std::string mlTowersInfo::get_desc(const std::string& name, unsigned level) const
{
    const towerInfo* info = find(name);
    return info ? info->desc : std::string();
}

float mlTowersInfo::radiusInPixels(const std::string& name, unsigned level) const
{
    // The raw radius the display value was made from (the same number whenever the scale is defined).
    const towerInfo* info = find(name);
    const float* v = info ? at(info->radius, level) : nullptr;
    return v ? *v : 0.f;
}

bool mlTowersInfo::get_playable(const std::string& name, bool fromUserData) const
{
    // The copy in the table answers ordinary queries; load uses the stored value to fill that
    // copy.
    if (!fromUserData)
    {
        const towerInfo* info = find(name);
        return info ? info->playable : false;
    }
    return UserData::shared()->get<bool>(playableKey(name), _defaultPlayable.count(name) != 0);
}

bool mlTowersInfo::set_playable(const std::string& name, bool value)
{
    auto it = _towers.find(name);
    if (it == _towers.end()) return false;
    // Switching a tower on needs an upgrade level and a free slot. Switching it off skips both
    // tests, so a known tower can always make room for another.
    if (value && UserData::shared()->tower_upgradeLevel(name) == 0) return false;
    if (value && get_playable_count() >= get_playable_count_max()) return false;
    // Copy and stored value change together; otherwise get_playable would answer differently
    // depending on its flag.
    it->second.playable = value;
    UserData::shared()->write<bool>(playableKey(name), value);
    return true;
}

unsigned mlTowersInfo::get_playable_count() const
{
    unsigned count = 0;
    for (const auto& [name, info] : _towers)
        if (info.playable) ++count;
    return count;
}

unsigned mlTowersInfo::get_playable_count_max() const
{
    return static_cast<unsigned>(_defaultPlayable.size());
}

// The index counts playable towers only, in name order, which matches the list from
// fetch_playable_tower_names. An index past the last one gives an empty string.
std::string mlTowersInfo::get_playable_tower_name(unsigned index) const
{
    unsigned i = 0;
    for (const auto& [name, info] : _towers)
    {
        if (!info.playable) continue;
        if (i == index) return name;
        ++i;
    }
    return std::string();
}

void mlTowersInfo::fetch(std::list<std::string>& names) const
{
    // Sorting pairs by their first member restores the order of the file; the name would decide
    // only between equal indices.
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& [name, info] : _towers)
        ordered.emplace_back(info.index, name);
    std::sort(ordered.begin(), ordered.end());
    names.clear();
    for (const auto& entry : ordered)
        names.push_back(entry.second);
}

void mlTowersInfo::fetch_playable_tower_names(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& [name, info] : _towers)
        if (info.playable) names.push_back(name);
}

int mlTowersInfo::get_coin_price(const std::string& name) const
{
    const towerInfo* info = find(name);
    return info ? info->goldPrice : -1;
}

bool mlTowersInfo::get_purchased(const std::string& name) const
{
    // A stored flag wins. Without one, a tower counts as owned exactly when it has no coin price.
    return UserData::shared()->get<bool>(purchasedKey(name), get_coin_price(name) == -1);
}

void mlTowersInfo::set_purchased(const std::string& name)
{
    UserData::shared()->write<bool>(purchasedKey(name), true);
}

// Raises towers to upgrade level 1 once enough levels are passed: a minlevel of 3 unlocks with the
// third. The test for a level below 1 keeps upgrades already bought from being reset, so repeated
// calls change nothing more. Until this has happened, set_playable refuses to switch such a tower
// on.
void mlTowersInfo::checkAvailabledTowers()
{
    UserData* store = UserData::shared();
    const int passed = store->level_getCountPassed();
    for (const auto& [name, info] : _towers)
        if (info.minlevel <= passed && store->tower_upgradeLevel(name) < 1)
            store->tower_upgradeLevel(name, 1);
}
