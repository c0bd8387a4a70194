#pragma once
// The auto player: a developer tool that plays the campaign unattended. It opens a level from the map screen,
// builds random towers on free places, upgrades them, calls waves early, goes back to the map after the end
// and goes on with the next level (the same one again after a defeat).
//
// It is a chain of per-frame states run by the engine's scheduler: select level -> wait for loading -> play
// -> victory -> wait for the map -> loop. Whoever starts it gives it one extra reference; it releases that
// itself when it ends. The map screen and the battle are reached through the game's services handed to create
// (the map's, or those of a headless tool standing in for it); the battle's board is found in the running
// scene unless they say otherwise. It plays on the board alone, so it plays a headless battle (NullBoardView)
// as well as one on screen.

#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"

#include "engine/Ref.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameBoard;
class TowerPlace;
class Unit;
enum class GameMode : int;

class AutoPlayer : public eng::Ref
{
public:
    // The lives held before the battle starts with keep lives set.
    static constexpr int kKeptLives = 99999;
    // The early wave call comes once this share of the countdown is gone (duration / 2.5).
    static constexpr float kEarlyCallDivisor = 2.5f;

    // Null when init fails. `rate` is the engine time scale while it plays. The services show the map
    // (without one the auto player waits in its select-level and wait-map states) and the running battle's
    // board.
    static IntrusivePtr<AutoPlayer> create(bool fromSelectedLevel, bool singleLevel, int rate, bool keepLives,
                                           std::shared_ptr<GameServices> services);

    // One battle the auto player played, as the map saw it before and after.
    struct BattleRecord
    {
        int level = 0;
        GameMode mode{};
        bool victory = false;
        int stars = 0;
        // Gold from the start of the battle (its price already paid) to the return to the map.
        int goldWon = 0;
        // Gold spent in the laboratory after the battle (campaign rules), and the towers raised, in order.
        int goldSpent = 0;
        std::vector<std::string> labBought;
        // What the start cost (score counter and amount; counter -1 for a free start).
        int priceCounter = -1;
        int price = 0;
        double battleSeconds = 0.0;
    };
    // The one live auto player, or null.
    static AutoPlayer* getInstance();

    AutoPlayer();
    ~AutoPlayer() override;
    // Seeds the random generator from the clock, stores the flags, picks the first level and schedules the
    // select-level state.
    bool init(bool fromSelectedLevel, bool singleLevel, float rate, bool keepLives,
              std::shared_ptr<GameServices> services);

    // The battle interface forwards every change of the game speed here.
    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }
    void setGameMode(GameMode mode) { _mode = mode; }
    GameMode getGameMode() const { return _mode; }
    int getLevelIndex() const { return _levelIndex; }
    bool getSingleLevel() const { return _singleLevel; }
    bool getKeepLives() const { return _keepLives; }
    // The campaign rules, played as a player must: only the towers the build menu offers are built (playable,
    // opened by the laboratory, not excluded by the level), the map's star locks hold (Screens::
    // campaignLevel), and after every battle the laboratory rule (laboratory::autoBuy) runs with the towers
    // built so far. Off by default: the developer keys play the levels in a row as they are.
    void setCampaignRules(bool on) { _campaignRules = on; }
    bool getCampaignRules() const { return _campaignRules; }
    // Every battle played so far, in order.
    const std::vector<BattleRecord>& getRecords() const { return _records; }
    // Towers built so far by name (every battle).
    const std::map<std::string, int>& getBuiltTowers() const { return _built; }

    // ---- The per-frame states (each takes the frame time).
    void state_selectLevel(float dt);
    void state_waitLoading(float dt);
    void state_play(float dt);
    void state_victory(float dt);
    void state_waitMap(float dt);
    void state_loop(float dt);
    // The key of the state now scheduled; empty once the auto player has ended.
    const std::string& getState() const { return _state; }
    // True once it has released itself (or been stopped): no state runs any more.
    bool hasEnded() const { return _ended; }
    // Unschedules every state and gives up the extra reference (the map screen stops it this way too).
    void stop();

    // ---- One frame of play on a battle's board (what state_play does while the battle lasts): the money
    // boost and kept lives before the start, the early wave call, then one build or upgrade decision.
    void playStep(GameBoard* board, float dt);

    const std::string& getNextTower() const { return _nextTower; }
    const std::string& getLastTower() const { return _lastTower; }
    const std::string& getTowerBeforeLast() const { return _towerBeforeLast; }
    const std::vector<IntrusivePtr<Unit>>& getTowersToUpgrade() const { return _towersToUpgrade; }
    const std::vector<IntrusivePtr<Unit>>& getUpgradedTowers() const { return _upgradedTowers; }

private:
    using State = void (AutoPlayer::*)(float);
    void goTo(State state, const char* key);
    void applyRate(float scale);
    GameBoard* battleBoard() const;
    bool mapPresent() const;

    void callWave(GameBoard* board, float dt);
    void upgradePass(GameBoard* board, int money);
    void buildPass(GameBoard* board, const std::vector<IntrusivePtr<TowerPlace>>& places, int money);
    void chooseNextTower(const GameBoard* board);
    TowerPlace* choosePlace(GameBoard* board, const std::vector<IntrusivePtr<TowerPlace>>& places) const;
    void clearTowers();
    // The second-chance offer of the battle layer is declined; true while one is shown.
    bool declineOffer(GameBoard* board);

    std::shared_ptr<GameServices> _services = GameServices::unbuilt();
    int _levelIndex = 0;
    std::string _nextTower;
    std::string _lastTower;
    std::string _towerBeforeLast;
    std::vector<IntrusivePtr<Unit>> _towersToUpgrade;
    std::vector<IntrusivePtr<Unit>> _upgradedTowers;
    bool _fromSelectedLevel = false;
    bool _singleLevel = false;
    bool _keepLives = false;
    float _rate = 1.f;
    GameMode _mode;
    bool _campaignRules = false;
    // The level being played (the campaign rules may replay another than the level index).
    int _playingIndex = 0;
    std::map<std::string, int> _built;
    std::vector<BattleRecord> _records;
    int _goldAtStart = 0;
    double _battleSeconds = 0.0;

    std::string _state;
    bool _ended = false;
    // A battle shown without an interface has no wave icon: the countdown the icon would show is kept here,
    // for the wave count it belongs to (-1: none running).
    int _countdownWave = -1;
    float _countdownElapsed = 0.f;
    // The lives were set for this battle (keep lives).
    bool _livesKept = false;
};
