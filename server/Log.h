#pragma once
// The arena's log: one line per event worth knowing (refused requests, settled claims, start and stop), to a
// sink (stderr by default). A flood of lines is cut to a steady rate with a count of what was dropped.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace arena
{

class Log
{
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit Log(Sink sink = {}, int linesPerSecond = 50);
    void line(const std::string& text);
    void setSink(Sink sink);

private:
    std::mutex _mutex;
    Sink _sink;
    int _perSecond;
    int64_t _second = 0;
    int _count = 0;
    int64_t _dropped = 0;
};

} // namespace arena
