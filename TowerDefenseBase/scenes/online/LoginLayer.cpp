/*
 * Takes the player from entering the arena to the start of a match. The login layer checks account
 * and connection during init, logs in through the shared connector and then requests statistics,
 * whose answers fill the player's texts and the leaderboard rows. A search is weighed against the
 * player's money before the find-opponent layer is pushed. That layer trades wait, ready and quit
 * states with the server until a ready answer or the bot timer starts the session. Connector
 * callbacks are registered under the layer's object id and hold a bare pointer, so each destructor
 * must remove them.
 */
#include "TowerDefenseBase/scenes/online/LoginLayer.h"

#include "TowerDefenseBase/game/BattleTypes.h"
#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/online/LogLayer.h"
#include "TowerDefenseBase/support/LevelParams.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/support.h"
#include "ml/Config.h"
#include "ml/MenuItem.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "platform/JavaBridge.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/Scheduler.h"

#include <cstdio>

namespace
{

// Both init methods ask here before they load, so a missing layout makes create return null
// instead of an empty screen.
bool layoutExists(const char* path)
{
    if (eng::FileUtils::getInstance()->isFileExist(path)) return true;
    eng::log("Arena: layout [%s] is missing; the screen cannot be shown", path);
    return false;
}

// A player record's number (the server sends them as texts).
int recordInt(const RapidJsonNode& record, const char* key)
{
    return OnlineConnector::textToInt(record.get<std::string>(key));
}

} // namespace

// ---- LoginLayer
// ---------------------------------------------------------------------------------------------

IntrusivePtr<LoginLayer> LoginLayer::create(std::shared_ptr<GameServices> services)
{
    auto layer = make_intrusive<LoginLayer>();
    layer->_services = std::move(services);
    // A failed init drops the only reference, so the layer is destroyed here and the caller gets
    // null.
    return layer->init() ? layer : nullptr;
}

// The connector is held by reference and must outlive the layer, because the destructor still
// calls it.
LoginLayer::LoginLayer() : _connector(*OnlineConnector::shared()) {}

// The observers and the refresh timer capture this without owning it. Left registered, the next
// answer or tick would call into a destroyed layer.
LoginLayer::~LoginLayer()
{
    const int key = getObjectId();
    _connector.observerConnectionChanged.remove(key);
    _connector.observerLogin.remove(key);
    _connector.observerStatistic.remove(key);
    eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

// A missing account or connection does not fail init: the layer is still returned and
// showErrorDialog closes it later. The layout is loaded before the login starts, because the
// answers run layout events and fill nodes found by path.
bool LoginLayer::init()
{
    if (!LayerExt::init()) return false;
    if (!layoutExists(kLayout)) return false;
    LogLayer::shared();
    setName("login");
    NodeExt::load(kLayout);
    setDisapparanceOnBackButton();
    if (_connector.checkUserInfo())
        startLogin();
    else
        cannotLogin();
    return true;
}

MenuCallback LoginLayer::get_callback_by_description(const std::string& description)
{
    if (description == "find_opponent") return [this](eng::Ref*) { startSearchOpponent(); };
    if (description == "reconnect") return [this](eng::Ref*) { startLogin(); };
    return LayerExt::get_callback_by_description(description);
}

// With a connection already up, as after a return from a match, the figures are asked for at once
// instead of waiting up to 10 s for the timer.
void LoginLayer::onEnter()
{
    LayerExt::onEnter();
    refreshStatistic(0.f);
}

// Goes straight to the base class's visit. Calling this class's own visit here could choose the
// blur route again and never reach the drawing.
void LoginLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

void LoginLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                       uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}

// Serves both the first login and the reconnect button, so it can run several times on one layer.
// That is why the refresh timer is added only while its key is not scheduled.
void LoginLayer::startLogin()
{
    // Checked before anything is registered: without a connection the error dialog is all that
    // happens, and its answer closes the arena.
    if (!requestInternetConnectionStatus())
    {
        eng::log("Arena: no internet connection");
        showErrorDialog(true);
        return;
    }
    const int key = getObjectId();
    _connector.observerConnectionChanged.add(key, [this](bool connected) { onConnectionFailed(connected); });
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    if (!scheduler->isScheduled(kRefreshKey, this))
        scheduler->schedule([this](float dt) { refreshStatistic(dt); }, this, kRefreshPeriod, false,
                            kRefreshKey);
    // The observer is in place before login() is called below, so an answer that came back
    // immediately would still be heard.
    _connector.observerLogin.add(key,
                                 [this](bool ok, int id)
                                 {
                                     if (!ok) return;
                                     // The event may lead to the layer's removal; this reference
                                     // keeps it alive until the request after it has gone out.
                                     IntrusivePtr<LoginLayer> keep(this);
                                     _playerId = id;
                                     runEvent("connection_ok");
                                     requestStatistic(_playerId);
                                 });
    _loginStarted = true;
    _connector.login();
}

void LoginLayer::onConnectionFailed(bool connected)
{
    // The layout shows the reconnect button while the server is out of reach and hides it when it is back.
    runEvent(connected ? "connection_ok" : "connection_failed");
}

// Each refresh starts with a fresh allowance of follow-ups and asks with id -1, the value that
// also marks an unknown player. Without a connection it does nothing, and the timer tries again
// one period later.
void LoginLayer::refreshStatistic(float)
{
    _ownFollowUps = 0;
    if (_connector.isConnected()) requestStatistic(-1);
}

// onStatistic removes the observer once the player's record is found or given up, so each request
// registers it again. Otherwise the next refresh would be answered unheard.
void LoginLayer::requestStatistic(int id)
{
    _connector.observerStatistic.add(getObjectId(), [this](bool ok, const RapidJsonNode& answer)
                                     { onStatistic(ok, answer); });
    _connector.statistic(kRows, 0, id);
}

// Handles two shapes of answer: a list under "scores", or one bare record. A list fills the
// leaderboard rows; when a known player is not among the first 20, their own record is requested
// and should come back here in the second shape.
void LoginLayer::onStatistic(bool ok, const RapidJsonNode& answer)
{
    // The events run below may remove the layer from its parent, while members are still used
    // after them.
    IntrusivePtr<LoginLayer> keep(this);
    if (!ok)
    {
        runEvent("statistic_fail");
        return;
    }
    displayStatistic(answer);
    runEvent("statistic_ok");
    const RapidJsonNode scores = answer.node("scores");
    if (!scores.isArray())
    {
        // One player's record: the player's own, in the row after the leaderboard.
        addOrUpdateItemToLeaderboard(answer, kRows);
        displayPlayerStatistic(answer);
        _ownFollowUps = 0;
        _connector.observerStatistic.remove(getObjectId());
        return;
    }
    displayLeaderboards(scores);
    const size_t rows = std::min<size_t>(scores.size(), kRows);
    for (size_t i = 0; i < rows; ++i)
    {
        const RapidJsonNode record = scores.node(i);
        // Before the login has delivered an id, _playerId is -1, and a record whose id happens to
        // read -1 must not pass for the player's own.
        if (_playerId != -1 && recordInt(record, "id") == _playerId)
        {
            displayPlayerStatistic(record);
            _connector.observerStatistic.remove(getObjectId());
            return;
        }
    }
    if (_playerId == -1) return;
    // Traced with the limit of 2: the first list without the player raises the counter to 1 and
    // asks, the second raises it to 2 and asks, the third stops here.
    if (_ownFollowUps >= kMaxOwnFollowUps)
    {
        // The server keeps answering the player's own record with a list: asking again would never end.
        eng::log("Arena: the server answers the player's own record with a list; not asked again");
        _connector.observerStatistic.remove(getObjectId());
        return;
    }
    ++_ownFollowUps;
    requestStatistic(_playerId);
}

// pathParam names a layout parameter whose value is the path of a label. A layout without that
// parameter, or with a path that leads to no Text, goes without the value and raises no error.
void LoginLayer::setText(const std::string& pathParam, const std::string& text)
{
    const std::string path = getParamCollection().get(pathParam, std::string());
    if (path.empty()) return;
    if (auto* label = dynamic_cast<Text*>(getChildByPath(path))) label->setString(text);
}

// Both counts must be numbers, otherwise the label keeps its old text; a single record that lacks
// them leaves it untouched. 12 online of 340 players reads "12/340".
void LoginLayer::displayStatistic(const RapidJsonNode& answer)
{
    const RapidJsonNode online = answer.node("online_count");
    const RapidJsonNode total = answer.node("player_count");
    if (!online.isNumber() || !total.isNumber()) return;
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d", online.as<int>(), total.as<int>());
    const std::string path = getParamCollection().get("pathto_online_out_of_total", "somepath");
    if (auto* label = dynamic_cast<Text*>(getChildByPath(path))) label->setString(text);
}

// Defeats are derived, not received: 30 games with 18 wins give 12. The floor of 0 covers a record
// that claims more wins than games, where 3 - 5 would show -2.
void LoginLayer::displayPlayerStatistic(const RapidJsonNode& record)
{
    const int wins = recordInt(record, "win_count");
    const int games = recordInt(record, "game_count");
    setText("pathto_player_name", macros::outsideText(record.get<std::string>("nickname")));
    setText("pathto_player_victory", toStr(wins));
    setText("pathto_player_defeat", toStr(std::max(0, games - wins)));
    setText("pathto_player_rating", toStr(recordInt(record, "rank")));
    setText("pathto_player_score", toStr(recordInt(record, "score")));
}

void LoginLayer::displayLeaderboards(const RapidJsonNode& scores)
{
    // At most the rows asked for, however many the server sends.
    const size_t rows = std::min<size_t>(scores.size(), kRows);
    for (size_t i = 0; i < rows; ++i)
        addOrUpdateItemToLeaderboard(scores.node(i), static_cast<int>(i));
}

// Refills the row at this index when the menu already has it, otherwise builds one and appends it.
// Indexes 0 to 19 belong to the list and 20 to the player's own record, which is why the bound is
// tested with > and not >=.
void LoginLayer::addOrUpdateItemToLeaderboard(const RapidJsonNode& record, int index)
{
    const std::string path = getParamCollection().get("pathto_leaderboard_menu", "somepath");
    auto* menu = dynamic_cast<ScrollMenu*>(getChildByPath(path));
    if (!menu || index < 0 || index > kRows) return;
    if (!eng::FileUtils::getInstance()->isFileExist(kItemLayout))
    {
        eng::log("Arena: layout [%s] is missing; the leaderboard stays empty", kItemLayout);
        return;
    }
    const int wins = recordInt(record, "win_count");
    const int games = recordInt(record, "game_count");
    // These macros have to exist while the row's layout is loaded, in either branch below, so the
    // scope stays open to the end of the method.
    macros::Temporal values{{"player_position", toStr(recordInt(record, "rank"))},
                            {"player_name", macros::outsideText(record.get<std::string>("nickname"))},
                            {"player_victory", toStr(wins)},
                            {"player_defeat", toStr(std::max(0, games - wins))},
                            {"player_score", toStr(recordInt(record, "score"))}};
    eng::Node* row = nullptr;
    if (static_cast<size_t>(index) < menu->getItemsCount())
    {
        row = menu->getItem(static_cast<size_t>(index));
        auto* ext = dynamic_cast<NodeExt*>(row);
        if (!ext) return;
        // The old content goes first, because the layout is loaded into the same row again and the
        // previous texts could otherwise stay beneath the new ones.
        if (eng::Node* normal = ext->getChildByPath("normal")) normal->removeAllChildrenWithCleanup(true);
        ext->NodeExt::load(kItemLayout);
    }
    else
    {
        IntrusivePtr<eng::Node> item = xmlLoader::load_node(kItemLayout);
        if (!item) return;
        menu->addItem(item);
        // The new row needs a place in the menu; passing the current column count keeps the
        // arrangement as it was.
        menu->align(menu->getAlignedColums());
        row = item.ptr();
    }
    auto* ext = dynamic_cast<NodeExt*>(row);
    if (!ext) return;
    // Rows alternate between two colours: index 4 reads "color0", index 5 reads "color1". A layout
    // without the parameter keeps its own background.
    const std::string colour = ext->getParamCollection().get(std::string("color") + (index % 2 ? "1" : "0"));
    if (!colour.empty())
        if (eng::Node* bg = ext->getChildByPath("normal/bg")) bg->setColor(strToColor3B(colour));
}

// Level 0 in online mode holds the price of an arena match. With a price of 5, a balance of 3
// opens the shop and a balance of 5 is enough. This method only compares; it takes no money.
void LoginLayer::startSearchOpponent()
{
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(0, static_cast<int>(GameMode::online), type, amount);
    if (type != LevelParams::kFree && amount > 0 &&
        ScoreCounter::shared()->getMoney(static_cast<unsigned>(type)) < amount)
    {
        openShop();
        return;
    }
    IntrusivePtr<FindOpponentLayer> finder = FindOpponentLayer::create(_services);
    SmartScene* scene = getSmartScene();
    // When there is no scene to push to, the finder is released on return and its destructor takes
    // its observer out of the connector.
    if (!finder || !scene)
    {
        eng::log("Arena: the find-opponent screen cannot be opened");
        return;
    }
    scene->pushLayer(finder, true);
}

void LoginLayer::openShop()
{
    if (!eng::FileUtils::getInstance()->isFileExist(kNoGoldDialog))
    {
        eng::log("Arena: the no-money dialog [%s] is missing", kNoGoldDialog);
        return;
    }
    // The price is read again because its currency picks the shop page, and this public method may
    // be called without startSearchOpponent.
    int type = LevelParams::kFree;
    int amount = 0;
    LevelParams::shared()->getPayForLevel(0, static_cast<int>(GameMode::online), type, amount);
    GameServices& services = _services ? *_services : servicesOf(this);
    // Yes leads to the shop, on its gold page when the bet is paid in gold.
    services.shopDialog(kNoGoldDialog, 1, type == 1 ? 1 : 2);
}

// Waits for the next scheduler tick, since init can lead here before the layer has a parent, when
// removeFromParent would have nothing to act on. Interval 0 with 0 repeats means a single run. The
// callbacks own a reference, so the layer survives until the dialog is answered.
void LoginLayer::showErrorDialog(bool noConnection)
{
    IntrusivePtr<LoginLayer> self(this);
    const std::string layout = noConnection ? kNoConnectionDialog : kNoAccountDialog;
    eng::Director::getInstance()->getScheduler()->schedule(
        [self, layout](float)
        {
            if (!eng::FileUtils::getInstance()->isFileExist(layout))
            {
                eng::log("Arena: the dialog [%s] is missing; the arena closes", layout.c_str());
                self->removeFromParent();
                return;
            }
            DialogLayer::createAndRun(layout, [self](bool) { self->removeFromParent(); });
        },
        this, 0.f, 0, 0.f, false, "showErrorDialog");
}

void LoginLayer::cannotLogin()
{
    eng::log("Arena: no account of the game services; the arena cannot be entered");
    // With a connection the dialog speaks of the account, without one of the connection.
    showErrorDialog(!requestInternetConnectionStatus());
}

// ---- FindOpponentLayer
// --------------------------------------------------------------------------------------

IntrusivePtr<FindOpponentLayer> FindOpponentLayer::create(std::shared_ptr<GameServices> services)
{
    auto layer = make_intrusive<FindOpponentLayer>();
    layer->_services = std::move(services);
    return layer->init() ? layer : nullptr;
}

// Registration happens in the constructor, so a layer whose init fails is already known to the
// connector; its destructor undoes that.
FindOpponentLayer::FindOpponentLayer() : _connector(*OnlineConnector::shared())
{
    _connector.observerSearchOpponent.add(getObjectId(), [this](bool ok, float elapsed, SearchOpponentState s)
                                          { find_recv(ok, elapsed, s); });
}

FindOpponentLayer::~FindOpponentLayer()
{
    _connector.observerSearchOpponent.remove(getObjectId());
    eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

bool FindOpponentLayer::init()
{
    if (!LayerExt::init()) return false;
    if (!layoutExists(kLayout)) return false;
    setName("findopponent");
    NodeExt::load(kLayout);
    setDisapparanceOnBackButton();
    return true;
}

void FindOpponentLayer::onEnter()
{
    LayerExt::onEnter();
    if (_entered) return;
    _entered = true;
    find_send(SearchOpponentState::wait, 0.f);
    float every = Config::shared()->get<float>("online_runbot_duration");
    // The negated comparison also catches NaN. 0, negative values and 0.5 itself become 7 s as
    // well, so a bad setting cannot bring the bot in at once.
    if (!(every > 0.5f)) every = 7.f;
    eng::Director::getInstance()->getScheduler()->schedule([this](float dt) { runBot(dt); }, this, every,
                                                           false, kRunBotKey);
}

// Leaving without a match withdraws from the search with quit. After startSession the flag is set
// and no quit is sent from here, since the match is already under way.
void FindOpponentLayer::onExit()
{
    if (!_sessionStarted) find_send(SearchOpponentState::quit, 0.f);
    stopActionByTag(kDelayTag);
    eng::Director::getInstance()->getScheduler()->unschedule(kRunBotKey, this);
    LayerExt::onExit();
}

// Sends now, or after a delay through a tagged action that calls back with delay 0. Delays up to
// 0.01 s, negative ones included, count as now.
void FindOpponentLayer::find_send(SearchOpponentState state, float delay)
{
    // Recorded when the send is planned, not when it goes out: runBot already sees a pending ready
    // and leaves the match to the opponent.
    _lastSent = state;
    if (delay > 0.01f)
    {
        // At most one delayed send may be pending, so a newer one replaces the older.
        stopActionByTag(kDelayTag);
        eng::Action* action = eng::Sequence::create(
            eng::DelayTime::create(delay), eng::CallFunc::create([this, state] { find_send(state, 0.f); }));
        action->setTag(kDelayTag);
        runAction(action);
        return;
    }
    _connector.searchOpponent(state);
}

// Drives the handshake: a failed answer goes back to waiting, a wait answer is met with ready, and
// a ready answer starts the match.
void FindOpponentLayer::find_recv(bool ok, float elapsed, SearchOpponentState state)
{
    IntrusivePtr<FindOpponentLayer> keep(this);
    _lastReceived = state;
    if (!ok)
    {
        runEvent("opponent_failed");
        // Subtracting the time already spent paces retries at about one a second: after 0.4 s the
        // next goes out in 0.6 s, after 1.3 s immediately.
        if (!_sessionStarted) find_send(SearchOpponentState::wait, 1.f - elapsed);
        return;
    }
    // Answers that arrive after the match has started must not start a second one.
    if (_sessionStarted) return;
    eng::Director::getInstance()->getScheduler()->unschedule(kRunBotKey, this);
    switch (state)
    {
    case SearchOpponentState::ready:
        // The server is told ready before the session starts, because startSession cancels pending
        // sends and removes this layer.
        find_send(SearchOpponentState::ready, 0.f);
        startSession(false);
        break;
    case SearchOpponentState::wait:
        // The match does not start yet: that takes a ready answer, which this delayed ready asks
        // for a second later.
        find_send(SearchOpponentState::ready, 1.f);
        runEvent("opponent_ok");
        break;
    case SearchOpponentState::quit:
        break;
    }
}

// The bot steps in only while this side is still waiting and the last state received is quit. That
// is also the initial value, so a server that has not answered at all counts the same.
void FindOpponentLayer::runBot(float)
{
    if (_lastSent != SearchOpponentState::wait || _lastReceived != SearchOpponentState::quit) return;
    // Withdraws from the search first, so that the server does not go on looking for an opponent
    // for a player who is in a bot match.
    find_send(SearchOpponentState::quit, 0.f);
    startSession(true);
}

// Timer and delayed send are stopped first, so neither can fire once the match is being set up.
// The local reference keeps the layer valid through its own removal at the end.
void FindOpponentLayer::startSession(bool bot)
{
    IntrusivePtr<FindOpponentLayer> keep(this);
    eng::Director::getInstance()->getScheduler()->unschedule(kRunBotKey, this);
    stopActionByTag(kDelayTag);
    // Must be set before removeFromParent, whose onExit would otherwise send quit for a match that
    // has just begun.
    _sessionStarted = true;
    eng::log("Arena: the match starts%s", bot ? " against the bot" : "");
    // shared_from_this needs services that are already owned by a shared_ptr; the loading scene
    // then shares that ownership.
    std::shared_ptr<GameServices> services = _services ? _services : servicesOf(this).shared_from_this();
    IntrusivePtr<LoadLevelScene> loading = LoadLevelScene::create(0, GameMode::online, bot, services);
    if (loading)
        eng::Director::getInstance()->pushScene(loading);
    else
        eng::log("Arena: the loading scene of the match cannot be made");
    removeFromParent();
}
