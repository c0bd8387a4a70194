#pragma once
// The single client of the arena server. Every request is a POST of a form-encoded body to one of seven paths
// under the configuration value "multiplayerServerURL"; every answer is a JSON object, published to keyed
// observer lists that screens and boards subscribe to with their engine object id.
//
// Answers are outside input: they are capped in size, parsed with the checked JSON node, and read field by
// field with their kinds checked; a refused answer gives one log line and reaches the observers as a failed
// one. Nicknames from the server and the platform account pass the outside-text neutraliser before anything
// shows them. Logged bodies never carry the account id or the player key in full.

#include "TowerDefenseBase/online/RapidJson.h"
#include "ml/ObServer.h"
#include "ml/Singlton.h"

#include "engine/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// "break" on the wire.
enum class FinishAction : int
{
    restart = 0,
    quit = 1,
    wait = 2,
};

// "break" on the wire.
enum class SearchOpponentState : int
{
    wait = 0,
    ready = 1,
    quit = 2,
};

// A form body: set(key, value) appends "&" (unless empty), the key, "=" and the value, both percent-encoded
// as an HTML form does it.
class PostString
{
public:
    PostString& set(const std::string& key, const std::string& value);
    PostString& set(const std::string& key, const char* value) { return set(key, std::string(value)); }
    PostString& set(const std::string& key, int value) { return set(key, std::to_string(value)); }
    const std::string& str() const { return _text; }
    operator const std::string&() const { return _text; }

    static std::string encode(const std::string& text);

private:
    std::string _text;
};

class OnlineConnector : public Singlton<OnlineConnector>
{
public:
    struct PlayerInfo
    {
        std::string nickname;
        int score = 0;
        int id = -1;
    };

    // The platform's game-services account; handed in by the application.
    struct Account
    {
        std::string clientId;
        std::string displayName;
    };
    using AccountSource = std::function<Account()>;

    // Keeps exactly one request in flight while it runs and always sends the latest value of the variable it
    // points to: each answer goes to the answer function, then the current value goes out again while the
    // reporter still runs. The variable must outlive the run (stop before it goes).
    template <class T> class Reporter
    {
    public:
        using Send = std::function<void(const T&)>;
        using Answer = std::function<void(const std::string&)>;

        Reporter(Send send, Answer answer) : _send(std::move(send)), _answer(std::move(answer)) {}

        // The next request goes out no sooner than this after the previous one (seconds of real time): an
        // answer that comes back faster waits, so one client never floods the server with the same text.
        void setMinInterval(double seconds) { _minInterval = seconds; }

        void start(T& value)
        {
            _value = &value;
            // A request still in flight sends the new value when it returns.
            if (!_busy) sendNow();
        }
        void stop() { _value = nullptr; }
        bool isRunning() const { return _value != nullptr; }
        bool isBusy() const { return _busy; }

        void onAnswer(const std::string& text)
        {
            _busy = false;
            _answer(text);
            if (_value && !_busy) sendPaced();
        }

    private:
        void sendNow()
        {
            _busy = true;
            ++_sent;
            _lastSend = std::chrono::steady_clock::now();
            _send(*_value);
        }
        void sendPaced()
        {
            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - _lastSend;
            if (since.count() >= _minInterval)
            {
                sendNow();
                return;
            }
            if (_waiting) return;
            _waiting = true;
            // Checked again on the main thread's next turn (MainQueue runs what a task posts on the next
            // one).
            std::weak_ptr<int> token = _token;
            eng::MainQueue::post(
                [this, token]
                {
                    if (token.expired()) return;
                    _waiting = false;
                    if (_value && !_busy) sendPaced();
                });
        }

        T* _value = nullptr;
        bool _busy = false;
        bool _waiting = false;
        unsigned _sent = 0;
        double _minInterval = 0.0;
        std::chrono::steady_clock::time_point _lastSend;
        std::shared_ptr<int> _token = std::make_shared<int>(0);
        Send _send;
        Answer _answer;

        friend class OnlineConnector;
    };

    // Answers larger than this are refused.
    static constexpr size_t kMaxAnswerBytes = 1024 * 1024;
    // The least time between two requests of the game-state and of the game-finish reporter (seconds).
    static constexpr double kGameStateInterval = 0.05;
    static constexpr double kGameFinishInterval = 0.25;
    // Logged copies of bodies are cut to this.
    static constexpr size_t kMaxLoggedBytes = 512;

    OnlineConnector();
    ~OnlineConnector();
    OnlineConnector(const OnlineConnector&) = delete;
    OnlineConnector& operator=(const OnlineConnector&) = delete;

    void setAccountSource(AccountSource source) { _accountSource = std::move(source); }
    // When no client id is known it is taken from the account; a non-empty one brings the display name as the
    // player's nickname. Returns whether a client id is known.
    bool checkUserInfo();

    void login();
    void searchOpponent(SearchOpponentState state);
    void gameState(const std::string& data);
    void statistic(int count, int skip, int id);
    void statisticLocal() { statistic(0, 0, _player.id); }
    void statisticOpponent() { statistic(0, 0, _opponent.id); }
    void loadingReport(int percent);
    void winReport(bool win, bool bot);
    void gameFinish(FinishAction action);
    void requestFile(const std::string& dir, const std::string& name);

    void startReportingGameState(std::string& text) { _gameStateReporter.start(text); }
    void stopReportingGameState() { _gameStateReporter.stop(); }
    void startReportingGameFinish(FinishAction& action) { _gameFinishReporter.start(action); }
    void stopReportingGameFinish() { _gameFinishReporter.stop(); }
    bool isReportingGameState() const { return _gameStateReporter.isRunning(); }
    // How many times the game-state reporter has sent; a snapshot set since the last change has not gone out.
    unsigned gameStateSendCount() const { return _gameStateReporter._sent; }

    bool isConnected() const { return _connectionState != 2; }
    int getConnectionState() const { return _connectionState; }
    int getGameBet() const { return _gameBet; }
    int getGameId() const { return _gameId; }
    const std::string& getClientId() const { return _clientId; }
    const std::string& getPlayerNickname() const { return _player.nickname; }
    int getPlayerScore() const { return _player.score; }
    int getPlayerId() const { return _player.id; }
    const std::string& getOpponentNickname() const { return _opponent.nickname; }
    int getOpponentScore() const { return _opponent.score; }
    int getOpponentId() const { return _opponent.id; }
    void setOpponentName(const std::string& name);
    void setOpponentScore(int score) { _opponent.score = score; }
    // The raw display name goes to the server at login; the getter gives the neutralised one.
    void setPlayerNickname(const std::string& name);
    void setClientId(const std::string& id) { _clientId = id; }

    // Every request and answer, as logged ("s:" / "r:" + body), for the on-screen request log.
    void setRequestLog(std::function<void(const std::string&)> log) { _requestLog = std::move(log); }

    // Observer lists.
    ObServer<OnlineConnector, void(bool)> observerConnectionChanged;
    ObServer<OnlineConnector, void(bool, int)> observerLogin;
    ObServer<OnlineConnector, void(bool, float, SearchOpponentState)> observerSearchOpponent;
    ObServer<OnlineConnector, void(bool, const RapidJsonNode&)> observerGameState;
    ObServer<OnlineConnector, void(bool, const RapidJsonNode&)> observerStatistic;
    ObServer<OnlineConnector, void(bool, const PlayerInfo&)> observerPlayerInfo;
    ObServer<OnlineConnector, void(bool, const PlayerInfo&)> observerOpponentInfo;
    ObServer<OnlineConnector, void(bool, int)> observerLoading;
    ObServer<OnlineConnector, void(bool, FinishAction)> observerOpponentAction;
    ObServer<OnlineConnector, void(bool, bool)> observerWinReport;
    ObServer<OnlineConnector, void(const std::string&)> observerFile;

    // The logged copy of a request body or an answer: account ids and keys masked, control bytes escaped, cut
    // to kMaxLoggedBytes.
    static std::string redactForLog(const std::string& text);
    // A decimal text read as an int (0 when it is not one; clamped to the int range).
    static int textToInt(const std::string& text);

private:
    using Callback = std::function<void(const std::string& body, float elapsed)>;
    void request(const std::string& path, const std::string& body, Callback callback);
    void checkConnection(bool ok);
    // The answer as a JSON node; refused answers (not JSON, not an object, fields of the wrong kind) are
    // logged once and read as an empty object.
    RapidJsonNode readAnswer(const std::string& path, const std::string& body,
                             std::initializer_list<std::pair<const char*, int>> fields);
    void onGameStateAnswer(const std::string& body);
    RapidJsonNode onGameFinishAnswer(const std::string& body);
    void sendGameState(const std::string& data, bool fromReporter);
    void sendGameFinish(FinishAction action, bool fromReporter);
    void logLine(const std::string& prefix, const std::string& body);

    std::string _clientId;
    std::string _rawNickname;
    int _connectionState = 0;
    int _gameId = 0;
    // Find-opponent requests sent so far; only the answer to the latest one sets the game and the opponent.
    unsigned _searchCount = 0;
    std::chrono::steady_clock::time_point _requestStart;
    PlayerInfo _opponent;
    PlayerInfo _player;
    int _gameBet = 50;
    Reporter<FinishAction> _gameFinishReporter;
    Reporter<std::string> _gameStateReporter;
    AccountSource _accountSource;
    std::function<void(const std::string&)> _requestLog;
    // Answers that arrive after the connector is gone find this expired.
    std::shared_ptr<OnlineConnector*> _alive;
};
