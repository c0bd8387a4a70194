/*
 * Builds a battle with one board, or two for an online match, opens windows over it and agrees
 * with the opponent on another round. init picks one of two build paths; each makes the layers,
 * score node and interfaces before loadLevel fills the boards. Online boards start syncing only
 * when onCloseWaitOpponentLayer runs, after the wait window goes or when none could be made.
 * Windows are pushed with pushLayer, and onLayerPoped drops the scene's reference when they leave.
 * A restart tears the battle down and runs the same build path again inside the same scene object.
 */
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"
#include "TowerDefenseBase/scenes/gamegs/LevelStatisticLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreNode.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/KeyboardListener.h"
#include "ml/LayerExt.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/RenderTexture.h"
#include "engine/Scheduler.h"

#include <cstdlib>

namespace
{

constexpr const char* kScoreNodeLayout = "ini/gamescene/scorenode.xml";
constexpr const char* kOnlineScoreNodeLayout = "ini/gamescene/online_scorenode.xml";
constexpr const char* kInterfaceLayout = "ini/gamescene/interface.xml";
constexpr const char* kOnlineInterfaceLayout = "ini/gamescene/online_interface.xml";
constexpr const char* kActionsLayout = "ini/gamescene/gamelayer_actions.xml";
constexpr const char* kOnlineActionsLayout = "ini/gamescene/online_gamelayer_actions.xml";
constexpr const char* kOnlineLocalLayout = "ini/gamescene/online_gamelayer_local.xml";
constexpr const char* kOnlineOpponentLayout = "ini/gamescene/online_gamelayer_opponent.xml";
constexpr const char* kPauseLayout = "ini/gamescene/pause.xml";
constexpr const char* kOnlinePauseLayout = "ini/gamescene/online_pause.xml";
// The two orders never compete: the score node is a child of the scene, while an interface is a
// child of its own battle layer.
constexpr int kScoreNodeZOrder = 9;
constexpr int kInterfaceZOrder = 1;

bool fileExists(const std::string& path)
{
    return eng::FileUtils::getInstance()->isFileExist(path);
}

// Loads an optional layout into a node extension; a missing file is only noted.
void loadOptional(NodeExt* ext, const std::string& path)
{
    if (!ext) return;
    if (!fileExists(path))
    {
        eng::log("GameScene: layout [%s] is missing; skipped", path.c_str());
        return;
    }
    // The qualified call runs NodeExt's own load, even where the object's class overrides it.
    ext->NodeExt::load(path);
}

} // namespace

bool GameScene::dispatchTutorial(const std::string& event)
{
    return _services->dispatchTutorial(event);
}

IntrusivePtr<GameScene> GameScene::create(int levelIndex, GameMode mode, bool sessionWithBot,
                                          std::shared_ptr<GameServices> services)
{
    auto scene = make_intrusive<GameScene>();
    return scene->init(levelIndex, mode, sessionWithBot, std::move(services)) ? scene : nullptr;
}

// The mode set here only holds until init stores the real one. The hotkeys flag records whether
// the file was loaded, so the destructor unloads just what this scene loaded.
GameScene::GameScene() : _levelMode(GameMode::normal)
{
    setName(kSceneName);
    if (fileExists(kHotkeys))
    {
        KeyboardListener::shared()->loadHotkeys(kHotkeys);
        _hotkeysLoaded = true;
    }
}

GameScene::~GameScene()
{
    // Boards that outlive the scene (held by a pending release) must not call it.
    for (const IntrusivePtr<GameLayer>& layer : _gameLayers)
        if (auto* online = dynamic_cast<GameBoardOnline*>(layer->getGameBoard())) online->setHost(nullptr);
    if (_hotkeysLoaded) KeyboardListener::shared()->unloadHotkeys(kHotkeys);
    // Pairs with the registration in runMultiplayer: the services were given a plain pointer to
    // this scene, which must not stay registered once the scene is gone.
    if (isOnline()) _services->listenConnection(this, false);
    if (_listeningOpponent) _services->listenOpponentAction(this, false);
}

// Stores the services and the mode before anything is built, because the build steps read both.
// Null services become the unbuilt set, so later code calls _services without a null test. Success
// is judged by layer 0 alone: a missing score node, interface or layout still leaves a usable
// scene, while a missing battle layer makes create return null.
bool GameScene::init(int levelIndex, GameMode mode, bool sessionWithBot,
                     std::shared_ptr<GameServices> services)
{
    if (!SmartScene::init(nullptr)) return false;
    _services = services ? std::move(services) : GameServices::unbuilt();
    _levelIndex = levelIndex;
    _levelMode = mode;
    _sessionWithBot = sessionWithBot;
    if (fileExists(kLayout)) NodeExt::load(kLayout);
    if (isOnline())
        runMultiplayer();
    else
        runLevel();
    return getGameLayer() != nullptr;
}

bool GameScene::isOnline() const
{
    return _levelMode == GameMode::online;
}

MenuCallback GameScene::get_callback_by_description(const std::string& description)
{
    if (description == "pause") return [this](eng::Ref* sender) { openPause(sender); };
    if (description == "shop") return [this](eng::Ref* sender) { openShop(sender, false); };
    return NodeExt::get_callback_by_description(description);
}

// ---- Building the battle
// ------------------------------------------------------------------------------------

void GameScene::runLevel()
{
    // The order matters: the score node and the interface both attach to layer 0, and loadLevel
    // runs the layer's events, by which time the interface should be in place.
    createGameLayer();
    createScoreNode();
    createInterfaceLocal();
    loadLevel();
    _services->levelStarted(_levelIndex, _levelMode);
}

void GameScene::runMultiplayer()
{
    // Cleared before the wait window is opened, since openWaitOpponentLayer reads it; a value left
    // from the previous round would start a bot match before its new boards are ready.
    _botReady = false;
    createGameLayerOnline(kBoardLocal);
    createGameLayerOnline(kBoardOpponent);
    createScoreNode();
    createInterfaceLocal();
    createInterfaceOpponent();
    loadLevel();
    if (GameLayer* local = getGameLayer(0)) loadOptional(local, kOnlineLocalLayout);
    if (GameLayer* opponent = getGameLayer(1))
    {
        loadOptional(opponent, kOnlineOpponentLayout);
        // Told apart from the player's own battle layer.
        opponent->setName("gamelayer_opponent");
    }
    // Without a nickname the layout's own text stays.
    if (const std::string nickname = _services->playerNickname(); !nickname.empty())
        displayName(nickname, false);
    // Comes after the boards are loaded, because without a wait window this call may start their
    // sync at once.
    openWaitOpponentLayer();
    // A rematch passes through here again, so both sides go back to wait. Were the two restart
    // actions of the last round kept, the next call of multiplayerTryRestart would restart again.
    // Clearing _breakSent lets the new round report its own break, and clearing _resultLayer lets
    // one of the new boards claim the result.
    _ownAction = kActionWait;
    _ownFinishAction = FinishAction::wait;
    _opponentAction = kActionWait;
    _breakSent = false;
    _resultLayer = nullptr;
    setPushMode(kPushLayerNeverModal);
    _services->listenConnection(this, true);
    _services->levelStarted(_levelIndex, _levelMode);
}

void GameScene::createGameLayer()
{
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<GameLayer> layer = GameLayer::create(this, board);
    if (!layer)
    {
        eng::log("GameScene: the battle layer of level %d cannot be built", _levelIndex);
        return;
    }
    // The layer is created from the board, so the link back from board to layer can be set only
    // afterwards.
    board->setLayer(layer);
    _gameLayers.push_back(layer);
    resetMainLayer(layer);
}

// Makes one side of the match. When the services give no online board, a plain GameBoard takes its
// place; the cast below then yields null and no host is set. The first layer built becomes the
// main layer and the next is pushed over it, so the local board has to be created before the
// opponent's to get index 0.
void GameScene::createGameLayerOnline(int boardType)
{
    IntrusivePtr<GameBoard> board = _services->createOnlineBoard(boardType, _restartCount, _sessionWithBot);
    if (!board)
    {
        eng::log("GameScene: no online board of type %d; the board plays without its opponent", boardType);
        board = GameBoard::create();
    }
    if (auto* online = dynamic_cast<GameBoardOnline*>(board.ptr())) online->setHost(this);
    IntrusivePtr<GameLayer> layer = GameLayer::create(this, board);
    if (!layer)
    {
        eng::log("GameScene: the online battle layer of type %d cannot be built", boardType);
        return;
    }
    board->setLayer(layer);
    if (_gameLayers.empty())
        resetMainLayer(layer);
    else
        pushLayer(layer, false);
    _gameLayers.push_back(layer);
}

void GameScene::createScoreNode()
{
    GameLayer* layer = getGameLayer();
    if (!layer) return;
    const std::string layout = isOnline() ? kOnlineScoreNodeLayout : kScoreNodeLayout;
    _scoreNode = ScoreNode::create(layer, layout);
    if (!_scoreNode)
    {
        eng::log("GameScene: the score node [%s] cannot be built", layout.c_str());
        return;
    }
    // Puts the node at the top of the visible area: with a visible height of 768 it stands at (0,
    // 768).
    _scoreNode->setPosition(eng::Vec2(0.f, eng::Director::getInstance()->getVisibleSize().height));
    _scoreNode->setVisibleSurvivalScore(_levelMode == GameMode::survival);
    addChild(_scoreNode, kScoreNodeZOrder);
}

// Gives a battle layer its touch interface, both as a child node and as the pointer that
// getInterface returns. Later code enables, disables and informs the interface through that
// pointer. An empty layout name means that no layout is loaded, as for the opponent's board.
void GameScene::attachInterface(GameLayer* layer, bool scrollOnly, const std::string& layout)
{
    if (!layer) return;
    IntrusivePtr<GameInterface> gameInterface = GameInterface::create(layer, this, scrollOnly);
    if (!gameInterface)
    {
        eng::log("GameScene: the battle interface cannot be built; the board cannot be touched");
        return;
    }
    if (!layout.empty()) loadOptional(gameInterface, layout);
    layer->addChild(gameInterface, kInterfaceZOrder);
    layer->setInterface(gameInterface);
}

void GameScene::createInterfaceLocal()
{
    attachInterface(getGameLayer(0), false, isOnline() ? kOnlineInterfaceLayout : kInterfaceLayout);
}

void GameScene::createInterfaceOpponent()
{
    attachInterface(getGameLayer(1), true, std::string());
}

void GameScene::loadLevel()
{
    for (const IntrusivePtr<GameLayer>& layer : _gameLayers)
    {
        GameBoard* board = layer->getGameBoard();
        if (!board) continue;
        // Each board goes through the same four steps. The level comes first, then the actions
        // layout, so that whatever the layout defines for "oncreate" exists when the event runs.
        // The board hears that loading is finished only after that event.
        board->loadLevel(_levelIndex, _levelMode);
        loadOptional(layer.ptr(), isOnline() ? kOnlineActionsLayout : kActionsLayout);
        layer->runEvent("oncreate");
        board->onLoadFinished();
    }
}

// ---- Windows
// ------------------------------------------------------------------------------------------------

bool GameScene::isCanOpenPause() const
{
    // An open shop blocks the pause window, but isCanOpenShop does not look at the pause window,
    // so the reverse does not hold.
    return !_pauseLayer && !_shopLayer;
}

void GameScene::openPause(eng::Ref* sender)
{
    (void)sender;
    if (!isCanOpenPause()) return;
    // Effects are silenced before the window is built, so the failure branch has to resume them
    // itself.
    AudioEngine::shared()->pauseAllEffects();
    IntrusivePtr<GamePauseLayer> pause =
        GamePauseLayer::create(this, isOnline() ? kOnlinePauseLayout : kPauseLayout);
    if (!pause)
    {
        eng::log("GameScene: the pause window cannot be built; the battle goes on");
        AudioEngine::shared()->resumeAllEffects();
        return;
    }
    _pauseLayer = pause;
    pushLayer(pause, !isOnline());
    // The advert needs all three: the player's unshowAd value is 0, and both settings are on.
    if (UserData::shared()->get<int>(UserDataKey::unshowAd, 0) == 0 &&
        Config::shared()->get<bool>("useAds") && Config::shared()->get<bool>("showAdInPause"))
        _services->showAdOnPause();
}

bool GameScene::isCanOpenShop() const
{
    return !isOnline() && !_shopLayer;
}

void GameScene::pushShop(IntrusivePtr<eng::Layer> shop)
{
    if (!shop)
    {
        eng::log("GameScene: no shop window to open");
        return;
    }
    AudioEngine::shared()->pauseAllEffects();
    // Stored before the push, so isCanOpenShop already refuses a second shop while the push and
    // the tutorial event run.
    _shopLayer = shop;
    pushLayer(shop, true);
    dispatchTutorial("level_openshop");
}

void GameScene::openShop(eng::Ref* sender, bool flag)
{
    (void)sender;
    if (!isCanOpenShop()) return;
    pushShop(flag ? _services->createShop(this, false, false, true, true)
                  : _services->createShop(this, false, true, false, true));
}

void GameScene::openShop2(eng::Ref* sender, bool flag)
{
    (void)sender;
    if (!isCanOpenShop()) return;
    pushShop(_services->createShop2(this, 2, flag ? 2 : 3));
}

void GameScene::closeLevel()
{
    eng::Director::getInstance()->popScene();
}

// Rebuilds the battle in the same scene object. The old boards are first cut off from the network
// and the scene, then the windows and layers go, and only then does the build path run.
// _restartCount is left alone here; tryRestartLevel raises it for online rematches.
void GameScene::restartLevel()
{
    // Holds the scene for the whole rebuild, as the calls below may drop the last outside
    // reference to it.
    IntrusivePtr<GameScene> keep(this);
    // The old layers may be in the middle of a callback: they go with the next pool drain, not now.
    for (IntrusivePtr<GameLayer>& layer : _gameLayers)
    {
        layer->retain();
        layer->autorelease();
    }
    if (_listeningOpponent) multiplayerOnOpponentActionEnable(false);
    for (IntrusivePtr<GameLayer>& layer : _gameLayers)
        if (auto* online = dynamic_cast<GameBoardOnline*>(layer->getGameBoard()))
        {
            online->stopSync();
            online->setHost(nullptr);
        }
    // The window references are cleared before clearStack, so a pop notice sent while the stack
    // empties matches none of them. Otherwise the wait window's notice would run
    // onCloseWaitOpponentLayer and start syncing boards that are being removed.
    _resultLayer = nullptr;
    _statisticLayer = nullptr;
    _pauseLayer = nullptr;
    _shopLayer = nullptr;
    _waitOpponentLayer = nullptr;
    if (_scoreNode)
    {
        _scoreNode->removeFromParent();
        _scoreNode = nullptr;
    }
    clearStack();
    for (IntrusivePtr<GameLayer>& layer : _gameLayers)
    {
        layer->clear();
        if (GameBoard* board = layer->getGameBoard()) board->clear();
    }
    _gameLayers.clear();
    // The scheduler belongs to the director, not to the battle, so a changed game speed would
    // carry over into the new round.
    eng::Director::getInstance()->getScheduler()->setTimeScale(1.f);
    if (isOnline())
        runMultiplayer();
    else
        runLevel();
}

// Returns true only when the level has restarted during this call. Offline it checks the balance
// and restarts. Online against a person it records the player's wish and restarts at once only if
// the opponent has already asked; otherwise multiplayerOnOpponentAction completes the restart
// later. A match with a bot is never restarted here.
bool GameScene::tryRestartLevel(eng::Layer* requester)
{
    auto* window = dynamic_cast<RestartRequester*>(requester);
    ScoreCounter* counters = ScoreCounter::shared();
    if (!isOnline())
    {
        // A currency or amount of zero or less means there is nothing to check. With a price of
        // 50, a balance of 30 is refused and a balance of 50 passes. This is only a check; no
        // money is taken here.
        const Pay pay = _services->levelPay(_levelIndex, _levelMode);
        if (pay.currency > 0 && pay.amount > 0 &&
            counters->getMoney(static_cast<unsigned>(pay.currency)) < pay.amount)
        {
            if (window) window->onNotEnought(3);
            return false;
        }
        restartLevel();
        return true;
    }
    if (_sessionWithBot) return false;
    const int bet = _services->gameBet();
    if (counters->getMoney(ScoreId::gold) < bet)
    {
        if (window) window->onNotEnought(1);
        return false;
    }
    // Only the statistic window shows the player's own wish for another round; a request from the
    // pause window runs no event.
    if (requester && requester == _statisticLayer.ptr())
        if (auto* ext = dynamic_cast<NodeExt*>(requester)) ext->runEvent("showtryagain_local");
    multiplayerReportAction(kActionRestart);
    // Raised before the restart attempt, because a successful one builds the new boards at once
    // and hands them this count: 0 for the first match, 1 after the first request.
    ++_restartCount;
    return multiplayerTryRestart();
}

eng::Layer* GameScene::openLevelStatistic(int result, int gold, int tickets, int pay,
                                          const FinishLevelParams& params)
{
    setPushMode(kPushLayerHonour);
    IntrusivePtr<LevelStatisticLayer> window =
        LevelStatisticLayer::create(this, result, gold, tickets, pay, params);
    if (!window)
    {
        eng::log("GameScene: the statistic window of result %d cannot be built", result);
        return nullptr;
    }
    window->setName("levelstatistic");
    _statisticLayer = window;
    pushLayer(window, true);
    // Against a person, listening starts only now, when there is a window to show the opponent's
    // answer.
    if (isOnline() && !_sessionWithBot)
    {
        multiplayerReportAction(kActionWait);
        multiplayerOnOpponentActionEnable(true);
    }
    else if (isOnline())
    {
        // The bot's answer to the end of the match: it leaves, as a person who does not want another round.
        IntrusivePtr<eng::Layer> statistic = _statisticLayer;
        // The remainder is 0 or 1, so the bot answers after 1 or 2 seconds. The lambda holds its
        // own reference, which keeps the window object valid even if it was closed in the
        // meantime.
        const float delay = 1.f + static_cast<float>(lrand48() % 2);
        scheduleOnce(
            [statistic](float)
            {
                if (auto* ext = dynamic_cast<NodeExt*>(statistic.ptr()))
                    ext->runEvent("multiplayer_opponent_break");
            },
            delay, "bot_statistic_answer");
    }
    return window;
}

void GameScene::openWaitOpponentLayer()
{
    if (_waitOpponentLayer) return;
    _waitOpponentLayer = _services->createWaitOpponentLayer(this);
    if (_waitOpponentLayer)
    {
        pushLayer(_waitOpponentLayer, true);
        return;
    }
    // Without the window nobody waits: the match starts now (against the bot once its script is there).
    eng::log("GameScene: no wait window for the online match; it starts without waiting");
    // A match with a person starts at once. A bot match whose script is not ready does nothing
    // here; onlineBotReady starts it later, as it finds no window to close.
    if (!_sessionWithBot || _botReady) onCloseWaitOpponentLayer();
}

void GameScene::onlineBotReady()
{
    _botReady = true;
    if (_waitOpponentLayer)
        closeWaitOpponentLayer();
    else
        onCloseWaitOpponentLayer();
}

// Makes sure the sync starts once per close. Removing the window normally reaches
// onCloseWaitOpponentLayer through onLayerPoped, which clears the member. If the member is still
// set afterwards, for example because the window had no parent, the start is made directly.
void GameScene::closeWaitOpponentLayer()
{
    IntrusivePtr<LayerExt> window = _waitOpponentLayer;
    if (!window) return;
    // Its removal is told back through onLayerPoped.
    if (window->getParent()) window->removeFromParent();
    if (_waitOpponentLayer) onCloseWaitOpponentLayer();
}

void GameScene::onCloseWaitOpponentLayer()
{
    _waitOpponentLayer = nullptr;
    for (const IntrusivePtr<GameLayer>& layer : _gameLayers)
        if (GameBoard* board = layer->getGameBoard()) _services->startSync(board);
}

void GameScene::displayName(const std::string& name, bool opponent)
{
    // The name can come from the other player, so it passes through outsideText before it is
    // shown.
    if (_scoreNode) _scoreNode->displayName(macros::outsideText(name), opponent);
}

void GameScene::connectStatus(bool connected)
{
    if (GameLayer* layer = getGameLayer())
        if (GameInterface* gameInterface = layer->getInterface()) gameInterface->connectStatus(connected);
}

void GameScene::onLevelFinished(const FinishLevelParams& params)
{
    if (_levelMode == GameMode::survival)
        _services->levelFinishedSurvival(_levelIndex, _levelMode, params);
    else
        _services->levelFinished(_levelIndex, _levelMode, params);
}

// Blocks touches on the battle while something lies over it. A board's own layer is skipped when
// it is the one being pushed, so it does not switch off its own interface.
void GameScene::onLayerPushed(eng::Layer* layer)
{
    for (size_t i = 0; i < _gameLayers.size() && i < 2; ++i)
        if (_gameLayers[i].ptr() != layer)
            if (GameInterface* gameInterface = _gameLayers[i]->getInterface())
                gameInterface->setEnabled(false);
}

// Gives touches back to unfinished boards, then drops the reference to whichever window has gone,
// so it can be opened again. For the wait window, leaving also starts the match.
void GameScene::onLayerPoped(eng::Layer* layer)
{
    for (size_t i = 0; i < _gameLayers.size() && i < 2; ++i)
    {
        GameBoard* board = _gameLayers[i]->getGameBoard();
        // A finished battle stays untouchable under and after its result window.
        if (board && board->isGameFinished()) continue;
        if (GameInterface* gameInterface = _gameLayers[i]->getInterface()) gameInterface->setEnabled(true);
    }
    if (layer && layer == _pauseLayer.ptr()) _pauseLayer = nullptr;
    if (layer && layer == _shopLayer.ptr()) _shopLayer = nullptr;
    if (layer && layer == _statisticLayer.ptr()) _statisticLayer = nullptr;
    if (layer && layer == _waitOpponentLayer.ptr()) onCloseWaitOpponentLayer();
}

void GameScene::onConnectionChanged(bool connected)
{
    // The layout event or a board's reaction to a lost connection may close the battle; this
    // reference keeps the scene and its layer list valid until the loop ends.
    IntrusivePtr<GameScene> keep(this);
    runEvent(connected ? "on_connected" : "on_disconnected");
    for (const IntrusivePtr<GameLayer>& layer : _gameLayers)
    {
        if (GameInterface* gameInterface = layer->getInterface()) gameInterface->setEnabled(connected);
        if (GameBoard* board = layer->getGameBoard()) board->onConnectionChanged(connected);
    }
}

// ---- Online handshake
// ---------------------------------------------------------------------------------------

bool GameScene::claimOnlineResult(GameLayer* layer)
{
    // The first caller wins. If layer 0 claims first, layer 1 is stopped and gets false, while
    // layer 0 gets true however often it asks. The stored pointer is only compared, and a restart
    // clears it.
    if (_resultLayer) return _resultLayer == layer;
    _resultLayer = layer;
    // The match is decided: the other boards stop where they are.
    for (const IntrusivePtr<GameLayer>& other : _gameLayers)
        if (other.ptr() != layer) other->stopBoard();
    return true;
}

void GameScene::multiplayerReportAction(int action)
{
    _ownAction = action;
    // The cast relies on FinishAction using the same numbers as the kAction constants.
    _ownFinishAction = static_cast<FinishAction>(action);
    // Only a break is sent from here, and once per round; restart and wait are just stored for
    // ownFinishAction to hand out.
    if (action == kActionBreak && !_breakSent)
    {
        _breakSent = true;
        _services->gameFinish(action);
    }
}

void GameScene::multiplayerOnOpponentActionEnable(bool on)
{
    // Repeated calls with the same value do nothing, so registrations with the services stay
    // paired, and callers need not know the current state.
    if (on == _listeningOpponent) return;
    _listeningOpponent = on;
    _services->listenOpponentAction(this, on);
}

// Handles an answer about the opponent's action; a failed request changes nothing. The same action
// may arrive again and again, so the window's event runs only when the action differs from the
// last one.
void GameScene::multiplayerOnOpponentAction(bool ok, int action)
{
    if (!ok) return;
    IntrusivePtr<GameScene> keep(this);
    auto* statistic = dynamic_cast<NodeExt*>(_statisticLayer.ptr());
    if (action == kActionRestart && _opponentAction != kActionRestart && statistic)
        statistic->runEvent("showtryagain_opponent");
    else if (action == kActionBreak && _opponentAction != kActionBreak && statistic)
        statistic->runEvent("multiplayer_opponent_break");
    _opponentAction = action;
    // A break withdraws the player's own request too. If the player had asked for a restart (0)
    // and the opponent breaks (1), the own action becomes wait (2), and a later restart from the
    // opponent cannot start a round by itself.
    if (action == kActionBreak)
    {
        _ownAction = kActionWait;
        _ownFinishAction = FinishAction::wait;
    }
    multiplayerTryRestart();
}

bool GameScene::multiplayerTryRestart()
{
    // Both sides must stand at restart. Listening stops before the rebuild, so no answer meant for
    // the old round reaches the new one through this registration; the next statistic window turns
    // it on again.
    if (_ownAction != kActionRestart || _opponentAction != kActionRestart) return false;
    multiplayerOnOpponentActionEnable(false);
    restartLevel();
    return true;
}

// ---- Lifecycle
// ----------------------------------------------------------------------------------------------

void GameScene::onEnter()
{
    // Switched off before the base class enters, so that nothing entering with the scene can start
    // a tutorial; onExit turns them back on.
    if (isOnline()) _services->setTutorialsEnabled(false);
    SmartScene::onEnter();
}

void GameScene::onExit()
{
    if (isOnline() && !_sessionWithBot)
    {
        // Leaving a match with a person counts as a break, unless one was already sent in this
        // round. Listening ends first, as the opponent's answer no longer matters.
        multiplayerOnOpponentActionEnable(false);
        multiplayerReportAction(kActionBreak);
    }
    if (isOnline()) _services->setTutorialsEnabled(true);
    SmartScene::onExit();
}

// ---- State
// --------------------------------------------------------------------------------------------------

GameLayer* GameScene::getGameLayer() const
{
    return getGameLayer(0);
}

GameLayer* GameScene::getGameLayer(size_t index) const
{
    // An index past the end gives null, so callers can ask for layer 1 in a battle with one board
    // and test the result.
    return index < _gameLayers.size() ? _gameLayers[index].ptr() : nullptr;
}
