#pragma once
// Process-wide integer counters by a small index (battle money, gold, lives, fuel and its timer, stars,
// tickets, battle score, the online opponent's money, lives and score), each with its own observer list.
//
// Counters 0..6 are read back from the user data store on first access; a change is persisted only when the
// caller asks for it (the store itself reaches the disk with the next UserData::save()). Values are not
// clamped at zero: callers check getMoney() before they spend.

#include "ml/ObServer.h"
#include "ml/Singlton.h"

#include <cstdint>
#include <map>
#include <string>

// Counter indices.
namespace ScoreId
{
inline constexpr unsigned battleMoney = 0;
inline constexpr unsigned gold = 1;
inline constexpr unsigned lives = 2;
inline constexpr unsigned fuel = 3;
inline constexpr unsigned fuelTimer = 4; // seconds until the next fuel unit
inline constexpr unsigned stars = 5;
inline constexpr unsigned tickets = 6;
inline constexpr unsigned battleScore = 7;
inline constexpr unsigned opponentMoney = 10;
inline constexpr unsigned opponentLives = 11;
inline constexpr unsigned opponentScore = 12;
// Counters below this index are persisted under "scores_" + index and read back at start-up.
inline constexpr unsigned persistedCount = 7;
} // namespace ScoreId

class ScoreCounter : public Singlton<ScoreCounter>
{
public:
    using Observer = ObServer<ScoreCounter, void(int)>;

    void onCreate() override;

    // Adds delta, tells the index's observers the new value, then (with save) writes the counter's value
    // under "scores_" + index. Observers may change the counter again; what is written is the value after
    // they ran. Sums beyond the int range stop at its ends.
    void change(unsigned index, int delta, bool save);
    void addMoney(unsigned index, int value, bool save);
    // `reason` labels the spending for callers and logs; it does not affect the counter.
    void subMoney(unsigned index, int value, bool save, const std::string& reason = std::string());
    // One notification with the final value.
    void setMoney(unsigned index, int value, bool save);
    // 0 for a counter never touched.
    int getMoney(unsigned index) const;

    // Created empty on first request. Subscribers use their engine object id as the tag.
    Observer& observer(unsigned index);

    // Forgets every value and reads the persisted balances again, as a fresh start would; observer lists
    // and their subscribers stay. Used by tests and tools that point the user data elsewhere.
    void reload();

private:
    friend class Singlton<ScoreCounter>;
    ScoreCounter() = default;

    void apply(unsigned index, int64_t delta, bool save);
    void loadPersisted();

    std::map<unsigned, int> _scores;
    std::map<unsigned, Observer> _observers;
};
