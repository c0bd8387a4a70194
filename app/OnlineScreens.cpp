/*
 * Connects the game to the online arena: it gives the shared OnlineConnector its account and log,
 * builds the login window, and answers the AppServices calls a battle makes about its match.
 * Names, scores and connection state are read from the connector on demand rather than kept here.
 * Its answers arrive through observer lists keyed by integers: one-shot requests take negative
 * keys and unsubscribe on the first answer, while scenes use their object id and stay until
 * removed.
 */
#include "app/OnlineScreens.h"

#include "app/AppServices.h"

#include "TowerDefenseBase/online/GameBoardOnline.h"
#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/online/LogLayer.h"
#include "TowerDefenseBase/scenes/online/LoginLayer.h"
#include "TowerDefenseBase/scenes/online/WaitOpponentLayer.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"

#include <cstdlib>
#include <random>

namespace
{

constexpr const char* kClientIdKey = "arena_client_id";

// The desktop's stand-in for the platform's game-services account: one random id per user data file.
std::string desktopClientId()
{
    UserData* user = UserData::shared();
    std::string id = user->get<std::string>(kClientIdKey, std::string());
    // Only the length is tested: a missing entry reads as the empty default, and a value of any
    // other length is replaced by a new id.
    if (id.size() == 32) return id;
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    id.clear();
    for (int i = 0; i < 32; ++i)
        id += "0123456789abcdef"[digit(device)];
    user->write<std::string>(kClientIdKey, id);
    // Saved at once: an id lost before the next save would give the player a new identity on the
    // next run.
    user->save();
    return id;
}

// Takes the first non-empty name of the setting, the USER variable and a fixed word; USER may be
// unset, hence the null test.
std::string desktopNickname()
{
    std::string name = Config::shared()->get("arenaNickname");
    if (name.empty())
        if (const char* user = std::getenv("USER")) name = user;
    if (name.empty()) name = "Player";
    return macros::outsideText(name);
}

} // namespace

IntrusivePtr<eng::Layer> createArenaWindow(std::shared_ptr<GameServices> services)
{
    IntrusivePtr<LoginLayer> login = LoginLayer::create(std::move(services));
    if (!login) eng::log("Arena: the login screen cannot be made");
    return login.ptr();
}

void installOnlineScreens()
{
    OnlineConnector* connector = OnlineConnector::shared();
    // The function runs when the connector asks, not here, so a missing client id is made then and
    // the nickname setting is read afresh.
    connector->setAccountSource(
        [] {
            return OnlineConnector::Account{desktopClientId(), desktopNickname()};
        });
    connector->setRequestLog([](const std::string& line) { LogLayer::shared()->log(line, eng::Color3B()); });
}

// ---- AppServices: the online arena
// --------------------------------------------------------------------------

IntrusivePtr<GameBoard> AppServices::createOnlineBoard(int boardType, int sessionId, bool bot)
{
    // Any value but kBoardOpponent counts as the local side, which needs no opponent loaded or
    // requested below.
    const auto type = boardType == GameScene::kBoardOpponent ? GameBoardType::opponent : GameBoardType::local;
    IntrusivePtr<GameBoardOnline> board = GameBoardOnline::create(type, bot);
    board->setSessionID(sessionId);
    if (type == GameBoardType::opponent)
    {
        if (bot)
            board->loadBot();
        else
            board->requestOpponentInfo();
    }
    return board.ptr();
}

bool AppServices::isConnected()
{
    return OnlineConnector::shared()->isConnected();
}

int AppServices::gameBet()
{
    return OnlineConnector::shared()->getGameBet();
}

std::string AppServices::playerNickname()
{
    return OnlineConnector::shared()->getPlayerNickname();
}

int AppServices::playerScore()
{
    return OnlineConnector::shared()->getPlayerScore();
}

// Subscribes first and sends the request second, so that an answer delivered during the call still
// finds its listener. A failed request is answered too, with ok false.
void AppServices::requestStatistic(bool own,
                                   std::function<void(bool ok, const OnlinePlayerInfo& info)> answer)
{
    OnlineConnector* c = OnlineConnector::shared();
    // One answer per request: the subscription goes with the first one.
    static int next = 0;
    // Keys run from -2000 down to -2999 and then repeat: the first call gets -2000, the 1001st
    // gets it again. winReport's keys stay within -1000 to -1999.
    const int key = -2000 - (next++ % 1000);
    auto callback = std::make_shared<std::function<void(bool, const OnlinePlayerInfo&)>>(std::move(answer));
    auto& list = own ? c->observerPlayerInfo : c->observerOpponentInfo;
    list.add(key,
             [key, own, callback](bool ok, const OnlineConnector::PlayerInfo& info)
             {
                 OnlineConnector* c = OnlineConnector::shared();
                 (own ? c->observerPlayerInfo : c->observerOpponentInfo).remove(key);
                 (*callback)(ok, OnlinePlayerInfo{info.nickname, info.score});
             });
    if (own)
        c->statisticLocal();
    else
        c->statisticOpponent();
}

// The observer holds a bare pointer to the scene, so it must be removed before the scene is
// destroyed. Using the object id both times lets the removal find the entry.
void AppServices::listenConnection(GameScene* scene, bool subscribe)
{
    OnlineConnector* c = OnlineConnector::shared();
    const int key = scene->getObjectId();
    if (subscribe)
        c->observerConnectionChanged.add(key,
                                         [scene](bool connected) { scene->onConnectionChanged(connected); });
    else
        c->observerConnectionChanged.remove(key);
}

// Listens before it reports, as requestStatistic does. When ok is false there is no verdict, and
// `win` must not be read as one.
void AppServices::winReport(bool won, bool bot, std::function<void(bool ok, bool win)> answer)
{
    OnlineConnector* c = OnlineConnector::shared();
    static int next = 0;
    const int key = -1000 - (next++ % 1000);
    auto callback = std::make_shared<std::function<void(bool, bool)>>(std::move(answer));
    c->observerWinReport.add(key,
                             [key, callback](bool ok, bool win)
                             {
                                 OnlineConnector::shared()->observerWinReport.remove(key);
                                 eng::log("Arena: the server's verdict: %s", !ok ? "none (the report failed)"
                                                                             : win ? "win"
                                                                                   : "lose");
                                 (*callback)(ok, win);
                             });
    c->winReport(won, bot);
}

void AppServices::gameFinish(int action)
{
    OnlineConnector::shared()->gameFinish(static_cast<FinishAction>(action));
}

// Pairs hearing the opponent's finish action with reporting our own. Listening starts first, so a
// reply to the first report has a listener; switch it off before the scene goes, as its bare
// pointer is held.
void AppServices::listenOpponentAction(GameScene* scene, bool on)
{
    OnlineConnector* c = OnlineConnector::shared();
    const int key = scene->getObjectId();
    if (on)
    {
        c->observerOpponentAction.add(key, [scene](bool ok, FinishAction action)
                                      { scene->multiplayerOnOpponentAction(ok, static_cast<int>(action)); });
        c->startReportingGameFinish(scene->ownFinishAction());
    }
    else
    {
        c->observerOpponentAction.remove(key);
        c->stopReportingGameFinish();
    }
}

IntrusivePtr<LayerExt> AppServices::createWaitOpponentLayer(GameScene* scene)
{
    IntrusivePtr<WaitOpponentLayer> window = WaitOpponentLayer::create();
    if (window && scene->getSessionWithBot()) window->activateBot();
    return window.ptr();
}

void AppServices::startSync(GameBoard* board)
{
    // A null board, or one of another class, casts to null and is left alone.
    if (auto* online = dynamic_cast<GameBoardOnline*>(board)) online->startSync();
}

OnlineMatchInfo AppServices::onlineMatchInfo(bool bot)
{
    OnlineConnector* c = OnlineConnector::shared();
    OnlineMatchInfo info;
    info.playerName = c->getPlayerNickname();
    info.playerScore = c->getPlayerScore();
    // Against a bot the connector's opponent fields are not read, as they could describe an
    // earlier human opponent.
    info.opponentName = bot ? std::string() : c->getOpponentNickname();
    info.opponentScore = bot ? 0 : c->getOpponentScore();
    return info;
}

void AppServices::reportLoadingProgress(int percent)
{
    // The wait window of the battle reports 101 once the match is loaded; the loading screen's progress is
    // not sent (the server only waits for 101).
    (void)percent;
}
