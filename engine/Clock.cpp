/*
 * Answers time queries from test overrides when they are set and from the C library or the steady
 * clock otherwise. The overrides live in one shared state behind a mutex, and each query takes the
 * lock only long enough to read them. For the monotonic and processor clocks a fixed value is
 * looked up first, then a source function, then the real clock. Calendar conversion in both
 * directions uses the same optional UTC offset, so the two stay consistent with each other.
 */
#include "engine/Clock.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace eng
{

namespace
{

// An empty optional or empty function means no override. The mutex guards all the other members
// and is not recursive, so no function may call another that locks while holding it.
struct ClockState
{
    std::mutex mutex;
    std::optional<std::time_t> now;
    std::optional<double> monotonicValue;
    std::function<double()> monotonicSource;
    std::optional<std::int64_t> processorValue;
    std::function<std::int64_t()> processorSource;
    std::optional<long> utcOffset;
};

ClockState& state()
{
    static ClockState* s = new ClockState();
    return *s;
}

LocalTime fromTm(const std::tm& tm)
{
    LocalTime lt;
    lt.sec = tm.tm_sec;
    lt.min = tm.tm_min;
    lt.hour = tm.tm_hour;
    lt.mday = tm.tm_mday;
    lt.yday = tm.tm_yday;
    lt.mon = tm.tm_mon;
    lt.year = tm.tm_year;
    lt.wday = tm.tm_wday;
    return lt;
}

std::optional<long> utcOffset()
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.utcOffset;
}

} // namespace

std::time_t Clock::now()
{
    {
        ClockState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.now) return *s.now;
    }
    return std::time(nullptr);
}

LocalTime Clock::localTime()
{
    return localTime(now());
}

LocalTime Clock::localTime(std::time_t t)
{
    std::tm tm{};
    if (auto offset = utcOffset())
    {
        // Shifting the moment and reading it as UTC gives local fields: with an offset of 3600,
        // moment 0 reads as 01:00 on 1 January 1970.
        std::time_t shifted = t + *offset;
        gmtime_r(&shifted, &tm);
    }
    else
        localtime_r(&t, &tm);
    return fromTm(tm);
}

std::time_t Clock::makeTime(int year, int mon, int mday, int hour, int min, int sec)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    // The inverse of localTime(): 01:00 on 1 January 1970 is 3600 as UTC, and subtracting an
    // offset of 3600 gives 0.
    if (auto offset = utcOffset()) return timegm(&tm) - *offset;
    // A negative value lets mktime() work out whether daylight saving time applies; the zero left
    // by initialisation would claim that it does not.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

double Clock::monotonicSeconds()
{
    std::function<double()> source;
    {
        ClockState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.monotonicValue) return *s.monotonicValue;
        // The function is copied so that it can be called after the lock is released. A source
        // that itself uses Clock would otherwise deadlock.
        source = s.monotonicSource;
    }
    if (source) return source();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t Clock::processorClock()
{
    std::function<std::int64_t()> source;
    {
        ClockState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.processorValue) return *s.processorValue;
        source = s.processorSource;
    }
    if (source) return source();
    std::clock_t c = std::clock();
    // The C library answers -1 when processor time is unavailable; that becomes 0.
    if (c == static_cast<std::clock_t>(-1)) return 0;
    // Multiplying before dividing keeps fractions of a second: 1500 ticks at 1000 per second give
    // 1500000, not 1000000.
    return static_cast<std::int64_t>(c) * kProcessorTicksPerSecond /
           static_cast<std::int64_t>(CLOCKS_PER_SEC);
}

void Clock::setNowOverride(std::time_t t)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.now = t;
}

void Clock::advanceNow(std::time_t seconds)
{
    std::time_t base = now();
    // Without an earlier override this freezes the clock at the current real time plus the step.
    setNowOverride(base + seconds);
}

void Clock::setMonotonicOverride(double seconds)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.monotonicValue = seconds;
    s.monotonicSource = nullptr;
}

void Clock::setMonotonicOverride(std::function<double()> source)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The fixed value must go, because monotonicSeconds() looks at it first and would never reach
    // the source. An empty source brings the real clock back.
    s.monotonicValue.reset();
    s.monotonicSource = std::move(source);
}

void Clock::advanceMonotonic(double seconds)
{
    double base = monotonicSeconds();
    // The result is stored as a fixed value, which also drops an installed source.
    setMonotonicOverride(base + seconds);
}

void Clock::setProcessorClockOverride(std::int64_t ticks)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.processorValue = ticks;
    s.processorSource = nullptr;
}

void Clock::setProcessorClockOverride(std::function<std::int64_t()> source)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.processorValue.reset();
    s.processorSource = std::move(source);
}

void Clock::advanceProcessorClock(std::int64_t ticks)
{
    std::int64_t base = processorClock();
    setProcessorClockOverride(base + ticks);
}

void Clock::setUtcOffsetOverride(long secondsEastOfUtc)
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.utcOffset = secondsEastOfUtc;
}

void Clock::reset()
{
    ClockState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.now.reset();
    s.monotonicValue.reset();
    s.monotonicSource = nullptr;
    s.processorValue.reset();
    s.processorSource = nullptr;
    s.utcOffset.reset();
}

} // namespace eng
