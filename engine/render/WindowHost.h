#pragma once
// The windowed main loop: input, the director's step, drawing and frame pacing.
//
// Each frame: window events go into the engine; the director runs its main-loop step (fixed steps of the
// animation interval, as many as the elapsed time covers); the running scene is drawn (not while minimised),
// with the frame statistics over it when the director's display-stats flag is on; the buffers are swapped;
// and the loop sleeps until the next frame is due (one animation interval after the last; after a stall it
// starts counting again instead of rushing to catch up). Elapsed time: real time, at most a quarter of a
// second per frame, so a stall does not flood the game with steps; in fixed-step mode every frame is exactly
// one animation interval, so N frames are N steps however fast the machine draws (for --frames runs and
// captures).

#include "engine/render/GLRenderer.h"
#include "engine/render/SdlInput.h"

#include <functional>
#include <memory>
#include <string>

namespace eng
{

class SdlGLView;
struct ImageData;

class WindowHost
{
public:
    // The view stays owned by the director (or the caller); the host owns the renderer and the input.
    // Check isReady() before running.
    explicit WindowHost(SdlGLView* view);
    ~WindowHost();

    bool isReady() const { return _renderer != nullptr; }
    const std::string& getError() const { return _error; }

    void setCallbacks(SdlInput::Callbacks callbacks) { _input.setCallbacks(std::move(callbacks)); }
    void setFixedStep(bool fixed) { _fixedStep = fixed; }

    // Runs until the window closes, the director's end is requested, `shouldStop` answers true, or
    // `maxFrames` frames ran (negative: no limit). Returns the number of frames run.
    long run(long maxFrames = -1, const std::function<bool()>& shouldStop = nullptr);
    // One frame without pacing: events, the step of `dt` seconds, drawing and the swap.
    void runFrame(float dt);
    // Draws the running scene as it stands now (no step), with the statistics when they are on, into an image
    // of the frame size.
    bool capture(ImageData& out);
    bool writeScreenshot(const std::string& path);

    GLRenderer* getRenderer() const { return _renderer.get(); }
    SdlInput& getInput() { return _input; }
    // Frames per second over the last half second, and the draw calls of the last frame.
    float getFps() const { return _fps; }
    unsigned int getLastDrawCalls() const { return _renderer ? _renderer->getLastFrameStats().drawCalls : 0; }

private:
    void drawFrame();

    SdlGLView* _view = nullptr;
    std::unique_ptr<GLRenderer> _renderer;
    SdlInput _input;
    std::string _error;
    bool _fixedStep = false;
    float _fps = 0.f;
    double _fpsWindowStart = 0.0;
    int _fpsFrames = 0;
};

// Draws the director's running scene once, as it stands, into a PNG file, through an off-screen GL context of
// its own (a hidden window; with no display, SDL's offscreen driver). For hosts that ran without a window.
// Textures loaded without their pixels are decoded again from their files. False (the reason in `error`) when
// no GL context can be made or the file cannot be written.
bool captureSceneOffscreen(const std::string& path, std::string* error = nullptr);

} // namespace eng
