/*
 * Passes calls between the game and the app's Java side in both directions. Outgoing calls either
 * go to the activity object through callActivity or build a short-lived JavaBind for a static
 * method. Incoming calls are booked by registerExports, whose lambdas unpack the arguments and
 * pass them to the export functions at the end. Two of those queue their work on MainThreadFunc,
 * while initJNIBridge stores the activity at once on the calling thread. Answers from
 * nativeEngageAnswer land in one map, which deltadna::get reads before it turns to its defaults.
 */
#include "platform/JavaBridge.h"

#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Diagnostics.h"
#include "engine/MainQueue.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ParamCollection.h"
#include "platform/Adverts.h"
#include "platform/JavaBind.h"
#include "platform/MainThreadFunc.h"
#include "platform/PlayServises.h"

#include <map>
#include <mutex>

namespace
{

// Holds the one copy of the package name. The static calls on the activity class read it anew each
// time, so a changed package counts from the next call on.
std::string& packageSetting()
{
    static std::string package = "com.kelvane.towerdefense";
    return package;
}

// Remote parameters answered by the Java side; read and written on the main thread only.
std::map<std::string, std::string>& remoteParameters()
{
    static std::map<std::string, std::string> values;
    return values;
}

// Calls an instance method of the activity; false (logged) when the activity has none of that signature.
bool callActivity(const char* method, const char* signature, const eng::JniArgs& args = {})
{
    // The lookup runs on the object that Jni::getActivity answers, so initJNIBridge has to have
    // stored the activity before these calls can reach it.
    eng::JniMethodInfo info;
    if (!eng::Jni::getMethodInfo(info, eng::Jni::getActivity(), method, signature))
    {
        eng::log("Failed to find method id of %s", method);
        eng::log("no method info");
        return false;
    }
    eng::Jni::callVoidMethod(info, args);
    return true;
}

// Gate for the Facebook and Flurry events: the setting must be on and the device must not be in
// developer mode. deltadna::requestEngage does not ask it.
bool statisticAllowed()
{
    if (!Config::shared()->get<bool>("useStatistic")) return false;
    return !DebugIDs::shared()->isDeveloperMode();
}

} // namespace

namespace javabridge
{

const std::string& activityPackage()
{
    return packageSetting();
}

void setActivityPackage(const std::string& package)
{
    packageSetting() = package;
}

std::string activityClassPath()
{
    return JavaBind::classPath(activityPackage(), kActivityClass);
}

void registerExports()
{
    // The class path is taken here once. After a later setActivityPackage the activity's exports
    // stay booked under the old path until registerExports runs again.
    const std::string activity = activityClassPath();
    // The stand-in registry knows objects by their class: the activity arrives as its class path.
    eng::Jni::registerExport(activity, "initJNIBridge", "(Ljava/lang/String;)V",
                             [](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 initJNIBridge(eng::JniObject{std::get<std::string>(args[0])});
                                 return {};
                             });
    eng::Jni::registerExport(activity, "isPreviousAppInstalled", "(Z)V",
                             [](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 isPreviousAppInstalled(std::get<bool>(args[0]));
                                 return {};
                             });
    // Booked under the fixed extensions package, so setActivityPackage has no effect on this one.
    eng::Jni::registerExport(JavaBind::classPath(kExtensionsPackage, "DeltaDNA"), "nativeEngageAnswer",
                             "(Ljava/lang/String;Ljava/lang/String;)V",
                             [](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 nativeEngageAnswer(std::get<std::string>(args[0]),
                                                    std::get<std::string>(args[1]));
                                 return {};
                             });
    adverts::registerExports();
    PlayServises::registerExports();
}

// Takes the answer in one of three ways. On a first start either answer is stored and the first
// start is carried out, with no gold added here. Later, a positive answer is stored and pays the
// award once. A negative answer on a later start changes nothing, so the check stays open and can
// be asked again.
void onPreviousAppInstalled(bool installed)
{
    eng::logDebug("isPreviousAppInstalled %d", installed ? 1 : 0);
    GameState* state = GameState::sharedGameState();
    if (state->getIsFirstStart())
    {
        // Both flags are set before firstStart runs, so it already sees the answer, and save comes
        // last to keep the result of all three.
        state->setIsPebbleGoblinsInstelled(installed);
        state->setIsCheckInstallPreviousVersion(false);
        state->firstStart();
        state->save();
    }
    else if (installed)
    {
        // The check is asked for on every return to the foreground until it is answered, so the same answer
        // can come more than once: the gold is for the first time the earlier game is found.
        const bool known = state->getIsPebbleGoblinsInstelled();
        // The old value has to be read before this line; read afterwards it would be true each
        // time and the gold would never be paid.
        state->setIsPebbleGoblinsInstelled(true);
        state->setIsCheckInstallPreviousVersion(false);
        if (!known)
        {
            // The first positive answer adds 1000 gold and saves the user data; a second one finds
            // known true and skips both.
            ScoreCounter::shared()->addMoney(ScoreId::gold, kPreviousAppAward, true);
            UserData::shared()->save();
        }
        state->save();
    }
    eng::logDebug("isPreviousAppInstalled  ------------------- save data");
}

} // namespace javabridge

// ---- Instance calls on the activity
// ------------------------------------------------------------------------

void checkIsPreviousAppInstalled(bool value)
{
    callActivity("checkIsAppInstalled", "(Z)V", {value});
}

void openBrowserWithLink(const std::string& url)
{
    eng::logDebug("open link jni");
    callActivity("openLink", "(Ljava/lang/String;)V", {url});
}

void androidHzShowInterstitialVideoAds()
{
    callActivity("showHeyzapVideoAds", "()V");
}

void androidHzShowRewardedVideoAds()
{
    callActivity("showHeyzapRewardedVideoAds", "()V");
}

// ---- Static calls
// ------------------------------------------------------------------------------------------

void cb_open_application_store()
{
    JavaBind(javabridge::activityPackage(), javabridge::kActivityClass, "openStorePage", "").call();
}

// False can also mean that the Java method was not found, not only that there is no connection.
bool requestInternetConnectionStatus()
{
    return JavaBind(javabridge::activityPackage(), javabridge::kActivityClass, "hasInternetConnection", "")
        .bool_call();
}

namespace facebook
{
void logEvent(const ParamCollection& params)
{
    if (!statisticAllowed()) return;
    JavaBind(javabridge::activityPackage(), javabridge::kActivityClass, "facebookLogEvent", "%s")
        .call(params.string());
}
} // namespace facebook

namespace flurry
{
void logEvent(const ParamCollection& params)
{
    if (!statisticAllowed()) return;
    JavaBind(javabridge::kFlurryPackage, "Flurry", "logEvent", "%s").call(params.string());
}
} // namespace flurry

namespace deltadna
{
void requestEngage(const std::string& decisionPoint)
{
    JavaBind(javabridge::kExtensionsPackage, "DeltaDNA", "requestEngaged", "%s").call(decisionPoint);
}

// An answer from the Java side wins over the default, even when it is an empty string. Without an
// answer "ads_video" gives "supersonic", and a key in neither map gives an empty string. The map
// has no lock, so call this on the main thread.
std::string get(const std::string& key)
{
    auto it = remoteParameters().find(key);
    if (it != remoteParameters().end()) return it->second;
    static const std::map<std::string, std::string> defaults = {
        {"use_Ogury", "false"},
        {"use_Supersonic", "true"},
        {"use_Supersonic_Offerwall", "true"},
        {"ads_video", "supersonic"},
    };
    auto fallback = defaults.find(key);
    return fallback == defaults.end() ? std::string() : fallback->second;
}
} // namespace deltadna

// ---- Exports
// -----------------------------------------------------------------------------------------------

void initJNIBridge(const eng::JniObject& activity)
{
    // Not queued like the other two exports: the activity is in place when this returns, so Java
    // can rely on it for whatever it triggers next.
    eng::MainQueue::logDebugf("init start");
    eng::Jni::setActivity(activity);
    eng::MainQueue::logDebugf("init finished");
}

void isPreviousAppInstalled(bool installed)
{
    MainThreadFunc::shared()->push_back([installed] { javabridge::onPreviousAppInstalled(installed); });
}

void nativeEngageAnswer(const std::string& key, const std::string& value)
{
    // The lambda keeps copies of both strings, because the references may be gone by the time the
    // main thread runs it. A later answer for the same key replaces the earlier one.
    MainThreadFunc::shared()->push_back(
        [key, value]
        {
            remoteParameters()[key] = value;
            eng::logDebug("%s, %s", key.c_str(), value.c_str());
        });
}
