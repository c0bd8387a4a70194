// The shared store: PostgreSQL through libpq. Durable tables as in the embedded store; live games and the
// queue in unlogged tables, so several tdarena processes serve one arena. Matchmaking steps take one
// transaction-scoped advisory lock; a live game is locked by its row.

#include "server/LiveCodec.h"
#include "server/Store.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

namespace arena
{

namespace
{

// PostgreSQL knows advisory locks only by number, so processes sharing a database must use the
// same values, and the two must differ or a starting process would hold up matchmaking.
constexpr int64_t kMatchLock = 0x7464617265;  // "tdare"
constexpr int64_t kSchemaLock = 0x7464736368; // "tdsch"

// Run at each start, so each statement has to tolerate existing objects; a column changed here
// does not reach a table that already exists. players_rank has the leaderboard's sort order. The
// primary key of results is what lets record() notice a round stored before. PostgreSQL empties
// unlogged tables after a server crash, so live games and the queue do not survive one.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players(
    id BIGSERIAL PRIMARY KEY,
    account TEXT NOT NULL UNIQUE,
    pkey BIGINT NOT NULL UNIQUE,
    nickname TEXT NOT NULL,
    score BIGINT NOT NULL DEFAULT 1000,
    wins BIGINT NOT NULL DEFAULT 0,
    games BIGINT NOT NULL DEFAULT 0,
    created_ms BIGINT NOT NULL,
    seen_ms BIGINT NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS players_rank ON players(score DESC, wins DESC, id);
CREATE INDEX IF NOT EXISTS players_seen ON players(seen_ms);
CREATE TABLE IF NOT EXISTS games(
    id BIGSERIAL PRIMARY KEY,
    bot BOOLEAN NOT NULL,
    bet INTEGER NOT NULL,
    player0 BIGINT NOT NULL,
    player1 BIGINT NOT NULL,
    created_ms BIGINT NOT NULL,
    phase INTEGER NOT NULL,
    round INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS results(
    game BIGINT NOT NULL,
    round INTEGER NOT NULL,
    bot BOOLEAN NOT NULL,
    player0 BIGINT NOT NULL,
    player1 BIGINT NOT NULL,
    decision INTEGER NOT NULL,
    reason TEXT NOT NULL,
    delta0 BIGINT NOT NULL,
    delta1 BIGINT NOT NULL,
    finished_ms BIGINT NOT NULL,
    PRIMARY KEY(game, round));
CREATE UNLOGGED TABLE IF NOT EXISTS live_games(
    id BIGINT PRIMARY KEY,
    player0 BIGINT NOT NULL,
    player1 BIGINT NOT NULL,
    bot BOOLEAN NOT NULL,
    phase INTEGER NOT NULL,
    state TEXT NOT NULL,
    snap0 TEXT NOT NULL DEFAULT '',
    snap1 TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS live_games_p0 ON live_games(player0);
CREATE INDEX IF NOT EXISTS live_games_p1 ON live_games(player1);
CREATE UNLOGGED TABLE IF NOT EXISTS queue(
    player BIGINT PRIMARY KEY,
    bet INTEGER NOT NULL,
    since_ms BIGINT NOT NULL,
    seen_ms BIGINT NOT NULL);
)SQL";

// Owns one PGresult and clears it on destruction; copying is deleted because a second PQclear
// would free it twice. The getters parse the text format that run() asks for.
class Result
{
public:
    explicit Result(PGresult* r) : _r(r) {}
    ~Result() { PQclear(_r); }
    Result(const Result&) = delete;
    int rows() const { return PQntuples(_r); }
    // libpq returns an empty string for SQL NULL, which reads as 0 here.
    int64_t i(int row, int col) const { return std::strtoll(PQgetvalue(_r, row, col), nullptr, 10); }
    std::string s(int row, int col) const
    {
        return std::string(PQgetvalue(_r, row, col), static_cast<size_t>(PQgetlength(_r, row, col)));
    }
    bool b(int row, int col) const { return PQgetvalue(_r, row, col)[0] == 't'; }
    PGresult* get() const { return _r; }

private:
    PGresult* _r;
};

// One statement parameter as text. The constructors are implicit so that calls can pass a plain
// list such as {player, bet, nowMs}. Without the const char* overload a string literal would
// convert to bool and be sent as "true".
struct Param
{
    Param(int64_t v) : text(std::to_string(v)) {}
    Param(int v) : text(std::to_string(v)) {}
    Param(bool v) : text(v ? "true" : "false") {}
    Param(const std::string& v) : text(v) {}
    Param(const char* v) : text(v) {}
    std::string text;
};

// One database connection, to be used by one thread at a time, which a Pool::Lease provides.
// Failed statements become StoreError; if the connection itself broke, a reconnect is tried first,
// but the statement is not repeated.
class Conn
{
public:
    explicit Conn(const std::string& url)
    {
        _c = PQconnectdb(url.c_str());
        if (PQstatus(_c) != CONNECTION_OK)
        {
            // The message belongs to the connection, so it is copied before PQfinish frees it. The
            // destructor does not run when a constructor throws, hence the explicit PQfinish.
            std::string msg = PQerrorMessage(_c);
            PQfinish(_c);
            throw StoreError("cannot connect to PostgreSQL: " + msg);
        }
        // Discards server notices, which libpq would otherwise print to stderr, such as those from
        // IF NOT EXISTS on objects that are already there.
        PQsetNoticeProcessor(
            _c, [](void*, const char*) {}, nullptr);
        // Commits return without waiting for the disk, so a server crash can lose the latest ones.
        // updateIn turns waiting back on for transactions that record results.
        run("SET synchronous_commit TO off");
    }
    ~Conn() { PQfinish(_c); }

    std::unique_ptr<Result> run(const std::string& sql, const std::vector<Param>& params = {})
    {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const Param& p : params)
            values.push_back(p.text.c_str());
        // The server infers the parameter types, and the last 0 asks for results as text.
        // PQexecParams accepts a single statement, so multi-statement SQL goes through script() or
        // simple(). The pointers in `values` refer to strings inside `params`, which must live
        // until this returns.
        PGresult* r = PQexecParams(_c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        // Ownership is taken before the status check so that the throw below also frees the
        // result.
        auto result = std::make_unique<Result>(r);
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        {
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            // Kept for callers that react to a particular error, as login does. It is set by run()
            // alone and not cleared on success, so read it only right after run() has thrown.
            _lastCode = code ? code : "";
            if (PQstatus(_c) == CONNECTION_BAD) PQreset(_c);
            throw StoreError("PostgreSQL: " + std::string(PQresultErrorMessage(r)));
        }
        return result;
    }
    // Several statements in one round trip, no parameters; the last statement's rows.
    std::unique_ptr<Result> script(const std::string& sql)
    {
        // PQexec hands back the result of the last statement executed, so an error in an earlier
        // one shows up here too.
        PGresult* r = PQexec(_c, sql.c_str());
        auto result = std::make_unique<Result>(r);
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        {
            if (PQstatus(_c) == CONNECTION_BAD) PQreset(_c);
            throw StoreError("PostgreSQL: " + std::string(PQresultErrorMessage(r)));
        }
        return result;
    }
    void simple(const char* sql)
    {
        PGresult* r = PQexec(_c, sql);
        Result guard(r);
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        {
            if (PQstatus(_c) == CONNECTION_BAD) PQreset(_c);
            throw StoreError("PostgreSQL: " + std::string(PQresultErrorMessage(r)));
        }
    }
    const std::string& lastCode() const { return _lastCode; }

private:
    PGconn* _c = nullptr;
    std::string _lastCode;
};

// A fixed set of connections opened up front; one that cannot connect makes the constructor throw.
// A Lease takes a connection out and its destructor puts it back, also when an exception passes
// through.
class Pool
{
public:
    Pool(const std::string& url, int size)
    {
        for (int i = 0; i < size; ++i)
            _free.push_back(std::make_unique<Conn>(url));
    }
    class Lease
    {
    public:
        Lease(Pool& p) : _p(p)
        {
            std::unique_lock<std::mutex> lock(p._m);
            // Waits without a time limit. A thread that asks for a second lease while holding one
            // can end up waiting on itself, so code inside a transaction passes its Conn along
            // instead, as updateIn and createIn expect.
            p._cv.wait(lock, [&] { return !p._free.empty(); });
            _c = std::move(p._free.back());
            p._free.pop_back();
        }
        ~Lease()
        {
            std::lock_guard<std::mutex> lock(_p._m);
            _p._free.push_back(std::move(_c));
            _p._cv.notify_one();
        }
        Conn* operator->() { return _c.get(); }
        Conn& operator*() { return *_c; }

    private:
        Pool& _p;
        std::unique_ptr<Conn> _c;
    };

private:
    std::mutex _m;
    std::condition_variable _cv;
    std::vector<std::unique_ptr<Conn>> _free;
};

// A transaction that rolls back unless committed.
struct Tx
{
    // With `begin` false the caller sends BEGIN itself, and this object only takes care of the
    // ending.
    explicit Tx(Conn& c, bool begin = true) : c(c)
    {
        if (begin) c.simple("BEGIN");
    }
    void commit()
    {
        c.simple("COMMIT");
        // Set after COMMIT has succeeded; if that throws, the destructor still attempts a
        // rollback.
        done = true;
    }
    ~Tx()
    {
        if (done) return;
        // A destructor that lets an exception out ends the process, and this one often runs while
        // another exception is already unwinding.
        try
        {
            c.simple("ROLLBACK");
        }
        catch (...)
        {
        }
    }
    Conn& c;
    bool done = false;
};

// readPlayer reads these by position, so the order here and the indexes there must change
// together. Further columns may follow, as in playerById, where the count is column 6.
const char* kPlayerCols = "id, pkey, nickname, score, wins, games";

Player readPlayer(const Result& r, int row)
{
    Player p;
    p.id = r.i(row, 0);
    p.key = r.i(row, 1);
    p.nickname = r.s(row, 2);
    p.score = r.i(row, 3);
    p.wins = r.i(row, 4);
    p.games = r.i(row, 5);
    return p;
}

// Draws uniformly from the key range, both ends included. Uniqueness is not checked here; the
// UNIQUE constraint on pkey and the retry in login take care of it. The generator is per thread
// and needs no lock.
int64_t randomKey()
{
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(kKeyMin, kKeyMax)(rng);
}

class PgStore;

// The matchmaking operations, all on the connection whose transaction matchmaking() opened, so
// they commit or roll back together. It is valid only during that callback.
class PgMatchTx : public MatchTx
{
public:
    PgMatchTx(PgStore& s, Conn& c) : _s(s), _c(c) {}
    int64_t currentGame(int64_t player) override
    {
        // Phases up to 1 are matching and playing. The newest game wins if there are several, and
        // 0 means none, since generated ids start at 1.
        auto r = _c.run(
            "SELECT id FROM live_games WHERE (player0 = $1 OR player1 = $1) AND NOT bot AND phase <= 1 "
            "ORDER BY id DESC LIMIT 1",
            {player});
        return r->rows() ? r->i(0, 0) : 0;
    }
    void enqueue(int64_t player, int bet, int64_t nowMs) override
    {
        // Polling again with the same bet keeps the place in the queue; changing the bet starts
        // over. Queued at 1000 and polling at 4000, a player keeps since_ms 1000 with an unchanged
        // bet and gets 4000 with a new one; seen_ms becomes 4000 either way.
        _c.run("INSERT INTO queue(player, bet, since_ms, seen_ms) VALUES($1, $2, $3, $3) ON CONFLICT "
               "(player) DO "
               "UPDATE SET since_ms = CASE WHEN queue.bet = EXCLUDED.bet THEN queue.since_ms ELSE "
               "EXCLUDED.since_ms "
               "END, seen_ms = EXCLUDED.seen_ms, bet = EXCLUDED.bet",
               {player, bet, nowMs});
    }
    void dequeue(int64_t player) override { _c.run("DELETE FROM queue WHERE player = $1", {player}); }
    int64_t takeWaiting(int bet, int64_t exclude, int64_t aliveSinceMs) override
    {
        // Players who stopped polling are removed first, for every bet, so the pick below cannot
        // return one of them. A seen_ms equal to the limit still counts as alive.
        _c.run("DELETE FROM queue WHERE seen_ms < $1", {aliveSinceMs});
        // Picks and removes the longest-waiting player in one statement, with the lower id
        // deciding ties; 0 means nobody suitable is waiting.
        auto r = _c.run(
            "DELETE FROM queue WHERE player = (SELECT player FROM queue WHERE bet = $1 AND player <> $2 "
            "ORDER BY since_ms, player LIMIT 1) RETURNING player",
            {bet, exclude});
        return r->rows() ? r->i(0, 0) : 0;
    }
    // Defined after PgStore, which is still an incomplete type at this point.
    int64_t createGame(GameLive& g) override;
    bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) override;

private:
    PgStore& _s;
    Conn& _c;
};

class PgStore : public Store
{
public:
    // Opens at least two connections whatever the caller asks for, then creates the schema under a
    // lock, so that processes starting together do not run the same CREATE statements at once.
    PgStore(const std::string& url, int connections, const Rules& rules)
        : _pool(url, std::max(connections, 2)), _rules(rules)
    {
        Pool::Lease c(_pool);
        // This lock belongs to the session, not to a transaction, so it has to be released on this
        // same connection, on the failure path as well.
        c->run("SELECT pg_advisory_lock($1)", {kSchemaLock});
        try
        {
            c->simple(kSchema);
        }
        catch (...)
        {
            c->run("SELECT pg_advisory_unlock($1)", {kSchemaLock});
            throw;
        }
        c->run("SELECT pg_advisory_unlock($1)", {kSchemaLock});
    }

    std::string backend() const override { return "postgresql"; }

    Player login(const std::string& account, const std::string& nickname, int64_t nowMs) override
    {
        Pool::Lease c(_pool);
        // An existing account gets the new nickname and keeps its id, key and score; the key
        // passed in matters only for a new row. Each attempt draws a fresh key.
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            try
            {
                auto r = c->run(
                    std::string("INSERT INTO players(account, pkey, nickname, created_ms) VALUES($1, $2, "
                                "$3, $4) ON CONFLICT (account) DO UPDATE SET nickname = EXCLUDED.nickname "
                                "RETURNING ") +
                        kPlayerCols,
                    {account, randomKey(), nickname, nowMs});
                return readPlayer(*r, 0);
            }
            catch (const StoreError&)
            {
                if (c->lastCode() != "23505") throw; // another key collision: try a new key
            }
        }
        throw StoreError("no free player key");
    }

    std::optional<Player> playerByKey(int64_t key) override
    {
        Pool::Lease c(_pool);
        auto r = c->run(std::string("SELECT ") + kPlayerCols + " FROM players WHERE pkey = $1", {key});
        if (!r->rows()) return std::nullopt;
        return readPlayer(*r, 0);
    }

    std::optional<Player> playerById(int64_t id) override
    {
        Pool::Lease c(_pool);
        // Counts the players ahead by score, then wins, then lower id, which is the leaderboard's
        // order, so both give the same rank. Two players ahead means a count of 2 and rank 3.
        auto r = c->run(
            std::string("SELECT ") + kPlayerCols +
                ", (SELECT COUNT(*) FROM players q WHERE q.score > p.score OR (q.score = p.score AND "
                "(q.wins > p.wins OR (q.wins = p.wins AND q.id < p.id)))) FROM players p WHERE id = $1",
            {id});
        if (!r->rows()) return std::nullopt;
        Player p = readPlayer(*r, 0);
        p.rank = r->i(0, 6) + 1;
        return p;
    }

    std::vector<Player> leaderboard(int count, int skip) override
    {
        Pool::Lease c(_pool);
        auto r = c->run(std::string("SELECT ") + kPlayerCols +
                            " FROM players ORDER BY score DESC, wins DESC, id LIMIT $1 OFFSET $2",
                        {count, skip});
        std::vector<Player> out;
        for (int i = 0; i < r->rows(); ++i)
        {
            out.push_back(readPlayer(*r, i));
            // Ranks follow from the page position: with skip 20 the first row is rank 21.
            out.back().rank = skip + i + 1;
        }
        return out;
    }

    int64_t playerCount() override
    {
        Pool::Lease c(_pool);
        return c->run("SELECT COUNT(*) FROM players")->i(0, 0);
    }

    void markSeen(int64_t player, int64_t nowMs) override
    {
        Pool::Lease c(_pool);
        // The seen_ms condition keeps the time from moving backwards when requests finish out of
        // order, and avoids a write when nothing changes.
        c->run("UPDATE players SET seen_ms = $2 WHERE id = $1 AND seen_ms < $2", {player, nowMs});
    }

    int64_t onlineCount(int64_t sinceMs) override
    {
        Pool::Lease c(_pool);
        return c->run("SELECT COUNT(*) FROM players WHERE seen_ms >= $1", {sinceMs})->i(0, 0);
    }

    void matchmaking(const std::function<void(MatchTx&)>& fn) override
    {
        Pool::Lease c(_pool);
        // Declared after the lease so that it is destroyed first: a rollback happens before the
        // connection goes back to the pool.
        Tx tx(*c);
        // Lets one matchmaking step run at a time across processes. The lock ends with the
        // transaction, so it must be taken after BEGIN and needs no explicit release.
        c->run("SELECT pg_advisory_xact_lock($1)", {kMatchLock});
        PgMatchTx m(*this, *c);
        fn(m);
        tx.commit();
    }

    bool updateGame(int64_t id, const std::function<void(GameLive&)>& fn) override
    {
        Pool::Lease c(_pool);
        // The transaction starts with the row's read: one round trip less on the busiest path.
        Tx tx(*c, false);
        // `id` goes into the text because PQexec takes no parameters. FOR UPDATE holds the row
        // until the commit, so concurrent updates of one game run one after the other.
        auto row =
            c->script("BEGIN; SELECT state, snap0, snap1 FROM live_games WHERE id = " + std::to_string(id) +
                      " FOR UPDATE");
        bool found = updateIn(*c, id, fn, row.get());
        tx.commit();
        return found;
    }

    std::vector<int64_t> liveGameIds(bool withBots) override
    {
        Pool::Lease c(_pool);
        auto r = c->run(withBots ? "SELECT id FROM live_games" : "SELECT id FROM live_games WHERE NOT bot");
        std::vector<int64_t> ids;
        for (int i = 0; i < r->rows(); ++i)
            ids.push_back(r->i(i, 0));
        return ids;
    }

    std::vector<RoundResult> results(int64_t game) override
    {
        Pool::Lease c(_pool);
        auto r = c->run(
            "SELECT game, round, bot, player0, player1, decision, reason, delta0, delta1, finished_ms FROM "
            "results WHERE game = $1 ORDER BY round",
            {game});
        std::vector<RoundResult> out;
        for (int i = 0; i < r->rows(); ++i)
        {
            RoundResult x;
            x.game = r->i(i, 0);
            x.round = static_cast<int>(r->i(i, 1));
            x.bot = r->b(i, 2);
            x.player0 = r->i(i, 3);
            x.player1 = r->i(i, 4);
            x.decision = static_cast<int>(r->i(i, 5));
            x.reason = r->s(i, 6);
            x.scoreDelta0 = r->i(i, 7);
            x.scoreDelta1 = r->i(i, 8);
            x.finishedMs = r->i(i, 9);
            out.push_back(x);
        }
        return out;
    }

    // Inside a transaction on `c`.
    bool updateIn(Conn& c, int64_t id, const std::function<void(GameLive&)>& fn, Result* read = nullptr)
    {
        // Loads the game, lets `fn` change it and writes back the outcome. updateGame passes a row
        // it has already read and locked; matchmaking passes none, and the row is locked here. An
        // exception from `fn` leaves the rollback to the caller's Tx.
        std::unique_ptr<Result> own;
        if (!read)
        {
            own = c.run("SELECT state, snap0, snap1 FROM live_games WHERE id = $1 FOR UPDATE", {id});
            read = own.get();
        }
        Result* r = read;
        if (!r->rows()) return false;
        GameLive g;
        if (!decodeLive(r->s(0, 0), g))
            throw StoreError("live game " + std::to_string(id) + " is unreadable");
        g.side[0].snap = r->s(0, 1);
        g.side[1].snap = r->s(0, 2);
        // The values from before `fn` decide below which columns and tables need a write.
        const int phase = g.phase;
        const int round = g.round;
        const std::string snap0 = g.side[0].snap;
        const std::string snap1 = g.side[1].snap;
        fn(g);
        if (g.phase == kPhaseGone)
            c.run("DELETE FROM live_games WHERE id = $1", {id});
        else
        {
            // Only the snapshots that changed are written back.
            std::string sql = "UPDATE live_games SET phase = $2, state = $3";
            std::vector<Param> params = {id, g.phase, encodeLive(g)};
            for (int k = 0; k < 2; ++k)
                if (g.side[k].snap != (k == 0 ? snap0 : snap1))
                {
                    // The placeholder number is the list's size after the append. The first three
                    // are fixed, so if only side 1's snapshot changed it becomes snap1 = $4; if
                    // both did, they are $4 and $5.
                    params.emplace_back(g.side[k].snap);
                    sql += ", snap" + std::to_string(k) + " = $" + std::to_string(params.size());
                }
            c.run(sql + " WHERE id = $1", params);
        }
        if (!g.newResults.empty())
        {
            // Scores must outlast a crash, so this commit waits for the disk. SET LOCAL ends with
            // the transaction, and the connection then returns to its faster setting.
            c.simple("SET LOCAL synchronous_commit TO on");
            for (RoundResult& res : g.newResults)
                record(c, res);
            g.newResults.clear();
        }
        // The durable games row is touched only when phase or round moved, not on each poll.
        // kPhaseGone is 3 and concerns the live record only, so min() stores it as 2, closed.
        if (g.phase != phase || g.round != round)
            c.run("UPDATE games SET phase = $2, round = $3 WHERE id = $1",
                  {id, std::min(g.phase, 2), g.round});
        return true;
    }

    int64_t createIn(Conn& c, GameLive& g)
    {
        // The id comes from the games sequence and must be in `g` before encodeLive runs, because
        // the stored state contains it.
        auto r = c.run(
            "INSERT INTO games(bot, bet, player0, player1, created_ms, phase) VALUES($1, $2, $3, $4, $5, "
            "$6) RETURNING id",
            {g.bot, g.bet, g.side[0].player, g.side[1].player, g.createdMs, g.phase});
        g.id = r->i(0, 0);
        c.run(
            "INSERT INTO live_games(id, player0, player1, bot, phase, state) VALUES($1, $2, $3, $4, $5, $6)",
            {g.id, g.side[0].player, g.side[1].player, g.bot, g.phase, encodeLive(g)});
        return g.id;
    }

private:
    void record(Conn& c, RoundResult& res)
    {
        // Stores one decided round and applies it to both players, inside the caller's
        // transaction. In a bot game both scores stay 0 and no player row is read or changed.
        int64_t score[2] = {0, 0};
        if (!res.bot)
        {
            // Locks both player rows so that the scores used for the rating cannot change before
            // the updates below. Rows come back in no fixed order, so each is matched to its side
            // by id.
            auto r = c.run("SELECT id, score FROM players WHERE id IN ($1, $2) FOR UPDATE",
                           {res.player0, res.player1});
            for (int i = 0; i < r->rows(); ++i)
                score[r->i(i, 0) == res.player0 ? 0 : 1] = r->i(i, 1);
        }
        rateRound(res, score[0], score[1], _rules);
        // A round already stored under the same game and round inserts nothing and returns no row.
        auto ins =
            c.run("INSERT INTO results(game, round, bot, player0, player1, decision, reason, delta0, delta1, "
                  "finished_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING "
                  "RETURNING game",
                  {res.game, res.round, res.bot, res.player0, res.player1, res.decision, res.reason,
                   res.scoreDelta0, res.scoreDelta1, res.finishedMs});
        // Without a new row the scores stay as they are, so a repeated round is not counted twice.
        // Abandoned rounds are stored but change no score, win or game count.
        if (!ins->rows() || res.bot || res.decision == kAbandoned) return;
        c.run("UPDATE players SET score = score + $2, wins = wins + $3, games = games + 1 WHERE id = $1",
              {res.player0, res.scoreDelta0, res.decision == kSide0Wins ? 1 : 0});
        c.run("UPDATE players SET score = score + $2, wins = wins + $3, games = games + 1 WHERE id = $1",
              {res.player1, res.scoreDelta1, res.decision == kSide1Wins ? 1 : 0});
    }

    Pool _pool;
    Rules _rules;
};

// Runs on the matchmaking connection rather than a new lease, so the new game becomes visible
// together with the queue changes that led to it.
int64_t PgMatchTx::createGame(GameLive& g)
{
    return _s.createIn(_c, g);
}

bool PgMatchTx::updateGame(int64_t id, const std::function<void(GameLive&)>& fn)
{
    return _s.updateIn(_c, id, fn);
}

} // namespace

std::unique_ptr<Store> openPgStore(const std::string& url, int connections, const Rules& rules)
{
    return std::make_unique<PgStore>(url, connections, rules);
}

} // namespace arena
