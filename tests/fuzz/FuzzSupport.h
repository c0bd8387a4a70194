#pragma once
// Shared by the fuzz targets: one process-wide game set-up over a scratch resource root that hides the
// shipped content, and prescribed content assertions turned into exceptions the targets expect.

#include "engine/Diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz
{

// Once per process: scratch root first, then content/, then the generated placeholder art; a fresh writable
// folder; the log dropped below errors; fatal assertions throw eng::FatalAssertion. With `shell` the whole
// start-up runs as `tdgame --headless` does (classes booked, configuration, user data, tables).
void start(bool shell);

// The scratch root (absolute, with a trailing '/'): files put there hide the shipped ones.
const std::string& scratch();
// Writes `size` bytes under the scratch root (relative name), or removes the file when data is null.
void put(const std::string& relative, const uint8_t* data, size_t size);
void put(const std::string& relative, const std::string& text);
void remove(const std::string& relative);
// The writable folder (absolute, trailing '/').
const std::string& writable();

// Runs f; a prescribed content assertion (a fatal assertion) is an expected end of the input.
template <class F> bool guarded(F&& f)
{
    try
    {
        f();
        return true;
    }
    catch (const eng::FatalAssertion&)
    {
        return false;
    }
}

// Steps the director n fixed steps of 1/60 s, draining the pool as the main loop does.
void step(int n);
// Empties the director and the scheduler between inputs.
void resetScene();

} // namespace fuzz
