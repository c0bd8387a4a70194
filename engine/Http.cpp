/*
 * Runs HTTP requests on a small set of worker threads and posts each answer to the main queue,
 * where the request's callback is called. send() pairs a copy of the request with the transport
 * installed at that moment; a worker takes the pair, performs it without holding the lock and
 * passes the result to deliver(). One mutex guards the client's queue, counters and stop flag, and
 * one condition variable serves both workers and waiting callers. Two transports sit behind the
 * same interface: one transfers through libcurl, the other plays back scripted answers and can
 * keep requests waiting.
 */
#include "engine/Http.h"

#include "engine/Diagnostics.h"
#include "engine/MainQueue.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace eng
{

// ---- HttpClient

struct HttpClient::State
{
    // Keeps the transport chosen at send time, so setTransport() affects later sends only and a
    // replaced transport lives until its last job is done.
    struct Job
    {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<HttpTransport> transport;
    };

    std::mutex mutex;
    // Signalled for new jobs, finished jobs and stopping alike. Notifiers use notify_all, because
    // a single wake-up could land on a waitForIdle() caller instead of a worker.
    std::condition_variable changed;
    std::shared_ptr<HttpTransport> transport;
    std::deque<Job> jobs;
    std::vector<std::thread> workers;
    // One entry per job, so a transport busy on three workers is listed three times. shutdown()
    // cancels through this list, which also reaches transports already replaced.
    std::vector<std::shared_ptr<HttpTransport>> running; // transports of jobs being performed
    // Workers not performing a job, including ones just created that have not reached their wait
    // yet.
    size_t idleWorkers = 0;
    // Raised in send() and lowered after deliver(), so zero means that the answers are posted, not
    // that their callbacks have run.
    size_t inFlight = 0;
    bool stopping = false;
};

namespace
{

// Turns whatever a transport throws into a transport failure, since an exception leaving a
// worker's thread function would end the process. An empty URL fails without reaching the
// transport.
HttpResponse runJob(const HttpRequest& request, HttpTransport& transport)
{
    HttpResponse response;
    if (request.getUrl().empty())
    {
        response.setTransportError("empty URL");
        return response;
    }
    try
    {
        response = transport.perform(request);
    }
    catch (const std::exception& e)
    {
        response = HttpResponse();
        response.setTransportError(std::string("transport error: ") + e.what());
    }
    catch (...)
    {
        response = HttpResponse();
        response.setTransportError("transport error");
    }
    return response;
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    // Never destroyed: workers may be mid-transfer while static objects are torn down at exit.
    static HttpClient* instance = new HttpClient();
    return instance;
}

HttpClient::HttpClient() : _state(std::make_shared<State>())
{
    _state->transport = std::make_shared<CurlTransport>();
}

void HttpClient::setTransport(std::shared_ptr<HttpTransport> transport)
{
    if (!transport) transport = std::make_shared<CurlTransport>();
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->transport = std::move(transport);
}

std::shared_ptr<HttpTransport> HttpClient::getTransport() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->transport;
}

size_t HttpClient::inFlightCount() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->inFlight;
}

// With maxInFlight 1 and three requests under way, this returns true once two of them have been
// delivered.
bool HttpClient::waitForIdle(size_t maxInFlight, double limitSeconds) const
{
    std::unique_lock<std::mutex> lock(_state->mutex);
    return _state->changed.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                                    [&] { return _state->inFlight <= maxInFlight; });
}

void HttpClient::send(const HttpRequest& request)
{
    // Shared ownership lets the copy outlive this call, passing from the queue to the worker and
    // on to the posted callback.
    auto copy = std::make_shared<HttpRequest>(request);
    std::lock_guard<std::mutex> lock(_state->mutex);
    if (_state->stopping)
    {
        HttpResponse response;
        response.setTransportError("client shut down");
        ++_state->inFlight;
        deliver(std::move(copy), std::move(response));
        --_state->inFlight;
        _state->changed.notify_all();
        return;
    }
    ++_state->inFlight;
    _state->jobs.push_back({std::move(copy), _state->transport});
    // Starts a worker only when the queue is longer than the number of free workers. The first
    // send sees 1 job > 0 idle and starts one; a second send before that worker wakes sees 2 > 1
    // and starts another. At kMaxWorkers the job waits for a worker to finish.
    if (_state->jobs.size() > _state->idleWorkers && _state->workers.size() < kMaxWorkers)
    {
        // Counted here and not by the new thread, so a send that comes before the thread runs does
        // not take it for missing.
        ++_state->idleWorkers;
        _state->workers.emplace_back([this] { workerLoop(); });
    }
    _state->changed.notify_all();
}

void HttpClient::workerLoop()
{
    State& s = *_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;)
    {
        s.changed.wait(lock, [&] { return s.stopping || !s.jobs.empty(); });
        // Checked before taking a job, so a worker woken by shutdown() leaves even if the wake-up
        // was meant for new work.
        if (s.stopping) break;
        State::Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        --s.idleWorkers;
        // Listed before the mutex is released, so shutdown() finds the transport of each job that
        // has left the queue.
        s.running.push_back(job.transport);
        lock.unlock();

        HttpResponse response = runJob(*job.request, *job.transport);
        deliver(job.request, std::move(response));

        lock.lock();
        // Removes a single entry, as other workers may still be running jobs on the same
        // transport.
        auto it = std::find(s.running.begin(), s.running.end(), job.transport);
        if (it != s.running.end()) s.running.erase(it);
        --s.inFlight;
        ++s.idleWorkers;
        s.changed.notify_all();
    }
    --s.idleWorkers;
}

// Settles the answer's final state, then posts the callback. Workers call it without the mutex;
// send() and shutdown() call it while holding the mutex.
void HttpClient::deliver(std::shared_ptr<HttpRequest> request, HttpResponse response)
{
    // Taken before the request is moved into the lambda below, which then keeps it alive while the
    // callback uses this raw pointer.
    response._request = request.get();
    if (response._transportFailed)
    {
        // Clears anything the transport stored before failing, so a failure shows the callback
        // code 0 and no data.
        response._succeed = false;
        response._code = 0;
        response._data.clear();
        if (response._error.empty()) response._error = "transport failed";
        MainQueue::logf("HttpClient: request to [%s] failed: %s", request->getUrl().c_str(),
                        response._error.c_str());
    }
    else
    {
        // 204 succeeds; 301 and 404 do not, but they keep their body and get a text such as "HTTP
        // status 404" if the transport left none.
        response._succeed = response._code >= 200 && response._code < 300;
        if (!response._succeed && response._error.empty())
            response._error = "HTTP status " + std::to_string(response._code);
    }
    MainQueue::post(
        [this, request = std::move(request), response = std::move(response)]() mutable
        {
            if (const HttpRequest::Callback& callback = request->getResponseCallback())
                callback(this, &response);
        });
}

// Must not run on a worker thread, because a thread cannot join itself. Sends made while it waits
// are answered with a failure at once.
void HttpClient::shutdown()
{
    State& s = *_state;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
        for (auto& transport : s.running)
            transport->cancelAll();
        // Jobs that no worker has taken still get an answer, so each callback is posted and the
        // in-flight count comes down.
        while (!s.jobs.empty())
        {
            State::Job job = std::move(s.jobs.front());
            s.jobs.pop_front();
            HttpResponse response;
            response.setTransportError("client shut down");
            deliver(std::move(job.request), std::move(response));
            --s.inFlight;
        }
        // Moving the threads out lets the join below run without the mutex, which workers need in
        // order to finish, and makes later sends count workers from zero.
        workers.swap(s.workers);
        s.changed.notify_all();
    }
    // Workers finish the transfer they are in (cancelled above) before they see the stop.
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The joined workers have all left their loops, so new requests can be queued again.
    s.stopping = false;
    s.idleWorkers = 0;
    s.changed.notify_all();
}

// ---- CurlTransport

namespace
{

struct Sink
{
    std::vector<char> data;
    size_t limit = 0;
    bool overflow = false;
};

size_t writeToSink(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    Sink* sink = static_cast<Sink*>(userdata);
    size_t n = size * nmemb;
    // An answer of exactly the limit is accepted. With a limit of 1000 and 900 bytes stored, a
    // block of 100 fits and one of 101 ends the transfer.
    if (sink->data.size() + n > sink->limit)
    {
        sink->overflow = true;
        return 0; // makes libcurl stop with a write error
    }
    sink->data.insert(sink->data.end(), ptr, ptr + n);
    return n;
}

// Remembers the transport's generation at the start of a transfer; a later cancelAll() changes the
// counter, so the two no longer match.
struct CancelCheck
{
    const std::atomic<unsigned>* generation;
    unsigned startedAt;
    bool cancelled = false;
};

int checkCancel(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    CancelCheck* check = static_cast<CancelCheck*>(userdata);
    if (check->generation->load() != check->startedAt)
    {
        check->cancelled = true;
        // A non-zero result makes libcurl abort the transfer.
        return 1;
    }
    return 0;
}

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because tolower() is undefined for negative values other
    // than EOF, which bytes above 127 can be in a plain char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string schemeOf(const std::string& url)
{
    size_t colon = url.find("://");
    return colon == std::string::npos ? std::string() : lower(url.substr(0, colon));
}

std::string noProxyList()
{
    std::string list = "127.0.0.1,localhost,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* value = std::getenv(name); value && *value) return std::string(value) + "," + list;
    return list;
}

// Transports may be created on several threads, and call_once makes the later ones wait until
// libcurl is set up.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlTransport::CurlTransport() : CurlTransport(Options()) {}

CurlTransport::CurlTransport(const Options& options) : _options(options)
{
    globalInit();
}

// Uses a fresh handle for each call, so concurrent calls share only the options and the generation
// counter.
HttpResponse CurlTransport::perform(const HttpRequest& request)
{
    HttpResponse response;
    const std::string& url = request.getUrl();
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https")
    {
        response.setTransportError("unsupported URL scheme in [" + url + "]");
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        response.setTransportError("cannot create a transfer");
        return response;
    }

    char errorText[CURL_ERROR_SIZE] = {0};
    Sink sink;
    sink.limit = _options.maxResponseBytes;
    CancelCheck cancel{&_generation, _generation.load()};
    const std::string noProxy = noProxyList();

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, _options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, _options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // With maxRedirects 0 a 3xx answer is returned as it is, and deliver() marks it as not
    // succeeded.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, _options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, _options.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only when this is 0, so cancelling depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancel);

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    for (const std::string& header : request.getHeaders())
    {
        // A prefix test without regard to case, so "content-type: text/plain" also suppresses the
        // default added below.
        if (lower(header).rfind("content-type:", 0) == 0) hasContentType = true;
        headers = curl_slist_append(headers, header.c_str());
    }
    // No "100 continue" round trip before the body.
    headers = curl_slist_append(headers, "Expect:");

    const std::vector<char>& data = request.getRequestData();
    if (request.getRequestType() == HttpRequest::Type::POST)
    {
        if (!data.empty() && !hasContentType)
            headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. libcurl does not copy the body, so
        // the request must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        // Without a body pointer libcurl would read the body from stdin.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data.empty() ? "" : data.data());
    }
    else
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(curl);
    // A finished transfer with any status, 404 included, is CURLE_OK. For the rest, the overflow
    // and cancel flags are checked first, as libcurl would report them only as a write error or an
    // aborted callback.
    if (rc == CURLE_OK)
    {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        response.setResponseCode(code);
        response.setResponseData(std::move(sink.data));
    }
    else if (sink.overflow)
        response.setTransportError("answer larger than " + std::to_string(_options.maxResponseBytes) +
                                   " bytes");
    else if (cancel.cancelled)
        response.setTransportError("cancelled");
    else
        response.setTransportError(errorText[0] ? std::string(errorText)
                                                : std::string(curl_easy_strerror(rc)));

    // libcurl uses the list without copying it, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

// ---- FakeHttpTransport

struct FakeHttpTransport::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Answer> standing;
    std::map<std::string, std::deque<Answer>> queued;
    // Only the presence of a key counts: perform() never looks at the value.
    std::map<std::string, bool> held;
    std::vector<HttpRequest> requests;
    // Raised by cancelAll(); a waiting perform() compares it with the value it saw on entry.
    unsigned generation = 0;
};

FakeHttpTransport::FakeHttpTransport() : _state(std::make_unique<State>()) {}
FakeHttpTransport::~FakeHttpTransport() = default;

void FakeHttpTransport::setAnswer(const std::string& url, long code, const std::string& body)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->standing[url] = Answer{code, body, {}};
}

void FakeHttpTransport::setFailure(const std::string& url, const std::string& error)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Shares the map with setAnswer(), so the later call for a URL wins. An empty error is
    // replaced because perform() recognises a failure by its non-empty text.
    _state->standing[url] = Answer{0, {}, error.empty() ? std::string("failure") : error};
}

void FakeHttpTransport::queueAnswer(const std::string& url, long code, const std::string& body)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->queued[url].push_back(Answer{code, body, {}});
}

void FakeHttpTransport::hold(const std::string& url)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->held[url] = true;
}

void FakeHttpTransport::release(const std::string& url)
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->held.erase(url);
    _state->changed.notify_all();
}

std::vector<HttpRequest> FakeHttpTransport::requests() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->requests;
}

size_t FakeHttpTransport::requestCount() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->requests.size();
}

bool FakeHttpTransport::waitForRequests(size_t n, double limitSeconds) const
{
    std::unique_lock<std::mutex> lock(_state->mutex);
    return _state->changed.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                                    [&] { return _state->requests.size() >= n; });
}

void FakeHttpTransport::cancelAll()
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    ++_state->generation;
    _state->changed.notify_all();
}

// Records the request, waits while its URL is held, then picks a queued answer, the standing one
// or a failure, in that order.
HttpResponse FakeHttpTransport::perform(const HttpRequest& request)
{
    HttpResponse response;
    const std::string& url = request.getUrl();
    std::unique_lock<std::mutex> lock(_state->mutex);
    // Recorded before the wait, so waitForRequests() can see a request that is still held.
    _state->requests.push_back(request);
    _state->changed.notify_all();
    const unsigned generation = _state->generation;
    // Waiting releases the mutex, so release(), cancelAll() and other requests can proceed. A URL
    // that is not held passes straight through.
    _state->changed.wait(lock,
                         [&] { return _state->held.count(url) == 0 || _state->generation != generation; });
    if (_state->generation != generation)
    {
        response.setTransportError("cancelled");
        return response;
    }
    Answer answer;
    auto queued = _state->queued.find(url);
    if (queued != _state->queued.end() && !queued->second.empty())
    {
        answer = std::move(queued->second.front());
        // Each queued answer serves one request: with 500 queued and 200 standing, the first
        // request gets 500 and the next 200.
        queued->second.pop_front();
    }
    else if (auto standing = _state->standing.find(url); standing != _state->standing.end())
        answer = standing->second;
    else
        answer.transportError = "no scripted answer for [" + url + "]";

    if (!answer.transportError.empty())
        response.setTransportError(answer.transportError);
    else
    {
        response.setResponseCode(answer.code);
        response.setResponseData(answer.body);
    }
    return response;
}

} // namespace eng
