/*
 * Gives each test a store of its own on either backend. The constructor prepares a temporary
 * folder or a fresh PostgreSQL schema, or else sets the skip reason, which a test must check
 * before calling open() or serverArgs(). Both of those point at the same data, and the destructor
 * drops the schema.
 */
#include "StoreTestSupport.h"

#include <libpq-fe.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace arenatest
{

std::string postgresUrl()
{
    const char* url = std::getenv("TD_TEST_POSTGRES_URL");
    return url ? url : "";
}

namespace
{

// Runs one statement on its own connection. Only PGRES_COMMAND_OK counts, so a query returning
// rows would be reported as failed.
bool execOn(const std::string& url, const std::string& sql, std::string* error)
{
    PGconn* c = PQconnectdb(url.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    if (ok)
    {
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok && error) *error = PQresultErrorMessage(r);
        PQclear(r);
    }
    else if (error)
        *error = PQerrorMessage(c);
    // libpq needs this even after a failed connection, and the error text must be copied before
    // it.
    PQfinish(c);
    return ok;
}

} // namespace

StoreHarness::StoreHarness(const std::string& kind) : _kind(kind)
{
    if (kind == "sqlite")
    {
        _dir = std::make_unique<testsupport::TempDir>();
        return;
    }
    const std::string base = postgresUrl();
    if (base.empty())
    {
        _skip =
            "no PostgreSQL: set TD_TEST_POSTGRES_URL (scripts/with-postgres does) to run this on PostgreSQL";
        return;
    }
    // The pid separates test processes and the counter separates harnesses within one, as in
    // tdtest_4242_0.
    static std::atomic<int> counter{0};
    _schema = "tdtest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string error;
    if (!execOn(base, "CREATE SCHEMA " + _schema, &error))
    {
        _skip = "PostgreSQL at TD_TEST_POSTGRES_URL not usable: " + error;
        return;
    }
    // %3D is an encoded "=", so connections made with this URL find their tables in the new schema
    // by default.
    _url = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + _schema;
}

StoreHarness::~StoreHarness()
{
    // _schema is also set when CREATE failed; _skip tells that case apart.
    if (!_schema.empty() && _skip.empty())
        execOn(postgresUrl(), "DROP SCHEMA " + _schema + " CASCADE", nullptr);
}

std::unique_ptr<arena::Store> StoreHarness::open(const arena::Rules& rules, int64_t nowMs)
{
    if (_kind == "sqlite") return arena::openSqliteStore(_dir->path().string(), rules, nowMs);
    return arena::openPgStore(_url, 4, rules);
}

std::vector<std::string> StoreHarness::serverArgs() const
{
    if (_kind == "sqlite") return {"--data", _dir->path().string()};
    return {"--database", _url};
}

} // namespace arenatest
