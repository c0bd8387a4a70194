// tdgame: the game. Runs the start-up sequence against a resource root and drives the director: in a
// window when a display is there, headless otherwise (or with --headless).

#include "Script.h"
#include "Watch.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "app/ApplicationShell.h"
#include "app/HotReload.h"
#include "app/ReplaySession.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "ml/Config.h"

#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"

#ifdef TD_HAVE_WINDOW
#include "engine/Audio.h"
#include "engine/Texture2D.h"
#include "engine/render/SdlAudioBackend.h"
#include "engine/render/SdlGLView.h"
#include "engine/render/WindowHost.h"
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace
{

// Turns the command line into an Options value, prepares folders, window, replay, script and
// battle from it, then steps the director until something asks for the end. The order in main()
// matters: file roots are set before the shell launches, and battles are opened only after it.
// Then runWindowed() lets the window host drive the frames, or the loop at the end of main() steps
// the director itself, which is also the way out when the window cannot be drawn into. Both loops
// watch g_stop, the script and the battle watch, and finalStatus() turns the outcome into the exit
// status.
std::atomic<bool> g_stop{false};

void onSignal(int)
{
    // A signal handler may do very little, so it only stores the flag. The loops read it between
    // frames, which lets the frame in progress finish and main() unwind normally.
    g_stop = true;
}

// The defaults double as "not given" marks: -1, an empty string or an empty optional. main() tests
// for them later, so a new option needs a default that its accepted values cannot produce.
struct Options
{
    bool headless = false;
    // Negative means no budget. 0 is a real budget: the headless loop then runs no step at all,
    // since 0 < 0 is false.
    long frames = -1;
    std::string resources = TD_DEFAULT_CONTENT_DIR;
    // Empty until main() fills in defaultWritable(). With --replay it is replaced by a temporary
    // folder, even when --writable was given.
    std::string writable;
    // Optional rather than a marker number, since 0 and negative numbers are accepted as seeds
    // too.
    std::optional<long> seed;
    std::string screenshot;
    // A battle to open at once through the loading scene (-1: none) and its mode (1 normal, 2 hard, 3
    // survival).
    long level = -1;
    long mode = 0; // 0: the level's first mode with waves
    // Watch mode: the auto player plays the battle (of level 0 unless --level says otherwise).
    bool autoplay = false;
    float speed = 1.f;
    // Seconds of battle time after which the watched run ends; negative means no such limit, while
    // 0 is accepted as a limit.
    float battleTime = -1.f;
    // Replays: the battles played are recorded to `record`; or the battle of `replay` is shown, at
    // `replaySpeed` (none: the recorded speed).
    std::string record;
    std::string replay;
    std::optional<float> replaySpeed;
    // Content changes are taken as the files are saved (F5 takes them at any time).
    bool watch = false;
    bool verbose = false;
    // Input played into the game (Script.h) and the arena server to use instead of the configured one.
    std::string script;
    std::string arena;
};

// Printed to stdout when asked for with --help and to stderr after an unknown option.
void usage(FILE* out)
{
    std::fprintf(
        out, "usage: tdgame [--headless] [--frames N] [--resources DIR] [--writable DIR] [--seed S]\n"
             "              [--screenshot FILE] [--level N [--mode 1|2|3]]\n"
             "              [--autoplay [--speed X] [--battle-time SECONDS]] [--verbose]\n"
             "              [--script FILE] [--arena URL]\n"
             "  --headless         run without a window\n"
             "  --frames N         run N fixed steps of 1/60 s, then quit with status 0\n"
             "  --resources DIR    resource root (default: the repository's content/)\n"
             "  --writable DIR     where the user data file and the saved state go\n"
             "                     (default: $XDG_DATA_HOME/towerdefense or ~/.local/share/towerdefense)\n"
             "  --seed S           seed the game's random generator with S instead of the clock\n"
             "  --screenshot FILE  at the end, write the last frame as a PNG (also without a\n"
             "                     display: it is then drawn off-screen; SDL_VIDEODRIVER=offscreen\n"
             "                     runs the window itself off-screen)\n"
             "  --level N          open the battle of level N (first level 0) through the loading screen\n"
             "  --mode M           the battle's mode: 1 normal, 2 hard, 3 survival (default: normal,\n"
             "                     or survival for a map with only survival waves)\n"
             "  --autoplay         watch mode: the auto player plays the battle (of level 0 without\n"
             "                     --level) and leaves the result window up; headless without\n"
             "                     --frames, the run ends shortly after the result\n"
             "  --speed X          with --autoplay: the game's time scale while it plays (default 1;\n"
             "                     the game's fast-forward multiplies it)\n"
             "  --battle-time S    with --autoplay: end the run S seconds of battle time after the\n"
             "                     battle screen came up (the screenshot is then of that moment)\n"
             "  --record FILE      write each battle played to FILE as a replay (JSON lines) when it\n"
             "                     ends, is left or the game quits\n"
             "  --replay FILE      show the recorded battle (no input is taken by its board) and print\n"
             "                     its final state hash; refused when recorded against other content.\n"
             "                     The game plays on a temporary copy of no user data of yours\n"
             "  --replay-speed X   watch the replay at time scale X (default: as it was recorded)\n"
             "  --watch            reload the content as its files change (F5 reloads at any time)\n"
             "  --verbose          also print the game's debug lines (content errors and warnings are\n"
             "                     always printed)\n"
             "  --script FILE      play the input of FILE into the game (waits, presses of named\n"
             "                     buttons, taps, keys, screenshots); the run ends with it, with\n"
             "                     status 4 when something it waited for never came\n"
             "  --arena URL        the arena server (default: \"multiplayerServerURL\" of the\n"
             "                     configuration)\n");
}

// Takes the whole text or nothing: "1.5" gives 1.5, while "1.5x" leaves the end pointer on the x
// and is refused. out is written only on success, so a default in it survives a failure.
bool parseFloat(const char* text, float& out)
{
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // end == text catches the empty string, where nothing was read and *end is already the
    // terminator. The finite test refuses "nan", "inf" and numbers too large for a float, which
    // strtof returns as infinity.
    if (!end || *end != '\0' || end == text || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Same contract as parseFloat(), for decimal whole numbers: "12" is taken, "12a" and "" are not. A
// sign is accepted, so callers that need a range check it themselves.
bool parseLong(const char* text, long& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text) return false;
    out = v;
    return true;
}

// Fills o from left to right, so a repeated option keeps its last value. False means a message has
// been printed or the value was missing, and main() then quits with status 2; o may be partly
// filled by then.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        // Hands out the argument after the current one and moves i onto it, so the loop does not
        // read it as an option. For "--frames 120" with i at 1 it returns argv[2] and leaves i at
        // 2; the loop goes on at 3. Null when the arguments run out.
        auto value = [&](const char* name) -> const char*
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "tdgame: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--frames")
        {
            const char* v = value("--frames");
            // The null test has to come first, as the parser would read through the pointer.
            // Negative budgets are refused because -1 stands for "no budget".
            if (!v || !parseLong(v, o.frames) || o.frames < 0)
            {
                std::fprintf(stderr, "tdgame: --frames takes a whole number of steps\n");
                return false;
            }
        }
        else if (a == "--resources")
        {
            const char* v = value("--resources");
            if (!v) return false;
            o.resources = v;
        }
        else if (a == "--writable")
        {
            const char* v = value("--writable");
            if (!v) return false;
            o.writable = v;
        }
        else if (a == "--seed")
        {
            const char* v = value("--seed");
            long s = 0;
            // Parsed into a local first, so o.seed stays empty unless the whole number was read.
            if (!v || !parseLong(v, s))
            {
                std::fprintf(stderr, "tdgame: --seed takes a whole number\n");
                return false;
            }
            o.seed = s;
        }
        else if (a == "--screenshot")
        {
            const char* v = value("--screenshot");
            if (!v || !*v)
            {
                std::fprintf(stderr, "tdgame: --screenshot takes a file name\n");
                return false;
            }
            o.screenshot = v;
        }
        else if (a == "--level")
        {
            const char* v = value("--level");
            if (!v || !parseLong(v, o.level) || o.level < 0)
            {
                std::fprintf(stderr, "tdgame: --level takes a level index from 0\n");
                return false;
            }
        }
        else if (a == "--mode")
        {
            const char* v = value("--mode");
            // Only 1 to 3 pass, which keeps 0 free to mean that no mode was chosen; main() relies
            // on that when it picks one for the level.
            if (!v || !parseLong(v, o.mode) || o.mode < 1 || o.mode > 3)
            {
                std::fprintf(stderr, "tdgame: --mode takes 1 (normal), 2 (hard) or 3 (survival)\n");
                return false;
            }
        }
        else if (a == "--autoplay")
            o.autoplay = true;
        else if (a == "--speed")
        {
            const char* v = value("--speed");
            if (!v || !parseFloat(v, o.speed) || o.speed <= 0.f || o.speed > 64.f)
            {
                std::fprintf(stderr, "tdgame: --speed takes a time scale above 0 and up to 64\n");
                return false;
            }
        }
        else if (a == "--battle-time")
        {
            const char* v = value("--battle-time");
            if (!v || !parseFloat(v, o.battleTime) || o.battleTime < 0.f)
            {
                std::fprintf(stderr, "tdgame: --battle-time takes seconds from 0\n");
                return false;
            }
        }
        else if (a == "--record" || a == "--replay")
        {
            // Both options share this branch, so the name in the messages comes from the argument
            // itself, and the same test selects the field to fill.
            const char* v = value(a.c_str());
            if (!v || !*v)
            {
                std::fprintf(stderr, "tdgame: %s takes a file name\n", a.c_str());
                return false;
            }
            (a == "--record" ? o.record : o.replay) = v;
        }
        else if (a == "--replay-speed")
        {
            const char* v = value("--replay-speed");
            char* end = nullptr;
            const float speed = v ? std::strtof(v, &end) : 0.f;
            // Written as !(speed > 0) so that "nan" is refused too, since every comparison with it
            // is false; infinity falls to the upper limit. A missing value became 0 above. The
            // trailing text test refuses "2x", but 2 and 100 pass.
            if (!v || !end || *end != '\0' || !(speed > 0.f) || speed > 100.f)
            {
                std::fprintf(stderr, "tdgame: --replay-speed takes a time scale above 0, up to 100\n");
                return false;
            }
            o.replaySpeed = speed;
        }
        else if (a == "--watch")
            o.watch = true;
        else if (a == "--script")
        {
            const char* v = value("--script");
            if (!v || !*v) return false;
            o.script = v;
        }
        else if (a == "--arena")
        {
            const char* v = value("--arena");
            // Only the first four letters are compared, so https addresses pass as well. The rest
            // of the URL is not examined here.
            if (!v || std::strncmp(v, "http", 4) != 0)
            {
                std::fprintf(stderr, "tdgame: --arena takes a URL (http://HOST:PORT)\n");
                return false;
            }
            o.arena = v;
        }
        else if (a == "--help" || a == "-h")
        {
            usage(stdout);
            // Leaves at once with status 0, so options after --help are not looked at, while a bad
            // one before it has already failed the parse.
            std::exit(0);
        }
        else
        {
            std::fprintf(stderr, "tdgame: unknown option %s\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    // Recognised by value, not by presence: the check waits until all arguments are read, so
    // --autoplay may come before or after the options that need it.
    const bool watchOptions = o.speed != 1.f || o.battleTime >= 0.f;
    if (watchOptions && !o.autoplay)
    {
        std::fprintf(stderr, "tdgame: --speed and --battle-time go with --autoplay\n");
        return false;
    }
    // Done after the loop for the same reason. "--autoplay --level 3" keeps 3 in either order, and
    // --autoplay alone gets level 0.
    if (o.autoplay && o.level < 0) o.level = 0;
    return true;
}

// Picks the user data folder when --writable is absent. A variable that is set but empty counts as
// unset; XDG_DATA_HOME=/data gives /data/towerdefense. Without either variable the folder is
// relative to the working directory. Nothing is created here; main() does that.
std::string defaultWritable()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/towerdefense";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/towerdefense";
    return "towerdefense-data";
}

#ifdef TD_HAVE_WINDOW
// The game in a window until it ends, the window closes or the frame budget is spent. False when no window
// could be drawn into (the caller then runs headless).
bool runWindowed(ApplicationShell& shell, const Options& o, const BattleWatch* watch, InputScript* script)
{
    auto* director = eng::Director::getInstance();
    eng::GLView* glView = director->getOpenGLView();
    // Also guards the cast below: the view factory in main() makes SdlGLView objects, and a
    // headless view must not be treated as one.
    if (!glView || glView->isHeadless()) return false;
    auto* view = static_cast<eng::SdlGLView*>(glView);
    long frames = 0;
    // Starts true and is read only when a screenshot was asked for, in which case it has been
    // assigned by then.
    bool shot = true;
    {
        // The host works on the view, so it lives in this inner block and is gone before the
        // director is told to drop the view further down.
        eng::WindowHost host(view);
        if (!host.isReady())
        {
            std::fprintf(stderr, "tdgame: the window cannot be drawn into (%s)\n", host.getError().c_str());
            return false;
        }
        // The callbacks refer to shell, which belongs to main() and outlives this host.
        host.setCallbacks({[&shell] { shell.applicationDidEnterBackground(); },
                           [&shell] { shell.applicationWillEnterForeground(); }, nullptr});
        // A frame budget means steps, not seconds: one fixed step per frame however fast frames are drawn.
        host.setFixedStep(o.frames >= 0);
        // The host runs until the budget is spent, the window closes or this function returns
        // true.
        frames = host.run(o.frames,
                          [watch, script, director]
                          {
                              if (script)
                              {
                                  // The script advances by the director's fixed interval rather
                                  // than by measured time, so a wait in it covers the same number
                                  // of calls on a slow machine. Its end is tested right after the
                                  // step, so it takes effect without another call.
                                  script->step(static_cast<float>(director->getAnimationInterval()));
                                  if (script->finished() || script->failed()) return true;
                              }
                              return g_stop.load() || (watch && watch->wantsToEnd());
                          });
        // Has to happen while the host still exists. Only the result is kept; the message follows
        // once the window is closed.
        if (!o.screenshot.empty()) shot = host.writeScreenshot(o.screenshot);
        std::printf("tdgame: ran %ld frames (%llu steps) in a window (%s); %.1f frames per second, "
                    "%u draw calls in the last frame\n",
                    frames, director->getTotalSteps(), view->getContextDescription().c_str(),
                    static_cast<double>(host.getFps()), host.getLastDrawCalls());
    }
    // The window closes with its view; nothing draws any more.
    director->setOpenGLView(nullptr);
    if (!o.screenshot.empty())
    {
        if (shot)
            std::printf("tdgame: screenshot written to %s\n", o.screenshot.c_str());
        else
            std::fprintf(stderr, "tdgame: the screenshot %s could not be written\n", o.screenshot.c_str());
    }
    return true;
}
#endif

} // namespace

// Status 2 stands for unusable options, folders or script, 1 for a failure while starting or
// running, and 3 for an auto player whose battle never came up; a replay session can add its own.
// Locals are destroyed in reverse order and several hooks hold plain pointers or references to
// them, so the order of the declarations matters.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) return 2;
    // Set before any engine call, so that the threshold already applies to what start-up prints.
    eng::setLogThreshold(o.verbose ? eng::LogLevel::debug : eng::LogLevel::info);
    if (!std::filesystem::is_directory(o.resources))
    {
        std::fprintf(stderr, "tdgame: resource folder %s does not exist\n", o.resources.c_str());
        return 2;
    }
    // Leaves at most one of the two to create the session further down, where both would assign
    // the same pointer.
    if (!o.record.empty() && !o.replay.empty())
    {
        std::fprintf(stderr, "tdgame: --record and --replay do not go together\n");
        return 2;
    }
    // A replay plays on a fresh profile in a temporary folder: the battle's results are not the player's.
    std::string replayWritable;
    if (!o.replay.empty())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tdgame-replay-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so afterwards pattern
        // holds the name of the folder that was really made.
        if (!mkdtemp(pattern.data()))
        {
            std::fprintf(stderr, "tdgame: cannot make a temporary folder for the replay\n");
            return 1;
        }
        replayWritable = o.writable = pattern;
    }
    // Removes the temporary folder on every return from here on. It is declared before the session
    // and the shell, so it is destroyed after them and the folder is still there while they shut
    // down. With an empty path, as in a run without --replay, it does nothing.
    struct RemoveFolder
    {
        std::string path;
        ~RemoveFolder()
        {
            // The error code overload reports a failed removal through ec, as a destructor must
            // not let a filesystem exception out.
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } removeReplayWritable{replayWritable};
    if (o.writable.empty()) o.writable = defaultWritable();
    std::error_code ec;
    // The error is not looked at here; the directory test that follows decides, and it also covers
    // a path that exists but is a plain file.
    std::filesystem::create_directories(o.writable, ec);
    if (!std::filesystem::is_directory(o.writable))
    {
        std::fprintf(stderr, "tdgame: cannot create the writable folder %s\n", o.writable.c_str());
        return 2;
    }
    // Output and replay paths are tied to the working directory of this moment, so a later change
    // of directory cannot redirect them.
    if (!o.screenshot.empty()) o.screenshot = std::filesystem::absolute(o.screenshot).string();
    if (!o.record.empty()) o.record = std::filesystem::absolute(o.record).string();
    if (!o.replay.empty()) o.replay = std::filesystem::absolute(o.replay).string();
    bool windowed = false;
    if (!o.headless)
    {
#ifdef TD_HAVE_WINDOW
        std::string why;
        // SDL has to be up before the view factory opens a window. A failure is not fatal: why
        // goes into the message and the run continues headless.
        windowed = eng::initSdlVideo(&why);
        if (!windowed)
            std::fprintf(stderr,
                         "tdgame: no display to open a window on (%s); running headless instead.\n"
                         "  To run headless on purpose: tdgame --headless [--frames N] [--screenshot FILE]\n"
                         "  To draw without a display: SDL_VIDEODRIVER=offscreen tdgame [--frames N]\n",
                         why.c_str());
#else
        std::fprintf(stderr, "tdgame: this build has no window back end (SDL2 was not found); running "
                             "headless (pass --headless to silence this)\n");
#endif
        // From here on headless says what is really happening, not what was asked for; the auto
        // player's settings below depend on it.
        o.headless = !windowed;
    }
    // Stays empty in a headless run; with a display it gets the function that opens the window.
    ApplicationShell::ViewFactory viewFactory;
#ifdef TD_HAVE_WINDOW
    if (windowed)
    {
        // The renderer uploads decoded pixels; headless runs only read image headers.
        eng::Texture2D::setDecodePixels(true);
        // Sound with the window; without an audio device the silent backend stays.
        if (auto audio = eng::SdlAudioBackend::create()) eng::AudioEngine::setBackend(audio);
        // Captures nothing, since the shell takes this function over and calls it with the size,
        // title and mode it wants.
        viewFactory = [](bool fullscreen, const eng::Size& size, const std::string& title)
        {
            eng::SdlGLView::Options options;
            options.title = title;
            options.windowSize = size;
            options.fullscreen = fullscreen;
            std::string error;
            eng::SdlGLView* view = eng::SdlGLView::create(options, &error);
            // A failed creation is only reported here; the null pointer goes back to the caller
            // through the cast unchanged.
            if (!view) std::fprintf(stderr, "tdgame: cannot open the window: %s\n", error.c_str());
            return static_cast<eng::GLView*>(view);
        };
    }
#endif

    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(std::filesystem::absolute(o.resources).string());
#ifdef TD_GENERATED_CONTENT_DIR
    // Placeholder art, fonts and sounds made by the build (tools/artgen); a file under the resource root
    // hides the generated one of the same name.
    files->addResourceRoot(TD_GENERATED_CONTENT_DIR);
#endif
    files->setWritablePath(std::filesystem::absolute(o.writable).string());

    // Installed before the launch, so a signal during start-up is remembered and the headless loop
    // then ends before its first step.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    std::unique_ptr<ReplaySession> replaySession;
    if (!o.record.empty()) replaySession = ReplaySession::record(o.record, o.seed.value_or(0));
    if (!o.replay.empty())
    {
        std::string error;
        // Reads and checks the recording before the shell starts, so a refused one costs no
        // start-up. Null means refused, with the reason in error.
        replaySession = ReplaySession::play(o.replay, o.replaySpeed, error);
        if (!replaySession)
        {
            std::fprintf(stderr, "tdgame: the replay is refused: %s\n", error.c_str());
            return 1;
        }
    }

    ApplicationShell shell(std::move(viewFactory));
    if (!shell.applicationDidFinishLaunching(o.seed))
    {
        std::fprintf(stderr, "tdgame: start-up failed\n");
        return 1;
    }
    if (replaySession)
    {
        std::string error;
        // Has to follow the launch, since it opens the battle through the shell. The callback
        // refers to shell only for the length of this call.
        if (!replaySession->begin(
                [&shell](int level, GameMode mode) { return shell.openBattle(level, mode); }, error))
        {
            std::fprintf(stderr, "tdgame: the replay cannot start: %s\n", error.c_str());
            return 1;
        }
        // The hook keeps a plain pointer. The session stays owned by main() and keeps its address
        // while the loops run.
        ReplaySession* session = replaySession.get();
        eng::Director::getInstance()->addFrameHook([session] { session->frame(); });
    }
    // Content reloads: F5, and with --watch whenever a file changes (looked at once a second).
    HotReload hotReload;
    {
        auto* keys = eng::EventListenerKeyboard::create();
        keys->onKeyPressed = [&hotReload](eng::KeyCode code, eng::Event*)
        {
            if (code == eng::KeyCode::F5) hotReload.reload();
        };
        eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, -1);
        if (o.watch)
            eng::Director::getInstance()->addFrameHook(
                [&hotReload, last = std::chrono::steady_clock::now()]() mutable
                {
                    const auto now = std::chrono::steady_clock::now();
                    // Passes real seconds since the previous frame, not game time, so a changed
                    // time scale does not alter how often files are looked at.
                    hotReload.poll(std::chrono::duration<float>(now - last).count());
                    last = now;
                });
    }
    // Mode 0 means --mode was not given. The choice is made only now, after the launch, and also
    // serves --autoplay, which may have filled in level 0 itself.
    if (o.level >= 0 && o.mode == 0)
        o.mode = static_cast<long>(firstModeWithWaves(static_cast<int>(o.level)));
    // Written after start-up, so it replaces the value the configuration may already hold under
    // this key.
    if (!o.arena.empty()) Config::shared()->set("multiplayerServerURL", o.arena);
    std::unique_ptr<InputScript> script;
    if (!o.script.empty())
    {
        script = std::make_unique<InputScript>();
        std::string error;
        // An unreadable script counts as a wrong option and ends the run with status 2 before the
        // requested level is opened.
        if (!script->load(o.script, error))
        {
            std::fprintf(stderr, "tdgame: --script: %s\n", error.c_str());
            return 2;
        }
    }
    if (o.level >= 0 && !shell.openBattle(static_cast<int>(o.level), static_cast<GameMode>(o.mode)))
    {
        std::fprintf(stderr, "tdgame: the battle of level %ld cannot be opened\n", o.level);
        return 1;
    }
    std::unique_ptr<BattleWatch> watch;
    if (o.autoplay)
    {
        BattleWatch::Settings settings;
        settings.speed = o.speed;
        settings.battleTime = o.battleTime;
        // Only an unattended run without a budget ends by itself at the result. With --frames 600
        // it goes on to step 600, and in a window the result stays on screen.
        settings.endAtResult = o.headless && o.frames < 0;
        watch = std::make_unique<BattleWatch>(settings);
        // Started after openBattle() has accepted the level, so the watch never begins on a battle
        // that was refused.
        watch->start();
    }
    // With --autoplay a run in which the battle never came up has failed.
    auto watchStatus = [&watch]() -> int
    {
        if (!watch) return 0;
        watch->report(stdout);
        return watch->hasStarted() ? 0 : 3;
    };

    auto* director = eng::Director::getInstance();
    const auto replayStatus = [&replaySession]
    {
        if (!replaySession) return 0;
        // The session is finished before its status is asked for, so the status covers the whole
        // run.
        replaySession->finish();
        return replaySession->exitStatus();
    };
    // Both parts run before either is judged, so the auto player's report is printed even when the
    // replay failed. The replay's status wins if it is not 0: 0 and 3 give 3.
    const auto finalStatus = [&]
    {
        const int replayed = replayStatus();
        const int watched = watchStatus();
        return replayed != 0 ? replayed : watched;
    };
#ifdef TD_HAVE_WINDOW
    if (windowed)
    {
        const bool ran = runWindowed(shell, o, watch.get(), script.get());
        eng::AudioEngine::setBackend(nullptr); // closes the audio device before SDL goes
        eng::quitSdlVideo();
        if (ran) return finalStatus();
        if (ran) return script && script->failed() ? 4 : watchStatus();
        std::fprintf(stderr, "tdgame: running headless instead\n");
    }
#endif
    const float dt = static_cast<float>(director->getAnimationInterval());
    long frame = 0;
    // The time the next step is due. It moves on by one interval per step instead of being taken
    // from the clock again, so small delays do not add up.
    auto next = std::chrono::steady_clock::now();
    // All reasons to stop are tested before each step, so none of them cuts a step short. A budget
    // of 120 runs frames 0 to 119.
    while (!g_stop && !director->isEndRequested() && (o.frames < 0 || frame < o.frames) &&
           !(watch && watch->wantsToEnd()) && !(script && (script->finished() || script->failed())))
    {
        // Headless, a replay ends the run once it has been played to its end.
        if (replaySession && replaySession->isPlaying() && replaySession->isDone()) break;
        // Keeps a replay that never reaches its end from running forever. With --frames the budget
        // already bounds the loop, so the limit is not applied.
        if (replaySession && replaySession->isPlaying() && o.frames < 0 &&
            frame > replaySession->frameLimit())
        {
            std::fprintf(stderr, "tdgame: the replayed battle did not reach its end in %ld frames\n", frame);
            return 1;
        }
        director->mainLoopStep(dt);
        ++frame;
        if (o.frames < 0 && !(replaySession && replaySession->isPlaying()))
            if (script) script->step(dt);
        if (o.frames < 0)
        {
            // Real time when running without a frame budget (a replay headless runs as fast as it can).
            next += std::chrono::microseconds(static_cast<long>(dt * 1e6f));
            // A deadline already past returns at once, so after a slow step the loop catches up.
            // At 1/60 s the deadline moves by 16666 microseconds, the fraction being cut off.
            std::this_thread::sleep_until(next);
        }
    }
    eng::Scene* scene = director->getRunningScene();
    // There may be no running scene, for example when the loop ended before its first step; the
    // count is then 0.
    std::printf("tdgame: ran %ld frames (%llu steps) headless; running scene has %zu nodes at top level\n",
                frame, director->getTotalSteps(), scene ? scene->getChildrenCount() : size_t(0));
    if (!o.screenshot.empty())
    {
#ifdef TD_HAVE_WINDOW
        std::string error;
        if (!eng::captureSceneOffscreen(o.screenshot, &error))
        {
            std::fprintf(stderr, "tdgame: the screenshot %s could not be made: %s\n", o.screenshot.c_str(),
                         error.c_str());
            return 1;
        }
        std::printf("tdgame: screenshot written to %s\n", o.screenshot.c_str());
#else
        std::fprintf(stderr, "tdgame: this build has no drawing back end; no screenshot\n");
        return 1;
#endif
    }
    return finalStatus();
    if (script && script->failed()) return 4;
    return watchStatus();
}
