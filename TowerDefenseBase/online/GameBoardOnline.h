#pragma once
// The two boards of an online match. The local board is played as any board and sends a snapshot of itself
// at a steady rate; the opponent board mirrors the opponent from the snapshots it receives (creating, moving,
// upgrading and removing mirror units), or, when no person was found, plays a bot: a timed script of actions
// from the server, paid from its own money, against its own waves. The opponent board also ends the match
// when the opponent goes silent.
//
// Everything a snapshot or a bot script names is checked against the game's own tables before the board acts
// on it (names, unit types, hero numbers, routes, tower places, skill lists); what fails is skipped with one
// log line per snapshot or action, and the match goes on.

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/online/CommandsDispatcher.h"
#include "TowerDefenseBase/online/GameBoardState.h"
#include "TowerDefenseBase/online/RapidJson.h"

#include <map>
#include <string>
#include <vector>

class Hero;
class OnlineConnector;

// What an online board asks of the battle scene that shows it.
class OnlineMatchHost
{
public:
    virtual ~OnlineMatchHost() = default;
    // The opponent is heard (true) or has been silent for almost the disconnect duration (false).
    virtual void onlineConnectStatus(bool connected) = 0;
    virtual void onlineDisplayName(const std::string& name, bool opponent) = 0;
    // The bot script has arrived: the wait window closes and the match starts.
    virtual void onlineBotReady() = 0;
};

class GameBoardOnline : public GameBoard
{
public:
    static constexpr const char* kBotKey = "GameBoardOnline_bot";
    static constexpr const char* kLocalKey = "GameBoardOnline_local";
    static constexpr const char* kOpponentKey = "GameBoardOnline_opponent";
    static constexpr const char* kRecordingFile = "bot.json";
    static constexpr float kBotStep = 0.5f;
    // The first wave of an online match starts by itself after this.
    static constexpr float kFirstWaveDelay = 5.f;
    // A hero mirror walks to its snapshot position when it stands farther than this (squared distance).
    static constexpr float kHeroDriftSquared = 10.f;
    // An empty or broken bot script is asked for again after this.
    static constexpr float kBotRetryDelay = 2.f;

    struct Bot
    {
        bool active = false;
        RapidJsonNode script;
        int currentAction = 0;
    };

    static IntrusivePtr<GameBoardOnline> create(GameBoardType type, bool sessionWithBot = false);
    explicit GameBoardOnline(GameBoardType type, bool sessionWithBot = false);
    ~GameBoardOnline() override;

    // The connector and dispatcher to use (default: the shared ones); the scene that shows the board.
    void setConnector(OnlineConnector* connector) { _connector = connector; }
    void setDispatcher(CommandsDispatcher* dispatcher) { _dispatcher = dispatcher; }
    void setHost(OnlineMatchHost* host) { _host = host; }

    GameBoardType getType() const { return _type; }
    int getSessionID() const { return _sessionId; }
    void setSessionID(int id) { _sessionId = id; }
    bool getSessionWithBot() const { return _sessionWithBot; }

    // ---- Synchronisation.
    void startSync() { startSync(_sessionWithBot); }
    void startSync(bool withBot);
    void stopSync();
    bool isSyncing() const;
    void loadBot();
    void recieveLoadBot(const std::string& text);
    void sendState(float dt);
    void recvState(float dt);
    void applyState(const GameBoardState& state);
    void botUpdate(float dt);
    void forceFinish();
    void requestOpponentInfo();

    // ---- Board hooks.
    void addLevelScore(int score) override;
    void subHealth(int health) override;
    void setStartScore(int score) override;
    void setStartHealth(int health) override;
    void setHealth(int health) override;
    void moveHero(Unit* hero, const eng::Vec2& point) override;
    void onLoadFinished() override;
    void onPredelayWave(const WaveInfo& wave, float predelay) override;
    void checkGameFinished() override;
    void createHeroes() override;
    int getScoreForUnit(Unit* unit) override;
    void writeGameScore(int score) override;
    bool isDeathUnit(Unit* unit) override;
    void onConnectionChanged(bool connected) override;
    void online_onGameStarted() override;
    void online_onGameFinished(bool victory) override;
    void online_onCreepWasCreated(Unit* creep) override;
    void online_onTowerWasCreated(Unit* tower, TowerPlace* place) override;
    void online_onTowerWasUpgraded(Unit* tower) override;
    void online_onSkillWasUsed(Unit* unit, const eng::Vec2& point) override;
    void online_onBonusItemWasUsed(const std::string& name, const eng::Vec2& point) override;

    // ---- State.
    int getOutcome() const { return _outcome; }
    void setOutcome(int outcome) { _outcome = outcome; }
    float getElapsed() const { return _elapsed; }
    float getSilence() const { return _silence; }
    bool isConnected() const { return _connected; }
    float getDisconnectDuration() const { return _disconnectDuration; }
    const Bot& getBot() const { return _bot; }
    const std::vector<IntrusivePtr<Unit>>& getMirroredTowers() const { return _towers; }
    const std::vector<IntrusivePtr<Unit>>& getMirroredCreeps() const { return _creeps; }
    const std::vector<IntrusivePtr<Hero>>& getMirroredHeroes() const { return _mirrorHeroes; }
    // Whether the recording of the player's actions ("bot.json") runs (developer test mode).
    void setRecording(bool on) { _recording = on; }
    bool isRecording() const { return _recording; }

private:
    bool isOpponent() const { return _type == GameBoardType::opponent; }
    bool playsBot() const { return isOpponent() && _bot.active; }
    bool mirrorsPeer() const { return isOpponent() && !_bot.active; }
    OnlineConnector& connector() const;
    CommandsDispatcher& dispatcher() const;
    void startBinding(GameBoardType type);

    void syncTowers(const GameBoardState& state, std::vector<std::string>& skipped);
    void syncCreeps(const GameBoardState& state, std::vector<std::string>& skipped);
    void syncHeroes(const GameBoardState& state, std::vector<std::string>& skipped);
    void syncItems(const GameBoardState& state, std::vector<std::string>& skipped);
    // Whether the bot's action was done or dropped (false: it waits for money).
    bool performBotAction(const RapidJsonNode& action);

    // Checks of names from outside against the game's tables.
    static bool isKnownUnit(const std::string& name, bool (*typeFits)(int));
    IntrusivePtr<Unit> createMirrorHero(const std::string& name, unsigned level,
                                        const std::vector<unsigned>& skills, const eng::Vec2& position,
                                        std::string& why);

    void record(RapidJsonNode& action);
    RapidJsonNode recordAction(const char* kind);

    GameBoardType _type;
    bool _sessionWithBot = false;
    OnlineConnector* _connector = nullptr;
    CommandsDispatcher* _dispatcher = nullptr;
    OnlineMatchHost* _host = nullptr;
    std::vector<IntrusivePtr<Unit>> _towers;
    std::vector<IntrusivePtr<Unit>> _creeps;
    std::vector<IntrusivePtr<Hero>> _mirrorHeroes;
    std::map<std::string, bool> _skillsSent;
    // The snapshot that last carried a hero's skill levels (they count as sent once that one went out).
    std::map<std::string, unsigned> _skillsCarrier;
    std::vector<GameBoardState::UnitItem> _bonusItemsUsed;
    std::vector<GameBoardState::UnitItem> _activeSkillsUsed;
    int _outcome = 0;
    float _elapsed = 0.f;
    float _disconnectDuration = 10.f;
    float _silence = 0.f;
    bool _connected = true;
    bool _shownConnected = true;
    int _sessionId = -1;
    Bot _bot;
    bool _botWaitLogged = false;
    bool _recording = false;
    RapidJsonNode _recordingDoc;
    bool _opponentInfoRequested = false;
};
