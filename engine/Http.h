#pragma once
// Asynchronous HTTP requests with answers delivered on the main thread.
//
// send() copies the request and hands it to a small pool of worker threads, which run the installed
// transport. Each answer goes through MainQueue, so callbacks run inside the main-loop step, in the order the
// answers arrived. The callback always gets a response: a transport failure gives succeed = false, code 0,
// empty data and an error text. succeed means the transport finished and the status is 2xx; a non-2xx answer
// keeps its body for the caller to inspect but does not succeed.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

class HttpClient;
class HttpResponse;

class HttpRequest
{
public:
    enum class Type
    {
        GET,
        POST,
    };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }
    void setRequestData(const char* data, size_t size) { _data.assign(data, data + size); }
    void setRequestData(const std::string& data) { _data.assign(data.begin(), data.end()); }
    const std::vector<char>& getRequestData() const { return _data; }
    std::string getRequestDataString() const { return std::string(_data.begin(), _data.end()); }
    // Extra header lines, "Name: value".
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }
    void setResponseCallback(Callback callback) { _callback = std::move(callback); }
    const Callback& getResponseCallback() const { return _callback; }

private:
    std::string _url;
    Type _type = Type::POST;
    std::vector<char> _data;
    std::vector<std::string> _headers;
    std::string _tag;
    Callback _callback;
};

class HttpResponse
{
public:
    HttpResponse() = default;
    explicit HttpResponse(const HttpRequest* request) : _request(request) {}

    // The client's copy of the request this answers (valid during the callback).
    const HttpRequest* getHttpRequest() const { return _request; }
    bool isSucceed() const { return _succeed; }
    long getResponseCode() const { return _code; }
    const std::vector<char>& getResponseData() const { return _data; }
    std::string getResponseDataString() const { return std::string(_data.begin(), _data.end()); }
    const std::string& getErrorBuffer() const { return _error; }
    bool isTransportFailed() const { return _transportFailed; }

    // Filled by transports. succeed is not theirs to set: the client derives it.
    void setResponseCode(long code) { _code = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setResponseData(const std::string& data) { _data.assign(data.begin(), data.end()); }
    void setTransportError(const std::string& error)
    {
        _transportFailed = true;
        _error = error;
    }

private:
    friend class HttpClient;
    const HttpRequest* _request = nullptr;
    bool _succeed = false;
    bool _transportFailed = false;
    long _code = 0;
    std::vector<char> _data;
    std::string _error;
};

// Performs one request, blocking, on a worker thread. Several workers may call perform() at once.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse perform(const HttpRequest& request) = 0;
    // Asks transfers under way to give up soon (client shutdown). Default: nothing to interrupt.
    virtual void cancelAll() {}
};

// libcurl. A POST with data is sent as "application/x-www-form-urlencoded" unless the request names its own
// Content-Type. Only http and https are spoken; redirects are followed (up to 5) only within the request's
// own scheme. Certificates are always checked. Loopback addresses never go through a proxy.
class CurlTransport : public HttpTransport
{
public:
    struct Options
    {
        long connectTimeoutMs = 10000;
        long totalTimeoutMs = 30000;
        long maxRedirects = 5;
        // A bigger answer is dropped as a transport failure.
        size_t maxResponseBytes = 1024 * 1024;
    };

    CurlTransport();
    explicit CurlTransport(const Options& options);
    HttpResponse perform(const HttpRequest& request) override;
    // Transfers under way at the call give up; later ones run normally.
    void cancelAll() override { ++_generation; }
    const Options& options() const { return _options; }

private:
    Options _options;
    std::atomic<unsigned> _generation{0};
};

// Scripted answers by URL, for tests. Thread-safe; answers on the worker that calls perform().
class FakeHttpTransport : public HttpTransport
{
public:
    struct Answer
    {
        long code = 200;
        std::string body;
        std::string transportError; // non-empty: the transport fails with this text
    };

    // The answer for every request to `url`.
    void setAnswer(const std::string& url, long code, const std::string& body);
    void setFailure(const std::string& url, const std::string& error);
    // One-shot answers, used in order before the standing one.
    void queueAnswer(const std::string& url, long code, const std::string& body);
    // A URL without any answer fails with "no scripted answer".

    // Requests to a held URL wait in perform() until release(url); cancelAll() makes waiting ones fail.
    void hold(const std::string& url);
    void release(const std::string& url);

    std::vector<HttpRequest> requests() const;
    size_t requestCount() const;
    // Blocks until at least n requests reached perform(); false if that did not happen within the limit.
    bool waitForRequests(size_t n, double limitSeconds = 10.0) const;

    HttpResponse perform(const HttpRequest& request) override;
    void cancelAll() override;

    FakeHttpTransport();
    ~FakeHttpTransport() override;

private:
    struct State;
    std::unique_ptr<State> _state;
};

class HttpClient
{
public:
    static HttpClient* getInstance();

    // Copies the request; the answer reaches its callback on the main thread.
    void send(const HttpRequest& request);

    // nullptr restores the libcurl transport. Requests already sent finish on the transport they started
    // with.
    void setTransport(std::shared_ptr<HttpTransport> transport);
    std::shared_ptr<HttpTransport> getTransport() const;

    // Requests sent but not yet handed to the main thread.
    size_t inFlightCount() const;
    // Blocks until at most maxInFlight requests remain un-handed (tests); false if the limit passed first.
    bool waitForIdle(size_t maxInFlight = 0, double limitSeconds = 30.0) const;

    // Cancels transfers under way, fails queued requests with "client shut down", stops the workers and waits
    // for them. The client starts workers again on the next send.
    void shutdown();

    static constexpr size_t kMaxWorkers = 4;

private:
    HttpClient();
    void workerLoop();
    void deliver(std::shared_ptr<HttpRequest> request, HttpResponse response);
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace eng
