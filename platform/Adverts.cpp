/*
 * Carries advert answers from the Java side to the game and pays for rewarded videos. An exported
 * hz function queues a call for the main thread, where notify() runs the matching handler on the
 * listed delegates. Both kinds of rewarded request are listed before the video is asked for; on
 * the answer they leave the list, update the saved state and then call back. The shared list holds
 * plain pointers and owns none of them.
 */
#include "platform/Adverts.h"

#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Diagnostics.h"
#include "engine/Jni.h"
#include "ml/Language.h"
#include "platform/JavaBridge.h"
#include "platform/MainThreadFunc.h"

#include <algorithm>

namespace
{

std::vector<AndroidHZProtocol*>& delegates()
{
    // Never destroyed: delegates that are statics themselves may leave it at process exit.
    static auto* list = new std::vector<AndroidHZProtocol*>();
    return *list;
}

// Every delegate listed when the answer arrives, in list order; one that left the list meanwhile (removed or
// destroyed by an earlier delegate's handler) is skipped.
void notify(void (AndroidHZProtocol::*handler)())
{
    // Handlers change the list during the walk, as settle() removes its own delegate, so the loop
    // runs over a copy.
    const std::vector<AndroidHZProtocol*> copy = delegates();
    for (AndroidHZProtocol* delegate : copy)
        if (AndroidHZProtocol::isDelegate(delegate)) (delegate->*handler)();
}

void bookExport(const std::string& activity, const char* name, void (*work)())
{
    eng::Jni::registerExport(activity, name, "()V",
                             [work](const eng::JniArgs&) -> eng::JniValue
                             {
                                 work();
                                 return {};
                             });
}

} // namespace

AndroidHZProtocol::~AndroidHZProtocol()
{
    removeDelegate(this);
}

void AndroidHZProtocol::addDelegate(AndroidHZProtocol* p)
{
    if (p) delegates().push_back(p);
}

void AndroidHZProtocol::removeDelegate(AndroidHZProtocol* p)
{
    auto& list = delegates();
    // std::remove moves the kept pointers forward and erase cuts off the rest. A p that is not
    // listed changes nothing, so the destructor may run after settle() has already removed it.
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
}

std::vector<AndroidHZProtocol*> AndroidHZProtocol::getDelegateList()
{
    return delegates();
}

bool AndroidHZProtocol::isDelegate(const AndroidHZProtocol* p)
{
    const auto& list = delegates();
    return std::find(list.begin(), list.end(), p) != list.end();
}

namespace adverts
{

void registerExports()
{
    const std::string activity = javabridge::activityClassPath();
    bookExport(activity, kRewardedClosed, &::hzRewardedAdHasBeenClosed);
    bookExport(activity, kInterstitialClosed, &::hzInterstitialAdHasBeenClosed);
    bookExport(activity, kRewardedFailed, &::hzRewardedAdsFailedToShow);
    bookExport(activity, kInterstitialFailed, &::hzInterstitialdAdsFailedToShow);
}

int creditFuel(int reward)
{
    if (reward <= 0) reward = kDefaultFuelReward;
    ScoreCounter* counters = ScoreCounter::shared();
    const int fuel = counters->getMoney(ScoreId::fuel);
    const int cap = ScoreByTime::shared()->max_fuel();
    // The sum is made in long long so that a large reward cannot overflow int. With fuel 95,
    // reward 10 and cap 100 the result is 100 and 5 is credited; with fuel already 120 the max
    // below keeps 120 and credits 0, so the cap takes no fuel away.
    const long long topped = std::min<long long>(static_cast<long long>(fuel) + reward, cap);
    const int next = static_cast<int>(std::max<long long>(fuel, topped));
    const int credited = next - fuel;
    if (credited > 0)
    {
        counters->addMoney(ScoreId::fuel, credited, true);
        UserData::shared()->save();
    }
    else
    {
        const std::string text = Language::shared()->string("fuel_not_incremented");
        // A lookup that gives back the key itself counts as having no text, so the raw key is not
        // shown to the player.
        if (!text.empty() && text != "fuel_not_incremented") eng::messageBox(text, "");
    }
    return credited;
}

RewardedFuelVideo::~RewardedFuelVideo() = default;

bool RewardedFuelVideo::request(int reward, bool countWatched)
{
    if (_waiting) return false;
    _waiting = true;
    _reward = reward;
    _countWatched = countWatched;
    // addDelegate() would list the object twice and one answer would then reach it twice, hence
    // the test. Listing comes before the call so that the object is there when the answer arrives.
    if (!isDelegate(this)) addDelegate(this);
    androidHzShowRewardedVideoAds();
    return true;
}

void RewardedFuelVideo::hzAndroidRewardedAdHasBeenClosed()
{
    settle(true);
}

void RewardedFuelVideo::hzAndroidRewardedAdsFailedToShow()
{
    settle(false);
}

void RewardedFuelVideo::settle(bool rewarded)
{
    // An answer without a request waiting for it (a repeated one, or one for another window) pays nothing.
    if (!_waiting) return;
    // Cleared before the callback runs, so the callback may call request() again.
    _waiting = false;
    removeDelegate(this);
    int credited = 0;
    if (rewarded)
    {
        ++_paid;
        if (_countWatched)
        {
            GameState* state = GameState::sharedGameState();
            state->incrementCountWatchAds();
            state->save();
        }
        credited = creditFuel(_reward);
    }
    else
    {
        ++_unpaid;
    }
    if (_done)
    {
        // The callback may destroy this object.
        Done done = _done;
        // Runs on the local copy and comes last: no member may be touched after it.
        done(rewarded, credited);
    }
}

namespace
{

// The request of requestRewardedVideo: it lives until its answer.
class RewardedVideoRequest : public AndroidHZProtocol
{
public:
    explicit RewardedVideoRequest(std::function<void(bool)> done) : _done(std::move(done)) {}
    void hzAndroidRewardedAdHasBeenClosed() override { settle(true); }
    void hzAndroidRewardedAdsFailedToShow() override { settle(false); }

    static bool waiting;

private:
    // The object ends itself here, so the order matters: it leaves the list, frees the waiting
    // flag, moves the callback to a local and only then deletes itself. The callback runs last and
    // may start a new request, because the flag is already down.
    void settle(bool rewarded)
    {
        removeDelegate(this);
        waiting = false;
        if (rewarded)
        {
            GameState* state = GameState::sharedGameState();
            state->incrementCountWatchAds();
            state->save();
        }
        std::function<void(bool)> done = std::move(_done);
        delete this;
        if (done) done(rewarded);
    }

    std::function<void(bool)> _done;
};

bool RewardedVideoRequest::waiting = false;

} // namespace

void requestRewardedVideo(std::function<void(bool rewarded)> done)
{
    if (RewardedVideoRequest::waiting)
    {
        if (done) done(false);
        return;
    }
    RewardedVideoRequest::waiting = true;
    // No one else keeps this pointer; settle() deletes the object when its answer comes.
    AndroidHZProtocol::addDelegate(new RewardedVideoRequest(std::move(done)));
    androidHzShowRewardedVideoAds();
}

} // namespace adverts

// The exports only queue their work, because the delegate list has no lock and belongs to the main
// thread.
void hzRewardedAdHasBeenClosed()
{
    MainThreadFunc::shared()->push_back([] { notify(&AndroidHZProtocol::hzAndroidRewardedAdHasBeenClosed); });
}

void hzInterstitialAdHasBeenClosed()
{
    MainThreadFunc::shared()->push_back(
        [] { notify(&AndroidHZProtocol::hzAndroidInterstitialAdHasBeenClosed); });
}

void hzRewardedAdsFailedToShow()
{
    MainThreadFunc::shared()->push_back([] { notify(&AndroidHZProtocol::hzAndroidRewardedAdsFailedToShow); });
}

void hzInterstitialdAdsFailedToShow()
{
    MainThreadFunc::shared()->push_back(
        [] { notify(&AndroidHZProtocol::hzAndroidInterstitialdAdsFailedToShow); });
}
