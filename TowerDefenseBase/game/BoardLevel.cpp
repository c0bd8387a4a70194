// Loading a level into the board: the level file's sections, the tower places, the heroes and the units
// placed before the start; and the battle-wide skill table.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/XmlFile.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace board;

namespace
{

// A map coordinate of the level file; what is not a number within reach of any map is a content error and
// reads as 0 (positions far out would overflow the depth and the target grid).
float levelCoordinate(const pugi::xml_node& node, const char* name)
{
    // The limit itself is still accepted, on both sides of zero. A missing attribute reads as 0
    // without a report.
    constexpr float kReach = 100000.f;
    const float v = node.attribute(name).as_float(0.f);
    if (std::isfinite(v) && std::fabs(v) <= kReach) return v;
    eng::contentError(eng::ContentScope::current(), 0, 0,
                      std::string("<") + node.name() + "> " + name + " [" + node.attribute(name).as_string() +
                          "] is not a number within 100000 of the origin; 0 is used");
    return 0.f;
}

constexpr const char* kGameParamsFile = "ini/gameparams.xml";

// The child elements of the level file that hold one mode's parameters, waves and placed units.
struct SectionNames
{
    const char* params;
    const char* waves;
    const char* units;
};

// Online shares the normal sections, and survival has waves and parameters of its own but the
// common "units". loadLevel falls back further when the parameter or unit section is absent.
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

// Text made up of blanks gives an empty string, which loadLevelParams then drops. For " hero " the
// first kept position is 1 and the last is 4, so 4 characters remain.
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

} // namespace

// ---- SkillParams
// --------------------------------------------------------------------------------------------

void SkillParams::load(const std::string& path)
{
    // Cleared before reading, so a failed load leaves no skills and a distance of 0 and not the
    // values of an earlier file.
    distance_to_road = 0.f;
    params.clear();
    pugi::xml_document doc;
    const eng::XmlRead read = eng::readXmlFile(doc, path);
    if (read != eng::XmlRead::ok)
    {
        eng::log("SkillParams: [%s] %s; no active skill can be placed", path.c_str(),
                 read == eng::XmlRead::missing ? "not found" : "is not valid XML");
        return;
    }
    const pugi::xml_node root = doc.document_element();
    distance_to_road = root.attribute("distance_to_road").as_float(0.f);
    // Written as a negated comparison so that a value that is not a number is reported as well.
    if (!(distance_to_road > 0.f))
        eng::log("SkillParams: [%s] gives no positive distance_to_road; no active skill or bonus item can be "
                 "placed",
                 path.c_str());
    for (const auto& skill : root.children())
    {
        if (skill.type() != pugi::node_element) continue;
        // The element's name is the skill's name. A skill without level elements still gets an
        // entry with empty lists, which createActiveSkillUnit has to allow for; a repeated element
        // adds its levels to the first one's.
        Params& p = params[skill.name()];
        for (const auto& level : skill.children())
        {
            if (level.type() != pugi::node_element) continue;
            // The three lists grow together, so one index means the same level in each. Keep them
            // in step when adding a value.
            p.counts.push_back(level.attribute("count").as_uint(1));
            p.cooldowns.push_back(level.attribute("cooldown").as_float(0.f));
            p.lifetimes.push_back(level.attribute("lifetime").as_float(0.f));
        }
    }
}

const SkillParams::Params* SkillParams::get(const std::string& name) const
{
    // The pointer leads into the table itself and is good until the next load; null means that the
    // skill has no entry.
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

// ---- Level loading
// ------------------------------------------------------------------------------------------

void GameBoard::loadLevel(int levelIndex, GameMode mode)
{
    eng::logDebug("loadLevel");
    _tick = 0;
    _levelIndex = levelIndex;
    _gameMode = mode;
    notifyLoad();
    // Indexing creates both side lists even when no unit arrives, so lookups by side find an empty
    // list.
    _units[0];
    _units[1];

    // Index 3 reads "ini/maps/map3.xml", or "ini/maps/online_3.xml" for an online battle. The
    // default background counts from 1 instead, see backgroundImage.
    const std::string file = std::string("ini/maps/") + (mode == GameMode::online ? "online_" : "map") +
                             toStr(levelIndex) + ".xml";
    // Content assertions while the level loads name the file.
    eng::ContentScope scope(file);
    pugi::xml_document doc;
    eng::readXmlFile(doc, file);
    const pugi::xml_node root = doc.document_element();
    // Loading goes on without a root: empty pugixml nodes have no children and give default
    // attribute values, so each section below simply comes out empty.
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
    // A mode without placed units of its own uses the common ones, and a file without a section
    // for the mode keeps its parameters on the root element.
    pugi::xml_node unitsXml = root.child(names.units);
    if (!unitsXml) unitsXml = root.child("units");
    pugi::xml_node paramsXml = root.child(names.params);
    if (!paramsXml) paramsXml = root;
    if (!routesXml) eng::contentError(file, 0, 0, "routesXml Node not found");
    if (!placesXml) eng::contentError(file, 0, 0, "placesXml Node not found");
    if (!wavesXml) eng::contentError(file, 0, 0, "wavesXml Node not found");

    loadLevelParams(paramsXml);

    // Local until the game has started, which is why loadUnits receives the routes as an argument
    // and can't read them from the board. The map also keeps them sorted by index.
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
    // The comparison is negated so that rates of 0, negative ones and those that are not numbers
    // are all reported. The wave is still played as written.
    for (const WaveInfo& wave : _waveGenerator.getWaves())
        for (size_t i = 0; i < wave.healthRates.size(); ++i)
            if (!(wave.healthRates[i] > 0.f))
                eng::log("level file [%s]: wave %d creep %u [%s] has health rate %g and dies at once; give "
                         "the wave a "
                         "defaulthealthrate",
                         file.c_str(), wave.index, static_cast<unsigned>(i), wave.creeps[i].c_str(),
                         static_cast<double>(wave.healthRates[i]));

    // The map is as large as its background picture; the view shows it at that size.
    _mapSize = mapSizeOf(backgroundImage(levelIndex, root));
    // Must be filled before createHeroes, which picks the starting point from this list.
    _basePoints.clear();
    for (const pugi::xml_node& element : decorationsSection(root, mode).children())
        if (element.type() == pugi::node_element && std::string(element.name()) == "base_point")
            _basePoints.emplace_back(levelCoordinate(element, "x"), levelCoordinate(element, "y"));
    loadGameParams();

    // The view's own loading comes first and the game starts right after it, so the generator runs before the
    // routes arrive.
    if (_view) _view->loadLevel(levelIndex, root);
    startGame();

    // Passes on the routes in ascending index order and without their indices: routes 1 and 4
    // become the entries 0 and 1.
    std::vector<TripleRoute> list;
    list.reserve(routes.size());
    for (auto& [index, route] : routes)
        list.push_back(route);
    setCreepsRoutes(list);

    // Taken by value because the side is changed before the place is added. In an online battle it
    // is the board, not the file, that decides whose places these are.
    for (TowerPlaseDef def : places)
    {
        if (mode == GameMode::online) def.opponent = _opponentBoard;
        addTowerPlace(def);
    }

    // Online battles bring heroes whatever the configuration says; elsewhere the switch and the
    // lowest level both have to allow them. An "hero" entry in the level's exclude list overrides
    // both.
    bool heroesWanted = mode == GameMode::online;
    if (!heroesWanted)
    {
        auto* config = Config::shared();
        heroesWanted = config->get<bool>("useHero") && levelIndex >= config->get<int>("minLevelHero");
    }
    const bool heroExcluded = std::find(_excluded.begin(), _excluded.end(), "hero") != _excluded.end();
    if (heroesWanted && !heroExcluded) createHeroes();

    // With no time elapsed, this places the units whose delay is 0 or less; the others stay in the
    // list with their delay untouched.
    createPreloadedUnits(0.f);
    // The load is the boundary before the first tick.
    if (_inputHook) _inputHook->afterTick(*this, 0);
}

void GameBoard::loadLevelParams(const pugi::xml_node& node)
{
    // Not const because bought score may be added below before it becomes the start value.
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
            // Blanks around the commas and empty entries are allowed: "hero, , x" yields "hero"
            // and "x". loadLevel looks for the exact entry "hero".
            const std::string name = trim(part);
            if (!name.empty()) _excluded.push_back(name);
        }

    // Bought score counts for the player's own board alone and never for the opponent's.
    if (Config::shared()->get<bool>("useBoughtLevelScoresOnEveryLevel") && !_opponentBoard)
        startscore += _context.userData.get<int>(UserDataKey::boughtScores(0), 0);

    setStartScore(startscore);
    setStartHealth(healths);
    writeGameScore(0);
    // The result begins as a perfect one, with all lives and 3 stars.
    _finishLevelParams.livesStart = healths;
    _finishLevelParams.livesLeft = healths;
    _finishLevelParams.stars = 3;
}

void GameBoard::loadRoutes(std::map<int, TripleRoute>& routes, const pugi::xml_node& node)
{
    for (const auto& child : node.children())
    {
        if (child.type() != pugi::node_element) continue;
        // A route without a name attribute gets index 0, so a second unnamed one is treated as a
        // duplicate. The first route read for an index is kept.
        const int index = child.attribute("name").as_int(0);
        if (routes.count(index))
        {
            eng::log("duplicate routes by index. index[%d]", index);
            continue;
        }
        TripleRoute route;
        route.type = strToUnitLayer(child.attribute("type").as_string(""));
        route.onlyforhero = child.attribute("onlyforhero").as_bool(false);
        // A missing lane element leaves that lane empty, and the route is stored all the same.
        loadRoute(route.main, child.child("main"));
        loadRoute(route.left, child.child("left"));
        loadRoute(route.right, child.child("right"));
        routes[index] = std::move(route);
    }
}

void GameBoard::loadRoute(std::vector<eng::Vec2>& route, const pugi::xml_node& node)
{
    // Points are appended in file order, which is the order in which the lane is walked.
    for (const auto& point : node.children())
    {
        if (point.type() != pugi::node_element) continue;
        route.emplace_back(levelCoordinate(point, "x") * kDesignScale,
                           levelCoordinate(point, "y") * kDesignScale);
    }
}

void GameBoard::loadTowerPlaces(std::vector<TowerPlaseDef>& places, const pugi::xml_node& node)
{
    for (const auto& child : node.children())
    {
        if (child.type() != pugi::node_element) continue;
        TowerPlaseDef def;
        def.position =
            eng::Vec2(levelCoordinate(child, "x") * kDesignScale, levelCoordinate(child, "y") * kDesignScale);
        // A place that doesn't say so is closed and must be dug open, although a TowerPlaseDef
        // made in code starts out open.
        def.active = child.attribute("active").as_bool(false);
        places.push_back(def);
    }
}

void GameBoard::loadEvents(std::map<std::string, EventsList>& events, const pugi::xml_node& node)
{
    for (const auto& list : node.children())
    {
        if (list.type() != pugi::node_element) continue;
        // Lists that share a name are joined in file order, and one without a name is kept under
        // the empty string.
        EventsList& target = events[list.attribute("name").as_string("")];
        for (const auto& element : list.children())
        {
            if (element.type() != pugi::node_element) continue;
            // An element that yields no event is left out, so the list holds no null entries.
            if (IntrusivePtr<EventBase> event = xmlLoader::load_event(element)) target.push_back(event);
        }
    }
}

void GameBoard::loadUnits(std::list<std::pair<float, IntrusivePtr<Unit>>>& units, const pugi::xml_node& node,
                          const std::map<int, TripleRoute>& routes)
{
    // The element is a handle into the level document and not a copy. The attribute changes below
    // therefore alter the document itself, and the view receives it in that state when its own
    // loadLevel runs later.
    for (pugi::xml_node element : node.children())
    {
        if (element.type() != pugi::node_element) continue;
        const pugi::xml_attribute routeAttribute = element.attribute("routeindex");
        // Read before the attribute is removed, since the handle must not be used after that. It
        // tells a missing route from route 0, which as_uint alone can't.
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
        // A template written in the level file gives way to the path made from the name, and
        // removing it first avoids having the attribute twice.
        element.remove_attribute("template");
        element.append_attribute("template") = path.c_str();

        IntrusivePtr<eng::Node> node = xmlLoader::load_node(element);
        // Covers both failures at once: a node that wasn't built and one that is not a unit end up
        // null here.
        IntrusivePtr<Unit> unit(dynamic_cast<Unit*>(node.ptr()));
        if (!unit)
        {
            eng::log("level unit [%s]: [%s] does not build a unit (check its type); the unit is skipped",
                     name.c_str(), path.c_str());
            continue;
        }
        if (hasRoute)
        {
            // Placed units follow the main lane; the left and right ones aren't used. Without the
            // attribute the unit keeps the position it was loaded with.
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
        // The unit isn't on the board yet. createPreloadedUnits counts the delay down and then
        // adds it.
        units.emplace_back(delay, unit);
    }
}

bool GameBoard::runEvent(const std::string& name)
{
    auto it = _levelEvents.find(name);
    // Events act through a node of the view, so a board without one runs none and returns false,
    // as it does for an unknown name.
    NodeExt* context = _view ? _view->eventContext() : nullptr;
    if (it == _levelEvents.end() || !context) return false;
    // An event may end the battle or change the event table. The references to the board and the
    // node and the copy of the list keep all three valid until execute returns.
    IntrusivePtr<GameBoard> keep(this);
    eng::Node* node = context->as_node_pointer();
    IntrusivePtr<eng::Node> keepNode(node);
    const EventsList list = it->second;
    list.execute(context);
    return true;
}

void GameBoard::createHeroes()
{
    // Chooses the base point closest to the main lane of any route. With points 30 and 12 away
    // from the roads the second wins; equal distances keep the earlier one. The pointer leads into
    // _basePoints, which must not change while it is in use.
    const eng::Vec2* basePoint = nullptr;
    float best = 1e8f;
    for (const eng::Vec2& point : _basePoints)
        for (const TripleRoute& route : _creepsRoutes)
            for (size_t k = 1; k < route.main.size(); ++k)
            {
                const float d = distanse_pointToLineSegment(route.main[k - 1], route.main[k], point);
                if (d < best)
                {
                    best = d;
                    basePoint = &point;
                }
            }
    // Without a base point, or without a route of at least two points, there is no distance to
    // compare and the battle goes on without heroes.
    if (!basePoint) return;

    // A squad set on the board takes precedence over the player's saved selection.
    const std::vector<unsigned> heroes =
        heroesOnLevel.empty() ? _context.userData.hero_getSelected() : heroesOnLevel;
    // One offset per hero: a lone hero stands on the base point, and two or more are set out at a
    // radius of 20 around it.
    std::vector<eng::Vec2> offsets;
    computePointsByRadius(offsets, heroes.size() >= 2 ? 20.f : 0.f, static_cast<unsigned>(heroes.size()),
                          0.f);
    std::vector<IntrusivePtr<Unit>> created;
    for (size_t i = 0; i < heroes.size(); ++i)
        if (auto hero = createHero(heroes[i], *basePoint + offsets[i], -1, {})) created.push_back(hero);
    // Announced after the whole squad has been built, so whoever handles the first event finds all
    // heroes on the board. The level's own event follows last.
    for (auto& hero : created)
        emit(BattleEvent::Kind::unitCreated, hero);
    runEvent("oncreateheroes");
}

IntrusivePtr<Unit> GameBoard::createHero(unsigned heroIndex, const eng::Vec2& position, int level,
                                         const std::vector<unsigned>& skills)
{
    // Hero indices count from 0 and files from 1, so hero 0 is read from "hero/hero1.xml".
    const std::string path = std::string(kUnitsDirectory) + "/hero/hero" + toStr(heroIndex + 1) + ".xml";
    IntrusivePtr<Unit> hero;
    pugi::xml_document doc;
    if (eng::readXmlFile(doc, path) == eng::XmlRead::ok)
    {
        // A hero file that names no class of its own is a hero.
        const pugi::xml_node root = doc.document_element();
        // The fallback class is given just when the file names no type.
        IntrusivePtr<eng::Node> node = xmlLoader::load_node(root, root.attribute("type") ? "" : "hero");
        hero = dynamic_cast<Unit*>(node.ptr());
    }
    if (!hero)
    {
        // A stored squad can name a hero this installation has no file for.
        eng::log("hero [%u]: [%s] cannot be built; the hero is skipped", heroIndex, path.c_str());
        return nullptr;
    }
    // The unit comes from the loader, which knows nothing of this board, so the link is made here
    // before the unit is added.
    hero->setGameBoard(this);
    hero->getMover().setLocation(position);
    hero->setPosition(position);
    // A file may name a unit class other than Hero. Such a unit still joins the squad, but without
    // skills or a base position.
    if (auto* real = dynamic_cast<Hero*>(hero.ptr()))
    {
        real->initSkills(skills, level);
        // It holds its start point even when no road passes it (a base point placed too far from the roads);
        // otherwise it would walk off to the point it was loaded at. Standing still on its start point.
        real->setBasePosition(position);
        real->moveTo(position);
    }
    addUnit(hero);
    // The list position is the hero's index in recorded inputs. A hero that could not be built
    // leaves no gap, so those after it move up by one.
    _heroes.push_back(hero);
    return hero;
}

// Each call takes dt off the delays. A delay of 1.5 with steps of 0.5 becomes 1, then 0.5, then 0,
// and the unit is placed in the third call.
void GameBoard::createPreloadedUnits(float dt)
{
    for (auto it = _preloadedUnits.begin(); it != _preloadedUnits.end();)
    {
        it->first -= dt;
        if (it->first <= 0.f)
        {
            // Holds the unit while its list entry is erased; erase also returns the next entry, so
            // the loop must not advance a second time.
            IntrusivePtr<Unit> unit = it->second;
            it = _preloadedUnits.erase(it);
            unit->setGameBoard(this);
            addUnit(unit);
        }
        else
            ++it;
    }
}

// The common way onto the board for towers, creeps, heroes and dropped units; the unit's type
// alone decides the side.
void GameBoard::addUnit(Unit* unit)
{
    if (!unit) return;
    const int side = sideOf(unit);
    // While the lists are being walked, a push could move their storage under the loop, so new
    // units wait in a pending list.
    if (_unitsLocked > 0)
        _pendingUnits[side].push_back(unit);
    else
        _units[side].push_back(unit);
    // The view gets the unit at once even if the list entry is pending. A unit that already has a
    // parent isn't added a second time.
    if (_view && !unit->getParent()) _view->addObject(unit, kUnitZOrder);
}

// ---- Tower places
// -------------------------------------------------------------------------------------------

TowerPlace* GameBoard::addTowerPlace(const TowerPlaseDef& def)
{
    // A position that already answers to an existing place is refused with null, so two places
    // can't share a centre that the first one's click test covers.
    if (getTowerPlaceIndex(def.position) != -1) return nullptr;
    IntrusivePtr<TowerPlace> place = TowerPlace::create(def);
    if (!place) return nullptr;
    const int index = static_cast<int>(_towerPlaces.size());
    place->setName("towerplace" + toStr(index));
    // The index and the name are fixed at creation and not renumbered when another place is
    // erased; towerPlaceIndex gives the current list position.
    place->setIndex(index);
    _towerPlaces.push_back(place);
    // Depth by y, as every object of the map.
    if (_view) _view->addObject(place, -floatToInt(place->getPosition().y));
    return place;
}

void GameBoard::eraseTowerPlace(TowerPlace* place)
{
    if (!place) return;
    // The list may hold the last reference, and the place is still needed for the view and the
    // event after it has been erased.
    IntrusivePtr<TowerPlace> keep(place);
    auto it = std::find(_towerPlaces.begin(), _towerPlaces.end(), place);
    if (it == _towerPlaces.end()) return;
    _towerPlaces.erase(it);
    if (_view)
    {
        _view->removeObject(place);
        emit(BattleEvent::Kind::towerPlaceRemoved).object = place;
    }
    else
        place->removeFromParent();
}

int GameBoard::getTowerPlaceIndex(const eng::Vec2& point) const
{
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    // Several places can accept the same point. The nearest wins, and the strict comparison leaves
    // a tie with the earlier one; -1 means that none accepts it.
    for (size_t i = 0; i < _towerPlaces.size(); ++i)
    {
        float distance = 0.f;
        if (_towerPlaces[i]->checkClick(point, distance) && distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

TowerPlace* GameBoard::getTowerPlaceInLocation(const eng::Vec2& point) const
{
    const int index = getTowerPlaceIndex(point);
    return index < 0 ? nullptr : _towerPlaces[static_cast<size_t>(index)].ptr();
}

int GameBoard::towerPlaceIndex(const TowerPlace* place) const
{
    // Compares identity, not position, and gives -1 for null or for a place that has been erased.
    for (size_t i = 0; i < _towerPlaces.size(); ++i)
        if (_towerPlaces[i].ptr() == place) return static_cast<int>(i);
    return -1;
}

TowerPlace* GameBoard::getTowerPlace(int index) const
{
    // The sign is tested first, because a negative index would turn into a huge one in the
    // unsigned comparison.
    if (index < 0 || static_cast<size_t>(index) >= _towerPlaces.size()) return nullptr;
    return _towerPlaces[static_cast<size_t>(index)];
}

TowerPlace* GameBoard::getTowerPlace(const std::string& name) const
{
    for (const auto& place : _towerPlaces)
        if (place->getName() == name) return place;
    return nullptr;
}

// ---- Level file helpers
// -------------------------------------------------------------------------------------

pugi::xml_node GameBoard::decorationsSection(const pugi::xml_node& root, GameMode mode)
{
    // Every mode but normal looks in "hard" here, unlike sectionNames. A missing section falls
    // back to the root, and a section without decorations to those under the root.
    pugi::xml_node difficulty = root.child(mode == GameMode::normal ? "normal" : "hard");
    if (!difficulty) difficulty = root;
    pugi::xml_node decorations = difficulty.child("decorations");
    if (!decorations) decorations = root.child("decorations");
    return decorations;
}

std::string GameBoard::backgroundImage(int levelIndex, const pugi::xml_node& root)
{
    std::string image = root.attribute("bg").as_string("");
    // The default picture is numbered from 1: level index 0 shows "images/maps/map1.jpg". A "bg"
    // attribute on the root takes precedence.
    if (image.empty()) image = "images/maps/map" + toStr(levelIndex + 1) + ".jpg";
    return image;
}

eng::Size GameBoard::mapSizeOf(const std::string& background)
{
    // The picture's own size is used if it loads and is not empty. Otherwise the configured map
    // size applies, and the window size if that has no area, so the map gets a usable size even
    // without its picture.
    if (eng::FileUtils::getInstance()->isFileExist(background))
        if (eng::Texture2D* texture = eng::TextureCache::getInstance()->addImage(background))
        {
            const eng::Size size = texture->getContentSize();
            if (size.width > 0.f && size.height > 0.f) return size;
        }
    eng::Size size = Config::shared()->get<eng::Size>("levelMapSize");
    if (size.width <= 0.f || size.height <= 0.f) size = eng::Director::getInstance()->getWinSize();
    eng::log("level background [%s] not found; the map keeps the size [%.0fx%.0f]", background.c_str(),
             size.width, size.height);
    return size;
}

void GameBoard::loadGameParams()
{
    // Reset first, so a missing or unreadable file gives 0 and not the previous level's value. If
    // the entry occurs more than once, the last one read counts, and those directly under the root
    // are read last.
    _maxScoreForStartWave = 0;
    pugi::xml_document doc;
    eng::XmlOptions optional;
    optional.optional = true;
    if (eng::readXmlFile(doc, kGameParamsFile, nullptr, optional) != eng::XmlRead::ok) return;
    // The entries under the first element; files that keep them directly under the root work too.
    for (const pugi::xml_node& list : {doc.document_element().first_child(), doc.document_element()})
        for (const auto& entry : list.children())
            if (std::string(entry.attribute("name").as_string("")) == "max_score_for_start_wave")
                _maxScoreForStartWave = entry.attribute("value").as_int(0);
}
