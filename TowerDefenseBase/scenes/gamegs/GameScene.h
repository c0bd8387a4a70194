#pragma once
// The battle scene: one battle layer per board (one in a campaign or survival level, two in an online match:
// the local board and the opponent's), the score node, the battle interface, the pause, shop and statistic
// windows pushed over the battle, and the online end-of-match handshake (restart, break, wait).
//
// Services of other screens that the battle calls (level parameters, tutorials, shops, gifts, the online
// connector, adverts) come in through GameScene::Hooks; a hook left empty makes the battle go on without that
// service (no award, no tutorial, no shop window ...).

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/SmartScene.h"

#include <functional>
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

class GameScene : public SmartScene, public NodeExt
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

    struct Pay
    {
        // Score counter of the currency (1 gold, 3 fuel); 0 for a free level.
        int currency = 0;
        int amount = 0;
    };

    // Services of other screens. Every member may stay empty.
    struct Hooks
    {
        // Level parameters: the start and the result of a battle, awards and the level's price.
        std::function<void(int level, GameMode mode)> levelStarted;
        std::function<void(int level, GameMode mode, const FinishLevelParams& params)> levelFinished;
        std::function<void(int level, GameMode mode, const FinishLevelParams& params)> levelFinishedSurvival;
        std::function<int(int level, int stars, GameMode mode)> awardGold;
        std::function<int(int level, GameMode mode)> awardTickets;
        std::function<Pay(int level, GameMode mode)> levelPay;

        // Tutorials: dispatch of a named event (true when a tutorial took it); switching them off and on.
        std::function<bool(const std::string& event)> dispatchTutorial;
        std::function<void(bool enabled)> setTutorialsEnabled;

        // Shops: the first shop with its four options and the second with (index, tab); the layer to push.
        std::function<IntrusivePtr<eng::Layer>(GameScene* scene, bool a, bool b, bool c, bool d)> createShop;
        std::function<IntrusivePtr<eng::Layer>(GameScene* scene, int index, int tab)> createShop2;
        // "shop:" queries of layouts (the second shop's query dispatcher).
        std::function<MenuCallback(const std::string& query)> shopQuery;
        // The gift window shown at the start of some waves.
        std::function<IntrusivePtr<eng::Layer>(GameScene* scene)> createUserGifts;
        // The hero trial window for the hero (the level event "herotestsrive"); null when it cannot be made.
        std::function<IntrusivePtr<eng::Layer>(GameScene* scene, const std::string& hero)> createHeroTrial;
        // The info card of a creep met for the first time (null when it cannot be made).
        std::function<IntrusivePtr<eng::Node>(GameLayer* layer, const std::string& unitName)> createUnitInfo;
        // Adverts on pause and after a battle.
        std::function<void()> showAdOnPause;
        std::function<void()> showInterstitial;

        // Online matches. The board of that kind (kBoardLocal, kBoardOpponent) with the session identifier;
        // the opponent board of a bot match loads its bot.
        std::function<IntrusivePtr<GameBoard>(int boardType, int sessionId, bool bot)> createOnlineBoard;
        std::function<bool()> isConnected;
        std::function<int()> gameBet;
        std::function<std::string()> playerNickname;
        // Subscribe (true) or unsubscribe (false) the scene to the connector's connection changes.
        std::function<void(GameScene* scene, bool subscribe)> listenConnection;
        // The win report: the answer comes back through the callback (request ok, server verdict win).
        std::function<void(bool won, bool bot, std::function<void(bool ok, bool win)> answer)> winReport;
        // The own action sent once (a break) and the repeated game-finish reporting of the own action.
        std::function<void(int action)> gameFinish;
        std::function<void(GameScene* scene, bool on)> listenOpponentAction;
        // The matchmaking wait window of the match start; when it closes every online board starts syncing.
        std::function<IntrusivePtr<LayerExt>(GameScene* scene)> createWaitOpponentLayer;
        std::function<void(GameBoard* board)> startSync;
    };
    static void setHooks(Hooks hooks);
    static Hooks& hooks();
    // Dispatches a tutorial event through the hook; false without one.
    static bool dispatchTutorial(const std::string& event);

    // Installs the loading scene's battle builder, so that every level launch builds this scene.
    static void installBattleFactory();

    // Null when init fails.
    static IntrusivePtr<GameScene> create(int levelIndex, GameMode mode, bool sessionWithBot);
    GameScene();
    ~GameScene() override;
    bool init(int levelIndex, GameMode mode, bool sessionWithBot);
    using SmartScene::init;
    eng::Node* as_node_pointer() override { return this; }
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
    bool _breakSent = false;
    bool _hotkeysLoaded = false;
};
