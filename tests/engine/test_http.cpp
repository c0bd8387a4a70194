/*
 * Tests the HTTP client on two levels: one group of cases scripts the answers in a fake transport,
 * the other runs libcurl against a small server on the loopback interface. A sent request is
 * carried out by a transport while the test goes on, and its answer then waits in the main queue
 * until runPending calls the callback. So a test first waits for the client to go idle and then
 * runs the queue; the other way round it could find the queue still empty. The client is one
 * shared instance, so a transport set by one test has to be taken out again before the next.
 */
#include "engine/Http.h"
#include "engine/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using eng::CurlTransport;
using eng::FakeHttpTransport;
using eng::HttpClient;
using eng::HttpRequest;
using eng::HttpResponse;

namespace
{

// What a callback saw, copied out of the response while it was valid.
struct Seen
{
    // The starting values are ones a delivered good answer would not leave behind: not called,
    // null response, code -1. A test that reads them after a missing callback fails instead of
    // passing by chance.
    bool called = false;
    bool responseNull = true;
    bool succeed = false;
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::string requestData;
    std::thread::id thread;
};

// The callback keeps the raw pointer to the Seen object and writes through it later, when the main
// queue runs. The object must therefore still be in scope when the test calls runPending or
// settle.
HttpRequest makeRequest(const std::string& url, const std::string& data, Seen* seen,
                        const std::string& tag = "")
{
    HttpRequest request;
    request.setUrl(url);
    request.setRequestType(HttpRequest::Type::POST);
    request.setRequestData(data);
    request.setTag(tag);
    request.setResponseCallback(
        [seen](HttpClient*, HttpResponse* response)
        {
            seen->called = true;
            seen->responseNull = response == nullptr;
            // responseNull is already recorded here, so a null response shows up as a failed
            // expectation in the test and not as a crash in the callback.
            if (!response) return;
            seen->succeed = response->isSucceed();
            seen->code = response->getResponseCode();
            seen->body = response->getResponseDataString();
            seen->error = response->getErrorBuffer();
            seen->tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : "";
            seen->requestData =
                response->getHttpRequest() ? response->getHttpRequest()->getRequestDataString() : "";
            // The thread is noted inside the callback, so the tests can compare it with the thread
            // that ran the queue.
            seen->thread = std::this_thread::get_id();
        });
    return request;
}

// Gives each test its own fake transport, plugged into the shared client. The fixture keeps a
// second reference to the fake so that a test can script answers, hold them and inspect the
// requests while the client uses it.
class HttpFakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::MainQueue::setMainThread();
        // Runs whatever an earlier test left in the queue now, before this test has callbacks of
        // its own to count.
        eng::MainQueue::runPending();
        fake = std::make_shared<FakeHttpTransport>();
        client()->setTransport(fake);
    }
    void TearDown() override
    {
        // The order matters. Cancelling frees requests that a test still holds, which lets
        // waitForIdle finish; their answers are then flushed from the queue, and only after that
        // is the fake unplugged from the client.
        fake->cancelAll();
        client()->waitForIdle();
        eng::MainQueue::runPending();
        client()->setTransport(nullptr);
    }
    static HttpClient* client() { return HttpClient::getInstance(); }
    // Waits for every answer to reach the main queue and delivers them.
    static void settle()
    {
        // A fatal assertion in a helper leaves just the helper, not the test that called it. That
        // is why tests still check that the callback ran after calling settle.
        ASSERT_TRUE(client()->waitForIdle());
        eng::MainQueue::runPending();
    }

    std::shared_ptr<FakeHttpTransport> fake;
};

} // namespace

TEST_F(HttpFakeTest, AnswerArrivesOnTheMainThreadInTheMainLoopStep)
{
    fake->setAnswer("http://127.0.0.1/login.php", 200, "{\"result\":\"ok\"}");
    Seen seen;
    client()->send(makeRequest("http://127.0.0.1/login.php", "client_id=a&nickname=b", &seen, "login"));
    // Idle means the answer has arrived, not that it was delivered. Splitting the two steps by
    // hand, where settle joins them, lets the test look at the state between them.
    ASSERT_TRUE(client()->waitForIdle());
    EXPECT_FALSE(seen.called); // not before the main thread runs its queue
    eng::MainQueue::runPending();
    ASSERT_TRUE(seen.called);
    EXPECT_FALSE(seen.responseNull);
    EXPECT_TRUE(seen.succeed);
    EXPECT_EQ(seen.code, 200);
    EXPECT_EQ(seen.body, "{\"result\":\"ok\"}");
    EXPECT_EQ(seen.tag, "login");
    EXPECT_EQ(seen.requestData, "client_id=a&nickname=b");
    EXPECT_EQ(seen.thread, std::this_thread::get_id());

    auto requests = fake->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].getUrl(), "http://127.0.0.1/login.php");
    EXPECT_EQ(requests[0].getRequestType(), HttpRequest::Type::POST);
    // The transport saw the form data unchanged, and the callback above got the same data back
    // through the response's own request.
    EXPECT_EQ(requests[0].getRequestDataString(), "client_id=a&nickname=b");
}

TEST_F(HttpFakeTest, SuccessNeedsTheTransportAndATwoHundredStatus)
{
    struct Case
    {
        long code;
        bool succeed;
    };
    // The table covers both sides of the range: 200 and 299 succeed, while 199 just below it and
    // 302 above it do not.
    const Case cases[] = {{200, true},  {204, true},  {299, true}, {199, false},
                          {302, false}, {404, false}, {500, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // A separate URL for each status keeps the scripted answers of the rounds apart.
        const std::string url = "http://127.0.0.1/status" + std::to_string(c.code);
        fake->setAnswer(url, c.code, "body " + std::to_string(c.code));
        Seen seen;
        client()->send(makeRequest(url, "", &seen));
        settle();
        ASSERT_TRUE(seen.called);
        EXPECT_EQ(seen.succeed, c.succeed);
        EXPECT_EQ(seen.code, c.code);
        EXPECT_EQ(seen.body, "body " + std::to_string(c.code)); // an error page is still readable
        // The error text goes with the result: it is empty for a success and filled for a status
        // such as 404, even though the transport itself did its work.
        EXPECT_EQ(seen.error.empty(), c.succeed);
    }
}

TEST_F(HttpFakeTest, ATransportFailureGivesAnEmptyFailedResponseNeverNull)
{
    // Three ways to end without any HTTP status: a scripted failure, a URL nobody scripted, and an
    // empty URL. Each must still call the callback, with a response object that has code 0 and no
    // body.
    fake->setFailure("http://127.0.0.1/down", "connection refused");
    struct Case
    {
        const char* url;
        const char* error;
    };
    const Case cases[] = {
        {"http://127.0.0.1/down", "connection refused"},
        {"http://127.0.0.1/unscripted", "no scripted answer"},
        {"", "empty URL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        // The capture is created anew in each round, so the log check cannot be satisfied by a
        // message from an earlier case.
        eng::LogCapture log;
        Seen seen;
        client()->send(makeRequest(c.url, "x=1", &seen));
        settle();
        ASSERT_TRUE(seen.called);
        EXPECT_FALSE(seen.responseNull);
        EXPECT_FALSE(seen.succeed);
        EXPECT_EQ(seen.code, 0);
        EXPECT_EQ(seen.body, "");
        EXPECT_NE(seen.error.find(c.error), std::string::npos) << seen.error;
        EXPECT_TRUE(log.contains(c.error));
    }
    EXPECT_EQ(fake->requestCount(), 2u); // the empty URL never reached the transport
}

TEST_F(HttpFakeTest, QueuedAnswersComeFirstInOrder)
{
    const std::string url = "http://127.0.0.1/findopponent.php";
    // Queued answers are used up one by one, and the set answer takes over once the queue is empty
    // and then repeats. Four sends therefore read wait, ready, break, break.
    fake->queueAnswer(url, 200, "wait");
    fake->queueAnswer(url, 200, "ready");
    fake->setAnswer(url, 200, "break");
    std::vector<std::string> bodies;
    for (int i = 0; i < 4; ++i)
    {
        // A fresh object per round, so a missing callback would add an empty string to the list
        // and not repeat the previous body.
        Seen seen;
        client()->send(makeRequest(url, "", &seen));
        settle();
        bodies.push_back(seen.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"wait", "ready", "break", "break"}));
}

TEST_F(HttpFakeTest, AnswersAreDeliveredInArrivalOrderNotSendOrder)
{
    const std::string slow = "http://127.0.0.1/synchronize.php";
    const std::string quick = "http://127.0.0.1/statistic.php";
    fake->setAnswer(slow, 200, "slow");
    fake->setAnswer(quick, 200, "quick");
    // Holding keeps the request to this URL in flight until release, which fixes the arrival order
    // without any sleeping.
    fake->hold(slow);

    std::vector<std::string> order;
    // Uses the response without a null check, relying on the rule that a callback gets a response
    // object even after a failure.
    auto note = [&order](HttpClient*, HttpResponse* r) { order.push_back(r->getResponseDataString()); };
    HttpRequest a;
    a.setUrl(slow);
    a.setResponseCallback(note);
    HttpRequest b;
    b.setUrl(quick);
    b.setResponseCallback(note);

    client()->send(a);
    client()->send(b);
    // With the argument 1 the wait ends while one request is still open. A plain waitForIdle would
    // wait for the held request, which is released only further down.
    ASSERT_TRUE(client()->waitForIdle(1)); // the quick one is through while the slow one waits
    EXPECT_EQ(client()->inFlightCount(), 1u);
    eng::MainQueue::runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"quick"}));

    fake->release(slow);
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"quick", "slow"}));
}

TEST_F(HttpFakeTest, SeveralRequestsAreInFlightAtOnce)
{
    const std::vector<std::string> urls = {"http://127.0.0.1/a", "http://127.0.0.1/b", "http://127.0.0.1/c"};
    // Sized once before the loop because each request keeps a pointer to its element; growing the
    // vector later could move the elements and leave those pointers dangling.
    std::vector<Seen> seen(urls.size());
    for (size_t i = 0; i < urls.size(); ++i)
    {
        fake->setAnswer(urls[i], 200, urls[i]);
        fake->hold(urls[i]);
        client()->send(makeRequest(urls[i], "", &seen[i]));
    }
    // All three reach the transport although none has answered.
    ASSERT_TRUE(fake->waitForRequests(urls.size()));
    EXPECT_EQ(client()->inFlightCount(), urls.size());
    for (const auto& url : urls)
        fake->release(url);
    // The answers may arrive in any order after the releases, so the check below compares each
    // element with its own URL and not a shared sequence.
    settle();
    for (size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(seen[i].body, urls[i]);
}

TEST_F(HttpFakeTest, ATransportThatThrowsStillAnswers)
{
    // An exception from perform is turned into a failed response that carries the exception's
    // text, so the callback is still called and the client still becomes idle.
    struct Throwing : eng::HttpTransport
    {
        HttpResponse perform(const HttpRequest&) override { throw std::runtime_error("socket exploded"); }
    };
    client()->setTransport(std::make_shared<Throwing>());
    Seen seen;
    client()->send(makeRequest("http://127.0.0.1/x", "", &seen));
    settle();
    ASSERT_TRUE(seen.called);
    EXPECT_FALSE(seen.succeed);
    EXPECT_NE(seen.error.find("socket exploded"), std::string::npos);
}

// Changing the transport affects later requests only. The one already being carried out keeps its
// first transport, which must therefore stay alive until it has answered.
TEST_F(HttpFakeTest, ARequestFinishesOnTheTransportItStartedWith)
{
    const std::string url = "http://127.0.0.1/x";
    fake->setAnswer(url, 200, "first transport");
    fake->hold(url);
    Seen seen;
    client()->send(makeRequest(url, "", &seen));
    // Waits until the first transport really has the request, so that the swap below happens in
    // the middle of it and not before it began.
    ASSERT_TRUE(fake->waitForRequests(1));
    auto other = std::make_shared<FakeHttpTransport>();
    // Scripted for the same URL, so if the request were moved over, the body would read
    // differently and the mistake would show.
    other->setAnswer(url, 200, "second transport");
    client()->setTransport(other);
    fake->release(url);
    settle();
    EXPECT_EQ(seen.body, "first transport");
    EXPECT_EQ(other->requestCount(), 0u);
}

TEST_F(HttpFakeTest, ShutdownCancelsAndTheClientWorksAgainAfterwards)
{
    const std::string url = "http://127.0.0.1/gamefinish.php";
    fake->setAnswer(url, 200, "late");
    fake->hold(url);
    Seen held;
    client()->send(makeRequest(url, "", &held));
    ASSERT_TRUE(fake->waitForRequests(1));
    // Shutdown returns with nothing in flight, although the request was held. Its failed answer is
    // not thrown away: it sits in the main queue and reaches the callback at the next runPending.
    client()->shutdown();
    EXPECT_EQ(client()->inFlightCount(), 0u);
    eng::MainQueue::runPending();
    ASSERT_TRUE(held.called);
    EXPECT_FALSE(held.succeed);
    EXPECT_NE(held.error.find("cancelled"), std::string::npos) << held.error;

    // The hold belongs to the URL and outlives the cancelled request. Without this release the
    // second request would be held as well and settle could not finish normally.
    fake->release(url);
    Seen after;
    client()->send(makeRequest(url, "", &after));
    settle();
    EXPECT_TRUE(after.succeed);
    EXPECT_EQ(after.body, "late");
}

TEST_F(HttpFakeTest, TheDefaultTransportIsLibcurl)
{
    // A null transport means going back to the default one, which is also what the fixture's
    // teardown relies on.
    client()->setTransport(nullptr);
    EXPECT_NE(dynamic_cast<CurlTransport*>(client()->getTransport().get()), nullptr);
}

// ---- the real transport against a server on the loopback interface

namespace
{

// One request as the loopback server read it from the socket, split into the parts that the tests
// compare.
struct RawRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
};

// A one-thread HTTP server on 127.0.0.1 with an ephemeral port. It serves up to `maxConnections` connections,
// one request each, and stops by itself when they are used up or when no client comes for a few seconds.
class LoopbackServer
{
public:
    using Handler = std::function<std::string(const RawRequest&, int port)>;

    // The socket is already listening when the constructor returns, so a client may connect at
    // once, even if the server thread has not yet reached its first accept.
    LoopbackServer(Handler handler, int maxConnections = 4) : _handler(std::move(handler))
    {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (_listen < 0) throw std::runtime_error("socket");
        int yes = 1;
        ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port, which keeps test runs from colliding.
        // getsockname reads the chosen number back below.
        addr.sin_port = 0;
        if (::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(_listen, 8) != 0)
            throw std::runtime_error("bind");
        socklen_t len = sizeof(addr);
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        // Started last, because serve uses the listening socket and the port from its first step
        // on.
        _thread = std::thread([this, maxConnections] { serve(maxConnections); });
    }
    ~LoopbackServer()
    {
        // Set the flag, join, then close: the thread polls the listening socket, so closing it
        // first would pull it away under the thread. An idle server notices the flag within about
        // 100 ms.
        _stop = true;
        _thread.join();
        ::close(_listen);
    }

    int port() const { return _port; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    // Returns a copy taken under the lock. The server stores a request before it sends the answer,
    // so a client that has its answer will find its request in this list.
    std::vector<RawRequest> requests() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _requests;
    }

    // The length is taken from the body, so reply(200, "ok") announces 2 bytes. Each extra header
    // must bring its own line end, since the blank line that closes the head is added right after
    // them. The connection is announced as closing because the server reads one request per
    // connection.
    static std::string reply(int code, const std::string& body, const std::string& extraHeaders = "")
    {
        return "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    // Handles one connection after another on a single thread. It waits in slices of 100 ms so
    // that the stop flag is seen soon, and leaves at the 51st empty slice in a row.
    void serve(int maxConnections)
    {
        for (int served = 0; served < maxConnections && !_stop;)
        {
            pollfd p{_listen, POLLIN, 0};
            int idle = 0;
            while (!_stop && ::poll(&p, 1, 100) == 0)
                if (++idle > 50) // five seconds without a client
                    return;
            if (_stop) return;
            int fd = ::accept(_listen, nullptr, nullptr);
            // A failed accept does not use up one of the allowed connections.
            if (fd < 0) continue;
            ++served;
            RawRequest request;
            if (readRequest(fd, request))
            {
                {
                    // The inner block releases the lock before the handler runs and the answer is
                    // sent, so a test asking for the requests is not kept waiting by either.
                    std::lock_guard<std::mutex> lock(_mutex);
                    _requests.push_back(request);
                }
                std::string answer = _handler(request, _port);
                ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::shutdown(fd, SHUT_WR);
            // Only the sending side is closed so far. Reading on until the client closes or stays
            // quiet for 200 ms avoids closing a socket with unread data, which can reset the
            // connection and cost the client its answer.
            char drain[256];
            pollfd c{fd, POLLIN, 0};
            while (::poll(&c, 1, 200) > 0 && ::recv(fd, drain, sizeof(drain), 0) > 0)
            {
            }
            ::close(fd);
        }
    }

    // Collects bytes until the head and the announced body are complete. It gives false when the
    // client closes early, an error occurs or nothing comes for five seconds; the connection is
    // then closed without an answer and without being recorded.
    static bool readRequest(int fd, RawRequest& out)
    {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t contentLength = 0;
        for (;;)
        {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<size_t>(n));
            if (headerEnd == std::string::npos)
            {
                // Searches everything received so far and not just the latest piece, so a blank
                // line split across two reads is still found.
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd == std::string::npos) continue;
                parseHead(data.substr(0, headerEnd), out);
                auto it = out.headers.find("content-length");
                // No Content-Length header counts as no body, which is how a plain GET ends right
                // after its head.
                contentLength = it == out.headers.end() ? 0 : std::stoul(it->second);
            }
            // The 4 is the blank line's own bytes. With the head ending at offset 60 and a length
            // of 7, the request is complete at 71 bytes.
            if (data.size() >= headerEnd + 4 + contentLength)
            {
                out.body = data.substr(headerEnd + 4, contentLength);
                return true;
            }
        }
    }

    // Takes the head without its closing blank line. For "GET /file.php?dir=bots HTTP/1.1" the
    // spaces are at 3 and 22, which gives the method "GET" and a path of 18 characters, query
    // included.
    static void parseHead(const std::string& head, RawRequest& out)
    {
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t s1 = first.find(' ');
        size_t s2 = first.find(' ', s1 + 1);
        out.method = first.substr(0, s1);
        out.path = first.substr(s1 + 1, s2 - s1 - 1);
        // A head with just the request line has no line end; starting at its full size skips the
        // header loop.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size())
        {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string name = line.substr(0, colon);
                // Header names are case-insensitive in HTTP, so one spelling is enough for
                // lookups. The cast to unsigned char is needed because tolower is undefined for
                // negative values.
                for (char& ch : name)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                size_t v = line.find_first_not_of(' ', colon + 1);
                // A value of nothing but spaces is stored as empty, and a repeated header keeps
                // its last value.
                out.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = end + 2;
        }
    }

    // The handler runs on the server thread, so whatever a test captures in it must be usable from
    // there and outlive the server.
    Handler _handler;
    int _listen = -1;
    int _port = 0;
    // Atomic because the destructor sets it on the test's thread while the server thread reads it.
    std::atomic<bool> _stop{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<RawRequest> _requests;
};

// Makes a request without a callback, for tests that call perform directly and read the returned
// response.
HttpRequest post(const std::string& url, const std::string& data)
{
    HttpRequest r;
    r.setUrl(url);
    r.setRequestType(HttpRequest::Type::POST);
    r.setRequestData(data);
    return r;
}

} // namespace

TEST(HttpCurlTest, PostsAFormAndReadsTheAnswer)
{
    LoopbackServer server([](const RawRequest&, int)
                          { return LoopbackServer::reply(200, "{\"result\":\"ok\"}"); });
    CurlTransport transport;
    // The %26 must arrive as written. Decoding or encoding it again on the way would change the
    // form's fields.
    HttpResponse response = transport.perform(post(server.url("/login.php"), "client_id=a%26b&nickname=x"));
    EXPECT_FALSE(response.isTransportFailed()) << response.getErrorBuffer();
    EXPECT_EQ(response.getResponseCode(), 200);
    EXPECT_EQ(response.getResponseDataString(), "{\"result\":\"ok\"}");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/login.php");
    EXPECT_EQ(seen[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body, "client_id=a%26b&nickname=x");
    // A client that sends an Expect header may pause for an interim reply, and this server sends
    // only final ones.
    EXPECT_EQ(seen[0].headers.count("expect"), 0u);
}

TEST(HttpCurlTest, HeadersGetAndEmptyPosts)
{
    // Three connections match the three requests below, so the server thread can end by itself
    // after the last one.
    LoopbackServer server([](const RawRequest&, int) { return LoopbackServer::reply(200, "ok"); }, 3);
    CurlTransport transport;

    HttpRequest own = post(server.url("/json"), "{}");
    own.setHeaders({"Content-Type: application/json", "X-Game: td"});
    EXPECT_EQ(transport.perform(own).getResponseCode(), 200);

    HttpRequest get;
    get.setUrl(server.url("/file.php?dir=bots"));
    get.setRequestType(HttpRequest::Type::GET);
    EXPECT_EQ(transport.perform(get).getResponseCode(), 200);

    // An empty POST must not wait for a body from anywhere else.
    EXPECT_EQ(transport.perform(post(server.url("/empty"), "")).getResponseCode(), 200);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].headers["content-type"], "application/json");
    EXPECT_EQ(seen[0].headers["x-game"], "td");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].path, "/file.php?dir=bots");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[2].method, "POST");
    // The zero length is sent explicitly, which tells the server that the body is complete without
    // waiting for more.
    EXPECT_EQ(seen[2].headers["content-length"], "0");
}

TEST(HttpCurlTest, ErrorStatusKeepsTheBody)
{
    LoopbackServer server([](const RawRequest&, int) { return LoopbackServer::reply(500, "oops"); });
    HttpResponse response = CurlTransport().perform(post(server.url("/statistic.php"), "a=1"));
    // The status belongs to HTTP and not to the transport: a 500 is a finished exchange, so it has
    // a code and a readable body.
    EXPECT_FALSE(response.isTransportFailed());
    EXPECT_EQ(response.getResponseCode(), 500);
    EXPECT_EQ(response.getResponseDataString(), "oops");
}

TEST(HttpCurlTest, ARefusedConnectionIsATransportFailure)
{
    // Take a free loopback port and close it again, so nobody listens there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port was bound but never listened on, and is closed by now, so the system refuses the
    // connection at once.
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/login.php";
    HttpResponse response = CurlTransport().perform(post(url, "a=1"));
    EXPECT_TRUE(response.isTransportFailed());
    EXPECT_FALSE(response.getErrorBuffer().empty());
    EXPECT_TRUE(response.getResponseData().empty());
}

TEST(HttpCurlTest, RedirectsStayWithinTheScheme)
{
    LoopbackServer server(
        [](const RawRequest& r, int port)
        {
            // The first request uses two connections, /old and then /new. The second gets an FTP
            // target that must not be followed, so it uses one, which makes the three the server
            // allows.
            if (r.path == "/old") return LoopbackServer::reply(302, "", "Location: /new\r\n");
            if (r.path == "/elsewhere")
                return LoopbackServer::reply(302, "",
                                             "Location: ftp://127.0.0.1:" + std::to_string(port) + "/x\r\n");
            return LoopbackServer::reply(200, "moved here");
        },
        3);
    CurlTransport transport;
    HttpResponse followed = transport.perform(post(server.url("/old"), "a=1"));
    EXPECT_EQ(followed.getResponseCode(), 200) << followed.getErrorBuffer();
    EXPECT_EQ(followed.getResponseDataString(), "moved here");

    HttpResponse refused = transport.perform(post(server.url("/elsewhere"), "a=1"));
    // The refused redirect counts as a transport failure, not as a 302 answer for the caller to
    // interpret.
    EXPECT_TRUE(refused.isTransportFailed());
    EXPECT_TRUE(refused.getResponseData().empty());

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].path, "/new");
    EXPECT_EQ(seen[2].path, "/elsewhere");
}

TEST(HttpCurlTest, AnOversizedAnswerIsDropped)
{
    LoopbackServer server([](const RawRequest&, int)
                          { return LoopbackServer::reply(200, std::string(5000, 'x')); });
    CurlTransport::Options options;
    // The body is 5000 bytes against a limit of 1000. The whole answer is given up; the part that
    // fitted is not handed over as if it were complete.
    options.maxResponseBytes = 1000;
    HttpResponse response = CurlTransport(options).perform(post(server.url("/synchronize.php"), "a=1"));
    EXPECT_TRUE(response.isTransportFailed());
    EXPECT_NE(response.getErrorBuffer().find("larger than 1000"), std::string::npos)
        << response.getErrorBuffer();
    EXPECT_TRUE(response.getResponseData().empty());
}

TEST(HttpCurlTest, OtherSchemesAreRefusedWithoutATransfer)
{
    // The last entry has no scheme at all and is refused like the foreign ones, so a caller must
    // write http or https out in full.
    for (const char* url : {"ftp://127.0.0.1/x", "file://localhost/none", "127.0.0.1/x"})
    {
        HttpResponse response = CurlTransport().perform(post(url, ""));
        EXPECT_TRUE(response.isTransportFailed()) << url;
        EXPECT_NE(response.getErrorBuffer().find("scheme"), std::string::npos) << url;
    }
}

TEST(HttpCurlTest, TheClientDeliversCurlAnswersOnTheMainThread)
{
    // There is no fixture here, so the test names its own thread as the main one before anything
    // is put in the queue.
    eng::MainQueue::setMainThread();
    LoopbackServer server([](const RawRequest& r, int)
                          { return LoopbackServer::reply(200, "echo " + r.body); });
    HttpClient* client = HttpClient::getInstance();
    client->setTransport(std::make_shared<CurlTransport>());
    Seen seen;
    client->send(makeRequest(server.url("/loadingreport.php"), "loading_percent=101", &seen));
    ASSERT_TRUE(client->waitForIdle());
    eng::MainQueue::runPending();
    ASSERT_TRUE(seen.called);
    EXPECT_TRUE(seen.succeed) << seen.error;
    EXPECT_EQ(seen.body, "echo loading_percent=101");
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    // Puts the shared client back on its default transport for the tests that follow.
    client->setTransport(nullptr);
}
