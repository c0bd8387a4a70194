#pragma once
// Time sources of the engine and the game, each replaceable by tests.
//
// Nothing here is random: the game owns the one 48-bit generator and the engine never draws from it.

#include <cstdint>
#include <ctime>
#include <functional>

namespace eng
{

// Local calendar fields, with the C library's conventions: mon 0..11, year since 1900, yday 0..365,
// wday 0..6 with 0 = Sunday.
struct LocalTime
{
    int sec = 0;
    int min = 0;
    int hour = 0;
    int mday = 1;
    int yday = 0;
    int mon = 0;
    int year = 70;
    int wday = 4;
};

class Clock
{
public:
    // Seconds since the epoch.
    static std::time_t now();
    // Local time of now(), or of a given moment (the game compares days of stored times).
    static LocalTime localTime();
    static LocalTime localTime(std::time_t t);
    // The moment of a local date and time under the current conversion (mon 0..11, year e.g. 2024).
    static std::time_t makeTime(int year, int mon, int mday, int hour = 0, int min = 0, int sec = 0);
    // Seconds on a steady clock that never goes back, for measuring how long a tick took.
    static double monotonicSeconds();
    // Processor time of the process in ticks of one microsecond (1 000 000 per second).
    static std::int64_t processorClock();
    static constexpr std::int64_t kProcessorTicksPerSecond = 1000000;

    // Test hooks. A fixed value stays until changed; advance...() moves a fixed value on.
    static void setNowOverride(std::time_t t);
    static void advanceNow(std::time_t seconds);
    static void setMonotonicOverride(double seconds);
    static void setMonotonicOverride(std::function<double()> source);
    static void advanceMonotonic(double seconds);
    static void setProcessorClockOverride(std::int64_t ticks);
    static void setProcessorClockOverride(std::function<std::int64_t()> source);
    static void advanceProcessorClock(std::int64_t ticks);
    // Local time computed as UTC shifted by a fixed offset, independent of the machine's time zone.
    static void setUtcOffsetOverride(long secondsEastOfUtc);
    // Back to the real clocks and the machine's time zone.
    static void reset();
};

} // namespace eng
