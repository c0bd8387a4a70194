/*
 * Counts game events towards achievements. load() turns the XML list into a map keyed by name and
 * takes the progress of each entry from the user data; process() then moves the entries whose
 * event matches. The map is the working copy of the progress, and process() writes a changed value
 * back under the achievement's name, so a later load() picks it up again.
 */
#include "TowerDefenseBase/support/Achievements.h"

#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>

void Achievements::onCreate()
{
    load();
}

void Achievements::load()
{
    _achievements.clear();

    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    const eng::XmlRead read = eng::readXmlFile(doc, kFile, nullptr, quietMissing);
    if (read != eng::XmlRead::ok)
    {
        eng::log("Achievements: [%s] %s; there are no achievements", kFile,
                 read == eng::XmlRead::missing ? "is missing or empty" : "is not XML");
        return;
    }

    UserData* store = UserData::shared();
    for (pugi::xml_node entry : doc.document_element().children())
    {
        if (entry.type() != pugi::node_element) continue;
        std::string name = entry.attribute("name").as_string();
        if (name.empty())
        {
            eng::log("Achievements: [%s] entry <%s> has no \"name\"; skipped", kFile, entry.name());
            continue;
        }
        if (_achievements.count(name))
        {
            eng::log("Achievements: [%s] achievement [%s] is listed twice; the first one counts", kFile,
                     name.c_str());
            continue;
        }
        Info info;
        info.event = entry.attribute("event").as_string();
        // A missing or unreadable target becomes 0, and such an achievement counts as obtained
        // from progress 0 on.
        info.target = entry.attribute("value").as_int(0);
        info.progress = store->get<int>(name, 0);
        if (info.event.empty())
            eng::log("Achievements: [%s] achievement [%s] has no \"event\"; nothing counts towards it", kFile,
                     name.c_str());
        _achievements.emplace(name, info);
    }
}

void Achievements::process(const std::string& event, int count)
{
    // Entries without an event must not move on an unnamed one.
    if (event.empty()) return;
    UserData* store = UserData::shared();
    for (auto& [name, info] : _achievements)
    {
        if (info.event != event || info.obtained()) continue;
        // The 64-bit sum is clamped, so INT_MAX - 1 plus 5 ends at INT_MAX instead of overflowing.
        int64_t sum = static_cast<int64_t>(info.progress) + count;
        info.progress = static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
        store->write<int>(name, info.progress);
        // Obtained entries were skipped above, so true here means that this move reached the
        // target: 9 of 10 plus 3 gives 12 and true. The callback runs while the map is being
        // walked, so it must not call load().
        if (_onProgress) _onProgress(name, count, info.obtained());
    }
}

Achievements::Info Achievements::info(const std::string& name) const
{
    auto it = _achievements.find(name);
    return it == _achievements.end() ? Info() : it->second;
}

void Achievements::fetch(std::set<std::string>& names) const
{
    for (const auto& entry : _achievements)
        names.insert(entry.first);
}
