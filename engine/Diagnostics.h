#pragma once
// Log with a capturable sink, fatal assertions with an installable handler, and the message box.

#include <functional>
#include <string>
#include <vector>

namespace eng
{

// printf-style line through the engine log. Lines go to the installed sink (stderr by default).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
// Installs a sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Collects log lines while alive (tests); restores the previous sink on destruction.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return _lines; }
    bool contains(const std::string& text) const;
    size_t count(const std::string& text) const;
    void clear() { _lines.clear(); }

private:
    std::vector<std::string> _lines;
    LogSink _previous;
};

// Fatal assertion: `condition` is the failed condition's text, `function` the enclosing function's name.
// The default handler logs and aborts; tests install a handler that throws FatalAssertion.
using AssertHandler =
    std::function<void(const char* condition, const char* function, const char* file, int line)>;
AssertHandler setAssertHandler(AssertHandler handler);
[[noreturn]] void fatalAssert(const char* condition, const char* function, const char* file, int line);

struct FatalAssertion
{
    std::string condition;
    std::string function;
};

// Message boxes are recorded and logged; the desktop back end may also show them.
struct MessageBoxRecord
{
    std::string text;
    std::string title;
};
void messageBox(const std::string& text, const std::string& title);
std::vector<MessageBoxRecord>& messageBoxes();
using MessageBoxHandler = std::function<void(const std::string& text, const std::string& title)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace eng

#define ENG_ASSERT(cond)                                                                                     \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond)) ::eng::fatalAssert(#cond, __PRETTY_FUNCTION__, __FILE__, __LINE__);                     \
    } while (0)

// Assertion with an explicit message text in place of the condition's text.
#define ENG_ASSERT_MSG(cond, msg)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond)) ::eng::fatalAssert(msg, __PRETTY_FUNCTION__, __FILE__, __LINE__);                       \
    } while (0)
