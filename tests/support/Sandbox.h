#pragma once
// One test's world, set up and reset the same way in every test program: the engine as a fresh process has it
// (no scenes, no scheduled entries, time scale 1, empty caches, no touches, no message boxes, the monotonic
// clock pinned, the
// file utilities with a fresh writable folder and no resource root of the test's yet), the framework's and
// the game's singletons back in their start state (configuration restored to what it was, no macros, no test
// mode, empty user data and counters, no unit definitions, no heroes on the level) and the 48-bit generator
// seeded. What a test changes through the sandbox is undone when it goes; the reset runs again then.
//
// A program links only its own layer: the engine tests get the engine part, the framework tests the framework
// singletons too, the game, screen and render tests everything (TD_SANDBOX_LEVEL, set by the build).

#include "support/TestSupport.h"

#include "engine/Types.h"

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng
{
class Scene;
}

namespace testsupport
{

class Sandbox
{
public:
    static constexpr long kSeed = 20240601;
    static constexpr double kMonotonicSeconds = 100.0;
    static constexpr float kFrame = 1.f / 60.f;

    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // ---- Files. The resource root first, further roots behind it (the shipped content, the build's
    // placeholder art ...); the search paths are relative to the roots, or absolute folders (scratch.dir()).
    void resources(const std::string& root, const std::vector<std::string>& moreRoots = {});
    void addResources(const std::string& root);
    // The build's generated placeholder art, when the program knows it, behind the roots so far.
    void addGeneratedArt();
    void searchPaths(const std::vector<std::string>& paths);
    // A file below the scratch folder; returns the relative name.
    std::string write(const std::string& relative, const std::string& text);
    // A one-colour PNG below the scratch folder; returns the relative name.
    std::string png(const std::string& relative, int width, int height,
                    eng::Color4B fill = eng::Color4B::WHITE);

    // ---- Clocks and randomness.
    // The wall clock stands at `now`, in a zone `utcOffset` seconds east of UTC.
    void pinWallClock(std::time_t now, long utcOffset = 0);
    void seed(long value);

    // ---- The view: a headless one of `frame` pixels (when the director has none) with the design size.
    void headlessView(const eng::Size& design, const eng::Size& frame = eng::Size(1366.f, 768.f));

    // ---- Framework (every program but the engine's).
    // A configuration value for this test; every value is back as it was afterwards.
    void config(const std::string& key, const std::string& value);
    void configs(const std::vector<std::pair<std::string, std::string>>& values);
    // Drops every configuration value for this test (restored afterwards as well).
    void clearConfig();
    void macro(const std::string& key, const std::string& value);
    // The design size the loader sees (restored afterwards).
    void designResolution(const eng::Size& size);

    // ---- Game tables (game, screen and render programs): the tower table, the achievements and the hero
    // table read again from the resources in place.
    void loadTables();

    // Ends every scene now (the sandbox does it when it goes): for a test whose services or callbacks reach
    // into the test itself, which is gone by then.
    static void endScenes();

    // ---- Stepping the director in fixed frames of 1/60 s.
    static eng::Scene* run(eng::Scene* scene);
    static void step(int frames = 1);
    static void stepSeconds(float seconds);
    // Steps until the condition holds or the frame budget is spent; whether it holds.
    static bool stepUntil(const std::function<bool()>& condition, int maxFrames);

    TempDir scratch;
    TempDir writable;

private:
    void reset();

    std::map<std::string, std::string> _config;
    bool _configSaved = false;
    bool _resolutionSet = false;
    std::function<eng::Size()> _previousResolution;
    bool _decodePixels = false;
};

} // namespace testsupport
