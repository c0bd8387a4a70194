/*
 * Plays the part of an ad network on the desktop. install() books the two activity calls; each
 * leads to request(), which refuses at once or puts an AdvertWindow over the running scene. The
 * window counts time in update(), shows its skip and close buttons in refresh() and finishes
 * through end(), which gives the scene its input back before reporting the outcome. Refusals and
 * outcomes alike leave through answer(), which calls the activity's export on a Java thread. The
 * window on screen, the tally and the activity path are shared through function-local statics.
 */
#include "platform/DesktopAdverts.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Jni.h"
#include "engine/Label.h"
#include "engine/MainQueue.h"
#include "engine/Scene.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/common.h"
#include "platform/Adverts.h"

#include <algorithm>
#include <cmath>

namespace
{

// Above every window a screen pushes.
constexpr int kAdvertZOrder = 100000;

IntrusivePtr<AdvertWindow>& shownWindow()
{
    static IntrusivePtr<AdvertWindow> window;
    // One whose scene went away without it (a scene switch, a reset) is no longer on screen.
    if (window && !window->getParent()) window = nullptr;
    return window;
}

desktopadverts::Counts& tally()
{
    static desktopadverts::Counts counts;
    return counts;
}

std::string& activityPath()
{
    static std::string path;
    return path;
}

// The ad network answers on its own thread, as it would on a phone.
void answer(const char* exportName)
{
    // Both strings are copied into the job, since it runs later on another thread.
    const std::string activity = activityPath();
    const std::string name = exportName;
    eng::Jni::runOnJavaThread([activity, name] { eng::Jni::callExport(activity, name, "()V"); });
}

bool switchedOn()
{
    // A configuration that lacks the key counts as switched on.
    Config* config = Config::shared();
    return !config->isExist(desktopadverts::kSwitch) || config->get<bool>(desktopadverts::kSwitch);
}

std::string secondsText(const char* key, float seconds)
{
    // Rounding up keeps the count at 1 or more while time is left: 2.1 seconds show as 3, and 0.2
    // as 1.
    return Language::shared()->string(key) + " " + std::to_string(static_cast<int>(std::ceil(seconds)));
}

// The checks run in order: switch, advert already on screen, window made and shown. Each refusal
// is tallied and answered before returning, so the game does not wait for an advert that never
// starts. An advert that does start is answered later by its finish callback.
void request(bool rewarded)
{
    const char* kind = rewarded ? "rewarded" : "interstitial";
    const char* failed = rewarded ? adverts::kRewardedFailed : adverts::kInterstitialFailed;
    if (!switchedOn())
    {
        eng::log("Ad stand-in: %s advert requested; switched off (%s = no), no fill", kind,
                 desktopadverts::kSwitch);
        ++tally().noFill;
        answer(failed);
        return;
    }
    if (shownWindow())
    {
        eng::log("Ad stand-in: %s advert requested while another is on screen; failed to show", kind);
        ++tally().failed;
        answer(failed);
        return;
    }
    IntrusivePtr<AdvertWindow> window =
        AdvertWindow::create(rewarded,
                             [rewarded](AdvertWindow::Outcome outcome)
                             {
                                 const bool finished = outcome == AdvertWindow::Outcome::finished;
                                 eng::log("Ad stand-in: %s advert %s", rewarded ? "rewarded" : "interstitial",
                                          finished ? "watched to the end" : "skipped");
                                 if (rewarded)
                                     answer(finished ? adverts::kRewardedClosed : adverts::kRewardedFailed);
                                 else
                                     answer(adverts::kInterstitialClosed);
                             });
    if (!window || !window->show())
    {
        eng::log("Ad stand-in: the %s advert cannot be shown; failed to show", kind);
        ++tally().failed;
        answer(failed);
        return;
    }
    // Stored only after show() has worked, because shownWindow() drops a window that has no
    // parent.
    shownWindow() = window;
    ++tally().shown;
    eng::log("Ad stand-in: showing a %s advert", kind);
}

} // namespace

// AdvertWindow

IntrusivePtr<AdvertWindow> AdvertWindow::create(bool rewarded, Finish finish)
{
    auto window = make_intrusive<AdvertWindow>();
    if (!window->init(rewarded, std::move(finish))) window.reset(nullptr);
    return window;
}

AdvertWindow::~AdvertWindow()
{
    // Null when init() stopped before the listener was made.
    if (_swallow) eng::Director::getInstance()->getEventDispatcher()->removeEventListener(_swallow);
}

bool AdvertWindow::init(bool rewarded, Finish finish)
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("AdvertWindow: layout [%s] is missing; no advert is shown", kLayout);
        return false;
    }
    _rewarded = rewarded;
    _finish = std::move(finish);
    setName(kName);
    load(kLayout);
    const ParamCollection& params = getParamCollection();
    // At least half a second, which also keeps refresh() from dividing by zero. The skip delay is
    // read afterwards because it is limited by this value: a duration of 6 with a skipdelay of 9
    // gives 6, and then no skip button appears before the end.
    if (params.isExist("duration")) _duration = std::max(0.5f, strTo<float>(params.get("duration")));
    if (params.isExist("skipdelay"))
        _skipDelay = std::clamp(strTo<float>(params.get("skipdelay")), 0.f, _duration);
    // Parts the layout lacks stay null; refresh() and the button queries allow for that.
    _countdown = getChildByPath<eng::Label>("window/countdown");
    _skip = getChildByPath("window/menu/skip");
    _close = getChildByPath("window/menu/close");
    _bar = getChildByPath("window/bar/fill");
    if (!_skip || !_close)
        eng::log("AdvertWindow: [%s] lacks window/menu/skip or window/menu/close; the advert ends by itself",
                 kLayout);
    runEvent(rewarded ? "rewarded" : "interstitial");

    // Every touch that no button of the advert takes stops here.
    _swallow = eng::EventListenerTouchOneByOne::create();
    _swallow->setSwallowTouches(true);
    // Claiming the touch is what lets the swallowing take effect; a false here would pass it on to
    // the nodes below.
    _swallow->onTouchBegan = [](eng::Touch*, eng::Event*) { return true; };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_swallow,
                                                                                               this);
    // Sets buttons, bar and text for time zero, so the first frame does not show them as the
    // layout left them.
    refresh();
    scheduleUpdate();
    return true;
}

// The actions behind the layout's buttons. Each tests the state again when pressed, so "skip" does
// nothing while its button is hidden and "finish" nothing before the advert has ended. Other
// descriptions go to the base class.
MenuCallback AdvertWindow::get_callback_by_description(const std::string& description)
{
    if (description == "skip")
        return [this](eng::Ref*)
        {
            if (isSkipShown()) end(Outcome::skipped);
        };
    if (description == "finish")
        return [this](eng::Ref*)
        {
            if (isEnded()) end(Outcome::finished);
        };
    return LayerExt::get_callback_by_description(description);
}

bool AdvertWindow::isSkipShown() const
{
    return _skip && _skip->isVisible();
}

bool AdvertWindow::isCloseShown() const
{
    return _close && _close->isVisible();
}

void AdvertWindow::update(float dt)
{
    if (_done) return;
    _elapsed += dt;
    refresh();
    // A layout without buttons cannot be closed by the player.
    if (isEnded() && !_close) end(Outcome::finished);
}

// Derives everything on screen from the elapsed time, so it may be called at any moment. With a
// duration of 6 and a skip delay of 3: at 2.2 seconds both buttons are hidden and the text counts
// 1 second to the skip; at 4.5 the skip button shows, the bar is at 0.75 and 2 seconds remain;
// from 6 on the close button replaces it.
void AdvertWindow::refresh()
{
    const bool ended = isEnded();
    const bool skippable = !ended && _elapsed >= _skipDelay;
    if (_skip) _skip->setVisible(skippable);
    if (_close) _close->setVisible(ended);
    if (_bar) _bar->setScaleX(std::clamp(_elapsed / _duration, 0.f, 1.f));
    if (_countdown)
    {
        if (ended)
            _countdown->setString(
                Language::shared()->string(_rewarded ? "advert_rewarded_done" : "advert_done"));
        else if (skippable)
            _countdown->setString(secondsText("advert_ends_in", _duration - _elapsed));
        else
            _countdown->setString(secondsText("advert_skip_in", _skipDelay - _elapsed));
    }
}

bool AdvertWindow::show()
{
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    _scene = scene;
    _covered.clear();
    // What is on screen stops hearing touches and keys. It is not sent an exit: a window of a layer stack
    // takes its exit for being closed.
    eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
    for (eng::Node* child : scene->getChildren())
    {
        if (child == this) continue;
        // The list holds references, so a node removed from the scene during the advert is still
        // valid in restoreCovered().
        _covered.emplace_back(child);
        // The true pauses the whole subtree, not just the child.
        dispatcher->pauseEventListenersForTarget(child, true);
    }
    // Added after the loop, so the advert's own listeners are not among those paused.
    scene->addChild(this, kAdvertZOrder);
    return true;
}

namespace
{
// Listeners hear again where their node may hear: running and not paused by its own code.
void resumeListeners(eng::EventDispatcher* dispatcher, eng::Node* node)
{
    // Resumes this node alone, since each descendant has to pass the same test for itself.
    // Resuming the subtree in one go would also wake nodes that their own code had paused.
    if (node->isRunning() && !node->isPaused()) dispatcher->resumeEventListenersForTarget(node, false);
    for (eng::Node* child : node->getChildren())
        resumeListeners(dispatcher, child);
}
} // namespace

void AdvertWindow::restoreCovered()
{
    eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
    // A node that has left the scene in the meantime is passed over.
    for (const IntrusivePtr<eng::Node>& node : _covered)
        if (node->getParent() == _scene.ptr()) resumeListeners(dispatcher, node.ptr());
    _covered.clear();
    _scene = nullptr;
}

void AdvertWindow::end(Outcome outcome)
{
    // A second call, such as a button press after the end, is ignored, so the finish callback runs
    // once.
    if (_done) return;
    _done = true;
    // Leaving the parent and the shownWindow() slot may drop the last references; this one keeps
    // the object alive until the callback has returned.
    IntrusivePtr<AdvertWindow> keep(this);
    unscheduleUpdate();
    removeFromParent();
    restoreCovered();
    if (shownWindow().ptr() == this) shownWindow() = nullptr;
    // Told last, when the window is gone and the scene hears input again, so a new request made
    // from here is not refused as a second advert.
    if (_finish) _finish(outcome);
}

// Stand-in

namespace desktopadverts
{

void install(const std::string& activityClassPath)
{
    // answer() reads this path whenever an advert is answered, so it has to be set before a
    // request can come in.
    activityPath() = activityClassPath;
    eng::Jni::registerInstanceMethod(activityClassPath, "showHeyzapVideoAds", "()V",
                                     [](const eng::JniArgs&) -> eng::JniValue
                                     {
                                         request(false);
                                         return {};
                                     });
    eng::Jni::registerInstanceMethod(activityClassPath, "showHeyzapRewardedVideoAds", "()V",
                                     [](const eng::JniArgs&) -> eng::JniValue
                                     {
                                         request(true);
                                         return {};
                                     });
}

AdvertWindow* current()
{
    return shownWindow().ptr();
}

Counts counts()
{
    return tally();
}

void resetCounts()
{
    tally() = Counts();
}

} // namespace desktopadverts
