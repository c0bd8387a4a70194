// A real tdarena on a free loopback port, spoken to over HTTP as the game speaks.

#include "ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

using namespace arenatest;

namespace
{

// Runs a LocalArena and talks to it through Player objects, which log in, get paired and then send
// the same kinds of requests as a client. A Player carries its own key and game id between calls,
// so a test can also set these by hand to act as somebody else. The tests follow a whole match
// with a rematch, the fall back to a bot, the refusal of outsiders and the request limits. Servers
// are local to a test, so counts and ranks start from nothing.
arena::ArenaOptions withBots()
{
    arena::ArenaOptions o;
    o.botsDir = TD_BOTS_DIR;
    return o;
}

} // namespace

TEST(ArenaServer, TwoPlayersPlayAMatchAndTheStatisticsSaySo)
{
    LocalArena server(withBots());
    Player a{server.port(), "account-a"};
    Player b{server.port(), "account-b"};
    ASSERT_EQ(a.login("Alice").field("result"), "ok");
    // The name contains the form's own separators; it has to come back unchanged from the
    // statistics and the leaderboard below.
    ASSERT_EQ(b.login("B&b=#1").field("result"), "ok");
    EXPECT_GE(a.key, arena::kKeyMin);
    pair(a, b);

    // Each side gets the other's latest snapshot.
    EXPECT_EQ(a.sync(snapshot(1, 20)).field("game_data"), "");
    Reply rb = b.sync(snapshot(1, 19));
    EXPECT_EQ(rb.field("game_data"), snapshot(1, 20));
    EXPECT_EQ(rb.field("outcome"), "");
    EXPECT_EQ(a.sync(snapshot(2, 18)).field("game_data"), snapshot(1, 19));

    // A's board loses: the outcome reaches both, and the reports get the same verdict.
    a.sync(snapshot(3, 0, 2));
    EXPECT_EQ(b.sync(snapshot(2, 19)).field("outcome"), "win");
    // The last snapshot is sent again after the decision: the answer still carries the outcome.
    EXPECT_EQ(a.sync(snapshot(3, 0, 2)).field("outcome"), "lose");
    EXPECT_EQ(b.report(true).field("state"), "win");
    // A claims a win, but the round is already decided and the claim does not change it.
    EXPECT_EQ(a.report(true).field("state"), "lose");

    Reply sb = b.statistic();
    EXPECT_EQ(sb.field("nickname"), "B&b=#1");
    EXPECT_EQ(sb.field("win_count"), "1");
    EXPECT_EQ(sb.field("game_count"), "1");
    // Both began at 1000, and an even match moves 16 points: 1016 for the winner, 984 for the
    // loser.
    EXPECT_EQ(sb.field("score"), "1016");
    EXPECT_EQ(sb.field("rank"), "1");
    EXPECT_EQ(a.statistic().field("score"), "984");
    // The leaderboard is asked for without any key.
    Reply board = post(server.port(), "/statistic.php", "scores_count=20&scores_skip=0");
    rapidjson::Document d = board.json();
    ASSERT_TRUE(d.IsObject() && d["scores"].IsArray());
    ASSERT_EQ(d["scores"].Size(), 2u);
    EXPECT_STREQ(d["scores"][0]["nickname"].GetString(), "B&b=#1");
    EXPECT_EQ(d["player_count"].GetInt(), 2);
    EXPECT_EQ(d["online_count"].GetInt(), 2);
    // Public ids, never keys, are shown to others.
    EXPECT_EQ(board.body.find(std::to_string(a.key)), std::string::npos);

    // Both ask for a rematch: a new round with fresh loading reports and its own result.
    EXPECT_EQ(a.action("restart").field("opponent_action"), "wait");
    EXPECT_EQ(b.action("restart").field("opponent_action"), "restart");
    // A asked first and was told to wait; it learns of the new round by asking again.
    EXPECT_EQ(a.action("restart").field("opponent_action"), "restart");
    // A finished loading in no new round yet, so B sees 0 rather than a figure left from the first
    // round.
    EXPECT_EQ(b.loading(101).number("opponent_loading_percent"), 0);
    EXPECT_EQ(a.loading(101).number("opponent_loading_percent"), 101);
    EXPECT_EQ(b.report(false).field("state"), "lose");
    // A lost the first round and won the second, hence one win in two games.
    EXPECT_EQ(a.statistic().field("win_count"), "1");
    EXPECT_EQ(a.statistic().field("game_count"), "2");
}

TEST(ArenaServer, NoOpponentMeansABotGame)
{
    LocalArena server(withBots());
    Player a{server.port(), "solo"};
    a.login("Solo");
    Reply wait = a.find("wait");
    EXPECT_EQ(wait.field("result"), "ok");
    EXPECT_EQ(wait.field("opponent_state"), "");
    // While the search goes on there is no game, and the id is 0.
    EXPECT_EQ(wait.number("game_id"), 0);
    // Ending the search with "break" is what creates the bot game and gives A its id.
    Reply quit = a.find("break");
    EXPECT_EQ(quit.field("opponent_state"), "break");
    EXPECT_GT(a.game, 0);

    Reply script = post(server.port(), "/file.php", "dir=bots");
    EXPECT_EQ(script.status, 200);
    EXPECT_NE(script.body.find("\"actions\""), std::string::npos);
    // Leaving out the name serves the same script as asking for "default".
    EXPECT_EQ(post(server.port(), "/file.php", "dir=bots&name=default").body, script.body);

    // A bot game has no snapshots to relay; its result counts for nothing.
    EXPECT_EQ(a.sync(snapshot(1, 20)).field("result"), "fail");
    EXPECT_EQ(a.report(true, true).field("state"), "win");
    EXPECT_EQ(a.statistic().field("game_count"), "0");
}

TEST(ArenaServer, APlayerActsOnlyInItsOwnGame)
{
    LocalArena server;
    Player a{server.port(), "a"};
    Player b{server.port(), "b"};
    Player c{server.port(), "c"};
    a.login();
    b.login();
    c.login();
    pair(a, b);
    // C has a valid key of its own and borrows only the game id, so the refusal must come from
    // checking who plays in that game.
    c.game = a.game;
    for (Reply r : {c.sync(snapshot(1, 20)), c.loading(101), c.report(true), c.action("restart")})
    {
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.field("result"), "fail");
    }
    // A public id (what the leaderboard shows) opens nothing.
    Player impostor{server.port(), ""};
    // 1 is a small number of the kind used for public ids, well below the range of keys.
    impostor.key = 1;
    impostor.game = a.game;
    EXPECT_EQ(impostor.report(true).field("error"), "unknown id");
    EXPECT_EQ(a.report(false).field("state"), "lose"); // the game is still theirs to finish
}

TEST(ArenaServer, RateLimitsPerPlayerAndPerAddress)
{
    arena::ArenaOptions o;
    // The refill is so slow that the burst is in effect the whole budget: five requests pass and
    // the sixth gets 429. The login before them does not use it up.
    o.ratePerKey = 0.001;
    o.burstPerKey = 5;
    LocalArena perKey(o);
    Player a{perKey.port(), "a"};
    a.login();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.loading(0).status, 200);
    Reply limited = a.loading(0);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.field("result"), "fail");

    arena::ArenaOptions p;
    // These requests carry no key, so only the address can be counted: three pass and the fourth
    // is refused.
    p.ratePerAddress = 0.001;
    p.burstPerAddress = 3;
    LocalArena perAddress(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post(perAddress.port(), "/statistic.php", "scores_count=1&scores_skip=0").status, 200);
    EXPECT_EQ(post(perAddress.port(), "/statistic.php", "scores_count=1&scores_skip=0").status, 429);
}
