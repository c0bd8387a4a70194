#pragma once
// The real view: an SDL2 window with an OpenGL ES 2 context.
//
// The frame size is the window's drawable size in pixels (on a high-density display it is larger than the
// window's size in screen units); the letterboxed viewport and the design size come from GLView. Mouse
// positions from the window are converted with windowToDesign, which accounts for both. Context: an OpenGL
// ES 2.0 context is asked for; drivers may give a later ES version (Mesa's software renderer under
// SDL_VIDEODRIVER=offscreen gives ES 3.2), which serves as well. When no ES context can be made, a desktop GL
// context is tried, which runs the same shaders.

#include "engine/Director.h"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace eng
{

// The SDL video subsystem, shared by every window (counted: each successful init needs one quit).
// False with the reason when there is no display to open windows on. SDL's window-less drivers ("offscreen",
// "dummy") count as a display only when SDL_VIDEODRIVER names them.
bool initSdlVideo(std::string* error = nullptr);
void quitSdlVideo();

class SdlGLView : public GLView
{
public:
    struct Options
    {
        std::string title;
        Size windowSize{1366.f, 768.f}; // in screen units; ignored in full screen
        bool fullscreen = false;        // the desktop's resolution, borderless
        bool hidden = false;            // for off-screen drawing (captures, tests)
        bool resizable = true;
        bool vsync = true;
    };

    // Null (the reason in `error`) when no window or no usable GL context can be made.
    static SdlGLView* create(const Options& options, std::string* error = nullptr);
    ~SdlGLView() override;

    bool isHeadless() const override { return false; }
    // Resizes the window (in windowed mode) and takes the resulting drawable size.
    void setFrameSize(const Size& size) override;
    void setTitle(const std::string& title) override;
    bool isFullscreen() const override;
    void setFullscreen(bool fullscreen);

    void makeCurrent();
    void swapBuffers();
    // Takes the window's drawable size as the frame size again (after a resize or a display change).
    void refreshFrameSize();
    // A position in window units (y down, as SDL reports it) to design points (y up) through the letterbox.
    Vec2 windowToDesign(float x, float y) const;

    SDL_Window* getWindow() const { return _window; }
    uint32_t getWindowId() const;
    bool isMinimized() const;
    // "OpenGL ES 3.2 Mesa ..." and the like.
    const std::string& getContextDescription() const { return _contextDescription; }

private:
    SdlGLView() = default;

    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _videoInitialized = false;
    std::string _contextDescription;
};

} // namespace eng
