#pragma once
// tdgame's watch mode: the auto player plays the battle that runs on screen, one decision per simulation
// step, at the chosen speed (times the game's own fast-forward when the player switches it on), so that a
// person can watch a battle or a screenshot of one in progress can be taken. The second-chance offer is
// declined as a player who wants to see the end would; the result window stays up, and the person may go on
// from it as usual (the watch is over once the battle screen is left).

#include "ml/IntrusivePtr.h"

#include <cstdio>

class AutoPlayer;
class GameBoard;
class GameLayer;

class BattleWatch
{
public:
    struct Settings
    {
        // Engine time scale while the battle is played.
        float speed = 1.f;
        // End the run this many seconds of battle time after the battle screen came up; negative: never.
        float battleTime = -1.f;
        // End the run a little after the result window came up (nobody is there to look at it).
        bool endAtResult = false;
    };
    // The offer of extra lives after a defeat is declined after this long on screen (seconds).
    static constexpr float kDeclineOfferAfter = 1.5f;
    // With endAtResult, the result window is left up this long (seconds of real time).
    static constexpr float kResultShown = 2.f;

    explicit BattleWatch(const Settings& settings);
    ~BattleWatch();
    BattleWatch(const BattleWatch&) = delete;
    BattleWatch& operator=(const BattleWatch&) = delete;

    // The watch runs every simulation step from now on.
    void start();
    bool hasStarted() const { return _started; }
    bool hasFinished() const { return _finished; }
    float getBattleSeconds() const { return _battleSeconds; }
    // The run should end now: the battle time asked for has passed, or the result has been shown long enough.
    bool wantsToEnd() const;
    // One line on what the watch saw (for the end of the run).
    void report(std::FILE* out) const;

private:
    void step(float dt);
    void play(GameLayer* layer, GameBoard* board, float dt);

    Settings _settings;
    IntrusivePtr<AutoPlayer> _player;
    bool _started = false;
    bool _finished = false;
    bool _left = false;
    float _battleSeconds = 0.f;
    float _offerSeconds = 0.f;
    float _resultSeconds = 0.f;
    int _level = 0;
    int _mode = 1;
};
