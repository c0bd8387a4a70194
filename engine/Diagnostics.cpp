#include "engine/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace eng
{

namespace
{
LogSink& sink()
{
    static LogSink s;
    return s;
}
AssertHandler& assertHandler()
{
    static AssertHandler h;
    return h;
}
MessageBoxHandler& boxHandler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

void logLine(const std::string& line)
{
    if (sink())
        sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void log(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(buffer))
    {
        logLine(std::string(buffer, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    logLine(big);
}

LogSink setLogSink(LogSink s)
{
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

LogCapture::LogCapture()
{
    _previous = setLogSink([this](const std::string& line) { _lines.push_back(line); });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(_previous));
}

bool LogCapture::contains(const std::string& text) const
{
    return count(text) > 0;
}

size_t LogCapture::count(const std::string& text) const
{
    size_t n = 0;
    for (auto& l : _lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

AssertHandler setAssertHandler(AssertHandler handler)
{
    AssertHandler old = std::move(assertHandler());
    assertHandler() = std::move(handler);
    return old;
}

void fatalAssert(const char* condition, const char* function, const char* file, int line)
{
    if (assertHandler()) assertHandler()(condition, function, file, line);
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", condition, function, file,
                 line);
    std::fflush(stderr);
    std::abort();
}

void messageBox(const std::string& text, const std::string& title)
{
    messageBoxes().push_back({text, title});
    log("MessageBox [%s]: %s", title.c_str(), text.c_str());
    if (boxHandler()) boxHandler()(text, title);
}

std::vector<MessageBoxRecord>& messageBoxes()
{
    static std::vector<MessageBoxRecord> boxes;
    return boxes;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    boxHandler() = std::move(handler);
}

} // namespace eng
