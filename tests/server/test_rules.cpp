// Verdicts, the end-of-round handshake and time-outs of one live game.

#include "server/Rules.h"

#include <gtest/gtest.h>

using namespace arena;

namespace
{

// Drives the rules functions directly on a GameLive, with no server, store or real clock: each
// call is given its time as an argument. The helpers build a game already in play and push
// snapshots into it, and the tests then read the verdict, the reason and the results waiting to be
// recorded. The decision field holds the index of the winning side, or a special value for an
// undecided or abandoned game. Calls on one game build on each other, so their order and their
// rising times matter.
GameLive playing(int64_t now = 1000)
{
    GameLive g;
    g.id = 1;
    g.phase = kPhasePlaying;
    g.side[0].player = 10;
    g.side[1].player = 20;
    for (SideLive& s : g.side)
        s.seenMs = now;
    return g;
}

// Only health, state and score matter to the verdicts here, so the id and the raw text stay the
// same. State 2 with health 0 stands for a lost board, state 1 for a board that claims a win. The
// call may decide the game by itself.
void snap(GameLive& g, int side, int health, int state, int64_t now, int score = 0)
{
    rules::SnapshotSummary s;
    s.id = 1;
    s.health = health;
    s.state = state;
    s.score = score;
    rules::acceptSnapshot(g, side, s, "{}", now, Rules());
}

} // namespace

TEST(ArenaRules, Verdicts)
{
    const Rules r;
    struct Case
    {
        const char* name;
        // Brings the fresh game into the state the claim is judged in.
        std::function<void(GameLive&)> before;
        int side;
        bool claim;
        // What report() must return for the reporting side: with side 0, claim true and verdict
        // false, side 0 says it won and is told it lost.
        bool verdict;
        const char* reason;
    };
    // In the silence case the opponent was last seen at 1000 - 6000 = -5000, so at the report it
    // has been quiet for 6000 ms.
    const Case cases[] = {
        {"a loss is believed", [](GameLive&) {}, 0, false, false, "loss reported"},
        {"a win backed by the opponent's loss report", [](GameLive& g) { g.side[1].report = kReportLose; }, 0,
         true, true, "opponent lost"},
        {"a win backed by the opponent's lost board", [](GameLive& g) { snap(g, 1, 0, 2, 1000); }, 0, true,
         true, "board lost"},
        {"a win backed by the opponent's silence", [](GameLive& g) { g.side[1].seenMs = 1000 - 6000; }, 0,
         true, true, "opponent silent"},
        {"an unbacked claim from a board behind loses",
         [](GameLive& g)
         {
             snap(g, 0, 5, 0, 1000);
             snap(g, 1, 9, 0, 1000);
         },
         0, true, false, "win claim not backed by the opponent; settled by snapshots"},
        {"an unbacked claim from a board ahead wins",
         [](GameLive& g)
         {
             snap(g, 0, 9, 0, 1000);
             snap(g, 1, 5, 0, 1000);
         },
         0, true, true, "win claim not backed by the opponent; settled by snapshots"},
        {"both boards claiming a win: lives, then score",
         [](GameLive& g)
         {
             // Lives are equal at 5, so the scores decide: 30 against 10 gives the win to side 1.
             snap(g, 0, 5, 1, 1000, 10);
             snap(g, 1, 5, 1, 1000, 30);
         },
         1, true, true, "both boards claim a win; settled by snapshots"},
        {"a tie goes against the claimer",
         [](GameLive& g)
         {
             snap(g, 0, 5, 0, 1000);
             snap(g, 1, 5, 0, 1000);
         },
         0, true, false, "win claim not backed by the opponent; settled by snapshots"},
        {"no snapshots at all: the claimer loses", [](GameLive&) {}, 1, true, false,
         "win claim not backed by the opponent; settled by snapshots"},
    };
    for (const Case& c : cases)
    {
        GameLive g = playing();
        c.before(g);
        // A snapshot with state 2 settles the game inside acceptSnapshot, before any report
        // arrives.
        if (g.decision != kUndecided)
        {
            // A snapshot alone decided it; the report only reads the verdict.
            EXPECT_EQ(rules::report(g, c.side, c.claim, 1000, r, nullptr), c.verdict) << c.name;
            EXPECT_EQ(g.reason, c.reason) << c.name;
            continue;
        }
        std::string note;
        EXPECT_EQ(rules::report(g, c.side, c.claim, 1000, r, &note), c.verdict) << c.name;
        EXPECT_EQ(g.reason, c.reason) << c.name;
        // The opponent's own report afterwards gets the same verdict, whatever it claims.
        EXPECT_EQ(rules::report(g, rules::other(c.side), true, 1001, r, nullptr), !c.verdict) << c.name;
        // Two reports were made but one result is queued, so a round is not rated twice.
        EXPECT_EQ(g.newResults.size(), 1u) << c.name;
    }
}

TEST(ArenaRules, OutcomeAndRelayFollowTheDecision)
{
    const Rules r;
    GameLive g = playing();
    snap(g, 0, 10, 0, 1000);
    // The call asks on behalf of side 1 and returns side 0's snapshot, which is then marked as
    // delivered.
    EXPECT_EQ(rules::relayFor(g, 1, 1000, r), "{}");
    EXPECT_TRUE(g.side[0].delivered);
    EXPECT_EQ(rules::relayFor(g, 1, 1000 + r.relayFreshMs + 1, r), ""); // a silent side is not relayed
    EXPECT_EQ(rules::outcomeFor(g, 1), "");
    snap(g, 0, 0, 2, 1100);
    EXPECT_EQ(rules::outcomeFor(g, 1), "win");
    EXPECT_EQ(rules::outcomeFor(g, 0), "lose");
    EXPECT_EQ(g.decision, 1);
}

TEST(ArenaRules, RematchMovesBothSidesToANewRound)
{
    const Rules r;
    GameLive g = playing();
    // loading() stores the caller's percentage and returns the other side's: side 1 has reported
    // nothing yet, so side 0 gets 0.
    EXPECT_EQ(rules::loading(g, 0, 101, 1000), 0);
    EXPECT_EQ(rules::loading(g, 1, 150, 1000), 101); // clamped
    rules::report(g, 0, false, 1000, r, nullptr);
    // One request is not enough; the new round starts only when the second side asks too.
    EXPECT_EQ(rules::action(g, 0, kActionRestart, 1100, r), kActionWait);
    EXPECT_EQ(rules::action(g, 1, kActionRestart, 1200, r), kActionRestart);
    EXPECT_EQ(g.round, 1);
    EXPECT_EQ(g.decision, kUndecided);
    // Side 0 still polls from the finished round and sees the restart, not a fresh "wait".
    EXPECT_EQ(rules::action(g, 0, kActionRestart, 1300, r), kActionRestart);
    EXPECT_EQ(rules::loading(g, 1, 101, 1400), 0); // side 0 has not loaded the new round yet
    EXPECT_EQ(rules::loading(g, 0, 101, 1500), 101);
    rules::report(g, 1, false, 1600, r, nullptr);
    // Results pile up across the rematch: round 0 went to side 1 and round 1 to side 0, each after
    // the other side reported a loss.
    ASSERT_EQ(g.newResults.size(), 2u);
    EXPECT_EQ(g.newResults[0].round, 0);
    EXPECT_EQ(g.newResults[0].decision, 1);
    EXPECT_EQ(g.newResults[1].round, 1);
    EXPECT_EQ(g.newResults[1].decision, 0);
    // A break ends the game after this round; the opponent is told.
    EXPECT_EQ(rules::action(g, 0, kActionBreak, 1700, r), kActionWait);
    EXPECT_EQ(rules::action(g, 1, kActionWait, 1800, r), kActionBreak);
    EXPECT_EQ(g.phase, kPhaseClosed);
}

TEST(ArenaRules, TimeOuts)
{
    const Rules r;
    GameLive g = playing(0);
    // At the sweep side 0 has been silent for forfeitMs + 1 and side 1 for just 1, so side 1 wins.
    g.side[1].seenMs = r.forfeitMs;
    EXPECT_TRUE(rules::sweep(g, r.forfeitMs + 1, r));
    EXPECT_EQ(g.decision, 1);
    EXPECT_EQ(g.reason, "opponent left");

    GameLive both = playing(0);
    // Both sides were last seen at 0, so nobody is left to win; reaching the limit exactly is
    // enough.
    rules::sweep(both, r.abandonMs, r);
    EXPECT_EQ(both.decision, kAbandoned);
    rules::sweep(both, r.closeAfterMs, r);
    EXPECT_EQ(both.phase, kPhaseGone);

    // A game still being paired has no round to judge, so it goes away without leaving a result.
    GameLive pairing = playing(0);
    pairing.phase = kPhaseMatching;
    rules::sweep(pairing, r.pairingTimeoutMs, r);
    EXPECT_EQ(pairing.phase, kPhaseGone);
    EXPECT_TRUE(pairing.newResults.empty());
}

TEST(ArenaRules, Elo)
{
    // Equal scores give each side an expected 0.5, and 32 * 0.5 = 16.
    EXPECT_EQ(rules::elo(1000, 1000, 32), (std::pair<int64_t, int64_t>(16, -16)));
    // A favourite by 400 points is expected to score about 0.91, so the win brings only about 32 *
    // 0.09, or 3 points.
    auto [w, l] = rules::elo(1400, 1000, 32);
    EXPECT_GE(w, 1);
    EXPECT_LT(w, 16);
    EXPECT_EQ(l, -w);
    // The formula alone would take about 12 points, but the loser has only 10.
    EXPECT_EQ(rules::elo(100, 10, 32).second, -10); // a score never goes below 0
}
