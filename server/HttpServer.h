#pragma once
// The arena on HTTP: libmicrohttpd with a thread pool over epoll, and limits on connections, per-address
// connections, idle time, header memory and body size.

#include "server/Arena.h"

#include <atomic>
#include <string>
#include <thread>

struct MHD_Daemon;

namespace arena
{

struct HttpOptions
{
    std::string address = "127.0.0.1";
    int port = 8765;      // 0: any free port
    unsigned threads = 0; // 0: one per core, at most 8
    unsigned maxConnections = 2048;
    unsigned maxConnectionsPerAddress = 128;
    unsigned idleTimeoutSeconds = 10;
    size_t connectionMemory = 32 * 1024;
    bool reusePort = false;
};

class HttpServer
{
public:
    HttpServer(Arena& arena, Log& log);
    ~HttpServer();

    // False with `error` set when the address cannot be served.
    bool start(const HttpOptions& options, std::string* error);
    void stop();
    int port() const { return _port; }
    Arena& arena() { return _arena; }
    Log& log() { return _log; }

private:
    Arena& _arena;
    Log& _log;
    MHD_Daemon* _daemon = nullptr;
    int _port = 0;
    std::atomic<bool> _sweeping{false};
    std::thread _sweeper;
};

int64_t wallMs();

} // namespace arena
