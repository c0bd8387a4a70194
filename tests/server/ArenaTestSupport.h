#pragma once
// A real tdarena (in this process or as a child) on a free loopback port, and a small HTTP client that can
// send anything, well-formed or not.

#include "server/Arena.h"
#include "server/HttpServer.h"

#include "support/TestSupport.h"

#include <rapidjson/document.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace arenatest
{

struct Reply
{
    int status = 0; // 0: no answer
    std::string body;
    rapidjson::Document json() const;
    std::string field(const char* key) const;
    long long number(const char* key) const;
};

// Sends `raw` bytes to 127.0.0.1:port and reads until the server closes or `limitSeconds` pass.
Reply rawRequest(int port, const std::string& raw, double limitSeconds = 5.0);
Reply http(int port, const std::string& method, const std::string& path, const std::string& body,
           const std::vector<std::string>& headers = {});
inline Reply post(int port, const std::string& path, const std::string& body)
{
    return http(port, "POST", path, body, {"Content-Type: application/x-www-form-urlencoded"});
}

// In-process arena with the embedded store in a temporary folder.
class LocalArena
{
public:
    explicit LocalArena(arena::ArenaOptions options = {}, const std::string& dataDir = std::string());
    ~LocalArena();
    int port() const { return _server->port(); }
    arena::Arena& arena() { return *_arena; }
    std::vector<std::string> logLines();
    size_t logCount(const std::string& text);
    void clearLog();
    const std::string& dataDir() const { return _dataDir; }

private:
    std::unique_ptr<testsupport::TempDir> _tmp;
    std::string _dataDir;
    std::mutex _mutex;
    std::vector<std::string> _lines;
    arena::Log _log;
    std::unique_ptr<arena::Arena> _arena;
    std::unique_ptr<arena::HttpServer> _server;
};

// A player as the game client drives it, over HTTP.
struct Player
{
    int port;
    std::string clientId;
    long long key = 0;
    long long game = 0;
    Reply login(const std::string& nickname = "P");
    Reply find(const std::string& state);
    Reply loading(int percent);
    Reply sync(const std::string& snapshot);
    Reply report(bool win, bool bot = false);
    Reply action(const std::string& act);
    Reply statistic();
};

std::string snapshot(unsigned id, int health, int state = 0, int score = 0);

// Pairs two logged-in players through matchmaking (wait, wait, ready, ready) and both report loading 101.
void pair(Player& a, Player& b);

} // namespace arenatest

namespace arenatest
{

// The tdarena executable as a child process on a free loopback port.
class ChildServer
{
public:
    ChildServer() = default;
    ~ChildServer();
    // Starts `tdarena --listen 127.0.0.1:PORT --port-file ... args`; PORT 0 takes a free one. False on
    // failure.
    bool start(const std::vector<std::string>& args, int port = 0);
    void kill(int signal);
    int port() const { return _port; }
    int pid() const { return _pid; }
    std::string log() const;

private:
    int _pid = -1;
    int _port = 0;
    std::unique_ptr<testsupport::TempDir> _dir;
};

} // namespace arenatest
