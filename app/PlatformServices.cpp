#include "app/PlatformServices.h"

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/UserData.h"
#include "platform/PlayServises.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace
{

constexpr int kListenerTag = -1;

struct Progress
{
    // Steps gathered per achievement, in name order.
    std::map<std::string, int> steps;
    std::set<std::string> unlocked;
};

Progress& pending()
{
    static Progress progress;
    return progress;
}

// A kill counts towards several achievements: the steps are gathered and sent together.
void onProgress(const std::string& name, int added, bool obtainedNow)
{
    if (added > 0)
    {
        int& steps = pending().steps[name];
        steps = added > INT32_MAX - steps ? INT32_MAX : steps + added;
    }
    if (obtainedNow) pending().unlocked.insert(name);
}

// What the account may not have yet (obtained before it existed, or while signed out) is unlocked again; an
// unlock is idempotent.
void unlockObtained()
{
    std::set<std::string> names;
    Achievements::shared()->fetch(names);
    for (const std::string& name : names)
        if (Achievements::shared()->info(name).obtained()) PlayServises::Achievements::unlock(name);
}

} // namespace

void flushAchievementProgress()
{
    // Kept until the facade can send (it drops calls before the first sign-in).
    if (!PlayServises::isInitialised()) return;
    Progress batch;
    std::swap(batch, pending());
    for (const auto& [name, steps] : batch.steps)
        PlayServises::Achievements::increment(name, steps);
    for (const std::string& name : batch.unlocked)
        PlayServises::Achievements::unlock(name);
}

void signInToGameServices()
{
    PlayServises::init(true);
}

void installPlatformServices()
{
    Achievements::shared()->setProgressCallback(onProgress);
    // Object ids are positive: a negative tag never meets a screen's.
    PlayServises::OnConnected().add(kListenerTag, [] { unlockObtained(); });
    // Progress goes to the account once the player's own file holds it, so the two never disagree: what a
    // run loses unsaved, the account never hears of.
    UserData::shared()->observerSaved().add(kListenerTag, [] { flushAchievementProgress(); });

    // The arena knows the player by the account's id and name; empty until the sign-in is answered.
    OnlineConnector::shared()->setAccountSource(
        [] {
            return OnlineConnector::Account{PlayServises::getUserId(), PlayServises::getUserDisplayName()};
        });
}
