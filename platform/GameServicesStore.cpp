/*
 * Keeps one player, achievement progress and the best score per board and player in an SQLite
 * file. open() checks the file and creates missing tables; a damaged file is renamed and a new one
 * started, while other failures leave the file where it is. Writes go through transaction(), which
 * commits whole or rolls back, and reads run a single SELECT. Both report a closed store by their
 * result: false, an empty optional or an empty list. One recursive mutex guards the handle, so
 * calls from several threads take turns, and the private helpers rely on their caller holding it.
 */
#include "platform/GameServicesStore.h"

#include "engine/MainQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// Run at each open, hence IF NOT EXISTS. The CHECK on slot limits the player table to one row,
// which savePlayer() overwrites. The key (board, player) leaves one score per player on a board,
// and the upsert in submitScore() depends on it.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS player(
    slot INTEGER PRIMARY KEY CHECK (slot = 1),
    id TEXT NOT NULL,
    display_name TEXT NOT NULL,
    nickname TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS achievements(
    id TEXT PRIMARY KEY,
    steps INTEGER NOT NULL DEFAULT 0,
    unlocked INTEGER NOT NULL DEFAULT 0,
    updated INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS scores(
    board TEXT NOT NULL,
    player TEXT NOT NULL,
    value INTEGER NOT NULL,
    updated INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (board, player));
)SQL";

// A prepared statement that finalises itself.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        // A failed prepare leaves a null statement: bind() then does nothing and step() returns
        // SQLITE_ERROR, so callers need only check the result of step().
        if (sqlite3_prepare_v2(db, sql, -1, &_st, nullptr) != SQLITE_OK) _st = nullptr;
    }
    ~Statement() { sqlite3_finalize(_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return _st != nullptr; }
    Statement& bind(int index, const std::string& text)
    {
        // Parameter indexes start at 1, while the columns read below start at 0. SQLITE_TRANSIENT
        // makes SQLite copy the text, so a temporary string may be passed.
        if (_st) sqlite3_bind_text(_st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int64_t value)
    {
        if (_st) sqlite3_bind_int64(_st, index, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return _st ? sqlite3_step(_st) : SQLITE_ERROR; }
    std::string text(int column) const
    {
        // Valid only after step() returned SQLITE_ROW. SQLite owns the buffer and may free it at
        // the next step or at finalising, so the text is copied out; NULL becomes an empty string.
        const unsigned char* value = sqlite3_column_text(_st, column);
        return value ? reinterpret_cast<const char*>(value) : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(_st, column); }

private:
    sqlite3_stmt* _st = nullptr;
};

// Whole seconds, so two writes within one second get equal times.
int64_t now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string stamp()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool isDamage(int code)
{
    // Extended codes carry the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xff gives 11, SQLITE_CORRUPT. Busy, permission and disk errors do not count as damage,
    // which keeps open() from moving a sound file away.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace

GameServicesStore::GameServicesStore(std::string path) : _path(std::move(path)) {}

GameServicesStore::~GameServicesStore()
{
    close();
}

bool GameServicesStore::isOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    return _db != nullptr;
}

void GameServicesStore::close()
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // The v2 form accepts a handle with live statements and frees it once the last is finalised.
    // tryOpen() needs this, as its check statement still exists when it calls close(). The null
    // handle afterwards marks the store as closed and makes a second close harmless.
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void GameServicesStore::logError(const char* what) const
{
    eng::MainQueue::logf("Game services store [%s]: %s failed: %s", _path.c_str(), what,
                         _db ? sqlite3_errmsg(_db) : "not open");
}

bool GameServicesStore::exec(const char* sql)
{
    return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

GameServicesStore::Opened GameServicesStore::tryOpen()
{
    // SQLite usually hands out a handle even when opening fails, so the failure path reads its
    // message and then closes it.
    int rc = sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
    {
        logError("opening");
        close();
        return isDamage(rc) ? Opened::damaged : Opened::failed;
    }
    sqlite3_extended_result_codes(_db, 1);
    // Set before the first read, so that a lock held by another connection is waited for instead
    // of failing at once.
    sqlite3_busy_timeout(_db, kBusyTimeoutMs);
    // The first read of a file that is no database fails here.
    {
        Statement check(_db, "PRAGMA integrity_check");
        // When preparing fails there is no step to run, so the code comes from the handle. A sound
        // file gives a single row "ok"; a row with other text describes a fault and counts as
        // damage.
        rc = check.ok() ? check.step() : sqlite3_errcode(_db);
        if (rc == SQLITE_ROW && check.text(0) != "ok")
        {
            eng::MainQueue::logf("Game services store [%s]: integrity check: %s", _path.c_str(),
                                 check.text(0).c_str());
            close();
            return Opened::damaged;
        }
        if (rc != SQLITE_ROW)
        {
            // The code is judged before close(), and the message logged before it, because both
            // depend on the open handle.
            const bool damaged = isDamage(rc);
            logError("the integrity check");
            close();
            return damaged ? Opened::damaged : Opened::failed;
        }
    }
    // WAL with normal syncing: a killed process loses nothing committed (only a power cut may lose the last
    // transactions, never the file).
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec(kSchema))
    {
        const bool damaged = isDamage(sqlite3_errcode(_db));
        logError("preparing the tables");
        close();
        return damaged ? Opened::damaged : Opened::failed;
    }
    return Opened::ok;
}

// Renames the file to its path plus ".damaged-" and the time; if that name exists, "-2", "-3" and
// so on are added. Returns false when the rename fails, and open() then gives up without touching
// the file again.
bool GameServicesStore::moveAside()
{
    std::string aside = _path + ".damaged-" + stamp();
    for (int n = 2; fs::exists(aside); ++n)
        aside = _path + ".damaged-" + stamp() + "-" + std::to_string(n);
    std::error_code error;
    fs::rename(_path, aside, error);
    if (error)
    {
        eng::MainQueue::logf(
            "Game services store [%s] is damaged and cannot be moved aside (%s); the account "
            "is not kept this run",
            _path.c_str(), error.message().c_str());
        return false;
    }
    // The journal belongs to the damaged file: a new file must never replay it.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
    {
        // The suffix goes after the new name, because SQLite looks for a journal under the name of
        // its database plus the suffix.
        const std::string journal = _path + suffix;
        if (fs::exists(journal, error)) fs::rename(journal, aside + suffix, error);
    }
    // open() clears this before it tries, so a value after a successful open means that this open
    // started a new file.
    _aside = aside;
    eng::MainQueue::logf("Game services store [%s] is damaged; moved aside to [%s] and started afresh",
                         _path.c_str(), aside.c_str());
    return true;
}

bool GameServicesStore::open()
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // An open store is kept as it is. Otherwise there are at most two tries, the second only after
    // a damaged file was moved aside, so damage found again ends in false and not in a loop.
    if (_db) return true;
    _aside.clear();
    const Opened first = tryOpen();
    if (first == Opened::ok) return true;
    if (first == Opened::failed || !moveAside()) return false;
    return tryOpen() == Opened::ok;
}

// Runs work between BEGIN and COMMIT; work returns false to have its changes undone. Its
// statements are local to the lambda and so are finalised before COMMIT runs.
template <class Work> bool GameServicesStore::transaction(const char* what, Work&& work)
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!_db)
    {
        logError(what);
        return false;
    }
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the work.
    if (!exec("BEGIN IMMEDIATE"))
    {
        logError(what);
        return false;
    }
    if (!work() || !exec("COMMIT"))
    {
        // Logged before ROLLBACK, which would replace the error message on the handle.
        logError(what);
        exec("ROLLBACK");
        return false;
    }
    return true;
}

std::optional<GameServicesStore::Player> GameServicesStore::player()
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!_db) return std::nullopt;
    Statement st(_db, "SELECT id, display_name, nickname FROM player WHERE slot = 1");
    // An empty result means either that no player was saved yet or that the read failed.
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return Player{st.text(0), st.text(1), st.text(2)};
}

bool GameServicesStore::savePlayer(const Player& player)
{
    return transaction("saving the player",
                       [&]
                       {
                           Statement st(_db, "INSERT INTO player(slot, id, display_name, nickname) "
                                             "VALUES(1, ?1, ?2, ?3) ON CONFLICT(slot) DO UPDATE SET "
                                             "id = excluded.id, display_name = excluded.display_name, "
                                             "nickname = excluded.nickname");
                           st.bind(1, player.id).bind(2, player.displayName).bind(3, player.nickname);
                           return st.step() == SQLITE_DONE;
                       });
}

bool GameServicesStore::unlock(const std::string& id)
{
    return transaction("unlocking an achievement",
                       [&]
                       {
                           // Steps are left alone: a new row gets 0 by default and an existing one
                           // keeps its count. Unlocking again only renews the time.
                           Statement st(_db,
                                        "INSERT INTO achievements(id, unlocked, updated) VALUES(?1, 1, ?2) "
                                        "ON CONFLICT(id) DO UPDATE SET unlocked = 1, updated = ?2");
                           st.bind(1, id).bind(2, now());
                           return st.step() == SQLITE_DONE;
                       });
}

bool GameServicesStore::increment(const std::string& id, int steps)
{
    // Zero or negative steps count as 1. The sum is capped at INT32_MAX: 2147483640 stored plus 10
    // gives 2147483647. Reaching a step count does not set unlocked here.
    const int64_t add = std::max(1, steps);
    return transaction(
        "incrementing an achievement",
        [&]
        {
            Statement st(_db, "INSERT INTO achievements(id, steps, updated) VALUES(?1, MIN(?2, ?3), "
                              "?4) ON CONFLICT(id) DO UPDATE SET steps = MIN(steps + ?2, ?3), "
                              "updated = ?4");
            st.bind(1, id).bind(2, add).bind(3, static_cast<int64_t>(INT32_MAX)).bind(4, now());
            return st.step() == SQLITE_DONE;
        });
}

std::optional<GameServicesStore::Achievement> GameServicesStore::achievement(const std::string& id)
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!_db) return std::nullopt;
    Statement st(_db, "SELECT id, steps, unlocked FROM achievements WHERE id = ?1");
    st.bind(1, id);
    // An achievement that was never touched has no row and gives an empty optional, not one with
    // zero steps.
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return Achievement{st.text(0), st.integer(1), st.integer(2) != 0};
}

std::vector<GameServicesStore::Achievement> GameServicesStore::achievements()
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    std::vector<Achievement> list;
    if (!_db) return list;
    Statement st(_db, "SELECT id, steps, unlocked FROM achievements ORDER BY id");
    while (st.step() == SQLITE_ROW)
        list.push_back({st.text(0), st.integer(1), st.integer(2) != 0});
    return list;
}

bool GameServicesStore::submitScore(const std::string& board, const std::string& playerId, int64_t value)
{
    return transaction("submitting a score",
                       [&]
                       {
                           // Only a higher value replaces the stored one. With 500 stored, 400 or
                           // another 500 changes nothing and keeps the earlier time, yet the step
                           // still ends in SQLITE_DONE, so true means "handled" and not "new
                           // best".
                           Statement st(
                               _db, "INSERT INTO scores(board, player, value, updated) VALUES(?1, ?2, ?3, "
                                    "?4) ON CONFLICT(board, player) DO UPDATE SET value = "
                                    "excluded.value, updated = excluded.updated WHERE excluded.value "
                                    "> scores.value");
                           st.bind(1, board).bind(2, playerId).bind(3, value).bind(4, now());
                           return st.step() == SQLITE_DONE;
                       });
}

std::vector<GameServicesStore::Score> GameServicesStore::scores(const std::string& board, int limit)
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    std::vector<Score> list;
    if (!_db) return list;
    // The LEFT JOIN keeps scores whose player id is not the saved player's; their name is empty.
    // Equal values are ordered by time, the earlier first.
    Statement st(_db, "SELECT s.board, s.player, COALESCE(p.display_name, ''), s.value FROM scores s "
                      "LEFT JOIN player p ON p.id = s.player WHERE s.board = ?1 "
                      "ORDER BY s.value DESC, s.updated LIMIT ?2");
    // SQLite reads a negative LIMIT as no limit, so -1 is raised to 0 and yields no rows.
    st.bind(1, board).bind(2, static_cast<int64_t>(std::max(0, limit)));
    while (st.step() == SQLITE_ROW)
        list.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
    return list;
}

std::vector<GameServicesStore::Score> GameServicesStore::bestsOf(const std::string& playerId)
{
    std::lock_guard<std::recursive_mutex> lock(_lock);
    std::vector<Score> list;
    if (!_db) return list;
    // The table holds one row per board and player, so this gives one best per board, sorted by
    // board name.
    Statement st(_db, "SELECT s.board, s.player, COALESCE(p.display_name, ''), s.value FROM scores s "
                      "LEFT JOIN player p ON p.id = s.player WHERE s.player = ?1 ORDER BY s.board");
    st.bind(1, playerId);
    while (st.step() == SQLITE_ROW)
        list.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
    return list;
}
