#pragma once
// Turns the wave section of a level into creeps: announces each wave ahead of time, waits until it is
// started, spawns its creeps one after another at their delays, and in the endless modes keeps appending
// new, larger waves. Owned by the board by value and driven by the board's tick.

#include "TowerDefenseBase/game/TripleRoute.h"
#include "ml/ObServer.h"

#include <list>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}
class GameBoard;

// A countdown. It is due (true) once its value has run down to 0 or below.
class TimeCounter
{
public:
    void set(float x)
    {
        _period = x;
        _value = x;
    }
    void reset() { _value = _period; }
    void tick(float dt) { _value -= dt; }
    // The period the counter was last set to.
    float value() const { return _period; }
    // What is left of the period.
    float left() const { return _value; }
    explicit operator bool() const { return _value <= 0.f; }

private:
    float _value = 0.f;
    float _period = 0.f;
};

// One wave. The six lists are parallel: entry i of each describes the i-th creep.
struct WaveInfo
{
    std::vector<std::string> creeps;
    std::vector<float> delays;
    std::vector<unsigned> scores;
    std::vector<RouteSubType> routeSubTypes;
    std::vector<unsigned> routeIndices;
    std::vector<float> healthRates;
    // Unit layers of the wave (a bit set as in the route types).
    int type = 7;
    // Position among the loaded waves.
    int index = -1;
    // Seconds announced before the wave.
    float predelay = 0.f;

    bool valid() const { return !delays.empty(); }
    // Drops the first creep of all six lists.
    void pop();
    size_t size() const { return creeps.size(); }
};

class WaveGenerator
{
public:
    using WaveCounterObserver = ObServer<WaveGenerator, void(int, int)>;

    WaveGenerator() = default;
    // The current wave is a position in the own list; a copy would point into the other one.
    WaveGenerator(const WaveGenerator&) = delete;
    WaveGenerator& operator=(const WaveGenerator&) = delete;

    void setGameBoard(GameBoard* board) { _board = board; }
    GameBoard* getGameBoard() const { return _board; }

    // Reads a wave section ("waves", "waves_hard" or "waves_survival"); the waves are appended. The
    // waves count is fixed by start().
    void load(const pugi::xml_node& section, bool infinityMode);
    void start();
    void update(float dt);
    void pause() { _running = false; }
    void resume() { _running = true; }
    void clear();

    // Told (current wave number, total waves).
    WaveCounterObserver& getObserverWaveCounter() { return _observerWaveCounter; }

    unsigned getWaveIndex() const { return _waveIndex; }
    unsigned getWavesCount() const { return _wavesCount; }
    float getUnitsRate() const { return _unitsRate; }
    void setUnitsRate(float rate) { _unitsRate = rate; }
    float getUnitsRateInc() const { return _unitsRateIncrease; }
    void setUnitsRateInc(float rate) { _unitsRateIncrease = rate; }
    float getInfinityModeWaveStretch() const { return _infinityModeWaveStretch; }
    void setInfinityModeWaveStretch(float stretch) { _infinityModeWaveStretch = stretch; }
    bool isInfinityMode() const { return _infinityMode; }

    // Inspection (battle layer, tests, tools).
    bool isRunning() const { return _running; }
    bool isAnnounced() const { return _announced; }
    const std::list<WaveInfo>& getWaves() const { return _waves; }
    // The wave now spawning, or null.
    const WaveInfo* getCurrentWave() const;
    const TimeCounter& getCreepTimer() const { return _creepTimer; }
    const TimeCounter& getPredelayTimer() const { return _predelayTimer; }

private:
    void onPredelayWave(const WaveInfo& wave);
    void onStartWave(const WaveInfo& wave);
    void onFinishWave();
    void generateCreep();
    void appendInfinityWave();

    GameBoard* _board = nullptr;
    WaveCounterObserver _observerWaveCounter;
    unsigned _waveIndex = 0;
    unsigned _wavesCount = 0;
    std::list<WaveInfo> _waves;
    std::list<WaveInfo>::iterator _currentWave = _waves.end();
    TimeCounter _creepTimer;
    TimeCounter _predelayTimer;
    bool _announced = true;
    bool _running = true;
    float _unitsRate = 1.f;
    float _unitsRateIncrease = 1.f;
    float _infinityModeWaveStretch = 1.5f;
    bool _infinityMode = false;
    // The level file the waves came from: content assertions while they run name it.
    std::string _file;
};
