#include "FuzzSupport.h"

#include "app/ApplicationShell.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace fuzz
{

namespace
{
std::string g_scratch;
std::string g_writable;
bool g_started = false;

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
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
    if (!g_writable.empty()) fs::remove_all(g_writable, ec);
}
} // namespace

void start(bool shell)
{
    if (g_started) return;
    g_started = true;
    g_scratch = makeFolder("root");
    g_writable = makeFolder("writable");
    std::atexit(removeFolders);

    // Only errors reach the sink, and the sink drops them: formatting every warning would slow the runs down.
    eng::setLogThreshold(eng::LogLevel::error);
    eng::setLogSink([](const std::string&) {});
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
    director->getScheduler()->setTimeScale(1.f);
}

} // namespace fuzz
