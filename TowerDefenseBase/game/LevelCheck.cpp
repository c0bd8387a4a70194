/*
 * Decides before a battle whether a level's file can be played, returning an empty string if so
 * and otherwise the first reason against it. levelRefusal reads the file named by levelFileName,
 * takes the wave section of the mode, and checks that the creeps named there have a unit file and
 * a route on their layer. Creep problems do not stop the check, so one run reports them together.
 */
#include "TowerDefenseBase/game/LevelCheck.h"

#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "engine/Diagnostics.h"
#include "engine/XmlFile.h"
#include "ml/DebugIDs.h"
#include "ml/common.h"

#include <pugixml.hpp>

#include <set>
#include <vector>

namespace
{

const char* wavesSection(GameMode mode)
{
    switch (mode)
    {
    case GameMode::hard:
        return "waves_hard";
    case GameMode::survival:
        return "waves_survival";
    default:
        return "waves";
    }
}

} // namespace

// Only the online mode has a file of its own; the others share one and differ in the wave section.
// Level 3 is ini/maps/map3.xml, or ini/maps/online_3.xml online.
std::string levelFileName(int levelIndex, GameMode mode)
{
    return std::string("ini/maps/") + (mode == GameMode::online ? "online_" : "map") + toStr(levelIndex) +
           ".xml";
}

std::string levelRefusal(int levelIndex, GameMode mode)
{
    const std::string file = levelFileName(levelIndex, mode);
    std::string first;
    auto refuse = [&](int line, const std::string& message)
    {
        eng::contentError(file, line, 0, message + "; the level is not played");
        if (first.empty()) first = eng::contentMessage(file, line, 0, true, message);
    };

    eng::XmlSource source;
    eng::XmlError error;
    if (source.read(file, &error) != eng::XmlRead::ok)
        return eng::contentMessage(file, error.line, error.column, true, error.message);
    const pugi::xml_node root = source.root();

    const char* section = wavesSection(mode);
    const pugi::xml_node waves = root.child(section);
    if (!waves)
    {
        refuse(source.lineOf(root), std::string("no <") + section + "> section: the battle can never end");
        return first;
    }

    std::vector<int> routeLayers;
    for (pugi::xml_node route : root.child("routes").children())
        if (route.type() == pugi::node_element && !route.attribute("onlyforhero").as_bool(false))
            routeLayers.push_back(strToUnitLayer(route.attribute("type").as_string("")));

    const bool testMode = DebugIDs::shared()->isTestModeActive();
    int playable = 0;
    std::set<std::string> checked;
    for (pugi::xml_node wave : waves.children("wave"))
    {
        // Skipped dev waves do not count as playable, so a level with nothing else is refused
        // outside test mode.
        if (wave.attribute("dev").as_bool(false) && !testMode) continue;
        ++playable;
        const std::string dname = wave.attribute("defaultname").as_string("");
        std::vector<std::pair<std::string, int>> creeps;
        // A positive count makes defaultname the wave's only creep and its children are not looked
        // at; otherwise each child element is a creep, taking defaultname when it has no name.
        if (wave.attribute("count").as_int(0) > 0)
            creeps.emplace_back(dname, source.lineOf(wave));
        else
            for (pugi::xml_node creep : wave.children())
                if (creep.type() == pugi::node_element)
                {
                    std::string name = creep.attribute("name").as_string("");
                    creeps.emplace_back(name.empty() ? dname : name, source.lineOf(creep));
                }
        for (const auto& [name, line] : creeps)
        {
            // Each name is checked once, so a bad creep used in ten waves is reported only where
            // it first appears.
            if (name.empty() || !checked.insert(name).second) continue;
            const std::string unit = "ini/units/" + name + ".xml";
            if (!mlUnitInfo::shared()->isUnitExist(name))
            {
                refuse(line, "creep [" + name + "]: " + unit + " cannot be read");
                continue;
            }
            const int layer = mlUnitInfo::shared()->info(name).layer;
            bool served = false;
            for (int routeLayer : routeLayers)
                served = served || routeLayer == layer;
            // Without a routes section the layer list is empty, so every creep that has a unit
            // file is refused here.
            if (!served)
                refuse(line, "creep [" + name + "] walks on a layer that no route of the level serves" +
                                 std::string(root.child("routes") ? "" : " (the level has no <routes>)"));
        }
    }
    if (playable == 0)
        refuse(source.lineOf(waves),
               std::string("<") + section + "> holds no wave: the battle can never end");
    return first;
}
