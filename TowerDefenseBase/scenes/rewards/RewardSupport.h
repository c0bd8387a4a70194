#pragma once
// What the reward windows share: awards read from their layouts, the weighted pick, and the calendar day of
// the engine's clock (so a test can move the clock; the system clock is never read directly).

#include "TowerDefenseBase/support/Awards.h"
#include "ml/IntrusivePtr.h"

#include <ctime>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace rewards
{

// Every child of `list` is an award: "type" is its factory key, the rest its attributes. A child whose
// type builds no award is skipped with a log line naming `file`. The weights (attribute "probability",
// 0 by default) are appended when asked for.
std::vector<IntrusivePtr<Award>> readAwards(const pugi::xml_node& list, const std::string& file,
                                            std::vector<int>* weights = nullptr);

// An index drawn with the 48-bit generator, each index i as often as its weight; -1 when no weight is above
// 0 (nothing can be drawn). Negative weights count as 0.
int weightedPick(const std::vector<int>& weights);

// ---- The day.
inline constexpr std::time_t kDaySeconds = 86400;
// The local calendar day of a moment as a running number (days since 1970-01-01 in the local calendar),
// so that consecutive days differ by one across month and year ends and leap days.
long dayNumber(std::time_t moment);
// The time of the last daily gift (user data "GameOpenLastTime"); 0 for none. A time after now (the clock
// was put back) is taken as now and written back, so the player waits at most one day.
std::time_t lastGiftTime();
// Whether the last gift was today, or yesterday (both by the calendar day, whatever the time of day).
bool isGiftedToday();
bool isGiftedYesterday();
// Whether a full day has passed since the last gift, and how many seconds are left until it has.
bool isGifted24hPassed();
long secondsToNext24hGift();
// Seconds from now to the end of today (local time).
long secondsToNight();
// "%02d : %02d : %02d" of hours, minutes and seconds.
std::string clockText(long seconds);

} // namespace rewards
