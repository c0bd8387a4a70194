// tdarena-load: simulated game clients against a tdarena on this machine, bounded in number and time.
//
// Each client plays as the game does: login, statistic, matchmaking (wait, ready, bot after 7 s), loading
// reports, then a snapshot sent again after every answer (no sooner than --interval-ms after the last one);
// after --match-seconds one side of each match loses, both report, and both search again. Requests use a new
// connection each, as the game's HTTP client does, unless --keepalive. Prints requests per second,
// answer-time percentiles and, with --server-pid, the server's peak memory.

#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Drives a tdarena with simulated players and measures its answers. main splits the clients into
// contiguous shares and gives each to a Load with its own thread, epoll set and timers, then
// merges the figures into the first Load and prints them. Inside a Load a due timer calls send(),
// which takes the request for the client's phase from body(); flush() and onEvent() move the
// bytes, and next() reads the answer, picks the following phase and sets a new timer. Clients and
// counters are not shared between running Loads and nothing is locked, so merging must wait until
// the threads have joined.
int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Options
{
    std::string host = "127.0.0.1";
    int port = 8765;
    int clients = 500;
    double duration = 60;
    int intervalMs = 17;
    double matchSeconds = 20;
    int sources = 250;
    bool keepalive = false;
    int serverPid = 0;
    int threads = 4;
};

// A match against a player goes through search, loading, play, report and leave; one against a bot
// through search, bot file, bot play and report. Both then return to the statistic step, so a
// client that has logged in does not do so again.
enum Phase
{
    kLogin,
    kStatistic,
    kSearch,
    kLoading,
    kPlay,
    kReport,
    kLeave,
    kBotFile,
    kBotPlay,
};

struct Client
{
    // Position within its Load, used as the tag of timers and epoll events. Its number in the
    // whole run is _first + index.
    int index = 0;
    int phase = kLogin;
    int64_t key = 0;
    int64_t game = 0;
    int fd = -1;
    bool connected = false;
    // Full request text. Non-empty means a request is under way: it stays after the last byte is
    // sent and is cleared when the answer is complete or fail() gives up on it.
    std::string out;
    size_t outPos = 0;
    std::string in;
    int64_t sentUs = 0;
    int64_t lastSendUs = 0;
    int path = 0;
    // matchmaking
    int lastSent = 0;
    bool lastOk = false;
    int64_t searchStartUs = 0;
    int64_t playStartUs = 0;
    int64_t loseAtUs = 0;
    unsigned snapId = 0;
    int64_t snapAtUs = 0;
    bool lost = false;
    bool bot = false;
    std::string snapshot;
};

const char* kPaths[] = {"/login.php",       "/statistic.php",  "/findopponent.php", "/loadingreport.php",
                        "/synchronize.php", "/gamefinish.php", "/file.php"};

// Escapes text for a form body. A { is 0x7B, so the high half picks 7 and the low half B, giving
// %7B. The loop variable is unsigned because a negative char would index before the table.
std::string encode(const std::string& text)
{
    static const char* digits = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : text)
    {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*')
            o += static_cast<char>(c);
        else
        {
            o += '%';
            o += digits[c >> 4];
            o += digits[c & 15];
        }
    }
    return o;
}

// Builds the JSON of a made-up game state of nearly constant size. The time t, in microseconds,
// moves the creeps: at t = 3250000 creep 1 is on segment (3 + 1) % 12 = 4, at (325 + 7) % 100 /
// 100 = 0.320 of it. A lost game differs by health 0 and state 2.
std::string makeSnapshot(unsigned id, bool lost, int64_t t)
{
    std::string s = "{\"id\":" + std::to_string(id) +
                    ",\"sessionid\":0,\"health\":" + std::to_string(lost ? 0 : 20) +
                    ",\"state\":" + (lost ? "2" : "0") + ",\"score\":" + std::to_string(id * 10) +
                    ",\"gears\":300,\"creeps\":[";
    for (int i = 0; i < 20; ++i)
    {
        if (i) s += ',';
        char buf[200];
        std::snprintf(
            buf, sizeof buf,
            "{\"name\":\"creep%d\",\"id\":%d,\"health\":%.1f,\"rate\":1,\"rst\":0,\"routeindex\":%d,"
            "\"routesegment\":%d,\"routesegmentpersent\":%.3f}",
            i % 4, 100 + i, 50.0 - i, i % 2, static_cast<int>((t / 1000000 + i) % 12),
            ((t / 10000 + i * 7) % 100) / 100.0);
        s += buf;
    }
    s += "],\"towers\":[";
    for (int i = 0; i < 6; ++i)
    {
        if (i) s += ',';
        s += "{\"id\":" + std::to_string(1000 + i) + ",\"name\":\"gun\",\"pos\":\"" +
             std::to_string(100 + i * 50) + ".00x200.00\",\"level\":1}";
    }
    s += "],\"heroes\":[{\"id\":7,\"name\":\"hero1\",\"pos\":\"300.00x420.00\",\"state\":2,\"health\":100,"
         "\"level\":1}],\"bonusitems\":[],\"activeskills\":[]}";
    return s;
}

class Load
{
public:
    // Clients [first, first + count) of the run, on one thread.
    Load(const Options& o, int first, int count, const std::string& runTag, int64_t startUs)
        : _o(o), _rng(12345 + first), _first(first), _runTag(runTag), _startUs(startUs)
    {
        _clients.resize(count);
    }

    // Event loop of one thread: sends what is due, waits for sockets, handles their events, then
    // looks for overdue requests. Requests still in flight at the end are dropped and counted
    // neither as answers nor as errors.
    void run()
    {
        _ep = epoll_create1(EPOLL_CLOEXEC);
        _endUs = _startUs + static_cast<int64_t>(_o.duration * 1e6);
        // Client 250 of 500 starts 250 * 1000000 / 500 = 500000 us after the common start,
        // whichever thread runs it.
        for (int i = 0; i < static_cast<int>(_clients.size()); ++i)
        {
            _clients[i].index = i;
            // Logins spread over the first second, as players do not all press at once.
            schedule(i, _startUs + (int64_t(_first + i) * 1000000) / std::max(1, _o.clients));
        }
        std::vector<epoll_event> events(1024);
        while (true)
        {
            const int64_t now = nowUs();
            if (now >= _endUs) break;
            while (!_timers.empty() && _timers.top().first <= now)
            {
                int c = _timers.top().second;
                _timers.pop();
                send(_clients[c], now);
            }
            int64_t wait = _timers.empty() ? 50000 : std::max<int64_t>(0, _timers.top().first - now);
            wait = std::min<int64_t>(wait, _endUs - now);
            // The wait is rounded down to whole milliseconds: with less than 1 ms to go the call
            // returns at once and the loop polls, so timers are not served late.
            int n = epoll_wait(_ep, events.data(), static_cast<int>(events.size()),
                               static_cast<int>(wait / 1000));
            for (int i = 0; i < n; ++i)
                onEvent(_clients[events[i].data.u32], events[i].events);
            checkTimeouts(nowUs());
        }
        for (Client& c : _clients)
            close(c);
        ::close(_ep);
    }

    // Merges another thread's figures into this one.
    void merge(Load& other)
    {
        // Nothing here is locked, so both threads must have ended. The memory figures are not
        // merged, since main samples through the first Load.
        _latency.insert(_latency.end(), other._latency.begin(), other._latency.end());
        for (auto& [k, v] : other._errors)
            _errors[k] += v;
        for (int i = 0; i < 7; ++i)
            _perPath[i] += other._perPath[i];
        _matchesReported += other._matchesReported;
    }

private:
    void schedule(int c, int64_t atUs) { _timers.push({atUs, c}); }

    // Returns the form body for the client's phase and records its path. In the play phase it also
    // numbers a new snapshot and decides whether the client now loses, so call it once per
    // request.
    std::string body(Client& c, int64_t now)
    {
        const std::string id = std::to_string(c.key);
        const std::string game = std::to_string(c.game);
        switch (c.phase)
        {
        case kLogin:
            c.path = 0;
            return "client_id=load-" + _runTag + "-" + std::to_string(_first + c.index) + "&nickname=Load+" +
                   std::to_string(_first + c.index);
        case kStatistic:
            c.path = 1;
            return "scores_count=20&scores_skip=0";
        case kSearch:
            c.path = 2;
            // lastSent holds what this request says: 0 wait, 1 ready, 2 break. next() chooses it
            // from the previous answer.
            return "id=" + id + "&bet=50&state=" +
                   (c.lastSent == 0   ? "wait"
                    : c.lastSent == 1 ? "ready"
                                      : "break");
        case kLoading:
            c.path = 3;
            return "id=" + id + "&game_id=" + game + "&loading_percent=101";
        case kPlay:
            c.path = 4;
            // A snapshot is repeated byte for byte for half a second, so at 17 ms intervals up to
            // about 30 requests carry the same id. next() empties it when a match starts, which
            // forces a new one.
            if (now - c.snapAtUs >= 500000 || c.snapshot.empty())
            {
                c.snapAtUs = now;
                // The loss is decided only while a new snapshot is built, so the state with health
                // 0 goes out before the client reports its result.
                if (!c.lost && now >= c.loseAtUs) c.lost = true;
                c.snapshot = "id=" + id + "&game_id=" + game +
                             "&game_data=" + encode(makeSnapshot(++c.snapId, c.lost, now));
            }
            return c.snapshot;
        case kReport:
            c.path = 5;
            return "id=" + id + "&game_id=" + game + "&state=" + (c.lost ? "lose" : "win") +
                   (c.bot ? "&bot=yes" : "");
        case kLeave:
            c.path = 5;
            return "id=" + id + "&game_id=" + game + "&action=break";
        case kBotFile:
            c.path = 6;
            return "dir=bots";
        default:
            return std::string();
        }
    }

    void send(Client& c, int64_t now)
    {
        if (c.phase == kBotPlay)
        {
            // The bot match plays on the client alone; its result goes out at the end.
            c.phase = kReport;
        }
        // body() sets c.path, so it must run before the request line is put together.
        std::string b = body(c, now);
        c.out = std::string("POST ") + kPaths[c.path] + " HTTP/1.1\r\nHost: " + _o.host +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(b.size()) + (_o.keepalive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + b;
        c.outPos = 0;
        c.in.clear();
        c.sentUs = now;
        c.lastSendUs = now;
        // With --keepalive the descriptor is still open and is used again. On failure the phase is
        // unchanged, so the timer repeats the same step.
        if (c.fd < 0 && !open(c))
        {
            ++_errors["connect"];
            schedule(c.index, now + 100000);
            return;
        }
        if (c.connected) flush(c);
    }

    // Starts a non-blocking connect. True also while the connection is still being made;
    // c.connected tells the two cases apart.
    bool open(Client& c)
    {
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) return false;
        int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (_o.sources > 0)
        {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            src.sin_addr.s_addr = htonl(0x7F000002u + static_cast<uint32_t>((_first + c.index) % _o.sources));
            bind(c.fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
        }
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(static_cast<uint16_t>(_o.port));
        inet_pton(AF_INET, _o.host.c_str(), &dst.sin_addr);
        int rc = connect(c.fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
        if (rc != 0 && errno != EINPROGRESS)
        {
            ::close(c.fd);
            c.fd = -1;
            return false;
        }
        c.connected = rc == 0;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.u32 = static_cast<uint32_t>(c.index);
        epoll_ctl(_ep, EPOLL_CTL_ADD, c.fd, &ev);
        return true;
    }

    void close(Client& c)
    {
        if (c.fd >= 0)
        {
            epoll_ctl(_ep, EPOLL_CTL_DEL, c.fd, nullptr);
            ::close(c.fd);
        }
        c.fd = -1;
        c.connected = false;
    }

    void flush(Client& c)
    {
        while (c.outPos < c.out.size())
        {
            // The socket may take just a part; outPos remembers the rest for the next EPOLLOUT.
            // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would
            // end the whole run.
            ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0)
                c.outPos += static_cast<size_t>(n);
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            else
            {
                fail(c, "send");
                return;
            }
        }
    }

    // Gives up the current request and tries the same phase again after 200 ms. Clearing c.out
    // marks the client idle, so checkTimeouts() passes it over until then.
    void fail(Client& c, const char* what)
    {
        ++_errors[what];
        close(c);
        c.out.clear();
        schedule(c.index, nowUs() + 200000);
    }

    void onEvent(Client& c, uint32_t ev)
    {
        if (c.fd < 0 || c.out.empty()) return;
        if (!c.connected && (ev & EPOLLOUT))
        {
            int err = 0;
            socklen_t len = sizeof err;
            // Writable alone does not mean connected: SO_ERROR tells how the non-blocking connect
            // ended.
            getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0)
            {
                fail(c, "connect");
                return;
            }
            c.connected = true;
        }
        if (c.connected && c.outPos < c.out.size()) flush(c);
        if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        {
            char buf[65536];
            // Reads until the socket has no more. End of stream and errors just end the loop and
            // are judged below, so an answer that arrived whole before the server closed still
            // counts.
            for (;;)
            {
                ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n > 0)
                    c.in.append(buf, static_cast<size_t>(n));
                else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                else
                    break;
            }
            size_t head = c.in.find("\r\n\r\n");
            if (head == std::string::npos)
            {
                if (ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) fail(c, "closed");
                return;
            }
            // The header is looked for in two spellings and must stand before the blank line, so
            // text in the body is not taken for it. Either spelling is 16 characters long with
            // colon and space. Without it the body counts as empty.
            size_t cl = c.in.find("Content-Length: ");
            if (cl == std::string::npos || cl > head) cl = c.in.find("content-length: ");
            size_t length =
                cl != std::string::npos && cl < head ? std::strtoul(c.in.c_str() + cl + 16, nullptr, 10) : 0;
            if (c.in.size() < head + 4 + length)
            {
                if (ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) fail(c, "closed");
                return;
            }
            // The status code follows "HTTP/1.1 ", which is 9 characters long.
            const int status = std::atoi(c.in.c_str() + 9);
            std::string answer = c.in.substr(head + 4, length);
            const int64_t now = nowUs();
            _latency.push_back(static_cast<uint32_t>(std::min<int64_t>(now - c.sentUs, UINT32_MAX)));
            ++_perPath[c.path];
            if (!_o.keepalive) close(c);
            c.out.clear();
            // Such an answer counts both as an answer and as an error, and next() still sees it.
            if (status != 200) ++_errors["HTTP " + std::to_string(status)];
            next(c, answer, now);
        }
    }

    // Fails requests unanswered for 5 seconds. The loop calls it on each pass, so it scans the
    // clients at most once per 100 ms.
    void checkTimeouts(int64_t now)
    {
        if (now - _lastTimeoutCheck < 100000) return;
        _lastTimeoutCheck = now;
        for (Client& c : _clients)
            if (!c.out.empty() && now - c.sentUs > 5000000) fail(c, "timeout");
    }

    // Moves the client on after an answer by changing its phase and setting the next timer. Text
    // that is no JSON object, a missing field or one of the wrong type reads as an empty string or
    // 0, so a malformed answer does not stop the run.
    void next(Client& c, const std::string& answer, int64_t now)
    {
        rapidjson::Document d;
        // Iterative parsing keeps a deeply nested answer from using up the thread's stack.
        d.Parse<rapidjson::kParseIterativeFlag>(answer.c_str(), answer.size());
        const bool obj = !d.HasParseError() && d.IsObject();
        auto str = [&](const char* k) -> std::string
        { return obj && d.HasMember(k) && d[k].IsString() ? d[k].GetString() : std::string(); };
        auto num = [&](const char* k) -> int64_t
        { return obj && d.HasMember(k) && d[k].IsInt64() ? d[k].GetInt64() : 0; };
        const bool ok = str("result") == "ok";
        switch (c.phase)
        {
        case kLogin:
            if (!ok)
            {
                schedule(c.index, now + 1000000);
                return;
            }
            c.key = num("id");
            c.phase = kStatistic;
            schedule(c.index, now);
            return;
        case kStatistic:
            c.phase = kSearch;
            c.lastSent = 0;
            c.searchStartUs = now;
            schedule(c.index, now);
            return;
        case kSearch:
        {
            const std::string s = str("opponent_state");
            c.game = num("game_id");
            // This answers a break, so the search is over whatever it says. The result of the bot
            // match is drawn here at even odds.
            if (c.lastSent == 2)
            {
                c.bot = true;
                c.lost = std::uniform_int_distribution<int>(0, 1)(_rng) == 0;
                c.phase = kBotFile;
                schedule(c.index, now);
                return;
            }
            if (ok && s == "ready")
            {
                c.phase = kLoading;
                c.bot = false;
                c.lost = false;
                schedule(c.index, now);
                return;
            }
            if (ok && s == "wait")
            {
                c.lastOk = true;
                c.lastSent = 1;
                schedule(c.index, now + 1000000);
                return;
            }
            c.lastSent = 0;
            if (!c.lastOk && now - c.searchStartUs > 7000000)
            {
                c.lastSent = 2;
                schedule(c.index, now);
                return;
            }
            schedule(c.index, now + 1000000);
            return;
        }
        case kLoading:
            // body() sends 101 from the first report on, so what is awaited is the opponent's 101.
            if (num("opponent_loading_percent") == 101)
            {
                c.phase = kPlay;
                c.playStartUs = now;
                c.snapId = 0;
                c.snapshot.clear();
                // Each side draws its own moment to lose, 20 to 25 s from now by default, so the
                // two rarely give up together.
                c.loseAtUs =
                    now + static_cast<int64_t>(
                              (_o.matchSeconds + std::uniform_real_distribution<double>(0, 5)(_rng)) * 1e6);
                schedule(c.index, now);
            }
            else
                schedule(c.index, now + 500000);
            return;
        case kPlay:
        {
            const std::string outcome = str("outcome");
            // The server's verdict outranks the client's own plan: anything but win counts as
            // lost, even if the client had not given up.
            if (!outcome.empty())
            {
                c.lost = outcome != "win";
                c.phase = kReport;
                schedule(c.index, now);
                return;
            }
            if (c.lost && now - c.snapAtUs > 0)
            {
                c.phase = kReport;
                schedule(c.index, now);
                return;
            }
            // Paced from the previous send, not from the answer: with 17 ms, an answer after 5 ms
            // leaves 12 ms to wait and one after 30 ms leaves none.
            schedule(c.index, std::max(now, c.lastSendUs + _o.intervalMs * 1000));
            return;
        }
        case kReport:
            // Counted per client, so a match between two simulated players adds two.
            ++_matchesReported;
            c.phase = c.bot ? kStatistic : kLeave;
            schedule(c.index, now);
            return;
        case kLeave:
            c.phase = kStatistic;
            schedule(c.index, now);
            return;
        case kBotFile:
            // Nothing is sent during a bot match: this timer alone measures it, and send() then
            // turns the phase into the report.
            c.phase = kBotPlay;
            schedule(c.index, now + static_cast<int64_t>(_o.matchSeconds * 1e6));
            return;
        default:
            return;
        }
    }

public:
    // Touches just the two memory fields, which run() does not use, so the sampler thread may call
    // it while this Load is running. If the process is gone, the last figures stay.
    void sampleServer()
    {
        if (_o.serverPid <= 0) return;
        std::ifstream in("/proc/" + std::to_string(_o.serverPid) + "/status");
        std::string line;
        while (std::getline(in, line))
        {
            // VmRSS is the present size, so its peak is the highest sample seen; VmHWM is the
            // kernel's own peak and simply replaces the previous reading.
            if (line.rfind("VmRSS:", 0) == 0)
                _serverRssKb = std::max(_serverRssKb, std::atol(line.c_str() + 6));
            if (line.rfind("VmHWM:", 0) == 0) _serverHwmKb = std::atol(line.c_str() + 6);
        }
    }

    void report(int64_t now)
    {
        sampleServer();
        const double seconds = (now - _startUs) / 1e6;
        std::sort(_latency.begin(), _latency.end());
        auto pct = [&](double p) -> double
        {
            if (_latency.empty()) return 0;
            // The index is cut to a whole number, without interpolation: for 200 samples the 0.9
            // point is 0.9 * 199 = 179.1, so the sorted entry 179 is taken.
            size_t i = std::min(_latency.size() - 1, static_cast<size_t>(p * (_latency.size() - 1)));
            return _latency[i] / 1000.0;
        };
        size_t errors = 0;
        for (auto& [k, v] : _errors)
            errors += v;
        std::printf("clients %d on %d threads, %.1f s, %s connections, min interval %d ms\n", _o.clients,
                    _o.threads, seconds, _o.keepalive ? "kept-alive" : "one-per-request", _o.intervalMs);
        std::printf("answers %zu (%.0f per second), errors %zu\n", _latency.size(), _latency.size() / seconds,
                    errors);
        for (auto& [k, v] : _errors)
            std::printf("  error %s: %zu\n", k.c_str(), v);
        for (int i = 0; i < 7; ++i)
            std::printf("  %-20s %zu\n", kPaths[i], _perPath[i]);
        std::printf("matches reported %zu\n", _matchesReported);
        std::printf("answer time ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99),
                    _latency.empty() ? 0.0 : _latency.back() / 1000.0);
        if (_o.serverPid > 0)
            std::printf("server memory: peak RSS %ld KiB (VmHWM %ld KiB)\n", _serverRssKb, _serverHwmKb);
    }

private:
    Options _o;
    std::mt19937 _rng;
    int _first = 0;
    int _ep = -1;
    std::string _runTag;
    int64_t _startUs = 0;
    int64_t _endUs = 0;
    int64_t _lastTimeoutCheck = 0;
    std::vector<Client> _clients;
    std::priority_queue<std::pair<int64_t, int>, std::vector<std::pair<int64_t, int>>, std::greater<>>
        _timers;
    std::vector<uint32_t> _latency;
    std::map<std::string, size_t> _errors;
    size_t _perPath[7] = {0};
    size_t _matchesReported = 0;
    long _serverRssKb = 0;
    long _serverHwmKb = 0;
};

const char* kUsage =
    "usage: tdarena-load [--url http://127.0.0.1:PORT] [--clients N] [--duration SECONDS]\n"
    "                    [--interval-ms MS] [--match-seconds S] [--sources N] [--keepalive]\n"
    "                    [--server-pid PID] [--threads N]\n"
    "Only loopback servers (127.0.0.0/8) are accepted. N is at most 5000, the duration at most 600 s.\n";

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                std::fputs(kUsage, stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--url")
        {
            std::string url = value();
            const std::string prefix = "http://";
            if (url.rfind(prefix, 0) != 0)
            {
                std::fputs("tdarena-load: only http:// URLs\n", stderr);
                return 2;
            }
            std::string hostPort = url.substr(prefix.size());
            hostPort = hostPort.substr(0, hostPort.find('/'));
            size_t colon = hostPort.rfind(':');
            // Without a colon substr() takes the whole text and the port becomes 80.
            o.host = hostPort.substr(0, colon);
            o.port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);
            if (o.host == "localhost") o.host = "127.0.0.1";
        }
        else if (a == "--clients")
            o.clients = std::atoi(value().c_str());
        else if (a == "--duration")
            o.duration = std::atof(value().c_str());
        else if (a == "--interval-ms")
            o.intervalMs = std::atoi(value().c_str());
        else if (a == "--match-seconds")
            o.matchSeconds = std::atof(value().c_str());
        else if (a == "--sources")
            o.sources = std::atoi(value().c_str());
        else if (a == "--keepalive")
            o.keepalive = true;
        else if (a == "--server-pid")
            o.serverPid = std::atoi(value().c_str());
        else if (a == "--threads")
            o.threads = std::atoi(value().c_str());
        else
        {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    in_addr addr{};
    // The top byte of a loopback address is 127. A host name fails too, as inet_pton takes numeric
    // addresses.
    if (inet_pton(AF_INET, o.host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
    {
        std::fprintf(stderr, "tdarena-load: %s is not a loopback address\n", o.host.c_str());
        return 2;
    }
    if (o.clients < 1 || o.clients > 5000 || o.duration <= 0 || o.duration > 600 || o.port <= 0 ||
        o.port > 65535 || o.sources < 0 || o.sources > 250 || o.intervalMs < 0)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0)
    {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    // Goes into the client ids, so that a later run logs in as other accounts than this one.
    const std::string runTag =
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
    const int64_t start = nowUs();
    std::vector<std::unique_ptr<Load>> loads;
    const int threads = std::min(o.threads, o.clients);
    for (int t = 0; t < threads; ++t)
    {
        // Multiplying before dividing spreads the remainder: 500 clients on 3 threads start at 0,
        // 166 and 333, giving shares of 166, 167 and 167.
        const int first = o.clients * t / threads;
        const int last = o.clients * (t + 1) / threads;
        loads.push_back(std::make_unique<Load>(o, first, last - first, runTag, start));
    }
    std::vector<std::thread> workers;
    for (auto& l : loads)
        workers.emplace_back([&l] { l->run(); });
    std::atomic<bool> running{true};
    std::thread sampler(
        [&]
        {
            while (running)
            {
                loads[0]->sampleServer();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    // The workers are joined first so that memory is sampled to the end of the run. The sampler
    // must have ended before report(), which writes the same memory fields.
    for (auto& w : workers)
        w.join();
    running = false;
    sampler.join();
    for (size_t i = 1; i < loads.size(); ++i)
        loads[0]->merge(*loads[i]);
    loads[0]->report(nowUs());
    return 0;
}
