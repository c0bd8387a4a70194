#pragma once
// The game's side of the video adverts. The Java side plays them; the library asks for one through the two
// activity calls (androidHzShowInterstitialVideoAds, androidHzShowRewardedVideoAds) and hears the answers
// through four exports of the activity class, which the main thread hands to every listed delegate.
//
// The Java side answers a rewarded request with "closed" only for a video watched to the end (that is when
// the reward is paid); a skipped, failed or unfilled one answers "failed to show". An interstitial answers
// "closed" whenever it was on screen, skipped or not, and "failed to show" when it never came.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class AndroidHZProtocol
{
public:
    // A delegate being destroyed leaves the list, so no answer reaches a dead object.
    virtual ~AndroidHZProtocol();

    virtual void hzAndroidRewardedAdHasBeenClosed() {}
    virtual void hzAndroidInterstitialAdHasBeenClosed() {}
    virtual void hzAndroidRewardedAdsFailedToShow() {}
    virtual void hzAndroidInterstitialdAdsFailedToShow() {}

    // Appends p (a second add appends it again). Main thread only.
    static void addDelegate(AndroidHZProtocol* p);
    // Removes every occurrence of p: one remove undoes any number of adds.
    static void removeDelegate(AndroidHZProtocol* p);
    static std::vector<AndroidHZProtocol*> getDelegateList();
    static bool isDelegate(const AndroidHZProtocol* p);
};

namespace adverts
{
// The four answers, as the Java side names them.
inline constexpr const char* kRewardedClosed = "hzRewardedAdHasBeenClosed";
inline constexpr const char* kInterstitialClosed = "hzInterstitialAdHasBeenClosed";
inline constexpr const char* kRewardedFailed = "hzRewardedAdsFailedToShow";
inline constexpr const char* kInterstitialFailed = "hzInterstitialdAdsFailedToShow";
// Fuel for a rewarded video when the offer names none (or 0).
inline constexpr int kDefaultFuelReward = 10;

// Books the four exports with the JNI registry (once; again after a registry reset).
void registerExports();

// The fuel of a rewarded video: fuel becomes max(fuel, min(fuel + reward, cap)), saved; a reward of 0 or
// less counts as kDefaultFuelReward. Nothing credited (the tank already full) shows "fuel_not_incremented"
// in a message box when the language has that text. Answers the fuel credited.
int creditFuel(int reward);

// One rewarded video for whatever the caller gives for it: `done` hears once whether it was watched to the
// end (the saved count of watched adverts grows then). A request while another is waiting answers false at
// once.
void requestRewardedVideo(std::function<void(bool rewarded)> done);

// One rewarded video for fuel, as a shop asks for it: request() lists the object as a delegate and asks
// the Java side for the video; the answer settles the request once, so a repeated "closed" pays nothing
// more. With `countWatched` the saved count of watched adverts grows by one (and is saved) when it pays.
class RewardedFuelVideo : public AndroidHZProtocol
{
public:
    using Done = std::function<void(bool rewarded, int credited)>;

    ~RewardedFuelVideo() override;

    // False when a request is still waiting for its answer (nothing is asked again).
    bool request(int reward, bool countWatched);
    bool isWaiting() const { return _waiting; }
    // Called once per settled request, after the fuel is paid.
    void setDone(Done done) { _done = std::move(done); }
    // Answers so far: paid (rewarded) and not paid (failed, skipped, unfilled).
    int getPaidCount() const { return _paid; }
    int getUnpaidCount() const { return _unpaid; }

    void hzAndroidRewardedAdHasBeenClosed() override;
    void hzAndroidRewardedAdsFailedToShow() override;

private:
    void settle(bool rewarded);

    bool _waiting = false;
    bool _countWatched = false;
    int _reward = 0;
    int _paid = 0;
    int _unpaid = 0;
    Done _done;
};
} // namespace adverts

// ---- Exports: what the Java side calls, on its own threads; the delegates hear them on the main thread.
void hzRewardedAdHasBeenClosed();
void hzInterstitialAdHasBeenClosed();
void hzRewardedAdsFailedToShow();
void hzInterstitialdAdsFailedToShow();
