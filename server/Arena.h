#pragma once
// The arena's seven paths over a store: checks every request, applies the rules, answers JSON.
//
// Paths (all POST, form-encoded): "/login.php", "/findopponent.php", "/synchronize.php", "/statistic.php",
// "/loadingreport.php", "/gamefinish.php", "/file.php". server/README.md documents fields and answers.

#include "server/BotScripts.h"
#include "server/Log.h"
#include "server/Model.h"
#include "server/RateLimiter.h"
#include "server/Store.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace arena
{

class Form;

struct Request
{
    std::string method = "POST";
    std::string path;
    std::string contentType;
    std::string body;
    std::string peer;          // the client's address
    bool bodyTooLarge = false; // the transport stopped reading past the limit
};

struct Answer
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

struct ArenaOptions
{
    Rules rules;
    std::string botsDir;
    double ratePerKey = 100;
    double burstPerKey = 200;
    double ratePerAddress = 2000;
    double burstPerAddress = 4000;
    size_t maxBody = 128 * 1024;
    size_t maxSnapshot = 64 * 1024;
    size_t maxNicknameBytes = 48;
    size_t maxClientIdBytes = 256;
    int maxScores = 100;
};

class Arena
{
public:
    Arena(std::unique_ptr<Store> store, ArenaOptions options, Log& log);

    Answer handle(const Request& request, int64_t nowMs);
    // Time-outs of live games; the server calls it about once a second.
    void sweep(int64_t nowMs);

    Store& store() { return *_store; }
    const ArenaOptions& options() const { return _options; }
    uint64_t requestCount() const { return _requests.load(); }
    uint64_t refusedCount() const { return _refused.load(); }

private:
    struct Ctx;
    Answer login(Ctx& c);
    Answer findOpponent(Ctx& c);
    Answer synchronize(Ctx& c);
    Answer statistic(Ctx& c);
    Answer loadingReport(Ctx& c);
    Answer gameFinish(Ctx& c);
    Answer file(Ctx& c);

    Answer refuse(Ctx& c, int status, const std::string& error);
    // The player of the request's "id" key; refuses (into `answer`) when it is missing or unknown.
    bool player(Ctx& c, Answer& answer);
    bool gameId(Ctx& c, int64_t& id, Answer& answer);
    void seen(int64_t key, int64_t playerId, int64_t nowMs);

    std::unique_ptr<Store> _store;
    ArenaOptions _options;
    Log& _log;
    BotScripts _bots;
    RateLimiter _byAddress;
    RateLimiter _byKey;
    std::atomic<uint64_t> _requests{0};
    std::atomic<uint64_t> _refused{0};
    int64_t _botsSweptMs = 0; // the sweeper's own thread only

    struct Cached
    {
        int64_t id;
        int64_t markedMs;
    };
    std::mutex _cacheMutex;
    std::unordered_map<int64_t, Cached> _keys;
};

} // namespace arena
