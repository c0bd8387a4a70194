#pragma once
// Hands work from worker threads (HTTP answers, async textures, audio finish events) to the main thread.
//
// post() may be called from any thread. runPending() runs on the main thread once per main-loop step: it runs
// everything posted before the call, in post order; work posted while it runs waits for the next call, so a
// task that re-posts itself cannot starve the frame.

#include "engine/Diagnostics.h"

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace eng
{

class MainQueue
{
public:
    static void post(std::function<void()> task);
    static void runPending();
    static size_t pendingCount();

    // Engine log from any thread: written at once on the main thread, otherwise handed to it, so log sinks
    // (which tests replace) are only ever called from the main thread.
    static void logLine(const std::string& line, LogLevel level = LogLevel::warning);
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A debug line (off unless the threshold is lowered), from any thread.
    static void logDebugf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The main thread is the one that started the process, until setMainThread() names the calling thread
    // (the director does this when it is created).
    static void setMainThread();
    static bool isMainThread();
    static std::thread::id mainThreadId();
};

} // namespace eng
