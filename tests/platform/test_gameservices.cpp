// The game services: the facade's guards, the desktop account behind it (sign-in, achievements,
// leaderboards, the cloud snapshot, a damaged account file), the leaderboard table, and an account file
// written by processes killed at random moments.

#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/InputInjector.h"
#include "engine/Jni.h"
#include "engine/Label.h"
#include "engine/MainQueue.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "ml/Config.h"
#include "platform/DesktopGameServices.h"
#include "platform/DesktopJavaSide.h"
#include "platform/GameServicesStore.h"
#include "platform/JavaBind.h"
#include "platform/JavaBridge.h"
#include "platform/Leaderboard.h"
#include "platform/MainThreadFunc.h"
#include "platform/NewPopupWindow.h"
#include "platform/PlayServises.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

// Declared by hand, since POSIX leaves this to the program. The killed-writer test copies it to
// build the environment of its child process.
extern char** environ;

using eng::Jni;
namespace fs = std::filesystem;

namespace
{

// Calls into the Java class of the game services, by method name, oldest first.
std::vector<std::string> javaCalls()
{
    // Covers the calls since the last Jni::clearCalls or reset, so tests clear the record just
    // before the step they look at.
    std::vector<std::string> names;
    const std::string path = "com/google/example/games/basegameutils/PlayServises";
    for (const auto& call : Jni::calls())
        if (call.classPath == path) names.push_back(call.methodName);
    return names;
}

// Runs the services on a private directory with fresh state. The facade, the open store and the
// session's player outlive a single test, so SetUp and TearDown both reset them.
class GameServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::MainQueue::setMainThread();
        Jni::reset();
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(TD_CONTENT_DIR);
#ifdef TD_GENERATED_DIR
        files->addResourceRoot(TD_GENERATED_DIR);
#endif
        files->setWritablePath(_dir.dir());
        // These reloads come after the paths are set, so that they read from this test's roots and
        // directory.
        Config::shared()->clear();
        UserData::shared()->reload();
        Achievements::shared()->load();
        Leaderboard::shared()->load();
        director()->reset();
        MainThreadFunc::shared()->schedule();
        _scene = eng::Scene::create();
        director()->runWithScene(_scene.ptr());
        PlayServises::reset();
        // A store left open would still point at an earlier test's file. Once closed, it is opened
        // again in the current writable directory.
        desktopgameservices::closeStore();
        desktopgameservices::forgetSessionPlayer();
        frames(1);
    }

    void TearDown() override
    {
        // Lets answers that are still queued arrive while the scene and the facade's state are
        // there to take them.
        frames(1);
        PlayServises::reset();
        // The account file is closed before the fixture's directory, which holds it, is removed.
        desktopgameservices::closeStore();
        desktopgameservices::forgetSessionPlayer();
        director()->reset();
        Jni::reset();
        eng::FileUtils::getInstance()->resetForTests();
        UserData::shared()->reload();
    }

    static eng::Director* director()
    {
        return eng::Director::getInstance();
    }
    static void frames(int n)
    {
        director()->stepFrames(n);
    }

    // The desktop as it starts: the Java side in place, then the sign-in, answered on the next frame.
    static void startDesktop()
    {
        // The Java side has to be in place first, because init calls its connect method at once.
        // The frame at the end delivers the sign-in answer, so PlayServises is connected when this
        // returns.
        desktopjava::install();
        PlayServises::init(true);
        frames(1);
    }

    // A new process on the same desktop: nothing in memory, the files as they were.
    static void restart()
    {
        // Drops the facade's state, the open store, the player and the Java registrations, and
        // leaves the directory, the scene and the director alone. Callbacks set on the facade
        // belong to the old process, so tests set them again afterwards.
        PlayServises::reset();
        desktopgameservices::closeStore();
        desktopgameservices::forgetSessionPlayer();
        Jni::reset();
        startDesktop();
    }

    fs::path databaseFile() const
    {
        return _dir.path() / desktopgameservices::kDatabaseFile;
    }

    // Declared before the scene and therefore destroyed after it.
    testsupport::TempDir _dir;
    IntrusivePtr<eng::Scene> _scene;
};

} // namespace

// ---- The facade
// --------------------------------------------------------------------------------------------

TEST_F(GameServicesTest, BeforeTheSignInOnlyAchievementsGoOutAndAFailedSignInIsTriedAgain)
{
    // A Java side that never answers the sign-in.
    for (const char* method : {"connect", "achievementsOpen", "loadSnapshot", "showCloudAlertDialog"})
        Jni::registerStaticMethod("com/google/example/games/basegameutils/PlayServises", method, "()V",
                                  [](const eng::JniArgs&) -> eng::JniValue { return {}; });
    // Registered in groups by signature: one string here, a string and a number in the next group.
    // Each stub does nothing, so the test raises the sign-in answers itself.
    for (const char* method : {"achievementsUnlock", "leaderboardOpen", "saveSnapshot"})
        Jni::registerStaticMethod("com/google/example/games/basegameutils/PlayServises", method,
                                  "(Ljava/lang/String;)V",
                                  [](const eng::JniArgs&) -> eng::JniValue { return {}; });
    for (const char* method : {"achievementsIncrement", "leaderboardRecord"})
        Jni::registerStaticMethod("com/google/example/games/basegameutils/PlayServises", method,
                                  "(Ljava/lang/String;I)V",
                                  [](const eng::JniArgs&) -> eng::JniValue { return {}; });
    // Needed here because this test does not install the desktop's Java side, and without the
    // exports the Java side could not answer.
    PlayServises::registerExports();

    // Nine calls that touch every guard, one of them a score for an empty board id. The same nine
    // are repeated in each state, and the difference in what goes out shows the rule for that
    // state.
    auto everyCall = []
    {
        PlayServises::Achievements::unlock("ach_a");
        PlayServises::Achievements::increment("ach_a", 2);
        PlayServises::Achievements::open();
        PlayServises::Leaderboard::record("lb", 5);
        PlayServises::Leaderboard::record("", 5);
        PlayServises::Leaderboard::open("lb");
        PlayServises::CloudUserData::load();
        PlayServises::CloudUserData::save("x");
        PlayServises::CloudUserData::showAlertDialog();
    };
    everyCall();
    EXPECT_TRUE(javaCalls().empty()) << "nothing goes out before init";

    PlayServises::init(true);
    PlayServises::init(true);
    // Removes the sign-in call itself from the record, so the list below holds what everyCall
    // sent.
    Jni::clearCalls();
    everyCall();
    EXPECT_EQ(javaCalls(),
              (std::vector<std::string>{"achievementsUnlock", "achievementsIncrement", "achievementsOpen"}));

    int connected = 0, failed = 0;
    PlayServises::OnConnected().add(1, [&] { ++connected; });
    PlayServises::OnConnectFailed().add(1, [&] { ++failed; });
    // Raises the answer from another thread, as the Java side would. The state must not change
    // until the main thread steps a frame.
    Jni::runOnJavaThread(
        []
        {
            Jni::callExport(JavaBind::classPath(PlayServises::kPackage, PlayServises::kClass),
                            "playConnected", "()V");
        });
    EXPECT_FALSE(PlayServises::isConnected()) << "the answer waits for the main thread";
    frames(1);
    EXPECT_TRUE(PlayServises::isConnected());
    EXPECT_EQ(connected, 1);
    Jni::clearCalls();
    everyCall();
    // Eight of the nine calls go out; the one held back is the score without a board id.
    EXPECT_EQ(javaCalls(),
              (std::vector<std::string>{"achievementsUnlock", "achievementsIncrement", "achievementsOpen",
                                        "leaderboardRecord", "leaderboardOpen", "loadSnapshot",
                                        "saveSnapshot", "showCloudAlertDialog"}))
        << "a score for a board without id does not go out";

    Jni::runOnJavaThread(
        []
        {
            Jni::callExport(JavaBind::classPath(PlayServises::kPackage, PlayServises::kClass),
                            "playConnectFailed", "()V");
        });
    frames(1);
    EXPECT_FALSE(PlayServises::isConnected());
    // A failure clears the initialised state as well as the connection. That is what lets the init
    // below call connect once more.
    EXPECT_FALSE(PlayServises::isInitialised());
    EXPECT_EQ(failed, 1);
    Jni::clearCalls();
    PlayServises::init(true);
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"connect"})) << "a failed sign-in is tried again";
}

// ---- The desktop account
// -----------------------------------------------------------------------------------

TEST_F(GameServicesTest, TheLocalPlayerIsSignedInAndKeptWithTheFirstThingTheAccountHolds)
{
    startDesktop();
    ASSERT_TRUE(PlayServises::isConnected());
    const std::string id = PlayServises::getUserId();
    // rfind with position 0 can match only at the very start, so this tests for the prefix.
    EXPECT_EQ(id.rfind("local-", 0), 0u) << id;
    // The prefix is 6 characters long, so at least 15 more must follow it.
    EXPECT_GT(id.size(), 20u);
    EXPECT_FALSE(PlayServises::getUserDisplayName().empty());
    EXPECT_FALSE(PlayServises::getUserNickname().empty());
    EXPECT_FALSE(fs::exists(databaseFile())) << "signing in alone writes nothing";

    // The first unlock creates the file, and the player's id is stored along with it: the restart
    // below forgets the id in memory and still gets the same one.
    PlayServises::Achievements::unlock("ach_build_tower");
    ASSERT_TRUE(fs::exists(databaseFile()));
    restart();
    EXPECT_TRUE(PlayServises::isConnected());
    EXPECT_EQ(PlayServises::getUserId(), id) << "the same player after a restart";
}

TEST_F(GameServicesTest, AchievementsAndScoresAreKeptAndReadBack)
{
    startDesktop();
    // Steps add up: 3 and then 4 are read back as 7, and reaching a number of steps does not
    // unlock by itself.
    PlayServises::Achievements::increment("ach_kill_enemies", 3);
    PlayServises::Achievements::increment("ach_kill_enemies", 4);
    PlayServises::Achievements::increment("ach_build_tower", 10);
    PlayServises::Achievements::unlock("ach_build_tower");
    // Unlocking twice must leave one unlocked entry with its 10 steps intact.
    PlayServises::Achievements::unlock("ach_build_tower");
    PlayServises::Leaderboard::record("lb_level_1", 300);
    // A lower score between two higher ones. A store that kept the latest would pass with rising
    // scores alone; a dip followed by a new best checks both directions.
    PlayServises::Leaderboard::record("lb_level_1", 200);
    PlayServises::Leaderboard::record("lb_level_1", 450);
    PlayServises::Leaderboard::record("lb_global", 450);
    const std::string id = PlayServises::getUserId();

    // From here on the values come from the file, since the store was closed and opened again.
    restart();
    GameServicesStore* store = desktopgameservices::store();
    ASSERT_NE(store, nullptr);
    auto kills = store->achievement("ach_kill_enemies");
    ASSERT_TRUE(kills);
    EXPECT_EQ(kills->steps, 7);
    EXPECT_FALSE(kills->unlocked);
    auto towers = store->achievement("ach_build_tower");
    ASSERT_TRUE(towers);
    EXPECT_EQ(towers->steps, 10);
    EXPECT_TRUE(towers->unlocked);
    // An achievement that was not touched has no entry, which differs from an entry with 0 steps.
    EXPECT_FALSE(store->achievement("ach_sell_tower"));

    const auto board = store->scores("lb_level_1");
    // Three submissions by one player make a single row: the board holds one best for each player.
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].value, 450) << "the best score stays";
    EXPECT_EQ(board[0].playerId, id);
    EXPECT_EQ(board[0].playerName, PlayServises::getUserDisplayName());
    // One best for each of the two boards that got a score.
    EXPECT_EQ(store->bestsOf(id).size(), 2u);
}

TEST_F(GameServicesTest, TheCloudSnapshotIsAFileBesideTheAccount)
{
    startDesktop();
    std::vector<std::string> loaded;
    PlayServises::CloudUserData::cloudNotify() = [&](const std::string& data) { loaded.push_back(data); };
    PlayServises::CloudUserData::load();
    frames(1);
    // Having no snapshot is answered too, with empty text, so the caller is not left waiting.
    EXPECT_EQ(loaded, (std::vector<std::string>{""})) << "no snapshot yet is an empty one";

    // Holds quotes and angle brackets, and the file and the loaded text are both compared whole,
    // so any escaping on the way would show.
    const std::string data = "<root><scores_1 value=\"1200\"/></root>";
    PlayServises::CloudUserData::save(data);
    const fs::path file = _dir.path() / desktopgameservices::kSnapshotFile;
    // The file is there right after the call, without a frame in between.
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(testsupport::readFile(file), data);

    restart();
    // Set again because the restart reset the facade.
    PlayServises::CloudUserData::cloudNotify() = [&](const std::string& d) { loaded.push_back(d); };
    PlayServises::CloudUserData::load();
    EXPECT_EQ(loaded.size(), 1u) << "the snapshot arrives on the main thread's next frame";
    frames(1);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1], data);
}

TEST_F(GameServicesTest, ADamagedAccountFileIsMovedAsideAndAFreshOneStarted)
{
    struct Case
    {
        const char* name;
        // Turns a good account file into a damaged one.
        void (*damage)(const fs::path& file);
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& file) { testsupport::writeFile(file, std::string(4096, 'x')); }},
        {"pages overwritten",
         [](const fs::path& file)
         {
             std::string bytes = testsupport::readFile(file);
             ASSERT_GT(bytes.size(), 2048u);
             // Leaves the first 1124 bytes as they were, then overwrites every seventh byte: 1124,
             // 1131, 1138 and so on. The file still begins like a good one, so a check of its
             // start alone would not find the damage.
             for (size_t i = 1024 + 100; i < bytes.size(); i += 7)
                 bytes[i] = static_cast<char>(0xA5);
             testsupport::writeFile(file, bytes);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(_dir.path()))
            fs::remove_all(entry.path());
        // Comes after the directory is emptied, so each case begins with a new account and no file
        // moved aside by the case before.
        restart();
        // Forty entries make the file large enough for the overwriting to reach real content, and
        // they give ach_3 a value that must be gone later.
        for (int i = 0; i < 40; ++i)
            PlayServises::Achievements::increment("ach_" + std::to_string(i), i + 1);
        // Closes the file before it is altered from outside, so that the next start reads it from
        // disk.
        desktopgameservices::closeStore();
        ASSERT_TRUE(fs::exists(databaseFile()));
        // A leftover write-ahead log could put good pages back over the damaged ones and hide the
        // damage.
        for (const char* suffix : {"-wal", "-shm"})
            fs::remove(databaseFile().string() + suffix);
        c.damage(databaseFile());

        // Capturing starts before the restart, because the damage is found and logged while the
        // account is opened.
        eng::LogCapture log;
        restart();
        eng::MainQueue::runPending();
        EXPECT_TRUE(PlayServises::isConnected()) << "the account starts afresh";
        EXPECT_TRUE(log.contains("is damaged; moved aside to"));
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(_dir.path()))
            if (entry.path().filename().string().rfind("gameservices.db.damaged-", 0) == 0) ++aside;
        EXPECT_EQ(aside, 1) << "the damaged file is kept for a look";
        PlayServises::Achievements::unlock("ach_build_tower");
        GameServicesStore* store = desktopgameservices::store();
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->achievement("ach_build_tower"));
        // This entry had 4 steps in the damaged file, so finding it here would mean that old
        // content came through.
        EXPECT_FALSE(store->achievement("ach_3")) << "nothing of the damaged file is replayed";
    }
}

TEST_F(GameServicesTest, TheWindowListsEveryAchievementAndBoardWithTheAccountsProgress)
{
    startDesktop();
    PlayServises::Achievements::increment("ach_kill_enemies", 12);
    PlayServises::Achievements::increment("ach_build_tower", 10);
    PlayServises::Achievements::unlock("ach_build_tower");
    PlayServises::Leaderboard::record("lb_level_1", 300);
    PlayServises::Achievements::open();
    auto* window = dynamic_cast<GameServicesWindow*>(_scene->getChildByName(GameServicesWindow::kName));
    ASSERT_NE(window, nullptr);
    // A std::set is sorted, which gives the name order that the window's rows follow.
    std::set<std::string> names;
    Achievements::shared()->fetch(names);
    EXPECT_EQ(window->getAchievementRows(), names.size());
    // The global board and every level's; the board of levels without one of their own holds no score.
    EXPECT_EQ(window->getLeaderboardRows(), Leaderboard::shared()->getLevelIDs().size());

    // Rows are in name order: find the two that moved.
    auto rowValue = [&](const std::string& achievement)
    {
        size_t index = 0;
        for (const std::string& name : names)
        {
            if (name == achievement) break;
            ++index;
        }
        auto* label = dynamic_cast<eng::Label*>(
            window->getChildByPath("window/achievements/rows/row" + std::to_string(index) + "/value"));
        return label ? label->getString() : std::string("<none>");
    };
    EXPECT_EQ(rowValue("ach_kill_enemies"),
              "12 / " + std::to_string(Achievements::shared()->info("ach_kill_enemies").target));
    // An unlocked achievement shows the word in place of its steps, although it has 10 of them
    // stored.
    EXPECT_EQ(rowValue("ach_build_tower"), "Unlocked");
    EXPECT_EQ(rowValue("ach_sell_tower"), "0 / 1");
    auto* player = dynamic_cast<eng::Label*>(window->getChildByPath("window/player"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getString(), PlayServises::getUserDisplayName());
}

// ---- The leaderboard table
// ---------------------------------------------------------------------------------

TEST_F(GameServicesTest, TheLeaderboardTableFallsBackAndKeepsTheBest)
{
    testsupport::TempDir root;
    eng::FileUtils::getInstance()->setResourceRoot(root.dir());
    std::filesystem::create_directories(root.path() / "ini");

    // A table with a global board and no levels at all, so there is not even an index 0 to fall
    // back on.
    testsupport::writeFile(root.path() / "ini/leaderboards.xml", "<lb><ids><global id=\"g\"/></ids></lb>");
    Leaderboard::shared()->load();
    EXPECT_EQ(Leaderboard::shared()->getLevelID(3), "unknown");
    EXPECT_EQ(Leaderboard::shared()->getScoreGlobal(), 0);

    testsupport::writeFile(root.path() / "ini/leaderboards.xml",
                           "<lb><ids><global id=\"g\"/><levels><l index=\"0\" id=\"other\"/>"
                           "<l index=\"1\" id=\"one\"/><l index=\"2\" id=\"old\"/><l index=\"2\" id=\"two\"/>"
                           "</levels></ids></lb>");
    // The file was rewritten under the same name, so what FileUtils remembers about it is dropped
    // before the table is loaded again.
    eng::FileUtils::getInstance()->purgeCachedEntries();
    Leaderboard::shared()->load();
    EXPECT_EQ(Leaderboard::shared()->getLevelID(2), "two") << "a later entry replaces the earlier";
    // Level 9 is not in the table and gets the board of index 0.
    EXPECT_EQ(Leaderboard::shared()->getLevelID(9), "other");

    // Signed in here because scores are not sent before that, and the end of the test reads them
    // back from the account.
    startDesktop();
    Leaderboard::shared()->fix(1, 500);
    Leaderboard::shared()->fix(2, 70);
    Leaderboard::shared()->fix(9, 40);
    // Leaves just the calls of the next fix in the record.
    Jni::clearCalls();
    // Below the 500 already held, so the level's best and the sum of 500 and 70 both stay.
    Leaderboard::shared()->fix(1, 300);
    EXPECT_EQ(Leaderboard::shared()->getScoreLevel(1), 500);
    EXPECT_EQ(Leaderboard::shared()->getScoreGlobal(), 570) << "index 0's board is not in the sum";
    std::vector<std::pair<std::string, int>> recorded;
    for (const auto& call : Jni::calls())
        if (call.methodName == "leaderboardRecord")
            recorded.emplace_back(std::get<std::string>(call.args[0]), std::get<int>(call.args[1]));
    EXPECT_EQ(recorded, (std::vector<std::pair<std::string, int>>{{"one", 500}, {"g", 570}}))
        << "a score not above the best records the best again";
    GameServicesStore* store = desktopgameservices::store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->scores("g").size(), 1u);
    EXPECT_EQ(store->scores("g")[0].value, 570);
}

// ---- Killed writers
// ----------------------------------------------------------------------------------------

namespace
{
// These two names carry the file's path and the pipe's number from the killing test to its child,
// so both sides have to use the same ones.
constexpr const char* kWriterDbVar = "TD_GAMESERVICES_WRITER_DB";
constexpr const char* kWriterFdVar = "TD_GAMESERVICES_WRITER_FD";
constexpr const char* kWriterAchievement = "ach_kill_enemies";
constexpr const char* kWriterBoard = "lb_level_1";
} // namespace

// The writer that the next test starts and kills: it increments an achievement and submits the new total as
// a score, each in its own transaction, and reports the total on its pipe once both are committed.
TEST(GameServicesKilledWriter, DISABLED_WritesUntilKilled)
{
    // The DISABLED_ prefix keeps this out of ordinary runs. If someone asks for disabled tests by
    // hand, the variables are not set and the test skips itself instead of writing a million
    // entries.
    const char* db = std::getenv(kWriterDbVar);
    const char* fd = std::getenv(kWriterFdVar);
    if (!db || !fd) GTEST_SKIP() << "started by GameServicesKilledWriter.EveryReportedValueSurvives";
    // The number still names the pipe in this process, because a spawned child inherits the open
    // descriptors.
    const int out = std::atoi(fd);
    GameServicesStore store(db);
    ASSERT_TRUE(store.open());
    // Carries on from the total that earlier rounds left in the file, so the totals rise across
    // all the killed writers.
    auto start = store.achievement(kWriterAchievement);
    int64_t total = start ? start->steps : 0;
    for (int i = 0; i < 1000000; ++i)
    {
        // A failed increment is not counted, so total stays equal to what the file holds.
        if (!store.increment(kWriterAchievement, 1)) continue;
        ++total;
        store.submitScore(kWriterBoard, "writer", total);
        // An extra write in every fifth pass gives the kill one more kind of moment to fall into.
        if (i % 5 == 0) store.unlock("ach_build_tower");
        const std::string line = std::to_string(total) + "\n";
        // Written after both commits. This order is what the other test rests on: a total seen on
        // the pipe is already in the file.
        if (write(out, line.data(), line.size()) < 0) break;
    }
}

TEST(GameServicesKilledWriter, EveryReportedValueSurvivesAndTheFileAlwaysOpens)
{
    testsupport::TempDir dir;
    const std::string db = (dir.path() / "gameservices.db").string();
    // A fixed seed repeats the same row of pauses in every run, though the exact point of each
    // kill still depends on the machine.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pause(0, 8000);
    // Ends the test by time on a slow machine, where 120 rounds could take too long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int kills = 0;
    // Carried across the rounds and never lowered, so each check also covers what earlier writers
    // reported.
    int64_t reported = 0;
    for (int round = 0; round < 120 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        // Added to a fresh copy each round, since the pipe's number can change from one round to
        // the next.
        env.push_back(std::string(kWriterDbVar) + "=" + db);
        env.push_back(std::string(kWriterFdVar) + "=" + std::to_string(pipeFds[1]));
        std::vector<char*> envp;
        // The pointers are taken once env is complete. Another push_back could move the strings
        // and leave envp pointing at freed memory.
        for (std::string& e : env)
            envp.push_back(e.data());
        // posix_spawn finds the end of the list by this null pointer.
        envp.push_back(nullptr);
        // The child is this same test program, started again with a filter that picks the writer
        // alone.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=GameServicesKilledWriter.DISABLED_WritesUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child has no use for the reading end; with it closed there, the parent holds the
        // sole reader.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to close its copy of the writing end. While any copy is open, the read
        // loop below would wait for more instead of reaching the end once the child is dead.
        close(pipeFds[1]);
        ASSERT_EQ(spawned, 0);

        // Once the writer is writing, a random moment later: SIGKILL.
        std::string text;
        pollfd wait{pipeFds[0], POLLIN, 0};
        // Waits up to 20 seconds for the first report without reading it, so start-up time does
        // not count and the kill falls among the writes.
        if (poll(&wait, 1, 20000) > 0)
        {
            // A pause of 0 to 8000 microseconds, so the kill lands at a different point of the
            // work each round.
            usleep(static_cast<useconds_t>(pause(random)));
            kill(child, SIGKILL);
            ++kills;
        }
        else
        {
            // A writer that reported nothing is killed as well, or the waitpid below could block.
            // It is left out of kills, which counts those stopped while writing.
            kill(child, SIGKILL);
        }
        char buffer[4096];
        ssize_t n = 0;
        // Reports written before the kill are still in the pipe and are read here until its end.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        // After this the child is gone for good, so nothing else has the file open when it is
        // checked.
        waitpid(child, &status, 0);

        // The last whole line is the last total committed.
        const size_t end = text.rfind('\n');
        // With "41\n42\n4" in text, end is 5 and begin is 2. The text from 3 on starts with "42",
        // and atoll stops at the newline, so the result is 42 and the cut-off 4 is ignored.
        if (end != std::string::npos)
        {
            const size_t begin = text.rfind('\n', end - 1);
            reported = std::max<int64_t>(
                reported, std::atoll(text.substr(begin == std::string::npos ? 0 : begin + 1).c_str()));
        }

        GameServicesStore check(db);
        ASSERT_TRUE(check.open());
        EXPECT_TRUE(check.damagedAside().empty()) << "a killed writer never damages the file";
        auto kept = check.achievement(kWriterAchievement);
        const int64_t steps = kept ? kept->steps : 0;
        EXPECT_GE(steps, reported) << "every reported total is kept";
        // The writer may die after the increment is committed and before its line is written. The
        // file then holds 43 while 42 was the last total reported.
        EXPECT_LE(steps, reported + 1) << "at most the one in flight more";
        auto scores = check.scores(kWriterBoard);
        if (reported > 0)
        {
            ASSERT_EQ(scores.size(), 1u);
            // The score has its own transaction after the increment, so it can be one behind the
            // steps, but not behind a reported total.
            EXPECT_GE(scores[0].value, reported);
        }
        // Closed before the next round starts a writer on the same file.
        check.close();
        // Stops at the first failing round, so its number and the file's state are not buried
        // under later ones.
        if (HasFailure()) break;
    }
    RecordProperty("kills", kills);
    RecordProperty("committed", static_cast<int>(reported));
    // Guards the test itself: with too few kills in the time allowed, the checks above would pass
    // without proving much.
    EXPECT_GE(kills, 50) << "the writer was killed while writing";
    EXPECT_GT(reported, 0);
}

TEST_F(GameServicesTest, TheCloudDialogAsksThePlayerAndAnswersOnAJavaThread)
{
    // The window's size and buttons come from the image, so there would be nothing to tap without
    // it.
    if (!eng::FileUtils::getInstance()->isFileExist(NewPopupWindow::kWindowImage))
        GTEST_SKIP() << "the build made no placeholder art";
    startDesktop();
    std::vector<bool> answers;
    PlayServises::CloudUserData::UIAlertNotify() = [&](bool yes) { answers.push_back(yes); };
    for (bool first : {true, false})
    {
        SCOPED_TRACE(first ? "yes" : "no");
        PlayServises::CloudUserData::showAlertDialog();
        NewPopupWindow* dialog = nullptr;
        // Picks the question out of the scene's children by its type, since other nodes may be
        // there too.
        for (eng::Node* child : _scene->getChildren())
            if (auto* popup = dynamic_cast<NewPopupWindow*>(child)) dialog = popup;
        ASSERT_NE(dialog, nullptr) << "the question is on screen";
        // The dialog gets 60 frames before the tap, and as many after it, in which the answer
        // travels from the Java thread to the main one.
        frames(60);
        eng::Sprite* button = first ? dialog->getFirstButton() : dialog->getSecondButton();
        // A node's position is given in its parent's coordinates, so the parent does the
        // conversion.
        eng::InputInjector::tap(button->getParent()->convertToWorldSpace(button->getPosition()));
        frames(60);
        // Exactly one answer for each dialog: the list holds 1 after the first pass and 2 after
        // the second.
        ASSERT_EQ(answers.size(), first ? 1u : 2u);
        EXPECT_EQ(answers.back(), first);
    }
}
