#pragma once
// Shared by the fuzz targets: one process-wide game set-up over a scratch resource root that hides the
// shipped content, and prescribed content assertions turned into exceptions the targets expect.

#include "engine/Diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace fuzz
{

// Once per process: scratch root first, then content/, then the generated placeholder art; a fresh writable
// folder; the log dropped (kept on stderr with FUZZ_LOG set); fatal assertions throw eng::FatalAssertion.
// With `shell` the whole start-up runs as `tdgame --headless` does (classes booked, configuration, user data,
// tables).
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

// Runs f on input from the network, which must never reach a fatal assertion: one that is reached is a
// fault, reported with its condition and stopped as a crash.
template <class F> void network(F&& f)
{
    try
    {
        f();
    }
    catch (const eng::FatalAssertion& e)
    {
        std::fprintf(stderr, "fuzz: network input reached the fatal assertion \"%s\" in %s\n",
                     e.condition.c_str(), e.function.c_str());
        __builtin_trap();
    }
}

// The arena server as the fuzz targets play it: every request the game sends through the engine's web client
// is answered at once with the body set for its path (the last path segment, "/login.php"), or with the
// default body. Installed as the client's transport and as the configuration's server address by
// installServer().
class Server
{
public:
    void answer(const std::string& path, const std::string& body);
    void answerAll(const std::string& body);
    void clear();
    // Requests that reached the server so far.
    size_t requests() const;
};
Server& installServer();
// Delivers what the server has answered until nothing is in flight or `rounds` deliveries were made (a
// reporter asks again after every answer, so its loop is cut there).
void pumpNetwork(int rounds = 8);

// Steps the director n fixed steps of 1/60 s, draining the pool as the main loop does.
void step(int n);
// Empties the director and the scheduler between inputs.
void resetScene();

} // namespace fuzz
