/*
 * Loads prices and rewards from XML into one record per level and a list of bets, answers lookups
 * by level index and mode, and turns the start and end of a battle into changes of the score
 * counters and the user data. onCreate fills the tables before it makes the one-time gold grant,
 * which needs the loaded amount. Lookups reach a record through level or its two reporting
 * variants, so an unlisted level yields 0, an empty text or a free start. Online prices and awards
 * ignore the level and come from the bet chosen with setPayForMultiplayer.
 */
#include "TowerDefenseBase/support/LevelParams.h"

#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace
{

// A mode number outside these four matches no branch below, so the lookups answer 0 or empty for
// it and a start is free.
constexpr int kModeNormal = 1;
constexpr int kModeHard = 2;
constexpr int kModeSurvival = 3;
constexpr int kModeOnline = 4;

// Reads a whole XML file through the search paths; false (logged) when it is missing or does not parse.
bool loadDocument(pugi::xml_document& doc, const std::string& file, const char* whenMissing)
{
    // The reader names a broken file with its line; a missing one is said here with what follows from it.
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    eng::XmlError error;
    const eng::XmlRead read = eng::readXmlFile(doc, file, &error, quietMissing);
    if (read == eng::XmlRead::missing)
    {
        eng::log("LevelParams: [%s] is missing or empty; %s", file.c_str(), whenMissing);
        return false;
    }
    if (read != eng::XmlRead::ok)
    {
        eng::log("LevelParams: [%s] does not parse (%s); %s", file.c_str(), error.message.c_str(),
                 whenMissing);
        return false;
    }
    return true;
}

// An attribute that counts money or stars: a negative value in the file would turn a price into a gift
// or a reward into a charge, so it counts as 0.
int amount(const pugi::xml_node& node, const char* attribute, int defaultValue, const std::string& file,
           const std::string& where)
{
    // The default stands in for an absent attribute, not for a negative one: with a default of 1,
    // star1="-5" gives 0, not 1.
    const int value = node.attribute(attribute).as_int(defaultValue);
    if (value >= 0) return value;
    eng::log("LevelParams: [%s] %s \"%s\" is %d; below 0 counts as 0", file.c_str(), where.c_str(), attribute,
             value);
    return 0;
}

// Only elements count, so comments or stray text between the waves do not raise the number. A null
// node has no children and gives 0.
int countChildren(const pugi::xml_node& node)
{
    int count = 0;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) ++count;
    return count;
}

// Brings a 64-bit product back into the int range of the counters: 2 * 2000000000 = 4000000000
// becomes 2147483647 and does not wrap to a negative number.
int clampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

void LevelParams::onCreate()
{
    _currentBetIndex = 0;
    // The gold amount must be loaded before grantFirstLaunchGold below, which pays whatever
    // _realGoldDefault holds at that moment.
    loadRealParams();
    loadLevelParams();
    grantFirstLaunchGold();
}

void LevelParams::reload()
{
    _levels.clear();
    _multiplayerBet.clear();
    // Forgetting the reported indexes lets a level that is still unlisted in the newly read files
    // be logged once more.
    _loggedUnlisted.clear();
    _realGoldDefault = 0;
    onCreate();
}

void LevelParams::grantFirstLaunchGold()
{
    UserData* store = UserData::shared();
    // The flag lives in the user data, so a second onCreate or a reload pays nothing unless the
    // user data has changed.
    if (store->get<int>(UserDataKey::awardRealDefault, 0) != 0) return;
    ScoreCounter::shared()->addMoney(ScoreId::gold, _realGoldDefault, true);
    // The flag is set even when the amount was 0, so the grant counts as used from then on.
    store->write<int>(UserDataKey::awardRealDefault, 1);
}

void LevelParams::loadRealParams()
{
    // Reset before reading, so a file that fails to load leaves 0 and not the amount of an earlier
    // load.
    _realGoldDefault = 0;
    pugi::xml_document doc;
    if (!loadDocument(doc, kRealGoldFile, "a new player starts without gold")) return;
    _realGoldDefault =
        amount(doc.document_element().child("default"), "value", 0, kRealGoldFile, "<default>");
}

void LevelParams::loadLevelParams()
{
    // Both lists are emptied before the file is opened. If it cannot be read, no level is listed
    // and no bet exists, and no entries of an earlier load remain.
    _levels.clear();
    _multiplayerBet.clear();
    pugi::xml_document doc;
    if (!loadDocument(doc, kLevelsFile, "every level is free and pays nothing")) return;
    const pugi::xml_node root = doc.document_element();
    const bool useFuel = Config::shared()->get<bool>("useFuel");

    // The element number is one above the index used as key: "level_1" is stored under 0 and its
    // map is map0.xml. With level_1, level_2 and level_4 in the file, two levels are loaded.
    for (int i = 0;; ++i)
    {
        const std::string name = "level_" + std::to_string(i + 1);
        const pugi::xml_node node = root.child(name.c_str());
        if (!node) break;
        const std::string where = "<" + name + ">";
        Level level;
        for (int s = 0; s < 3; ++s)
        {
            const std::string attribute = "star" + std::to_string(s + 1);
            // The award for n stars sits in slot n - 1, which is how getAwardGold reads it.
            level.starAwards[s] = amount(node, attribute.c_str(), 1, kLevelsFile, where);
        }
        level.tickets = amount(node, "tickets", 0, kLevelsFile, where);
        level.hard.award = amount(node, "starhard", 0, kLevelsFile, where);
        level.hard.stars = amount(node, "starshard", 0, kLevelsFile, where);
        level.hard.tickets = amount(node, "ticketshard", 0, kLevelsFile, where);
        level.hard.exclude = node.attribute("excludetext").as_string();
        // With fuel in use, a level without the attribute costs 1 fuel, and getPayForLevel then
        // ignores its gold price. A level sold for gold therefore needs fuel="0". With fuel off
        // both prices are 0 and the gold price applies.
        level.fuel = useFuel ? amount(node, "fuel", 1, kLevelsFile, where) : 0;
        level.hard.fuel = useFuel ? amount(node, "fuelhard", 1, kLevelsFile, where) : 0;
        level.gold = amount(node, "gold", 0, kLevelsFile, where);
        level.hard.gold = level.gold;
        // The record must be in the map before parceLevel runs, because that method looks it up by
        // index and fills in the rest in place.
        _levels[i] = level;
        parceLevel(i);
    }

    for (pugi::xml_node bet : root.child("multiplayer_bets").children())
    {
        if (bet.type() != pugi::node_element) continue;
        const std::string type = bet.attribute("type").as_string();
        MultiplayerBet entry;
        if (type == "gold")
            entry.type = static_cast<int>(ScoreId::gold);
        else if (type == "fuel")
            entry.type = static_cast<int>(ScoreId::fuel);
        else if (type == "ticket")
            entry.type = static_cast<int>(ScoreId::tickets);
        else
        {
            eng::log("LevelParams: [%s] bet %zu has the type [%s]; only gold, fuel and ticket exist, skipped",
                     kLevelsFile, _multiplayerBet.size() + 1, type.c_str());
            // A skipped bet takes no index: if the second of three entries is rejected, the third
            // becomes bet index 1. The number in the messages is the place among accepted bets,
            // counted from 1.
            continue;
        }
        const std::string where = "bet " + std::to_string(_multiplayerBet.size() + 1);
        entry.cost = amount(bet, "cost", 0, kLevelsFile, where);
        entry.award = amount(bet, "award", 0, kLevelsFile, where);
        _multiplayerBet.push_back(entry);
    }
    if (_multiplayerBet.empty())
        eng::log("LevelParams: [%s] lists no multiplayer bets; arena matches are free and pay nothing",
                 kLevelsFile);
}

void LevelParams::parceLevel(int index)
{
    auto it = _levels.find(index);
    // Without a record there is nothing to fill, so the map file is not even opened.
    if (it == _levels.end()) return;
    Level& level = it->second;
    const std::string file = "ini/maps/map" + std::to_string(index) + ".xml";
    pugi::xml_document doc;
    if (!loadDocument(doc, file, "its waves, lives and starting money count as 0")) return;
    const pugi::xml_node root = doc.document_element();

    // A map without a "normal" element carries the normal settings on its root element. The hard
    // section has no such fallback; when it is missing, its null node reads as 0 for money and
    // lives.
    pugi::xml_node normal = root.child("normal");
    if (!normal) normal = root;
    const pugi::xml_node hard = root.child("hard");

    // Money and lives are taken as written; the floor at 0 that amount applies to prices and
    // rewards is not used here.
    level.startMoney = normal.attribute("startscore").as_int(0);
    level.lives = normal.attribute("healths").as_int(0);
    level.exclude = normal.attribute("exclude").as_string();
    level.hard.startMoney = hard.attribute("startscore").as_int(0);
    level.hard.lives = hard.attribute("healths").as_int(0);
    // Waves are counted from children of the root, not of the normal or hard section, one wave for
    // each child element.
    level.waves = countChildren(root.child("waves"));
    level.hard.waves = countChildren(root.child("waves_hard"));
}

// ---- Lookups
// -----------------------------------------------------------------------------------------------

const LevelParams::Level* LevelParams::level(int index) const
{
    // The pointer refers into the map and stays valid while the entry exists; loadLevelParams and
    // reload clear the map and end its life.
    auto it = _levels.find(index);
    return it == _levels.end() ? nullptr : &it->second;
}

// Shows its box on each call with an unlisted index, unlike levelOrLog, so it suits questions that
// are asked rarely.
const LevelParams::Level* LevelParams::levelOrMessage(int index, const char* what) const
{
    const Level* found = level(index);
    if (!found)
        eng::messageBox(
            "Sorry, I have not " + std::string(what) + " for level [" + std::to_string(index) + "]", "Error");
    return found;
}

const LevelParams::Level* LevelParams::levelOrLog(int index) const
{
    const Level* found = level(index);
    // insert reports true only the first time an index is added, which limits the log to one line
    // per level until reload empties the set. The set is mutable so that const lookups can record
    // this.
    if (!found && _loggedUnlisted.insert(index).second)
        eng::log("LevelParams: level %d is not listed in [%s]; its lives, money and waves count as 0", index,
                 kLevelsFile);
    return found;
}

const LevelParams::MultiplayerBet* LevelParams::currentBet() const
{
    // The check is needed even for the starting index 0, which is outside the list when no bets
    // were loaded.
    if (_currentBetIndex >= 0 && _currentBetIndex < static_cast<int>(_multiplayerBet.size()))
        return &_multiplayerBet[static_cast<size_t>(_currentBetIndex)];
    eng::log("LevelParams: bet %d does not exist (%zu bets in [%s]); the match is free and pays nothing",
             _currentBetIndex, _multiplayerBet.size(), kLevelsFile);
    return nullptr;
}

// Normal mode answers the number of award slots, which is 3. Survival and online have no star
// limit of their own and answer 0.
int LevelParams::getMaxStars(int index, int mode) const
{
    const Level* found = levelOrMessage(index, "award");
    if (!found) return 0;
    if (mode == kModeNormal) return static_cast<int>(found->starAwards.size());
    if (mode == kModeHard) return found->hard.stars;
    return 0;
}

int LevelParams::getAwardGold(int index, int stars, int mode) const
{
    // Handled before the level lookup, so an online match with an unlisted index raises no message
    // box.
    if (mode == kModeOnline)
    {
        const MultiplayerBet* bet = currentBet();
        return bet ? bet->award : 0;
    }
    const Level* found = levelOrMessage(index, "award");
    // No stars means a defeat, and it pays nothing in hard mode too. Above that, a hard victory
    // pays the same award whatever the star count.
    if (!found || stars < 1) return 0;
    if (mode == kModeNormal || mode == kModeSurvival)
    {
        // Three stars are the best result; a larger count from a caller reads the three-star award.
        const size_t slot = std::min(static_cast<size_t>(stars), found->starAwards.size()) - 1;
        return found->starAwards[slot];
    }
    if (mode == kModeHard) return found->hard.award;
    return 0;
}

// Uses the silent lookup: an unlisted level simply has no tickets. Survival and online also give
// 0.
int LevelParams::getTickets(int index, int mode) const
{
    const Level* found = level(index);
    if (!found) return 0;
    if (mode == kModeNormal) return found->tickets;
    if (mode == kModeHard) return found->hard.tickets;
    return 0;
}

int LevelParams::_getFuel(int index, int mode) const
{
    const Level* found = levelOrMessage(index, "fuel");
    if (!found) return 0;
    // Survival costs the normal fuel price, while _getGold answers 0 for it, so a survival start
    // is paid in fuel or is free.
    if (mode == kModeNormal || mode == kModeSurvival) return found->fuel;
    if (mode == kModeHard) return found->hard.fuel;
    return 0;
}

int LevelParams::_getGold(int index, int mode) const
{
    const Level* found = levelOrMessage(index, "gold");
    if (!found) return 0;
    if (mode == kModeNormal) return found->gold;
    if (mode == kModeHard) return found->hard.gold;
    return 0;
}

void LevelParams::getPayForLevel(int index, int mode, int& type, int& amountOut) const
{
    // Both outputs are set first, so each path out of the method leaves a defined price, with free
    // as the fallback.
    type = kFree;
    amountOut = 0;
    if (mode == kModeOnline)
    {
        if (const MultiplayerBet* bet = currentBet())
        {
            type = bet->type;
            amountOut = bet->cost;
        }
        return;
    }
    const int fuel = _getFuel(index, mode);
    const int gold = _getGold(index, mode);
    // Fuel goes before gold and only one of them is charged: fuel 2 with gold 100 gives 2 fuel,
    // fuel 0 with gold 100 gives 100 gold.
    if (fuel >= 1)
    {
        type = static_cast<int>(ScoreId::fuel);
        amountOut = fuel;
    }
    else if (gold > 0)
    {
        type = static_cast<int>(ScoreId::gold);
        amountOut = gold;
    }
}

// This and the next three lookups report through levelOrLog, so repeated questions about an
// unlisted level leave a single log line and no message box.
int LevelParams::getStartGear(int index, int mode) const
{
    const Level* found = levelOrLog(index);
    if (!found) return 0;
    return mode == kModeNormal ? found->startMoney : mode == kModeHard ? found->hard.startMoney : 0;
}

int LevelParams::getWaveCount(int index, int mode) const
{
    const Level* found = levelOrLog(index);
    if (!found) return 0;
    return mode == kModeNormal ? found->waves : mode == kModeHard ? found->hard.waves : 0;
}

int LevelParams::getLives(int index, int mode) const
{
    const Level* found = levelOrLog(index);
    if (!found) return 0;
    return mode == kModeNormal ? found->lives : mode == kModeHard ? found->hard.lives : 0;
}

std::string LevelParams::getExclude(int index, int mode) const
{
    const Level* found = levelOrLog(index);
    if (!found) return std::string();
    return mode == kModeNormal ? found->exclude : mode == kModeHard ? found->hard.exclude : std::string();
}

LevelParams::MultiplayerBet LevelParams::getMultiplayerBet(int index) const
{
    if (index >= 0 && index < static_cast<int>(_multiplayerBet.size()))
        return _multiplayerBet[static_cast<size_t>(index)];
    eng::log("LevelParams: bet %d does not exist (%zu bets in [%s])", index, _multiplayerBet.size(),
             kLevelsFile);
    return MultiplayerBet();
}

void LevelParams::setPayForMultiplayer(int index)
{
    if (index < 0 || index >= static_cast<int>(_multiplayerBet.size()))
    {
        eng::log("LevelParams: bet %d does not exist (%zu bets in [%s]); bet %d stays", index,
                 _multiplayerBet.size(), kLevelsFile, _currentBetIndex);
        return;
    }
    // The index is stored only after the range check. It decides both the price and the award of
    // the next online match, until it is changed or onCreate sets it back to 0.
    _currentBetIndex = index;
}

// ---- The battle's start and end
// ----------------------------------------------------------------------------

void LevelParams::onLevelStarted(int index, int mode)
{
    int type = kFree;
    int price = 0;
    getPayForLevel(index, mode, type, price);
    // Both tests are needed: a bet names a counter even when its cost is 0, and kFree must not
    // reach the cast to unsigned.
    if (type != kFree && price > 0)
        ScoreCounter::shared()->subMoney(static_cast<unsigned>(type), price, true, "level_pay");
    UserData::shared()->save();
}

void LevelParams::onLevelFinished(int index, int stars, int mode)
{
    ScoreCounter* counters = ScoreCounter::shared();
    UserData* store = UserData::shared();
    if (mode == kModeOnline)
    {
        const MultiplayerBet* bet = currentBet();
        // The award is paid into the counter that was bet, so a fuel bet pays fuel; getAwardGold
        // reports only the number. A defeat pays nothing.
        if (bet && stars > 0 && bet->award > 0)
            counters->addMoney(static_cast<unsigned>(bet->type), bet->award, true);
        store->save();
        return;
    }

    const int gold = getAwardGold(index, stars, mode);
    if (gold > 0) counters->addMoney(ScoreId::gold, gold, true);
    // Tickets are paid whatever the result, a defeat included.
    const int tickets = getTickets(index, mode);
    if (tickets > 0) counters->addMoney(ScoreId::tickets, tickets, true);

    if (stars > 0)
    {
        // A hard victory counts the level's hard stars twice on the star total.
        const Level* found = level(index);
        const int hardStars = found ? found->hard.stars : 0;
        const int total = mode == kModeHard ? clampToInt(2 * static_cast<int64_t>(hardStars)) : stars;
        // Normal and hard results share this one key, so the stored number is the best total over
        // both modes.
        const std::string key = UserDataKey::levelStars(index);
        const int previous = store->get<int>(key, 0);
        // Only the improvement is paid. A stored 2 and a result of 3 gives gain 1 and stores 3; a
        // later result of 1 gives 0. A hard victory with 2 hard stars totals 4 and adds 1 more.
        const int gain = std::max(0, total - previous);
        if (gain > 0)
        {
            counters->addMoney(ScoreId::stars, gain, true);
            store->write<int>(key, previous + gain);
        }
    }
    store->save();
}

void LevelParams::onLevelFinishedSurvival(int index, int waves, int mode)
{
    if (waves <= 0) return;
    // One star selects the per-wave award, which is then multiplied by the waves: star1 = 5 and 12
    // waves pay 60 gold. The product is formed in 64 bits and clamped afterwards, so a large award
    // cannot overflow.
    const int64_t gold = static_cast<int64_t>(getAwardGold(index, 1, mode)) * waves;
    if (gold > 0) ScoreCounter::shared()->addMoney(ScoreId::gold, clampToInt(gold), true);
    UserData::shared()->save();
}
