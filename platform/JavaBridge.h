#pragma once
// The game's side of the bridge to the app's Java side: instance calls on the activity object, static calls
// on the activity class and the analytics classes, the remote parameters, and the exports the Java side
// calls into. Exports arrive on Java threads; each one only converts its arguments and queues its work to
// the main thread (MainThreadFunc), so game state is touched on the main thread alone.

#include "engine/Jni.h"

#include <string>

class ParamCollection;

namespace javabridge
{
inline constexpr const char* kActivityClass = "AppActivity";
inline constexpr const char* kExtensionsPackage = "com.kelvane.extensions";
inline constexpr const char* kFlurryPackage = "com.kelvane.flurry";
// Gold for a player who also has the maker's earlier game.
inline constexpr int kPreviousAppAward = 1000;

// The Java package of the activity class is a setting of the app.
const std::string& activityPackage();
void setActivityPackage(const std::string& package);
// The activity class with slashes ("com/kelvane/towerdefense/AppActivity").
std::string activityClassPath();

// Books the exports of this library with the JNI registry (once; again after a registry reset).
void registerExports();

// The work of the exports, run on the main thread.
void onPreviousAppInstalled(bool installed);
} // namespace javabridge

// ---- Instance calls on the activity object.
void checkIsPreviousAppInstalled(bool value);
void openBrowserWithLink(const std::string& url);
void androidHzShowInterstitialVideoAds();
void androidHzShowRewardedVideoAds();

// ---- Static calls on the activity class.
void cb_open_application_store();
bool requestInternetConnectionStatus();

namespace facebook
{
void logEvent(const ParamCollection& params);
}

namespace flurry
{
// Sent only with "useStatistic" on and not from a test device in active test mode.
void logEvent(const ParamCollection& params);
} // namespace flurry

namespace deltadna
{
void requestEngage(const std::string& decisionPoint);
// The remote value, or its built-in default.
std::string get(const std::string& key);
} // namespace deltadna

// ---- Exports: what the Java side calls, on its own threads.
void initJNIBridge(const eng::JniObject& activity);
void isPreviousAppInstalled(bool installed);
void nativeEngageAnswer(const std::string& key, const std::string& value);
