/*
 * Passes closures from any thread to the main thread through one process-wide deque guarded by a
 * mutex. Workers append with post(), and runPending() takes the whole deque at once and runs it
 * with the mutex free. The logging calls format their text on the calling thread and then use the
 * same route. The main thread's id sits behind the same mutex, which is not recursive, so
 * isMainThread() must not be called with the lock held.
 */
#include "engine/MainQueue.h"

#include "engine/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace eng
{

namespace
{

struct QueueState
{
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::thread::id mainThread = std::this_thread::get_id();
};

// Never destroyed: worker threads may still post while static objects are torn down at exit.
QueueState& state()
{
    static QueueState* s = new QueueState();
    return *s;
}

// Touch the state during static initialisation so that the process's first thread is the default main thread.
[[maybe_unused]] const bool initialised = (state(), true);

} // namespace

void MainQueue::post(std::function<void()> task)
{
    // An empty function is dropped here, since calling one in runPending() would throw
    // std::bad_function_call.
    if (!task) return;
    QueueState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tasks.push_back(std::move(task));
}

void MainQueue::runPending()
{
    ENG_ASSERT_MSG(isMainThread(), "MainQueue::runPending() called off the main thread");
    QueueState& s = state();
    {
        // Most steps have nothing to run; an empty deque still costs two allocations to build.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.tasks.empty()) return;
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The swap empties the shared deque in one short step, so tasks run without the lock and
        // may call post() themselves.
        batch.swap(s.tasks);
    }
    while (!batch.empty())
    {
        // The task leaves the batch before it runs, so one that throws is not tried again: with A,
        // B, C queued, if B throws after D was posted, the queue becomes C, D.
        std::function<void()> task = std::move(batch.front());
        batch.pop_front();
        try
        {
            task();
        }
        catch (...)
        {
            // Keep the tasks not yet run, ahead of anything posted meanwhile, so nothing is lost.
            std::lock_guard<std::mutex> lock(s.mutex);
            s.tasks.insert(s.tasks.begin(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
            throw;
        }
    }
}

size_t MainQueue::pendingCount()
{
    QueueState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.tasks.size();
}

void MainQueue::logLine(const std::string& line, LogLevel level)
{
    if (!logEnabled(level)) return;
    if (isMainThread())
        eng::logLine(line, level);
    else
        post([line, level] { eng::logLine(line, level); });
}

namespace
{
void logV(LogLevel level, const char* format, va_list args)
{
    if (!logEnabled(level)) return;
    va_list copy;
    // Formatting uses up a va_list, so the measuring pass works on a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
    // vsnprintf leaves the final null out of its count but writes it: "id %d" with 42 gives n = 5,
    // a 6-byte buffer, then a resize back to 5.
    std::string line(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<size_t>(n));
    MainQueue::logLine(line, level);
}
} // namespace

void MainQueue::logDebugf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logV(LogLevel::debug, format, args);
    va_end(args);
}

void MainQueue::logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n >= 0)
    {
        std::string line(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(n));
        // With no level given, the line goes out as a warning; the threshold is tested in there,
        // after formatting.
        logLine(line);
    }
    va_end(args);
}

void MainQueue::setMainThread()
{
    QueueState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
}

bool MainQueue::isMainThread()
{
    return std::this_thread::get_id() == mainThreadId();
}

std::thread::id MainQueue::mainThreadId()
{
    QueueState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.mainThread;
}

} // namespace eng
