/*
 * Registers handlers for the Java methods that the game calls, so that those calls end in desktop
 * code. install() books the exports first, then the handlers of the activity, of the analytics
 * classes and of the account, and last queues initJNIBridge on a Java thread. A call from the game
 * then goes through the registry to a lambda here, which does the work or logs it. Where Java
 * would answer later, the lambda calls an export from a Java thread instead of returning the
 * result.
 */
#include "platform/DesktopJavaSide.h"

#include "platform/DesktopAdverts.h"
#include "platform/DesktopGameServices.h"

#include "engine/Application.h"
#include "engine/Jni.h"
#include "engine/MainQueue.h"
#include "platform/JavaBind.h"
#include "platform/JavaBridge.h"

#include <string>

namespace
{

using eng::Jni;
using eng::JniArgs;
using eng::JniValue;

// Returns an empty JniValue, which stands for a void result. Its declared return type also lets a
// one-line lambda go without "-> JniValue", which the lambdas ending in "return {}" need.
JniValue logOnly(const char* what)
{
    eng::MainQueue::logDebugf("Java stand-in: %s", what);
    return {};
}

// The class path is captured by copy because the handlers stay in the registry after this call and
// its reference parameter are gone.
void bookActivity(const std::string& activity)
{
    // The earlier game is a phone app; a desktop never has it. The answer comes back on a Java thread.
    Jni::registerInstanceMethod(
        activity, "checkIsAppInstalled", "(Z)V",
        [activity](const JniArgs&) -> JniValue
        {
            eng::MainQueue::logf("Java stand-in: checkIsAppInstalled: the earlier game "
                                 "is not installed on a desktop");
            // The inner lambda takes its own copy of the path, as it may run after this handler
            // has returned.
            Jni::runOnJavaThread([activity]
                                 { Jni::callExport(activity, "isPreviousAppInstalled", "(Z)V", {false}); });
            return {};
        });
    Jni::registerInstanceMethod(activity, "openLink", "(Ljava/lang/String;)V",
                                [](const JniArgs& args) -> JniValue
                                {
                                    eng::Application::getInstance()->openURL(std::get<std::string>(args[0]));
                                    return {};
                                });
    // Adverts: a placeholder advert window that answers as an ad network would.
    desktopadverts::install(activity);

    Jni::registerStaticMethod(activity, "openStorePage", "()V",
                              [](const JniArgs&) { return logOnly("openStorePage: no store on a desktop"); });
    // A fixed answer: no network is probed, so an offline machine gets true as well.
    Jni::registerStaticMethod(activity, "hasInternetConnection", "()Z",
                              [](const JniArgs&) -> JniValue { return true; });
    Jni::registerStaticMethod(activity, "facebookLogEvent", "(Ljava/lang/String;)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  eng::MainQueue::logf("Java stand-in: facebookLogEvent %s",
                                                       std::get<std::string>(args[0]).c_str());
                                  return {};
                              });
}

// These methods belong to classes outside the activity, so their paths are built from package
// constants.
void bookServices()
{
    Jni::registerStaticMethod(
        JavaBind::classPath(javabridge::kFlurryPackage, "Flurry"), "logEvent", "(Ljava/lang/String;)V",
        [](const JniArgs& args) -> JniValue
        {
            eng::MainQueue::logf("Java stand-in: Flurry.logEvent %s", std::get<std::string>(args[0]).c_str());
            return {};
        });
    // No remote configuration on a desktop: the built-in defaults of the remote parameters stay.
    Jni::registerStaticMethod(JavaBind::classPath(javabridge::kExtensionsPackage, "DeltaDNA"),
                              "requestEngaged", "(Ljava/lang/String;)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  eng::MainQueue::logf("Java stand-in: DeltaDNA.requestEngaged %s",
                                                       std::get<std::string>(args[0]).c_str());
                                  return {};
                              });
}

} // namespace

namespace desktopjava
{

void install()
{
    // The order matters: exports and handlers must be in the registry before initJNIBridge runs
    // below, since that call looks up an export and the game may call Java from then on.
    const std::string activity = javabridge::activityClassPath();
    javabridge::registerExports();
    bookActivity(activity);
    bookServices();
    // The game-services account: a local player always signed in, kept in the writable folder.
    desktopgameservices::install();
    Jni::runOnJavaThread(
        [activity] { Jni::callExport(activity, "initJNIBridge", "(Ljava/lang/String;)V", {activity}); });
}

} // namespace desktopjava
