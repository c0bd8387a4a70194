/*
 * Test plumbing that runs an arena server and talks to it over real loopback sockets. Player
 * methods build form bodies, which pass through post() and http() to rawRequest(), and the answer
 * comes back as a Reply that parses its body on demand. LocalArena runs the server inside the test
 * process and collects its log lines under a mutex; ChildServer runs the executable and learns its
 * port from a file. A Player must log in before its other calls mean anything, since they send the
 * stored key, and find() must have stored a game before loading, sync, report or action.
 */
#include "ArenaTestSupport.h"

#include "server/Form.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace arenatest
{

// Parses afresh on each call and does not check the outcome, so callers look at HasParseError()
// first; an empty body is a parse error.
rapidjson::Document Reply::json() const
{
    rapidjson::Document d;
    d.Parse(body.c_str(), body.size());
    return d;
}

// A missing key, a value that is not a string and a body that is not a JSON object all give "", so
// a test cannot tell them from an empty string.
std::string Reply::field(const char* key) const
{
    rapidjson::Document d = json();
    if (d.HasParseError() || !d.IsObject() || !d.HasMember(key) || !d[key].IsString()) return std::string();
    return d[key].GetString();
}

// Gives -999 when there is no such integer. Player::find() relies on that being negative to keep
// its earlier game.
long long Reply::number(const char* key) const
{
    rapidjson::Document d = json();
    if (d.HasParseError() || !d.IsObject() || !d.HasMember(key) || !d[key].IsInt64()) return -999;
    return d[key].GetInt64();
}

Reply rawRequest(int port, const std::string& raw, double limitSeconds)
{
    Reply reply;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        close(fd);
        return reply;
    }
    // send() may take only part of the data, so the loop goes on from the first unsent byte.
    size_t sent = 0;
    while (sent < raw.size())
    {
        ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break; // the server may stop reading a body it refused
        sent += static_cast<size_t>(n);
    }
    // Closes only the sending half: the server sees the end of the request while the reply can
    // still be read.
    shutdown(fd, SHUT_WR);
    std::string in;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    char buf[65536];
    while (std::chrono::steady_clock::now() < until)
    {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again even when the
        // server stays silent.
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Zero means the server closed, negative an error such as a reset; whatever arrived before
        // is still parsed below.
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // rfind() with position 0 is a prefix test. Anything else leaves status 0, the same as no
    // answer.
    if (in.rfind("HTTP/1.", 0) != 0) return reply;
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 413 ..." is read from "413" and atoi stops at the
    // space.
    reply.status = std::atoi(in.c_str() + 9);
    size_t head = in.find("\r\n\r\n");
    if (head != std::string::npos) reply.body = in.substr(head + 4);
    return reply;
}

Reply http(int port, const std::string& method, const std::string& path, const std::string& body,
           const std::vector<std::string>& headers)
{
    // Asking for close makes the end of the connection mark the end of the reply, which is what
    // rawRequest() waits for.
    std::string raw = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const std::string& h : headers)
        raw += h + "\r\n";
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return rawRequest(port, raw);
}

// The log callback may run on server threads, hence the lock. The mutex and the lines are declared
// before _log, so they are built before it and outlive it.
LocalArena::LocalArena(arena::ArenaOptions options, const std::string& dataDir)
    : _log(
          [this](const std::string& line)
          {
              std::lock_guard<std::mutex> lock(_mutex);
              _lines.push_back(line);
          },
          1000000)
{
    // Without a directory from the caller the arena holds a temporary one for its own lifetime.
    // Passing one leaves ownership with the caller.
    if (dataDir.empty())
    {
        _tmp = std::make_unique<testsupport::TempDir>();
        _dataDir = _tmp->path().string();
    }
    else
        _dataDir = dataDir;
    _arena = std::make_unique<arena::Arena>(arena::openSqliteStore(_dataDir, options.rules, arena::wallMs()),
                                            options, _log);
    // The server keeps working on *_arena and _log, so it is created last and, by member order,
    // destroyed first.
    _server = std::make_unique<arena::HttpServer>(*_arena, _log);
    arena::HttpOptions http;
    // Port 0 lets the system pick a free port; port() tells which.
    http.port = 0;
    http.threads = 2;
    std::string error;
    // A constructor cannot use ASSERT, so a failed start is recorded as a test failure and the
    // test runs on.
    if (!_server->start(http, &error)) ADD_FAILURE() << error;
}

LocalArena::~LocalArena()
{
    _server->stop();
}

// Returns a copy, so the caller can walk it while the server goes on logging.
std::vector<std::string> LocalArena::logLines()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lines;
}

// Counts lines, not occurrences: a line holding the text twice counts once.
size_t LocalArena::logCount(const std::string& text)
{
    std::lock_guard<std::mutex> lock(_mutex);
    size_t n = 0;
    for (const std::string& l : _lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

void LocalArena::clearLog()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lines.clear();
}

// Stores the id for later calls. A reply without an integer id leaves -999 in key.
Reply Player::login(const std::string& nickname)
{
    Reply r =
        post(port, "/login.php",
             "client_id=" + arena::Form::encode(clientId) + "&nickname=" + arena::Form::encode(nickname));
    key = r.number("id");
    return r;
}

Reply Player::find(const std::string& state)
{
    Reply r = post(port, "/findopponent.php", "id=" + std::to_string(key) + "&bet=50&state=" + state);
    long long g = r.number("game_id");
    // A reply without a game_id reads as -999 and must not overwrite a game already known.
    if (g >= 0) game = g;
    return r;
}

Reply Player::loading(int percent)
{
    return post(port, "/loadingreport.php",
                "id=" + std::to_string(key) + "&game_id=" + std::to_string(game) +
                    "&loading_percent=" + std::to_string(percent));
}

Reply Player::sync(const std::string& snap)
{
    return post(port, "/synchronize.php",
                "id=" + std::to_string(key) + "&game_id=" + std::to_string(game) +
                    "&game_data=" + arena::Form::encode(snap));
}

Reply Player::report(bool win, bool bot)
{
    return post(port, "/gamefinish.php",
                "id=" + std::to_string(key) + "&game_id=" + std::to_string(game) +
                    "&state=" + (win ? "win" : "lose") + (bot ? "&bot=yes" : ""));
}

// Uses the same path as report() but sends action in place of state. The text goes in unencoded,
// so it must already be fit for a form.
Reply Player::action(const std::string& act)
{
    return post(port, "/gamefinish.php",
                "id=" + std::to_string(key) + "&game_id=" + std::to_string(game) + "&action=" + act);
}

Reply Player::statistic()
{
    return post(port, "/statistic.php", "scores_count=0&scores_skip=0&id=" + std::to_string(key));
}

// For example, snapshot(7, 50) starts {"id":7,"sessionid":0,"health":50,"state":0,"score":0. The
// result is plain JSON; Player::sync() does the form encoding.
std::string snapshot(unsigned id, int health, int state, int score)
{
    return "{\"id\":" + std::to_string(id) + ",\"sessionid\":0,\"health\":" + std::to_string(health) +
           ",\"state\":" + std::to_string(state) + ",\"score\":" + std::to_string(score) +
           ",\"gears\":100,\"creeps\":[],\"towers\":[],\"heroes\":[],\"bonusitems\":[],\"activeskills\":[]}";
}

// The order matters, as each reply shows what the other player last sent: a waits alone and sees
// nothing, b sees a's "wait", and b's first "ready" is still answered with "wait" because a has
// not moved on.
void pair(Player& a, Player& b)
{
    EXPECT_EQ(a.find("wait").field("opponent_state"), "");
    Reply rb = b.find("wait");
    EXPECT_EQ(rb.field("opponent_state"), "wait") << rb.body;
    EXPECT_EQ(a.find("wait").field("opponent_state"), "wait");
    EXPECT_EQ(b.find("ready").field("opponent_state"), "wait");
    EXPECT_EQ(a.find("ready").field("opponent_state"), "ready");
    EXPECT_EQ(b.find("ready").field("opponent_state"), "ready");
    EXPECT_EQ(a.game, b.game);
    EXPECT_GT(a.game, 0);
    // b has reported nothing yet, so a reads 0; a has to report again to see b's 101.
    EXPECT_EQ(a.loading(101).number("opponent_loading_percent"), 0);
    EXPECT_EQ(b.loading(101).number("opponent_loading_percent"), 101);
    EXPECT_EQ(a.loading(101).number("opponent_loading_percent"), 101);
}

} // namespace arenatest

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace arenatest
{

ChildServer::~ChildServer()
{
    kill(SIGKILL);
}

bool ChildServer::start(const std::vector<std::string>& args, int port)
{
    // A new folder for each start, so a port file from an earlier run cannot be mistaken for this
    // one's.
    _dir = std::make_unique<testsupport::TempDir>();
    const std::string portFile = (_dir->path() / "port").string();
    const std::string logFile = (_dir->path() / "log").string();
    std::vector<std::string> all = {TD_TDARENA_EXE, "--listen", "127.0.0.1:" + std::to_string(port),
                                    "--port-file", portFile};
    all.insert(all.end(), args.begin(), args.end());
    _pid = fork();
    if (_pid == 0)
    {
        FILE* f = std::freopen(logFile.c_str(), "w", stderr);
        (void)f;
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        // The pointers refer to the strings in `all`, which must stay unchanged until execv().
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and stream buffers
        // copied from the test process.
        _exit(127);
    }
    // Up to 200 tries 25 ms apart, about 5 seconds in all.
    for (int i = 0; i < 200; ++i)
    {
        std::ifstream in(portFile);
        // A file that is absent or still empty fails the read, and the loop tries again.
        if (in >> _port && _port > 0) return true;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid)
        {
            // The child has exited and been reaped, so its pid must not be signalled later.
            _pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // On a timeout _pid is kept, so the destructor still kills the child.
    return false;
}

// Blocks until the child has ended, so the signal must be one that ends it. Does nothing if no
// child is held, which makes a second call harmless.
void ChildServer::kill(int signal)
{
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
}

// The folder outlives the child, so the log can still be read after kill().
std::string ChildServer::log() const
{
    return _dir ? testsupport::readFile(_dir->path() / "log") : std::string();
}

} // namespace arenatest
