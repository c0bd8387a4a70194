#pragma once
// Stores under test: the embedded one always, PostgreSQL when TD_TEST_POSTGRES_URL names a server (each test
// gets a schema of its own, dropped afterwards).

#include "server/Store.h"

#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace arenatest
{

class StoreHarness
{
public:
    // "sqlite" or "postgresql".
    explicit StoreHarness(const std::string& kind);
    ~StoreHarness();
    // Empty when this kind cannot run here (the reason says why).
    const std::string& skipReason() const { return _skip; }
    // A store over the same data as every other open() of this harness.
    std::unique_ptr<arena::Store> open(const arena::Rules& rules = {}, int64_t nowMs = 0);
    // What to pass to tdarena: "--data DIR" or "--database URL".
    std::vector<std::string> serverArgs() const;

private:
    std::string _kind;
    std::string _skip;
    std::unique_ptr<testsupport::TempDir> _dir;
    std::string _url;
    std::string _schema;
};

std::string postgresUrl(); // TD_TEST_POSTGRES_URL or empty

} // namespace arenatest
