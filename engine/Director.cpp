/*
 * Runs the frame loop over a stack of scenes and maps design points to frame pixels. Scene calls
 * only edit the stack and park departing scenes in a leaving list; the next mainLoopStep()
 * compares the stack top with the running scene, makes the exit and enter calls, and gives up the
 * parked references. That step then runs the hooks and queued main-thread work, turns elapsed time
 * into fixed scheduler steps and drains the autorelease pool. Size queries go to the view, or to
 * fixed defaults when none is set.
 */
#include "engine/Director.h"

#include "engine/ActionManager.h"
#include "engine/Diagnostics.h"
#include "engine/EventDispatcher.h"
#include "engine/InputInjector.h"
#include "engine/MainQueue.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

#include <algorithm>
#include <climits>

namespace eng
{

namespace
{
// A frame that covers more steps than this drops the rest (a stall must not freeze the game catching up).
constexpr int kMaxStepsPerFrame = 2000;
// Float frame times against a double interval: a step is due when the accumulator is within this of it.
constexpr double kStepTolerance = 1e-6;
} // namespace

// --- view ---

GLView* GLView::createHeadless(const Size& frameSize, const std::string& title)
{
    auto* view = new GLView();
    view->_title = title;
    view->setFrameSize(frameSize);
    return view;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    ENG_ASSERT(width > 0.f && height > 0.f);
    _designSize = Size(width, height);
    _policy = policy;
    updateViewport();
}

void GLView::updateViewport()
{
    // An empty design or frame size keeps the previous scale and viewport, so nothing below
    // divides by zero.
    if (_designSize.width <= 0.f || _designSize.height <= 0.f || _frameSize.width <= 0.f ||
        _frameSize.height <= 0.f)
        return;
    float sx = _frameSize.width / _designSize.width;
    float sy = _frameSize.height / _designSize.height;
    switch (_policy)
    {
    case ResolutionPolicy::ShowAll:
        sx = sy = std::min(sx, sy);
        break;
    case ResolutionPolicy::NoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case ResolutionPolicy::ExactFit:
        break;
    }
    _scaleX = sx;
    _scaleY = sy;
    // Design 800x600 in a 1600x900 frame gives raw scales 2 and 1.5. ShowAll takes 1.5, a 1200x900
    // viewport at x 200; NoBorder takes 2, a 1600x1200 viewport at y -150, cropped above and
    // below.
    float w = _designSize.width * sx;
    float h = _designSize.height * sy;
    _viewport = Rect((_frameSize.width - w) * 0.5f, (_frameSize.height - h) * 0.5f, w, h);
}

Size GLView::getVisibleSize() const
{
    if (_policy == ResolutionPolicy::NoBorder)
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    return _designSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_policy == ResolutionPolicy::NoBorder)
    {
        Size visible = getVisibleSize();
        // In the 800x600 on 1600x900 case NoBorder shows 800x450 points, so the visible part
        // starts at (0, 75).
        return Vec2((_designSize.width - visible.width) * 0.5f, (_designSize.height - visible.height) * 0.5f);
    }
    return Vec2();
}

Vec2 GLView::frameToDesign(const Vec2& framePixel) const
{
    // Flip y first, because the viewport origin is measured from the bottom. With ShowAll in the
    // same example, frame pixel (200, 900) becomes design point (0, 0); pixels in the side bars
    // give points outside the design area.
    float yUp = _frameSize.height - framePixel.y;
    return Vec2((framePixel.x - _viewport.origin.x) / _scaleX, (yUp - _viewport.origin.y) / _scaleY);
}

// --- director ---

Director* Director::getInstance()
{
    // Never destroyed: nodes released during static destruction still reach the scheduler safely.
    static Director* instance = new Director();
    return instance;
}

Director::Director()
{
    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    _eventDispatcher = new EventDispatcher();
    MainQueue::setMainThread();
    // Actions step first in every fixed step.
    ActionManager* actions = _actionManager;
    _scheduler->scheduleUpdate([actions](float dt) { actions->update(dt); }, _actionManager,
                               Scheduler::PRIORITY_SYSTEM, false);
}

void Director::setOpenGLView(GLView* view)
{
    // Without this test, setting the current view again would delete it and keep the dangling
    // pointer.
    if (view == _view) return;
    delete _view;
    _view = view;
}

void Director::runWithScene(Scene* scene)
{
    ENG_ASSERT(scene);
    ENG_ASSERT_MSG(_scenes.empty(), "a scene is already running; use replaceScene");
    pushScene(scene);
}

void Director::pushScene(Scene* scene)
{
    ENG_ASSERT(scene);
    scene->retain();
    _scenes.push_back(scene);
}

void Director::popScene()
{
    if (_scenes.empty()) return;
    // The stack's reference moves to _leaving instead of being released, so a scene that pops
    // itself stays alive while its own code is still running.
    _leaving.push_back(_scenes.back());
    _scenes.pop_back();
    if (_scenes.empty()) end();
}

void Director::replaceScene(Scene* scene)
{
    ENG_ASSERT(scene);
    if (_scenes.empty())
    {
        pushScene(scene);
        return;
    }
    // Retaining before the old top is parked keeps the counts balanced even when a scene replaces
    // itself: one reference is added here and one is dropped at the next switch.
    scene->retain();
    _leaving.push_back(_scenes.back());
    _scenes.back() = scene;
}

void Director::popToRootScene()
{
    while (_scenes.size() > 1)
    {
        _leaving.push_back(_scenes.back());
        _scenes.pop_back();
    }
}

bool Director::isSceneSwitchPending() const
{
    Scene* top = _scenes.empty() ? nullptr : _scenes.back();
    return top != _runningScene || !_leaving.empty();
}

void Director::applyPendingSceneSwitch()
{
    Scene* top = _scenes.empty() ? nullptr : _scenes.back();
    if (top != _runningScene)
    {
        Scene* old = _runningScene;
        _runningScene = top;
        if (old)
        {
            old->onExit();
            // A scene that was merely covered by a push is still on the stack and will be entered
            // again, so it exits without cleanup.
            if (std::find(_scenes.begin(), _scenes.end(), old) == _scenes.end()) old->cleanup();
        }
        if (top) top->onEnter();
    }
    // Scenes that left the stack without ever running (pushed and popped within one step) are cleaned too.
    std::vector<Scene*> leaving;
    // Work on a private list, since the exit, cleanup and release calls below can reach the
    // director again and append to _leaving.
    leaving.swap(_leaving);
    for (Scene* s : leaving)
    {
        bool stillUsed = s == _runningScene || std::find(_scenes.begin(), _scenes.end(), s) != _scenes.end();
        if (!stillUsed && s->isRunning())
        {
            s->onExit();
            s->cleanup();
        }
        s->release();
    }
}

Size Director::getWinSize() const
{
    return getDesignResolutionSize();
}

Size Director::getVisibleSize() const
{
    return _view ? _view->getVisibleSize() : getDesignResolutionSize();
}

Vec2 Director::getVisibleOrigin() const
{
    return _view ? _view->getVisibleOrigin() : Vec2();
}

Size Director::getDesignResolutionSize() const
{
    return _view ? _view->getDesignResolutionSize() : Size(1366.f, 768.f);
}

Size Director::getFrameSize() const
{
    return _view ? _view->getFrameSize() : getDesignResolutionSize();
}

void Director::setAnimationInterval(double seconds)
{
    ENG_ASSERT(seconds > 0.0);
    _animationInterval = seconds;
}

int Director::mainLoopStep(float dt)
{
    applyPendingSceneSwitch();
    for (auto& hook : _frameHooks)
        hook();
    MainQueue::runPending();

    int steps = 0;
    if (_animating && dt > 0.f)
    {
        // Time left over from earlier frames counts too. At time scale 1 and a 1/60 s interval, dt
        // 0.04 runs two steps and leaves about 0.0067 s for the next frame.
        _accumulator += static_cast<double>(dt) * _scheduler->getTimeScale();
        while (_accumulator + kStepTolerance >= _animationInterval)
        {
            // More time is still due after the last allowed step, so the whole backlog is dropped,
            // not carried into the next frame.
            if (steps == kMaxStepsPerFrame)
            {
                _accumulator = 0.0;
                break;
            }
            _scheduler->update(static_cast<float>(_animationInterval));
            _accumulator -= _animationInterval;
            ++steps;
            ++_totalSteps;
        }
        // A step taken within the tolerance can leave a tiny negative remainder, which must not
        // count against the next frame.
        if (_accumulator < 0.0) _accumulator = 0.0;
    }
    PoolManager::drain();
    ++_totalFrames;
    return steps;
}

void Director::stepFrames(int frames)
{
    for (int i = 0; i < frames; ++i)
        mainLoopStep(static_cast<float>(_animationInterval));
}

void Director::drawScene(Renderer* renderer)
{
    if (_runningScene) _runningScene->visit(renderer, AffineTransform::IDENTITY, 0);
}

void Director::reset()
{
    InputInjector::cancelAllTouches();
    // Gather the stack's and the parked references first, so the running scene is still held while
    // it exits and cleans up; they are released only afterwards. The view, frame hooks and frame
    // and step totals are kept.
    std::vector<Scene*> scenes;
    scenes.swap(_scenes);
    for (Scene* s : _leaving)
        scenes.push_back(s);
    _leaving.clear();
    if (_runningScene && _runningScene->isRunning())
    {
        _runningScene->onExit();
        _runningScene->cleanup();
    }
    _runningScene = nullptr;
    for (Scene* s : scenes)
        s->release();
    _accumulator = 0.0;
    _animating = true;
    _endRequested = false;
    _displayStats = false;
    _animationInterval = 1.0 / 60.0;
    _scheduler->setTimeScale(1.f);
    _eventDispatcher->setEnabled(true);
    PoolManager::drain();
}

} // namespace eng
