/*
 * Shows one battle board on screen and passes the player's actions to it. On each frame update
 * runs the board, hands the events the board queued to the matching handlers here, then applies
 * the interface's requested touch state and updates the loot. Taps come back the other way as
 * selections, menus and wave calls, and those calls can queue further board events. The menus,
 * wave icons and hero buttons hang on the interface, so the scene must give the layer its
 * interface before they can exist. A scroll-only interface gets none of them.
 */
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"
#include "TowerDefenseBase/scenes/gamegs/ShootsEffects.h"
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Action.h"
#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/RenderTexture.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/XmlFile.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr const char* kGameSceneFolder = "ini/gamescene";
constexpr const char* kUserGiftsFile = "ini/usersgift.xml";
constexpr const char* kScoreFlyFile = "ini/gamescene/scorefly.xml";
constexpr const char* kGearForWaveFile = "ini/gamescene/gearforwave.xml";
constexpr const char* kNewWaveAlertFile = "ini/new_wave_alert.xml";
constexpr const char* kUnitTutorialFolder = "ini/tutorial/units/";
constexpr int kShakeActionTag = 0x5348414b;
// Map-space radius of a tap on a unit. The comparison is strict, so a unit at exactly 50 is not
// hit.
constexpr float kObjectHitDistance = 50.f;
// Used when the level's difficulty section has no "wave_cooldown" attribute.
constexpr float kDefaultWaveCooldown = 20.f;

// An optional file of the layer: a missing one is no fault, a broken one is named with its line.
bool loadDocument(pugi::xml_document& doc, const std::string& path)
{
    eng::XmlOptions optional;
    optional.optional = true;
    return eng::readXmlFile(doc, path, nullptr, optional) == eng::XmlRead::ok;
}

// The scale belongs to the director's scheduler and not to this layer, so it outlives the layer
// unless it is put back to 1.
void setTimeScale(float scale)
{
    eng::Director::getInstance()->getScheduler()->setTimeScale(scale);
}

// A configured rate of zero or less would freeze or break the clock, so double speed replaces it.
float fastModeScale()
{
    const float rate = Config::shared()->get<float>("speedRate");
    return rate > 0.f ? rate : 2.f;
}

// A null unit counts as not dead, so callers that need a unit must check for null themselves.
bool isDead(const Unit* unit)
{
    return unit && unit->current_state_tag() == MachineUnit::state_death;
}

} // namespace

// ---- Decoration
// ---------------------------------------------------------------------------------------------

IntrusivePtr<Decoration> Decoration::create()
{
    // The caller gets null when init fails; createDecoration relies on that to give up on the
    // element.
    auto decoration = make_intrusive<Decoration>();
    return decoration->init() ? decoration : nullptr;
}

// ---- Services
// -----------------------------------------------------------------------------------------------

GameServices* GameLayer::heldServices() const
{
    // Unlike services(), this can return null: a layer without a scene has nothing to hand out
    // here.
    return _scene ? _scene->heldServices() : nullptr;
}

// With a scene its services are used, so all its layers share them; without one they are looked up
// from the layer itself. init stores _scene before its first call to this.
GameServices& GameLayer::services() const
{
    return _scene ? _scene->services() : servicesOf(this);
}

// ---- GameLayer
// ----------------------------------------------------------------------------------------------

IntrusivePtr<GameLayer> GameLayer::create(GameScene* scene, GameBoard* board)
{
    auto layer = make_intrusive<GameLayer>();
    return layer->init(scene, board) ? layer : nullptr;
}

GameLayer::GameLayer() = default;

// Undoes what init registered outside the layer. The wave counter and the focus listener both
// captured a bare pointer to this layer, so they have to be removed before it is gone.
GameLayer::~GameLayer()
{
    // A layer cleared before (a restart) leaves the effects of the battle that replaced it alone.
    if (_effectsShown) ShootsEffectsClear();
    // The flag is off after clear(), so a callback set by a later layer is not wiped when this one
    // is finally destroyed.
    if (_achievementsSubscribed) Achievements::shared()->setCallbackOnAchievementObtained(nullptr);
    if (_board)
    {
        _board->getWaveGenerator().getObserverWaveCounter().remove(getObjectId());
        _board->clear();
        // The board may already have been given to another layer; its link is cut only if it still
        // points here.
        if (_board->getGameLayer() == static_cast<BoardView*>(this)) _board->setLayer(nullptr);
    }
    if (_focusLostListener)
        eng::Director::getInstance()->getEventDispatcher()->removeEventListener(_focusLostListener);
    // A battle left in fast mode would otherwise keep the following screens running fast.
    setTimeScale(1.f);
}

// Scene and board are stored first because the later steps, such as creating the loot manager,
// already use them. The interface does not exist yet at this point, so isInteractive() is false
// throughout and the menus wait for setInterface.
bool GameLayer::init(GameScene* scene, GameBoard* board)
{
    if (!LayerExt::init()) return false;
    _scene = scene;
    _board = board;

    auto* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Size window = director->getWinSize();
    eng::Size mapSize = Config::shared()->get<eng::Size>("levelMapSize");
    if (mapSize.width <= 0.f || mapSize.height <= 0.f)
    {
        eng::log("GameLayer: configuration value [levelMapSize] is missing; the map takes the window size");
        mapSize = window;
    }

    _scroller = Scroller::create();
    _scroller->setName("mainlayer");
    _scroller->setVisibled(visible);
    _scroller->enableScroller(Config::shared()->get<bool>("scrollerEnabled"));
    addChild(_scroller);
    // The larger of the two ratios makes the map cover the window both ways. With a window of 1000
    // x 800 and a map of 2000 x 1000 the ratios are 0.5 and 0.8; 0.8 gives a map of 1600 x 800,
    // which scrolls sideways and leaves no gap.
    _scroller->setScrollScale(std::max(window.width / mapSize.width, window.height / mapSize.height));
    _scroller->setContentSize(mapSize);
    _scroller->setAnchorPoint(eng::Vec2(0.f, 0.f));

    _objects = eng::Node::create();
    _objects->setName("objects");
    _scroller->addChild(_objects, 1);
    setName("gamelayer");

    // Achievements obtained in battle are shown by the screens after it.
    Achievements::shared()->setCallbackOnAchievementObtained([](const std::string&) {});
    _achievementsSubscribed = true;
    // Zero stands for a battle without a result so far; finishGame writes 1 for a defeat and 2 for
    // a victory.
    UserData::shared()->write<int>(UserDataKey::lastGameResult, 0);

    // Without the awards file the manager stays null, and both update and onDeathUnit skip loot on
    // that account.
    if (eng::FileUtils::getInstance()->isFileExist(kLootAwards))
        _lootDropManager = services().createLoot(this, board);

    if (_board)
    {
        // The wave generator announces each wave to its listeners first; the icons of the wave are made then.
        _board->getWaveGenerator().getObserverWaveCounter().add(getObjectId(), [this](int index, int count)
                                                                { onWaveCounter(index, count); });
    }
    // Losing focus opens the pause only from an interactive layer and only while the battle is
    // undecided, so a scroll-only board does not open a second pause window.
    _focusLostListener = director->getEventDispatcher()->addCustomEventListener(
        eventFocusLostName,
        [this](eng::EventCustom*)
        {
            if (_scene && isInteractive() && _board && !_board->isGameFinished()) _scene->openPause(nullptr);
        });

    const std::string layout = std::string(kGameSceneFolder) + "/gamelayer.xml";
    if (eng::FileUtils::getInstance()->isFileExist(layout))
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, layout);
    }
    else
        eng::log("GameLayer: layout [%s] is missing; the simple result window is used", layout.c_str());
    // Runs whether or not a layout was loaded.
    runEvent("oncreate");

    // Each entry is a pair of level index and wave index. The order of the file matters, because
    // onStartWave uses the saved gift counter as a position in this list. An absent attribute
    // reads as 0, which is itself a valid index.
    pugi::xml_document gifts;
    if (loadDocument(gifts, kUserGiftsFile))
    {
        const pugi::xml_node levels = gifts.document_element().first_child().child("levels");
        for (const auto& gift : levels.children())
            if (gift.type() == pugi::node_element)
                _userGifts.emplace_back(gift.attribute("level").as_int(0), gift.attribute("wave").as_int(0));
    }
    return true;
}

// False until setInterface has stored an interface that is not scroll-only. Whatever opens menus
// or adds icons and buttons asks this first, which also guards the use of _interface.
bool GameLayer::isInteractive() const
{
    return _interface && !_interface->getIsOnlyScroll();
}

// Only an input hook on the board can take control away from the player; with no board or no hook
// the answer is true.
bool GameLayer::isPlayerInControl() const
{
    const BoardInputHook* hook = _board ? _board->getInputHook() : nullptr;
    return !hook || hook->acceptsPlayerInput();
}

// The three menus become children of the interface, so they can be made only now. Each creator
// returns early if its menu exists, so a second call adds no duplicates.
void GameLayer::setInterface(GameInterface* gameInterface)
{
    _interface = gameInterface;
    if (!isInteractive()) return;
    createMenuCreateTower();
    createMenuTower();
    createMenuDig();
}

// Fills the layer from a level's description: background, scale, decorations, wave cooldown and
// excluded towers. The interface should be set beforehand, since the cooldown and the level label
// are written to it and skipped without it.
void GameLayer::loadLevel(int levelIndex, const pugi::xml_node& root)
{
    const eng::Size window = eng::Director::getInstance()->getWinSize();
    const std::string image = GameBoard::backgroundImage(levelIndex, root);
    if (eng::FileUtils::getInstance()->isFileExist(image)) _background = eng::Sprite::create(image);
    if (_background)
    {
        _background->setAnchorPoint(eng::Vec2(0.f, 0.f));
        _scroller->addChild(_background, -1);
        // This depth replaces the -1 given in addChild and keeps the picture far below everything
        // else in the scroller.
        _background->setLocalZOrder(-99999);
        const eng::Size size = _background->getContentSize();
        // The real picture size takes over from the configured map size that init used. An empty
        // picture is ignored, as it would mean a division by zero.
        if (size.width > 0.f && size.height > 0.f)
        {
            _scroller->setScrollScale(std::max(window.width / size.width, window.height / size.height));
            _scroller->setContentSize(size);
        }
    }
    _scroller->update(0.f);
    if (Config::shared()->get<bool>("scrollerEnabled")) _scroller->setScroll(0.1f, eng::Vec2(0.f, 0.f));

    const GameMode mode = _board ? _board->getGameMode() : GameMode::normal;
    // Every mode other than normal, survival and online included, reads the "hard" section. A
    // level without the wanted section keeps its attributes on the root.
    pugi::xml_node difficulty = root.child(mode == GameMode::normal ? "normal" : "hard");
    if (!difficulty) difficulty = root;

    // Decorations of the difficulty, else those of the whole level.
    for (const auto& element : GameBoard::decorationsSection(root, mode).children())
    {
        if (element.type() != pugi::node_element) continue;
        IntrusivePtr<Decoration> decoration = createDecoration(element);
        if (!decoration) continue;
        // createDecoration has already worked out the depth. It is passed on explicitly because
        // addObject without a depth would compute one from y and lose a depth given in the file.
        const int z = decoration->getLocalZOrder();
        addObject(decoration, z);
    }

    if (isInteractive())
        _interface->setWaveCooldown(difficulty.attribute("wave_cooldown").as_float(kDefaultWaveCooldown));
    if (_board)
        for (const std::string& name : _board->getExcludedTowers())
            excludeTower(name);

    // The label is optional and is found by name in the interface's layout. Level indices start at
    // 0, so index 0 is shown as "Level #1".
    if (_interface && _board)
        if (auto* label = dynamic_cast<eng::Label*>(_interface->getChildByName("devMenuLevelNumber")))
        {
            char text[32];
            std::snprintf(text, sizeof(text), "Level #%d", _board->getCurrentLevelIndex() + 1);
            label->setString(text);
        }
}

// Builds a decoration from one element of the level: the element's name picks the animation file,
// its attributes give place, depth and action. A missing animation still yields an empty
// decoration, so it can be found by name and moved like any other.
IntrusivePtr<Decoration> GameLayer::createDecoration(const pugi::xml_node& element)
{
    IntrusivePtr<Decoration> decoration = Decoration::create();
    if (!decoration) return nullptr;
    const std::string name = element.name();
    const std::string path = "ini/maps/animations/" + name + ".xml";
    pugi::xml_document doc;
    if (loadDocument(doc, path))
    {
        // The node is the root's first child; a root that is itself the node description (its first child
        // is one of its sections) is taken whole.
        const pugi::xml_node root = doc.document_element();
        pugi::xml_node description = root.first_child();
        while (description && description.type() != pugi::node_element)
            description = description.next_sibling();
        static const char* const kSections[] = {"children", "items",     "children_nonscissor",
                                                "actions",  "events",    "macroses",
                                                "params",   "properties"};
        if (!description ||
            std::any_of(std::begin(kSections), std::end(kSections),
                        [&](const char* section) { return std::string(description.name()) == section; }))
            description = root;
        xmlLoader::load(decoration, description);
    }
    else
        eng::log("GameLayer: decoration [%s]: animation [%s] not found; an empty decoration is placed",
                 name.c_str(), path.c_str());
    const eng::Vec2 position(element.attribute("x").as_float(0.f), element.attribute("y").as_float(0.f));
    const float z = element.attribute("z").as_float(0.f);
    decoration->setName(name);
    decoration->setPosition(position);
    decoration->setBasePosition(position);
    // A depth of 0 means the same as no depth: it is taken from y, so y = 350 gives -350 and the
    // decoration lies behind one at y = 200, whose depth is -200. An explicit 0 therefore cannot
    // be asked for.
    decoration->setLocalZOrder(z != 0.f ? static_cast<int>(z) : static_cast<int>(-position.y));
    const std::string action = element.attribute("action").as_string("");
    // The text is stored even when it is empty or builds no action, so the decoration still knows
    // what the level asked for.
    decoration->setActionText(action);
    if (!action.empty())
    {
        if (IntrusivePtr<eng::Action> built = xmlLoader::load_action(action))
            decoration->runAction(built);
        else
            eng::log("GameLayer: decoration [%s]: action [%s] builds nothing", name.c_str(), action.c_str());
    }
    return decoration;
}

// The board does not advance until this schedules the updates. Input is enabled in the same step;
// the requested normal state takes effect when update next calls updateTouchListeners.
void GameLayer::startGame()
{
    scheduleBoardUpdate();
    AudioEngine::shared()->playEffect(kSoundGameStart);
    if (_interface)
    {
        _interface->setEnabled(true);
        _interface->setTouchNormal();
    }
}

// The flag keeps scheduling and unscheduling paired, as several paths ask for them: the start, the
// second-chance popup, the result window and clear().
void GameLayer::scheduleBoardUpdate()
{
    if (_updateScheduled) return;
    scheduleUpdate();
    _updateScheduled = true;
}

void GameLayer::unscheduleBoardUpdate()
{
    if (!_updateScheduled) return;
    unscheduleUpdate();
    _updateScheduled = false;
}

// The board moves first, so its events are shown in the same frame, and touch states requested by
// the event handlers are applied right after them. The extra reference keeps the layer alive if a
// handler drops the last other one.
void GameLayer::update(float dt)
{
    IntrusivePtr<GameLayer> keep(this);
    if (_board) _board->update(dt);
    presentBoardEvents();
    if (_interface) _interface->updateTouchListeners();
    if (_lootDropManager) services().updateLoot(_lootDropManager, dt);
}

// Empties the layer for a restart while the object itself may live on. The two flags are switched
// off so that the destructor, running later, does not touch effects or callbacks that belong to
// the next battle.
void GameLayer::clear()
{
    if (_achievementsSubscribed)
    {
        Achievements::shared()->setCallbackOnAchievementObtained(nullptr);
        _achievementsSubscribed = false;
    }
    ShootsEffectsClear();
    _effectsShown = false;
    if (_background)
    {
        _background->removeFromParent();
        _background = nullptr;
    }
    if (_objects) _objects->removeAllChildrenWithCleanup(true);
    _lootDropManager = nullptr;
    _selectedPlace = nullptr;
    _selectedUnit = nullptr;
    _selectedHero = nullptr;
    // The menu lets go of its tower before it closes, since the units have just been removed from
    // the map.
    if (auto* menu = getMenuTower())
    {
        menu->setUnit(nullptr);
        closeMenuTower();
    }
    unscheduleBoardUpdate();
    removeAllChildrenWithCleanup(true);
}

// Brings back what onExit suspended. Fast mode is read from _fastMode because onExit resets the
// time scale but leaves that choice remembered.
void GameLayer::onEnter()
{
    LayerExt::onEnter();
    if (_fastMode) setTimeScale(fastModeScale());
    // The peace music plays until the board's game has started, the battle music after that;
    // coming back from a window in mid-battle thus resumes the battle music.
    const bool started = _board && _board->isGameStarted();
    AudioEngine::shared()->playMusic(started ? kMusicGameBattle : kMusicGamePeace, true);
    AudioEngine::shared()->resumeAllEffects();
    for (Decoration* decoration : getDecorations(std::string()))
        if (eng::Node* fire = decoration->getChildByName("fire")) fire->setVisible(true);
}

// The time scale goes back to 1 here because it acts on every screen: a window opened over a fast
// battle would otherwise run fast as well.
void GameLayer::onExit()
{
    for (Decoration* decoration : getDecorations(std::string()))
        if (eng::Node* fire = decoration->getChildByName("fire")) fire->setVisible(false);
    setTimeScale(1.f);
    LayerExt::onExit();
}

void GameLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                      uint32_t parentFlags)
{
    // Blur is drawn only when it is switched on for the layer and the layer is not running, for
    // example while another screen has taken its place.
    if (getIsUseBlur() && isBlurActive())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}

bool GameLayer::isBlurActive()
{
    return !isRunning();
}

// Draws the layer plainly, past the choice made in visit(). Calling visit() from here instead
// would pick the blurred path again for as long as the layer is not running.
void GameLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

bool GameLayer::setProperty(const std::string& name, const std::string& value)
{
    // Lets layouts and actions shake the battle by setting a property; the value is the strength
    // that shake() takes.
    if (name == "shake")
    {
        shake(strTo<float>(value));
        return true;
    }
    return LayerExt::setProperty(name, value);
}

// ---- Tower places
// -------------------------------------------------------------------------------------------

int GameLayer::getTowerPlaceIndex(const eng::Vec2& point) const
{
    // The place lookups below share one rule: the board owns the places, and without a board the
    // answer is -1, null or an empty list.
    return _board ? _board->getTowerPlaceIndex(point) : -1;
}

TowerPlace* GameLayer::getTowerPlaceInLocation(const eng::Vec2& point) const
{
    return _board ? _board->getTowerPlaceInLocation(point) : nullptr;
}

TowerPlace* GameLayer::getTowerPlace(int index) const
{
    return _board ? _board->getTowerPlace(index) : nullptr;
}

TowerPlace* GameLayer::getTowerPlace(const std::string& name) const
{
    return _board ? _board->getTowerPlace(name) : nullptr;
}

const std::vector<IntrusivePtr<TowerPlace>>& GameLayer::getTowerPlaces() const
{
    // Static, so the returned reference stays valid when there is no board to refer to.
    static const std::vector<IntrusivePtr<TowerPlace>> none;
    return _board ? _board->getTowerPlaces() : none;
}

TowerPlace* GameLayer::getSelectedTowerPlaces() const
{
    // The layer's own reference can keep a place alive after the board dropped it, so the
    // selection is reported only while the board still lists it.
    if (!_selectedPlace) return nullptr;
    const auto& places = getTowerPlaces();
    return std::find(places.begin(), places.end(), _selectedPlace) != places.end() ? _selectedPlace.ptr()
                                                                                   : nullptr;
}

void GameLayer::onTowerPlaceRemoved(TowerPlace* place)
{
    // Removing a place that is not selected leaves the open menus alone.
    if (place != _selectedPlace.ptr()) return;
    _selectedPlace = nullptr;
    if (isInteractive())
    {
        // The place's menus must not outlive it.
        closeMenuCreateTower();
        closeMenuDig();
        markTowerPlaceOnLocation(eng::Vec2(-9999.f, -9999.f));
    }
}

void GameLayer::setSelectedTowerPlaces(TowerPlace* place)
{
    _selectedPlace = place;
}

void GameLayer::resetSelectedPlace()
{
    _selectedPlace = nullptr;
}

// Handles a tap on the map as far as places are concerned. Tapping A selects it and opens its
// menu; tapping A again, or empty ground, closes it; tapping B while A is selected moves the
// selection and the menu to B in one step.
void GameLayer::markTowerPlaceOnLocation(const eng::Vec2& point)
{
    IntrusivePtr<TowerPlace> previous = _selectedPlace;
    IntrusivePtr<TowerPlace> next = getTowerPlaceInLocation(point);
    // A second tap on the same place, or a tap beside every place, closes the selection.
    if ((!next && previous) || (next && next == previous))
    {
        closeMenuCreateTower();
        _selectedPlace = nullptr;
    }
    else
        _selectedPlace = next;
    if (previous) previous->unselected();
    if (_selectedPlace) _selectedPlace->selected();

    BoxMenu* box = _interface ? _interface->getBoxMenu() : nullptr;
    // While an item of the bonus box is chosen the place is still marked, but no menu opens,
    // because the tap is meant for that item.
    if (!_selectedPlace || (box && box->isItemSelected())) return;
    closeMenuTower();
    closeMenuDig();
    // An active place can be built on and gets the build menu. An inactive one gets the dig menu,
    // and the build menu is closed first since it may still be open from the previous place.
    if (_selectedPlace->getActive())
    {
        if (auto* menu = getMenuCreateTower())
        {
            menu->setClickPoint(_selectedPlace->getPosition());
            menu->appearance();
        }
    }
    else
    {
        closeMenuCreateTower();
        if (auto* menu = getMenuDig())
        {
            menu->setClickPoint(_selectedPlace->getPosition());
            menu->appearance();
        }
    }
}

// The list is kept besides the menu because a tower may be excluded before the menu exists;
// createMenuCreateTower then passes on every stored name.
void GameLayer::excludeTower(const std::string& name)
{
    if (std::find(_excludedTowers.begin(), _excludedTowers.end(), name) == _excludedTowers.end())
        _excludedTowers.push_back(name);
    if (auto* menu = getMenuCreateTower()) menu->addExludedTower(name);
}

// ---- Selection
// ----------------------------------------------------------------------------------------------

void GameLayer::onClickByObject(Unit* unit)
{
    // A tap on a tower opens its menu, and a second tap on the same tower closes it. A tap on a
    // living hero selects the hero. Creeps and other units are ignored.
    if (!unit) return;
    // The handlers below may cause the unit to be removed, so it is held until the end of the
    // call.
    IntrusivePtr<Unit> keep(unit);
    if (unit->getType() == UnitType::tower)
    {
        // A tower can opt out of the menu through its "showmenu" parameter. A tap on such a tower
        // takes the closing branch and so also dismisses the menu of another tower.
        const bool showMenu = strTo<bool>(unit->getParamCollection().get("showmenu", "yes"));
        BoxMenu* box = _interface ? _interface->getBoxMenu() : nullptr;
        MenuTower* menu = getMenuTower();
        if (showMenu && unit != _selectedUnit.ptr() && !(box && box->isItemSelected()) && menu)
        {
            menu->setUnit(unit);
            // The menu hangs on the interface, not on the map, so the tower's map position has to
            // be converted.
            menu->setPosition(hudPointOf(unit->getPosition()));
            menu->appearance();
            _selectedUnit = unit;
        }
        else
        {
            if (_selectedUnit) _selectedUnit->runEvent("ondeselect");
            closeMenuTower();
            _selectedUnit = nullptr;
        }
        if (_interface) _interface->onClickByTower();
    }
    else if (unit->getType() == UnitType::hero && !isDead(unit))
    {
        selectHero(unit);
        if (_interface) _interface->onClickByHero();
    }
}

void GameLayer::onClickByTowerPlace(TowerPlace* place)
{
    if (_interface) _interface->onClickByTowerPlace();
    AudioEngine::shared()->playEffect(kSoundGameTowerPlaceSelect);
    // The level in tutorial event names is the index from 0, so the first level sends
    // "level0_selectplace".
    if (_board) dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_selectplace");
    (void)place;
}

// When the configuration blocks heroes before the first wave, the call returns false and leaves
// the present selection as it was. Otherwise the interface decides the result; a null hero clears
// the selection.
bool GameLayer::selectHero(Unit* hero)
{
    if (Config::shared()->get<bool>("blockHeroesBeforeFirstWave") && _board && !_board->isGameStarted())
        return false;
    _selectedHero = hero;
    return _interface ? _interface->onSelectHero(hero) : true;
}

void GameLayer::selectUnit(Unit* unit)
{
    _selectedUnit = unit;
}

// Goes from map to world to interface space, because the map scrolls and scales while the
// interface does not. The result is right only for the present scroll position and has to be
// computed anew after the map moves.
eng::Vec2 GameLayer::hudPointOf(const eng::Vec2& mapPoint) const
{
    const eng::Vec2 world = _scroller ? _scroller->convertToWorldSpace(mapPoint) : mapPoint;
    return _interface ? _interface->convertToNodeSpace(world) : world;
}

// ---- Tower menus
// --------------------------------------------------------------------------------------------

void GameLayer::createMenuTower()
{
    // Does nothing if the menu exists already or there is no interface to hold it. The menu starts
    // hidden and is shown by onClickByObject through appearance().
    if (_menuTower || !_interface) return;
    IntrusivePtr<MenuTower> menu = MenuTower::create(this);
    if (!menu)
    {
        eng::log("GameLayer: the tower menu [%s] cannot be built; towers show no menu", MenuTower::kLayout);
        return;
    }
    _menuTower = menu;
    _interface->addChild(menu, kMenuZOrder);
    menu->setVisible(false);
}

void GameLayer::createMenuCreateTower()
{
    if (_menuCreateTower || !_interface) return;
    IntrusivePtr<MenuCreateTower> menu = MenuCreateTower::create(this);
    if (!menu)
    {
        eng::log("GameLayer: the build menu [%s] cannot be built; places open no menu",
                 MenuCreateTower::kLayout);
        return;
    }
    _menuCreateTower = menu;
    _interface->addChild(menu, kMenuZOrder);
    menu->setVisible(false);
    // Catches up on the towers that were excluded before this menu was built.
    for (const std::string& name : _excludedTowers)
        menu->addExludedTower(name);
}

void GameLayer::createMenuDig()
{
    if (_menuDig || !_interface) return;
    IntrusivePtr<MenuDig> menu = MenuDig::create(this);
    if (!menu)
    {
        eng::log("GameLayer: the dig menu [%s] cannot be built; closed places open no menu",
                 MenuDig::kLayout);
        return;
    }
    _menuDig = menu;
    _interface->addChild(menu, kMenuZOrder);
    menu->setVisible(false);
}

void GameLayer::closeMenuTower()
{
    // A menu that is already hidden is skipped, so the closers can be called freely without
    // playing the disappearance again.
    if (MenuTower* menu = getMenuTower(); menu && !menu->isHidden()) menu->disappearance();
}

void GameLayer::closeMenuCreateTower()
{
    if (MenuCreateTower* menu = getMenuCreateTower(); menu && !menu->isHidden()) menu->disappearance();
}

void GameLayer::closeMenuDig()
{
    if (MenuDig* menu = getMenuDig(); menu && !menu->isHidden()) menu->disappearance();
}

MenuTower* GameLayer::getMenuTower() const
{
    // The cast holds because createMenuTower is what fills this field, and it stores a MenuTower.
    // The two getters below rest on the same pairing with their creators, and all three return
    // null before the menu is made.
    return static_cast<MenuTower*>(_menuTower.ptr());
}

MenuCreateTower* GameLayer::getMenuCreateTower() const
{
    return static_cast<MenuCreateTower*>(_menuCreateTower.ptr());
}

MenuDig* GameLayer::getMenuDig() const
{
    return static_cast<MenuDig*>(_menuDig.ptr());
}

// The bonus box and the map menus exclude each other: using the box closes every menu, drops the
// place and tower selections and leaves any skill or hero targeting.
void GameLayer::onClickBoxMenu()
{
    closeMenuDig();
    closeMenuCreateTower();
    closeMenuTower();
    _selectedPlace = nullptr;
    _selectedUnit = nullptr;
    if (_interface) _interface->setTouchNormal();
}

// ---- Objects
// ------------------------------------------------------------------------------------------------

void GameLayer::addObject(eng::Node* node)
{
    // The depth comes from y, so objects lower on the map cover those above them: y = 200 gives
    // -200, which is drawn over y = 350 with -350. It is computed once here and does not follow a
    // node that moves later.
    if (node) addObject(node, -static_cast<int>(node->getPosition().y));
}

void GameLayer::addObject(eng::Node* node, int z)
{
    if (!node || !_objects) return;
    // A node can have only one parent. Cleanup is off so that its running actions and timers
    // survive the move.
    if (node->getParent()) node->removeFromParentAndCleanup(false);
    _objects->addChild(node, z);
}

void GameLayer::removeObject(eng::Node* node)
{
    // Here cleanup is on: the node is leaving for good, so its actions and timers stop.
    if (node && node->getParent()) node->removeFromParentAndCleanup(true);
}

// An empty name matches every decoration. The pointers are not owning, so use them before anything
// removes objects from the map.
std::vector<Decoration*> GameLayer::getDecorations(const std::string& name) const
{
    std::vector<Decoration*> result;
    if (!_objects) return result;
    for (eng::Node* child : _objects->getChildren())
        if (auto* decoration = dynamic_cast<Decoration*>(child))
            if (name.empty() || decoration->getName() == name) result.push_back(decoration);
    return result;
}

// Finds the unit nearest to the point within kObjectHitDistance.
Unit* GameLayer::getObjectInLocation(const eng::Vec2& point) const
{
    if (!_objects) return nullptr;
    Unit* best = nullptr;
    float bestDistance = kObjectHitDistance;
    for (eng::Node* child : _objects->getChildren())
    {
        auto* unit = dynamic_cast<Unit*>(child);
        if (!unit) continue;
        const float distance = unit->getPosition().distance(point);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = unit;
        }
    }
    // A hero that is nearest hides the units behind it: with a hero at distance 10 and a tower at
    // 30 the result is null, not the tower.
    if (best && best->getType() == UnitType::hero) return nullptr;
    return best;
}

void GameLayer::createEffect(Unit* attacker, Unit* target, const std::string& effect)
{
    if (effect.empty() || !_objects) return;
    // The opponent's board of a match with a person shows what its snapshots say, not its own shots.
    if (_board && _board->getGameMode() == GameMode::online && _scene && !_scene->getSessionWithBot() &&
        _scene->getGameLayer() != this)
        return;
    for (const IntrusivePtr<eng::Node>& node : ShootsEffectsCreate(attacker, target, effect))
    {
        // Tells the destructor that this layer has put effects on screen and must clear them.
        _effectsShown = true;
        const int z = node->getLocalZOrder();
        // A depth of 0 is read as not set, and the effect is then sorted by its y like other
        // objects.
        if (z != 0)
            addObject(node, z);
        else
            addObject(node.ptr());
    }
}

// ---- What the board reports
// ---------------------------------------------------------------------------------

void GameLayer::presentBoardEvents()
{
    // Moves the board's queued events into _events and shows them in order. It runs after every
    // board update and also right after a player's call such as startWave, so the response does
    // not wait for the next frame.
    if (!_board) return;
    IntrusivePtr<GameLayer> keep(this);
    // A handler may call the board, which reports again: those events come in the next round.
    for (int round = 0; round < 8 && !_board->pendingEvents().empty(); ++round)
    {
        _board->takeEvents(_events);
        for (const BattleEvent& event : _events)
            presentEvent(event);
        _events.clear();
    }
}

void GameLayer::presentEvent(const BattleEvent& event)
{
    using Kind = BattleEvent::Kind;
    // The meaning of the shared fields depends on the kind: index is the wave for waveStarted but
    // the depth for marker, and object is a tower place or an action. The dynamic casts give null
    // if the object is of another type.
    switch (event.kind)
    {
    case Kind::unitCreated:
        onCreateUnit(event.unit);
        break;
    case Kind::unitDied:
        onDeathUnit(event.unit);
        break;
    case Kind::deathCanceled:
        onDeathCanceled(event.unit);
        break;
    case Kind::shotEffect:
        createEffect(event.unit, event.target, std::string(event.name));
        break;
    case Kind::firstWave:
        onFirstWave();
        break;
    case Kind::waveStarted:
        onStartWave(event.index);
        break;
    case Kind::waveFinished:
        onWaveFinished();
        break;
    case Kind::waveCalled:
        onWaveCalled();
        break;
    case Kind::deferredWaveStart:
        runEvent("deferred_starwave");
        break;
    case Kind::towerPlaceRemoved:
        onTowerPlaceRemoved(dynamic_cast<TowerPlace*>(event.object.ptr()));
        break;
    case Kind::shake:
        shake(event.value);
        break;
    case Kind::marker:
        showMarker(dynamic_cast<eng::Action*>(event.object.ptr()), event.point, event.index);
        break;
    case Kind::heroTrial:
        openHeroTrial(std::string(event.name));
        break;
    case Kind::levelFinished:
        onLevelFinished(event.params);
        break;
    case Kind::gameFinished:
        onFinishGame(event.params);
        break;
    }
}

void GameLayer::showMarker(eng::Action* prototype, const eng::Vec2& position, int z)
{
    if (!prototype) return;
    IntrusivePtr<eng::Sprite> sprite(eng::Sprite::create());
    if (!sprite) return;
    sprite->setPosition(position);
    // kFreeDepth is the board's way of leaving the depth open; it is then taken from the marker's
    // y.
    if (z == BattleEvent::kFreeDepth)
        addObject(sprite.ptr());
    else
        addObject(sprite.ptr(), z);
    // A finite action removes the marker when it is over; one that runs forever keeps it for the battle.
    eng::Action* action = prototype->clone();
    if (auto* finite = dynamic_cast<eng::FiniteTimeAction*>(action))
        sprite->runAction(eng::Sequence::create(finite, eng::RemoveSelf::create()));
    else
        sprite->runAction(action);
}

void GameLayer::openHeroTrial(const std::string& hero)
{
    IntrusivePtr<eng::Layer> window = _scene ? services().createHeroTrial(_scene, hero) : nullptr;
    if (!window)
    {
        eng::logInfo("herotestsrive: no hero trial window is available; no trial for [%s]", hero.c_str());
        return;
    }
    // A window exists only if there was a scene to create it for, so _scene cannot be null here.
    _scene->pushLayer(window, true);
}

void GameLayer::dispatchTutorial(const std::string& event)
{
    // A tutorial window waits for the player, who is not playing a replay.
    if (isPlayerInControl()) services().dispatchTutorial(event);
}

// A tower sends its tutorial event and aims its turret, a creep may bring up its introduction, and
// a hero gets its portrait and skill buttons.
void GameLayer::onCreateUnit(Unit* unit)
{
    if (!unit || !_board) return;
    const GameMode mode = _board->getGameMode();
    if (unit->getType() == UnitType::tower)
    {
        dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_buildtower");
        aimIdleTurret(unit);
    }
    else if (unit->getType() == UnitType::creep && mode != GameMode::online)
    {
        const std::string name = unit->getName();
        UserData* user = UserData::shared();
        const std::string key = UserDataKey::showUnitInfo(name);
        // Each kind of creep is introduced once per player, and only if a file for it exists. The
        // key is saved after the window was created, so a window that could not be built is tried
        // again with the next such creep.
        if (!name.empty() &&
            eng::FileUtils::getInstance()->isFileExist(kUnitTutorialFolder + name + ".xml") &&
            !user->get<bool>(key, false))
        {
            if (IntrusivePtr<eng::Node> info = services().createUnitInfo(this, name))
            {
                user->write<bool>(key, true);
                if (isInteractive()) _interface->addChild(info);
            }
        }
    }
    else if (unit->getType() == UnitType::hero && isInteractive())
        _interface->createHeroMenu();
}

void GameLayer::aimIdleTurret(Unit* tower)
{
    // A new tower's turret looks at the nearest point of a creep road it can shoot at (earth, sea or sky by
    // its targets) until its first target turns it. Only the picture turns: the tower's facing is the
    // board's.
    eng::Node* turret = tower->getChildByName("turret");
    if (!turret) return;
    const eng::Vec2 at = tower->getPosition();
    float best = -1.f;
    eng::Vec2 nearest = at;
    for (const TripleRoute& route : _board->getCreepsRoutes())
    {
        // Both values are bit masks: a route counts if its type shares a bit with the targets the
        // tower may shoot at.
        if (!(route.type & tower->getAllowTargets())) continue;
        for (size_t i = 1; i < route.main.size(); ++i)
        {
            const eng::Vec2 a = route.main[i - 1], b = route.main[i];
            const eng::Vec2 ab = b - a;
            const float length2 = ab.x * ab.x + ab.y * ab.y;
            // Position of the nearest point along the segment, 0 at its start and 1 at its end.
            // For a = (0, 0), b = (100, 0) and a tower at (30, 40) t is 3000 / 10000 = 0.3, the
            // point is (30, 0) and the distance 40. Clamping keeps the point on the segment, and a
            // segment of zero length uses its start.
            const float t =
                length2 > 0.f ? std::clamp(((at - a).x * ab.x + (at - a).y * ab.y) / length2, 0.f, 1.f) : 0.f;
            const eng::Vec2 p = a + ab * t;
            const float d = at.distance(p);
            if (best < 0.f || d < best)
            {
                best = d;
                nearest = p;
            }
        }
    }
    // The turret keeps its rotation when no route fits (best is still -1) or when the tower stands
    // right on the road (best is 0), since neither gives a direction.
    if (best > 0.f) turret->setRotation(getDirectionByVector(nearest - at));
}

void GameLayer::onDeathUnit(Unit* unit)
{
    if (!unit || !_board) return;
    // The board may already have let go of the dead unit; the reference keeps it usable for the
    // loot and the interface below.
    IntrusivePtr<Unit> keep(unit);
    if (unit->getType() == UnitType::creep)
    {
        if (_board->getGameMode() == GameMode::survival &&
            eng::FileUtils::getInstance()->isFileExist(kScoreFlyFile))
        {
            IntrusivePtr<eng::Node> fly;
            {
                // The macro lives only in this block, so the node has to be loaded inside it for
                // "score" to be filled in.
                macros::Temporal score{{"score", toStr(_board->getScoreForUnit(unit))}};
                fly = xmlLoader::load_node(kScoreFlyFile);
            }
            if (fly)
            {
                fly->setPosition(unit->getPosition());
                // The score is drawn above the unit it came from.
                addObject(fly, unit->getLocalZOrder() + 100);
                if (auto* ext = dynamic_cast<NodeExt*>(fly.ptr())) ext->runEvent("run");
            }
        }
        if (_lootDropManager) services().dropLoot(_lootDropManager, unit);
    }
    else if (unit->getType() == UnitType::hero)
    {
        if (unit == _selectedHero.ptr())
        {
            // Through the interface, so a hero state left without its hero returns to normal.
            _selectedHero = nullptr;
            if (_interface) _interface->onSelectHero(nullptr);
        }
        // A scroll-only interface has no portraits to mark, while the selection above is dropped
        // in either case.
        if (isInteractive()) _interface->onHeroDead(unit);
    }
}

void GameLayer::onDeathCanceled(Unit* unit)
{
    if (unit && unit->getType() == UnitType::hero && isInteractive()) _interface->onHeroResurrected(unit);
}

void GameLayer::onFirstWave()
{
    if (!_board) return;
    const auto& routes = _board->getCreepsRoutes();
    // The view starts at the first point of the first route, where its creeps enter.
    if (!routes.empty() && !routes.front().main.empty()) flyCameraAboveMap(routes.front().main.front());
    const std::string level = "level" + toStr(_board->getCurrentLevelIndex());
    dispatchTutorial(level + "_enter");
    // The hero tutorial is sent only on a board that has heroes.
    if (!_board->getHeroes().empty()) dispatchTutorial(level + "_hero");
}

void GameLayer::onStartWave(int waveIndex)
{
    if (!_board) return;
    const int level = _board->getCurrentLevelIndex();
    // The battle itself starts with its first wave: the skills begin to cool down then.
    if (!_battleStarted)
    {
        _battleStarted = true;
        if (_interface) _interface->onStartGame();
    }
    dispatchTutorial("level" + toStr(level) + "_startwave" + toStr(waveIndex));

    // Gifts: one at the first wave when no list is given; otherwise the next entry of the list, in order.
    bool gift = false;
    if (_userGifts.empty())
        gift = waveIndex == 0;
    else
    {
        // The counter selects the single entry that may match now. With the list (3, 2), (5, 1)
        // and counter 0 only wave index 2 of level index 3 gives a gift; the second entry must
        // wait until the counter is 1. The counter is only read here, and past the end of the list
        // there are no more gifts.
        const int counter = UserData::shared()->get<int>(UserDataKey::giftCounter, 0);
        if (counter >= 0 && static_cast<size_t>(counter) < _userGifts.size())
            gift = _userGifts[static_cast<size_t>(counter)] == std::make_pair(level, waveIndex);
    }
    // No gift window opens over a scroll-only board or during input the player does not control,
    // since nobody could answer it.
    if (gift && _scene && isInteractive() && isPlayerInControl())
        if (IntrusivePtr<eng::Layer> window = services().createUserGifts(_scene))
            _scene->pushLayer(window, true);

    if (_board->getGameMode() == GameMode::survival &&
        eng::FileUtils::getInstance()->isFileExist(kNewWaveAlertFile))
    {
        IntrusivePtr<eng::Node> alert;
        {
            // "wave_number" is the wave's index; "wave_shown" counts from 1, as the counter panel does.
            macros::Temporal number{{"wave_number", toStr(waveIndex)}, {"wave_shown", toStr(waveIndex + 1)}};
            alert = xmlLoader::load_node(kNewWaveAlertFile);
        }
        if (alert)
        {
            addChild(alert);
            if (auto* ext = dynamic_cast<NodeExt*>(alert.ptr())) ext->runEvent("run");
        }
    }
}

void GameLayer::onWaveFinished()
{
    if (isInteractive()) _interface->showWaveIcons();
}

void GameLayer::onWaveCounter(int index, int count)
{
    (void)index;
    (void)count;
    if (!_board) return;
    const WaveGenerator& waves = _board->getWaveGenerator();
    // Only the announcement of a wave: announced, none spawning yet, one waiting.
    if (!waves.isAnnounced() || waves.getCurrentWave() || waves.getWaves().empty()) return;
    const WaveInfo& front = waves.getWaves().front();
    // The first wave has no countdown and its icon gets a duration of 0; later icons get the time
    // of the predelay timer.
    createWaveIcons(front, front.index == 0 ? 0.f : waves.getPredelayTimer().value());
}

void GameLayer::createWaveIcons(const WaveInfo& wave, float predelay)
{
    // Remembering the wave keeps repeated notices of the same wave from adding a second set of
    // icons.
    if (!isInteractive() || !_board || wave.index == _iconsWave) return;
    _iconsWave = wave.index;
    const std::vector<TripleRoute>& routes = _board->getCreepsRoutes();
    for (size_t i = 0; i < routes.size(); ++i)
    {
        const TripleRoute& route = routes[i];
        bool used = false;
        // Creeps and route indices are parallel lists, read up to the shorter one. A route is used
        // if some creep is assigned to it and moves in its layer: with route indices 0 and 2 and
        // fitting layers, routes 0 and 2 get an icon and route 1 gets none.
        for (size_t j = 0; j < wave.creeps.size() && j < wave.routeIndices.size() && !used; ++j)
            used =
                wave.routeIndices[j] == i && mlUnitInfo::shared()->info(wave.creeps[j]).layer == route.type;
        if (used && !route.main.empty())
            _interface->createIconForWave(route.main, wave, route.type, predelay);
    }
}

void GameLayer::startWaveAfter(const WaveInfo& wave, float delay)
{
    if (_board) _board->startWaveAfter(wave, delay);
    presentBoardEvents();
}

int GameLayer::earlyStartBonus(float elapsed, float total) const
{
    return _board ? _board->earlyStartBonus(elapsed, total) : 0;
}

// Calls the next wave, by tap or without an icon. Presenting the events removes the wave icons
// through onWaveCalled, so the icon is held here and its position is read before that.
void GameLayer::startWave(eng::Node* icon, float elapsed, float total)
{
    IntrusivePtr<GameLayer> keep(this);
    IntrusivePtr<eng::Node> keepIcon(icon);
    if (!_board) return;
    // Only a tapped icon pays for calling early; its money flies from the icon.
    const int bonus = icon ? _board->callWave(elapsed, total) : _board->callWave(0.f, 0.f);
    if (bonus > 0) createAddMoneyNodeForWave(bonus, icon->getPosition());
    presentBoardEvents();
}

void GameLayer::onWaveCalled()
{
    if (_interface) _interface->removeIconsForWave();
    AudioEngine::shared()->playMusic(kMusicGameBattle, true);
    if (_board) dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_startwave");
    _waveStartedByPlayer = true;
    runEvent("start_wave");
}

void GameLayer::createAddMoneyNodeForWave(int amount, const eng::Vec2& point)
{
    if (!_interface || !eng::FileUtils::getInstance()->isFileExist(kGearForWaveFile)) return;
    IntrusivePtr<eng::Node> node;
    {
        // The macros must still be alive while the node loads, since its layout takes the amount
        // and the position from them.
        macros::Temporal values{{"scores", toStr(amount)}, {"position", pointToStr(point)}};
        node = xmlLoader::load_node(kGearForWaveFile);
    }
    if (node)
    {
        _interface->addChild(node);
        if (auto* ext = dynamic_cast<NodeExt*>(node.ptr())) ext->runEvent("run");
    }
}

void GameLayer::onLevelFinished(const FinishLevelParams& params)
{
    if (!_scene) return;
    // Either board of an online match can decide it; the first to finish counts, once.
    const bool online = _board && _board->getGameMode() == GameMode::online;
    // Outside online matches only the scene's main layer may report the result. Online the claim
    // replaces that test, because the deciding board can be the opponent's.
    if (online ? _scene->claimOnlineResult(this) : _scene->getGameLayer() == this)
        _scene->onLevelFinished(params);
}

void GameLayer::onFinishGame(const FinishLevelParams& params)
{
    IntrusivePtr<GameLayer> keep(this);
    // The layer that fails to claim the result stops here, so one match is reported and rewarded
    // only once.
    if (_board && _board->getGameMode() == GameMode::online && _scene && !_scene->claimOnlineResult(this))
        return;
    // The board has recorded the result; keep it on disk before any window opens, so a crash or a kill of the
    // app right after a battle never loses it.
    UserData::shared()->save();
    GameServices& online = services();
    if (_board && _board->getGameMode() == GameMode::online && _scene && online.isConnected())
    {
        // The server decides who won; its verdict corrects the lives before the ordinary finish.
        const bool won = params.livesLeft > 0;
        // The answer may arrive after the battle was closed; the captured reference keeps the
        // layer alive until then.
        IntrusivePtr<GameLayer> self(this);
        online.winReport(won, _scene->getSessionWithBot(),
                         [self, params](bool ok, bool win)
                         {
                             FinishLevelParams result = params;
                             // A confirmed win needs at least one life, so 0 lives become 1 and 7
                             // stay 7. In every other case, a failed report included, lives above
                             // 0 become 0 and the battle counts as lost.
                             if (ok && win)
                                 result.livesLeft = std::max(1, result.livesLeft);
                             else if (result.livesLeft > 0)
                                 result.livesLeft = 0;
                             self->finishGame(result);
                         });
        return;
    }
    finishGame(params);
}

// Blocks input and records the result at once, while the result window follows 0.1 seconds later
// as an action of this layer. The board goes on updating until that window opens.
void GameLayer::finishGame(const FinishLevelParams& params)
{
    // The delayed call needs its own copy, as the caller's parameters may be gone by the time it
    // runs.
    const FinishLevelParams result = params;
    eng::Action* action =
        eng::Sequence::create(eng::DelayTime::create(0.1f),
                              eng::CallFunc::create([this, result]() { openStatisticWindow(result); }));
    runAction(action);

    if (isInteractive())
    {
        closeMenuCreateTower();
        closeMenuTower();
        closeMenuDig();
        _interface->setTouchDisabled();
        _interface->setEnabled(false);
    }

    const bool victory = params.livesLeft > 0;
    AudioEngine::shared()->playEffect(victory ? kSoundGameFinishSuccess : kSoundGameFinishFailed);
    UserData* user = UserData::shared();
    user->write<int>(UserDataKey::lastGameResult, victory ? 2 : 1);
    // Only victories advance this counter; lastGameResult is written above for both outcomes.
    if (victory)
        user->write<int>(UserDataKey::gameWinCounter, user->get<int>(UserDataKey::gameWinCounter, 0) + 1);
}

void GameLayer::openStatisticWindow(const FinishLevelParams& params)
{
    IntrusivePtr<GameLayer> keep(this);
    unscheduleBoardUpdate();
    const GameMode mode = _board ? _board->getGameMode() : GameMode::normal;
    const int level = _board ? _board->getCurrentLevelIndex() : 0;
    const bool victory = params.livesLeft > 0;
    // The window's result code is 0 for a defeat, 1 for a victory and 2 for survival, where lives
    // do not matter.
    const int result = mode == GameMode::survival ? 2 : (victory ? 1 : 0);

    GameServices& levels = services();
    // Survival pays the award for one star once per finished wave: an award of 5 and 12 finished
    // waves give 60. The other modes pay once, by the stars earned.
    const int gold = mode == GameMode::survival ? levels.awardGold(level, 1, mode) * params.wavesFinished
                                                : levels.awardGold(level, params.stars, mode);
    const int tickets = levels.awardTickets(level, mode);
    const int pay = levels.levelPay(level, mode).amount;

    // Only the local board of the scene opens the result; in an online match the board that decided it.
    const bool decider = mode == GameMode::online ? _scene && _scene->claimOnlineResult(this)
                                                  : _scene && _scene->getGameLayer() == this;
    if (decider)
    {
        // The layout chooses the window through this parameter; any other value, or none, leads to
        // the simple victory menu.
        if (getParamCollection().get("levelstatistic_type") == "LevelStatisticLayer")
            _scene->openLevelStatistic(result, gold, tickets, pay, params);
        else if (IntrusivePtr<VictoryMenu> window = VictoryMenu::create(_scene, victory, gold, params.stars))
            _scene->pushLayer(window, true);
        else
            eng::log("GameLayer: the result window cannot be built; the battle stays on screen");
    }

    // Ads appear only if the configuration allows them and the player's saved unshowAd value is 0.
    if (UserData::shared()->get<int>(UserDataKey::unshowAd, 0) == 0 && Config::shared()->get<bool>("useAds"))
        levels.showInterstitial();
    AudioEngine::shared()->stopMusic();
    AudioEngine::shared()->playMusic(victory ? kMusicVictory : kMusicDefeat, false);
}

// ---- Second chance
// ------------------------------------------------------------------------------------------

bool GameLayer::createPopup()
{
    // Returns whether the offer is on screen. The numbers in the text are typed in and not built
    // from kLivesOffer and kLivesOfferCost, so they have to be changed together.
    IntrusivePtr<eng::Layer> popup =
        services().createPopup("Do you want to buy 5 lives for 500 coins?", "OK", "NO", this);
    if (!popup)
    {
        // Without the question window the offer is skipped and the next check ends the battle as lost.
        eng::log("GameLayer: no popup window for the second-chance offer; the battle ends");
        return false;
    }
    // The battle stands still while the question is open. Stopping the updates, pausing the layer
    // and pausing the wave icons are three separate steps, and newPopupWindowHasBeenClosed has to
    // undo all of them.
    unscheduleBoardUpdate();
    _popup = popup;
    _popupShown = true;
    // The service may have attached the window itself; adding it a second time would break the
    // one-parent rule.
    if (!popup->getParent()) addChild(popup, kPopupZOrder);
    pause();
    if (_interface) _interface->pauseWaveIcons();
    return true;
}

// Resumes the battle whatever the answer was. The purchase needs both the first button and enough
// gold, so a null window or too little gold counts as a refusal.
void GameLayer::newPopupWindowHasBeenClosed(NewPopupWindow* window)
{
    IntrusivePtr<GameLayer> keep(this);
    ScoreCounter* counters = ScoreCounter::shared();
    if (window && window->getActiveBtn() == NewPopupWindow::kFirstButton &&
        counters->getMoney(ScoreId::gold) >= kLivesOfferCost)
    {
        counters->subMoney(ScoreId::gold, kLivesOfferCost, true, "buy_fuel");
        // The lives are set to the offered number, not increased by it.
        counters->setMoney(ScoreId::lives, kLivesOffer, false);
    }
    _popupShown = false;
    _popup = nullptr;
    scheduleBoardUpdate();
    resume();
    if (_interface) _interface->resumeWaveIcons();
}

// ---- View and speed
// -----------------------------------------------------------------------------------------

eng::Vec2 GameLayer::convertToGameSpase(const eng::Vec2& screenPoint) const
{
    // Turns a screen point into map space, taking scroll and scale into account. Without a
    // scroller the two are treated as the same.
    return _scroller ? _scroller->convertToNodeSpace(screenPoint) : screenPoint;
}

void GameLayer::flyCameraAboveMap(const eng::Vec2& point)
{
    if (!_scroller) return;
    const eng::Size visible = _scroller->getVisibled();
    const float scale = _scroller->getScrollScale();
    // Puts the point in the middle of the view. With a visible width of 1000, a scale of 0.5 and x
    // = 1200 the map goes to 500 - 600 = -100, and the point lands at -100 + 600 = 500.
    // fitPosition then holds the map at its edges, so a point near a border ends up off centre.
    const eng::Vec2 position(visible.width / 2.f - point.x * scale, visible.height / 2.f - point.y * scale);
    _scroller->setScrollPosition(_scroller->fitPosition(position));
}

void GameLayer::shake(float strength)
{
    const float d = 2.f * strength;
    const float t = 0.05f * strength;
    // Written as a negation so that a NaN strength is turned away along with zero and negative
    // ones.
    if (!(t > 0.f)) return;
    // A shake in progress ends where it started, so shakes never add up to a shifted screen.
    if (getActionByTag(kShakeActionTag))
    {
        stopActionByTag(kShakeActionTag);
        setPosition(_shakeBase);
    }
    else
        _shakeBase = getPosition();
    // The moves are relative and add up to zero on both axes, so the layer ends where it began.
    // Any change to the list has to keep that sum.
    const eng::Vec2 steps[] = {{0.f, d},        {0.f, -2.f * d},   {0.f, d},        {-d / 2.f, 0.f},
                               {d, 0.f},        {-d / 2.f, 0.f},   {0.f, 2.f * d},  {0.f, -4.f * d},
                               {0.f, 2.f * d},  {-0.75f * d, 0.f}, {1.5f * d, 0.f}, {-0.75f * d, 0.f},
                               {0.f, -2.f * d}, {0.f, 4.f * d},    {0.f, -2.f * d}};
    std::vector<eng::FiniteTimeAction*> moves;
    for (const eng::Vec2& step : steps)
        moves.push_back(eng::MoveBy::create(t, step));
    eng::Action* action = eng::Sequence::create(moves);
    // The tag is how the next shake finds this one while it is still running.
    action->setTag(kShakeActionTag);
    runAction(action);
}

// The choice is stored besides being applied, so that onEnter can restore it after another screen
// was shown.
void GameLayer::setFastMode(bool on)
{
    _fastMode = on;
    setTimeScale(on ? fastModeScale() : 1.f);
}
