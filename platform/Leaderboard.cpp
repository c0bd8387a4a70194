/*
 * Maps level indexes to platform boards and keeps the player's best score for each board. load
 * fills the map, and getLevelID resolves an index for the other methods. fix is the path of a new
 * score: it updates the stored best first, then hands the level's best and the global sum to
 * PlayServises.
 */
#include "platform/Leaderboard.h"

#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "platform/PlayServises.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>

void Leaderboard::onCreate()
{
    load();
}

void Leaderboard::load()
{
    // Cleared before reading, so a failed reload leaves no boards of the earlier read behind.
    _globalId.clear();
    _levelIds.clear();
    pugi::xml_document doc;
    const eng::XmlRead read = eng::readXmlFile(doc, kFile);
    if (read != eng::XmlRead::ok)
    {
        eng::log("Leaderboard: [%s] %s; every level's board is \"unknown\"", kFile,
                 read == eng::XmlRead::missing ? "is missing or empty" : "is not XML");
        return;
    }
    pugi::xml_node ids = doc.first_child().child("ids");
    if (!ids) eng::log("Leaderboard: [%s] has no <ids>; every level's board is \"unknown\"", kFile);
    _globalId = ids.child("global").attribute("id").as_string();
    for (pugi::xml_node entry : ids.child("levels").children())
    {
        if (entry.type() != pugi::node_element) continue;
        // An entry without a readable index counts as index 0 and so becomes the fallback board.
        _levelIds[entry.attribute("index").as_int(0)] = entry.attribute("id").as_string();
    }
}

std::string Leaderboard::getLevelID(int index) const
{
    auto it = _levelIds.find(index);
    if (it != _levelIds.end()) return it->second;
    // "unknown" is a usable id, so scores are still kept under it. An empty id, given when there
    // are entries but none for index 0, makes getScoreLevel answer 0 and fix do nothing.
    if (_levelIds.empty()) return "unknown";
    auto fallback = _levelIds.find(0);
    return fallback == _levelIds.end() ? std::string() : fallback->second;
}

int Leaderboard::getScoreLevel(int index) const
{
    const std::string id = getLevelID(index);
    if (id.empty()) return 0;
    return UserData::shared()->get<int>(kRecordKey + id, 0);
}

int Leaderboard::getScoreGlobal() const
{
    // Summed in 64 bits and then capped: two bests of 1500000000 make 3000000000, which comes back
    // as INT_MAX instead of overflowing.
    int64_t sum = 0;
    for (const auto& [index, id] : _levelIds)
        if (index != 0) sum += getScoreLevel(index);
    return static_cast<int>(std::min<int64_t>(sum, INT_MAX));
}

void Leaderboard::fix(int index, int score)
{
    const std::string id = getLevelID(index);
    if (id.empty()) return;
    int best = getScoreLevel(index);
    if (best < score)
    {
        // Written before getScoreGlobal runs below, so the global sum already holds the new best.
        UserData::shared()->write<int>(kRecordKey + id, score);
        best = score;
    }
    // Sent even when the score is no record: with a best of 500 and a score of 300, 500 is
    // recorded again.
    PlayServises::Leaderboard::record(id, best);
    PlayServises::Leaderboard::record(_globalId, getScoreGlobal());
}

void Leaderboard::openLevel(int index) const
{
    PlayServises::Leaderboard::open(getLevelID(index));
}

void Leaderboard::openGLobal() const
{
    PlayServises::Leaderboard::open(_globalId);
}
