#pragma once
// The game's facade over the platform's game-services account: sign-in, achievements, leaderboards and one
// cloud snapshot of the user data. Every operation is a static call into the Java class PlayServises (package
// "com.google.example.games.basegameutils"); every answer comes back through an export of that class on a
// Java thread and is handed to the main thread before it touches this state. All state below is read and
// written on the main thread alone.

#include "ml/ObServer.h"

#include <functional>
#include <string>

class PlayServises
{
public:
    static constexpr const char* kPackage = "com.google.example.games.basegameutils";
    static constexpr const char* kClass = "PlayServises";

    using Observers = ObServer<PlayServises, void()>;

    // Signs in ("connect") unless already initialised; initialised from the call on, until a failure.
    static void init(bool = true);
    static bool isInitialised();
    static bool isConnected();

    static const std::string& getUserId();
    static const std::string& getUserDisplayName();
    static const std::string& getUserNickname();
    static void setUserId(const std::string& id);
    static void setUserDisplayName(const std::string& name);
    static void setUserNickname(const std::string& name);

    // Told when the Java side reports a sign-in, and a failed one.
    static Observers& OnConnected();
    static Observers& OnConnectFailed();

    // The platform's leaderboards: a score and the board's own window. Only while connected.
    struct Leaderboard
    {
        static void record(const std::string& id, int value);
        static void open(const std::string& id);
    };

    // The platform's achievements: once initialised (a call before the sign-in is answered waits there).
    struct Achievements
    {
        static void unlock(const std::string& id);
        static void increment(const std::string& id, int count);
        static void open();
    };

    // One snapshot of the user data kept with the account. Only while connected.
    struct CloudUserData
    {
        static void load();
        static void save(const std::string& data);
        static void showAlertDialog();
        // The loaded snapshot, and the player's answer to the cloud dialog; an empty callback is not called.
        static std::function<void(const std::string&)>& cloudNotify();
        static std::function<void(bool)>& UIAlertNotify();
    };

    // Books the exports of the Java class (once; again after a registry reset).
    static void registerExports();
    // Signed out, nobody listening: the state at process start (tests).
    static void reset();
};
