// tdarena: the arena server of the tower-defense game.

#include "server/Arena.h"
#include "server/HttpServer.h"
#include "server/Json.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

// Runs the arena as a process: reads the command line, opens a store, wraps it in an Arena, serves
// that through an HttpServer and waits for a signal. The order matters, since the Arena takes over
// the store and the server is built on the Arena; the address is announced after start() has
// succeeded. SIGTERM and SIGINT set a flag that main polls before it stops the server and logs the
// totals. With convert-bot as first argument, convertBot() writes a script instead and neither
// store nor port is opened.
const char* kUsage =
    "usage: tdarena [--listen ADDR:PORT] [--data DIR] [--database URL] [--bots DIR] [--threads N]\n"
    "               [--reuse-port] [--max-body BYTES] [--max-connections N] [--rate-per-id R]\n"
    "               [--rate-per-address R] [--port-file FILE]\n"
    "       tdarena convert-bot RECORDING SCRIPT\n"
    "\n"
    "Serves the arena's seven paths at the root of ADDR:PORT (default 127.0.0.1:8765; port 0 takes a free\n"
    "port) until SIGTERM or SIGINT.\n"
    "  --data DIR          the embedded SQLite database and its lock (default $XDG_DATA_HOME/tdarena or\n"
    "                      ~/.local/share/tdarena)\n"
    "  --database URL      a postgresql:// URL instead: several tdarena processes may share it\n"
    "  --bots DIR          bot scripts served by /file.php with dir=bots (default DIR/bots of --data)\n"
    "  --threads N         request threads (default: one per core, at most 8; 16 with --database)\n"
    "  --reuse-port        let several processes listen on the same port (SO_REUSEPORT)\n"
    "  --max-body BYTES    largest request body (default 131072)\n"
    "  --max-connections N open connections at most (default 2048)\n"
    "  --rate-per-id R     requests per second per player (default 100, burst twice that; 0: no limit)\n"
    "  --rate-per-address R requests per second per client address (default 2000, burst twice that)\n"
    "  --port-file FILE    write the port listened on to FILE once listening\n"
    "convert-bot turns a developer recording (bot.json) into a bot script for the bots folder.\n";

// Written by the signal handler and polled by main. A handler may store to a volatile
// sig_atomic_t, whereas logging or stopping the server from there could deadlock.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

std::string defaultDataDir()
{
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tdarena";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/tdarena";
    return "tdarena-data";
}

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Converts a recording and returns the exit status. The script goes to a .tmp file beside the
// target and is renamed over it, so a failed write leaves an existing script as it was.
int convertBot(const std::string& in, const std::string& out)
{
    std::string text;
    if (!readFile(in, text))
    {
        std::fprintf(stderr, "tdarena: cannot read %s\n", in.c_str());
        return 1;
    }
    std::string script;
    std::string error;
    if (!arena::json::convertRecording(text, &script, &error))
    {
        std::fprintf(stderr, "tdarena: %s is not a usable recording: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    const std::string tmp = out + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << script;
        // Flushed here because a full disk may not show until the buffered data is written. The
        // end of the block then closes the file before the rename.
        if (!f.flush())
        {
            std::fprintf(stderr, "tdarena: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0)
    {
        std::fprintf(stderr, "tdarena: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("tdarena: wrote %s\n", out.c_str());
    return 0;
}

// Accepts text that is a number from start to end and lies within lo to hi: "80" passes for a
// port, "80a" fails because end stops at the a, and an empty string because end has not moved. NaN
// fails the range tests. out is changed even when the result is false.
bool number(const char* text, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == 0 && end != text && out >= lo && out <= hi;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "convert-bot") == 0)
    {
        if (argc != 4)
        {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return convertBot(argv[2], argv[3]);
    }
    arena::HttpOptions http;
    arena::ArenaOptions options;
    std::string dataDir;
    std::string database;
    std::string portFile;
    bool botsGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        auto value = [&]() -> const char*
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "tdarena: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        double n = 0;
        if (a == "--help" || a == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        else if (a == "--listen")
        {
            std::string v = value();
            // The last colon divides address and port, so "[::1]:8765" splits into "[::1]" and
            // 8765; the brackets come off below.
            size_t colon = v.rfind(':');
            if (colon == std::string::npos || !number(v.c_str() + colon + 1, 0, 65535, n))
            {
                std::fprintf(stderr, "tdarena: --listen wants ADDR:PORT, got %s\n", v.c_str());
                return 2;
            }
            http.address = v.substr(0, colon);
            if (http.address.size() > 2 && http.address.front() == '[' && http.address.back() == ']')
                http.address = http.address.substr(1, http.address.size() - 2);
            http.port = static_cast<int>(n);
        }
        else if (a == "--data")
            dataDir = value();
        else if (a == "--database")
            database = value();
        else if (a == "--bots")
        {
            options.botsDir = value();
            botsGiven = true;
        }
        else if (a == "--port-file")
            portFile = value();
        else if (a == "--reuse-port")
            http.reusePort = true;
        else if (a == "--threads" && number(value(), 1, 256, n))
            http.threads = static_cast<unsigned>(n);
        else if (a == "--max-body" && number(value(), 1024, 64 * 1024 * 1024, n))
            options.maxBody = static_cast<size_t>(n);
        else if (a == "--max-connections" && number(value(), 1, 1000000, n))
            http.maxConnections = static_cast<unsigned>(n);
        else if (a == "--rate-per-id" && number(value(), 0, 1e9, n))
        {
            options.ratePerKey = n;
            options.burstPerKey = 2 * n;
        }
        else if (a == "--rate-per-address" && number(value(), 0, 1e9, n))
        {
            options.ratePerAddress = n;
            options.burstPerAddress = 2 * n;
        }
        else
        {
            // Also reached when a number above is malformed or out of range: its condition is then
            // false and no later branch matches the option.
            std::fprintf(stderr, "tdarena: bad option or value: %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (dataDir.empty()) dataDir = defaultDataDir();
    // Must follow the default for --data, from which it is derived. It applies with --database
    // too, where bot scripts still come from a folder.
    if (!botsGiven) options.botsDir = dataDir + "/bots";
    if (!database.empty() && database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0)
    {
        std::fprintf(stderr, "tdarena: --database wants a postgresql:// URL\n");
        return 2;
    }

    // Enough descriptors for every connection the limits allow.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max)
    {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    // Writing to a connection the client has closed would otherwise end the process; with the
    // signal ignored the write returns an error.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the store is opened, so a signal during start-up is kept in the flag and
    // ends the wait loop at its first test.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    arena::Log log;
    std::unique_ptr<arena::Store> store;
    try
    {
        if (database.empty())
            store = arena::openSqliteStore(dataDir, options.rules, arena::wallMs());
        else
        {
            // Request threads wait on the database here: more of them than cores keeps it busy.
            if (http.threads == 0) http.threads = 16;
            store = arena::openPgStore(database, static_cast<int>(http.threads) + 2, options.rules);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "tdarena: %s\n", e.what());
        return 1;
    }
    // Asked for now, because the next line moves the store into the Arena and leaves this pointer
    // null.
    const std::string backend = store->backend();
    arena::Arena arena(std::move(store), options, log);
    arena::HttpServer server(arena, log);
    std::string error;
    if (!server.start(http, &error))
    {
        std::fprintf(stderr, "tdarena: %s\n", error.c_str());
        return 1;
    }
    // An IPv6 address gets its brackets back, as in "[::1]:8765". The port is asked of the server,
    // since port 0 means a free one was taken.
    const std::string where =
        (http.address.find(':') != std::string::npos ? "[" + http.address + "]" : http.address) + ":" +
        std::to_string(server.port());
    log.line("listening on " + where + " (" + backend +
             (database.empty() ? " in " + dataDir : std::string()) + ", bots from " + options.botsDir + ")");
    std::printf("tdarena: listening on http://%s\n", where.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a waiting parent process might
    // not see this line until the server ends.
    std::fflush(stdout);
    if (!portFile.empty())
    {
        const std::string tmp = portFile + ".tmp";
        // The unnamed stream is closed at the end of this statement, before the rename, so whoever
        // waits for the file does not read a half-written port.
        std::ofstream(tmp) << server.port() << "\n";
        std::rename(tmp.c_str(), portFile.c_str());
    }
    while (!stopRequested)
    {
        // A signal can cut the sleep short; if another thread receives it, main notices within
        // about 100 ms.
        timespec ts{0, 100 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    server.stop();
    log.line("stopped after " + std::to_string(arena.requestCount()) + " requests (" +
             std::to_string(arena.refusedCount()) + " refused)");
    return 0;
}
