#pragma once
// Achievements: counters bound to named game events ("build_tower", "kill_enemies", ...), with targets read
// from "ini/achievements.xml" and progress kept in the user data under each achievement's name.
//
// File: the children of the document's first element, each with "name" (the key, also the user data key),
// "event" (the game event it counts) and "value" (the target). An achievement is obtained once its progress
// reaches the target; after that it no longer moves.

#include "ml/Singlton.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

class Achievements : public Singlton<Achievements>
{
public:
    static constexpr const char* kFile = "ini/achievements.xml";

    struct Info
    {
        std::string event;
        int target = 0;
        int progress = 0;
        bool obtained() const { return target <= progress; }
    };

    using Callback = std::function<void(const std::string& name)>;
    // Told of every move: the achievement, the count added and whether it was obtained by this move.
    using ProgressCallback = std::function<void(const std::string& name, int added, bool obtainedNow)>;

    void onCreate() override;

    // Reads the file again; progress comes from the user data.
    void load();
    // Adds count to every achievement of this event that is not yet obtained and writes its new progress.
    void process(const std::string& event, int count = 1);
    // A copy; an empty Info for an unknown name.
    Info info(const std::string& name) const;
    // Adds every achievement name.
    void fetch(std::set<std::string>& names) const;

    // Set by the battle layer; screens call it after checking info(name).obtained().
    void setCallbackOnAchievementObtained(const Callback& callback) { _onObtained = callback; }
    const Callback& getCallbackOnAchievementObtained() const { return _onObtained; }
    // Set by the application, which reports the progress to the platform's game services.
    void setProgressCallback(ProgressCallback callback) { _onProgress = std::move(callback); }

private:
    friend class Singlton<Achievements>;
    Achievements() = default;

    std::map<std::string, Info> _achievements;
    Callback _onObtained;
    ProgressCallback _onProgress;
};
