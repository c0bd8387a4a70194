/*
 * Routes log lines, content messages, assertions and message boxes to replaceable handlers.
 * Formatted calls pass through a level check, are expanded to a string and reach the sink, or
 * stderr when none is set. Content scopes form a chain for each thread, so an assertion can name
 * the file being read. The setters for the sink and the assertion handler return the previous one,
 * which lets a caller put it back, as the log capture does.
 */
#include "engine/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace eng
{

namespace
{
LogSink& sink()
{
    // A static inside a function is built on first use, so logging also works while other files'
    // globals are still being initialised.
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
std::atomic<int> g_threshold{static_cast<int>(LogLevel::info)};
thread_local const ContentScope* t_scope = nullptr;
// The file of the last scope opened: an assertion on a layout's result fires just after its load.
thread_local std::string t_lastFile;

std::string formatV(const char* format, va_list args)
{
    char buffer[1024];
    va_list copy;
    // Formatting consumes a va_list. The first pass works on a copy so that args is still unused
    // if a second pass is needed.
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // The returned length excludes the terminator: 1023 characters fit the 1024-byte buffer, while
    // 1024 need the second pass.
    if (static_cast<size_t>(n) < sizeof(buffer)) return std::string(buffer, static_cast<size_t>(n));
    // The extra character makes room for the terminator that vsnprintf() writes; the resize
    // afterwards removes it from the text.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

void logV(LogLevel level, const char* format, va_list args)
{
    // Checked before formatting, so a suppressed message costs no string work. logLine() checks
    // again because it is also called directly.
    if (!logEnabled(level)) return;
    logLine(formatV(format, args), level);
}
} // namespace

void setLogThreshold(LogLevel level)
{
    g_threshold = static_cast<int>(level);
}

LogLevel logThreshold()
{
    return static_cast<LogLevel>(g_threshold.load());
}

bool logEnabled(LogLevel level)
{
    return static_cast<int>(level) >= g_threshold.load();
}

void logLine(const std::string& line, LogLevel level)
{
    if (!logEnabled(level)) return;
    if (sink())
        sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(LogLevel::warning, format, args);
    va_end(args);
}

void logAt(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(level, format, args);
    va_end(args);
}

void logDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(LogLevel::debug, format, args);
    va_end(args);
}

void logInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(LogLevel::info, format, args);
    va_end(args);
}

void logError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(LogLevel::error, format, args);
    va_end(args);
}

std::string contentMessage(const std::string& file, int line, int column, bool error,
                           const std::string& message)
{
    std::string out = file.empty() ? std::string("<content>") : file;
    if (line > 0)
    {
        out += ":" + std::to_string(line);
        if (column > 0) out += ":" + std::to_string(column);
    }
    out += error ? ": error: " : ": warning: ";
    out += message;
    return out;
}

void contentError(const std::string& file, int line, int column, const std::string& message)
{
    logLine(contentMessage(file, line, column, true, message), LogLevel::error);
}

void contentWarning(const std::string& file, int line, int column, const std::string& message)
{
    logLine(contentMessage(file, line, column, false, message), LogLevel::warning);
}

ContentScope::ContentScope(std::string file) : _file(std::move(file)), _outer(t_scope)
{
    t_scope = this;
    // Kept after the scope closes, so fatalAssert() can still name a file. A scope without a name
    // leaves the previous one in place.
    if (!_file.empty()) t_lastFile = _file;
}

ContentScope::~ContentScope()
{
    // Restores the enclosing scope, which is right only if scopes on a thread close in the reverse
    // order of opening, as local variables do.
    t_scope = _outer;
}

const std::string& ContentScope::current()
{
    static const std::string none;
    // The reference points into the innermost scope, so it must not be kept beyond that scope's
    // lifetime.
    return t_scope ? t_scope->_file : none;
}

LogSink setLogSink(LogSink s)
{
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

// Saves the threshold before lowering it, then takes over the sink, so captured lines do not reach
// the previous one. The sink holds a pointer to this object, which must therefore stay at its
// address. Nested captures have to end in reverse order, or an older sink is restored too early.
LogCapture::LogCapture() : _previousThreshold(logThreshold())
{
    _previous = setLogSink([this](const std::string& line) { _lines.push_back(line); });
    setLogThreshold(LogLevel::debug);
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(_previous));
    setLogThreshold(_previousThreshold);
}

bool LogCapture::contains(const std::string& text) const
{
    return count(text) > 0;
}

size_t LogCapture::count(const std::string& text) const
{
    size_t n = 0;
    // Counts matching lines, not occurrences: a line that holds the text twice adds one.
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
    // An open scope on this thread names the file most exactly. The last file opened is only a
    // fallback, and the message says so.
    if (!ContentScope::current().empty())
        contentError(ContentScope::current(), 0, 0, std::string("content assertion failed: ") + condition);
    else if (!t_lastFile.empty())
        contentError(t_lastFile, 0, 0,
                     std::string("content assertion failed: ") + condition + " (the last content file read)");
    // A handler that returns does not prevent the abort below; only one that leaves differently,
    // for example by throwing, lets the process go on.
    if (assertHandler()) assertHandler()(condition, function, file, line);
    std::fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", condition, function, file,
                 line);
    std::fflush(stderr);
    std::abort();
}

void messageBox(const std::string& text, const std::string& title)
{
    // Recorded before the handler runs, so the handler already finds this box in the list, and the
    // record exists even with no handler set.
    messageBoxes().push_back({text, title});
    log("MessageBox [%s]: %s", title.c_str(), text.c_str());
    if (boxHandler()) boxHandler()(text, title);
}

std::vector<MessageBoxRecord>& messageBoxes()
{
    // Shared by the whole process and handed out by mutable reference, so callers can clear it;
    // entries otherwise accumulate.
    static std::vector<MessageBoxRecord> boxes;
    return boxes;
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    boxHandler() = std::move(handler);
}

} // namespace eng
