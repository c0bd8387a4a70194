// The embedded store: SQLite (WAL, transactions, busy time-out) for what must last, memory for live games.

#include "server/Store.h"

#include "server/Rules.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <unordered_map>

namespace arena
{

namespace
{

// Runs at every start, so each statement must be harmless on an existing database; a column added
// here would not appear in tables that already exist. The players_rank index follows the
// leaderboard order, and the (game, round) key of results is what keeps a round from being
// recorded twice.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account TEXT NOT NULL UNIQUE,
    pkey INTEGER NOT NULL UNIQUE,
    nickname TEXT NOT NULL,
    score INTEGER NOT NULL DEFAULT 1000,
    wins INTEGER NOT NULL DEFAULT 0,
    games INTEGER NOT NULL DEFAULT 0,
    created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS players_rank ON players(score DESC, wins DESC, id);
CREATE TABLE IF NOT EXISTS games(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bot INTEGER NOT NULL,
    bet INTEGER NOT NULL,
    player0 INTEGER NOT NULL,
    player1 INTEGER NOT NULL,
    created_ms INTEGER NOT NULL,
    phase INTEGER NOT NULL,
    round INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS games_open ON games(phase);
CREATE TABLE IF NOT EXISTS results(
    game INTEGER NOT NULL,
    round INTEGER NOT NULL,
    bot INTEGER NOT NULL,
    player0 INTEGER NOT NULL,
    player1 INTEGER NOT NULL,
    decision INTEGER NOT NULL,
    reason TEXT NOT NULL,
    delta0 INTEGER NOT NULL,
    delta1 INTEGER NOT NULL,
    finished_ms INTEGER NOT NULL,
    PRIMARY KEY(game, round));
)SQL";

// One connection with its cache of prepared statements. It does no locking itself, and
// SQLITE_OPEN_NOMUTEX turns off SQLite's own per-connection locking, so the store must hold
// _dbMutex around its use.
class Db
{
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
        {
            // SQLite can leave a handle even when opening fails; the message belongs to it and has
            // to be copied before the close.
            std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
            sqlite3_close(_db);
            throw StoreError("cannot open " + path + ": " + msg);
        }
        // Set before the first statement, so that one too waits up to 5 s for a lock instead of
        // failing at once.
        sqlite3_busy_timeout(_db, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(kSchema);
    }
    ~Db() { sqlite3_close(_db); }

    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw StoreError(std::string("sqlite: ") + msg);
        }
    }

    // Returns a statement ready for new bindings, prepared only on first use. There is one
    // statement per SQL pointer, so two live users of the same literal would reset each other.
    sqlite3_stmt* prepare(const char* sql)
    {
        auto it = _cache.find(sql);
        if (it != _cache.end())
        {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(_db));
        _cache[sql] = st;
        return st;
    }

    void check(int rc)
    {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(_db));
    }

    sqlite3* handle() { return _db; }

    // Must run before the connection closes: sqlite3_close refuses to close while prepared
    // statements remain.
    void finalizeAll()
    {
        for (auto& [sql, st] : _cache)
            sqlite3_finalize(st);
        _cache.clear();
    }

private:
    sqlite3* _db = nullptr;
    // Keyed by address, not by text, so callers must pass string literals or other pointers that
    // stay valid and unchanged.
    std::map<const char*, sqlite3_stmt*> _cache;
};

// Borrows a cached statement for one scope. The destructor resets it rather than finalizing it,
// which ends any open read and leaves it ready for the next user.
struct Stmt
{
    Stmt(Db& db, const char* sql) : db(db), st(db.prepare(sql)) {}
    ~Stmt() { sqlite3_reset(st); }
    Stmt& bind(int i, int64_t v)
    {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    Stmt& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool row()
    {
        int rc = sqlite3_step(st);
        db.check(rc);
        return rc == SQLITE_ROW;
    }
    void run()
    {
        while (row())
        {
        }
    }
    int64_t i(int c) { return sqlite3_column_int64(st, c); }
    std::string s(int c)
    {
        const unsigned char* t = sqlite3_column_text(st, c);
        // The byte count is asked for after the text, so it describes the converted value and
        // keeps embedded zero bytes. A NULL column becomes an empty string.
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, c)) : std::string();
    }
    Db& db;
    sqlite3_stmt* st;
};

// Rolls back unless commit() succeeded, so an exception anywhere in the scope undoes its writes.
struct Tx
{
    // IMMEDIATE takes the write lock at the start, so a transaction that reads first and writes
    // later cannot fail when it upgrades its lock.
    explicit Tx(Db& db) : db(db) { db.exec("BEGIN IMMEDIATE"); }
    void commit()
    {
        db.exec("COMMIT");
        done = true;
    }
    ~Tx()
    {
        // Calls SQLite directly because exec() throws, and throwing from a destructor during
        // unwinding would end the process.
        if (!done) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Db& db;
    bool done = false;
};

// Depends on the column order id, pkey, nickname, score, wins, games, which the player queries
// must keep. The rank is left for the caller to fill in.
Player readPlayer(Stmt& s)
{
    Player p;
    p.id = s.i(0);
    p.key = s.i(1);
    p.nickname = s.s(2);
    p.score = s.i(3);
    p.wins = s.i(4);
    p.games = s.i(5);
    return p;
}

// The generator is seeded once per thread and needs no lock. Both bounds are included, and
// uniqueness is left to login().
int64_t randomKey()
{
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(kKeyMin, kKeyMax)(rng);
}

class SqliteStore;

class SqliteMatchTx : public MatchTx
{
public:
    explicit SqliteMatchTx(SqliteStore& s) : _s(s) {}
    int64_t currentGame(int64_t player) override;
    void enqueue(int64_t player, int bet, int64_t nowMs) override;
    void dequeue(int64_t player) override;
    int64_t takeWaiting(int bet, int64_t exclude, int64_t aliveSinceMs) override;
    int64_t createGame(GameLive& g) override;
    bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) override;

private:
    SqliteStore& _s;
};

// Live games, the queue and presence stay in memory under _liveMutex, while players, results and a
// game's phase and round go to SQLite under _dbMutex. Where both are needed, _liveMutex is taken
// first; the reverse order could deadlock.
class SqliteStore : public Store
{
public:
    SqliteStore(const std::string& dir, const Rules& rules, int64_t nowMs) : _rules(rules)
    {
        std::error_code ec;
        // A failure is not checked here; if the folder is unusable, opening the lock file below
        // throws.
        std::filesystem::create_directories(dir, ec);
        const std::string lockPath = dir + "/arena.lock";
        _lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_lockFd < 0) throw StoreError("cannot open " + lockPath);
        // Only one store may use the folder, since live games exist in one process's memory.
        // LOCK_NB fails at once instead of waiting, and the kernel drops the lock when the process
        // ends, so a leftover file does not block the next start.
        if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(_lockFd);
            throw StoreError("the data folder " + dir + " is in use by another tdarena");
        }
        _db = std::make_unique<Db>(dir + "/arena.sqlite3");
        restore(nowMs);
    }
    ~SqliteStore() override
    {
        // Statements go first, then the connection, and the folder lock last, so another process
        // cannot get in while the database is still open.
        _db->finalizeAll();
        _db.reset();
        ::close(_lockFd);
    }

    std::string backend() const override { return "sqlite"; }

    // Finds the player by account or creates one, and stores a changed nickname, all in one
    // transaction.
    Player login(const std::string& account, const std::string& nickname, int64_t nowMs) override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Tx tx(*_db);
        Player p;
        {
            Stmt s(*_db, "SELECT id, pkey, nickname, score, wins, games FROM players WHERE account = ?");
            s.bind(1, account);
            if (s.row()) p = readPlayer(s);
        }
        if (p.id == 0)
        {
            for (int attempt = 0; p.id == 0; ++attempt)
            {
                // Allows 17 tries, 0 to 16; the exception then rolls the transaction back. The key
                // check and the insert share the write lock, so no other writer can take the key
                // in between.
                if (attempt > 16) throw StoreError("no free player key");
                const int64_t key = randomKey();
                Stmt taken(*_db, "SELECT 1 FROM players WHERE pkey = ?");
                taken.bind(1, key);
                if (taken.row()) continue;
                Stmt ins(*_db, "INSERT INTO players(account, pkey, nickname, created_ms) VALUES(?, ?, ?, ?)");
                ins.bind(1, account).bind(2, key).bind(3, nickname).bind(4, nowMs).run();
                // The rowid is the id column, and _dbMutex keeps another insert from replacing the
                // value before it is read.
                p.id = sqlite3_last_insert_rowid(_db->handle());
                p.key = key;
                p.nickname = nickname;
            }
        }
        else if (p.nickname != nickname)
        {
            Stmt up(*_db, "UPDATE players SET nickname = ? WHERE id = ?");
            up.bind(1, nickname).bind(2, p.id).run();
            p.nickname = nickname;
        }
        tx.commit();
        return p;
    }

    std::optional<Player> playerByKey(int64_t key) override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt s(*_db, "SELECT id, pkey, nickname, score, wins, games FROM players WHERE pkey = ?");
        s.bind(1, key);
        if (!s.row()) return std::nullopt;
        return readPlayer(s);
    }

    std::optional<Player> playerById(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt s(*_db, "SELECT id, pkey, nickname, score, wins, games FROM players WHERE id = ?");
        s.bind(1, id);
        if (!s.row()) return std::nullopt;
        Player p = readPlayer(s);
        // Counts the players ahead in the leaderboard's order: higher score, then more wins, then
        // lower id. For score 1000, 3 wins and id 7, a player with the same score and wins is
        // ahead with id 5 but not with id 9.
        Stmt r(*_db, "SELECT COUNT(*) FROM players WHERE score > ?1 OR (score = ?1 AND (wins > ?2 OR "
                     "(wins = ?2 AND id < ?3)))");
        r.bind(1, p.score).bind(2, p.wins).bind(3, p.id);
        r.row();
        p.rank = r.i(0) + 1;
        return p;
    }

    std::vector<Player> leaderboard(int count, int skip) override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt s(*_db,
               "SELECT id, pkey, nickname, score, wins, games FROM players ORDER BY score DESC, wins DESC, "
               "id LIMIT ? OFFSET ?");
        s.bind(1, count).bind(2, skip);
        std::vector<Player> out;
        while (s.row())
        {
            out.push_back(readPlayer(s));
            // The size is read after the push, so with skip 20 the first row gets rank 21.
            out.back().rank = skip + static_cast<int64_t>(out.size());
        }
        return out;
    }

    int64_t playerCount() override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt s(*_db, "SELECT COUNT(*) FROM players");
        s.row();
        return s.i(0);
    }

    void markSeen(int64_t player, int64_t nowMs) override
    {
        std::lock_guard<std::mutex> lock(_liveMutex);
        _seen[player] = nowMs;
    }

    // Counts and prunes in one pass. A player seen exactly at sinceMs still counts; older entries
    // are erased, so a later call with an earlier sinceMs will not find them.
    int64_t onlineCount(int64_t sinceMs) override
    {
        std::lock_guard<std::mutex> lock(_liveMutex);
        int64_t n = 0;
        for (auto it = _seen.begin(); it != _seen.end();)
        {
            if (it->second < sinceMs)
                it = _seen.erase(it);
            else
            {
                ++n;
                ++it;
            }
        }
        return n;
    }

    // The callback runs entirely under _liveMutex, so finding an opponent and creating the game
    // are one step for other threads. It must work through the MatchTx: calling a store method
    // that takes _liveMutex would deadlock.
    void matchmaking(const std::function<void(MatchTx&)>& fn) override
    {
        std::lock_guard<std::mutex> lock(_liveMutex);
        SqliteMatchTx tx(*this);
        fn(tx);
    }

    bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) override
    {
        std::lock_guard<std::mutex> lock(_liveMutex);
        return updateLocked(id, fn);
    }

    // The list is a copy, so a game may be gone by the time the caller gets to it; updateGame()
    // then returns false.
    std::vector<int64_t> liveGameIds(bool withBots) override
    {
        std::lock_guard<std::mutex> lock(_liveMutex);
        std::vector<int64_t> ids;
        ids.reserve(_games.size());
        for (auto& [id, g] : _games)
            if (withBots || !g.bot) ids.push_back(id);
        return ids;
    }

    std::vector<RoundResult> results(int64_t game) override
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt s(*_db,
               "SELECT game, round, bot, player0, player1, decision, reason, delta0, delta1, finished_ms "
               "FROM results WHERE game = ? ORDER BY round");
        s.bind(1, game);
        std::vector<RoundResult> out;
        while (s.row())
        {
            RoundResult r;
            r.game = s.i(0);
            r.round = static_cast<int>(s.i(1));
            r.bot = s.i(2) != 0;
            r.player0 = s.i(3);
            r.player1 = s.i(4);
            r.decision = static_cast<int>(s.i(5));
            r.reason = s.s(6);
            r.scoreDelta0 = s.i(7);
            r.scoreDelta1 = s.i(8);
            r.finishedMs = s.i(9);
            out.push_back(r);
        }
        return out;
    }

    // ---- under _liveMutex

    bool updateLocked(int64_t id, const std::function<void(GameLive&)>& fn)
    {
        // The caller holds _liveMutex. The change is made in memory first, and the database is
        // touched only for a new result, phase or round, so snapshots and loading reports cost no
        // disk write.
        auto it = _games.find(id);
        if (it == _games.end()) return false;
        GameLive& g = it->second;
        const int phase = g.phase;
        const int round = g.round;
        fn(g);
        if (!g.newResults.empty() || g.phase != phase || g.round != round)
        {
            // Results, ratings, phase and round are committed together, so a crash cannot leave a
            // later round stored without the result that came before it.
            std::lock_guard<std::mutex> lock(_dbMutex);
            Tx tx(*_db);
            for (RoundResult& r : g.newResults)
                recordResult(r);
            Stmt up(*_db, "UPDATE games SET phase = ?, round = ? WHERE id = ?");
            // The table never holds a phase above kPhaseClosed; higher values exist only in
            // memory.
            up.bind(1, std::min<int64_t>(g.phase, kPhaseClosed)).bind(2, g.round).bind(3, g.id).run();
            tx.commit();
            // Cleared only after the commit. If the transaction throws, the results stay on the
            // game and the next update tries them again.
            g.newResults.clear();
        }
        // Ends the life of g, so it comes after the last use. The _latest entries are left for
        // currentLocked() to drop.
        if (g.phase == kPhaseGone) _games.erase(it);
        return true;
    }

    // The database assigns the id, which is written back to the caller's g before the map takes
    // its copy; later changes to the caller's object do not reach the live game. The caller holds
    // _liveMutex.
    int64_t createLocked(GameLive& g)
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        Stmt ins(*_db, "INSERT INTO games(bot, bet, player0, player1, created_ms, phase, round) "
                       "VALUES(?, ?, ?, ?, ?, ?, 0)");
        ins.bind(1, g.bot ? 1 : 0).bind(2, g.bet).bind(3, g.side[0].player).bind(4, g.side[1].player);
        ins.bind(5, g.createdMs).bind(6, g.phase).run();
        g.id = sqlite3_last_insert_rowid(_db->handle());
        _games[g.id] = g;
        _latest[g.side[0].player] = g.id;
        if (!g.bot) _latest[g.side[1].player] = g.id;
        return g.id;
    }

    // Returns 0 when the player has no unfinished game against another player. Entries pointing to
    // a bot game, or to one that is closed or gone, are dropped here on first lookup.
    int64_t currentLocked(int64_t player)
    {
        auto it = _latest.find(player);
        if (it == _latest.end()) return 0;
        auto g = _games.find(it->second);
        if (g == _games.end() || g->second.bot || g->second.phase > kPhasePlaying)
        {
            _latest.erase(it);
            return 0;
        }
        return it->second;
    }

    // sinceMs fixes the place in the queue, while seenMs moves with each poll and shows that the
    // player is still waiting.
    struct Waiting
    {
        int bet;
        int64_t sinceMs;
        int64_t seenMs;
    };
    std::unordered_map<int64_t, Waiting> _queue;

private:
    // Runs inside updateLocked()'s transaction, so the scores read here cannot change before the
    // deltas are added. A player without a row is rated as score 0.
    void recordResult(RoundResult& r)
    {
        int64_t score[2] = {0, 0};
        if (!r.bot)
            for (int k = 0; k < 2; ++k)
            {
                Stmt s(*_db, "SELECT score FROM players WHERE id = ?");
                s.bind(1, k == 0 ? r.player0 : r.player1);
                if (s.row()) score[k] = s.i(0);
            }
        rateRound(r, score[0], score[1], _rules);
        Stmt ins(
            *_db,
            "INSERT OR IGNORE INTO results(game, round, bot, player0, player1, decision, reason, delta0, "
            "delta1, finished_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.bind(1, r.game).bind(2, r.round).bind(3, r.bot ? 1 : 0).bind(4, r.player0).bind(5, r.player1);
        ins.bind(6, r.decision).bind(7, r.reason).bind(8, r.scoreDelta0).bind(9, r.scoreDelta1);
        ins.bind(10, r.finishedMs).run();
        // Zero changes means the round was already recorded, so its ratings must not be applied
        // again. This has to be read before another write replaces the count. Bot and abandoned
        // rounds keep their result row but leave player totals alone.
        if (sqlite3_changes(_db->handle()) == 0 || r.bot || r.decision == kAbandoned) return;
        for (int k = 0; k < 2; ++k)
        {
            Stmt up(*_db,
                    "UPDATE players SET score = score + ?, wins = wins + ?, games = games + 1 WHERE id = ?");
            // The decision of a won round is the winner's side number, so it is compared with k
            // directly.
            up.bind(1, k == 0 ? r.scoreDelta0 : r.scoreDelta1).bind(2, r.decision == k ? 1 : 0);
            up.bind(3, k == 0 ? r.player0 : r.player1).run();
        }
    }

    // Games that were being played when the process stopped come back live, so their players can go on or the
    // time-outs settle them; pairings that had not started are dropped (their players poll again).
    void restore(int64_t nowMs)
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        {
            Stmt close(*_db, "UPDATE games SET phase = 2 WHERE phase = 0 AND bot = 0");
            close.run();
        }
        Stmt s(*_db,
               "SELECT id, bot, bet, player0, player1, created_ms, phase, round FROM games WHERE phase < 2");
        while (s.row())
        {
            GameLive g;
            g.id = s.i(0);
            g.bot = s.i(1) != 0;
            g.bet = static_cast<int>(s.i(2));
            g.side[0].player = s.i(3);
            g.side[1].player = s.i(4);
            g.createdMs = s.i(5);
            g.phase = static_cast<int>(s.i(6));
            g.round = static_cast<int>(s.i(7));
            for (SideLive& side : g.side)
            {
                // Silence is counted from the restart; otherwise the time-outs would treat the
                // downtime as the players' absence.
                side.seenMs = nowMs;
                side.round = g.round;
                side.search = kSearchReady;
            }
            // The round number advances only on a restart, so the stored round may already have a
            // result. Loading it keeps decide() from settling that round a second time.
            Stmt r(*_db, "SELECT decision, reason FROM results WHERE game = ? AND round = ?");
            r.bind(1, g.id).bind(2, g.round);
            if (r.row())
            {
                g.decision = static_cast<int>(r.i(0));
                g.reason = r.s(1);
                g.decidedMs = nowMs;
            }
            _games[g.id] = g;
            _latest[g.side[0].player] = g.id;
            if (!g.bot) _latest[g.side[1].player] = g.id;
        }
    }

    Rules _rules;
    int _lockFd = -1;
    std::unique_ptr<Db> _db;
    std::mutex _dbMutex;
    std::mutex _liveMutex;
    std::unordered_map<int64_t, GameLive> _games;
    // The last game created for each player. It may point to a finished or erased game, so read it
    // through currentLocked().
    std::unordered_map<int64_t, int64_t> _latest;
    std::unordered_map<int64_t, int64_t> _seen;
};

int64_t SqliteMatchTx::currentGame(int64_t player)
{
    return _s.currentLocked(player);
}

// Polling again with the same bet keeps the place in the queue; a different bet starts the wait
// anew, since sinceMs is set to now.
void SqliteMatchTx::enqueue(int64_t player, int bet, int64_t nowMs)
{
    auto it = _s._queue.find(player);
    if (it == _s._queue.end() || it->second.bet != bet)
        _s._queue[player] = {bet, nowMs, nowMs};
    else
        it->second.seenMs = nowMs;
}

void SqliteMatchTx::dequeue(int64_t player)
{
    _s._queue.erase(player);
}

// Picks the longest-waiting player with the same bet and removes them from the queue: sinceMs 100
// goes before 250, and a tie goes to the lower id. Entries not seen since aliveSinceMs are erased
// on the way, whatever their bet. Returns 0 when nobody fits, which no player id can be because
// the table counts from 1.
int64_t SqliteMatchTx::takeWaiting(int bet, int64_t exclude, int64_t aliveSinceMs)
{
    int64_t best = 0;
    int64_t bestSince = 0;
    for (auto it = _s._queue.begin(); it != _s._queue.end();)
    {
        if (it->second.seenMs < aliveSinceMs)
        {
            it = _s._queue.erase(it);
            continue;
        }
        if (it->first != exclude && it->second.bet == bet &&
            (best == 0 || it->second.sinceMs < bestSince ||
             (it->second.sinceMs == bestSince && it->first < best)))
        {
            best = it->first;
            bestSince = it->second.sinceMs;
        }
        ++it;
    }
    if (best != 0) _s._queue.erase(best);
    return best;
}

int64_t SqliteMatchTx::createGame(GameLive& g)
{
    return _s.createLocked(g);
}

bool SqliteMatchTx::updateGame(int64_t id, const std::function<void(GameLive&)>& fn)
{
    return _s.updateLocked(id, fn);
}

} // namespace

// Overwrites both deltas, so it can run again on the same result. Bot rounds and rounds without a
// winner stay at zero; otherwise elo() takes the winner's score first, and its pair is swapped
// back when side 1 won.
void rateRound(RoundResult& r, int64_t score0, int64_t score1, const Rules& rules)
{
    r.scoreDelta0 = r.scoreDelta1 = 0;
    if (r.bot || (r.decision != kSide0Wins && r.decision != kSide1Wins)) return;
    if (r.decision == kSide0Wins)
    {
        auto [w, l] = rules::elo(score0, score1, rules.eloK);
        r.scoreDelta0 = w;
        r.scoreDelta1 = l;
    }
    else
    {
        auto [w, l] = rules::elo(score1, score0, rules.eloK);
        r.scoreDelta1 = w;
        r.scoreDelta0 = l;
    }
}

// By the time this returns, the folder lock is held and unfinished games are live again; a folder
// already in use ends in a StoreError.
std::unique_ptr<Store> openSqliteStore(const std::string& dataDir, const Rules& rules, int64_t nowMs)
{
    return std::make_unique<SqliteStore>(dataDir, rules, nowMs);
}

} // namespace arena
