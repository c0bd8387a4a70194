// The tdarena executable: surviving SIGKILL mid-match, several processes on one PostgreSQL, convert-bot.

#include "ArenaTestSupport.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>

using namespace arenatest;

// Starts tdarena as child processes and plays short matches over HTTP, then checks what outlives a
// process or crosses between two of them. The first test kills a server and starts another on the
// same data directory, with the players keeping their keys and changing only the port. The second
// runs two servers on one port and one database, so state one of them takes in must be readable by
// the other. The last runs the command line tool and compares the file it writes.
TEST(ArenaProcess, FinishedMatchesAndRanksSurviveSigkill)
{
    testsupport::TempDir data;
    ChildServer server;
    ASSERT_TRUE(server.start({"--data", data.path().string(), "--bots", TD_BOTS_DIR}));
    Player a{server.port(), "a"};
    Player b{server.port(), "b"};
    a.login("Alice");
    b.login("Bob");
    pair(a, b);
    a.sync(snapshot(1, 20));
    b.sync(snapshot(1, 0, 2));
    EXPECT_EQ(a.report(true).field("state"), "win");
    // A second match is under way when the process is killed.
    a.action("break");
    pair(a, b);
    // Keep the id of the unfinished match here, since the play after the restart must go on in
    // this same game.
    const long long running = a.game;
    a.sync(snapshot(1, 20));
    b.sync(snapshot(1, 20));
    // SIGKILL cannot be caught, so no shutdown code runs; whatever the next process finds had
    // already been stored while requests were served.
    server.kill(SIGKILL);

    ChildServer again;
    ASSERT_TRUE(again.start({"--data", data.path().string()}));
    // There is no second login: the keys handed out by the killed process must still be accepted
    // by the new one.
    a.port = b.port = again.port();
    Reply sa = a.statistic();
    EXPECT_EQ(sa.field("win_count"), "1");
    EXPECT_EQ(sa.field("game_count"), "1");
    EXPECT_EQ(sa.field("score"), "1016");
    EXPECT_EQ(sa.field("rank"), "1");
    EXPECT_EQ(b.statistic().field("rank"), "2");
    // The running match goes on where it was: same game, same players.
    a.game = b.game = running;
    EXPECT_EQ(a.sync(snapshot(2, 20)).field("result"), "ok");
    // B receives a snapshot that A sent after the restart, so the relay itself works again, not
    // just the stored totals.
    EXPECT_EQ(b.sync(snapshot(2, 15)).field("game_data"), snapshot(2, 20));
    EXPECT_EQ(b.report(false).field("state"), "lose");
    EXPECT_EQ(a.statistic().field("win_count"), "2");
    // SIGTERM, unlike SIGKILL, leaves the server time to write its closing log line.
    again.kill(SIGTERM);
    EXPECT_NE(again.log().find("stopped after"), std::string::npos) << again.log();
}

TEST(ArenaProcess, SeveralProcessesShareOnePostgresql)
{
    StoreHarness pg("postgresql");
    if (!pg.skipReason().empty()) GTEST_SKIP() << pg.skipReason();
    std::vector<std::string> args = pg.serverArgs();
    args.push_back("--reuse-port");
    ChildServer first;
    ASSERT_TRUE(first.start(args));
    ChildServer second;
    // The second process takes the port the first one got; both need --reuse-port to listen on it
    // together.
    ASSERT_TRUE(second.start(args, first.port()));
    // Every request is a new connection, which the kernel hands to either process.
    Player a{first.port(), "a"};
    Player b{first.port(), "b"};
    a.login();
    b.login();
    for (int round = 0; round < 3; ++round)
    {
        pair(a, b);
        for (unsigned i = 1; i < 10; ++i)
        {
            a.sync(snapshot(i, 20));
            // A's snapshot may have gone to one process and B's request to the other, so the reply
            // is right only if snapshots pass through the shared database.
            EXPECT_EQ(b.sync(snapshot(i, 20)).field("game_data"), snapshot(i, 20));
        }
        b.sync(snapshot(10, 0, 2));
        EXPECT_EQ(a.sync(snapshot(10, 20)).field("outcome"), "win");
        EXPECT_EQ(a.report(true).field("state"), "win");
        a.action("break");
        b.action("break");
    }
    EXPECT_EQ(a.statistic().field("win_count"), "3");
    first.kill(SIGTERM);
    second.kill(SIGTERM);
    auto served = [](const std::string& log)
    {
        std::smatch m;
        // A log without the closing line counts as 0 requests, so a process that did not stop in
        // order fails the checks below too.
        return std::regex_search(log, m, std::regex("stopped after ([0-9]+) requests")) ? std::stoi(m[1]) : 0;
    };
    EXPECT_GT(served(first.log()), 0) << first.log();
    EXPECT_GT(served(second.log()), 0) << second.log();
}

TEST(ArenaProcess, ConvertBotWritesAScript)
{
    testsupport::TempDir dir;
    const auto in = dir.path() / "bot.json";
    const auto out = dir.path() / "recorded.json";
    // The upgrade at time 4 stands before the build at time 1, so the output shows the sorting,
    // the renaming of id to tower_id and times written as 1.0 and 4.0.
    testsupport::writeFile(
        in, R"({"actions":[{"action":"upgrade_tower","time":4,"id":1000001},)"
            R"({"action":"build_tower","time":1,"tower":"gun","place_index":2,"id":1000001}]})");
    const std::string cmd =
        std::string(TD_TDARENA_EXE) + " convert-bot " + in.string() + " " + out.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(
        testsupport::readFile(out),
        R"({"actions":[{"action":"build_tower","time":1.0,"tower":"gun","place_index":2,"tower_id":1000001},)"
        R"({"action":"upgrade_tower","time":4.0,"tower_id":1000001}]})");
    // The same command runs again on broken JSON; the exit status must tell the failure, as the
    // output is discarded.
    testsupport::writeFile(in, "[[[");
    EXPECT_NE(std::system(cmd.c_str()), 0);
}
