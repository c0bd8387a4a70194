/*
 * Sets up one game process for the fuzz targets and plays the arena server for them. start() makes
 * two temporary folders, points the engine at them and may run the game's start-up. A target then
 * writes its input with put() or hands it to the Server, whose answers sit in one shared transport
 * behind a mutex. pumpNetwork() and step() drive the game on, and resetScene() empties it before
 * the next input.
 */
#include "FuzzSupport.h"

#include "app/ApplicationShell.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Http.h"
#include "engine/MainQueue.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace fuzz
{

namespace
{
std::string g_scratch;
std::string g_writable;
bool g_started = false;

// mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string:
// "root" gives a folder named tdfuzz-root- plus six characters.
std::string makeFolder(const char* what)
{
    std::string pattern = (fs::temp_directory_path() / (std::string("tdfuzz-") + what + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
    {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern + "/";
}

void removeFolders()
{
    // The error_code overloads keep a failed removal from throwing while the process exits.
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
    if (!g_writable.empty()) fs::remove_all(g_writable, ec);
}
} // namespace

void start(bool shell)
{
    // The first call decides: start(true) after start(false) returns here and runs no start-up.
    if (g_started) return;
    g_started = true;
    g_scratch = makeFolder("root");
    g_writable = makeFolder("writable");
    // Registered after the two global strings were constructed, so at exit it runs before they are
    // destroyed.
    std::atexit(removeFolders);

    // Only errors reach the sink, and the sink drops them: formatting every warning would slow the runs down.
    // FUZZ_LOG=1 keeps the game's log on stderr, for looking at what one input does.
    if (std::getenv("FUZZ_LOG"))
        eng::setLogSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    else
    {
        eng::setLogThreshold(eng::LogLevel::error);
        eng::setLogSink([](const std::string&) {});
    }
    // Throwing unwinds out of the failed code to guarded() or network(), which tell an expected
    // end from a crash.
    eng::setAssertHandler(
        [](const char* condition, const char* function, const char*, int) {
            throw eng::FatalAssertion{condition, function};
        });

    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(g_scratch);
    files->addResourceRoot(TD_CONTENT_DIR);
    files->addResourceRoot(TD_GENERATED_CONTENT_DIR);
    files->setWritablePath(g_writable);

    if (shell)
    {
        ApplicationShell app;
        if (!app.applicationDidFinishLaunching(1))
        {
            std::fprintf(stderr, "fuzz: the game's start-up failed\n");
            std::abort();
        }
        // A step of zero length runs a frame without advancing game time; the reset then leaves an
        // empty director for the first input.
        eng::Director::getInstance()->mainLoopStep(0.f);
        resetScene();
    }
}

const std::string& scratch()
{
    return g_scratch;
}

const std::string& writable()
{
    return g_writable;
}

void put(const std::string& relative, const uint8_t* data, size_t size)
{
    const fs::path path = fs::path(g_scratch) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Truncating matters because targets reuse one name: a shorter input must not keep the tail of
    // a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void put(const std::string& relative, const std::string& text)
{
    put(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void remove(const std::string& relative)
{
    std::error_code ec;
    fs::remove(fs::path(g_scratch) / relative, ec);
}

namespace
{
constexpr const char* kServerURL = "http://arena.fuzz";

class AnswerTransport : public eng::HttpTransport
{
public:
    eng::HttpResponse perform(const eng::HttpRequest& request) override
    {
        const std::string& url = request.getUrl();
        const size_t slash = url.rfind('/');
        const std::string path = slash == std::string::npos ? url : url.substr(slash);
        eng::HttpResponse response;
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        auto it = bodies.find(path);
        response.setResponseCode(200);
        response.setResponseData(it != bodies.end() ? it->second : fallback);
        return response;
    }

    std::mutex mutex;
    std::map<std::string, std::string> bodies;
    std::string fallback;
    size_t count = 0;
};

// Null until installServer() fills it, and the Server methods dereference it, so installServer()
// has to come first.
std::shared_ptr<AnswerTransport>& transport()
{
    static std::shared_ptr<AnswerTransport> t;
    return t;
}
} // namespace

void Server::answer(const std::string& path, const std::string& body)
{
    std::lock_guard<std::mutex> lock(transport()->mutex);
    transport()->bodies[path] = body;
}

void Server::answerAll(const std::string& body)
{
    std::lock_guard<std::mutex> lock(transport()->mutex);
    // Drops the answers set for single paths, so answer() calls belong after this one, as in
    // prime().
    transport()->bodies.clear();
    transport()->fallback = body;
}

void Server::clear()
{
    answerAll(std::string());
}

size_t Server::requests() const
{
    std::lock_guard<std::mutex> lock(transport()->mutex);
    return transport()->count;
}

Server& installServer()
{
    static Server server;
    // Later calls skip the set-up and keep the bodies and the request count.
    if (!transport())
    {
        transport() = std::make_shared<AnswerTransport>();
        eng::HttpClient::getInstance()->setTransport(transport());
        Config::shared()->set("multiplayerServerURL", kServerURL);
    }
    return server;
}

void pumpNetwork(int rounds)
{
    auto* client = eng::HttpClient::getInstance();
    for (int i = 0; i < rounds; ++i)
    {
        client->waitForIdle(0, 10);
        // Both counts must be zero, since a delivered answer may send another request.
        if (eng::MainQueue::pendingCount() == 0 && client->inFlightCount() == 0) return;
        eng::MainQueue::runPending();
    }
}

void step(int n)
{
    auto* director = eng::Director::getInstance();
    const float dt = static_cast<float>(director->getAnimationInterval());
    for (int i = 0; i < n; ++i)
        director->mainLoopStep(dt);
}

void resetScene()
{
    auto* director = eng::Director::getInstance();
    director->reset();
    eng::PoolManager::drain();
    director->getScheduler()->unscheduleAll();
    // The bot script target raises the scale to 8, which would otherwise carry over into the next
    // input.
    director->getScheduler()->setTimeScale(1.f);
}

} // namespace fuzz
