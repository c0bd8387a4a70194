/*
 * Writes log lines to a replaceable sink, or to stderr with a UTC timestamp when none is set, and
 * caps them per wall-clock second. One mutex guards the sink and the counters and stays held while
 * the sink runs, so a sink must not call back into the same Log.
 */
#include "server/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace arena
{

Log::Log(Sink sink, int linesPerSecond) : _sink(std::move(sink)), _perSecond(linesPerSecond) {}

void Log::setSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sink = std::move(sink);
}

void Log::line(const std::string& text)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const int64_t second = duration_cast<seconds>(now.time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(_mutex);
    auto emit = [&](const std::string& t)
    {
        if (_sink)
        {
            _sink(t);
            return;
        }
        std::time_t tt = system_clock::to_time_t(now);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::fprintf(stderr, "%s tdarena: %s\n", stamp, t.c_str());
    };
    if (second != _second)
    {
        // The count comes out with the first line of a later second: at a limit of 50, 60 lines in
        // one second give 50 lines, then "10 log lines dropped" ahead of the next. This notice
        // does not use up the new second's allowance.
        if (_dropped > 0) emit(std::to_string(_dropped) + " log lines dropped");
        _second = second;
        _count = 0;
        _dropped = 0;
    }
    if (_count >= _perSecond)
    {
        ++_dropped;
        return;
    }
    ++_count;
    emit(text);
}

} // namespace arena
