#pragma once
// Log with a capturable sink, fatal assertions with an installable handler, and the message box.

#include <functional>
#include <string>
#include <vector>

namespace eng
{

// Log levels, lowest first. Lines below the threshold are dropped before they reach the sink; the default
// threshold is info, so debug chatter is off unless a tool's --verbose lowers it.
enum class LogLevel
{
    debug,
    info,
    warning,
    error
};
void setLogThreshold(LogLevel level);
LogLevel logThreshold();
bool logEnabled(LogLevel level);

// printf-style line through the engine log. Lines go to the installed sink (stderr by default).
// Plain log() is a warning: most of the game's lines are about content that is wrong or missing.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logAt(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line, LogLevel level = LogLevel::warning);

// Content faults in the one form every reader and the checker use: "file:line:column: error: message"
// (line and column left out when 0). Errors are logged at the error level, warnings at the warning level.
std::string contentMessage(const std::string& file, int line, int column, bool error,
                           const std::string& message);
void contentError(const std::string& file, int line, int column, const std::string& message);
void contentWarning(const std::string& file, int line, int column, const std::string& message);

using LogSink = std::function<void(const std::string& line)>;
// Installs a sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

// Collects log lines of every level while alive (tests); restores the previous sink and threshold on
// destruction.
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
    LogLevel _previousThreshold;
};

// Fatal assertion: `condition` is the failed condition's text, `function` the enclosing function's name.
// The default handler logs and aborts; tests install a handler that throws FatalAssertion. The content file
// being read when the assertion fires (ContentScope) is logged first, so an author learns which file it was.
using AssertHandler =
    std::function<void(const char* condition, const char* function, const char* file, int line)>;
AssertHandler setAssertHandler(AssertHandler handler);
[[noreturn]] void fatalAssert(const char* condition, const char* function, const char* file, int line);

// Names the content file being read for the fatal-assertion log while alive; scopes nest. With no scope open,
// the fatal-assertion log names the file of the last scope (a screen asserting on what its layout built).
class ContentScope
{
public:
    explicit ContentScope(std::string file);
    ~ContentScope();
    ContentScope(const ContentScope&) = delete;
    ContentScope& operator=(const ContentScope&) = delete;
    // The innermost file being read, or "".
    static const std::string& current();

private:
    std::string _file;
    const ContentScope* _outer;
};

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
