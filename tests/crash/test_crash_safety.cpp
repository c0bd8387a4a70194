// Crash safety of the user data file and the saved state: a child process saves both in a loop and reports
// each value it saved; it is killed with SIGKILL at random moments, and after every kill the file (or its
// backup) must parse and hold the last value reported saved or a newer one.

#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "engine/Clock.h"
#include "engine/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

extern char** environ;

namespace fs = std::filesystem;

namespace
{

std::string g_self;
const char* const kKey = "crash_counter";
constexpr std::time_t kPinnedNow = 1767268800; // 2026-01-01 12:00 UTC

// The child: counts on from what the file holds and reports every value whose save succeeded.
int saveLoop(const std::string& writable, bool once)
{
    eng::FileUtils::getInstance()->setWritablePath(writable);
    // One day for every process, so that the saved state's daily advert count never starts again mid-test.
    eng::Clock::setNowOverride(kPinnedNow);
    UserData* store = UserData::shared();
    store->reload();
    GameState* state = GameState::sharedGameState();
    state->reload();
    if (once) return 0;
    for (int n = store->get<int>(kKey, 0) + 1;; ++n)
    {
        store->write<int>(kKey, n);
        // Some bulk, so that a write takes long enough to be cut in the middle now and then.
        for (int i = 0; i < 40; ++i)
            store->write<int>("filler_" + std::to_string(i), n * i);
        if (store->save())
        {
            std::printf("u %d\n", n);
            std::fflush(stdout);
        }
        state->incrementCountWatchAds();
        if (state->save())
        {
            std::printf("s %d\n", state->getCountWatchAds());
            std::fflush(stdout);
        }
    }
}

// The value the game would read back: the file's, or the backup's when the file does not parse.
bool storedValue(const fs::path& dir, int& value, std::string& why)
{
    const fs::path file = dir / UserData::kFileName;
    for (const fs::path& candidate : {file, fs::path(file.string() + ".bak")})
    {
        if (!fs::exists(candidate)) continue;
        pugi::xml_document doc;
        if (!doc.load_file(candidate.c_str()) || !doc.child("root"))
        {
            why += candidate.filename().string() + " does not parse; ";
            continue;
        }
        value = doc.child("root").child(kKey).attribute("value").as_int(0);
        return true;
    }
    why += "no readable file";
    return false;
}

pid_t spawnChild(const std::string& dir, const char* mode, int& readEnd)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(g_self.c_str()), const_cast<char*>(mode),
                    const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Waits (at most a few seconds) until the child has reported its first save, so that the kill lands among
// saves rather than in the program's start-up; what was read so far is kept in `out`.
bool waitForFirstSave(int fd, std::string& out)
{
    for (int waited = 0; waited < 10000; ++waited)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1) > 0)
        {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n <= 0) return false;
            out.append(buffer, static_cast<size_t>(n));
            if (out.find('\n') != std::string::npos) return true;
        }
    }
    return false;
}

struct Reported
{
    int userData = 0;
    int state = 0;
};

// Everything the child printed; the last complete "u" and "s" lines are the last values it reported saved.
Reported lastReported(int fd, std::string out = {})
{
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    Reported r;
    size_t start = 0;
    for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start))
    {
        if (end - start < 3) continue;
        const int value = std::atoi(out.c_str() + start + 2);
        (out[start] == 'u' ? r.userData : r.state) = value;
    }
    return r;
}

// The saved state the game reads back (its reader falls back to the backup of a damaged file).
int storedState(const std::string& dir)
{
    eng::FileUtils::getInstance()->setWritablePath(dir);
    eng::Clock::setNowOverride(kPinnedNow);
    GameState* state = GameState::sharedGameState();
    state->reload();
    return state->getCountWatchAds();
}

TEST(CrashSafety, SigkillDuringSavesNeverLosesOrCorruptsTheUserDataOrTheSavedState)
{
    ASSERT_FALSE(g_self.empty());
    testsupport::TempDir dir;
    std::mt19937 random(20260103);
    std::uniform_int_distribution<int> delayMicros(0, 6000);
    // Each kill costs a process start; the sanitizer build starts far more slowly.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kKills = 100;
#else
    constexpr int kKills = 300;
#endif
    int reported = 0;
    int reportedState = 0;
    int cutMidWrite = 0;
    for (int kill = 0; kill < kKills; ++kill)
    {
        int fd = -1;
        const pid_t pid = spawnChild(dir.dir(), "--save-loop", fd);
        ASSERT_GT(pid, 0);
        std::string early;
        const bool saving = waitForFirstSave(fd, early);
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const Reported last = lastReported(fd, early);
        ASSERT_TRUE(saving) << "the saving child reported no save";
        if (last.userData > 0) reported = last.userData;
        if (last.state > 0) reportedState = last.state;
        if (fs::exists(dir.path() / (std::string(UserData::kFileName) + ".tmp")) ||
            fs::exists(dir.path() / (std::string(GameState::kFileName) + ".tmp")))
            ++cutMidWrite;
        // The state file's reader also clears a cut write, as the next start would.
        ASSERT_GE(storedState(dir.dir()), reportedState)
            << "after kill " << kill << " the saved state went back before a reported save";

        int value = 0;
        std::string why;
        const bool anyFile = fs::exists(dir.path() / UserData::kFileName);
        if (!anyFile && reported == 0) continue;
        ASSERT_TRUE(storedValue(dir.path(), value, why)) << "after kill " << kill << ": " << why;
        ASSERT_GE(value, reported) << "after kill " << kill << " the file went back before a reported save";
    }
    EXPECT_GT(reported, 0) << "no save was ever reported; the test measured nothing";
    EXPECT_GT(reportedState, 0) << "no saved state was ever reported";
    std::printf(
        "crash safety: %d kills, last values reported saved: user data %d, saved state %d; %d kills cut a "
        "write short\n",
        kKills, reported, reportedState, cutMidWrite);

    // The next start cleans up what a cut write left behind.
    int fd = -1;
    const pid_t pid = spawnChild(dir.dir(), "--load-once", fd);
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    lastReported(fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(GameState::kFileName) + ".tmp")));
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(UserData::kFileName) + ".tmp")));
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(UserData::kFileName) + ".bak.tmp")));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && (std::strcmp(argv[1], "--save-loop") == 0 || std::strcmp(argv[1], "--load-once") == 0))
        return saveLoop(argv[2], std::strcmp(argv[1], "--load-once") == 0);
    g_self = fs::canonical("/proc/self/exe").string();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
