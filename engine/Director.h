#pragma once
// The director: scene stack, sizes and the design-resolution policy, and the main-loop step.
//
// Scene switches (run/push/pop/replace) take effect at the start of the next main-loop step, so a scene may
// pop itself from inside its own actions and callbacks; getRunningScene() stays the old one until then.
// Main-loop step(dt): apply the pending scene switch; run fixed steps of the animation interval, as many as
// dt × time scale covers (fractions accumulate); deliver worker results on the main thread; drain the
// autorelease pool. Drawing is a separate pass (drawScene) done only by a windowed host.

#include "engine/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;

// How the design size fits the frame. Only show-all is used by the game; the others are there for
// completeness.
enum class ResolutionPolicy
{
    ShowAll,
    ExactFit,
    NoBorder,
};

// The view: the window (or a headless stand-in) with its frame size in pixels.
class GLView
{
public:
    virtual ~GLView() = default;
    static GLView* createHeadless(const Size& frameSize, const std::string& title = "");

    virtual bool isHeadless() const { return true; }
    virtual void setFrameSize(const Size& size)
    {
        _frameSize = size;
        updateViewport();
    }
    const Size& getFrameSize() const { return _frameSize; }
    virtual void setTitle(const std::string& title) { _title = title; }
    const std::string& getTitle() const { return _title; }
    virtual bool isFullscreen() const { return _fullscreen; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    // Visible part of the design area (show-all: the whole design size).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The letterboxed viewport in frame pixels and the pixels-per-point scale.
    const Rect& getViewport() const { return _viewport; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Frame pixel (y down, as windows report it) to design point (y up).
    Vec2 frameToDesign(const Vec2& framePixel) const;

protected:
    void updateViewport();

    Size _frameSize{1366.f, 768.f};
    Size _designSize{1366.f, 768.f};
    ResolutionPolicy _policy = ResolutionPolicy::ShowAll;
    Rect _viewport{0.f, 0.f, 1366.f, 768.f};
    float _scaleX = 1.f, _scaleY = 1.f;
    std::string _title;
    bool _fullscreen = false;
};

class Director
{
public:
    static Director* getInstance();

    // The view is owned by the director once set.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view; }

    // Scene stack.
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    // Popping the last scene requests the end of the application.
    void popScene();
    void replaceScene(Scene* scene);
    // Pops every scene but the bottom one.
    void popToRootScene();
    Scene* getRunningScene() const { return _runningScene; }
    size_t getSceneCount() const { return _scenes.size(); }
    bool isSceneSwitchPending() const;

    // Sizes, in design points (frame size in pixels).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getDesignResolutionSize() const;
    Size getFrameSize() const;

    // Loop control.
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    void end() { _endRequested = true; }
    bool isEndRequested() const { return _endRequested; }

    // One frame of dt seconds (headless tests pass their own dt). Returns the number of fixed steps run.
    int mainLoopStep(float dt);
    // Runs `frames` frames of one animation interval each.
    void stepFrames(int frames);
    // Visits the running scene with the renderer (windowed hosts only).
    void drawScene(Renderer* renderer);
    unsigned int getTotalFrames() const { return _totalFrames; }
    unsigned long long getTotalSteps() const { return _totalSteps; }

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    // Called every frame before the scheduler runs (texture cache completions and similar engine services).
    void addFrameHook(std::function<void()> hook) { _frameHooks.push_back(std::move(hook)); }

    // Drops every scene and resets the loop state (tests).
    void reset();

private:
    Director();
    void applyPendingSceneSwitch();

    GLView* _view = nullptr;
    std::vector<Scene*> _scenes;
    Scene* _runningScene = nullptr;
    std::vector<Scene*> _leaving; // popped or replaced, released once the switch is applied

    double _animationInterval = 1.0 / 60.0;
    double _accumulator = 0.0;
    bool _animating = true;
    bool _displayStats = false;
    bool _endRequested = false;
    unsigned int _totalFrames = 0;
    unsigned long long _totalSteps = 0;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    std::vector<std::function<void()>> _frameHooks;
};

} // namespace eng
