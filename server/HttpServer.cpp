/*
 * Feeds HTTP requests from libmicrohttpd to the arena and sends back its answers. The library
 * calls onRequest several times per request: first with the headers, then with each piece of the
 * body, then once with no data left, which is when the arena normally runs. A Pending object
 * carries the state between these calls and is freed by onCompleted. Requests run on the daemon's
 * pool threads while a separate thread sweeps the arena, so the arena is entered from several
 * threads at once. The server and its arena must outlive the running daemon.
 */
#include "server/HttpServer.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace arena
{

// Follows the system clock, so the value can jump when that clock is set; it is not a steady
// timer.
int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace
{

constexpr size_t kMaxDroppedBytes = 1024 * 1024;

// One request's state between the library's callbacks. answered is set before a reply is queued,
// so the arena handles a request at most once.
struct Pending
{
    Request request;
    size_t limit = 0;
    size_t dropped = 0;
    bool answered = false;
};

std::string peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "?";
    // The IPv6 length is enough for both families; another family leaves "?".
    char text[INET6_ADDRSTRLEN] = "?";
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
    return text;
}

// The body is copied because the answer is often a temporary that is gone before the library sends
// it. Queueing takes its own reference to the response, so ours is released whether or not
// queueing worked. Returning MHD_NO makes the library close the connection.
MHD_Result reply(MHD_Connection* connection, const Answer& answer)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_Result rc = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return rc;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* upload, size_t* uploadSize, void** state)
{
    HttpServer* ctx = static_cast<HttpServer*>(cls);
    Pending* pending = static_cast<Pending*>(*state);
    // An empty state marks the first call, made when the headers are in but no body has been
    // delivered. Strings are copied here because the request is used in later calls.
    if (!pending)
    {
        pending = new Pending();
        *state = pending;
        pending->request.method = method ? method : "";
        pending->request.path = url ? url : "";
        pending->request.peer = peerOf(connection);
        const char* type =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        pending->request.contentType = type ? type : "";
        pending->limit = ctx->arena().options().maxBody;
        const char* length =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // A chunked body has no Content-Length and passes here; the running total kept below
        // limits it instead.
        if (length && std::strtoull(length, nullptr, 10) > pending->limit)
        {
            // Refused before reading a byte of it.
            pending->request.bodyTooLarge = true;
            pending->answered = true;
            return reply(connection, ctx->arena().handle(pending->request, wallMs()));
        }
        return MHD_YES;
    }
    if (*uploadSize > 0)
    {
        if (pending->request.bodyTooLarge)
        {
            // The rest of an oversized body is read and dropped, so the refusal reaches a client still
            // sending (closing on unread data would reset the connection under it); past a hard cap it is cut
            // short.
            pending->dropped += *uploadSize;
            *uploadSize = 0;
            if (pending->dropped > kMaxDroppedBytes && !pending->answered)
            {
                pending->answered = true;
                return reply(connection, ctx->arena().handle(pending->request, wallMs()));
            }
            return MHD_YES;
        }
        // A body of exactly the limit is accepted. The first piece that would exceed it frees what
        // was collected and starts the dropped count, so an oversized body does not keep holding
        // memory. The arena still gets the request, with bodyTooLarge set, and chooses the answer.
        if (pending->request.body.size() + *uploadSize > pending->limit)
        {
            pending->request.bodyTooLarge = true;
            pending->request.body.clear();
            pending->request.body.shrink_to_fit();
            pending->dropped = *uploadSize;
        }
        else
            pending->request.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    // No data left means the body is complete, including the empty body of a request that sent
    // none.
    if (pending->answered) return MHD_YES;
    pending->answered = true;
    return reply(connection, ctx->arena().handle(pending->request, wallMs()));
}

void onCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    // Runs when a request ends, also when the client broke off, so a Pending whose request got no
    // answer is freed too.
    delete static_cast<Pending*>(*state);
    *state = nullptr;
}

void onMhdLog(void* cls, const char* format, va_list args)
{
    // A longer message is cut to 511 characters plus the terminator. Trailing line breaks are
    // removed because the library ends its messages with them.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    static_cast<HttpServer*>(cls)->log().line("http: " + line);
}

} // namespace

HttpServer::HttpServer(Arena& arena, Log& log) : _arena(arena), _log(log) {}

HttpServer::~HttpServer()
{
    stop();
}

// Prepares the socket address, starts the daemon and then the sweeper. On failure neither is left
// running.
bool HttpServer::start(const HttpOptions& options, std::string* error)
{
    HttpServer* ctx = this;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG | MHD_USE_TURBO;
    // A colon can only occur in an IPv6 address, so it selects the family. Host names are refused,
    // since inet_pton reads numeric addresses only.
    if (options.address.find(':') != std::string::npos)
    {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(options.port));
        if (inet_pton(AF_INET6, options.address.c_str(), &a6->sin6_addr) != 1)
        {
            if (error) *error = "bad address " + options.address;
            return false;
        }
        addrLen = sizeof *a6;
        flags |= MHD_USE_IPv6;
    }
    else
    {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(options.port));
        if (inet_pton(AF_INET, options.address.c_str(), &a4->sin_addr) != 1)
        {
            if (error) *error = "bad address " + options.address;
            return false;
        }
        addrLen = sizeof *a4;
    }
    (void)addrLen;
    unsigned threads = options.threads;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // The options are variadic, so each value must keep the exact type the library reads: size_t
    // for the memory limit, unsigned int for the other numbers. The logger comes first so that
    // messages about later options reach it. The socket address overrides the port argument.
    _daemon = MHD_start_daemon(
        flags, static_cast<uint16_t>(options.port), nullptr, nullptr, &onRequest, ctx,
        MHD_OPTION_EXTERNAL_LOGGER, &onMhdLog, ctx, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
        MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, options.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.maxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        options.idleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.connectionMemory,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_LISTENING_ADDRESS_REUSE,
        options.reusePort ? 1u : 0u, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_END);
    if (!_daemon)
    {
        if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
        return false;
    }
    // With port 0 the system picks the port, so the real one must be asked back from the daemon.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(_daemon, MHD_DAEMON_INFO_BIND_PORT);
    _port = info ? info->port : options.port;
    // Set before the thread starts, or its loop could see false and end at once.
    _sweeping = true;
    _sweeper = std::thread(
        [this]
        {
            while (_sweeping)
            {
                // Sleeps a second in ten short steps, so that stop need not wait the full second.
                // A stop during the sleep still lets one last sweep run.
                for (int i = 0; i < 10 && _sweeping; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // An exception leaving the thread's function would end the whole process; a failed
                // sweep is logged and the next one tries again.
                try
                {
                    _arena.sweep(wallMs());
                }
                catch (const std::exception& e)
                {
                    _log.line(std::string("sweep failed: ") + e.what());
                }
            }
        });
    return true;
}

// Does nothing when not running, so the destructor may call it after an explicit stop. The sweeper
// is joined before the daemon is stopped, and a joined thread can be replaced by a later start.
void HttpServer::stop()
{
    if (!_daemon) return;
    _sweeping = false;
    if (_sweeper.joinable()) _sweeper.join();
    MHD_stop_daemon(_daemon);
    _daemon = nullptr;
}

} // namespace arena
