#pragma once
// The desktop's stand-in for the ad network behind the activity's two advert calls. A request shows a short
// placeholder advert over the running scene (AdvertWindow, layout "ini/platform/advert.xml"): its skip button
// comes after a few seconds, its close button at the end. The answer goes back through the activity's ad
// exports on a Java thread, as an ad network's would:
//
//   outcome      rewarded request          interstitial request
//   finished     hzRewardedAdHasBeenClosed hzInterstitialAdHasBeenClosed
//   skipped      hzRewardedAdsFailedToShow hzInterstitialAdHasBeenClosed
//   failed       hzRewardedAdsFailedToShow hzInterstitialdAdsFailedToShow
//   no fill      hzRewardedAdsFailedToShow hzInterstitialdAdsFailedToShow
//
// "Failed" is an advert that cannot be shown: no scene to show it over, its layout missing, or another
// advert still on screen. With the configuration switch "desktopAdverts" off every request answers "no fill"
// and nothing is shown.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>
#include <vector>

namespace eng
{
class EventListenerTouchOneByOne;
class Label;
class Node;
} // namespace eng

class AdvertWindow : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/platform/advert.xml";
    static constexpr const char* kName = "desktopadvert";
    // Seconds, unless the layout's parameters "duration" and "skipdelay" say otherwise.
    static constexpr float kDefaultDuration = 6.f;
    static constexpr float kDefaultSkipDelay = 3.f;

    enum class Outcome
    {
        finished,
        skipped,
    };
    using Finish = std::function<void(Outcome)>;

    // Null (logged) when the layout is missing.
    static IntrusivePtr<AdvertWindow> create(bool rewarded, Finish finish);
    ~AdvertWindow() override;
    bool init(bool rewarded, Finish finish);
    using LayerExt::init;

    MenuCallback get_callback_by_description(const std::string& description) override;
    void update(float dt) override;

    bool isRewarded() const { return _rewarded; }
    float getElapsed() const { return _elapsed; }
    float getDuration() const { return _duration; }
    float getSkipDelay() const { return _skipDelay; }
    bool isSkipShown() const;
    bool isCloseShown() const;
    bool isEnded() const { return _elapsed >= _duration; }

    // Over the running scene, whose nodes hear no touch or key until the window goes (as a phone's game under
    // the ad's own screen). False when there is no scene.
    bool show();
    // Ends the advert: the window goes, the scene below runs again and the finish callback is told once.
    void end(Outcome outcome);

private:
    void refresh();
    void restoreCovered();

    bool _rewarded = false;
    bool _done = false;
    float _elapsed = 0.f;
    float _duration = kDefaultDuration;
    float _skipDelay = kDefaultSkipDelay;
    Finish _finish;
    eng::Label* _countdown = nullptr;
    eng::Node* _skip = nullptr;
    eng::Node* _close = nullptr;
    eng::Node* _bar = nullptr;
    eng::EventListenerTouchOneByOne* _swallow = nullptr;
    // Children of the scene that this window silenced; they hear again when it goes.
    std::vector<IntrusivePtr<eng::Node>> _covered;
    IntrusivePtr<eng::Node> _scene;
};

namespace desktopadverts
{
// The configuration switch; on unless the configuration says "no".
inline constexpr const char* kSwitch = "desktopAdverts";

// Books the activity's two advert calls with the JNI registry.
void install(const std::string& activityClassPath);
// The advert on screen now, or null.
AdvertWindow* current();
// Requests answered so far by kind of answer (diagnostics and tests).
struct Counts
{
    int shown = 0;
    int noFill = 0;
    int failed = 0;
};
Counts counts();
void resetCounts();
} // namespace desktopadverts
