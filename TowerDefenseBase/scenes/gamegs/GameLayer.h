#pragma once
// The battle layer: owns the board, the map's scroll container with the depth-sorted objects node in which
// every unit, tower place and decoration lives, and the tower places. It drives the board once per frame
// and turns the board's notifications into what the screen shows. A layer may run without an interface
// (headless battles, the opponent's board): then nothing is touched but the map.

#include "TowerDefenseBase/game/gameboard.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>
#include <utility>
#include <vector>

namespace eng {
class Sprite;
}
class GameInterface;
class GameScene;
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

class GameLayer : public LayerExt
{
public:
    static constexpr const char* eventFocusLostName = "gamelayer_focuslost";

    // Null when init fails. The scene may be null (a layer without a battle scene).
    static IntrusivePtr<GameLayer> create(GameScene* scene, GameBoard* board);
    GameLayer();
    ~GameLayer() override;

    virtual bool init(GameScene* scene, GameBoard* board);
    using LayerExt::init;
    // Called by the board while it loads the level: background, decorations, wave cooldown, parameters,
    // and at the end the board's startGame.
    void loadLevel(int levelIndex, const pugi::xml_node& root);
    // Schedules the per-frame update.
    void startGame();
    void clear();
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    GameBoard* getGameBoard() const { return _board.ptr(); }
    GameScene* getGameScene() const { return _scene; }
    // Null for a board without interface.
    GameInterface* getInterface() const { return _interface; }
    void setInterface(GameInterface* gameInterface) { _interface = gameInterface; }

    // ---- Tower places.
    // Null when a place already stands at the definition's position.
    TowerPlace* addTowerPlace(const TowerPlaseDef& def);
    TowerPlace* getTowerPlaceInLocation(const eng::Vec2& point) const;
    TowerPlace* getTowerPlace(int index) const;
    TowerPlace* getTowerPlace(const std::string& name) const;
    // The index of the nearest place that takes a tap at the point; -1 for none.
    int getTowerPlaceIndex(const eng::Vec2& point) const;
    void eraseTowerPlace(TowerPlace* place);
    void setSelectedTowerPlaces(TowerPlace* place);
    TowerPlace* getSelectedTowerPlaces() const { return _selectedPlace.ptr(); }
    void resetSelectedPlace();
    const std::vector<IntrusivePtr<TowerPlace>>& getTowerPlaces() const { return _towerPlaces; }
    void markTowerPlaceOnLocation(const eng::Vec2& point);
    // Marks a tower as left out of the build menu.
    void excludeTower(const std::string& name);
    const std::vector<std::string>& getExcludedTowers() const { return _excludedTowers; }

    // ---- Objects.
    // Depth by y: lower objects are drawn in front.
    void addObject(eng::Node* node);
    void addObject(eng::Node* node, int z);
    void removeObject(eng::Node* node);
    eng::Node* getObjectsNode() const { return _objects.ptr(); }
    // The map's scroll container ("mainlayer"); its content size is the map size.
    eng::Layer* getMainLayer() const { return _scroller.ptr(); }
    eng::Sprite* getBackground() const { return _background.ptr(); }
    std::vector<Decoration*> getDecorations(const std::string& name) const;
    // The nearest unit under the point (within 50); never a hero.
    Unit* getObjectInLocation(const eng::Vec2& point) const;
    // Shot effects are drawn by the effects module; without it nothing is shown.
    void createEffect(Unit* attacker, Unit* target, const std::string& effect);

    // ---- Board notifications.
    virtual void onCreateUnit(Unit* unit);
    virtual void onDeathUnit(Unit* unit);
    virtual void onDeathCanceled(Unit* unit);
    virtual void onFirstWave();
    virtual void onStartWave(const WaveInfo& wave);
    virtual void onWaveFinished();
    // Starts the wave after the delay without an icon (for a board that shows no wave icons).
    void startWaveAfter(const WaveInfo& wave, float delay);
    // The wave icon's callback: the early-start bonus, then the waves resume. Icon may be null.
    void startWave(eng::Node* icon, float elapsed, float total);
    // The early-start bonus for an icon shown `elapsed` of `total` seconds.
    int earlyStartBonus(float elapsed, float total) const;
    virtual void onFinishGame(const FinishLevelParams& params);
    // The board hands its result to the battle scene.
    virtual void onLevelFinished(const FinishLevelParams& params);
    virtual void openStatisticWindow(const FinishLevelParams& params);
    // The second-chance offer after the first defeat. Without a popup window the battle goes on to its
    // end at once.
    virtual void createPopup();
    bool isShowPopup() const { return _popupShown; }
    void createAddMoneyNodeForWave(int amount, const eng::Vec2& point);

    // ---- View and speed.
    void setFastMode(bool on);
    bool getFastMode() const { return _fastMode; }
    int getMaxScoreForStartWave() const { return _maxScoreForStartWave; }
    void setMaxScoreForStartWave(int value) { _maxScoreForStartWave = value; }
    bool isWaveStartedByPlayer() const { return _waveStartedByPlayer; }
    const std::vector<std::pair<int, int>>& getUserGifts() const { return _userGifts; }
    bool isUpdateScheduled() const { return _updateScheduled; }
    // The background image the level asks for.
    static std::string backgroundImage(int levelIndex, const pugi::xml_node& root);

protected:
    void scheduleBoardUpdate();
    void unscheduleBoardUpdate();
    IntrusivePtr<Decoration> createDecoration(const pugi::xml_node& element);
    void loadGameParams();
    void dispatchTutorial(const std::string& event);

    GameScene* _scene = nullptr;
    IntrusivePtr<GameBoard> _board;
    IntrusivePtr<eng::Layer> _scroller;
    IntrusivePtr<eng::Sprite> _background;
    IntrusivePtr<eng::Node> _objects;
    // Not owned: the battle interface is added to the layer as a child by the scene.
    GameInterface* _interface = nullptr;
    std::vector<IntrusivePtr<TowerPlace>> _towerPlaces;
    IntrusivePtr<TowerPlace> _selectedPlace;
    IntrusivePtr<Unit> _selectedUnit;
    IntrusivePtr<Unit> _selectedHero;
    bool _fastMode = false;
    int _maxScoreForStartWave = 0;
    int _boughtLevelMoney = 0;
    bool _popupShown = false;
    bool _waveStartedByPlayer = false;
    std::vector<std::pair<int, int>> _userGifts;
    std::vector<std::string> _excludedTowers;
    bool _updateScheduled = false;
};
