#pragma once
// The battle scene: one battle layer per board (one in a campaign or survival level, two in an online match:
// the local board and the opponent's), the score node, the battle interface, the pause, shop and statistic
// windows pushed over the battle, and the online end-of-match handshake (restart, break, wait).
//
// Services of other screens that the battle calls (level parameters, tutorials, shops, gifts, the online
// connector, adverts) come in through the GameServices handed to create; the scene passes them on to its
// layers and windows. A service not built yet makes the battle go on without it (no award, no tutorial, no
// shop ...).

#include "TowerDefenseBase/online/GameBoardOnline.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/SmartScene.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng
{
class Layer;
class Node;
class Ref;
} // namespace eng
enum class GameMode : int;
struct FinishLevelParams;
class GameBoard;
class GameInterface;
class GameLayer;
class LayerExt;
class ScoreNode;

// A window that can ask the scene to restart the level (the pause window, the statistic window). When the
// player lacks the money the scene tells it instead of restarting: kind 3 for the campaign pay, 1 for the
// online bet.
class RestartRequester
{
public:
    virtual ~RestartRequester() = default;
    virtual void onNotEnought(int kind) = 0;
};

class GameScene : public SmartScene, public NodeExt, public GameServicesHolder, public OnlineMatchHost
{
public:
    static constexpr const char* kSceneName = "gameScene";
    static constexpr const char* kLayout = "ini/gamescene/scene.xml";
    static constexpr const char* kHotkeys = "ini/hotkeys.xml";

    // What each side of an online match wants after the end: the values the server exchanges.
    static constexpr int kActionRestart = 0;
    static constexpr int kActionBreak = 1;
    static constexpr int kActionWait = 2;

    // The online board kinds.
    static constexpr int kBoardLocal = 0;
    static constexpr int kBoardOpponent = 1;

    using Pay = LevelPay;

    // Null when init fails. Null services stand for none built.
    static IntrusivePtr<GameScene> create(int levelIndex, GameMode mode, bool sessionWithBot,
                                          std::shared_ptr<GameServices> services);
    GameScene();
    ~GameScene() override;
    bool init(int levelIndex, GameMode mode, bool sessionWithBot, std::shared_ptr<GameServices> services);
    using SmartScene::init;
    eng::Node* as_node_pointer() override { return this; }
    GameServices* heldServices() const override { return _services.get(); }
    GameServices& services() const { return *_services; }
    const std::shared_ptr<GameServices>& sharedServices() const { return _services; }
    // Dispatches a tutorial event through the services; true when a tutorial took it.
    bool dispatchTutorial(const std::string& event);
    MenuCallback get_callback_by_description(const std::string& description) override;

    // ---- Building the battle.
    void runLevel();
    void runMultiplayer();
    void createGameLayer();
    void createGameLayerOnline(int boardType);
    void createScoreNode();
    void createInterfaceLocal();
    void createInterfaceOpponent();
    void loadLevel();

    // ---- Windows.
    void openPause(eng::Ref* sender);
    bool isCanOpenPause() const;
    void openShop(eng::Ref* sender, bool flag);
    void openShop2(eng::Ref* sender, bool flag);
    bool isCanOpenShop() const;
    void closeLevel();
    void restartLevel();
    // The requester is the statistic window or the pause window (told onNotEnought when money is short).
    bool tryRestartLevel(eng::Layer* requester);
    // Result 0 defeat, 1 victory, 2 neutral (survival).
    eng::Layer* openLevelStatistic(int result, int gold, int tickets, int pay,
                                   const FinishLevelParams& params);
    void openWaitOpponentLayer();
    void closeWaitOpponentLayer();
    void onCloseWaitOpponentLayer();

    void displayName(const std::string& name, bool opponent);
    void connectStatus(bool connected);
    void onLevelFinished(const FinishLevelParams& params);
    void onLayerPushed(eng::Layer* layer) override;
    void onLayerPoped(eng::Layer* layer) override;
    void onConnectionChanged(bool connected);

    // OnlineMatchHost: what the online boards ask of the scene.
    void onlineConnectStatus(bool connected) override { connectStatus(connected); }
    void onlineDisplayName(const std::string& name, bool opponent) override { displayName(name, opponent); }
    void onlineBotReady() override;
    // The first board of an online match to finish gives the result: true for that layer (asked again, too),
    // false for any other, whose board stops.
    bool claimOnlineResult(GameLayer* layer);
    // The own action as the game-finish reporter sends it.
    FinishAction& ownFinishAction() { return _ownFinishAction; }

    // ---- Online handshake.
    void multiplayerReportAction(int action);
    void multiplayerOnOpponentActionEnable(bool on);
    void multiplayerOnOpponentAction(bool ok, int action);
    bool multiplayerTryRestart();

    void onEnter() override;
    void onExit() override;

    // ---- State.
    int getLevelIndex() const { return _levelIndex; }
    GameMode getLevelMode() const { return _levelMode; }
    bool getSessionWithBot() const { return _sessionWithBot; }
    // Layer 0: the local (or only) board.
    GameLayer* getGameLayer() const;
    GameLayer* getGameLayer(size_t index) const;
    size_t getGameLayersCount() const { return _gameLayers.size(); }
    ScoreNode* getScoreNode() const { return _scoreNode.ptr(); }
    eng::Layer* getPauseLayer() const { return _pauseLayer.ptr(); }
    eng::Layer* getShopLayer() const { return _shopLayer.ptr(); }
    eng::Layer* getStatisticLayer() const { return _statisticLayer.ptr(); }
    LayerExt* getWaitOpponentLayer() const { return _waitOpponentLayer.ptr(); }
    int getOwnAction() const { return _ownAction; }
    int getOpponentAction() const { return _opponentAction; }
    int getRestartCount() const { return _restartCount; }
    bool isListeningOpponent() const { return _listeningOpponent; }

private:
    void attachInterface(GameLayer* layer, bool scrollOnly, const std::string& layout);
    void pushShop(IntrusivePtr<eng::Layer> shop);
    bool isOnline() const;

    std::shared_ptr<GameServices> _services = GameServices::unbuilt();
    std::vector<IntrusivePtr<GameLayer>> _gameLayers;
    IntrusivePtr<ScoreNode> _scoreNode;
    int _levelIndex = 0;
    GameMode _levelMode;
    bool _sessionWithBot = false;
    IntrusivePtr<eng::Layer> _pauseLayer;
    IntrusivePtr<eng::Layer> _shopLayer;
    IntrusivePtr<LayerExt> _waitOpponentLayer;
    IntrusivePtr<eng::Layer> _statisticLayer;
    int _opponentAction = kActionWait;
    int _ownAction = kActionWait;
    int _restartCount = 0;
    bool _listeningOpponent = false;
    FinishAction _ownFinishAction = FinishAction::wait;
    GameLayer* _resultLayer = nullptr;
    bool _botReady = false;
    bool _breakSent = false;
    bool _hotkeysLoaded = false;
};
