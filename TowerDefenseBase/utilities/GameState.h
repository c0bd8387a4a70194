#pragma once
// The small saved state that belongs to the device rather than to the player's progress: rewarded adverts
// watched today, whether the maker's earlier game is installed and whether that check was asked for, and
// whether this is the very first start. It lives in "r2d2_data" in the writable directory (see StateCoder
// for the layout) and is written only by explicit saves.

#include "TowerDefenseBase/utilities/EncodableObject.h"

#include <ctime>

class GameState : public EncodableObject
{
public:
    static constexpr const char* kTypeName = "GameState";
    static constexpr const char* kFileName = "r2d2_data";

    // The one instance, read from the file on first use (fresh-start values when it cannot be read).
    static GameState* sharedGameState();

    GameState();

    void encodeWithCoder(StateCoder& coder) override;
    void initWithCoder(StateCoder& coder) override;

    // Writes the file now; true when it was replaced.
    bool save();
    bool saveData() { return save(); }
    // Reads the file; false (the values untouched) when there is none or none that can be read.
    bool loadFromFile();
    // Fresh-start values, then save.
    void resetValues();
    // Reads the file again from the current writable directory as a fresh start would (tests and tools).
    void reload();

    int getCountWatchAds() const { return _countWatchAds; }
    // The caller saves.
    void incrementCountWatchAds() { ++_countWatchAds; }
    int getLastTime() const { return _lastTime; }
    bool getIsPebbleGoblinsInstelled() const { return _isPebbleGoblinsInstelled; }
    void setIsPebbleGoblinsInstelled(bool value) { _isPebbleGoblinsInstelled = value; }
    bool getIsCheckInstallPreviousVersion() const { return _isCheckPreviousInstalled; }
    void setIsCheckInstallPreviousVersion(bool value) { _isCheckPreviousInstalled = value; }
    bool getIsFirstStart() const { return _isFirstStart; }
    // Clears the first-start flag (the caller saves).
    void firstStart() { _isFirstStart = false; }

private:
    void setFreshValues();
    // The advert count starts again on another day of the month than the stored last time's.
    void dailyReset();

    int _countWatchAds = 0;
    // Seconds since the epoch, set at a fresh start.
    int _lastTime = 0;
    bool _isPebbleGoblinsInstelled = false;
    bool _isCheckPreviousInstalled = false;
    bool _isFirstStart = true;
};
