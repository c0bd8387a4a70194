#pragma once
// Where the arena keeps its state, behind one interface.
//
// Durable: players (account digest, key, nickname, score, wins, games), games (who played, which round) and
// results (one row per decided round, with the rating changes). Live: the matchmaking queue and the state of
// running games (latest snapshots, loading, reports, handshake). SqliteStore keeps the live part in memory
// (one process owns its data folder); PgStore keeps it in unlogged tables so that several processes can serve
// one arena.
//
// Every operation is atomic. Stores throw StoreError when the database fails.

#include "server/Model.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace arena
{

struct StoreError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Operations of one matchmaking step; all steps run one after the other.
class MatchTx
{
public:
    virtual ~MatchTx() = default;
    // The player's live game in the matching or playing phase, or 0.
    virtual int64_t currentGame(int64_t player) = 0;
    // Puts the player in the queue for `bet` (or refreshes its poll time).
    virtual void enqueue(int64_t player, int bet, int64_t nowMs) = 0;
    virtual void dequeue(int64_t player) = 0;
    // Removes and returns the longest-waiting player for `bet` heard since `aliveSinceMs`, other than
    // `exclude`; 0 when there is none.
    virtual int64_t takeWaiting(int bet, int64_t exclude, int64_t aliveSinceMs) = 0;
    // Stores a new game (durable row and live state) and gives it its id.
    virtual int64_t createGame(GameLive& g) = 0;
    virtual bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) = 0;
};

class Store
{
public:
    virtual ~Store() = default;
    virtual std::string backend() const = 0;

    // The player of this account digest, created on first login; the nickname is updated.
    virtual Player login(const std::string& account, const std::string& nickname, int64_t nowMs) = 0;
    virtual std::optional<Player> playerByKey(int64_t key) = 0;
    // With its rank.
    virtual std::optional<Player> playerById(int64_t id) = 0;
    // Ranked by score, then wins, then age; with ranks.
    virtual std::vector<Player> leaderboard(int count, int skip) = 0;
    virtual int64_t playerCount() = 0;
    virtual void markSeen(int64_t player, int64_t nowMs) = 0;
    virtual int64_t onlineCount(int64_t sinceMs) = 0;

    virtual void matchmaking(const std::function<void(MatchTx&)>& fn) = 0;
    // Runs fn on the live game under its lock. Rounds fn decided (GameLive::newResults) are recorded with the
    // rating changes in the same step; a game fn left in kPhaseGone leaves the live state. False when the
    // game is not live.
    virtual bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) = 0;
    // Bot games, which only time out, are left out unless asked for.
    virtual std::vector<int64_t> liveGameIds(bool withBots = true) = 0;
    virtual std::vector<RoundResult> results(int64_t game) = 0;
};

// "sqlite:" data folder, or a "postgresql://" / "postgres://" URL.
std::unique_ptr<Store> openSqliteStore(const std::string& dataDir, const Rules& rules, int64_t nowMs);
std::unique_ptr<Store> openPgStore(const std::string& url, int connections, const Rules& rules);

// Shared by the stores: the rating changes of the rounds in g.newResults.
void rateRound(RoundResult& r, int64_t score0, int64_t score1, const Rules& rules);

} // namespace arena
