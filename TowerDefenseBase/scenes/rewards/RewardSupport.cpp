/*
 * Turns clock moments into calendar days, works out when the next daily gift is due, and loads and
 * draws weighted awards. The questions about the last gift go through lastGiftTime(), which may
 * correct the stored time, so even a plain query can write user data. Today and yesterday are
 * decided by day numbers, the 24 hour wait by plain seconds.
 */
#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"

#include "TowerDefenseBase/support/UserData.h"
#include "ml/ObjectFactory.h"

#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace rewards
{

namespace
{

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
long daysFromCivil(long year, unsigned month, unsigned day)
{
    // Years start in March here, so a leap day is the last day of its year: 29 February 2024
    // counts in year 2023 and gives 19782, 1 March 2024 gives 19783.
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

} // namespace

std::vector<IntrusivePtr<Award>> readAwards(const pugi::xml_node& list, const std::string& file,
                                            std::vector<int>* weights)
{
    std::vector<IntrusivePtr<Award>> awards;
    for (const pugi::xml_node& child : list.children())
    {
        if (child.type() != pugi::node_element) continue;
        const std::string type = child.attribute("type").as_string("");
        IntrusivePtr<Award> award = Factory::shared()->build<Award>(type);
        if (!award)
        {
            eng::log("Rewards: [%s]: the award type [%s] is not known; the award is skipped", file.c_str(),
                     type.c_str());
            continue;
        }
        award->load(child);
        awards.push_back(award);
        // Pushed only beside an award that was built, so a skipped child does not shift the
        // indexes of the two lists.
        if (weights) weights->push_back(child.attribute("probability").as_int(0));
    }
    return awards;
}

int weightedPick(const std::vector<int>& weights)
{
    int64_t total = 0;
    for (int w : weights)
        total += std::max(0, w);
    if (total <= 0) return -1;
    int64_t at = static_cast<int64_t>(lrand48()) % total;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        // With weights 2, 0, 3 the draw is 0 to 4: 0 and 1 end at index 0, 2 to 4 at index 2. A
        // weight of 0 cannot bring the value below 0, so it is passed over.
        at -= std::max(0, weights[i]);
        if (at < 0) return static_cast<int>(i);
    }
    return -1;
}

long dayNumber(std::time_t moment)
{
    const eng::LocalTime t = eng::Clock::localTime(moment);
    return daysFromCivil(t.year + 1900L, static_cast<unsigned>(t.mon + 1), static_cast<unsigned>(t.mday));
}

std::time_t lastGiftTime()
{
    UserData* user = UserData::shared();
    const std::time_t now = eng::Clock::now();
    const auto stored = static_cast<std::time_t>(user->get<uint64_t>(UserDataKey::gameOpenLastTime, 0));
    if (stored > now)
    {
        user->write<uint64_t>(UserDataKey::gameOpenLastTime, static_cast<uint64_t>(now));
        return now;
    }
    return stored;
}

bool isGiftedToday()
{
    const std::time_t last = lastGiftTime();
    return last > 0 && dayNumber(last) == dayNumber(eng::Clock::now());
}

bool isGiftedYesterday()
{
    const std::time_t last = lastGiftTime();
    return last > 0 && dayNumber(last) == dayNumber(eng::Clock::now()) - 1;
}

bool isGifted24hPassed()
{
    return secondsToNext24hGift() == 0;
}

long secondsToNext24hGift()
{
    const std::time_t last = lastGiftTime();
    if (last <= 0) return 0;
    // A gift 20 hours ago leaves 86400 - 72000 = 14400 seconds.
    return static_cast<long>(std::max<std::time_t>(0, last + kDaySeconds - eng::Clock::now()));
}

long secondsToNight()
{
    const eng::LocalTime t = eng::Clock::localTime();
    // Counts to 23:59:59: at 22:30:15 it gives 3600 + 29 * 60 + 44 = 5384.
    return (23 - t.hour) * 3600L + (59 - t.min) * 60L + (59 - t.sec);
}

std::string clockText(long seconds)
{
    seconds = std::max(0L, seconds);
    char buffer[32];
    // Hours do not wrap at a day: 90061 seconds become "25 : 01 : 01".
    std::snprintf(buffer, sizeof buffer, "%02ld : %02ld : %02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

} // namespace rewards
