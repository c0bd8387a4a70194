#pragma once
// The battle layer: owns the board and is its view (BoardView). It holds the map's scroll container with the
// depth-sorted objects node in which every unit, tower place and decoration lives, the three tower menus and
// (through the scene) the battle interface. It drives the board once per frame, turns the board's events into
// what the screen shows (effects, tutorial events, loot, the result windows) and holds the fast-forward
// switch. A layer may run without an interface (the opponent's board): then nothing is touched but the map.

#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/Scroller.h"
#include "platform/NewPopupWindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng
{
class EventListenerCustom;
class Sprite;
} // namespace eng
class GameInterface;
class GameScene;
class MenuCreateTower;
class MenuDig;
class MenuTower;
class TowerPlace;
class Unit;

// A map decoration: a node built from its animation file, with the position it was placed at.
class Decoration : public NodeExt_
{
public:
    static IntrusivePtr<Decoration> create();
    const eng::Vec2& getBasePosition() const { return _basePosition; }
    void setBasePosition(const eng::Vec2& position) { _basePosition = position; }
    const std::string& getActionText() const { return _actionText; }
    void setActionText(const std::string& text) { _actionText = text; }

private:
    eng::Vec2 _basePosition;
    std::string _actionText;
};

class GameLayer : public LayerExt,
                  public LayerBlur,
                  public NewPopupWindowProtocol,
                  public BoardView,
                  public BoardNode,
                  public GameServicesHolder
{
public:
    static constexpr const char* eventFocusLostName = "gamelayer_focuslost";
    static constexpr const char* kLootAwards = "ini/gamescene/lootdrop/awards.xml";
    // The second-chance offer after the first defeat.
    static constexpr int kLivesOfferCost = 500;
    static constexpr int kLivesOffer = 5;
    static constexpr int kPopupZOrder = 999999;
    static constexpr int kMenuZOrder = 999999;

    // Null when init fails. The scene may be null (a layer without a battle scene).
    static IntrusivePtr<GameLayer> create(GameScene* scene, GameBoard* board);
    GameLayer();
    ~GameLayer() override;

    virtual bool init(GameScene* scene, GameBoard* board);
    using LayerExt::init;
    // ---- BoardView.
    // Called by the board while it loads the level: background, decorations, wave cooldown; the board starts
    // the game right after.
    void loadLevel(int levelIndex, const pugi::xml_node& root) override;
    // Schedules the per-frame update.
    void startGame() override;
    NodeExt* eventContext() override { return this; }
    TowerPlace* selectedTowerPlace() const override { return getSelectedTowerPlaces(); }
    bool showsWaveIcons() const override { return _interface != nullptr; }
    // The second-chance offer after the first defeat. Without a popup window the battle goes on to its
    // end at once (false).
    bool createPopup() override;
    bool isShowPopup() const override { return _popupShown; }
    // Shows what the board reported since the last call (BoardView.h); the update does it after every tick.
    void presentBoardEvents();

    void clear();
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;
    // Blurred while the layer is not running (a window covers it).
    bool isBlurActive() override;
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    // "shake" shakes the screen by the value; every other name goes to the node extension.
    bool setProperty(const std::string& name, const std::string& value) override;
    using LayerExt::setProperty;

    GameBoard* getGameBoard() const override { return _board.ptr(); }
    GameScene* getGameScene() const { return _scene; }
    // The services of the scene (loot, popups, tutorials, level parameters ...); the unbuilt ones without
    // one.
    GameServices* heldServices() const override;
    GameServices& services() const;
    // Null for a board without interface.
    GameInterface* getInterface() const { return _interface.ptr(); }
    // An interactive interface also gets the three tower menus.
    void setInterface(GameInterface* gameInterface);
    // The loot drop manager (opaque, built by the services); null without loot.
    eng::Ref* getLootDropManager() const { return _lootDropManager.ptr(); }

    // ---- Tower places (the board's; the layer keeps the player's selection).
    TowerPlace* getTowerPlaceInLocation(const eng::Vec2& point) const;
    TowerPlace* getTowerPlace(int index) const;
    TowerPlace* getTowerPlace(const std::string& name) const;
    // The index of the nearest place that takes a tap at the point; -1 for none.
    int getTowerPlaceIndex(const eng::Vec2& point) const;
    void setSelectedTowerPlaces(TowerPlace* place);
    // Null once the selected place has left the map.
    TowerPlace* getSelectedTowerPlaces() const;
    void resetSelectedPlace();
    const std::vector<IntrusivePtr<TowerPlace>>& getTowerPlaces() const;
    void markTowerPlaceOnLocation(const eng::Vec2& point);
    // Marks a tower as left out of the build menu.
    void excludeTower(const std::string& name);
    const std::vector<std::string>& getExcludedTowers() const { return _excludedTowers; }

    // ---- Objects.
    // Depth by y: lower objects are drawn in front.
    void addObject(eng::Node* node);
    void addObject(eng::Node* node, int z) override;
    void removeObject(eng::Node* node) override;
    eng::Node* getObjectsNode() const { return _objects.ptr(); }
    // The map's scroll container ("mainlayer"); its content size is the map size.
    Scroller* getMainLayer() const { return _scroller.ptr(); }
    Scroller* getScroller() const { return _scroller.ptr(); }
    eng::Sprite* getBackground() const { return _background.ptr(); }
    std::vector<Decoration*> getDecorations(const std::string& name) const;
    // The nearest unit under the point (within 50); never a hero.
    Unit* getObjectInLocation(const eng::Vec2& point) const;
    // The shot effect description's nodes (ShootsEffects.h) join the objects: by depth, or at their own z
    // when they have one. Nothing is shown for the opponent's board of a match with a person.
    void createEffect(Unit* attacker, Unit* target, const std::string& effect);

    // ---- Selection.
    void onClickByObject(Unit* unit);
    void onClickByTowerPlace(TowerPlace* place);
    // False when heroes are blocked before the first wave.
    bool selectHero(Unit* hero);
    Unit* getSelectedHero() const { return _selectedHero.ptr(); }
    // The tower whose menu is open.
    void selectUnit(Unit* unit);
    Unit* getSelectedUnit() const { return _selectedUnit.ptr(); }

    // ---- Tower menus (only with an interactive interface).
    void createMenuTower();
    void createMenuCreateTower();
    void createMenuDig();
    void closeMenuTower();
    void closeMenuCreateTower();
    void closeMenuDig();
    MenuTower* getMenuTower() const;
    MenuCreateTower* getMenuCreateTower() const;
    MenuDig* getMenuDig() const;
    // A press in the box of bonus items: every menu closes and the touch state is normal again.
    void onClickBoxMenu();

    // ---- What the board reports (its events, shown by presentBoardEvents).
    virtual void onCreateUnit(Unit* unit);
    virtual void onDeathUnit(Unit* unit);
    virtual void onDeathCanceled(Unit* unit);
    virtual void onFirstWave();
    virtual void onStartWave(int waveIndex);
    virtual void onWaveFinished();
    // Starts the wave after the delay without an icon (the board counts it down).
    void startWaveAfter(const WaveInfo& wave, float delay);
    // The wave icon's callback: the board pays the early-start bonus and resumes the waves. Icon may be null.
    void startWave(eng::Node* icon, float elapsed, float total);
    // The early-start bonus for an icon shown `elapsed` of `total` seconds.
    int earlyStartBonus(float elapsed, float total) const;
    virtual void onFinishGame(const FinishLevelParams& params);
    // The board hands its result to the battle scene.
    virtual void onLevelFinished(const FinishLevelParams& params);
    virtual void openStatisticWindow(const FinishLevelParams& params);
    void newPopupWindowHasBeenClosed(NewPopupWindow* window) override;
    eng::Layer* getPopup() const { return _popup.ptr(); }
    void createAddMoneyNodeForWave(int amount, const eng::Vec2& point);
    // The wave icons of a wave about to start, one per route the wave uses (the board announces the wave).
    void createWaveIcons(const WaveInfo& wave, float predelay);

    // ---- View and speed.
    // A screen point to the map's space through the scroller.
    eng::Vec2 convertToGameSpase(const eng::Vec2& screenPoint) const;
    // Scrolls the map so that the map point comes into view.
    void flyCameraAboveMap(const eng::Vec2& point);
    void shake(float strength);
    void setFastMode(bool on);
    bool getFastMode() const { return _fastMode; }
    int getMaxScoreForStartWave() const { return _board ? _board->getMaxScoreForStartWave() : 0; }
    void setMaxScoreForStartWave(int value)
    {
        if (_board) _board->setMaxScoreForStartWave(value);
    }
    bool isWaveStartedByPlayer() const { return _waveStartedByPlayer; }
    const std::vector<std::pair<int, int>>& getUserGifts() const { return _userGifts; }
    bool isUpdateScheduled() const { return _updateScheduled; }

    // The board no longer ticks (the other board of an online match gave the result).
    void stopBoard() { unscheduleBoardUpdate(); }

protected:
    // Turns a new tower's turret picture toward the nearest creep road.
    void aimIdleTurret(Unit* tower);
    void scheduleBoardUpdate();
    void unscheduleBoardUpdate();
    IntrusivePtr<Decoration> createDecoration(const pugi::xml_node& element);
    void presentEvent(const BattleEvent& event);
    void onWaveCalled();
    void onTowerPlaceRemoved(TowerPlace* place);
    void showMarker(eng::Action* prototype, const eng::Vec2& position, int z);
    void openHeroTrial(const std::string& hero);
    void dispatchTutorial(const std::string& event);
    bool isInteractive() const;
    // False while a replay plays the battle: no window that waits for the player (a gift) opens then.
    bool isPlayerInControl() const;
    void onWaveCounter(int index, int count);
    // The ordinary end of a battle (after the online verdict, when there is one).
    void finishGame(const FinishLevelParams& params);
    // A map point in the interface's space (where the menus stand).
    eng::Vec2 hudPointOf(const eng::Vec2& mapPoint) const;

    GameScene* _scene = nullptr;
    IntrusivePtr<GameBoard> _board;
    IntrusivePtr<eng::Ref> _lootDropManager;
    IntrusivePtr<Scroller> _scroller;
    IntrusivePtr<eng::Sprite> _background;
    IntrusivePtr<eng::Node> _objects;
    IntrusivePtr<GameInterface> _interface;
    IntrusivePtr<eng::Node> _menuCreateTower;
    IntrusivePtr<eng::Node> _menuTower;
    IntrusivePtr<eng::Node> _menuDig;
    IntrusivePtr<eng::Layer> _popup;
    IntrusivePtr<TowerPlace> _selectedPlace;
    std::vector<BattleEvent> _events;
    IntrusivePtr<Unit> _selectedUnit;
    IntrusivePtr<Unit> _selectedHero;
    bool _fastMode = false;
    int _boughtLevelMoney = 0;
    bool _popupShown = false;
    bool _waveStartedByPlayer = false;
    std::vector<std::pair<int, int>> _userGifts;
    std::vector<std::string> _excludedTowers;
    bool _updateScheduled = false;
    bool _achievementsSubscribed = false;
    bool _waveCounterSubscribed = false;
    int _iconsWave = -1;
    // The first wave has started (the interface was told onStartGame).
    bool _battleStarted = false;
    // Shot effects were made since the layer was last cleared.
    bool _effectsShown = false;
    eng::EventListenerCustom* _focusLostListener = nullptr;
    // Where the layer stands when no shake runs.
    eng::Vec2 _shakeBase;
};
