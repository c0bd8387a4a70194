// tdgame: the game. Runs the start-up sequence against a resource root and drives the director.

#include "app/ApplicationShell.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

struct Options
{
    bool headless = false;
    long frames = -1;
    std::string resources = TD_DEFAULT_CONTENT_DIR;
    std::string writable;
    std::optional<long> seed;
};

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: tdgame [--headless] [--frames N] [--resources DIR] [--writable DIR] [--seed S]\n"
                 "  --headless       run without a window\n"
                 "  --frames N       run N fixed steps of 1/60 s, then quit with status 0\n"
                 "  --resources DIR  resource root (default: the repository's content/)\n"
                 "  --writable DIR   where the user data file and the saved state go\n"
                 "                   (default: $XDG_DATA_HOME/towerdefense or ~/.local/share/towerdefense)\n"
                 "  --seed S         seed the game's random generator with S instead of the clock\n");
}

bool parseLong(const char* text, long& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text)
        return false;
    out = v;
    return true;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "tdgame: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--frames")
        {
            const char* v = value("--frames");
            if (!v || !parseLong(v, o.frames) || o.frames < 0)
            {
                std::fprintf(stderr, "tdgame: --frames takes a whole number of steps\n");
                return false;
            }
        }
        else if (a == "--resources")
        {
            const char* v = value("--resources");
            if (!v)
                return false;
            o.resources = v;
        }
        else if (a == "--writable")
        {
            const char* v = value("--writable");
            if (!v)
                return false;
            o.writable = v;
        }
        else if (a == "--seed")
        {
            const char* v = value("--seed");
            long s = 0;
            if (!v || !parseLong(v, s))
            {
                std::fprintf(stderr, "tdgame: --seed takes a whole number\n");
                return false;
            }
            o.seed = s;
        }
        else if (a == "--help" || a == "-h")
        {
            usage(stdout);
            std::exit(0);
        }
        else
        {
            std::fprintf(stderr, "tdgame: unknown option %s\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    return true;
}

std::string defaultWritable()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/towerdefense";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/towerdefense";
    return "towerdefense-data";
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    if (!std::filesystem::is_directory(o.resources))
    {
        std::fprintf(stderr, "tdgame: resource folder %s does not exist\n", o.resources.c_str());
        return 2;
    }
    if (o.writable.empty())
        o.writable = defaultWritable();
    std::error_code ec;
    std::filesystem::create_directories(o.writable, ec);
    if (!std::filesystem::is_directory(o.writable))
    {
        std::fprintf(stderr, "tdgame: cannot create the writable folder %s\n", o.writable.c_str());
        return 2;
    }
    if (!o.headless)
    {
        std::fprintf(stderr, "tdgame: this build has no window back end yet; running headless "
                             "(pass --headless to silence this)\n");
        o.headless = true;
    }

    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(std::filesystem::absolute(o.resources).string());
    files->setWritablePath(std::filesystem::absolute(o.writable).string());

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    ApplicationShell shell;
    if (!shell.applicationDidFinishLaunching(o.seed))
    {
        std::fprintf(stderr, "tdgame: start-up failed\n");
        return 1;
    }

    auto* director = eng::Director::getInstance();
    const float dt = static_cast<float>(director->getAnimationInterval());
    long frame = 0;
    auto next = std::chrono::steady_clock::now();
    while (!g_stop && !director->isEndRequested() && (o.frames < 0 || frame < o.frames))
    {
        director->mainLoopStep(dt);
        ++frame;
        if (o.frames < 0)
        {
            // Real time when running without a frame budget.
            next += std::chrono::microseconds(static_cast<long>(dt * 1e6f));
            std::this_thread::sleep_until(next);
        }
    }
    eng::Scene* scene = director->getRunningScene();
    std::printf("tdgame: ran %ld frames (%llu steps) headless; running scene has %zu nodes at top level\n",
                frame, director->getTotalSteps(), scene ? scene->getChildrenCount() : size_t(0));
    return 0;
}
