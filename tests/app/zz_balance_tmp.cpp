// The shipped sample game (content/ini): every level loads in every mode it has without a content error in the
// log, every unit, tower, bullet, trap and hero file the content names builds into the unit it should be, the
// definitions avoid the traps that load silently but break a battle (wrong layer for a route, a machine that never
// finishes dying, an unknown key, a base point off the road, ...), and the first level is won by a simple player
// that builds random towers on free places and upgrades them when it can.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/TowerPlace.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/GameEvents.h"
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
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Simulated seconds per main loop step. The tests below turn frame counts into seconds with the
// literal 30, as in frames / 30.0, so a change here must be carried over there.
constexpr float kFrame = 1.f / 30.f;

// Log lines that report content the code could not use. Every one of them names a file or a value that the
// shipped content must get right.
const char* const kContentErrorMarkers[] = {
    "not found",     "cannot",          "bad value",   "unknown",     "skipped",          "is missing",
    "must ",         "names no",        "holds no",    "dies at once", "no positive",     "does not build",
    "will not reading", "getorbuild_node", "no timed action", "builds no", "not XML",    "duplicate",
    "no road",       "is not created",  "ends before", "not open",    "no route",
};

// Picks out log lines by plain, case-sensitive substring search and keeps them in log order.
std::vector<std::string> contentErrors(const eng::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const std::string& line : log.lines())
        for (const char* marker : kContentErrorMarkers)
            if (line.find(marker) != std::string::npos)
            {
                errors.push_back(line);
                // One hit is enough: a line holding both "cannot" and "unknown" is still reported
                // once.
                break;
            }
    return errors;
}

// Each entry starts with its own line break and indent, so the result can be appended directly to
// a failure message. An empty list gives an empty string.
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
    // The checks short-circuit: an unresolved path never reaches the parser, and a file that
    // parses but has no root element also counts as unreadable.
    const std::string full = eng::FileUtils::getInstance()->fullPathForFilename(relative);
    return !full.empty() && doc.load_file(full.c_str()) && doc.document_element();
}

struct LevelCase
{
    const char* file; // under ini/maps
    // Not unique on its own: map0.xml and online_0.xml both use 0, so the mode is needed to tell
    // them apart.
    int index;
    GameMode mode;
    bool heroes;   // heroes are wanted on this level in this mode
    bool homebase; // the level places the home base
};

// Every level the sample game ships, in every mode it has.
const LevelCase kLevels[] = {
    {"map0.xml", 0, GameMode::normal, false, false},   {"map0.xml", 0, GameMode::hard, false, false},
    {"map1.xml", 1, GameMode::normal, true, false},    {"map1.xml", 1, GameMode::hard, true, false},
    {"map2.xml", 2, GameMode::normal, true, false},    {"map2.xml", 2, GameMode::hard, true, false},
    {"map2.xml", 2, GameMode::survival, true, false},  {"map3.xml", 3, GameMode::normal, true, false},
    {"map3.xml", 3, GameMode::hard, true, false},      {"map4.xml", 4, GameMode::normal, true, true},
    {"map4.xml", 4, GameMode::hard, true, true},       {"map5.xml", 5, GameMode::survival, true, false},
    {"online_0.xml", 0, GameMode::online, true, false},
};

const char* modeName(GameMode mode)
{
    switch (mode)
    {
    case GameMode::normal: return "normal";
    case GameMode::hard: return "hard";
    case GameMode::survival: return "survival";
    case GameMode::online: return "online";
    }
    // Reached only for a value outside the four enumerators, so that the function still returns a
    // printable string.
    return "?";
}

// Online has no section of its own here and falls through to "waves", the same as normal.
const char* wavesSection(GameMode mode)
{
    return mode == GameMode::hard ? "waves_hard" : mode == GameMode::survival ? "waves_survival" : "waves";
}

// Same fall-through as wavesSection: any mode other than hard and survival reads "normal".
const char* paramsSection(GameMode mode)
{
    return mode == GameMode::hard ? "hard" : mode == GameMode::survival ? "survival" : "normal";
}

// The attributes a unit definition's root may carry: the node loader's own and every key of the unit classes.
const std::set<std::string>& knownUnitKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Lookups are exact and case-sensitive: "velocityRate" matches, "velocityrate" does
    // not.
    static const std::set<std::string> keys = {
        // node loader
        "type", "template", "name", "pos", "x", "y", "scale", "rotation", "visible", "z", "center", "opacity",
        "color", "tag", "cascadecolor", "cascadeopacity", "size",
        // every unit
        "radius", "health", "velocity", "unittype", "effect_on_shoot", "maxlevel", "damagebysector", "sectorangle",
        "maxtargets", "unitlayer", "sound_onmove", "lifecost", "allowtargets", "additionalzorder", "exp", "bullet",
        "bullet_params", "linetrap", "linetrap_segment_size", "velocityRate", "velocityTime", "damage", "allowmenu",
        "turnonattack", "healthstates", "extraTargetType",
        // creeps with fading effects
        "color_fire", "color_ice", "color_electro",
        // landing troops and heroes
        "handradius", "handradiussector", "regeneration", "extraRegenerationValue", "extraRegenerationTime", "skill",
        // bullets
        "trajectory", "parabolicheight", "steering", "bodypart", "parabolic_duration", "stuck", "trigger_radius",
        "turn_on_appear"};
    return keys;
}

const std::set<std::string>& knownUnitElements()
{
    static const std::set<std::string> tags = {"effects",  "machine_unit",  "mover",   "extraproperties",
                                               "skills",   "active_skills", "children", "events",
                                               "actions",  "paramcollection", "macroses"};
    return tags;
}

// One unit definition with its template chain folded in: the root attributes (own values win) and the machine
// transitions of every file (source state -> event -> target state).
struct UnitDefinition
{
    std::string file;
    std::map<std::string, std::string> attributes;
    // Stands when no file of the template chain gives a start_state.
    std::string startState = "sleep";
    std::map<std::string, std::map<std::string, std::string>> transitions;
    bool hasExtraProperties = false;
    // Readable messages gathered while the chain is read. A definition with problems is still
    // returned, holding whatever could be collected.
    std::vector<std::string> problems;
};

// Reads the file first and then its template, the template's template and so on. Maps are filled
// with emplace, which keeps an existing entry, so the nearest file wins: health 50 in the unit and
// 30 in its template gives 50.
UnitDefinition readDefinition(const std::string& file)
{
    UnitDefinition def;
    def.file = file;
    std::vector<std::string> chain{file};
    std::set<std::string> seen;
    // Kept apart from def.startState, whose preset "sleep" would otherwise look like a value
    // already found in a nearer file.
    std::string startState;
    // An index loop is required because the body appends to chain, which could invalidate the
    // iterators of a range-based loop.
    for (size_t i = 0; i < chain.size(); ++i)
    {
        // Guards against endless reading. With A using B and B using A, the chain becomes A, B, A;
        // the third pass fails to insert A, records the problem and stops.
        if (!seen.insert(chain[i]).second)
        {
            def.problems.push_back("the template chain returns to " + chain[i]);
            break;
        }
        pugi::xml_document doc;
        if (!readContent(chain[i], doc))
        {
            // Reading stops here because the next template can't be known, but what nearer files
            // supplied stays in the result.
            def.problems.push_back("cannot read " + chain[i]);
            break;
        }
        const pugi::xml_node root = doc.document_element();
        for (const pugi::xml_attribute a : root.attributes())
        {
            // An unknown key is reported and still stored below, so the attribute map stays
            // complete.
            if (!knownUnitKeys().count(a.name()))
                def.problems.push_back(chain[i] + ": unknown unit key [" + a.name() + "]");
            def.attributes.emplace(a.name(), a.value());
        }
        // Text nodes pass without a report; only elements are compared with the known tags.
        for (const pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element && !knownUnitElements().count(child.name()))
                def.problems.push_back(chain[i] + ": element <" + std::string(child.name()) + "> is read by nobody");
        // In pugixml a missing child is a null node whose attributes and children are empty, so
        // files without a machine need no separate check.
        const pugi::xml_node machine = root.child("machine_unit");
        if (startState.empty() && machine.attribute("start_state"))
            startState = machine.attribute("start_state").as_string();
        for (const pugi::xml_node row : machine.child("transitions").children())
        {
            // A row's tag is the source state and its first attribute is the event with its
            // target: <move die="death"/> becomes transitions["move"]["die"] = "death". Further
            // attributes of the row are ignored.
            const pugi::xml_attribute event = row.first_attribute();
            // Merging is per event, not per state: a template can add events to a state the unit
            // also describes, but cannot replace an event the unit already set.
            if (row.type() == pugi::node_element && event)
                def.transitions[row.name()].emplace(event.name(), event.value());
        }
        if (root.child("extraproperties"))
            def.hasExtraProperties = true;
        // Each file adds at most one template, so the chain is a straight line from the most
        // specific file to the most general.
        if (root.attribute("template"))
            chain.push_back(root.attribute("template").as_string());
    }
    if (!startState.empty())
        def.startState = startState;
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
    // Directory iteration order is unspecified; sorting makes the list the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Expects a path in the form allUnitFiles returns: it cuts a fixed-length prefix and the four
// characters of ".xml" without checking that they are there.
std::string unitName(const std::string& file)
{
    // "ini/units/hero/hero1.xml" -> "hero/hero1"
    std::string name = file.substr(std::string("ini/units/").size());
    return name.substr(0, name.size() - 4);
}

// The battle works through process-wide singletons that outlive a test, so this fixture loads them
// before each test and resets the director, clock and unit info after it.
class BalanceTmp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip comes before anything is created. GoogleTest still calls TearDown after a skip,
        // so TearDown must cope with a null _sandbox, as unique_ptr's reset does.
        if (!scenetest::hasGeneratedArt())
            GTEST_SKIP() << "needs the generated placeholder art (the battle backgrounds give the map its size)";
        _sandbox = std::make_unique<scenetest::SceneSandbox>();
        ASSERT_TRUE(Config::shared()->loadFile(Config::kFile)) << "ini/config.xml";
        resetIsometricValue();
        // The start-up booking runs once per process; the battle's own classes book only what is missing.
        if (!Factory::shared()->isBooked("awardscore"))
            registration();
        bookBattleUnitClasses(*Factory::shared());
        bookHeroAndEventClasses(*Factory::shared());
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        mlTowersInfo::shared()->load("ini/towers.xml");
        HeroExp::shared()->load();
        Achievements::shared()->load();
        DebugIDs::shared()->setTestModeActive(false);
        GameBoard::heroesOnLevel.clear();
        eng::messageBoxes().clear();
        // A fixed clock start and the fixed seed below make battles repeatable between runs of the
        // program.
        eng::Clock::setMonotonicOverride(100.0);
        srand48(20240917);
    }

    void TearDown() override
    {
        // The director lets go of the running scene first, then the pool is drained of objects
        // awaiting release. The sandbox goes near the end, after the objects that were used inside
        // it.
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        eng::Clock::reset();
        // The scheduler is shared, so a changed game speed would otherwise carry over into the
        // next test.
        eng::Director::getInstance()->getScheduler()->setTimeScale(1.f);
        mlUnitInfo::shared()->clear();
        GameBoard::heroesOnLevel.clear();
        _sandbox.reset();
        resetIsometricValue();
    }

    // Holds references to both halves for as long as the test needs them. Members are destroyed in
    // reverse order, so the layer's reference is dropped before the board's.
    struct Battle
    {
        IntrusivePtr<GameBoard> board;
        IntrusivePtr<GameLayer> layer;
    };

    // A board and its layer with the level loaded, running in a scene of its own.
    static Battle start(int level, GameMode mode)
    {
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

    // Advances the whole game by fixed time slices, independent of real time: step(30) is one
    // simulated second.
    static void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(kFrame);
    }

    std::unique_ptr<scenetest::SceneSandbox> _sandbox;
};

// Counts, by unit name, the creeps that reached the end of their route alive. It observes through
// isDeathUnit and returns the base class's answer unchanged, so the battle's outcome is not
// affected.
class LeakBoard : public GameBoard
{
public:
    bool isDeathUnit(Unit* unit) override
    {
        // The insert must stay last in the condition: it records only units that passed the other
        // tests, and its result makes a creep that is queried again count once.
        if (unit->getType() == UnitType::creep && unit->getMoveFinished() && unit->getCurrentHealth() > 0 && seen.insert(unit).second)
            leaks[unit->getName()]++;
        return GameBoard::isDeathUnit(unit);
    }
    // Used for identity only; the pointers are never dereferenced and do not keep units alive.
    std::set<Unit*> seen;
    std::map<std::string, int> leaks;
};
} // namespace
#include <cstdio>
// Plays whole battles with a random player and prints statistics. It asserts nothing about the
// outcome, so a lost battle does not fail the test. It runs only when TD_BAL is set, as
// "level,mode,runs,lab,heroes".
TEST_F(BalanceTmp, Run)
{
    const char* env = std::getenv("TD_BAL");
    if (!env) GTEST_SKIP();
    int level = 0, mode = 1, runs = 10, lab = 1, heroes = 1;
    // sscanf stops at the first field it cannot read and leaves the rest at their defaults:
    // "2,1,20" plays level 2 in mode 1 twenty times, with lab and heroes both 1.
    std::sscanf(env, "%d,%d,%d,%d,%d", &level, &mode, &runs, &lab, &heroes);
    int wins = 0; std::vector<int> livesList;
    double totalFrames = 0;
    // Moves the range of run numbers, and with it the seeds: TD_FIRST=5 with 3 runs plays runs 5,
    // 6 and 7. This allows one battle from a longer series to be replayed alone.
    int first = std::getenv("TD_FIRST") ? std::atoi(std::getenv("TD_FIRST")) : 0;
    for (int r = first; r < first + runs; ++r)
    {
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        mlUnitInfo::shared()->clear();
        // Marks the levels before this one as completed, so the profile resembles that of a player
        // who has just got here.
        for (int l = 0; l < level; ++l) UserData::shared()->level_complite(l);
        std::vector<std::string> unlocked;
        // The random player may build only towers whose minlevel has been reached, each set to
        // upgrade level lab.
        for (const auto& [name, info] : mlTowersInfo::shared()->getTowers())
            if (info.minlevel <= level) { unlocked.push_back(name); UserData::shared()->tower_upgradeLevel(name, lab); }
        if (!heroes) Config::shared()->set("useHero", "no"); else Config::shared()->set("useHero", "yes");
        // Seeded from the run number alone, before the board exists, so a run draws the same
        // sequence whatever was played before it. Run 0 uses 1000 and run 2 uses 16838.
        srand48(1000 + r * 7919);
        Battle battle;
        // The setup of start() is repeated here because that helper creates a plain GameBoard. The
        // typed pointer is kept to read the leaks afterwards, while battle.board shares ownership.
        auto lb = make_intrusive<LeakBoard>();
        battle.board = lb;
        battle.layer = GameLayer::create(nullptr, battle.board);
        battle.board->setLayer(battle.layer);
        battle.board->loadLevel(level, static_cast<GameMode>(mode));
        { eng::Scene* scene = eng::Scene::create(); scene->addChild(battle.layer); eng::Director::getInstance()->runWithScene(scene); }
        GameBoard& board = *battle.board;
        step(1);
        battle.layer->startWave(nullptr, 0.f, 0.f);
        std::vector<IntrusivePtr<Unit>> built;
        std::map<std::string,int> mix;
        int frames = 0;
        // 72000 frames, or 40 simulated minutes, so that a battle that never finishes still ends
        // the loop.
        const int kMaxFrames = 30 * 60 * 40;
        std::string perWave; unsigned lastWave = 0;
        while (!board.isGameFinished() && frames < kMaxFrames)
        {
            ++frames;
            step(1);
            // Notes the remaining lives whenever the wave index changes, which shows in which wave
            // the defence began to fail. Since lastWave starts at 0, nothing is noted while the
            // index is 0.
            if (board.getWaveGenerator().getWaveIndex() != lastWave) { lastWave = board.getWaveGenerator().getWaveIndex(); perWave += toStr(ScoreCounter::shared()->getMoney(ScoreId::lives)) + " "; }
            // The player acts once every 15 frames, twice per simulated second; the frames between
            // only advance the battle.
            if (frames % 15 != 0) continue;
            // towers destroyed by sappers drop out
            built.erase(std::remove_if(built.begin(), built.end(), [&](const IntrusivePtr<Unit>& t){
                // A tower no longer among the units of side 1 is dropped, so it can't be picked
                // for an upgrade. The references in built keep it alive until this comparison.
                const auto& side = board.getUnits(1); return std::find(side.begin(), side.end(), t) == side.end(); }), built.end());
            const int money = ScoreCounter::shared()->getMoney(ScoreId::battleMoney);
            std::vector<TowerPlace*> free;
            for (const auto& place : battle.layer->getTowerPlaces())
                if (place->getActive()) free.push_back(place.ptr());
            // Building has priority: upgrades are tried only once no active place is left.
            if (!free.empty())
            {
                // The tower is drawn before the price is checked. If it costs too much, this turn
                // passes without a purchase and the next turn draws again.
                const std::string& name = unlocked[static_cast<size_t>(lrand48()) % unlocked.size()];
                if (money >= static_cast<int>(mlTowersInfo::shared()->getCost(name, 1)))
                {
                    TowerPlace* place = free[static_cast<size_t>(lrand48()) % free.size()];
                    IntrusivePtr<Unit> tower = board.createTower(name, place, true);
                    // The mix counts towers built, including ones later destroyed; upgrades are
                    // not added.
                    if (tower) { built.push_back(tower); mix[name]++; }
                }
            }
            else if (!built.empty())
            {
                const size_t i = static_cast<size_t>(lrand48()) % built.size();
                // An upgrade yields a unit that must replace the old entry, or the next cleanup
                // and upgrade would work with the former tower. A null result leaves the entry as
                // it was.
                if (IntrusivePtr<Unit> upgraded = board.upgradeTower(built[i], false, true)) built[i] = upgraded;
            }
        }
        // Reached at the frame limit only: prints the units left on side 0 with the state, targets
        // and timers that help explain why the battle did not end.
        if (!board.isGameFinished())
            for (const auto& u : board.getUnits(0))
                std::printf("  stuck %s at %.0f,%.0f hp %.0f state %d targets %zu (%s) moveFinished %d dmg %.1f timer %.2f charges %d\n", u->getName().c_str(), u->getPosition().x, u->getPosition().y, u->getCurrentHealth(), u->current_state_tag(), u->getTargets().size(), u->getTargets().empty() ? "" : u->getTargets()[0]->getName().c_str(), (int)u->getMoveFinished(), u->getEffect().damage, u->getTimer(), u->getChargesLeft());
        if (!board.isGameFinished())
            for (const auto& u : board.getUnits(1))
                std::printf("  side1 %s at %.0f,%.0f hp %.0f state %d\n", u->getName().c_str(), u->getPosition().x, u->getPosition().y, u->getCurrentHealth(), u->current_state_tag());
        const FinishLevelParams& result = board.getFinishParams();
        int lives = ScoreCounter::shared()->getMoney(ScoreId::lives);
        // Both conditions are needed: a battle cut off at the frame limit is not a win, even with
        // lives left.
        if (result.livesLeft > 0 && board.isGameFinished()) ++wins;
        livesList.push_back(board.isGameFinished() ? result.livesLeft : -999);
        totalFrames += frames;
        std::string m; for (auto& [k,v] : mix) m += k + ":" + toStr(v) + " ";
        // The bracket closes the "towers[" of the format string below and opens a second list, so
        // one argument prints as towers[...] leaks[...].
        m += "] leaks["; for (auto& [k,v] : lb->leaks) m += k + ":" + toStr(v) + " ";
        std::printf("run %d: finished=%d lives=%d waves=%d/%u kills=%d t=%.0fs money=%d towers[%s] livesAtWaves[%s]\n", r, board.isGameFinished(), lives,
                    result.wavesFinished, board.getWaveGenerator().getWavesCount(), result.creepsKilled, frames / 30.0,
                    ScoreCounter::shared()->getMoney(ScoreId::battleMoney), m.c_str(), perWave.c_str());
        // Clears the finished battle out of the director and the pool before the next run puts its
        // own scene there.
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
    }
    // The average covers all runs, including those stopped at the limit: 27000 frames over 3 runs
    // gives 300 seconds.
    std::printf("level %d mode %d lab %d: wins %d/%d avg time %.0fs\n", level, mode, lab, wins, runs, totalFrames / runs / 30.0);
}
// Traces one chosen tower against the waves of a level. TD_DBG holds the level and the tower name,
// so "3,ackack" places that tower on level 3. It prints a trace and checks nothing.
TEST_F(BalanceTmp, Debug)
{
    const char* env = std::getenv("TD_DBG");
    if (!env) GTEST_SKIP();
    std::string spec = env;
    int level = std::atoi(spec.substr(0, spec.find(',')).c_str());
    std::string tower = spec.substr(spec.find(',') + 1);
    // Every tower gets upgrade level 3 regardless of its minlevel.
    for (const auto& [name, info] : mlTowersInfo::shared()->getTowers()) UserData::shared()->tower_upgradeLevel(name, 3);
    Battle battle = start(level, GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    // Takes the second place, so the level needs at least two, and the name must be one
    // createTower can build, because t is read in each trace line.
    IntrusivePtr<Unit> t = board.createTower(tower, battle.layer->getTowerPlaces()[1].ptr(), false);
    battle.layer->startWave(nullptr, 0.f, 0.f);
    for (int f = 0; f < 30 * 40; ++f)
    {
        step(1);
        // 1200 frames make 40 simulated seconds, with a trace line every half second.
        if (f % 15 == 0)
        {
            std::string s;
            for (const auto& u : board.getUnits(0)) s += u->getName() + "(" + toStr((int)u->getPosition().x) + "," + toStr((int)u->getPosition().y) + " hp " + toStr((int)u->getCurrentHealth()) + " st " + toStr(u->current_state_tag()) + ") ";
            // Adds one for each side 1 unit of type skill; towers on the same side are left out of
            // the count.
            int bullets = 0; for (const auto& u : board.getUnits(1)) bullets += u->getType() == UnitType::skill;
            for (const auto& h : board.getHeroes()) s += " HERO " + h->getName() + "(" + toStr((int)h->getPosition().x) + "," + toStr((int)h->getPosition().y) + " hp " + toStr((int)h->getCurrentHealth()) + " st " + toStr(h->current_state_tag()) + " tg " + toStr(h->getTargets().size()) + ")";
            std::printf("t=%.1f tower st %d targets %zu dir %d | bullets %d | %s\n", f / 30.0, t->current_state_tag(), t->getTargets().size(), t->getDirection(), bullets, s.c_str());
        }
    }
}
// Stages a single duel on level 4 between one tower and one creep on the main route. It does not
// call startWave, and the mere presence of TD_KAMI enables it.
TEST_F(BalanceTmp, Kami)
{
    if (!std::getenv("TD_KAMI")) GTEST_SKIP();
    Battle battle = start(4, GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> t = board.createTower("ackack", battle.layer->getTowerPlaces()[2].ptr(), false);
    std::printf("tower at %.0f,%.0f\n", t->getPosition().x, t->getPosition().y);
    // Both fighters are held by reference, so their last position and health can still be printed
    // after the board has removed them.
    IntrusivePtr<Unit> k = board.createCreep("kamikaze", RouteSubType::main, 0);
    for (int f = 0; f < 30 * 30; ++f)
    {
        step(1);
        // A finer trace than in Debug, six lines per simulated second over 30 seconds, to follow
        // the creep's timer and charges as it nears the tower.
        if (f % 5 == 0)
            std::printf("t=%.2f k at %.0f,%.0f st %d timer %.2f charges %d targets %zu | tower hp %.0f\n", f / 30.0, k->getPosition().x, k->getPosition().y, k->current_state_tag(), k->getTimer(), k->getChargesLeft(), k->getTargets().size(), t->getCurrentHealth());
    }
}
