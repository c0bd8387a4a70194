#include "TowerDefenseBase/game/gameboard.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/TowerPlace.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kUnitsDirectory = "ini/units";
// Points of level files are multiplied by the design scale, which stays 1 in this game.
constexpr float kDesignScale = 1.f;
// A tick slower than this (wall-clock) makes targets refresh less often.
constexpr double kSlowTick = 1.0 / 30.0;
constexpr int kUnitZOrder = 20;
constexpr int kAirBombZOrder = 9999;

GameBoard::UnitClasses& unitClasses()
{
    static GameBoard::UnitClasses classes;
    return classes;
}

struct SectionNames
{
    const char* params;
    const char* waves;
    const char* units;
};

SectionNames sectionNames(GameMode mode)
{
    switch (mode)
    {
    case GameMode::hard:
        return {"hard", "waves_hard", "units_hard"};
    case GameMode::survival:
        return {"survival", "waves_survival", "units"};
    case GameMode::online:
    case GameMode::normal:
    default:
        return {"normal", "waves", "units"};
    }
}

const char* modeWord(GameMode mode)
{
    switch (mode)
    {
    case GameMode::hard:
        return "hard";
    case GameMode::survival:
        return "survival";
    case GameMode::online:
        return "multiplayer";
    case GameMode::normal:
    default:
        return "normal";
    }
}

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

template <class List> typename List::iterator findUnit(List& list, const Unit* unit)
{
    return std::find_if(list.begin(), list.end(),
                        [unit](const IntrusivePtr<Unit>& u) { return u.ptr() == unit; });
}

bool hasTarget(const Unit* unit, const Unit* target)
{
    for (const auto& t : unit->getTargets())
        if (t.ptr() == target) return true;
    return false;
}

ScoreCounter* scores()
{
    return ScoreCounter::shared();
}

// FNV-1a over raw bytes.
struct Hasher
{
    uint64_t value = 1469598103934665603ull;
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    template <class T> void add(const T& v) { bytes(&v, sizeof(v)); }
    void add(const std::string& s)
    {
        add(s.size());
        bytes(s.data(), s.size());
    }
};

} // namespace

// ---- SkillParams
// --------------------------------------------------------------------------------------------

void SkillParams::load(const std::string& path)
{
    distance_to_road = 0.f;
    params.clear();
    auto* files = eng::FileUtils::getInstance();
    if (!files->isFileExist(path))
    {
        eng::log("SkillParams: [%s] not found; no active skill can be placed", path.c_str());
        return;
    }
    const std::string text = files->getStringFromFile(path);
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()) || !doc.document_element())
    {
        eng::log("SkillParams: [%s] is not valid XML; no active skill can be placed", path.c_str());
        return;
    }
    const pugi::xml_node root = doc.document_element();
    distance_to_road = root.attribute("distance_to_road").as_float(0.f);
    if (!(distance_to_road > 0.f))
        eng::log("SkillParams: [%s] gives no positive distance_to_road; no active skill or bonus item can be "
                 "placed",
                 path.c_str());
    for (const auto& skill : root.children())
    {
        if (skill.type() != pugi::node_element) continue;
        Params& p = params[skill.name()];
        for (const auto& level : skill.children())
        {
            if (level.type() != pugi::node_element) continue;
            p.counts.push_back(level.attribute("count").as_uint(1));
            p.cooldowns.push_back(level.attribute("cooldown").as_float(0.f));
            p.lifetimes.push_back(level.attribute("lifetime").as_float(0.f));
        }
    }
}

const SkillParams::Params* SkillParams::get(const std::string& name) const
{
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

// ---- Construction
// -------------------------------------------------------------------------------------------

std::vector<unsigned> GameBoard::heroesOnLevel;

void GameBoard::setUnitClasses(UnitClasses classes)
{
    unitClasses() = std::move(classes);
}

const GameBoard::UnitClasses& GameBoard::getUnitClasses()
{
    return unitClasses();
}

IntrusivePtr<GameBoard> GameBoard::create()
{
    auto board = make_intrusive<GameBoard>();
    return board->init() ? board : nullptr;
}

GameBoard::GameBoard()
{
    _waveGenerator.setGameBoard(this);
    _units[0];
    _units[1];
    _pendingUnits[0];
    _pendingUnits[1];
    _skillParams.load();
    // Once per installation: the starter bonus items.
    checkDefaultBonusesItems();
}

GameBoard::~GameBoard()
{
    releaseUnits();
}

// ---- Counters
// -----------------------------------------------------------------------------------------------

void GameBoard::addLevelScore(int score)
{
    scores()->addMoney(ScoreId::battleMoney, score, false);
}

void GameBoard::subHealth(int health)
{
    scores()->subMoney(ScoreId::lives, health, false, "game:playerdamage");
}

void GameBoard::setStartScore(int score)
{
    scores()->setMoney(ScoreId::battleMoney, score, false);
}

void GameBoard::setStartHealth(int health)
{
    _startHealth = health;
    setHealth(health);
}

int GameBoard::getStartHealth() const
{
    return _startHealth;
}

void GameBoard::setHealth(int health)
{
    scores()->setMoney(ScoreId::lives, health, false);
}

void GameBoard::writeGameScore(int score)
{
    scores()->setMoney(ScoreId::battleScore, score, false);
}

// ---- Level loading
// ------------------------------------------------------------------------------------------

void GameBoard::loadLevel(int levelIndex, GameMode mode)
{
    eng::log("loadLevel");
    _levelIndex = levelIndex;
    _gameMode = mode;
    _units[0];
    _units[1];

    const std::string file = std::string("ini/maps/") + (mode == GameMode::online ? "online_" : "map") +
                             toStr(levelIndex) + ".xml";
    pugi::xml_document doc;
    {
        auto* files = eng::FileUtils::getInstance();
        const std::string text = files->isFileExist(file) ? files->getStringFromFile(file) : std::string();
        doc.load_buffer(text.data(), text.size());
    }
    const pugi::xml_node root = doc.document_element();
    if (!root)
    {
        eng::log("cannot parce file");
        eng::log("level file [%s] is missing or not XML; the battle starts empty", file.c_str());
    }

    const SectionNames names = sectionNames(mode);
    const pugi::xml_node eventsXml = root.child("events");
    const pugi::xml_node routesXml = root.child("routes");
    const pugi::xml_node placesXml = root.child("towerplaces");
    const pugi::xml_node wavesXml = root.child(names.waves);
    pugi::xml_node unitsXml = root.child(names.units);
    if (!unitsXml) unitsXml = root.child("units");
    pugi::xml_node paramsXml = root.child(names.params);
    if (!paramsXml) paramsXml = root;
    if (!routesXml) eng::log("routesXml Node not found");
    if (!placesXml) eng::log("placesXml Node not found");
    if (!wavesXml) eng::log("wavesXml Node not found");

    loadLevelParams(paramsXml);

    std::map<int, TripleRoute> routes;
    std::vector<TowerPlaseDef> places;
    loadRoutes(routes, routesXml);
    loadTowerPlaces(places, placesXml);
    loadEvents(_levelEvents, eventsXml);
    loadUnits(_preloadedUnits, unitsXml, routes);
    _waveGenerator.load(wavesXml, mode == GameMode::survival || mode == GameMode::online);
    if (wavesXml && _waveGenerator.getWaves().empty())
        eng::log("level file [%s]: section [%s] holds no wave; the battle cannot be won", file.c_str(),
                 names.waves);
    for (const WaveInfo& wave : _waveGenerator.getWaves())
        for (size_t i = 0; i < wave.healthRates.size(); ++i)
            if (!(wave.healthRates[i] > 0.f))
                eng::log("level file [%s]: wave %d creep %u [%s] has health rate %g and dies at once; give "
                         "the wave a "
                         "defaulthealthrate",
                         file.c_str(), wave.index, static_cast<unsigned>(i), wave.creeps[i].c_str(),
                         static_cast<double>(wave.healthRates[i]));

    // The layer's own loading ends by starting the game, so the generator runs before the routes arrive.
    if (_gameLayer)
    {
        _gameLayer->loadLevel(levelIndex, root);
        if (eng::Layer* mainLayer = _gameLayer->getMainLayer()) _mapSize = mainLayer->getContentSize();
    }
    else
        startGame();

    std::vector<TripleRoute> list;
    list.reserve(routes.size());
    for (auto& [index, route] : routes)
        list.push_back(route);
    setCreepsRoutes(list);

    if (_gameLayer)
    {
        for (TowerPlaseDef def : places)
        {
            if (mode == GameMode::online) def.opponent = _opponentBoard;
            _gameLayer->addTowerPlace(def);
        }
    }

    bool heroesWanted = mode == GameMode::online;
    if (!heroesWanted)
    {
        auto* config = Config::shared();
        heroesWanted = config->get<bool>("useHero") && levelIndex >= config->get<int>("minLevelHero");
    }
    const bool heroExcluded = std::find(_excluded.begin(), _excluded.end(), "hero") != _excluded.end();
    if (heroesWanted && !heroExcluded) createHeroes();

    createPreloadedUnits(0.f);
}

void GameBoard::loadLevelParams(const pugi::xml_node& node)
{
    int startscore = node.attribute("startscore").as_int(0);
    const int healths = node.attribute("healths").as_int(0);
    _stars[0] = node.attribute("star1").as_int(0);
    _stars[1] = node.attribute("star2").as_int(0);
    _stars[2] = node.attribute("star3").as_int(0);

    _excluded.clear();
    const std::string exclude = node.attribute("exclude").as_string("");
    if (!exclude.empty())
        for (const std::string& part : split(exclude, ','))
        {
            const std::string name = trim(part);
            if (!name.empty()) _excluded.push_back(name);
        }

    if (Config::shared()->get<bool>("useBoughtLevelScoresOnEveryLevel") && !_opponentBoard)
        startscore += UserData::shared()->get<int>(UserDataKey::boughtScores(0), 0);

    if (_gameLayer)
        for (const std::string& name : _excluded)
            _gameLayer->excludeTower(name);

    setStartScore(startscore);
    setStartHealth(healths);
    writeGameScore(0);
    _finishLevelParams.livesStart = healths;
    _finishLevelParams.livesLeft = healths;
    _finishLevelParams.stars = 3;
}

void GameBoard::loadRoutes(std::map<int, TripleRoute>& routes, const pugi::xml_node& node)
{
    for (const auto& child : node.children())
    {
        if (child.type() != pugi::node_element) continue;
        const int index = child.attribute("name").as_int(0);
        if (routes.count(index))
        {
            eng::log("duplicate routes by index. index[%d]", index);
            continue;
        }
        TripleRoute route;
        route.type = strToUnitLayer(child.attribute("type").as_string(""));
        route.onlyforhero = child.attribute("onlyforhero").as_bool(false);
        loadRoute(route.main, child.child("main"));
        loadRoute(route.left, child.child("left"));
        loadRoute(route.right, child.child("right"));
        routes[index] = std::move(route);
    }
}

void GameBoard::loadRoute(std::vector<eng::Vec2>& route, const pugi::xml_node& node)
{
    for (const auto& point : node.children())
    {
        if (point.type() != pugi::node_element) continue;
        route.emplace_back(point.attribute("x").as_float(0.f) * kDesignScale,
                           point.attribute("y").as_float(0.f) * kDesignScale);
    }
}

void GameBoard::loadTowerPlaces(std::vector<TowerPlaseDef>& places, const pugi::xml_node& node)
{
    for (const auto& child : node.children())
    {
        if (child.type() != pugi::node_element) continue;
        TowerPlaseDef def;
        def.position = eng::Vec2(child.attribute("x").as_float(0.f) * kDesignScale,
                                 child.attribute("y").as_float(0.f) * kDesignScale);
        def.active = child.attribute("active").as_bool(false);
        places.push_back(def);
    }
}

void GameBoard::loadEvents(std::map<std::string, EventsList>& events, const pugi::xml_node& node)
{
    for (const auto& list : node.children())
    {
        if (list.type() != pugi::node_element) continue;
        EventsList& target = events[list.attribute("name").as_string("")];
        for (const auto& element : list.children())
        {
            if (element.type() != pugi::node_element) continue;
            if (IntrusivePtr<EventBase> event = xmlLoader::load_event(element)) target.push_back(event);
        }
    }
}

void GameBoard::loadUnits(std::list<std::pair<float, IntrusivePtr<Unit>>>& units, const pugi::xml_node& node,
                          const std::map<int, TripleRoute>& routes)
{
    for (pugi::xml_node element : node.children())
    {
        if (element.type() != pugi::node_element) continue;
        const pugi::xml_attribute routeAttribute = element.attribute("routeindex");
        const bool hasRoute = static_cast<bool>(routeAttribute);
        const unsigned routeIndex = routeAttribute.as_uint(0);
        const std::string name = element.attribute("name").as_string("");
        const float delay = element.attribute("delay").as_float(0.f);
        element.remove_attribute("routeindex");
        element.remove_attribute("name");
        // The delay belongs to the board, not to the unit.
        element.remove_attribute("delay");

        const std::string path = std::string(kUnitsDirectory) + "/" + name + ".xml";
        if (name.empty() || !eng::FileUtils::getInstance()->isFileExist(path))
        {
            eng::log("level unit [%s]: definition [%s] not found; the unit is skipped", name.c_str(),
                     path.c_str());
            continue;
        }
        element.remove_attribute("template");
        element.append_attribute("template") = path.c_str();

        IntrusivePtr<eng::Node> node = xmlLoader::load_node(element);
        IntrusivePtr<Unit> unit(dynamic_cast<Unit*>(node.ptr()));
        if (!unit)
        {
            eng::log("level unit [%s]: [%s] does not build a unit (check its type); the unit is skipped",
                     name.c_str(), path.c_str());
            continue;
        }
        if (hasRoute)
        {
            auto route = routes.find(static_cast<int>(routeIndex));
            if (route != routes.end())
            {
                unit->getMover().setRoute(route->second.main);
                unit->move();
            }
            else
                eng::log("level unit [%s]: no route [%u]; the unit stays where it is", name.c_str(),
                         routeIndex);
        }
        units.emplace_back(delay, unit);
    }
}

void GameBoard::releaseUnits()
{
    // Units keep each other as targets and damagers; break those cycles and the back-pointers.
    auto release = [](Unit* unit)
    {
        if (!unit) return;
        unit->clear();
        unit->setGameBoard(nullptr);
    };
    for (auto& [side, list] : _units)
        for (auto& unit : list)
            release(unit);
    for (auto& [side, list] : _pendingUnits)
        for (auto& unit : list)
            release(unit);
    for (auto& unit : _death)
        release(unit);
    for (auto& unit : _removeList)
        release(unit);
    for (auto& hero : _heroes)
        release(hero);
    for (auto& [unit, time] : _timedUnits)
        release(unit);
    for (auto& [delay, unit] : _preloadedUnits)
        release(unit);
}

void GameBoard::clear()
{
    releaseUnits();
    for (auto& [side, list] : _units)
        list.clear();
    for (auto& [side, list] : _pendingUnits)
        list.clear();
    _death.clear();
    _removeList.clear();
    _heroes.clear();
    _timedUnits.clear();
    _preloadedUnits.clear();
    _creepsRoutes.clear();
    _finishLevelParams.reserved = 0;
    _finishLevelParams.score = 0;
    _finishLevelParams.moneySpent = 0;
    _finishLevelParams.livesLeft = 0;
    _finishLevelParams.livesStart = 0;
    _levelIndex = -1;
    _isFinishedWaves = false;
    _isGameFinished = false;
    _isWaveFinished = false;
    _stars[0] = _stars[1] = _stars[2] = 1;
}

bool GameBoard::runEvent(const std::string& name)
{
    auto it = _levelEvents.find(name);
    if (it == _levelEvents.end() || !_gameLayer) return false;
    IntrusivePtr<GameLayer> keep(_gameLayer);
    const EventsList list = it->second;
    list.execute(_gameLayer);
    return true;
}

void GameBoard::createHeroes()
{
    if (!_gameLayer) return;
    Decoration* basePoint = nullptr;
    float best = 1e8f;
    for (Decoration* decor : _gameLayer->getDecorations("base_point"))
    {
        ENG_ASSERT_MSG(decor, "decor");
        const eng::Vec2 point = decor->getPosition();
        for (const TripleRoute& route : _creepsRoutes)
            for (size_t k = 1; k < route.main.size(); ++k)
            {
                const float d = distanse_pointToLineSegment(route.main[k - 1], route.main[k], point);
                if (d < best)
                {
                    best = d;
                    basePoint = decor;
                }
            }
    }
    if (!basePoint) return;

    const std::vector<unsigned> heroes =
        heroesOnLevel.empty() ? UserData::shared()->hero_getSelected() : heroesOnLevel;
    std::vector<eng::Vec2> offsets;
    computePointsByRadius(offsets, heroes.size() >= 2 ? 20.f : 0.f, static_cast<unsigned>(heroes.size()),
                          0.f);
    std::vector<IntrusivePtr<Unit>> created;
    for (size_t i = 0; i < heroes.size(); ++i)
        if (auto hero = createHero(heroes[i], basePoint->getPosition() + offsets[i], -1, {}))
            created.push_back(hero);
    for (auto& hero : created)
        _gameLayer->onCreateUnit(hero);
    runEvent("oncreateheroes");
}

IntrusivePtr<Unit> GameBoard::createHero(unsigned heroIndex, const eng::Vec2& position, int level,
                                         const std::vector<unsigned>& skills)
{
    IntrusivePtr<Unit> hero;
    const UnitClasses& classes = unitClasses();
    if (classes.createHero)
        hero = classes.createHero(this, heroIndex, position, level, skills);
    else
    {
        const std::string path = std::string(kUnitsDirectory) + "/hero/hero" + toStr(heroIndex + 1) + ".xml";
        if (eng::FileUtils::getInstance()->isFileExist(path))
        {
            IntrusivePtr<eng::Node> node = xmlLoader::load_node(path);
            hero = dynamic_cast<Unit*>(node.ptr());
        }
        if (hero)
        {
            hero->setGameBoard(this);
            hero->setPosition(position);
            hero->getMover().setLocation(position);
        }
    }
    if (!hero)
    {
        // A stored squad can name a hero this installation has no file for.
        eng::log("hero [%u]: [ini/units/hero/hero%u.xml] cannot be built; the hero is skipped", heroIndex,
                 heroIndex + 1);
        return nullptr;
    }
    hero->setGameBoard(this);
    addUnit(hero);
    _heroes.push_back(hero);
    return hero;
}

void GameBoard::createPreloadedUnits(float dt)
{
    for (auto it = _preloadedUnits.begin(); it != _preloadedUnits.end();)
    {
        it->first -= dt;
        if (it->first <= 0.f)
        {
            IntrusivePtr<Unit> unit = it->second;
            it = _preloadedUnits.erase(it);
            unit->setGameBoard(this);
            addUnit(unit);
        }
        else
            ++it;
    }
}

void GameBoard::addUnit(Unit* unit)
{
    if (!unit) return;
    const int side = unit->getType() == UnitType::creep ? 0 : 1;
    if (_unitsLocked > 0)
        _pendingUnits[side].push_back(unit);
    else
        _units[side].push_back(unit);
    if (_gameLayer && !unit->getParent()) _gameLayer->addObject(unit, kUnitZOrder);
}

// ---- Accessors
// ----------------------------------------------------------------------------------------------

const std::vector<TripleRoute>& GameBoard::getCreepsRoutes() const
{
    return _creepsRoutes;
}

void GameBoard::setCreepsRoutes(const std::vector<TripleRoute>& routes)
{
    _creepsRoutes = routes;
}

GameMode GameBoard::getGameMode() const
{
    return _gameMode;
}

int GameBoard::getCurrentLevelIndex() const
{
    return _levelIndex;
}

const SkillParams& GameBoard::getSkillParams() const
{
    return _skillParams;
}

bool GameBoard::getWaitAfterLose() const
{
    return _waitAfterLose;
}

void GameBoard::setWaitAfterLose(bool wait)
{
    _waitAfterLose = wait;
}

GameLayer* GameBoard::getGameLayer() const
{
    return _gameLayer;
}

const GameBoard::UnitList& GameBoard::getUnits(int side) const
{
    static const UnitList empty;
    auto it = _units.find(side);
    return it == _units.end() ? empty : it->second;
}

// ---- Hooks that do nothing on the campaign board
// -------------------------------------------------------------

void GameBoard::onLoadFinished() {}
void GameBoard::onConnectionChanged(bool) {}
void GameBoard::online_onGameStarted() {}
void GameBoard::online_onGameFinished(bool) {}
void GameBoard::online_onWaveWasStarted() {}
void GameBoard::online_onCreepWasCreated(Unit*) {}
void GameBoard::online_onTowerWasCreated(Unit*, TowerPlace*) {}
void GameBoard::online_onTowerWasUpgraded(Unit*) {}
void GameBoard::online_onTowerWasSelled(Unit*) {}
void GameBoard::online_onSkillWasUsed(Unit*, const eng::Vec2&) {}
void GameBoard::online_onBonusItemWasUsed(const std::string&, const eng::Vec2&) {}
void GameBoard::onDamage(Unit*, Unit*, float) {}

// ---- The tick
// -----------------------------------------------------------------------------------------------

void GameBoard::startGame()
{
    _defeatPopupShown = false;
    _waveGenerator.start();
    if (_gameLayer) _gameLayer->startGame();
    _startTime = eng::Clock::now();
    online_onGameStarted();
}

void GameBoard::update(float dt)
{
    // Wall-clock time of the tick, through the engine's clock so tests and tools can pin it.
    const double tickStart = eng::Clock::monotonicSeconds();
    IntrusivePtr<GameBoard> keep(this);

    // Units that left the board last tick give up their targets and damager (reference cycles).
    if (!_removeList.empty())
    {
        UnitList retired;
        retired.swap(_removeList);
        for (auto& unit : retired)
            unit->clear();
    }

    updateSkills(dt);
    _waveGenerator.update(dt);
    if (!_isGameFinished) refreshTargetsForTowers(dt);
    createPreloadedUnits(dt);
    {
        const UnitList dying = _death;
        for (const auto& unit : dying)
            unit->update(dt);
    }
    lockUnits();
    for (int side = 0; side < 2; ++side)
    {
        const UnitList list = _units[side];
        for (const auto& unit : list)
            unit->update(dt);
    }
    unlockUnits();
    dispatchDeathUnits();
    checkWaveFinished();
    checkGameFinished();

    const double tickTime = eng::Clock::monotonicSeconds() - tickStart;
    if (tickTime > kSlowTick)
        _refreshInterval = std::max(_refreshInterval, static_cast<float>(std::min(1.0, 2.0 * tickTime)));
}

void GameBoard::lockUnits()
{
    ++_unitsLocked;
}

void GameBoard::unlockUnits()
{
    --_unitsLocked;
    ENG_ASSERT_MSG(_unitsLocked >= 0, "_unitsLocked >= 0");
    if (_unitsLocked != 0) return;
    for (int side = 0; side < 2; ++side)
    {
        UnitList& pending = _pendingUnits[side];
        if (pending.empty()) continue;
        UnitList& live = _units[side];
        live.insert(live.end(), pending.begin(), pending.end());
        pending.clear();
    }
}

bool GameBoard::eraseFromSide(Unit* unit)
{
    for (int side = 0; side < 2; ++side)
    {
        UnitList& list = _units[side];
        auto it = findUnit(list, unit);
        if (it != list.end())
        {
            ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
            list.erase(it);
            return true;
        }
    }
    return false;
}

void GameBoard::forgetTarget(Unit* unit)
{
    for (int side = 0; side < 2; ++side)
    {
        const UnitList list = _units[side];
        for (const auto& other : list)
        {
            if (other.ptr() == unit || !hasTarget(other, unit)) continue;
            Unit::Targets targets;
            for (const auto& t : other->getTargets())
                if (t.ptr() != unit) targets.push_back(t);
            other->capture_targets(targets);
        }
    }
}

// ---- Skills
// -------------------------------------------------------------------------------------------------

void GameBoard::updateSkills(float dt)
{
    for (auto it = _timedUnits.begin(); it != _timedUnits.end();)
    {
        it->second -= dt;
        if (it->second > 0.f)
        {
            ++it;
            continue;
        }
        IntrusivePtr<Unit> unit = it->first;
        it = _timedUnits.erase(it);
        UnitList& side = _units[1];
        auto iUnit = findUnit(side, unit);
        ENG_ASSERT_MSG(iUnit != _units[1].end(), "iUnit != _units[1].end()");
        ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
        side.erase(iUnit);
        remove(unit);
    }
}

bool GameBoard::updateUnitSkills(Unit* unit, float dt)
{
    if (!unit || unit->current_state_tag() == MachineUnit::state_death) return false;
    const Unit::Skills skills = unit->getSkills();
    bool executing = false;
    for (const auto& skill : skills)
        if (skill->execution())
        {
            executing = true;
            break;
        }
    const FiniteState::State* state = unit->current_state();
    const std::string stateName = state ? state->get_string_name() : std::string();
    for (const auto& skill : skills)
    {
        if (executing && !skill->execution()) continue;
        const std::string& only = skill->getOnlyState();
        if (only.empty() || only == stateName) skill->update(dt, unit);
    }
    return executing;
}

void GameBoard::moveHero(Unit* hero, const eng::Vec2& point)
{
    if (!hero) return;
    if (unitClasses().moveHero) unitClasses().moveHero(hero, point);
}

// ---- Waves
// --------------------------------------------------------------------------------------------------

void GameBoard::onPredelayWave(const WaveInfo& wave, float predelay)
{
    if (wave.index == 0 && _gameLayer) _gameLayer->onFirstWave();

    bool used = false;
    for (size_t i = 0; i < _creepsRoutes.size(); ++i)
    {
        const TripleRoute& route = _creepsRoutes[i];
        for (size_t j = 0; j < wave.creeps.size() && j < wave.routeIndices.size(); ++j)
            if (wave.routeIndices[j] == i && mlUnitInfo::shared()->info(wave.creeps[j]).layer == route.type)
            {
                used = true;
                break;
            }
    }

    _waveGenerator.pause();
    if (!used)
    {
        _waveGenerator.resume();
        return;
    }
    // Wave icons count the predelay down and start the wave. A board without interface has none: its
    // layer starts every wave after the first by itself, once the predelay is over.
    if (_gameLayer && !_gameLayer->getInterface() && wave.index != 0)
        _gameLayer->startWaveAfter(wave, predelay);
}

void GameBoard::onStartWave(const WaveInfo& wave)
{
    _isGameStarted = true;
    const std::string n = toStr(_waveGenerator.getWaveIndex());
    runEvent("startwave" + n);
    runEvent("startwave" + n + modeWord(_gameMode));
    if (_gameLayer) _gameLayer->onStartWave(wave);
    playSound("##sound_wavestart##");
    online_onWaveWasStarted();
}

void GameBoard::onFinishWave()
{
    _isWaveFinished = true;
    _finishLevelParams.wavesFinished += 1;
}

void GameBoard::onFinishWaves()
{
    _isFinishedWaves = true;
}

void GameBoard::pauseWaves() {}

void GameBoard::resumeWaves()
{
    _waveGenerator.resume();
}

bool GameBoard::isGameStarted() const
{
    return _isGameStarted;
}

void GameBoard::checkWaveFinished()
{
    if (!_isWaveFinished) return;
    for (const auto& unit : _units[0])
        if (unit->getType() == UnitType::creep) return;
    if (_gameLayer) _gameLayer->onWaveFinished();
}

// ---- Targets
// ------------------------------------------------------------------------------------------------

void GameBoard::refreshTargetsForTowers(float dt)
{
    _refreshAccumulator += dt;
    if (_refreshAccumulator < _refreshInterval) return;
    _refreshAccumulator -= _refreshInterval;
    lockUnits();
    refreshTargets(_units[0], _units[1]);
    refreshTargets(_units[1], _units[0]);
    unlockUnits();
}

void GameBoard::refreshTargets(UnitList& attackers, const UnitList& targets)
{
    for (size_t a = 0; a < attackers.size(); ++a)
    {
        Unit* attacker = attackers[a];
        Unit::Targets list;
        for (const auto& t : attacker->getTargets())
            if (checkAvailableTarget(t, attacker)) list.push_back(t);
        const size_t maxTargets = static_cast<size_t>(std::max(0, attacker->getMaxTargets()));
        if (list.size() < maxTargets)
            for (const auto& candidate : targets)
            {
                if (list.size() >= maxTargets) break;
                if (std::find(list.begin(), list.end(), candidate) != list.end()) continue;
                if (checkAvailableTarget(candidate, attacker)) list.push_back(candidate);
            }
        if (list.size() > maxTargets) list.resize(maxTargets);
        attacker->capture_targets(list);
    }
}

bool GameBoard::checkAvailableTarget(Unit* target, Unit* attacker) const
{
    if (!target || !attacker || target == attacker) return false;
    if (target->getCurrentHealth() <= 0.f) return false;
    if (target->current_state_tag() == MachineUnit::state_enter) return false;
    if (!checkTargetByUnitLayer(target, attacker)) return false;
    if (!checkTargetByUnitType(target, attacker)) return false;
    if (!checkTargetByArea(target)) return false;
    if (!checkTargetByRadius(target, attacker->getPosition(), attacker->getRadius())) return false;
    return attacker->checkTargetByRadius(target);
}

bool GameBoard::checkTargetByArea(Unit* target) const
{
    const eng::Vec2& p = target->getPosition();
    return p.x > 30.f && p.y > 30.f && p.x < _mapSize.width - 30.f && p.y < _mapSize.height - 30.f;
}

bool GameBoard::checkTargetByUnitType(Unit* target, Unit* attacker)
{
    const UnitType t = target->getType();
    const UnitType a = attacker->getType();
    if (t == attacker->getExtraTargetType()) return true;
    if (a == UnitType::creep) return t == UnitType::desant || t == UnitType::hero;
    if (a == UnitType::other) return t == UnitType::other;
    return t == UnitType::creep;
}

bool GameBoard::checkTargetByUnitLayer(Unit* target, Unit* attacker)
{
    return (target->getUnitLayer() & attacker->getAllowTargets()) != 0;
}

bool GameBoard::checkTargetByRadius(Unit* target, const eng::Vec2& point, float radius)
{
    return checkRadiusByEllipse(point, target->getPosition(), radius);
}

bool GameBoard::checkTargetBySector(Unit* target, Unit* attacker)
{
    if (!attacker->getDamageBySector()) return true;
    // Into [0, 360) as repeated additions of 360 would bring it, without looping on odd values.
    auto normalized = [](float angle)
    {
        if (!std::isfinite(angle)) return 0.f;
        angle = std::fmod(angle, 360.f);
        return angle < 0.f ? angle + 360.f : angle;
    };
    const float a = normalized(static_cast<float>(attacker->getDirection()));
    const float b = normalized(getDirectionByVector(target->getPosition() - attacker->getPosition()));
    return std::fabs(a - b) <= attacker->getDamageBySectorAngle();
}

void GameBoard::getTargetsByRadius(Unit* unit, UnitList& out, const eng::Vec2& point, float radius)
{
    if (!unit) return;
    const int side = unit->getType() == UnitType::creep ? 1 : 0;
    for (const auto& other : _units[side])
        if (checkTargetByRadius(other, point, radius)) out.push_back(other);
}

void GameBoard::applyDamageBySector(Unit* base)
{
    if (!base) return;
    IntrusivePtr<Unit> keep(base);
    const int side = base->getType() == UnitType::creep ? 1 : 0;
    const UnitList list = _units[side];
    for (const auto& unit : list)
    {
        if (!checkTargetByUnitType(unit, base) || !checkTargetByUnitLayer(unit, base)) continue;
        if (!checkTargetByRadius(unit, base->getPosition(), base->getRadius()) ||
            !checkTargetBySector(unit, base))
            continue;
        unit->applyDamage(base, 1.f);
        if (_gameLayer) _gameLayer->createEffect(base, unit, base->getEffectOnShoot());
    }
}

// ---- Death
// --------------------------------------------------------------------------------------------------

bool GameBoard::isDeathUnit(Unit* unit)
{
    return unit->getCurrentHealth() <= 0.f;
}

void GameBoard::dispatchDeathUnits()
{
    UnitList dead;
    UnitList removes;
    for (int side = 0; side < 2; ++side)
        for (const auto& unit : _units[side])
        {
            if (isDeathUnit(unit))
                dead.push_back(unit);
            else if (unit->getType() == UnitType::creep && unit->getMoveFinished())
                removes.push_back(unit);
        }

    for (const auto& unit : dead)
        if (eraseFromSide(unit)) preDeath(unit);

    const UnitList dying = _death;
    for (const auto& unit : dying)
    {
        if (unit->getCurrentHealth() <= 0.f) continue;
        // A heal arrived during the death animation.
        auto it = findUnit(_death, unit);
        if (it == _death.end()) continue;
        _death.erase(it);
        if (_gameLayer) _gameLayer->onDeathCanceled(unit);
        const int side = unit->getType() == UnitType::creep ? 0 : 1;
        if (_unitsLocked > 0)
            _pendingUnits[side].push_back(unit);
        else
            _units[side].push_back(unit);
    }

    for (const auto& unit : removes)
        if (eraseFromSide(unit)) remove(unit);
}

void GameBoard::preDeath(Unit* unit)
{
    IntrusivePtr<Unit> keep(unit);
    const int cost = static_cast<int>(unit->getCost());
    addLevelScore(cost);
    // Only enemies count as kills; the player's own troops, bullets and traps die too.
    if (cost > 0) achievement("collect_gold", cost);
    if (unit->getType() == UnitType::creep)
    {
        achievement("kill_enemies", 1);
        // Creeps burnt by damage over time never reach onKill.
        if (_killedIds.insert(unit->getId()).second) _finishLevelParams.creepsKilled += 1;
    }
    if (_gameLayer) _gameLayer->onDeathUnit(unit);
    forgetTarget(unit);
    for (const auto& other : _death)
        if (other.ptr() != unit && hasTarget(other, unit)) other->capture_targets({});
    for (auto it = _timedUnits.begin(); it != _timedUnits.end();)
        it = it->first.ptr() == unit ? _timedUnits.erase(it) : std::next(it);
    unit->capture_targets({});
    unit->stop();
    unit->die();
    _death.push_back(unit);
}

void GameBoard::death(Unit* unit)
{
    auto it = findUnit(_death, unit);
    if (it == _death.end()) return;
    IntrusivePtr<Unit> keep(unit);
    if (unit->getType() == UnitType::tower && mlTowersInfo::shared()->isExist(unit->getName()))
    {
        removeTower(unit, false, true);
        return;
    }
    // The battle score is what the player destroyed; the own troops and shots that end are not scored.
    if (unit->getType() == UnitType::creep) _finishLevelParams.score += getScoreForUnit(unit);
    unit->stopAllLoopedSounds();
    if (_gameLayer)
        _gameLayer->removeObject(unit);
    else
        unit->removeFromParent();
    writeGameScore(_finishLevelParams.score);
    it = findUnit(_death, unit);
    if (it != _death.end()) _death.erase(it);
    _removeList.push_back(unit);
}

int GameBoard::getScoreForUnit(Unit* unit)
{
    if (!unit) return 0;
    int64_t s = static_cast<int64_t>(unit->getHealth() * unit->getRate());
    if (Unit* damager = unit->getCurrentDamager())
    {
        // In 64 bits: a level of all bits set must not make the divisor 0.
        const int64_t divisor = std::max<int64_t>(1, static_cast<int64_t>(damager->getLevel()) + 1);
        s = (s / divisor) * 3;
    }
    return static_cast<int>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

void GameBoard::remove(Unit* unit)
{
    IntrusivePtr<Unit> keep(unit);
    unit->stopAllLoopedSounds();
    if (unit->getLifeCost() > 0)
    {
        playSound("##sound_gameplayerdamage##");
        achievement("skip_enemies");
        subHealth(unit->getLifeCost());
    }
    if (_gameLayer)
        _gameLayer->removeObject(unit);
    else
        unit->removeFromParent();
    for (int side = 0; side < 2; ++side)
    {
        const UnitList list = _units[side];
        for (const auto& other : list)
            if (other.ptr() != unit && hasTarget(other, unit)) other->capture_targets({});
    }
    _removeList.push_back(unit);
}

void GameBoard::onKill(Unit* killer, Unit* victim)
{
    (void)killer;
    // A dead unit reports again on every further hit; count each creep once.
    if (victim && victim->getType() == UnitType::creep && _killedIds.insert(victim->getId()).second)
        _finishLevelParams.creepsKilled += 1;
}

// ---- Outcome
// ------------------------------------------------------------------------------------------------

void GameBoard::checkGameFinished()
{
    const int lives = scores()->getMoney(ScoreId::lives);
    bool creepsLeft = false;
    for (const auto& unit : _units[0])
        if (unit->getType() == UnitType::creep)
        {
            creepsLeft = true;
            break;
        }
    if ((lives <= 0 && !_waitAfterLose) || (!creepsLeft && _isFinishedWaves)) finishGame();
}

void GameBoard::finishGame()
{
    if (_gameLayer && _gameLayer->isShowPopup()) return;
    const int lives = scores()->getMoney(ScoreId::lives);
    if (lives <= 0 && !_defeatPopupShown)
    {
        _defeatPopupShown = true;
        if (_gameLayer) _gameLayer->createPopup();
        return;
    }
    if (_isGameFinished) return;

    lockUnits();
    for (int side = 0; side < 2; ++side)
    {
        const UnitList list = _units[side];
        for (const auto& unit : list)
            unit->stop();
    }
    unlockUnits();

    if (unitClasses().levelFinished)
        for (const auto& hero : _heroes)
            unitClasses().levelFinished(hero, _levelIndex);

    const int livesLeft = lives;
    int stars = 0;
    // A lost battle has no stars, whatever the thresholds (a level without them would give three).
    if (livesLeft > 0)
    {
        if (livesLeft >= _stars[0]) stars = 1;
        if (livesLeft >= _stars[1]) stars = 2;
        if (livesLeft >= _stars[2]) stars = 3;
    }
    _finishLevelParams.livesLeft = livesLeft;
    _finishLevelParams.stars = stars;

    UserData* user = UserData::shared();
    auto firstTime = [user](const std::string& key, const char* event)
    {
        if (user->get<bool>(key, false)) return;
        achievement(event);
        user->write<bool>(key, true);
    };
    if (livesLeft <= 0)
        achievement("level_failed");
    else
    {
        if (_gameMode != GameMode::online)
        {
            user->level_complite(_levelIndex);
            user->level_setScoresByIndex(_levelIndex, stars);
        }
        if (_gameMode == GameMode::normal)
        {
            firstTime(UserDataKey::levelSuccessfull(_levelIndex), "level_successfull");
            if (stars == 3) firstTime(UserDataKey::levelStar3Normal(_levelIndex), "level_star3normal");
        }
        else
        {
            firstTime(UserDataKey::levelSuccessfullHard(_levelIndex), "level_successfull_hard");
            if (stars == 3) firstTime(UserDataKey::levelStar3Hard(_levelIndex), "level_star3hard");
        }
        if (stars == 3) firstTime(UserDataKey::level3Star(_levelIndex), "level_3star");
    }

    mlTowersInfo::shared()->checkAvailabledTowers();
    if (unitClasses().checkUnlockedHeroes) unitClasses().checkUnlockedHeroes();
    if (_gameLayer) _gameLayer->onLevelFinished(_finishLevelParams);
    _isGameFinished = true;
    onFinishGame(livesLeft > 0);
}

void GameBoard::onFinishGame(bool victory)
{
    IntrusivePtr<GameBoard> keep(this);
    if (_gameLayer) _gameLayer->onFinishGame(_finishLevelParams);
    const std::string flag = "GameBoard_event_levelFinished_flurry" + toStr(_levelIndex) + "_mode_" +
                             (_gameMode == GameMode::normal ? "1" : "2");
    UserData* user = UserData::shared();
    if (!user->get<bool>(flag, false)) user->write<bool>(flag, true);
    _observerFinish.pushevent(_finishLevelParams.stars > 0);
    online_onGameFinished(victory);
}

// ---- Towers
// -------------------------------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, bool pay)
{
    TowerPlace* place = _gameLayer ? _gameLayer->getSelectedTowerPlaces() : nullptr;
    if (!place) return nullptr;
    return createTower(name, place, pay);
}

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, const eng::Vec2& point, bool pay)
{
    TowerPlace* place = _gameLayer ? _gameLayer->getTowerPlaceInLocation(point) : nullptr;
    if (!place) return nullptr;
    return createTower(name, place, pay);
}

IntrusivePtr<Unit> GameBoard::createTower(const std::string& name, TowerPlace* placePointer, bool pay)
{
    if (!placePointer) return nullptr;
    IntrusivePtr<TowerPlace> place(placePointer);
    if (!place->getActive())
    {
        // Building on a closed place would skip the digging price.
        eng::log("createTower [%s]: the tower place is not open", name.c_str());
        return nullptr;
    }
    const std::string file = std::string(kUnitsDirectory) + "/" + name + "1.xml";
    if (!eng::FileUtils::getInstance()->isFileExist(file))
    {
        eng::log("createTower [%s]: definition [%s] not found", name.c_str(), file.c_str());
        return nullptr;
    }
    if (pay)
    {
        const int cost = static_cast<int>(mlTowersInfo::shared()->getCost(name, 1));
        if (scores()->getMoney(ScoreId::battleMoney) < cost)
        {
            playSound(kSoundGameTowerBuyCancel);
            return nullptr;
        }
        scores()->subMoney(ScoreId::battleMoney, cost, false, "game:buildtower:" + name);
        _finishLevelParams.moneySpent += cost;
        playSound(kSoundGameTowerBuy);
        achievement("spend_gold", cost);
        achievement("build_tower", 1);
    }
    IntrusivePtr<Unit> tower = buildTower(name, 1, nullptr);
    tower->setPosition(place->getPosition());
    tower->setCurrentHealth(100.f);
    addUnit(tower);
    online_onTowerWasCreated(tower, place);
    if (_gameLayer)
    {
        _gameLayer->eraseTowerPlace(place);
        _gameLayer->onCreateUnit(tower);
    }
    return tower;
}

IntrusivePtr<Unit> GameBoard::buildTower(const std::string& name, unsigned level, Unit* previous)
{
    const std::string file = name + toStr(level) + ".xml";
    // A tower is a plain unit; building it directly keeps what an upgrade takes over from the previous level
    // (state, state timer, remaining charges), which the class hook has no way to pass on.
    IntrusivePtr<Unit> tower = Unit::create(this, kUnitsDirectory, file, previous);
    ENG_ASSERT_MSG(tower, "tower");
    return tower;
}

IntrusivePtr<Unit> GameBoard::upgradeTower(Unit* towerPointer, bool ignoreLevelLimit, bool pay)
{
    if (!towerPointer) return nullptr;
    IntrusivePtr<Unit> tower(towerPointer);
    UnitList& side = _units[1];
    if (findUnit(side, tower) == side.end()) return nullptr;
    const unsigned level = tower->getLevel();
    const unsigned maxLevel = tower->getMaxLevel();
    const unsigned maxLevelForLevel = tower->getMaxLevelForLevel();
    if (!(level < maxLevel)) return nullptr;
    if (!(ignoreLevelLimit || level < maxLevelForLevel)) return nullptr;

    const std::string name = tower->getName();
    const std::string file = std::string(kUnitsDirectory) + "/" + name + toStr(level + 1) + ".xml";
    if (!eng::FileUtils::getInstance()->isFileExist(file))
    {
        eng::log("upgradeTower [%s]: definition [%s] not found", name.c_str(), file.c_str());
        return nullptr;
    }
    if (pay)
    {
        const int cost = static_cast<int>(mlTowersInfo::shared()->getCost(name, level + 1));
        if (scores()->getMoney(ScoreId::battleMoney) < cost) return nullptr;
        playSound(kSoundGameTowerUpgrade);
        scores()->subMoney(ScoreId::battleMoney, cost, false, "game:upgradetower:" + name);
        if (level + 1 == maxLevel) achievement("upgrade_towermax");
        _finishLevelParams.moneySpent += cost;
        achievement("tower_upgrade_" + name + toStr(level));
    }

    IntrusivePtr<Unit> upgraded = buildTower(name, level + 1, tower);
    upgraded->setLevel(level + 1);
    upgraded->setMaxLevel(maxLevel);
    upgraded->setMaxLevelForLevel(maxLevelForLevel);
    upgraded->setPosition(tower->getPosition());
    upgraded->setId(tower->getId());

    ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
    auto it = findUnit(side, tower);
    if (it != side.end()) side.erase(it);
    side.push_back(upgraded);
    forgetTarget(tower);
    if (_gameLayer)
    {
        _gameLayer->removeObject(tower);
        _gameLayer->addObject(upgraded, kUnitZOrder);
    }
    _removeList.push_back(tower);
    online_onTowerWasUpgraded(upgraded);
    return upgraded;
}

void GameBoard::removeTower(Unit* towerPointer, bool sell, bool fromDeathList)
{
    if (!towerPointer) return;
    IntrusivePtr<Unit> tower(towerPointer);
    UnitList* list = &_units[1];
    auto it = findUnit(*list, tower);
    if (it == list->end() && fromDeathList)
    {
        list = &_death;
        it = findUnit(*list, tower);
    }
    if (it == list->end()) return;
    ENG_ASSERT_MSG(_unitsLocked == 0, "_unitsLocked == 0");
    list->erase(it);

    if (_gameLayer)
    {
        TowerPlaseDef def;
        def.position = tower->getPosition();
        def.active = true;
        _gameLayer->addTowerPlace(def);
    }
    tower->stopAllLoopedSounds();
    if (_gameLayer)
        _gameLayer->removeObject(tower);
    else
        tower->removeFromParent();
    forgetTarget(tower);
    _removeList.push_back(tower);

    if (sell)
    {
        const int refund =
            static_cast<int>(mlTowersInfo::shared()->getSellCost(tower->getName(), tower->getLevel()));
        addLevelScore(refund);
        _finishLevelParams.moneySpent -= refund;
        achievement("collect_gold", refund);
        achievement("sell_tower", 1);
        online_onTowerWasSelled(tower);
    }
}

bool GameBoard::activateTowerPlace(TowerPlace* place)
{
    ENG_ASSERT_MSG(place, "place");
    ENG_ASSERT_MSG(place->getActive() == false, "place->getActive() == false");
    const int cost = mlTowersInfo::shared()->getCostFotDig();
    if (scores()->getMoney(ScoreId::battleMoney) < cost) return false;
    scores()->subMoney(ScoreId::battleMoney, cost, false, "game:dig");
    playSound(kSoundGameTowerPlaceActivate);
    place->setActive(true);
    return true;
}

bool GameBoard::isTowerPlace(const eng::Vec2& point) const
{
    return _gameLayer && _gameLayer->getTowerPlaceInLocation(point) != nullptr;
}

Unit* GameBoard::getTowerInLocation(const eng::Vec2& point) const
{
    auto it = _units.find(1);
    if (it == _units.end()) return nullptr;
    for (const auto& unit : it->second)
        if (unit->getType() == UnitType::tower && (unit->getPosition() - point).lengthSquared() < 100.f)
            return unit;
    return nullptr;
}

// ---- Player actions on the road
// -----------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::buildUnit(UnitType type, const std::string& name)
{
    const std::string file = name + ".xml";
    const std::string path = std::string(kUnitsDirectory) + "/" + file;
    if (name.empty() || !eng::FileUtils::getInstance()->isFileExist(path))
    {
        eng::log("unit definition [%s] not found", path.c_str());
        return nullptr;
    }
    if (unitClasses().build) return unitClasses().build(this, type, kUnitsDirectory, file);
    return Unit::create(this, kUnitsDirectory, file);
}

IntrusivePtr<Unit> GameBoard::createActiveSkillUnit(const std::string& name, const eng::Vec2& point,
                                                    float lifetime, unsigned count)
{
    if (name.empty()) return nullptr;
    const mlUnitInfo::Info info = mlUnitInfo::shared()->info(name);
    if (const SkillParams::Params* params = _skillParams.get(name))
    {
        // A skill entry without levels keeps the caller's values.
        if (!params->counts.empty()) count = params->counts.front();
        if (!params->lifetimes.empty()) lifetime = params->lifetimes.front();
    }
    if (!checkPointOnRoute(_creepsRoutes, point, _skillParams.distance_to_road, info.layer)) return nullptr;

    const UnitType type = static_cast<UnitType>(info.type);
    IntrusivePtr<Unit> last;
    for (unsigned i = 0; i < count; ++i)
    {
        eng::Vec2 position = point;
        if (count != 1)
        {
            const float angle = static_cast<float>(drand48() * 2.0 * 3.14159265358979323846);
            const float distance = static_cast<float>(drand48()) * info.radius / 4.f;
            position = point + eng::Vec2(std::cos(angle), std::sin(angle)) * distance;
        }
        IntrusivePtr<Unit> unit = buildUnit(type, name);
        if (!unit) break;
        if (type == UnitType::airbomb)
        {
            unit->setName(name);
            unit->setPosition(point);
            addUnit(unit);
            unit->setLocalZOrder(kAirBombZOrder);
            online_onSkillWasUsed(unit, point);
            return unit;
        }
        unit->getMover().setLocation(position);
        unit->setPosition(position);
        if (type == UnitType::desant)
        {
            if (unitClasses().setBasePosition) unitClasses().setBasePosition(unit, position);
            _timedUnits.emplace_back(unit, lifetime);
        }
        addUnit(unit);
        last = unit;
    }
    if (last) online_onSkillWasUsed(last, point);
    return last;
}

IntrusivePtr<Unit> GameBoard::createBonusItem(const eng::Vec2& point, const std::string& name)
{
    if (name.empty()) return nullptr;
    const mlUnitInfo::Info info = mlUnitInfo::shared()->info(name);
    if (!checkPointOnRoute(_creepsRoutes, point, _skillParams.distance_to_road, info.layer)) return nullptr;
    IntrusivePtr<Unit> unit = buildUnit(static_cast<UnitType>(info.type), name);
    if (!unit) return nullptr;
    unit->getMover().setLocation(point);
    unit->setPosition(point);
    addUnit(unit);
    online_onBonusItemWasUsed(name, point);
    return unit;
}

// ---- Creeps
// -------------------------------------------------------------------------------------------------

IntrusivePtr<Unit> GameBoard::buildCreep(const std::string& name)
{
    return buildUnit(UnitType::creep, name);
}

IntrusivePtr<Unit> GameBoard::createCreep(const std::string& name, RouteSubType subType, int routeIndex)
{
    IntrusivePtr<Unit> creep = buildCreep(name);
    if (!creep) return nullptr;
    const std::vector<eng::Vec2> lane =
        getRandomRoute(_creepsRoutes, creep->getUnitLayer(), routeIndex, subType);
    if (lane.empty()) return nullptr;
    creep->getMover().setRoute(lane);
    creep->move();
    creep->setRouteIndex(routeIndex);
    creep->setRouteSubType(subType);
    if (_gameLayer) _gameLayer->onCreateUnit(creep);
    addUnit(creep);
    online_onCreepWasCreated(creep);
    return creep;
}

IntrusivePtr<Unit> GameBoard::createCreep(const std::string& name, const std::vector<eng::Vec2>& points,
                                          const eng::Vec2& position)
{
    IntrusivePtr<Unit> creep = buildCreep(name);
    if (!creep) return nullptr;
    creep->getMover().setRoute(points);
    creep->getMover().setLocation(position);
    creep->move();
    if (_gameLayer) _gameLayer->onCreateUnit(creep);
    addUnit(creep);
    online_onCreepWasCreated(creep);
    return creep;
}

// ---- Helpers
// ------------------------------------------------------------------------------------------------

void GameBoard::achievement(const std::string& event, int count)
{
    Achievements::shared()->process(event, count);
}

void GameBoard::playSound(const std::string& name)
{
    AudioEngine::shared()->playEffect(name);
}

uint64_t GameBoard::stateHash() const
{
    Hasher h;
    h.add(scores()->getMoney(ScoreId::battleMoney));
    h.add(scores()->getMoney(ScoreId::lives));
    h.add(scores()->getMoney(ScoreId::battleScore));
    h.add(_finishLevelParams);
    h.add(static_cast<int>(_gameMode));
    h.add(_levelIndex);
    h.add(_isGameStarted);
    h.add(_isFinishedWaves);
    h.add(_isGameFinished);
    h.add(_isWaveFinished);
    h.add(_defeatPopupShown);
    h.add(_refreshInterval);
    h.add(_refreshAccumulator);

    h.add(_waveGenerator.getWaveIndex());
    h.add(_waveGenerator.getWavesCount());
    h.add(_waveGenerator.getUnitsRate());
    h.add(_waveGenerator.isRunning());
    h.add(_waveGenerator.isAnnounced());
    h.add(_waveGenerator.getCreepTimer().left());
    h.add(_waveGenerator.getWaves().size());
    for (const WaveInfo& wave : _waveGenerator.getWaves())
    {
        h.add(wave.index);
        h.add(wave.size());
    }

    // Units are named by their place in the lists, not by their ids: ids count on across boards.
    auto position = [this](const Unit* unit) -> int
    {
        int base = 0;
        for (int side = 0; side < 2; ++side)
        {
            const UnitList& list = getUnits(side);
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].ptr() == unit) return base + static_cast<int>(i);
            base += 100000;
        }
        return -1;
    };
    auto addUnit = [&h, &position](const Unit* unit)
    {
        h.add(unit->getName());
        h.add(static_cast<int>(unit->getType()));
        h.add(unit->getPosition().x);
        h.add(unit->getPosition().y);
        h.add(unit->getCurrentHealth());
        h.add(unit->getHealth());
        h.add(unit->current_state_tag());
        h.add(unit->getLevel());
        h.add(unit->getCost());
        h.add(unit->getTimer());
        h.add(unit->getChargesLeft());
        h.add(unit->getTargets().size());
        for (const auto& t : unit->getTargets())
            h.add(position(t.ptr()));
    };
    for (int side = 0; side < 2; ++side)
    {
        const UnitList& list = getUnits(side);
        h.add(list.size());
        for (const auto& unit : list)
            addUnit(unit);
    }
    h.add(_death.size());
    for (const auto& unit : _death)
        addUnit(unit);
    h.add(_timedUnits.size());
    h.add(_preloadedUnits.size());
    return h.value;
}
