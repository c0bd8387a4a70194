/*
 * Runs the campaign map screen: it reads the level locations from a layout, builds flags and
 * dotted paths for the levels reached so far, and turns taps into windows and level launches. A
 * tapped flag stores its index in _selectedLevel and opens a window; that window's buttons come
 * back through get_callback_by_description to cb_game or cb_unlock, which read the stored index.
 * Campaign locations take the first indices and survival locations follow, so an index from
 * getLocationsCount() upwards means survival. Progress lives in UserData: a finished battle leaves
 * its result there, and onEnter and returnHandling react to it when the map is shown again.
 * Tutorials and several windows come from callbacks in _services, which are tested before use.
 */
#include "TowerDefenseBase/scenes/map/MapLayer.h"

#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/SurvivalLayer.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/scenes/lab/Laboratory.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/scenes/map/LaunchLevelLayer.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ImageManager.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "platform/JavaBridge.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/Touch.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr const char* kFlagPassed = "ini/map/flag.xml";
constexpr const char* kFlagOpen = "ini/map/flag2.xml";
constexpr const char* kFlagLocked = "ini/map/flag_locked.xml";
constexpr const char* kFlagSurvival = "ini/map/flag_survival.xml";
constexpr const char* kUnlockWindow = "ini/map/unlock.xml";
constexpr const char* kLevelLocked = "ini/map/level_locked.xml";
constexpr const char* kMultiplayerLocked = "ini/map/multiplayer_locked.xml";
constexpr const char* kOptionsLayout = "ini/maings/settings.xml";
constexpr const char* kNewGameUrlKey = "newGameURL";
constexpr int kIconsZOrder = 999;
constexpr int kDevMenuZOrder = 9999;
// With 2 levels passed cb_game opens the locked window, which names this number; with 3 it opens
// multiplayer.
constexpr int kMultiplayerMinPassed = 3;
constexpr float kRateMeDelay = 0.3f;
constexpr float kDailyRewardDelay = 0.25f;

// Rewards scheduled but not yet opened. onEnter and returnHandling can both ask for one during the
// same return, and a count above zero drops the second request. Both variables stand outside the
// class, so they hold across map instances.
int g_pendingDailyRewards = 0;
bool g_pendingRateMe = false;

std::string number(int value)
{
    return std::to_string(value);
}

// "%g" drops trailing zeros and keeps six significant digits: 0.5 gives "0.5" and 4 gives "4".
std::string floatText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

// Joins the coordinates with an "x": (120, 64.5) becomes "120x64.5".
std::string pointText(const eng::Vec2& p)
{
    return floatText(p.x) + "x" + floatText(p.y);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares as unequal, so the answer is false without a length
    // test.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The count is also the index of the next level to play: with 3 passed, levels 0 to 2 are won and
// level 3 is the open one.
int passed()
{
    return UserData::shared()->level_getCountPassed();
}

void setText(eng::Node* node, const std::string& text)
{
    // The cast gives null for a missing node as well as for one that is not a label, so callers
    // may pass the result of a child lookup directly.
    if (auto* label = dynamic_cast<eng::Label*>(node)) label->setString(text);
}

// One tower below its top level is enough for false. An empty tower list gives true, and then
// returnHandling does not open the laboratory.
bool everyTowerAtTop()
{
    std::list<std::string> towers;
    mlTowersInfo::shared()->fetch(towers);
    for (const std::string& name : towers)
        if (UserData::shared()->tower_upgradeLevel(name) < laboratory::topLevel(name)) return false;
    return true;
}

} // namespace

// ---- Location
// ------------------------------------------------------------------------------------------------

void MapLayer::Location::load(const pugi::xml_node& element)
{
    // Macros in the attribute are expanded before the point is read; a missing attribute gives the
    // zero point.
    auto point = [&element](const char* name)
    {
        const pugi::xml_attribute a = element.attribute(name);
        return a ? strToPoint(macros::parse(a.as_string())) : eng::Vec2::ZERO;
    };
    pos = point("pos");
    posLock = point("poslock");
    controlA = point("controlA");
    controlB = point("controlB");
    survival = strToBool(element.attribute("survival").as_string("no"));
    // Zero means no star price, so a negative value in the layout counts as no price too.
    stars = std::max(0, element.attribute("stars").as_int(0));
    // The default of -1 keeps a survival location without this attribute open, since the passed
    // count does not fall below it in cb_showChoose.
    afterLevel = element.attribute("afterlevel").as_int(-1);
    unlockFrame = element.attribute("unlockframe").as_string("");
    unlockText = element.attribute("unlocktext").as_string("");
}

namespace
{

// The map's scene holds the game's services, so that the windows pushed on it reach them.
class MapScene : public SmartScene, public GameServicesHolder
{
public:
    explicit MapScene(std::shared_ptr<GameServices> services) : _services(std::move(services)) {}
    GameServices* heldServices() const override { return _services.get(); }

private:
    std::shared_ptr<GameServices> _services;
};

// The map as the auto player sees it: the map that runs now, its selected level and its level launch.
class AutoPlayerMapView : public GameServices
{
public:
    // The flag decides whether star locks matter to the auto player. When it is false,
    // campaignLevelFromMap hands back the level it was given.
    explicit AutoPlayerMapView(bool campaignRules) : _campaignRules(campaignRules) {}
    bool isMapPresent() override { return MapLayer::running() != nullptr; }
    // The map is looked up at each call, so there is no stored pointer to go stale; -1 tells that
    // the running scene is not a map.
    int mapSelectedLevel() override
    {
        MapLayer* map = MapLayer::running();
        return map ? map->getSelectedLevel() : -1;
    }
    void runLevelFromMap(int level, GameMode mode) override
    {
        if (MapLayer* map = MapLayer::running()) map->runLevel(level, mode);
    }
    int campaignLevelFromMap(int next) override
    {
        MapLayer* map = MapLayer::running();
        return _campaignRules && map ? map->campaignLevel(next) : next;
    }

private:
    bool _campaignRules;
};

} // namespace

// The view holds no map of its own, so it may outlive the map that made it and will work with
// whichever map runs later.
std::shared_ptr<GameServices> MapLayer::autoPlayerServices(bool campaignRules)
{
    return std::make_shared<AutoPlayerMapView>(campaignRules);
}

// ---- Creation
// ------------------------------------------------------------------------------------------------

IntrusivePtr<SmartScene> MapLayer::scene(MapServices services)
{
    IntrusivePtr<MapLayer> layer = create(std::move(services));
    if (!layer) return nullptr;
    // The services were moved into the layer by create, so the scene has to take its share of the
    // game services from there.
    auto scene = make_intrusive<MapScene>(layer->services().game);
    if (!scene->init(layer.ptr())) return nullptr;
    scene->setName(kSceneName);
    // The score bar is optional: if it cannot be made, the map scene is returned without it.
    if (IntrusivePtr<ScoreLayer> bar = ScoreLayer::create())
    {
        bar->setName(ScoreLayer::kName);
        scene->addChild(bar.ptr(), kScoreLayerZOrder);
    }
    return scene;
}

IntrusivePtr<MapLayer> MapLayer::create(MapServices services)
{
    auto layer = make_intrusive<MapLayer>();
    // The services must be in place before init, because init builds the flags and that may
    // already send "unlocked_location" to the tutorials.
    layer->_services = std::move(services);
    if (!layer->init()) return nullptr;
    return layer;
}

// Null whenever another scene is on top, for example while a level loads, or when the running
// scene's main layer is not a map.
MapLayer* MapLayer::running()
{
    auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene());
    return scene ? dynamic_cast<MapLayer*>(scene->getMainLayer()) : nullptr;
}

bool MapLayer::dispatchFromMap(const std::string& event)
{
    MapLayer* map = running();
    // False means either that the tutorial did not react or that no map is running; a caller
    // cannot tell the two apart.
    return map ? map->dispatch(event) : false;
}

MapLayer::MapLayer() = default;

MapLayer::~MapLayer()
{
    unscheduleUpdate();
}

// The order matters: the layout gives the locations and the "map" node, the flag menu is hung on
// that node, and the fog file is looked up, before activateLocations uses them all.
bool MapLayer::init()
{
    if (!LayerExt::init()) return false;
    initBlockLayer("images/loading.png");

    macros::set("adsvideo_availabled", "yes");
    const std::string layout = std::string(kDirectory) + "/" + kLayout;
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
        eng::log("MapLayer: layout [%s] is missing", layout.c_str());
    NodeExt::load(kDirectory, kLayout);
    launchwindow::applyLeaderboardsPath(this);

    _map = getChildByPath("map");
    if (!_map)
    {
        eng::log("MapLayer: [%s] has no child [map]; the map has no flags", layout.c_str());
        // Such a map still opens. The methods that build flags, paths and fog, and those that
        // scroll, test for the missing node themselves.
        return true;
    }
    _scrollInfo = ScrollTouchInfo(_map.ptr());
    _menuLocations = ScrollMenu::create();
    _menuLocations->setName("locations");
    _menuLocations->setPosition(eng::Vec2::ZERO);
    // As a child of the map node the flag menu scrolls and scales with the picture, so flag
    // positions are in the map's own coordinates.
    _map->addChild(_menuLocations.ptr(), 1);
    const float height = _map->getContentSize().height;
    // The map is scaled to fill the design height: a design height of 768 and a map 1024 high give
    // 0.75. A height of zero would divide by zero, so the scale then stays as the layout set it.
    if (height > 0.f) _map->setScale(eng::Director::getInstance()->getDesignResolutionSize().height / height);

    if (eng::Node* heroes = getChildByPath("menu/heroes"))
        if (!Config::shared()->get<bool>("useHero")) heroes->setVisible(false);

    addCrossPromotion();

    auto* touches = eng::EventListenerTouchAllAtOnce::create();
    touches->onTouchesBegan = [this](const std::vector<eng::Touch*>& t, eng::Event*) { scrollBegan(t); };
    touches->onTouchesMoved = [this](const std::vector<eng::Touch*>& t, eng::Event*) { scrollMoved(t); };
    touches->onTouchesEnded = [this](const std::vector<eng::Touch*>& t, eng::Event*) { scrollEnded(t); };
    // A cancelled touch must clear _touching as an ended one does; otherwise update would go on
    // treating the map as held and it would not glide.
    touches->onTouchesCancelled = [this](const std::vector<eng::Touch*>& t, eng::Event*) { scrollEnded(t); };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);

    _keyListener = eng::EventListenerKeyboard::create();
    _keyListener->onKeyReleased = [this](eng::KeyCode key, eng::Event*) { onKeyReleased(key); };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_keyListener,
                                                                                               this);

    // Looked up once here; updateFogOfWar runs at each rebuild of the flags and only reads the
    // answer.
    _fogAvailable = eng::FileUtils::getInstance()->isFileExist(kFogFile);
    activateLocations();
    if (DebugIDs::shared()->isDeveloperMode()) addDevelopmentMenu();
    return true;
}

void MapLayer::load(const pugi::xml_node& element)
{
    // Both lists are emptied first, since loadXmlEntity appends to them and a second load would
    // double the locations. The count is written after the base class has read the layout, when
    // the campaign list is filled.
    _locations.clear();
    _survivalLocations.clear();
    NodeExt::load(element);
    UserData::shared()->write<int>(UserDataKey::locationsCount, getLocationsCount());
}

// Takes the two location lists and leaves other entities to the base class. The order of the
// elements is the level order: the first element of "locations" is level 0, so reordering the
// layout moves saved progress to other places.
bool MapLayer::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name != "locations" && name != "locations_survival") return LayerExt::loadXmlEntity(name, element);
    std::vector<Location>& list = name == "locations" ? _locations : _survivalLocations;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        // Comments and text between the elements are skipped; counting them would shift the level
        // indices.
        if (child.type() != pugi::node_element) continue;
        Location location;
        location.load(child);
        list.push_back(location);
    }
    return true;
}

bool MapLayer::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // The layout can ask for dialogs, but the configuration must allow them as well. cb_game
        // reads the result when fuel is short.
        _useDialog = strToBool(value) && Config::shared()->get<bool>("useDialogs");
        return true;
    }
    return LayerExt::setProperty(name, value);
}

void MapLayer::addCrossPromotion()
{
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // An image counts as present either as a file of its own or as a sprite frame that
    // ImageManager knows.
    auto exists = [](const char* image) {
        return eng::FileUtils::getInstance()->isFileExist(image) ||
               ImageManager::shared()->spriteFrame(image);
    };
    if (!GameState::sharedGameState()->getIsPebbleGoblinsInstelled() && exists("images/icon_previous.png"))
    {
        _iconPrevious = ImageManager::sprite("images/icon_previous.png");
        // Placed by shares of the window size and added to the layer, not to the map node, so the
        // icons stay put while the map scrolls. They are plain sprites; scrollEnded tests taps
        // against their boxes.
        _iconPrevious->setPosition(win.width * 0.06f, win.height * 0.88f);
        addChild(_iconPrevious.ptr(), kIconsZOrder);
    }
    if (exists("images/icon_new.png"))
    {
        _iconNew = ImageManager::sprite("images/icon_new.png");
        _iconNew->setPosition(win.width * 0.95f, win.height * 0.80f);
        addChild(_iconNew.ptr(), kIconsZOrder);
    }
}

// ---- Entering and returning
// -----------------------------------------------------------------------------------------

void MapLayer::onEnter()
{
    LayerExt::onEnter();
    // Paired with the unscheduleUpdate in onExit, so the gliding of the map runs only while the
    // layer is on stage.
    scheduleUpdate();
    AudioEngine::shared()->playMusic(kMusicMap, true);

    // 1 stands for a lost battle and 2 for a won one; 0 means nothing to react to. The value is
    // only read here, because returnHandling reads it again and then clears it.
    const int result = UserData::shared()->get<int>(UserDataKey::lastGameResult, 0);
    // A victory may have unlocked towers (their first laboratory level) and always opens the next flag.
    mlTowersInfo::shared()->checkAvailabledTowers();
    if (result == 2) activateLocations();
    // cb_game switched the flags off when it launched the level, so they have to take taps again
    // on return.
    if (_menuLocations) _menuLocations->setEnabled(true);

    // The actions hold a counted reference, so the map stays alive until they have run.
    IntrusivePtr<MapLayer> self(this);
    // Sent from an action and not directly, so the tutorial reacts after onEnter has finished.
    // returnHandling is put off in the same way.
    runAction(eng::CallFunc::create([self]() { self->dispatch("map_onenter"); }));
    if (result == 1 || result == 2)
        runAction(eng::Sequence::create(eng::DelayTime::create(0.f),
                                        eng::CallFunc::create([self]() { self->returnHandling(); })));

    // A win asks for the rating window here and leaves the daily reward to returnHandling, which
    // shows it only if no tutorial reacted. Without a win the reward needs at least two passed
    // levels.
    if (result == 2)
        openRateMeWindowIfNeeded();
    else if (passed() > 1)
        showDailyReward();

    macros::set("adsvideo_availabled", "yes");
    // A network's button disappears once the flag stored for that network is set.
    for (const char* network : {"facebook", "twitter"})
        if (eng::Node* node = getChildByPath(std::string("menu_add/") + network))
            node->setVisible(!UserData::shared()->get<bool>(UserDataKey::shared(network), false));
}

void MapLayer::onExit()
{
    unscheduleUpdate();
    LayerExt::onExit();
}

// Offers the battle's result to the tutorials as a row of events, from the most specific to the
// most general. The first one that is taken sets reacted, and that keeps the laboratory and the
// daily reward from opening on top of it.
void MapLayer::returnHandling()
{
    UserData* user = UserData::shared();
    int lost = user->get<int>(UserDataKey::loseCounter, 0);
    const int result = user->get<int>(UserDataKey::lastGameResult, 0);
    bool reacted = false;
    if (result == 2)
    {
        lost = 0;
        std::list<std::string> towers;
        mlTowersInfo::shared()->fetch(towers);
        // Only the first tower of the list decides whether "map_afterwin" is worth sending: it
        // must be below level 3 and its next level affordable. At level 1, with level 2 costing
        // 300 and 350 gold in hand, the event is sent; with 250 it is not.
        if (!towers.empty())
        {
            const std::string& first = towers.front();
            const int level = user->tower_upgradeLevel(first);
            if (level < 3 && static_cast<int>(mlTowersInfo::shared()->getCostLab(first, level + 1)) <=
                                 ScoreCounter::shared()->getMoney(ScoreId::gold))
                reacted = dispatch("map_afterwin");
        }
        if (!reacted) reacted = dispatch("map_showheroroom");
        if (!reacted) reacted = dispatch("map_afterwin_force");
    }
    else if (result == 1)
    {
        lost += 1;
        reacted = dispatch("map_afterlose");
    }
    // The event name carries the count: with 2 stored, another loss sends "map_losenumber3". If a
    // tutorial takes it, counting starts again from 0; otherwise 3 is stored.
    if (lost > 0)
    {
        if (dispatch("map_losenumber" + number(lost)))
        {
            reacted = true;
            lost = 0;
        }
        user->write<int>(UserDataKey::loseCounter, lost);
    }
    // Cleared so that the next time the map is entered without a battle the same result is not
    // handled again.
    user->write<int>(UserDataKey::lastGameResult, 0);

    if (!reacted)
    {
        // Set by cb_game at launch. It is used up here even when all towers are at their top level
        // and the laboratory stays shut.
        if (_openLaboratoryOnReturn)
        {
            _openLaboratoryOnReturn = false;
            if (!everyTowerAtTop())
            {
                IntrusivePtr<MapLayer> self(this);
                runAction(eng::CallFunc::create([self]() { self->cb_lab(nullptr); }));
            }
        }
        // After a loss onEnter may have scheduled a reward already; the pending count then makes
        // this call do nothing.
        showDailyReward();
    }
}

int MapLayer::pendingDailyRewards()
{
    return g_pendingDailyRewards;
}

bool MapLayer::pendingRateMe()
{
    return g_pendingRateMe;
}

// The window comes at win counts divisible by 3, such as 3, 6 and 9. The pending flag covers the
// delay before it opens, so entering the map again meanwhile does not schedule a second one.
void MapLayer::openRateMeWindowIfNeeded()
{
    const int wins = UserData::shared()->get<int>(UserDataKey::gameWinCounter, 0);
    if (!Config::shared()->get<bool>("useRateMe") || wins % 3 != 0 || g_pendingRateMe) return;
    g_pendingRateMe = true;
    IntrusivePtr<MapLayer> self(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(kRateMeDelay),
                                    eng::CallFunc::create(
                                        [self]()
                                        {
                                            g_pendingRateMe = false;
                                            if (IntrusivePtr<RateMeLayer> window = RateMeLayer::create())
                                                self->pushWindow(window.ptr());
                                        })));
}

void MapLayer::showDailyReward()
{
    if (!Config::shared()->get<bool>("useDailyReward") || g_pendingDailyRewards > 0) return;
    // Without this service the reward counts as not yet given today.
    if (_services.isDailyRewardGiftedToday && _services.isDailyRewardGiftedToday()) return;
    ++g_pendingDailyRewards;
    IntrusivePtr<MapLayer> self(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(kDailyRewardDelay),
                                    eng::CallFunc::create(
                                        [self]()
                                        {
                                            // Lowered before the window is opened, so the count
                                            // covers only the waiting time and not the life of the
                                            // window.
                                            --g_pendingDailyRewards;
                                            self->openServiceWindow("dailyrewardinstant");
                                        })));
}

// ---- Flags and paths
// -------------------------------------------------------------------------------------------

const MapLayer::Location* MapLayer::location(int index) const
{
    if (index < 0) return nullptr;
    const size_t i = static_cast<size_t>(index);
    if (i < _locations.size()) return &_locations[i];
    // The subtraction cannot wrap, because a smaller index has already returned above. With 30
    // campaign and 5 survival locations, index 32 is survival entry 2 and index 35 gives null.
    if (i - _locations.size() < _survivalLocations.size()) return &_survivalLocations[i - _locations.size()];
    return nullptr;
}

void MapLayer::activateLocations()
{
    // A full rebuild, used at start, after a win, after an unlock and by the development key. The
    // old dots are children of the map node, so they must be removed one by one before the list
    // forgets them.
    for (const IntrusivePtr<eng::Sprite>& point : _pathPoints)
        point->removeFromParent();
    _pathPoints.clear();
    if (!_map || !_menuLocations) return;
    const int p = passed();
    _menuLocations->removeAllItems();

    UserData* user = UserData::shared();
    // The key depends on the passed count, so the newest path is animated once for each step of
    // progress and drawn at once on later visits.
    const std::string pathKey = UserDataKey::mapLevelPathShowed(p);
    const int shown = user->get<int>(pathKey, 0);
    // The long delay lets the new path appear first: its dots start between 2 and 4 seconds. With
    // nothing passed there is no path to wait for, so the short delay is used.
    _lastFlagDelay = (shown != 0 || p == 0) ? 0.5f : 4.0f;
    macros::set("flag_delay_appearance", floatText(_lastFlagDelay));
    // Flags go up to and including the open level: 3 passed of 10 gives levels 0 to 3, and 10
    // passed of 10 stops at level 9.
    for (int i = 0; i < getLocationsCount() && i <= p; ++i)
    {
        int type = LevelParams::kFree;
        int amount = 0;
        LevelParams::shared()->getPayForLevel(i, 1, type, amount);
        // The macro has to be set anew before each flag, as the layout loaded in createFlag may
        // use it. A free level shows 0 whatever amount came back.
        macros::set("fuel_for_level", number(type == LevelParams::kFree ? 0 : amount));
        if (IntrusivePtr<eng::MenuItem> flag = createFlag(i)) _menuLocations->addItem(flag.ptr());
        buildCurve(i, shown == 0 && i == p);
        // Sent for each shown location that has a star price, whether or not the price is paid,
        // and again at each rebuild.
        if (_locations[static_cast<size_t>(i)].stars > 0) dispatch("unlocked_location");
    }
    // The delay is meant for the campaign flags above; survival flags are built after this line
    // and do not see the macro.
    macros::erase("flag_delay_appearance");
    user->write<int>(pathKey, 1);
    activateSurvivalLocations();
    updateFogOfWar();
}

void MapLayer::activateSurvivalLocations()
{
    // Survival flags are added whatever the progress; the level they wait for is checked on the
    // tap, in cb_showChoose.
    if (!_menuLocations) return;
    for (size_t k = 0; k < _survivalLocations.size(); ++k)
        if (IntrusivePtr<eng::MenuItem> flag = createFlag(getLocationsCount() + static_cast<int>(k)))
            _menuLocations->addItem(flag.ptr());
}

void MapLayer::updateFogOfWar()
{
    if (!_fogAvailable || !_map) return;
    // The open level counts as well as the passed ones, hence the plus one; the limit keeps the
    // loop inside the list once all levels are won.
    const int n = std::min(passed() + 1, getLocationsCount());
    float from = 0.f;
    // The furthest flag to the right sets the edge, not the last one, because a road may turn
    // back: flags at x 100, 400 and 300 start the fog at 400.
    for (int i = 0; i < n; ++i)
        from = std::max(from, _locations[static_cast<size_t>(i)].pos.x);
    const float to = _map->getContentSize().width;
    if (eng::Node* old = _map->getChildByName("fogOfWar")) old->removeFromParent();
    IntrusivePtr<eng::Node> fog;
    {
        // The macros exist only inside this block, which must enclose the load because the layout
        // takes the fog's range from them.
        macros::Temporal scope({{"from_x", floatText(from)}, {"to_x", floatText(to)}});
        fog = xmlLoader::load_node(kFogFile);
    }
    if (!fog)
    {
        eng::log("MapLayer: [%s] builds no node; no fog", kFogFile);
        return;
    }
    fog->setName("fogOfWar");
    _map->addChild(fog.ptr());
}

// Picks the layout from the level's state, builds the flag and connects its tap. A null result
// means an unknown index or a layout without a menu item, and callers then add nothing.
IntrusivePtr<eng::MenuItem> MapLayer::createFlag(int index)
{
    const Location* place = location(index);
    if (!place) return nullptr;
    const bool survival = index >= getLocationsCount();
    eng::Vec2 position = place->pos;
    UserData* user = UserData::shared();
    const int p = passed();
    const int stars = std::clamp(user->level_getScoresByIndex(index), 0, 3);
    const int best = user->get<int>(UserDataKey::levelStars(index), 0);
    // Locked means that the location has a star price and the unlock is not stored yet. With
    // "useStarsForUnlock" off, the next line lifts the lock.
    bool locked = place->stars > 0 && !user->get<bool>(UserDataKey::levelUnlocked(index), false);
    if (!Config::shared()->get<bool>("useStarsForUnlock")) locked = false;
    // A stored best of 0 to 3 gives "flag_0" to "flag_3", a negative value counts as 0, and
    // anything above 3 gives "flag_hard".
    const std::string image = best <= 3 ? "flag_" + number(std::max(0, best)) : "flag_hard";

    const char* file = kFlagSurvival;
    if (!survival)
    {
        // The lock matters only for the open level: a level already passed keeps its passed flag
        // even if its star price was not paid.
        if (index < p)
            file = kFlagPassed;
        else if (!locked)
            file = kFlagOpen;
        else
        {
            file = kFlagLocked;
            position = place->posLock;
        }
    }
    IntrusivePtr<mlMenuItem> flag;
    {
        macros::Temporal scope({{"flag_position", pointText(position)},
                                {"flag_image", image},
                                {"not_survival", survival ? "no" : "yes"}});
        flag = xmlLoader::load_node<mlMenuItem>(file, "menuitem");
    }
    if (!flag)
    {
        eng::log("MapLayer: flag layout [%s] builds no menu item; flag %d is not shown", file, index);
        return nullptr;
    }
    flag->setName("flag" + number(index));
    // A campaign flag carries the level as the player counts it, as its launch window and the loading screen
    // name it.
    if (!survival)
        if (auto* label = dynamic_cast<eng::Label*>(flag->getChildByName("number")))
            label->setString(number(index + 1));
    // A survival flag leads to cb_showChoose even if it has a star price, as its condition is the
    // number of passed levels.
    if (locked && !survival)
        flag->setCallback([this, index](eng::Ref* sender) { cb_gamelock(sender, index); });
    else
        flag->setCallback([this, index](eng::Ref* sender) { cb_showChoose(sender, index); });

    // The key holds both level and stars, so winning another star plays the "_show" event once
    // more; later rebuilds run the plain event.
    const std::string key = UserDataKey::mapLevelAppearance(index, stars);
    if (user->get<int>(key, 0) == 0)
    {
        // The flag with index p is not marked as shown, so its appearance plays at each rebuild
        // while that level waits to be won.
        if (index != p) user->write<int>(key, 1);
        flag->runEvent("star" + number(stars) + "_show");
    }
    else
        flag->runEvent("star" + number(stars));
    // Set after the events and in code, so the flag stands at this position whatever the layout
    // made of "flag_position".
    flag->setPosition(position);
    return IntrusivePtr<eng::MenuItem>(flag.ptr());
}

// A cubic Bezier curve in its plain polynomial form. At t = 0 it gives a, at t = 1 it gives b, and
// at t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
eng::Vec2 MapLayer::computeBezier(const eng::Vec2& a, const eng::Vec2& ca, const eng::Vec2& cb,
                                  const eng::Vec2& b, float t)
{
    const float u = 1.f - t;
    return a * (u * u * u) + ca * (3.f * u * u * t) + cb * (3.f * u * t * t) + b * (t * t * t);
}

// Works in two passes: first the curve is split into segments until each is nearly straight or
// short, then dots are laid along the resulting line.
std::vector<eng::Vec2> MapLayer::buildPoints(const eng::Vec2& a, const eng::Vec2& ca, const eng::Vec2& cb,
                                             const eng::Vec2& b)
{
    std::vector<eng::Vec2> points;
    std::vector<float> ts;
    // Starting with five points matters for S-shaped curves: the middle of a symmetric S lies on
    // the straight line between its ends, so a test of the whole curve at once would call it
    // straight.
    for (float t : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
    {
        points.push_back(computeBezier(a, ca, cb, b, t));
        ts.push_back(t);
    }
    // Compares width over height of the two halves. Halves of (10, 10) and (12, 8) give 1 and 1.5,
    // which is bent; (10, 10) and (11, 10) differ by 0.1 and pass as straight. A height of zero
    // counts as 0 to avoid the division, and a first half shorter than 5 ends the splitting.
    auto bent = [](const eng::Vec2& left, const eng::Vec2& right, const eng::Vec2& middle)
    {
        const eng::Vec2 d1 = middle - left;
        const eng::Vec2 d2 = right - middle;
        if (d1.length() < 5.f) return false;
        const float q1 = d1.y != 0.f ? d1.x / d1.y : 0.f;
        const float q2 = d2.y != 0.f ? d2.x / d2.y : 0.f;
        return std::fabs(q1 - q2) > 0.2f;
    };
    // A curve of finite length halves a bent segment only so often before the halves get short.
    constexpr int kMaxPoints = 4096;
    for (size_t s = 0; s + 1 < points.size() && points.size() < kMaxPoints; ++s)
    {
        // The new point goes in right after s, so the next round tests the left half of the same
        // segment; s moves on only when that piece is straight enough. The parameter is inserted
        // at the same place, because ts[s] must stay the parameter of points[s].
        while (points.size() < kMaxPoints)
        {
            const float mid = (ts[s] + ts[s + 1]) / 2.f;
            const eng::Vec2 m = computeBezier(a, ca, cb, b, mid);
            if (!bent(points[s], points[s + 1], m)) break;
            points.insert(points.begin() + static_cast<long>(s) + 1, m);
            ts.insert(ts.begin() + static_cast<long>(s) + 1, mid);
        }
    }
    // A dot lies kDotSpacing from the one before it, in the direction of the current curve point.
    // The start itself gets no dot, so a very short road may give an empty list.
    std::vector<eng::Vec2> dots;
    eng::Vec2 cursor = points.front();
    float carried = 0.f;
    for (size_t i = 1; i < points.size(); ++i)
    {
        eng::Vec2 d = points[i] - cursor;
        while (d.length() > kDotSpacing - carried)
        {
            cursor = cursor + d.normalized() * kDotSpacing;
            dots.push_back(cursor);
            carried = 0.f;
            d = points[i] - cursor;
        }
        carried += d.length();
    }
    return dots;
}

void MapLayer::buildCurve(int index, bool animate)
{
    // A path leads to a flag from the one before it, so level 0 has none, and levels beyond the
    // open one are not drawn yet.
    if (!_map || index == 0 || index > passed() || index >= getLocationsCount()) return;
    const Location& from = _locations[static_cast<size_t>(index - 1)];
    const Location& to = _locations[static_cast<size_t>(index)];
    // The control points belong to the location where the path starts; those of the last location
    // are not used.
    const std::vector<eng::Vec2> dots = buildPoints(from.pos, from.controlA, from.controlB, to.pos);
    if (dots.empty()) return;
    // Spreads the starts over two seconds whatever the number of dots: with 10 dots the step is
    // 0.2, so they pop up from 2.0 to 3.8 seconds.
    const float step = 2.f / static_cast<float>(dots.size());
    for (size_t k = 0; k < dots.size(); ++k)
    {
        IntrusivePtr<eng::Sprite> dot = ImageManager::sprite(kPointImage);
        dot->setPosition(dots[k]);
        _map->addChild(dot.ptr());
        // Remembered so that the next activateLocations can take the dots off the map.
        _pathPoints.push_back(dot);
        if (animate)
        {
            dot->setScale(0.f);
            dot->runAction(eng::Sequence::create(eng::DelayTime::create(static_cast<float>(k) * step + 2.f),
                                                 eng::EaseBackOut::create(eng::ScaleTo::create(0.2f, 1.f))));
        }
    }
}

// ---- Windows
// -----------------------------------------------------------------------------------------------------

bool MapLayer::dispatch(const std::string& event)
{
    // Without a tutorial service the answer is false, so callers go on with their own default,
    // such as the shop when fuel is short.
    return _services.dispatchTutorial ? _services.dispatchTutorial(event) : false;
}

void MapLayer::pushWindow(eng::Layer* layer)
{
    // A window that could not be built arrives here as null and is dropped, so the callers need no
    // test of their own.
    if (!layer) return;
    SmartScene* scene = getSmartScene();
    if (!scene)
    {
        eng::log("MapLayer: not in a scene with a layer stack; the window is not opened");
        return;
    }
    scene->pushLayer(layer, true);
}

// The answer tells whether a window really opened; callers send their tutorial event only after a
// true.
bool MapLayer::openServiceWindow(const std::string& screen, int index, int tab)
{
    IntrusivePtr<eng::Layer> window;
    if (_services.createWindow) window = _services.createWindow(screen, index, tab);
    if (!window)
    {
        // The set outlives the map, so a missing screen is logged once per run of the program and
        // not at each tap.
        static std::set<std::string> logged;
        if (logged.insert(screen).second) eng::log("MapLayer: %s: not built yet", screen.c_str());
        return false;
    }
    pushWindow(window.ptr());
    return true;
}

IntrusivePtr<LayerExt> MapLayer::buildChooseWindow(int index)
{
    // Must live until the window is created, because the layout's button names are resolved while
    // it loads.
    xmlLoader::DirectoryBooking booking(this);
    const int version = Config::shared()->get<int>("launchversion");
    if (version == 1) return LaunchLevelLayer::create(index).ptr();
    if (version == 2)
    {
        const Location* place = location(index);
        // Either the index or the location's own attribute makes it survival, so a campaign
        // location can use the survival window too.
        const bool survival = index >= getLocationsCount() || (place && place->survival);
        return LaunchLevelLayer2::create(index, survival).ptr();
    }
    // Any other version gives no window, and cb_showChoose then starts the level at once in normal
    // mode.
    return nullptr;
}

IntrusivePtr<LayerExt> MapLayer::buildWindowLevelLocked(const std::string& file, int index, int afterLevel)
{
    // The index is shown as players count, so index 4 reads 5, while afterLevel is a number of
    // passed levels and goes in unchanged.
    macros::Temporal scope({{"levelindex", number(index + 1)}, {"unlock_after_level", number(afterLevel)}});
    xmlLoader::DirectoryBooking booking(this);
    IntrusivePtr<LayerExt> window = xmlLoader::load_node<LayerExt>(file, "layerext");
    if (!window) eng::log("MapLayer: [%s] builds no window", file.c_str());
    return window;
}

IntrusivePtr<LayerExt> MapLayer::buildUnlockWindow(int index)
{
    const Location* place = location(index);
    if (!place) return nullptr;
    IntrusivePtr<LayerExt> window;
    {
        macros::Temporal scope({{"unlock_image", place->unlockFrame}, {"unlock_text", place->unlockText}});
        xmlLoader::DirectoryBooking booking(this);
        window = xmlLoader::load_node<LayerExt>(kUnlockWindow, "layerext");
    }
    if (!window)
    {
        eng::log("MapLayer: [%s] builds no window", kUnlockWindow);
        return nullptr;
    }
    // Lets a tap outside the buttons run the window's "onexit", the same event the back key runs
    // below.
    launchwindow::addTapCatcher(window.ptr());
    const int need = place->stars;
    const int have = ScoreCounter::shared()->getMoney(ScoreId::stars);
    auto* frame = dynamic_cast<eng::Sprite*>(window->getChildByPath("progress_frame"));
    // The layout must have a sprite at this path, since it is used directly on the next line.
    ENG_ASSERT_MSG(frame, "indicator");
    eng::Rect rect = frame->getTextureRect();
    // The bar is cropped, not squeezed: 12 stars of 30 give 0.4, so the left 40 percent of the
    // picture stays. More stars than needed stop at 1, and a price of zero shows a full bar
    // without a division.
    const float ratio = need > 0 ? std::min(1.f, static_cast<float>(have) / static_cast<float>(need)) : 1.f;
    rect.size.width *= ratio;
    frame->setTextureRect(rect);
    eng::Node* progress = window->getChildByPath("progress_text");
    ENG_ASSERT_MSG(dynamic_cast<eng::Label*>(progress), "label");
    setText(progress, number(have) + "/" + number(need));
    setText(window->getChildByPath("menu/unlock/normal/text"), number(need));
    setText(window->getChildByPath("menu/unlock_gray/normal/text"), number(need));
    // The two buttons take each other's place: short of stars, the active one is hidden and the
    // grey one shown.
    if (have < need)
    {
        if (eng::Node* unlock = window->getChildByPath("menu/unlock")) unlock->setVisible(false);
        if (eng::Node* gray = window->getChildByPath("menu/unlock_gray")) gray->setVisible(true);
    }
    window->runEvent("onenter");
    // The listener belongs to the window and holds it by a plain pointer; a counted one would make
    // the window keep itself alive.
    LayerExt* raw = window.ptr();
    auto* keys = eng::EventListenerKeyboard::create();
    keys->onKeyReleased = [raw](eng::KeyCode key, eng::Event*)
    {
        if (key != eng::KeyCode::BACK) return;
        // The exit event may take the window off the scene, so it is held until the handler is
        // done.
        IntrusivePtr<LayerExt> keep(raw);
        if (!raw->runEvent("onexit")) raw->removeFromParent();
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, raw);
    return window;
}

void MapLayer::cb_showChoose(eng::Ref*, int index)
{
    // Stored before any window opens, because the window's buttons do not pass an index and
    // cb_game reads it from here.
    _selectedLevel = index;
    const Location* place = location(index);
    if (!place) return;
    // With afterLevel at 10, nine passed levels still open the locked window and ten open the real
    // one.
    if (index >= getLocationsCount() && passed() < place->afterLevel)
    {
        IntrusivePtr<LayerExt> window = buildWindowLevelLocked(kLevelLocked, index, place->afterLevel);
        ENG_ASSERT_MSG(getSmartScene(), "scene");
        pushWindow(window.ptr());
        return;
    }
    IntrusivePtr<LayerExt> window = buildChooseWindow(index);
    if (!window)
    {
        cb_game(nullptr, GameMode::normal);
        return;
    }
    ENG_ASSERT_MSG(getSmartScene(), "scene");
    pushWindow(window.ptr());
    dispatch("map_onchoose");
}

void MapLayer::cb_gamelock(eng::Ref*, int index)
{
    _selectedLevel = index;
    IntrusivePtr<LayerExt> window = buildUnlockWindow(index);
    ENG_ASSERT_MSG(getSmartScene(), "scene");
    pushWindow(window.ptr());
}

// Also called by campaignLevel without any window open, so the window lookup at the end may find
// nothing.
void MapLayer::cb_unlock(eng::Ref*)
{
    const Location* place = location(_selectedLevel);
    if (!place) return;
    ScoreCounter* scores = ScoreCounter::shared();
    // The window offers only its grey button when stars are short; a press that gets through changes nothing.
    if (scores->getMoney(ScoreId::stars) < place->stars)
    {
        eng::log("MapLayer: unlocking location %d needs %d stars", _selectedLevel, place->stars);
        return;
    }
    UserData::shared()->write<bool>(UserDataKey::levelUnlocked(_selectedLevel), true);
    scores->subMoney(ScoreId::stars, place->stars, true, "map:unlock");
    // The stars are paid: the unlock goes to the file at once, not with whatever saves next.
    UserData::shared()->save();
    // The flags are rebuilt so that the location swaps its locked flag for the open one and its
    // tap leads to the launch window.
    activateLocations();
    if (eng::Scene* scene = eng::Director::getInstance()->getRunningScene())
        if (auto* window = dynamic_cast<NodeExt*>(scene->getChildByName("choose")))
            if (!window->runEvent("onexit")) scene->getChildByName("choose")->removeFromParent();
}

void MapLayer::cb_game(eng::Ref*, GameMode mode)
{
    // Online play depends on neither the selected level nor its price, so it is settled before
    // both.
    if (mode == GameMode::online)
    {
        if (passed() < kMultiplayerMinPassed)
        {
            IntrusivePtr<LayerExt> window =
                buildWindowLevelLocked(kMultiplayerLocked, 0, kMultiplayerMinPassed);
            pushWindow(window.ptr());
        }
        else
            openServiceWindow("multiplayer");
        return;
    }
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // Held by a counted pointer, since the events sent below may remove the window before this
    // method is done with it.
    IntrusivePtr<eng::Node> window = scene ? scene->getChildByName("choose") : nullptr;
    // Keeps a second tap from starting another level while the first is being launched; onEnter
    // switches the flags on again.
    if (_menuLocations) _menuLocations->setEnabled(false);
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(_selectedLevel, static_cast<int>(mode), type, amount);
    ScoreCounter* scores = ScoreCounter::shared();
    // Only fuel and gold are checked; any other pay type lets the level start. The price is merely
    // compared here, with nothing taken: a cost of 5 fuel stops a player who has 4.
    const bool priced = type == static_cast<int>(ScoreId::fuel) || type == static_cast<int>(ScoreId::gold);
    if (priced && scores->getMoney(static_cast<unsigned>(type)) < amount)
    {
        const bool fuel = type == static_cast<int>(ScoreId::fuel);
        if (!fuel)
        {
            // Short of gold: the gold page of the shop, and the flags take taps again.
            cb_shop(nullptr, 1, 1);
            if (_menuLocations) _menuLocations->setEnabled(true);
            return;
        }
        // Short of fuel, the dialog comes first if the layout and the configuration allow it, then
        // a tutorial, and the shop only if no tutorial reacts.
        if (_useDialog)
        {
            openServiceWindow("dialog:ini/dialogs/nofuel.xml", 1, 2);
            return;
        }
        const bool reacted = dispatch("map_haventfuel");
        if (!reacted)
            cb_shop(nullptr, 1, 2);
        else if (auto* ext = dynamic_cast<LayerExt*>(window.ptr()))
        {
            // A tutorial took over, so the launch window is closed: by its own exit event if it
            // has one, otherwise directly.
            if (!ext->runEvent("onexit")) ext->disappearance();
        }
        return;
    }
    dispatch("map_rungame");
    runLevel(_selectedLevel, mode);
    if (window) window->removeFromParent();
    // Remembered for the return from the battle, where returnHandling opens the laboratory.
    _openLaboratoryOnReturn = Config::shared()->get<bool>("showLaboratoryOnEnter");
}

// Starts a level without looking at its price, as cb_game has done that; the auto player comes
// here directly.
void MapLayer::runLevel(int index, GameMode mode)
{
    const int count = getLocationsCount() + static_cast<int>(_survivalLocations.size());
    // A survival location has no normal or hard waves: only survival starts it.
    const bool campaignMode = mode == GameMode::normal || mode == GameMode::hard;
    // With 30 campaign and 5 survival locations, index 32 starts in survival but not in normal or
    // hard mode. An index of -1, as campaignLevel may return, fails as well and stops a running
    // auto player.
    const bool startable = index >= 0 && index < count && !(campaignMode && index >= getLocationsCount());
    if (startable)
    {
        // The loading scene is pushed over the map, so the map stays on the stack below it.
        if (IntrusivePtr<LoadLevelScene> loading = LoadLevelScene::create(index, mode, false, _services.game))
            eng::Director::getInstance()->pushScene(loading.ptr());
        else
            eng::log("MapLayer: the loading scene of level %d cannot be made", index);
    }
    else if (AutoPlayer* player = AutoPlayer::getInstance())
    {
        eng::logDebug("runLevel");
        player->stop();
        eng::logDebug("runLevel 1");
    }
    // Saves whether or not a level could start.
    UserData::shared()->save();
}

void MapLayer::cb_back(eng::Ref*)
{
    eng::Director::getInstance()->popScene();
}

void MapLayer::cb_lab(eng::Ref* sender)
{
    // Versions below 2 open the first laboratory, while 2 and higher go to cb_lab2; both send the
    // same tutorial event.
    if (Config::shared()->get<int>("labversion") < 2)
    {
        if (IntrusivePtr<Laboratory> lab = Laboratory::create()) pushWindow(lab.ptr());
        dispatch("map_openlab");
        return;
    }
    cb_lab2(sender);
}

void MapLayer::cb_lab2(eng::Ref*)
{
    if (IntrusivePtr<Laboratory2> lab = Laboratory2::create()) pushWindow(lab.ptr());
    dispatch("map_openlab");
}

void MapLayer::cb_itemshop(eng::Ref*)
{
    if (openServiceWindow("itemshop")) dispatch("map_openitemshop");
}

bool MapLayer::cb_shop(eng::Ref*, int index, int tab)
{
    if (!openServiceWindow("shop", index, tab)) return false;
    dispatch("map_openshop");
    return true;
}

bool MapLayer::openShopFromLaboratory()
{
    // A tutorial that takes the event replaces the shop, so false covers that case as well as a
    // shop that could not be built.
    if (dispatch("lab_haventgold")) return false;
    return cb_shop(nullptr, 1, 1);
}

void MapLayer::openSurvival()
{
    if (IntrusivePtr<SurvivalLayer> list = SurvivalLayer::create()) pushWindow(list.ptr());
}

// Turns the button names of the map's layout and its windows into actions. A new button needs its
// name here, as unknown names go to the base class.
MenuCallback MapLayer::get_callback_by_description(const std::string& description)
{
    if (description == "back") return [this](eng::Ref* s) { cb_back(s); };
    if (description == "laboratory") return [this](eng::Ref* s) { cb_lab(s); };
    if (description == "laboratory2") return [this](eng::Ref* s) { cb_lab2(s); };
    if (description == "itemshop") return [this](eng::Ref* s) { cb_itemshop(s); };
    if (description == "shop") return [this](eng::Ref* s) { cb_shop(s, 1, 1); };
    if (description == "heroes" || description == "heroes2")
        return [this, description](eng::Ref*)
        {
            // The button name doubles as the screen name, so "heroes" and "heroes2" reach the
            // window service as they are.
            if (openServiceWindow(description)) dispatch("map_openheroes");
        };
    if (description == "pushgame_normalmode") return [this](eng::Ref* s) { cb_game(s, GameMode::normal); };
    if (description == "pushgame_hardmode") return [this](eng::Ref* s) { cb_game(s, GameMode::hard); };
    if (description == "pushgame_survivalmode")
        return [this](eng::Ref* s) { cb_game(s, GameMode::survival); };
    if (description == "multiplayer") return [this](eng::Ref* s) { cb_game(s, GameMode::online); };
    if (description == "unlock") return [this](eng::Ref* s) { cb_unlock(s); };
    if (description == "roulete" || description == "daily_reward" || description == "slotmachine")
        return [this, description](eng::Ref*) { openServiceWindow(description); };
    if (description == "survival") return [this](eng::Ref*) { openSurvival(); };
    if (description == "settings")
        return [this](eng::Ref*)
        {
            if (IntrusivePtr<SettingsLayer> window = SettingsLayer::create()) pushWindow(window.ptr());
        };
    if (description == "options")
        return [this](eng::Ref*)
        {
            if (IntrusivePtr<GamePauseLayer> window =
                    GamePauseLayer::create(nullptr, kOptionsLayout, false, this))
                pushWindow(window.ptr());
        };
    if (startsWith(description, "share:"))
    {
        // Cuts off the six characters of "share:", so "share:facebook" leaves "facebook".
        const std::string network = description.substr(6);
        return [this, network](eng::Ref*)
        {
            if (IntrusivePtr<ShareLayer> window = ShareLayer::create(network)) pushWindow(window.ptr());
        };
    }
    if (startsWith(description, "shop:") || startsWith(description, "video:"))
    {
        // The service is asked when the button is set up and not when it is pressed. Without an
        // answer the button still gets a callback, which logs its name once.
        MenuCallback answer = _services.shopCallback ? _services.shopCallback(description) : MenuCallback();
        if (answer) return answer;
        return [description](eng::Ref*)
        {
            static std::set<std::string> logged;
            if (logged.insert(description).second)
                eng::log("MapLayer: %s: not built yet", description.c_str());
        };
    }
    return LayerExt::get_callback_by_description(description);
}

// ---- Keys and the development menu
// ---------------------------------------------------------------------------

void MapLayer::onKeyReleased(eng::KeyCode key)
{
    if (key == eng::KeyCode::BACK)
    {
        // Only the map itself: a window over it takes its own back key.
        if (isRunning()) eng::Director::getInstance()->popScene();
        return;
    }
    // The keys below change progress and money, so they act only in developer mode.
    if (!DebugIDs::shared()->isDeveloperMode()) return;
    ScoreCounter* scores = ScoreCounter::shared();
    switch (key)
    {
    case eng::KeyCode::F1:
        // Does nothing once all levels are passed. Otherwise each campaign level is set to one
        // star, including those won with more.
        if (passed() < getLocationsCount())
        {
            UserData::shared()->level_setCountPassed(getLocationsCount());
            for (int i = 0; i < getLocationsCount(); ++i)
                UserData::shared()->level_setScoresByIndex(i, 1);
            activateLocations();
        }
        break;
    case eng::KeyCode::F2:
        scores->addMoney(ScoreId::gold, 10000, true);
        break;
    case eng::KeyCode::F3:
        scores->addMoney(ScoreId::fuel, 50, true);
        break;
    case eng::KeyCode::F4:
        scores->addMoney(ScoreId::tickets, 100, true);
        break;
    case eng::KeyCode::KEY_1:
    case eng::KeyCode::KEY_2:
    case eng::KeyCode::KEY_3:
    case eng::KeyCode::KEY_4:
    case eng::KeyCode::KEY_5:
    case eng::KeyCode::KEY_6:
        // Turns the key into a row from 1 to 6; this relies on the digit keys having consecutive
        // codes.
        startAutoPlayer(static_cast<int>(key) - static_cast<int>(eng::KeyCode::KEY_0));
        break;
    default:
        break;
    }
}

void MapLayer::startAutoPlayer(int row)
{
    struct Row
    {
        bool fromSelected;
        bool single;
        int rate;
        bool keepLives;
        GameMode mode;
    };
    // The order follows the digit keys and the "play" and "fast test" buttons of the development
    // menu. Row 4, for example, does not begin at the selected flag, goes on past one level and
    // plays in hard mode at rate 99 with lives kept.
    static const Row rows[] = {
        {true, true, 1, false, GameMode::normal},   {true, false, 3, false, GameMode::normal},
        {false, false, 99, true, GameMode::normal}, {false, false, 99, true, GameMode::hard},
        {true, true, 99, true, GameMode::normal},   {true, false, 99, true, GameMode::normal},
    };
    // Only one auto player may exist at a time; a key pressed while it runs is ignored.
    if (row < 1 || row > 6 || AutoPlayer::getInstance()) return;
    const Row& r = rows[row - 1];
    // The false leaves out the campaign rules, so these runs take the levels in order and pay no
    // attention to star locks.
    IntrusivePtr<AutoPlayer> player =
        AutoPlayer::create(r.fromSelected, r.single, r.rate, r.keepLives, autoPlayerServices(false));
    if (!player) return;
    player->setGameMode(r.mode);
    // It lives until it releases itself.
    player->retain();
}

// Answers which level to play when the auto player wants next. An open level is returned as it is,
// and a locked one is bought if the stars suffice. Otherwise an earlier level with stars left to
// win is returned.
int MapLayer::campaignLevel(int next)
{
    const Location* place = next >= 0 && next < getLocationsCount() ? location(next) : nullptr;
    if (!place || place->stars <= 0 || !Config::shared()->get<bool>("useStarsForUnlock")) return next;
    UserData* user = UserData::shared();
    if (user->get<bool>(UserDataKey::levelUnlocked(next), false)) return next;
    if (ScoreCounter::shared()->getMoney(ScoreId::stars) >= place->stars)
    {
        // cb_unlock works on the selected level, so the selection has to move first.
        _selectedLevel = next;
        cb_unlock(nullptr);
        return next;
    }
    int weakest = next;
    // Starts above the highest score of three, so the first level looked at is taken. Equal scores
    // keep the earlier level: stars of 3, 2 and 2 choose index 1.
    int fewest = 4;
    for (int i = 0; i < std::min(next, passed()); ++i)
    {
        const int stars = user->level_getScoresByIndex(i);
        if (stars < fewest)
        {
            fewest = stars;
            weakest = i;
        }
    }
    // Every passed level at three stars and still short: nothing more to win; no location (which ends the
    // auto player at the launch).
    return fewest < 3 ? weakest : -1;
}

void MapLayer::addDevelopmentMenu()
{
    struct Button
    {
        const char* text;
        eng::KeyCode key;
    };
    const Button buttons[] = {
        {"Open All", eng::KeyCode::F1},
        {"Gold", eng::KeyCode::F2},
        {"Fuel", eng::KeyCode::F3},
        {"Tickets", eng::KeyCode::F4},
        {"play current level", eng::KeyCode::KEY_1},
        {"play all game", eng::KeyCode::KEY_2},
        {"fast test all levels", eng::KeyCode::KEY_3},
        {"fast test all hards", eng::KeyCode::KEY_4},
        {"fast test current level", eng::KeyCode::KEY_5},
        {"fast test from cur level", eng::KeyCode::KEY_6},
    };
    std::vector<eng::MenuItem*> items;
    float y = 200.f;
    for (const Button& b : buttons)
    {
        eng::Label* label = eng::Label::createWithSystemFont(b.text, "Arial", 18);
        label->setColor(eng::Color3B::BLACK);
        const eng::KeyCode key = b.key;
        // The buttons go through onKeyReleased, so each does the same as its key and falls under
        // the same developer check.
        eng::MenuItemLabel* item =
            eng::MenuItemLabel::create(label, [this, key](eng::Ref*) { onKeyReleased(key); });
        IntrusivePtr<eng::Sprite> back = ImageManager::sprite("images/square.png");
        back->setColor(eng::Color3B::GRAY);
        const eng::Size size = label->getContentSize();
        back->setScaleX(size.width + 8.f);
        back->setScaleY(size.height + 4.f);
        back->setPosition(size.width / 2.f, size.height / 2.f);
        // The grey plate is a child of the label at a negative z, which draws it behind the text.
        label->addChild(back.ptr(), -1);
        item->setScale(1.5f);
        item->setName(b.text);
        item->setPosition(150.f, y);
        // The ten buttons are stacked upwards, from 200 to 605.
        y += 45.f;
        items.push_back(item);
    }
    _devMenu = eng::Menu::createWithArray(items);
    _devMenu->setName("developmentmenu");
    _devMenu->setPosition(eng::Vec2::ZERO);
    addChild(_devMenu.ptr(), kDevMenuZOrder);
}

// ---- Scrolling
// ----------------------------------------------------------------------------------------------------

void MapLayer::scrollBegan(const std::vector<eng::Touch*>& touches)
{
    if (touches.empty() || !_map) return;
    _scrollInfo.node = _map;
    // Remembers where the map and the finger started; moves are measured from these, so clamping
    // at an edge adds up no error during the drag.
    _scrollInfo.nodeStart = _map->getPosition();
    _scrollInfo.touchStart = touches.front()->getLocation();
    _scrollInfo.touchId = touches.front()->getId();
    _touching = true;
}

void MapLayer::scrollMoved(const std::vector<eng::Touch*>& touches)
{
    if (touches.empty() || !_scrollInfo.node) return;
    eng::Touch* touch = touches.front();
    // With the map at x -100 and the finger gone from 300 to 250, the target is -150; fitPosition
    // then adjusts it to the window.
    const eng::Vec2 target = _scrollInfo.nodeStart + (touch->getLocation() - _scrollInfo.touchStart);
    const eng::Vec2 fitted = _scrollInfo.fitPosition(target, eng::Director::getInstance()->getWinSize());
    _scrollInfo.velocity = eng::Vec2::ZERO;
    _scrollInfo.node->setPosition(fitted);
    // The last finger step becomes the speed with which update lets the map glide after release.
    _velocity = touch->getDelta();
}

void MapLayer::scrollEnded(const std::vector<eng::Touch*>& touches)
{
    // Cleared before the empty check, so the map is released even if the event carries no touch.
    _touching = false;
    if (touches.empty()) return;
    // The icons are children of this layer, so the tap is converted to the layer's space and not
    // to that of the scrolled map.
    const eng::Vec2 point = convertToNodeSpace(touches.front()->getLocation());
    if (_iconNew && _iconNew->getBoundingBox().containsPoint(point))
    {
        const std::string url = Config::shared()->get(kNewGameUrlKey);
        if (url.empty())
            eng::log("MapLayer: no store address configured under [%s]", kNewGameUrlKey);
        else
            eng::Application::getInstance()->openURL(url);
        return;
    }
    if (_iconPrevious && _iconPrevious->getBoundingBox().containsPoint(point))
    {
        IntrusivePtr<MapLayer> self(this);
        // A second tap during the animation restarts it, so the press at its end runs once and not
        // twice.
        _iconPrevious->stopAllActions();
        _iconPrevious->runAction(
            eng::Sequence::create(eng::ScaleTo::create(0.2f, 0.8f), eng::ScaleTo::create(0.2f, 1.f),
                                  eng::CallFunc::create([self]() { self->pressPreviousGameIcon(); })));
    }
}

void MapLayer::pressPreviousGameIcon()
{
    GameState* state = GameState::sharedGameState();
    state->setIsCheckInstallPreviousVersion(true);
    if (_iconPrevious)
    {
        _iconPrevious->removeFromParent();
        // Set to null so that scrollEnded no longer tests taps against an icon that is gone.
        _iconPrevious = nullptr;
    }
    checkIsPreviousAppInstalled(true);
    state->save();
}

void MapLayer::update(float)
{
    if (!_map) return;
    if (_touching)
    {
        // While held, the speed drops by a quarter per frame, so a finger that rests before
        // lifting leaves hardly any glide: 20 falls to about 1 in ten frames.
        _velocity = _velocity * 0.75f;
        return;
    }
    // After release the speed drops by 5 percent per frame, so a start at 20 carries the map about
    // 380 units at most. The motion stops once a step is shorter than about 0.03 units.
    _velocity = _velocity * 0.95f;
    if (_velocity.x * _velocity.x + _velocity.y * _velocity.y > 0.001f)
        _map->setPosition(_scrollInfo.fitPosition(_map->getPosition() + _velocity,
                                                  eng::Director::getInstance()->getDesignResolutionSize()));
}

void MapLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    // Draws the map plainly. Calling this class's own visit here would take the blur branch again.
    LayerExt::visit(renderer, transform, flags);
}

void MapLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                     uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
