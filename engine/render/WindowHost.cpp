/*
 * Runs the frame loop over a window and also draws single pictures, either from the host's own
 * renderer or through a temporary hidden window. run() works out the step and the pacing and calls
 * runFrame, which polls input, steps the director, draws, swaps and measures the frame rate. All
 * drawing needs the view's GL context to be current, which is why the constructor and destructor
 * select it before touching the renderer.
 */
#include "engine/render/WindowHost.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/ImageData.h"
#include "engine/render/SdlGLView.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace eng
{

namespace
{

// The longest frame time handed to the director in real-time mode.
constexpr double kMaxFrameTime = 0.25;

// A steady clock is unaffected by changes to the system time. Only differences between two
// readings mean anything.
double nowSeconds()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

std::string statsText(float fps, unsigned int drawCalls)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f FPS  %u DRAWS", static_cast<double>(fps), drawCalls);
    return text;
}

} // namespace

// On failure the renderer stays null and _error holds the reason; isReady() tells the two outcomes
// apart.
WindowHost::WindowHost(SdlGLView* view) : _view(view), _input(view)
{
    if (!_view)
    {
        _error = "no window";
        return;
    }
    _view->makeCurrent();
    _renderer = GLRenderer::create(&_error);
    if (_renderer) _renderer->setView(_view);
}

WindowHost::~WindowHost()
{
    // GL objects must be released in the context that made them. The view therefore has to outlive
    // the host.
    if (_view) _view->makeCurrent();
    _renderer.reset();
}

void WindowHost::drawFrame()
{
    Director* director = Director::getInstance();
    // The overlay is itself part of the frame, so this frame's count is not final yet; the
    // previous frame's is shown.
    const unsigned int lastCalls = getLastDrawCalls();
    _renderer->beginFrame();
    director->drawScene(_renderer.get());
    if (director->isDisplayStats()) _renderer->drawOverlayText(statsText(_fps, lastCalls));
    _renderer->endFrame();
}

// Input and the director's step go on without a renderer or while minimised; only drawing and the
// swap are skipped.
void WindowHost::runFrame(float dt)
{
    _input.pollEvents();
    Director* director = Director::getInstance();
    director->mainLoopStep(dt);
    if (_renderer && !_view->isMinimized())
    {
        drawFrame();
        _view->swapBuffers();
    }
    ++_fpsFrames;
    const double now = nowSeconds();
    if (_fpsWindowStart <= 0.0)
        _fpsWindowStart = now;
    else if (now - _fpsWindowStart >= 0.5)
    {
        // For example, 30 frames in 0.5 s give 60. The figure then stands until the next window of
        // at least half a second is complete.
        _fps = static_cast<float>(_fpsFrames / (now - _fpsWindowStart));
        _fpsFrames = 0;
        _fpsWindowStart = now;
    }
}

long WindowHost::run(long maxFrames, const std::function<bool()>& shouldStop)
{
    if (!_renderer) return 0;
    Director* director = Director::getInstance();
    long frames = 0;
    double last = nowSeconds();
    double next = last;
    while (!_input.isQuitRequested() && !director->isEndRequested() && (maxFrames < 0 || frames < maxFrames))
    {
        // Asked before the frame, so an answer of true at the first call returns 0 frames.
        if (shouldStop && shouldStop()) break;
        const double interval = director->getAnimationInterval();
        const double now = nowSeconds();
        const double elapsed = std::min(now - last, kMaxFrameTime);
        last = now;
        runFrame(static_cast<float>(_fixedStep ? interval : elapsed));
        ++frames;

        // The deadline moves on from the previous deadline, not from the present time, so a
        // slightly late frame is made up by a shorter sleep.
        next += interval;
        const double after = nowSeconds();
        // With an interval of 0.016 and next at 1.016: at 1.020 the deadline is kept and the loop
        // goes on without sleeping, but at 1.040 it is moved to 1.040.
        if (next < after - interval) next = after; // behind by more than a frame: start counting again
        if (next > after) std::this_thread::sleep_for(std::chrono::duration<double>(next - after));
    }
    return frames;
}

bool WindowHost::capture(ImageData& out)
{
    if (!_renderer) return false;
    _view->makeCurrent();
    // Taken before drawing, so the overlay shows the count of the last finished frame.
    const unsigned int calls = getLastDrawCalls();
    return _renderer->renderToImage(
        [this, calls](Renderer* r)
        {
            Director* director = Director::getInstance();
            director->drawScene(r);
            if (director->isDisplayStats()) _renderer->drawOverlayText(statsText(_fps, calls));
        },
        out);
}

bool WindowHost::writeScreenshot(const std::string& path)
{
    ImageData image;
    if (!capture(image)) return false;
    return writePngFile(path, image);
}

bool captureSceneOffscreen(const std::string& path, std::string* error)
{
    Director* director = Director::getInstance();
    GLView* geometry = director->getOpenGLView();
    const Size frame = geometry ? geometry->getFrameSize() : Size(1366.f, 768.f);

    SdlGLView::Options options;
    options.title = "capture";
    options.windowSize = frame;
    options.hidden = true;
    options.resizable = false;
    options.vsync = false;
    std::string reason;
    SdlGLView* view = SdlGLView::create(options, &reason);
    // An SDL_VIDEODRIVER that is already set is respected: no second try is made. Otherwise the
    // variable set here stays in the process's environment.
    if (!view && !std::getenv("SDL_VIDEODRIVER"))
    {
        // No display: SDL's offscreen driver draws with a software GL and needs none.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        view = SdlGLView::create(options, &reason);
    }
    if (!view)
    {
        if (error) *error = reason;
        return false;
    }
    bool ok = false;
    {
        // The inner block destroys the renderer before the view is deleted, while its GL context
        // still exists.
        std::unique_ptr<GLRenderer> renderer = GLRenderer::create(&reason);
        if (renderer)
        {
            // The director's view gives the geometry, so the picture is what its window would show.
            renderer->setView(geometry ? geometry : view);
            ImageData image;
            if (renderer->renderToImage([director](Renderer* r) { director->drawScene(r); }, image))
            {
                ok = writePngFile(path, image);
                if (!ok) reason = "cannot write " + path;
            }
            else
                reason = "the frame cannot be drawn off-screen";
        }
    }
    delete view;
    // A successful second try can leave the first failure's text in reason, so it is passed on
    // only when the capture failed.
    if (!ok && error) *error = reason;
    return ok;
}

} // namespace eng
