/*
 * Sends sign-in, leaderboard, achievement and snapshot requests to static Java methods and books
 * the native exports through which Java answers. A request goes out directly from the calling
 * method through java(); an answer enters an export, which copies its argument, queues the work
 * with onMain() and returns. The queued work then writes the shared State, tells the observers or
 * calls a stored callback. init() marks the session as started, playConnected sets the flag that
 * leaderboard and cloud calls check, and playConnectFailed clears both flags.
 */
#include "platform/PlayServises.h"

#include "engine/Diagnostics.h"
#include "engine/Jni.h"
#include "engine/MainQueue.h"
#include "platform/JavaBind.h"
#include "platform/MainThreadFunc.h"

namespace
{

// With initialised true and connected false, the connect request is out and not yet confirmed. A
// failed sign-in clears the two flags but leaves the strings and the callbacks in place; reset()
// empties those too.
struct State
{
    bool initialised = false;
    bool connected = false;
    std::string playerId;
    std::string userName;
    std::string userNickname;
    std::function<void(const std::string&)> cloudNotify;
    std::function<void(bool)> alertNotify;
};

// The function-local static is built on first use, so callers do not depend on the order in which
// static objects are constructed.
State& state()
{
    static State s;
    return s;
}

// The format describes the arguments later given to call(), in order: "%s%d" goes with a string
// and an int, an empty format with no argument. The two must be changed together.
JavaBind java(const char* method, const char* format)
{
    return JavaBind(PlayServises::kPackage, PlayServises::kClass, method, format);
}

std::string classPath()
{
    return JavaBind::classPath(PlayServises::kPackage, PlayServises::kClass);
}

// An export's work, queued for the main thread; the export itself returns at once.
void onMain(std::function<void()> work)
{
    MainThreadFunc::shared()->push_back(std::move(work));
}

// The handler keeps its own copy of the work and queues another copy per call, so Java may call
// the same export repeatedly.
void bookVoid(const char* name, std::function<void()> work)
{
    eng::Jni::registerExport(classPath(), name, "()V",
                             [work](const eng::JniArgs&) -> eng::JniValue
                             {
                                 onMain(work);
                                 return {};
                             });
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything.
void bookString(const char* name, void (*work)(const std::string&))
{
    eng::Jni::registerExport(classPath(), name, "(Ljava/lang/String;)V",
                             [work](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 // Copied out before queueing: the work runs after the export has
                                 // returned, when the args reference can no longer be relied on.
                                 std::string value = std::get<std::string>(args[0]);
                                 onMain([work, value] { work(value); });
                                 return {};
                             });
}

} // namespace

void PlayServises::init(bool)
{
    // A second call while the first is unanswered sends nothing. After playConnectFailed has
    // cleared the flag, init() sends "connect" again. The bool argument is unnamed and has no
    // effect.
    if (state().initialised) return;
    java("connect", "").call();
    state().initialised = true;
}

bool PlayServises::isInitialised()
{
    return state().initialised;
}

bool PlayServises::isConnected()
{
    return state().connected;
}

const std::string& PlayServises::getUserId()
{
    return state().playerId;
}

const std::string& PlayServises::getUserDisplayName()
{
    return state().userName;
}

const std::string& PlayServises::getUserNickname()
{
    return state().userNickname;
}

void PlayServises::setUserId(const std::string& id)
{
    state().playerId = id;
}

void PlayServises::setUserDisplayName(const std::string& name)
{
    state().userName = name;
}

void PlayServises::setUserNickname(const std::string& name)
{
    state().userNickname = name;
}

// Hands out the one shared list, so subscribers and the exports' pushevent() work on the same
// object.
PlayServises::Observers& PlayServises::OnConnected()
{
    static Observers observers;
    return observers;
}

PlayServises::Observers& PlayServises::OnConnectFailed()
{
    static Observers observers;
    return observers;
}

void PlayServises::Leaderboard::record(const std::string& id, int value)
{
    // Outside a connection, or with an empty id, the score is dropped; this class keeps no list to
    // send later.
    if (!isConnected() || id.empty()) return;
    java("leaderboardRecord", "%s%d").call(id, value);
}

void PlayServises::Leaderboard::open(const std::string& id)
{
    if (!isConnected() || id.empty()) return;
    java("leaderboardOpen", "%s").call(id);
}

void PlayServises::Achievements::unlock(const std::string& id)
{
    if (!isInitialised()) return;
    java("achievementsUnlock", "%s").call(id);
}

void PlayServises::Achievements::increment(const std::string& id, int count)
{
    if (!isInitialised()) return;
    java("achievementsIncrement", "%s%d").call(id, count);
}

void PlayServises::Achievements::open()
{
    if (!isInitialised()) return;
    java("achievementsOpen", "").call();
}

void PlayServises::CloudUserData::load()
{
    if (!isConnected()) return;
    eng::log("CloudUserData::load()");
    java("loadSnapshot", "").call();
}

void PlayServises::CloudUserData::save(const std::string& data)
{
    if (!isConnected()) return;
    eng::log("CloudUserData::save()");
    eng::log("data = %s", data.c_str());
    java("saveSnapshot", "%s").call(data);
}

void PlayServises::CloudUserData::showAlertDialog()
{
    if (!isConnected()) return;
    eng::log("CloudUserData::showAlertDialog()");
    java("showCloudAlertDialog", "").call();
}

// Returned by reference so that the caller can assign its handler; assigning nullptr switches the
// notification off.
std::function<void(const std::string&)>& PlayServises::CloudUserData::cloudNotify()
{
    return state().cloudNotify;
}

std::function<void(bool)>& PlayServises::CloudUserData::UIAlertNotify()
{
    return state().alertNotify;
}

void PlayServises::registerExports()
{
    bookVoid("playConnected",
             []
             {
                 // Set before the observers run, so a handler that loads the snapshot at once
                 // passes the isConnected() check.
                 state().connected = true;
                 eng::log("JNICALL::playConnected()");
                 OnConnected().pushevent();
             });
    bookVoid("playConnectFailed",
             []
             {
                 state().connected = false;
                 // Cleared before the observers run, so a failure handler may call init() straight
                 // away and have it send a new request.
                 state().initialised = false;
                 OnConnectFailed().pushevent();
             });
    // Booked with empty work: Java can call these three names, and the connection flags stay as
    // they were.
    for (const char* quiet :
         {"playConnectionSuspended", "activityConnectionFailed", "activityConnectionSuspended"})
        bookVoid(quiet, [] {});
    bookString("userDisplayName", [](const std::string& v) { setUserDisplayName(v); });
    bookString("userNickname", [](const std::string& v) { setUserNickname(v); });
    bookString("userId", [](const std::string& v) { setUserId(v); });
    eng::Jni::registerExport(classPath(), "userDataLoad", "(Ljava/lang/String;)V",
                             [](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 std::string data = std::get<std::string>(args[0]);
                                 // Logged at once, from the Java thread (the log hands it over).
                                 eng::MainQueue::logf("JNICALL::userDataLoad()");
                                 eng::MainQueue::logf("str = %s", data.c_str());
                                 onMain(
                                     [data]
                                     {
                                         // The callback is looked up when the work runs, so one
                                         // assigned after Java's call still gets the data. Calling
                                         // a copy keeps the function alive even if the handler
                                         // replaces cloudNotify() while running.
                                         if (auto notify = state().cloudNotify) notify(data);
                                     });
                                 return {};
                             });
    eng::Jni::registerExport(classPath(), "UIAlertNotify", "(Z)V",
                             [](const eng::JniArgs& args) -> eng::JniValue
                             {
                                 const bool answer = std::get<bool>(args[0]);
                                 eng::MainQueue::logf("JNICALL::UIAlertNotify()");
                                 onMain(
                                     [answer]
                                     {
                                         if (auto notify = state().alertNotify) notify(answer);
                                     });
                                 return {};
                             });
}

// Assigning fresh Observers drops the subscriptions made so far. The booked exports are left in
// place.
void PlayServises::reset()
{
    State& s = state();
    s.initialised = false;
    s.connected = false;
    s.playerId.clear();
    s.userName.clear();
    s.userNickname.clear();
    s.cloudNotify = nullptr;
    s.alertNotify = nullptr;
    OnConnected() = Observers();
    OnConnectFailed() = Observers();
}
