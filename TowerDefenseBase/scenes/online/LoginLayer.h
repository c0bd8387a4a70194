#pragma once
// The arena's screens around a match. The login screen signs the player in to the arena server, shows how
// many players are online, the player's own record and a leaderboard of the top rows, and starts matchmaking;
// the find-opponent screen polls the server for an opponent and falls back to a match against the bot when
// none turns up in time. Both talk to the server only through the connector.
//
// Everything they show from the server is outside text: nicknames pass the outside-text neutraliser and
// numbers are read as numbers, so no answer can become a layout macro or a language key.

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>

class OnlineConnector;

class LoginLayer : public LayerExt, public LayerBlur
{
public:
    static constexpr const char* kLayout = "ini/multiplayer/login.xml";
    static constexpr const char* kItemLayout = "ini/multiplayer/leaderboard_item.xml";
    static constexpr const char* kNoConnectionDialog = "ini/dialogs/multiplayer_no_connection.xml";
    static constexpr const char* kNoAccountDialog = "ini/dialogs/android_playservices_on_disabled.xml";
    static constexpr const char* kNoGoldDialog = "ini/dialogs/nogold.xml";
    static constexpr const char* kRefreshKey = "refreshstatistic";
    static constexpr float kRefreshPeriod = 10.f;
    // Leaderboard rows asked for and shown; the player's own record goes in the row after them.
    static constexpr int kRows = 20;
    // A list answer is followed by a request for the player's own record at most this often per refresh.
    static constexpr int kMaxOwnFollowUps = 2;

    // Null (logged) when the layout is missing. The services start the match (null: those of the scene the
    // screen is in).
    static IntrusivePtr<LoginLayer> create(std::shared_ptr<GameServices> services = nullptr);
    LoginLayer();
    ~LoginLayer() override;
    bool init() override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    void onEnter() override;
    // LayerBlur: blurred while a window covers it.
    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

    void startLogin();
    void refreshStatistic(float dt);
    void requestStatistic(int id);
    void startSearchOpponent();
    void openShop();
    void showErrorDialog(bool noConnection);
    void cannotLogin();
    void onConnectionFailed(bool connected);
    void displayStatistic(const RapidJsonNode& answer);
    void displayPlayerStatistic(const RapidJsonNode& record);
    void displayLeaderboards(const RapidJsonNode& scores);
    void addOrUpdateItemToLeaderboard(const RapidJsonNode& record, int index);

    int getPlayerId() const { return _playerId; }

private:
    void onStatistic(bool ok, const RapidJsonNode& answer);
    void setText(const std::string& pathParam, const std::string& text);

    OnlineConnector& _connector;
    std::shared_ptr<GameServices> _services;
    int _playerId = -1;
    bool _loginStarted = false;
    // Requests for the player's own record that a list answered, since the last refresh or record.
    int _ownFollowUps = 0;
};

class FindOpponentLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/multiplayer/findopponent.xml";
    static constexpr const char* kRunBotKey = "FindOpponentLayer_runBot";
    static constexpr int kDelayTag = 291;

    static IntrusivePtr<FindOpponentLayer> create(std::shared_ptr<GameServices> services = nullptr);
    FindOpponentLayer();
    ~FindOpponentLayer() override;
    bool init() override;

    void onEnter() override;
    void onExit() override;
    void find_send(SearchOpponentState state, float delay);
    void find_recv(bool ok, float elapsed, SearchOpponentState state);
    void runBot(float dt);
    void startSession(bool bot);

    bool isSessionStarted() const { return _sessionStarted; }
    SearchOpponentState lastSent() const { return _lastSent; }
    SearchOpponentState lastReceived() const { return _lastReceived; }

private:
    OnlineConnector& _connector;
    std::shared_ptr<GameServices> _services;
    bool _sessionStarted = false;
    bool _entered = false;
    SearchOpponentState _lastSent = SearchOpponentState::wait;
    SearchOpponentState _lastReceived = SearchOpponentState::quit;
};
