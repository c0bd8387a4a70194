// The shipped sample game (content/ini): every level loads in every mode it has without a content error in
// the log, every unit, tower, bullet, trap and hero file the content names builds into the unit it should be,
// the definitions avoid the traps that load silently but break a battle (wrong layer for a route, a machine
// that never finishes dying, an unknown key, a base point off the road, ...), and the first level is won by a
// simple player that builds random towers on free places and upgrades them when it can.

#include "BattleAtlasSupport.h"
#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
#include "TowerDefenseBase/game/unit/Linetrap.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "app/ApplicationShell.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ObjectFactory.h"
#include "ml/common.h"

#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr float kFrame = 1.f / 30.f;

// Log lines that report content the code could not use. Every one of them names a file or a value that the
// shipped content must get right.
const char* const kContentErrorMarkers[] = {
    "not found",   "cannot",         "bad value",        "unknown",         "skipped",
    "is missing",  "must ",          "names no",         "holds no",        "dies at once",
    "no positive", "does not build", "will not reading", "getorbuild_node", "no timed action",
    "builds no",   "not XML",        "duplicate",        "no road",         "is not created",
    "ends before", "not open",       "no route",
};

std::vector<std::string> contentErrors(const eng::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const std::string& line : log.lines())
        for (const char* marker : kContentErrorMarkers)
            if (line.find(marker) != std::string::npos)
            {
                errors.push_back(line);
                break;
            }
    return errors;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n    " + line;
    return text;
}

// A content file as a document; an empty one when it is missing or unparsable (reported by the caller).
bool readContent(const std::string& relative, pugi::xml_document& doc)
{
    const std::string full = eng::FileUtils::getInstance()->fullPathForFilename(relative);
    return !full.empty() && doc.load_file(full.c_str()) && doc.document_element();
}

struct LevelCase
{
    const char* file; // under ini/maps
    int index;
    GameMode mode;
    bool heroes;   // heroes are wanted on this level in this mode
    bool homebase; // the level places the home base
};

// Every level the sample game ships, in every mode it has.
const LevelCase kLevels[] = {
    {"map0.xml", 0, GameMode::normal, false, false},    {"map0.xml", 0, GameMode::hard, false, false},
    {"map1.xml", 1, GameMode::normal, true, false},     {"map1.xml", 1, GameMode::hard, true, false},
    {"map2.xml", 2, GameMode::normal, true, false},     {"map2.xml", 2, GameMode::hard, true, false},
    {"map2.xml", 2, GameMode::survival, true, false},   {"map3.xml", 3, GameMode::normal, true, false},
    {"map3.xml", 3, GameMode::hard, true, false},       {"map4.xml", 4, GameMode::normal, true, true},
    {"map4.xml", 4, GameMode::hard, true, true},        {"map5.xml", 5, GameMode::survival, true, false},
    {"online_0.xml", 0, GameMode::online, true, false},
};

const char* modeName(GameMode mode)
{
    switch (mode)
    {
    case GameMode::normal:
        return "normal";
    case GameMode::hard:
        return "hard";
    case GameMode::survival:
        return "survival";
    case GameMode::online:
        return "online";
    }
    return "?";
}

const char* wavesSection(GameMode mode)
{
    return mode == GameMode::hard ? "waves_hard" : mode == GameMode::survival ? "waves_survival" : "waves";
}

const char* paramsSection(GameMode mode)
{
    return mode == GameMode::hard ? "hard" : mode == GameMode::survival ? "survival" : "normal";
}

// The attributes a unit definition's root may carry: the node loader's own and every key of the unit classes.
const std::set<std::string>& knownUnitKeys()
{
    static const std::set<std::string> keys = {
        // node loader
        "type", "template", "name", "pos", "x", "y", "scale", "rotation", "visible", "z", "center", "opacity",
        "color", "tag", "cascadecolor", "cascadeopacity", "size",
        // every unit
        "radius", "health", "velocity", "unittype", "effect_on_shoot", "maxlevel", "damagebysector",
        "sectorangle", "maxtargets", "unitlayer", "sound_onmove", "lifecost", "allowtargets",
        "additionalzorder", "exp", "bullet", "bullet_params", "linetrap", "linetrap_segment_size",
        "velocityRate", "velocityTime", "damage", "allowmenu", "turnonattack", "healthstates",
        "extraTargetType",
        // creeps with fading effects
        "color_fire", "color_ice", "color_electro",
        // landing troops and heroes
        "handradius", "handradiussector", "regeneration", "extraRegenerationValue", "extraRegenerationTime",
        "skill",
        // bullets
        "trajectory", "parabolicheight", "steering", "bodypart", "parabolic_duration", "stuck",
        "trigger_radius", "turn_on_appear"};
    return keys;
}

const std::set<std::string>& knownUnitElements()
{
    static const std::set<std::string> tags = {"effects", "machine_unit",    "mover",    "extraproperties",
                                               "skills",  "active_skills",   "children", "events",
                                               "actions", "paramcollection", "macroses"};
    return tags;
}

// One unit definition with its template chain folded in: the root attributes (own values win) and the machine
// transitions of every file (source state -> event -> target state).
struct UnitDefinition
{
    std::string file;
    std::map<std::string, std::string> attributes;
    std::string startState = "sleep";
    std::map<std::string, std::map<std::string, std::string>> transitions;
    bool hasExtraProperties = false;
    std::vector<std::string> problems;
};

UnitDefinition readDefinition(const std::string& file)
{
    UnitDefinition def;
    def.file = file;
    std::vector<std::string> chain{file};
    std::set<std::string> seen;
    std::string startState;
    // The machine reads all its timings from the last "params" element it is given: a state the file leaves
    // out falls back to 0 (no charges, no death time), whatever a template said.
    std::set<std::string> ownParams, templateParams;
    bool paramsSeen = false;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        if (!seen.insert(chain[i]).second)
        {
            def.problems.push_back("the template chain returns to " + chain[i]);
            break;
        }
        pugi::xml_document doc;
        if (!readContent(chain[i], doc))
        {
            def.problems.push_back("cannot read " + chain[i]);
            break;
        }
        const pugi::xml_node root = doc.document_element();
        for (const pugi::xml_attribute a : root.attributes())
        {
            if (!knownUnitKeys().count(a.name()))
                def.problems.push_back(chain[i] + ": unknown unit key [" + a.name() + "]");
            def.attributes.emplace(a.name(), a.value());
        }
        for (const pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element && !knownUnitElements().count(child.name()))
                def.problems.push_back(chain[i] + ": element <" + std::string(child.name()) +
                                       "> is read by nobody");
        const pugi::xml_node machine = root.child("machine_unit");
        if (startState.empty() && machine.attribute("start_state"))
            startState = machine.attribute("start_state").as_string();
        for (const pugi::xml_node row : machine.child("transitions").children())
        {
            const pugi::xml_attribute event = row.first_attribute();
            if (row.type() == pugi::node_element && event)
                def.transitions[row.name()].emplace(event.name(), event.value());
        }
        if (const pugi::xml_node params = machine.child("params"))
        {
            for (const pugi::xml_node p : params.children())
                if (p.type() == pugi::node_element)
                    (paramsSeen ? templateParams : ownParams).insert(p.name());
            paramsSeen = true;
        }
        if (root.child("extraproperties")) def.hasExtraProperties = true;
        if (root.attribute("template")) chain.push_back(root.attribute("template").as_string());
    }
    if (!startState.empty()) def.startState = startState;
    for (const std::string& name : templateParams)
        if (!ownParams.count(name))
            def.problems.push_back(file + ": machine params leave out <" + name +
                                   "> of the template (it becomes 0)");
    return def;
}

// Every unit definition below ini/units (templates included), as paths relative to the content root.
std::vector<std::string> allUnitFiles()
{
    std::vector<std::string> files;
    const fs::path root = fs::path(TD_CONTENT_DIR) / "ini" / "units";
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(fs::relative(entry.path(), TD_CONTENT_DIR).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

class SampleContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt())
            GTEST_SKIP()
                << "needs the generated placeholder art (the battle backgrounds give the map its size)";
        _sandbox = std::make_unique<scenetest::SceneSandbox>();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile)) << "ini/config.xml";
        resetIsometricValue();
        // The start-up booking of the game's classes (heroes, home base, battle events, unit builders).
        registration();
        _sandbox->sandbox.loadTables();
        _sandbox->sandbox.seed(20240917);
    }

    void TearDown() override { _sandbox.reset(); }

    struct Battle
    {
        IntrusivePtr<GameBoard> board;
        IntrusivePtr<GameLayer> layer;
    };

    // A board and its layer with the level loaded, running in a scene of its own, with the atlases the
    // loading screen would have registered.
    static Battle start(int level, GameMode mode)
    {
        battletest::registerGameAtlases();
        Battle battle;
        battle.board = make_intrusive<GameBoard>();
        battle.layer = GameLayer::create(nullptr, battle.board);
        battle.board->setLayer(battle.layer);
        battle.board->loadLevel(level, mode);
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(battle.layer);
        eng::Director::getInstance()->runWithScene(scene);
        return battle;
    }

    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }

    std::unique_ptr<scenetest::SceneSandbox> _sandbox;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TEST_F(SampleContentTest, EveryLevelLoadsInEveryModeWithoutContentErrors)
{
    for (const LevelCase& c : kLevels)
    {
        SCOPED_TRACE(std::string(c.file) + " " + modeName(c.mode));
        pugi::xml_document doc;
        ASSERT_TRUE(readContent(std::string("ini/maps/") + c.file, doc));
        const pugi::xml_node root = doc.document_element();
        size_t waves = 0;
        for (const pugi::xml_node wave : root.child(wavesSection(c.mode)).children("wave"))
            if (!wave.attribute("dev").as_bool(false)) ++waves;
        size_t routes = 0, places = 0;
        for (const pugi::xml_node route : root.child("routes").children())
            routes += route.type() == pugi::node_element;
        for (const pugi::xml_node place : root.child("towerplaces").children())
            places += place.type() == pugi::node_element;
        ASSERT_GT(waves, 0u) << "a mode without waves never ends";
        ASSERT_TRUE(root.child(paramsSection(c.mode)) || c.mode == GameMode::online);
        // Modes 2 to 4 take the wave button's countdown from "hard".
        EXPECT_TRUE(root.child("hard").attribute("wave_cooldown")) << "no hard/wave_cooldown";

        mlUnitInfo::shared()->clear();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        eng::messageBoxes().clear();
        eng::LogCapture log;
        {
            Battle battle = start(c.index, c.mode);
            GameBoard& board = *battle.board;
            step(2);
            EXPECT_EQ(board.getCreepsRoutes().size(), routes);
            EXPECT_EQ(battle.layer->getTowerPlaces().size(), places);
            EXPECT_EQ(board.getWaveGenerator().getWavesCount(), waves);
            EXPECT_EQ(board.getMapSize().width, 1024.f);
            EXPECT_EQ(board.getMapSize().height, 768.f);
            EXPECT_EQ(board.getHeroes().empty(), !c.heroes);
            const pugi::xml_node params = root.child(paramsSection(c.mode));
            EXPECT_EQ(ScoreCounter::shared()->getMoney(ScoreId::lives),
                      params.attribute("healths").as_int(-1));
            bool base = false;
            for (const auto& unit : board.getUnits(1))
                base = base || unit->getName() == "homebase";
            EXPECT_EQ(base, c.homebase);
            // Hard mode of the last level takes the spike layer away.
            const std::string exclude = params.attribute("exclude").as_string();
            EXPECT_EQ(board.getExcludedTowers().size(), exclude.empty() ? 0u : 1u);
            if (c.index == 4 && c.mode == GameMode::hard)
            {
                EXPECT_EQ(board.getExcludedTowers(), std::vector<std::string>{"spike"});
            }

            // The first wave is called, and its creeps walk on.
            battle.layer->startWave(nullptr, 0.f, 0.f);
            step(150);
            EXPECT_TRUE(board.isGameStarted());
            EXPECT_FALSE(board.getUnits(0).empty()) << "no creep of the first wave is on the road after 5 s";
        }
        const std::vector<std::string> errors = contentErrors(log);
        EXPECT_TRUE(errors.empty()) << "content errors:" << joinLines(errors);
        EXPECT_TRUE(eng::messageBoxes().empty()) << eng::messageBoxes().front().text;
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}

// Every creep of every wave walks a route of its own layer (the board compares layer and route type exactly),
// and every wave has the defaults a creep falls back to.
TEST_F(SampleContentTest, EveryWaveCreepHasARouteOfItsLayer)
{
    for (const LevelCase& c : kLevels)
    {
        SCOPED_TRACE(std::string(c.file) + " " + modeName(c.mode));
        pugi::xml_document doc;
        ASSERT_TRUE(readContent(std::string("ini/maps/") + c.file, doc));
        const pugi::xml_node root = doc.document_element();
        std::map<int, int> routeTypes;
        for (const pugi::xml_node route : root.child("routes").children())
            if (route.type() == pugi::node_element && !route.attribute("onlyforhero").as_bool(false))
                routeTypes[route.attribute("name").as_int(0)] =
                    strToUnitLayer(route.attribute("type").as_string());
        // Route indices are positions among the routes: they must count from 0 without a gap.
        int expected = 0;
        for (const auto& [index, type] : routeTypes)
            EXPECT_EQ(index, expected++) << "route indices are not 0, 1, 2, ...";

        for (const pugi::xml_node wave : root.child(wavesSection(c.mode)).children("wave"))
        {
            const std::string dname = wave.attribute("defaultname").as_string();
            EXPECT_FALSE(dname.empty());
            EXPECT_GT(wave.attribute("defaulthealthrate").as_float(0.f), 0.f);
            EXPECT_GT(wave.attribute("defaultscore").as_float(0.f), 0.f);
            EXPECT_GT(wave.attribute("defaultdelay").as_float(0.f), 0.f);
            std::vector<std::pair<std::string, int>> creeps;
            const int droute = wave.attribute("defaultrouteindex").as_int(0);
            if (wave.attribute("count").as_int(0) > 0)
                creeps.emplace_back(dname, droute);
            else
                for (const pugi::xml_node creep : wave.children())
                    if (creep.type() == pugi::node_element)
                    {
                        const std::string name = creep.attribute("name").as_string();
                        const int route = creep.attribute("routeindex").as_int(0);
                        creeps.emplace_back(name.empty() ? dname : name, route == 0 ? droute : route);
                    }
            EXPECT_FALSE(creeps.empty());
            for (const auto& [name, route] : creeps)
            {
                SCOPED_TRACE(name + " on route " + toStr(route));
                ASSERT_TRUE(mlUnitInfo::shared()->isUnitExist(name));
                const mlUnitInfo::Info& info = mlUnitInfo::shared()->info(name);
                EXPECT_EQ(info.type, static_cast<int>(UnitType::creep));
                ASSERT_TRUE(routeTypes.count(route)) << "no such route";
                EXPECT_EQ(routeTypes[route], info.layer) << "the creep's layer is not the route's type";
            }
        }
    }
}

// The places, base points and routes fit the 1024 x 768 board: targets count only 30 inside its edges, heroes
// enter at a base point that lies on a road, places do not overlap (each is hit within 50) and every place
// reaches the road with a range of 130.
TEST_F(SampleContentTest, MapGeometryFitsTheBoard)
{
    const float k = Config::shared()->get<float>("isometricValue");
    ASSERT_GT(k, 0.f);
    for (const char* file :
         {"map0.xml", "map1.xml", "map2.xml", "map3.xml", "map4.xml", "map5.xml", "online_0.xml"})
    {
        SCOPED_TRACE(file);
        pugi::xml_document doc;
        ASSERT_TRUE(readContent(std::string("ini/maps/") + file, doc));
        const pugi::xml_node root = doc.document_element();
        std::vector<std::vector<eng::Vec2>> lanes;
        for (const pugi::xml_node route : root.child("routes").children())
        {
            if (route.type() != pugi::node_element) continue;
            for (const char* lane : {"main", "left", "right"})
            {
                std::vector<eng::Vec2> points;
                for (const pugi::xml_node p : route.child(lane).children())
                    points.emplace_back(p.attribute("x").as_float(), p.attribute("y").as_float());
                EXPECT_GE(points.size(), 2u) << lane;
                // Lanes start and end off the target area, so a creep is shot only on the visible road.
                if (points.size() >= 2 &&
                    std::string(route.attribute("onlyforhero").as_string("no")) != "yes")
                {
                    auto inside = [](const eng::Vec2& p)
                    { return p.x > 30 && p.y > 30 && p.x < 994 && p.y < 738; };
                    EXPECT_TRUE(!inside(points.front()) || !inside(points.back()));
                }
                if (std::string(lane) == "main") lanes.push_back(points);
            }
        }
        auto roadDistance = [&lanes](const eng::Vec2& p)
        {
            float best = 1e9f;
            for (const auto& lane : lanes)
                for (size_t i = 1; i < lane.size(); ++i)
                    best = std::min(best, distanse_pointToLineSegment(lane[i - 1], lane[i], p));
            return best;
        };
        std::vector<eng::Vec2> places;
        for (const pugi::xml_node place : root.child("towerplaces").children())
        {
            const eng::Vec2 p(place.attribute("x").as_float(), place.attribute("y").as_float());
            SCOPED_TRACE("place " + toStr(p.x) + "x" + toStr(p.y));
            EXPECT_TRUE(place.attribute("active")) << "active defaults to no: write it";
            EXPECT_TRUE(p.x > 40 && p.y > 40 && p.x < 984 && p.y < 728);
            for (const eng::Vec2& other : places)
                EXPECT_GE(p.distance(other), 100.f) << "overlaps another place";
            // The nearest point of any main lane within an isometric range of 130.
            bool reaches = false;
            for (const auto& lane : lanes)
                for (size_t i = 1; i < lane.size() && !reaches; ++i)
                    for (int s = 0; s <= 20 && !reaches; ++s)
                        reaches = checkRadiusByEllipse(p, lane[i - 1] + (lane[i] - lane[i - 1]) * (s / 20.f),
                                                       130.f, k);
            EXPECT_TRUE(reaches) << "no road within reach";
            places.push_back(p);
        }
        EXPECT_GE(places.size(), 5u);
        int basePoints = 0;
        for (const pugi::xml_node decor : root.child("decorations").children("base_point"))
        {
            ++basePoints;
            const eng::Vec2 p(decor.attribute("x").as_float(), decor.attribute("y").as_float());
            EXPECT_LT(roadDistance(p), 50.f) << "the base point is not on a road";
        }
        if (std::string(file) != "map0.xml")
        {
            EXPECT_EQ(basePoints, 1) << "heroes need one base point";
        }
        for (const pugi::xml_node decor : root.child("decorations").children())
            EXPECT_TRUE(eng::FileUtils::getInstance()->isFileExist(std::string("ini/maps/animations/") +
                                                                   decor.name() + ".xml"))
                << decor.name();
    }
}

// Every unit definition: known keys only, a machine that can die and leave death, the creep keys the fading
// tints and overlays need, and for each kind the values without which it cannot work.
TEST_F(SampleContentTest, UnitDefinitionsAreComplete)
{
    const std::vector<std::string> files = allUnitFiles();
    ASSERT_GT(files.size(), 60u);
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file);
        const UnitDefinition def = readDefinition(file);
        EXPECT_TRUE(def.problems.empty()) << joinLines(def.problems);
        if (file.find("/templates/") != std::string::npos) continue;
        const std::string type = def.attributes.count("unittype") ? def.attributes.at("unittype") : "";
        EXPECT_FALSE(type.empty()) << "no unittype";
        EXPECT_TRUE(def.attributes.count("unitlayer") && !def.attributes.at("unitlayer").empty())
            << "an empty layer matches only 'any' routes";

        // Dying must end: "die" leads into death from the start state, and death leaves by "stop".
        auto target = [&def](const std::string& state, const std::string& event)
        {
            auto s = def.transitions.find(state);
            if (s == def.transitions.end()) return std::string();
            auto e = s->second.find(event);
            return e == s->second.end() ? std::string() : e->second;
        };
        if (type != "airbomb")
        {
            EXPECT_EQ(target(def.startState, "die"), "death") << "from " << def.startState;
            EXPECT_FALSE(target("death", "stop").empty()) << "death never ends";
        }
        if (type == "creep")
        {
            for (const char* key : {"color_fire", "color_ice", "color_electro"})
                EXPECT_TRUE(def.attributes.count(key)) << key << ": absent pulses the creep to black";
            EXPECT_TRUE(def.hasExtraProperties);
            EXPECT_GT(std::atof(def.attributes.count("health") ? def.attributes.at("health").c_str() : "0"),
                      0.0);
            EXPECT_GT(
                std::atof(def.attributes.count("velocity") ? def.attributes.at("velocity").c_str() : "0"),
                0.0);
            EXPECT_EQ(target("sleep", "move"), "move");
            EXPECT_EQ(target("move", "stop"), "stop");
        }
        if (type == "unstoppable")
        {
            EXPECT_EQ(target("sleep", "move"), "move") << "an unstoppable unit walks only after on_move";
        }
        if (type == "hero")
        {
            EXPECT_FALSE(target("death", "stop").empty());
        }
        if (def.attributes.count("linetrap"))
        {
            EXPECT_GT(std::atof(def.attributes.count("linetrap_segment_size")
                                    ? def.attributes.at("linetrap_segment_size").c_str()
                                    : "0"),
                      0.0);
        }
        for (const char* key : {"bullet", "linetrap"})
            if (def.attributes.count(key))
            {
                EXPECT_TRUE(eng::FileUtils::getInstance()->isFileExist(def.attributes.at(key))) << key;
            }
        if (file.find("/bullets/") != std::string::npos)
        {
            EXPECT_EQ(target("readyfire", "die"), "death") << "a bullet that cannot die never hits";
            EXPECT_EQ(def.attributes.count("steering") ? def.attributes.at("steering") : "", "yes");
            if (def.attributes.count("sectorangle"))
            {
                EXPECT_EQ(def.attributes.at("sectorangle"), "360");
            }
        }
    }
}

// Everything the content names builds: the towers of the table at every level, every creep of every wave and
// every unit that events and skills drop, the bullets, the heroes, the home base.
TEST_F(SampleContentTest, EveryNamedUnitBuilds)
{
    eng::LogCapture log;
    Battle battle = start(1, GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);

    // Towers: three levels each, named after the tower, with a range and a rate of fire.
    const auto& towers = mlTowersInfo::shared()->getTowers();
    EXPECT_EQ(towers.size(), 8u);
    IntrusivePtr<Unit> aTower;
    for (const auto& [name, info] : towers)
    {
        SCOPED_TRACE(name);
        for (unsigned level = 1; level <= 3; ++level)
        {
            SCOPED_TRACE(level);
            IntrusivePtr<Unit> tower = board.buildTower(name, level, nullptr);
            ASSERT_TRUE(tower);
            EXPECT_EQ(tower->getName(), name) << "the laboratory looks the tower up by its node name";
            EXPECT_EQ(tower->getType(), UnitType::tower);
            EXPECT_GT(tower->getRadius(), 0.f);
            EXPECT_GT(mlTowersInfo::shared()->get_dmg(name, level), 0);
            EXPECT_GT(mlTowersInfo::shared()->getCost(name, level), 0u);
            EXPECT_LT(mlTowersInfo::shared()->getCost(name, level), 999u);
            if (level == 1)
            {
                EXPECT_EQ(tower->getMaxLevel(), 3u);
            }
            aTower = tower;
        }
        EXPECT_GT(mlTowersInfo::shared()->get_dmg(name, 3), mlTowersInfo::shared()->get_dmg(name, 1))
            << "level 3 hits no harder than level 1";
    }

    // Creeps: every name of every wave of every level and of the events that spawn creeps.
    std::set<std::string> creeps = {"spawnling"};
    for (const char* file :
         {"map0.xml", "map1.xml", "map2.xml", "map3.xml", "map4.xml", "map5.xml", "online_0.xml"})
    {
        pugi::xml_document doc;
        ASSERT_TRUE(readContent(std::string("ini/maps/") + file, doc));
        for (const char* section : {"waves", "waves_hard", "waves_survival"})
            for (const pugi::xml_node wave : doc.document_element().child(section).children("wave"))
            {
                creeps.insert(wave.attribute("defaultname").as_string());
                for (const pugi::xml_node creep : wave.children())
                    if (creep.attribute("name")) creeps.insert(creep.attribute("name").as_string());
            }
    }
    EXPECT_GE(creeps.size(), 16u);
    IntrusivePtr<Unit> aCreep;
    for (const std::string& name : creeps)
    {
        SCOPED_TRACE(name);
        IntrusivePtr<Unit> creep = board.buildCreep(name);
        ASSERT_TRUE(creep);
        EXPECT_EQ(creep->getName(), name);
        EXPECT_EQ(creep->getType(), UnitType::creep);
        EXPECT_GT(creep->getHealth(), 0.f);
        EXPECT_GT(creep->getLifeCost(), 0);
        EXPECT_EQ(creep->getUnitLayer(), mlUnitInfo::shared()->info(name).layer);
        if (name == "soldier") aCreep = creep;
    }
    ASSERT_TRUE(aCreep && aTower);

    // The player's units: troops, air strikes, skill units, bonus items, the bulldozer, by the types the
    // board builds them with.
    const std::map<std::string, UnitType> ownUnits = {
        {"desant", UnitType::desant},          {"reinforcement", UnitType::desant},
        {"hero1_guards", UnitType::desant},    {"airplane_earth", UnitType::airbomb},
        {"airplane_water", UnitType::airbomb}, {"hero2_meteor", UnitType::airbomb},
        {"hero3_totem", UnitType::skill},      {"bulldozer", UnitType::unstoppable},
        {"bonus_mine", UnitType::skill},       {"bonus_freeze", UnitType::skill},
        {"bonus_nuke", UnitType::skill},       {"bonus_bulldozer", UnitType::skill},
        {"bonus_reinforce", UnitType::skill},  {"homebase", UnitType::other},
    };
    // A point on the lower road of level 2, where skills and items may be dropped.
    const eng::Vec2 road(200.f, 620.f);
    for (const auto& [name, type] : ownUnits)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(mlUnitInfo::shared()->isUnitExist(name));
        EXPECT_EQ(mlUnitInfo::shared()->info(name).type, static_cast<int>(type));
        EXPECT_EQ(mlUnitInfo::shared()->info(name).layer == kUnitLayerSea, name == "airplane_water");
        if (name == "homebase" || name == "airplane_water") continue;
        IntrusivePtr<Unit> unit = name.rfind("bonus_", 0) == 0
                                      ? board.createBonusItem(road, name)
                                      : board.createActiveSkillUnit(name, road, 10.f, 1);
        ASSERT_TRUE(unit) << "not created on the road";
        EXPECT_EQ(unit->getType(), type);
        EXPECT_GT(unit->getCurrentHealth(), 0.f);
    }
    // The spike layer's trap, laid as its shot lays it.
    IntrusivePtr<Unit> trap = Linetrap::create(&board, "ini/units/traps/spike_trap.xml", aTower);
    ASSERT_TRUE(trap);
    EXPECT_GT(trap->getRadius(), 0.f);
    EXPECT_EQ(trap->getMaxTargets(), 3);

    // Bullets fired by the towers and the ranger.
    for (const char* file : {"ini/units/bullets/gun_bullet.xml", "ini/units/bullets/ackack_bullet.xml",
                             "ini/units/bullets/mortar_shell.xml", "ini/units/bullets/hero_arrow.xml"})
    {
        SCOPED_TRACE(file);
        IntrusivePtr<Bullet> bullet =
            Bullet::create(&board, file, aTower, aCreep, 0.f, eng::Vec2(100.f, 100.f));
        ASSERT_TRUE(bullet);
        EXPECT_GT(bullet->getMover().getDefaultVelocity() +
                      (bullet->getTrajectory() == Bullet::parabolic ? 1.f : 0.f),
                  0.f);
        EXPECT_GT(bullet->getRadius(), 0.f);
        EXPECT_TRUE(bullet->getSteering());
        bullet->clear();
    }

    // Heroes, one per entry of the hero table.
    for (unsigned i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        IntrusivePtr<Unit> hero = board.createHero(i, eng::Vec2(660.f, 415.f), -1, {});
        ASSERT_TRUE(hero);
        EXPECT_EQ(hero->getName(), "hero" + toStr(i + 1));
        EXPECT_EQ(hero->getType(), UnitType::hero);
        EXPECT_GT(hero->getHealth(), 0.f);
        EXPECT_GT(hero->getRadius(), 0.f);
    }
    board.clear();
    const std::vector<std::string> errors = contentErrors(log);
    EXPECT_TRUE(errors.empty()) << "content errors:" << joinLines(errors);
}

// The tables the battle and the map read: skills for every button and hero skill level, starter bonus items
// with their units, and a level entry with its map for every index that can be launched, with a bet for the
// arena.
TEST_F(SampleContentTest, BattleTablesCoverTheContent)
{
    pugi::xml_document skills;
    ASSERT_TRUE(readContent("ini/skills.xml", skills));
    EXPECT_GT(skills.document_element().attribute("distance_to_road").as_float(0.f), 0.f);
    auto levels = [&skills](const char* name)
    {
        size_t n = 0;
        for (const pugi::xml_node l : skills.document_element().child(name).children())
            n += l.type() == pugi::node_element;
        return n;
    };
    for (const char* name : {"desant", "airplane", "airplane_earth", "airplane_water", "lootpicker"})
        EXPECT_GE(levels(name), 1u) << name;
    EXPECT_GT(skills.document_element().child("desant").first_child().attribute("cooldown").as_float(0.f),
              0.f);
    // A hero skill button reads the level at the index of the skill level (0 to 3).
    for (const char* name : {"hero1_guards", "hero1_warcry", "hero2_meteor", "hero3_totem"})
    {
        EXPECT_EQ(levels(name), 4u) << name;
        EXPECT_TRUE(name == std::string("hero1_warcry") || mlUnitInfo::shared()->isUnitExist(name)) << name;
    }

    pugi::xml_document items;
    ASSERT_TRUE(readContent("ini/bonusitems.xml", items));
    std::set<int> slots;
    for (const pugi::xml_node item : items.document_element().children())
    {
        if (item.type() != pugi::node_element) continue;
        SCOPED_TRACE(item.name());
        EXPECT_TRUE(mlUnitInfo::shared()->isUnitExist(item.name()));
        EXPECT_TRUE(item.attribute("initcount"));
        EXPECT_GT(item.attribute("cost").as_int(0), 0);
        slots.insert(item.attribute("default").as_int(0));
    }
    EXPECT_EQ(slots, (std::set<int>{1, 2, 3, 4, 5}));

    pugi::xml_document table;
    ASSERT_TRUE(readContent("ini/levels.xml", table));
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const pugi::xml_node level = table.document_element().child(("level_" + toStr(i + 1)).c_str());
        EXPECT_TRUE(level);
        EXPECT_GT(level.attribute("star1").as_int(0), 0);
        EXPECT_TRUE(eng::FileUtils::getInstance()->isFileExist("ini/maps/map" + toStr(i) + ".xml"));
    }
    EXPECT_FALSE(table.document_element().child("level_7")) << "no map for a seventh level";
    EXPECT_TRUE(table.document_element().child("multiplayer_bets").child("bet"));

    pugi::xml_document params;
    ASSERT_TRUE(readContent("ini/gameparams.xml", params));
    EXPECT_GT(params.document_element()
                  .find_child_by_attribute("name", "max_score_for_start_wave")
                  .attribute("value")
                  .as_int(0),
              0);
}

// A tower's laboratory level is the level it may reach in battle, so the laboratory sells one level per level
// of the tower and no more: the table has a battle price and a laboratory price for each of its levels, its
// top laboratory level is the level its level files end at (within the laboratory's five), and a price past
// that is the table's "none" (999), never a level paid for nothing.
TEST_F(SampleContentTest, TheLaboratorySellsOneLevelPerLevelOfATower)
{
    Battle battle = start(1, GameMode::normal);
    mlTowersInfo* table = mlTowersInfo::shared();
    int highest = 0;
    for (const auto& [name, info] : table->getTowers())
    {
        SCOPED_TRACE(name);
        IntrusivePtr<Unit> tower = battle.board->buildTower(name, 1, nullptr);
        ASSERT_TRUE(tower);
        const int levels = static_cast<int>(tower->getMaxLevel());
        ASSERT_GE(levels, 1);
        EXPECT_LE(levels, mlTowersInfo::kLaboratoryMaxLevel);
        EXPECT_EQ(static_cast<int>(info.cost.size()), levels) << "a battle price per level";
        EXPECT_EQ(static_cast<int>(info.costLab.size()), levels) << "a laboratory price per level";
        EXPECT_EQ(table->getLaboratoryTopLevel(name), levels);
        EXPECT_EQ(laboratory::topLevel(name), levels);
        for (int level = 2; level <= levels; ++level)
            EXPECT_GT(table->getCostLab(name, static_cast<unsigned>(level)),
                      table->getCostLab(name, static_cast<unsigned>(level - 1)))
                << "level " << level << " costs more than the one before";
        EXPECT_EQ(table->getCostLab(name, static_cast<unsigned>(levels + 1)), 999u);
        highest = std::max(highest, levels);
    }
    EXPECT_EQ(static_cast<int>(table->getLaboratoryUpgrade().size()), highest)
        << "laboratory_upgrade has a value per laboratory level";
}

// The campaign's gold against the laboratory's prices: a new player can raise a tower in the laboratory after
// the first win whatever its stars, the rewards grow from level to level and with the stars, and a first pass
// at two stars a level pays for the towers the later maps need. Every start fits a full fuel tank.
TEST_F(SampleContentTest, CampaignGoldPaysForTheLaboratory)
{
    eng::LogCapture log;
    LevelParams* params = LevelParams::shared();
    params->reload();
    EXPECT_TRUE(contentErrors(log).empty()) << joinLines(contentErrors(log));
    ASSERT_EQ(params->getLevelsCount(), 6);
    constexpr int kCampaign = 5; // the sixth is the survival map

    mlTowersInfo* towers = mlTowersInfo::shared();
    std::list<std::string> names;
    towers->fetch(names);
    ASSERT_FALSE(names.empty());
    unsigned second = 0;
    unsigned third = 0;
    for (const std::string& name : names)
    {
        second = std::max(second, towers->getCostLab(name, 2));
        third = std::max(third, towers->getCostLab(name, 3));
    }
    const int start = params->getFirstLaunchGold();
    EXPECT_GT(start, 0);
    EXPECT_LT(start, static_cast<int>(second)) << "the laboratory is earned, not given";
    EXPECT_GE(start + params->getAwardGold(0, 1, 1), static_cast<int>(second))
        << "after a one-star first win";

    int twoStarPass = start;
    for (int level = 0; level < kCampaign; ++level)
    {
        SCOPED_TRACE(level);
        for (int stars = 1; stars < 3; ++stars)
            EXPECT_LT(params->getAwardGold(level, stars, 1), params->getAwardGold(level, stars + 1, 1));
        for (int stars = 1; level > 0 && stars <= 3; ++stars)
            EXPECT_GT(params->getAwardGold(level, stars, 1), params->getAwardGold(level - 1, stars, 1));
        EXPECT_GT(params->getAwardGold(level, 1, 2), params->getAwardGold(level, 3, 1)) << "hard pays more";
        EXPECT_GT(params->getTickets(level, 1), 0);
        twoStarPass += params->getAwardGold(level, 2, 1);
    }
    EXPECT_GE(twoStarPass, static_cast<int>(2 * second + third))
        << "two towers at the second laboratory level and one at the third";

    pugi::xml_document fuel;
    ASSERT_TRUE(readContent("ini/fuel.xml", fuel));
    const int tank = fuel.document_element().child("max").attribute("value").as_int(0);
    for (int level = 0; level < params->getLevelsCount(); ++level)
        for (int mode : {1, 2, 3})
        {
            if (mode == 3 && level < kCampaign) continue;
            if (mode != 3 && level >= kCampaign) continue;
            SCOPED_TRACE(std::to_string(level) + " mode " + std::to_string(mode));
            int currency = 0;
            int price = 0;
            params->getPayForLevel(level, mode, currency, price);
            EXPECT_EQ(currency, static_cast<int>(ScoreId::fuel));
            EXPECT_GE(price, 1);
            EXPECT_LE(price, tank);
        }
    EXPECT_TRUE(eng::messageBoxes().empty());
}

// The first level with a fresh player (level-1 towers only: the laboratory has not raised any limit yet): a
// player that calls the first wave at once, builds random unlocked towers on random free places whenever the
// money allows and tries to upgrade random towers when no place is left wins with stars to spare, whatever
// the seed.
TEST_F(SampleContentTest, FirstLevelIsWonByARandomBuilder)
{
    mlTowersInfo::shared()->checkAvailabledTowers();
    std::vector<std::string> unlocked;
    for (const auto& [name, info] : mlTowersInfo::shared()->getTowers())
        if (UserData::shared()->tower_upgradeLevel(name) >= 1) unlocked.push_back(name);
    ASSERT_GE(unlocked.size(), 2u) << "the first level needs a choice of towers";

    for (long seed : {11L, 2024L, 77777L})
    {
        SCOPED_TRACE(seed);
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlTowersInfo::shared()->checkAvailabledTowers();
        srand48(seed);
        eng::LogCapture log;
        Battle battle = start(0, GameMode::normal);
        GameBoard& board = *battle.board;
        step(1);
        auto arrows = battle.layer->getDecorations("arrow");
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_TRUE(arrows.front()->isVisible());
        battle.layer->startWave(nullptr, 0.f, 0.f);
        step(1);
        EXPECT_FALSE(arrows.front()->isVisible()) << "the level event of wave 1 hides the entry arrow";

        std::vector<IntrusivePtr<Unit>> built;
        int frames = 0;
        const int kMaxFrames = 30 * 60 * 12;
        // A lost battle would stop at the second-chance offer; it counts as the end.
        while (!board.isGameFinished() && !battle.layer->isShowPopup() && frames < kMaxFrames)
        {
            ++frames;
            step(1);
            if (frames % 15 != 0) continue;
            const int money = ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
            std::vector<TowerPlace*> free;
            for (const auto& place : battle.layer->getTowerPlaces())
                if (place->getActive()) free.push_back(place.ptr());
            if (!free.empty())
            {
                const std::string& name = unlocked[static_cast<size_t>(lrand48()) % unlocked.size()];
                if (money >= static_cast<int>(mlTowersInfo::shared()->getCost(name, 1)))
                {
                    TowerPlace* place = free[static_cast<size_t>(lrand48()) % free.size()];
                    IntrusivePtr<Unit> tower = board.createTower(name, place, true);
                    EXPECT_TRUE(tower) << name;
                    if (tower) built.push_back(tower);
                }
            }
            else if (!built.empty())
            {
                const size_t i = static_cast<size_t>(lrand48()) % built.size();
                if (IntrusivePtr<Unit> upgraded = board.upgradeTower(built[i], false, true))
                    built[i] = upgraded;
            }
        }
        ASSERT_FALSE(battle.layer->isShowPopup()) << "the battle was lost";
        ASSERT_TRUE(board.isGameFinished()) << "the battle did not end in " << frames << " frames";
        const FinishLevelParams& result = board.getFinishParams();
        EXPECT_GT(result.livesLeft, 0);
        EXPECT_GE(result.stars, 2) << "lives left " << result.livesLeft;
        EXPECT_EQ(result.wavesFinished, 4);
        EXPECT_GE(built.size(), 4u);
        const std::vector<std::string> errors = contentErrors(log);
        EXPECT_TRUE(errors.empty()) << "content errors:" << joinLines(errors);
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
}
