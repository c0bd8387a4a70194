// The same store tests on the embedded store and on PostgreSQL.

#include "StoreTestSupport.h"

#include "server/Rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace arena;
using arenatest::StoreHarness;

// Runs each test once per backend, against a fresh store that the harness opens for the backend
// named by the parameter. Games are made and found inside matchmaking(), whose callback works on a
// MatchTx, while updateGame() hands a live game to a callback that changes it in place. Once a
// callback decides a round, the store records the result and moves the ratings, which the tests
// read back through results(), playerById() and leaderboard(). A backend that cannot be used skips
// the test before any store is opened.
class ArenaStore : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        harness = std::make_unique<StoreHarness>(GetParam());
        if (!harness->skipReason().empty()) GTEST_SKIP() << harness->skipReason();
        store = harness->open();
    }

    // Puts a game straight into play without going through the queue. It needs an open matchmaking
    // transaction and returns the id of the new game.
    int64_t newGame(MatchTx& tx, int64_t a, int64_t b)
    {
        GameLive g;
        g.bet = 50;
        g.phase = kPhasePlaying;
        g.side[0].player = a;
        g.side[1].player = b;
        g.side[0].seenMs = g.side[1].seenMs = 1000;
        return tx.createGame(g);
    }

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the store must close while its backing still exists.
    std::unique_ptr<StoreHarness> harness;
    std::unique_ptr<Store> store;
};

TEST_P(ArenaStore, PlayersKeepTheirKeyAndTakeTheirNewNickname)
{
    Player a = store->login("account-a", "Alice", 1);
    Player b = store->login("account-b", "Bob", 2);
    EXPECT_NE(a.id, b.id);
    // Keys and public ids lie in separate ranges, so one can be told from the other by its value
    // alone.
    EXPECT_TRUE(isKey(a.key));
    EXPECT_FALSE(isKey(a.id));
    Player again = store->login("account-a", "Alicia", 3);
    EXPECT_EQ(again.id, a.id);
    EXPECT_EQ(again.key, a.key);
    EXPECT_EQ(store->playerByKey(a.key)->nickname, "Alicia");
    // The number lies in the range of keys but was not given to anybody, so the lookup comes back
    // empty.
    EXPECT_FALSE(store->playerByKey(kKeyMin));
    EXPECT_FALSE(store->playerById(999999));
    EXPECT_EQ(store->playerCount(), 2);
    store->markSeen(a.id, 5000);
    store->markSeen(b.id, 100);
    // Only players seen since 1000 count: A at 5000 does, B at 100 does not.
    EXPECT_EQ(store->onlineCount(1000), 1);
}

TEST_P(ArenaStore, RoundsAreRecordedOnceWithRatings)
{
    Player a = store->login("a", "A", 1);
    Player b = store->login("b", "B", 1);
    Player c = store->login("c", "C", 1);
    int64_t game = 0;
    // The callback has finished when matchmaking() returns, so the id can be read right after it.
    store->matchmaking([&](MatchTx& tx) { game = newGame(tx, a.id, b.id); });
    ASSERT_GT(game, 0);
    EXPECT_TRUE(store->updateGame(game, [](GameLive& g) { rules::decide(g, 1, "test", 2000); }));
    // Deciding again changes nothing.
    store->updateGame(game, [](GameLive& g) { rules::decide(g, 0, "again", 3000); });
    auto results = store->results(game);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].decision, 1);
    // B is side 1 and wins; between equal scores of 1000 that moves 16 points.
    EXPECT_EQ(results[0].scoreDelta1, 16);
    EXPECT_EQ(results[0].scoreDelta0, -16);

    auto board = store->leaderboard(10, 0);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].id, b.id);
    EXPECT_EQ(board[0].score, 1016);
    EXPECT_EQ(board[0].wins, 1);
    EXPECT_EQ(board[0].games, 1);
    EXPECT_EQ(board[1].id, c.id); // same score as nobody: 1000, ahead of the loser
    EXPECT_EQ(board[2].id, a.id);
    EXPECT_EQ(board[2].rank, 3);
    EXPECT_EQ(store->playerById(a.id)->rank, 3);
    EXPECT_EQ(store->playerById(c.id)->rank, 2);
    // One row after skipping one: the second place, which is C.
    EXPECT_EQ(store->leaderboard(1, 1).at(0).id, c.id);

    // A bot game's result is kept but rates nobody.
    int64_t botGame = 0;
    store->matchmaking(
        [&](MatchTx& tx)
        {
            GameLive g;
            g.bot = true;
            g.phase = kPhasePlaying;
            g.side[0].player = c.id;
            botGame = tx.createGame(g);
        });
    // Passing false leaves bot games out of the list and true includes them. Only this one id is
    // counted, because other games may be live as well.
    auto ids = store->liveGameIds(false);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), botGame), 0);
    ids = store->liveGameIds(true);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), botGame), 1);
    store->updateGame(botGame, [](GameLive& g) { rules::decide(g, 0, "bot", 4000); });
    EXPECT_EQ(store->results(botGame).size(), 1u);
    EXPECT_EQ(store->playerById(c.id)->games, 0);
}

TEST_P(ArenaStore, QueueAndLiveGames)
{
    Player a = store->login("a", "A", 1);
    Player b = store->login("b", "B", 1);
    Player c = store->login("c", "C", 1);
    store->matchmaking(
        [&](MatchTx& tx)
        {
            // The arguments are the player, the bet and the time of the last poll.
            tx.enqueue(a.id, 50, 1000);
            tx.enqueue(b.id, 50, 1100);
            tx.enqueue(c.id, 70, 900);
            EXPECT_EQ(tx.takeWaiting(70, 0, 0), c.id);    // by bet
            EXPECT_EQ(tx.takeWaiting(50, a.id, 0), b.id); // not itself
            // B polled at 1100 and would match, so this also shows that the call above took B out
            // of the queue.
            EXPECT_EQ(tx.takeWaiting(50, 0, 1050), 0);    // a has not polled since 1050
            EXPECT_EQ(tx.currentGame(a.id), 0);
            newGame(tx, a.id, b.id);
        });
    int64_t game = 0;
    // A new transaction finds the game through its second player, so both sides lead to it.
    store->matchmaking([&](MatchTx& tx) { game = tx.currentGame(b.id); });
    ASSERT_GT(game, 0);
    EXPECT_EQ(store->liveGameIds(), std::vector<int64_t>{game});
    std::string seen;
    store->updateGame(game,
                      [&](GameLive& g)
                      {
                          g.side[0].snap = "{\"id\":1}";
                          g.side[1].loading = 55;
                      });
    // A separate update reads the values back, which shows that the first one stored them.
    store->updateGame(game,
                      [&](GameLive& g)
                      {
                          seen = g.side[0].snap;
                          EXPECT_EQ(g.side[1].loading, 55);
                          // The game leaves the live list once it is in this phase, and a further
                          // update returns false.
                          g.phase = kPhaseGone;
                      });
    EXPECT_EQ(seen, "{\"id\":1}");
    EXPECT_TRUE(store->liveGameIds().empty());
    EXPECT_FALSE(store->updateGame(game, [](GameLive&) {}));
}

TEST_P(ArenaStore, ResultsOutliveTheStore)
{
    Player a = store->login("a", "A", 1);
    Player b = store->login("b", "B", 1);
    int64_t finished = 0;
    int64_t running = 0;
    store->matchmaking(
        [&](MatchTx& tx)
        {
            // The two games differ only in how they end: one is decided before the store closes,
            // the other is still open.
            finished = newGame(tx, a.id, b.id);
            running = newGame(tx, a.id, b.id);
        });
    store->updateGame(finished, [](GameLive& g) { rules::decide(g, 0, "test", 2000); });
    // The old store has to go first; a plain assignment would open the new one while the old still
    // held the same data.
    store.reset();
    store = harness->open(Rules(), 50000);
    EXPECT_EQ(store->playerById(a.id)->wins, 1);
    EXPECT_EQ(store->playerById(b.id)->score, 984);
    EXPECT_EQ(store->results(finished).size(), 1u);
    // The game under way is live again and can still be decided.
    EXPECT_TRUE(store->updateGame(running, [](GameLive& g) { rules::decide(g, 1, "after restart", 60000); }));
    // B's first win comes from the game decided after reopening, so the loaded game still rates
    // its players.
    EXPECT_EQ(store->playerById(b.id)->wins, 1);
}

// The backend name becomes the end of the test name; gtest accepts only letters, digits and
// underscores there, which both names satisfy.
INSTANTIATE_TEST_SUITE_P(Backends, ArenaStore, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
