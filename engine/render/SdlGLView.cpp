/*
 * Opens an SDL window with a GL context, takes the view's frame size from the drawable's pixels
 * and turns window coordinates into design points. create brings up SDL video, the window, the
 * context and the GL functions in that order, and deletes the half-built view when a later step
 * fails. The destructor undoes whatever the members say was set up, so it also serves as the
 * clean-up for those failures. Size changes end in refreshFrameSize, which hands the pixel size to
 * GLView. Each view holds one count on the video subsystem until it is destroyed.
 */
#include "engine/render/SdlGLView.h"

#include "engine/Diagnostics.h"
#include "engine/render/GLFunctions.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace eng
{

// A call to quitSdlVideo belongs only to a true result: the false returns leave no count for the
// caller to give back.
bool initSdlVideo(std::string* error)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
#ifdef __linux__
    // Without a display server SDL would probe each one (and the probes print errors of their own).
    // A console driver can still be asked for by name.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. One non-empty value among the three, such as
    // DISPLAY=":0", is enough to go on to SDL.
    if (!(asked && *asked) && !(x11 && *x11) && !(wayland && *wayland))
    {
        if (error) *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (error) *error = SDL_GetError();
        return false;
    }
    // SDL falls back to its window-less drivers when nothing else works; that is no display unless asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver's name is searched for inside the variable, so a list works too: "x11,offscreen"
    // permits offscreen, while "x11" alone does not.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver)))
    {
        // Init succeeded on this path, so its count is given back before the failure is reported.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (error) *error = std::string("only SDL's window-less \"") + driver + "\" driver is available";
        return false;
    }
    return true;
}

void quitSdlVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace
{

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
// Leaks are looked for at exit. The GL driver is unloaded when video quits, and what its own globals still
// held then looks leaked and comes from a module nobody can name, so no suppression can match it. Under the
// address sanitizer every library loaded with the context stays mapped until exit.
void keepDriverLibrariesLoaded()
{
    // Names are gathered first and opened after the walk, so the loader's module list is not
    // worked on from inside its own callback.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out)
        {
            // The main program is listed with an empty name and needs no pinning. Returning 0 goes
            // on to the next module.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD maps nothing new, it only finds a library that is already loaded; RTLD_NODELETE
    // then keeps it mapped even after its last user closes it.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepDriverLibrariesLoaded() {}
#endif

// SDL reads these attributes when it makes the window and the context, so they must be set before
// SDL_CreateWindow. The reset drops what a previous attempt left behind.
void setContextAttributes(bool es)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Sizes are minimums: 0 lets the driver choose a format without depth or stencil but does not
    // rule those buffers out.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (es)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    }
    else
    {
        // A compatibility context: GLSL without a version line and client state as ES 2 has them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
}

} // namespace

SdlGLView* SdlGLView::create(const Options& options, std::string* error)
{
    auto fail = [&](const std::string& why) -> SdlGLView*
    {
        if (error) *error = why;
        return nullptr;
    };
    std::string reason;
    if (!initSdlVideo(&reason)) return fail("no display: " + reason);

    auto* view = new SdlGLView();
    // Set at once, so that deleting the view after a later failure also gives the video count
    // back.
    view->_videoInitialized = true;
    view->_title = options.title;
    view->_fullscreen = options.fullscreen;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // Rounded and kept at 1 or more: 1366.4 becomes 1366, and 0 becomes 1.
    const int w = std::max(1, static_cast<int>(std::lround(options.windowSize.width)));
    const int h = std::max(1, static_cast<int>(std::lround(options.windowSize.height)));

    // ES first, desktop GL second. The window is made anew for each attempt because its pixel
    // format is chosen from the attributes at creation. `reason` ends up with the last attempt's
    // error.
    for (bool es : {true, false})
    {
        setContextAttributes(es);
        view->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!view->_window)
        {
            reason = SDL_GetError();
            continue;
        }
        view->_context = SDL_GL_CreateContext(view->_window);
        if (view->_context) break;
        reason = SDL_GetError();
        SDL_DestroyWindow(view->_window);
        // Without this, a second attempt that gets no window would leave the destructor a pointer
        // to a destroyed one.
        view->_window = nullptr;
    }
    if (!view->_context)
    {
        delete view;
        return fail("no OpenGL context: " + reason);
    }
    SDL_GL_MakeCurrent(view->_window, view->_context);
    // The driver's libraries are mapped by now, and the failure path just below would already
    // unload them.
    keepDriverLibrariesLoaded();
    std::string missing;
    if (!gl::loadFunctions(&missing))
    {
        delete view;
        return fail("the GL driver lacks " + missing);
    }
    if (options.vsync) SDL_GL_SetSwapInterval(1);
    // glGetString needs a current context and may answer null, which must not reach std::string;
    // "?" takes its place.
    const char* version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER));
    view->_contextDescription = std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
    // Read back from the window, since full screen or the window manager can give another size
    // than the options asked for.
    view->refreshFrameSize();
    return view;
}

SdlGLView::~SdlGLView()
{
    // The context goes before its window, and both go before the subsystem that made them.
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
    if (_videoInitialized) quitSdlVideo();
}

void SdlGLView::setFrameSize(const Size& size)
{
    // In full screen, or for a size that is not positive, the window is left alone and only the
    // refresh below runs.
    if (_window && !isFullscreen() && size.width > 0.f && size.height > 0.f)
    {
        // The request is in pixels; the window is sized in screen units.
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(_window, &ww, &wh);
        SDL_GL_GetDrawableSize(_window, &dw, &dh);
        // With a window 1366 units wide and 2732 pixels across, density is 2, so a request for
        // 1920x1080 pixels sets a window of 960x540 units. An unknown size counts as density 1.
        const float density = (ww > 0 && dw > 0) ? static_cast<float>(dw) / static_cast<float>(ww) : 1.f;
        SDL_SetWindowSize(_window, std::max(1, static_cast<int>(std::lround(size.width / density))),
                          std::max(1, static_cast<int>(std::lround(size.height / density))));
    }
    refreshFrameSize();
}

void SdlGLView::setTitle(const std::string& title)
{
    GLView::setTitle(title);
    if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

bool SdlGLView::isFullscreen() const
{
    if (!_window) return _fullscreen;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test covers
    // both kinds of full screen.
    return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlGLView::setFullscreen(bool fullscreen)
{
    _fullscreen = fullscreen;
    // SDL can refuse the switch. isFullscreen asks the window's flags while there is a window, so
    // it does not depend on the wish stored above.
    if (_window) SDL_SetWindowFullscreen(_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    refreshFrameSize();
}

void SdlGLView::makeCurrent()
{
    if (_window && _context) SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context));
}

void SdlGLView::swapBuffers()
{
    if (_window) SDL_GL_SwapWindow(_window);
}

void SdlGLView::refreshFrameSize()
{
    if (!_window) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(_window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return; // minimised: keep the last size
    // The base class is named on purpose: an unqualified call would reach SdlGLView::setFrameSize,
    // which calls this method again without end.
    GLView::setFrameSize(Size(static_cast<float>(dw), static_cast<float>(dh)));
}

Vec2 SdlGLView::windowToDesign(float x, float y) const
{
    float px = x, py = y;
    if (_window)
    {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(_window, &ww, &wh);
        SDL_GL_GetDrawableSize(_window, &dw, &dh);
        if (ww > 0 && wh > 0 && dw > 0 && dh > 0)
        {
            // Each axis has its own ratio: in a window 1366 units wide with 2732 pixels, x = 100
            // becomes pixel 200. If a size is unknown, the units pass through as pixels.
            px = x * static_cast<float>(dw) / static_cast<float>(ww);
            py = y * static_cast<float>(dh) / static_cast<float>(wh);
        }
    }
    return frameToDesign(Vec2(px, py));
}

uint32_t SdlGLView::getWindowId() const
{
    return _window ? SDL_GetWindowID(_window) : 0;
}

bool SdlGLView::isMinimized() const
{
    return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_MINIMIZED) != 0;
}

} // namespace eng
