/*
 * Keeps one shared set of device values and moves it to and from a file through a StateCoder. The
 * first sharedGameState() call builds the instance and reloads it, which reads the file or falls
 * back to fresh values and then applies the daily reset. Setters change memory only; save() and
 * resetValues() write the file.
 */
#include "TowerDefenseBase/utilities/GameState.h"

#include "TowerDefenseBase/utilities/StateCoder.h"
#include "engine/Clock.h"

#include <memory>

namespace
{

const char* const kCountWatchAds = "m_count_watch_ads";
const char* const kLastTime = "m_last_time";
const char* const kPebbleGoblinsInstalled = "is_pebble_goblins_instelled";
const char* const kCheckPreviousInstalled = "is_check_previous_installed";
const char* const kFirstStart = "is_first_start";

const bool kRegistered = []
{
    registerEncodableObject(GameState::kTypeName, [] { return std::make_unique<GameState>(); });
    return true;
}();

} // namespace

GameState* GameState::sharedGameState()
{
    static GameState* instance = []
    {
        // Booked here as well: a static initialiser of a library object file is not guaranteed to run first.
        registerEncodableObject(kTypeName, [] { return std::make_unique<GameState>(); });
        // The reload goes through the new pointer: calling sharedGameState() inside this
        // initialiser would re-enter it, which is undefined behaviour.
        auto* state = new GameState();
        state->reload();
        return state;
    }();
    return instance;
}

GameState::GameState()
{
    (void)kRegistered;
    setObjectNameId(kTypeName);
    setFreshValues();
}

void GameState::setFreshValues()
{
    _countWatchAds = 0;
    _lastTime = static_cast<int>(eng::Clock::now());
    _isPebbleGoblinsInstelled = false;
    _isCheckPreviousInstalled = false;
    _isFirstStart = true;
}

void GameState::reload()
{
    // A failed read leaves the old values in place, so reloading a live instance must overwrite
    // them.
    if (!loadFromFile()) setFreshValues();
    dailyReset();
}

void GameState::dailyReset()
{
    const int today = eng::Clock::localTime().mday;
    const int stored = eng::Clock::localTime(static_cast<std::time_t>(_lastTime)).mday;
    if (today != stored) _countWatchAds = 0;
}

void GameState::encodeWithCoder(StateCoder& coder)
{
    // Keys must match those in initWithCoder(); a value missing from either side is lost on
    // restart.
    coder.encodeIntForKey(_lastTime, kLastTime);
    coder.encodeIntForKey(_countWatchAds, kCountWatchAds);
    coder.encodeBoolForKey(_isPebbleGoblinsInstelled, kPebbleGoblinsInstalled);
    coder.encodeBoolForKey(_isCheckPreviousInstalled, kCheckPreviousInstalled);
    coder.encodeBoolForKey(_isFirstStart, kFirstStart);
}

void GameState::initWithCoder(StateCoder& coder)
{
    _lastTime = coder.decodeIntForKey(kLastTime);
    _countWatchAds = coder.decodeIntForKey(kCountWatchAds);
    _isPebbleGoblinsInstelled = coder.decodeBoolForKey(kPebbleGoblinsInstalled);
    _isCheckPreviousInstalled = coder.decodeBoolForKey(kCheckPreviousInstalled);
    // A file without this key counts as a first start, as fresh values do.
    _isFirstStart = coder.containsValueForKey(kFirstStart) ? coder.decodeBoolForKey(kFirstStart) : true;
}

bool GameState::save()
{
    // The same instance can be saved repeatedly, so the mark and index of an earlier pass are
    // cleared first.
    resetSavedState();
    StateCoder coder;
    return coder.saveObjectToFile(kFileName, *this);
}

bool GameState::loadFromFile()
{
    StateCoder coder;
    return coder.readObjectFromFile(kFileName, *this);
}

void GameState::resetValues()
{
    setFreshValues();
    save();
}
