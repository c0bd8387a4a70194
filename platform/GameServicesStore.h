#pragma once
// The desktop game-services account, kept in one SQLite file: the local player, the achievements (steps and
// whether unlocked) and the best leaderboard score of each board.
//
// The file runs in WAL mode with a busy time-out; every write is one transaction, so a process killed at
// any moment leaves the last committed state behind. A file that cannot be read as a database, or fails its
// integrity check, is renamed aside (with its journal) under "<file>.damaged-<time>", logged, and a new one
// is started. Safe to use from several threads: one connection, one lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class GameServicesStore
{
public:
    struct Player
    {
        std::string id;
        std::string displayName;
        std::string nickname;
    };
    struct Achievement
    {
        std::string id;
        int64_t steps = 0;
        bool unlocked = false;
    };
    struct Score
    {
        std::string board;
        std::string playerId;
        std::string playerName;
        int64_t value = 0;
    };

    static constexpr int kBusyTimeoutMs = 5000;

    explicit GameServicesStore(std::string path);
    ~GameServicesStore();
    GameServicesStore(const GameServicesStore&) = delete;
    GameServicesStore& operator=(const GameServicesStore&) = delete;

    // Opens the file (recovering a damaged one); false, logged, when no usable database can be had.
    bool open();
    bool isOpen() const;
    void close();
    const std::string& path() const { return _path; }
    // Where the damaged file of the last open went; empty when none was.
    const std::string& damagedAside() const { return _aside; }

    // Each write answers whether its transaction committed.
    std::optional<Player> player();
    bool savePlayer(const Player& player);
    bool unlock(const std::string& id);
    // Adds steps (at least 1), kept within 0 .. INT32_MAX.
    bool increment(const std::string& id, int steps);
    std::optional<Achievement> achievement(const std::string& id);
    std::vector<Achievement> achievements();
    // Keeps the value when it beats the player's best on the board.
    bool submitScore(const std::string& board, const std::string& playerId, int64_t value);
    // Best first, at most `limit`.
    std::vector<Score> scores(const std::string& board, int limit = 20);
    // Every board's best of the player, by board.
    std::vector<Score> bestsOf(const std::string& playerId);

private:
    enum class Opened
    {
        ok,
        damaged,
        failed,
    };
    Opened tryOpen();
    bool exec(const char* sql);
    // Runs the statements of `work` inside BEGIN IMMEDIATE ... COMMIT; rolls back when work answers false.
    template <class Work> bool transaction(const char* what, Work&& work);
    void logError(const char* what) const;
    bool moveAside();

    std::string _path;
    std::string _aside;
    sqlite3* _db = nullptr;
    mutable std::recursive_mutex _lock;
};
