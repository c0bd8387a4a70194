#pragma once
// The campaign's price and reward table: what a level costs to start (fuel or gold), what a finished battle
// pays (gold by stars, tickets), how many stars a level gives in each mode, and the arena's bets. It charges
// the price when a level starts, pays when a battle ends and keeps the star total (counter 5) in step with
// the best result of every level ("levelstars_" + level in the user data).
//
// Modes are the battle's mode numbers: 1 normal, 2 hard, 3 survival, 4 online.
//
// "ini/levels.xml": the first element holds "level_1", "level_2", ... ("level_1" is level index 0; reading
// stops at the first missing number) with the attributes star1..star3 (gold for 1..3 stars, in survival
// gold per wave survived; default 1), tickets, starhard (gold for a hard victory), starshard (the stars a
// hard victory counts), ticketshard, excludetext (hard mode's exclude text), fuel and fuelhard (fuel price of
// a start, default 1, read only when "useFuel" is on) and gold (gold price of a start in both modes); its
// child "multiplayer_bets" lists the bets ("type" gold, fuel or ticket, "cost", "award"). After each level
// its map "ini/maps/map<i>.xml" is read for the lives, the starting money, the exclude list and the wave
// counts of the normal and hard sections.
// "ini/realgold.xml": the first element's child "default" value is the gold granted on the first launch.
//
// Content faults never stop the game: a negative price or reward counts as 0, a bet of another type is
// skipped, an arena start without bets is free and pays nothing, each with a log line naming the file.

#include "ml/Singlton.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class LevelParams : public Singlton<LevelParams>
{
public:
    static constexpr const char* kLevelsFile = "ini/levels.xml";
    static constexpr const char* kRealGoldFile = "ini/realgold.xml";
    // Counter that is free of charge in getPayForLevel.
    static constexpr int kFree = -1;

    struct Level
    {
        // Modes 1 and 3.
        std::vector<int> starAwards{1, 1, 1};
        int fuel = 0;
        int gold = 0;
        int waves = 0;
        int lives = 0;
        int startMoney = 0;
        int tickets = 0;
        std::string exclude;

        // Mode 2.
        struct Hard
        {
            int stars = 0;
            int award = 0;
            int fuel = 0;
            int gold = 0;
            int waves = 0;
            int lives = 0;
            int startMoney = 0;
            int tickets = 0;
            std::string exclude;
        } hard;
    };

    struct MultiplayerBet
    {
        // The score counter that is bet: 1 gold, 3 fuel, 6 tickets.
        int type = 0;
        int cost = 0;
        int award = 0;
    };

    void onCreate() override;

    void loadRealParams();
    void loadLevelParams();
    void parceLevel(int index);

    int getMaxStars(int level, int mode) const;
    int getAwardGold(int level, int stars, int mode) const;
    int getTickets(int level, int mode) const;
    // The price of a start as a score counter (kFree, 1 gold, 3 fuel, or a bet's counter) and an amount.
    void getPayForLevel(int level, int mode, int& type, int& amount) const;
    int _getFuel(int level, int mode) const;
    int _getGold(int level, int mode) const;

    // Normal group for mode 1, hard group for mode 2, 0 or empty otherwise and for an unlisted level.
    int getStartGear(int level, int mode) const;
    int getWaveCount(int level, int mode) const;
    int getLives(int level, int mode) const;
    std::string getExclude(int level, int mode) const;

    int getMultiplayerCount() const { return static_cast<int>(_multiplayerBet.size()); }
    // An index outside the list answers an empty bet (logged).
    MultiplayerBet getMultiplayerBet(int index) const;
    // An index outside the list is refused (logged) and the current bet stays.
    void setPayForMultiplayer(int index);
    int getCurrentBetIndex() const { return _currentBetIndex; }

    // The battle's start and end.
    void onLevelStarted(int level, int mode);
    void onLevelFinished(int level, int stars, int mode);
    void onLevelFinishedSurvival(int level, int waves, int mode);

    bool isLevelListed(int level) const { return _levels.count(level) != 0; }
    int getLevelsCount() const { return static_cast<int>(_levels.size()); }
    int getFirstLaunchGold() const { return _realGoldDefault; }

    // Reads every file again and makes the first-launch grant if the user data has not had it, as a fresh
    // start would. Tests and tools that point the resources or the user data elsewhere use it.
    void reload();

private:
    friend class Singlton<LevelParams>;
    LevelParams() = default;

    void grantFirstLaunchGold();
    const Level* level(int index) const;
    // The level or null; an unlisted level shows the "Error" message box with `what` (award, fuel, gold).
    const Level* levelOrMessage(int index, const char* what) const;
    // The level or null; an unlisted level is logged once per index.
    const Level* levelOrLog(int index) const;
    // The current bet or null (logged) when the index is outside the list.
    const MultiplayerBet* currentBet() const;

    std::map<int, Level> _levels;
    std::vector<MultiplayerBet> _multiplayerBet;
    int _currentBetIndex = 0;
    int _realGoldDefault = 0;
    mutable std::set<int> _loggedUnlisted;
};
