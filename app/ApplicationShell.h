#pragma once
// The application shell: the object the host creates at start and calls at launch, on going to the
// background and on returning. It owns no game state; it builds the game's services (AppServices) and hands
// them to the first scene.

#include "engine/Types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace eng
{
class GLView;
class Scene;
} // namespace eng
class AppServices;
enum class GameMode : int;

class ApplicationShell
{
public:
    // Game folder prefixed to the search paths; empty uses the built-in folder (also empty).
    static std::string gamePath;
    // When set, this device's own identifier is registered as a test device at launch.
    static bool isTestDevice;

    // Creates the window for createWindow when the engine has no view yet. The windowed host hands one in;
    // without it a headless view of the requested size is made.
    using ViewFactory =
        std::function<eng::GLView*(bool fullscreen, const eng::Size& windowSize, const std::string& title)>;

    explicit ApplicationShell(ViewFactory viewFactory = nullptr);
    ~ApplicationShell();

    // Launch: the whole start-up sequence. `seed` replaces the clock seed (tools and tests).
    bool applicationDidFinishLaunching(std::optional<long> seed = std::nullopt);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning() {}

    void configurePath();
    void applyConfigurations();
    void loadXmlValues();
    void linkPlugins();
    void checkIsPreviousVersionInstalled();

    // The scene launch ran first (tools that drive the director themselves may ignore it).
    eng::Scene* firstScene() const { return _firstScene; }
    // The game's services, handed to the first scene and passed on by every scene.
    const std::shared_ptr<AppServices>& services() const { return _services; }

    // Opens the battle of the level through the loading scene, over whatever runs now. False (logged) when
    // the loading scene cannot be made.
    bool openBattle(int levelIndex, GameMode mode);

private:
    ViewFactory _viewFactory;
    std::shared_ptr<AppServices> _services;
    eng::Scene* _firstScene = nullptr;
};

// Without a factory (or when it gives none) a headless view is made.
void createWindow(const ApplicationShell::ViewFactory& viewFactory = nullptr);
void setDesignResolution();
// Design size for a frame, by the "designresolution" rule; exposed for tests.
eng::Size designResolutionForFrame(const eng::Size& frame, const std::string& mode);
void registration();
// The mode a level is played in when none is asked for: normal when its file has normal waves, survival when
// it has only survival waves (a survival map opened in normal mode would start lost, with no lives).
GameMode firstModeWithWaves(int levelIndex);
