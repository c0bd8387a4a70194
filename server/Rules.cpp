/*
 * Moves a live two-sided game through its rounds in response to requests and to the passing of
 * time. Requests mark the side as heard, update its state and may call decide(), which fixes the
 * outcome and queues a RoundResult on the game for the store to save. That outcome stands until
 * both sides ask for a restart in action(), which clears the per-round state and opens the next
 * round. Games whose sides stop calling are settled or retired by sweep(). Nothing here locks or
 * reads a clock: the caller passes nowMs and must have exclusive access to the game.
 */
#include "server/Rules.h"

#include <algorithm>
#include <cmath>

namespace arena::rules
{

namespace
{

bool lost(const SideLive& s)
{
    return s.hasSnap && s.snapState == 2;
}

bool silent(const SideLive& s, int64_t nowMs, int64_t limitMs)
{
    return nowMs - s.seenMs >= limitMs;
}

// The finished round's action is kept in prevAction, because action() still has to answer a side
// that asks after the round has moved on.
void resetRound(SideLive& s)
{
    s.prevAction = s.action;
    s.action = kActionNone;
    s.loading = 0;
    s.report = kReportNone;
    s.hasSnap = false;
    s.snapId = 0;
    s.snapState = 0;
    s.snapHealth = 0;
    s.snapScore = 0;
    s.snapMs = 0;
    s.delivered = false;
    s.snap.clear();
}

// Other values, including kActionNone, reach the client as wait.
int clientAction(int a)
{
    return a == kActionRestart || a == kActionBreak ? a : kActionWait;
}

} // namespace

std::vector<RoundResult>& decidedRounds(GameLive& g)
{
    return g.newResults;
}

// The max keeps seenMs from going backwards when requests arrive with out-of-order times.
void touch(GameLive& g, int side, int64_t nowMs)
{
    SideLive& s = g.side[side];
    s.seenMs = std::max(s.seenMs, nowMs);
    s.round = g.round;
}

void decide(GameLive& g, int decision, const std::string& reason, int64_t nowMs)
{
    if (g.decision != kUndecided) return;
    g.decision = decision;
    g.reason = reason;
    g.decidedMs = nowMs;
    RoundResult result;
    result.game = g.id;
    result.round = g.round;
    result.bot = g.bot;
    result.player0 = g.side[0].player;
    result.player1 = g.side[1].player;
    result.decision = decision;
    result.reason = reason;
    result.finishedMs = nowMs;
    decidedRounds(g).push_back(result);
}

// A lost board counts before lives, and lives before score: 3 lives with 10 score beat 2 lives
// with 900. If neither or both boards are lost, both snapshots are needed for a comparison.
int aheadBySnapshots(const GameLive& g)
{
    const SideLive& a = g.side[0];
    const SideLive& b = g.side[1];
    if (lost(a) != lost(b)) return lost(a) ? 1 : 0;
    if (!a.hasSnap || !b.hasSnap) return -1;
    if (a.snapHealth != b.snapHealth) return a.snapHealth > b.snapHealth ? 0 : 1;
    if (a.snapScore != b.snapScore) return a.snapScore > b.snapScore ? 0 : 1;
    return -1;
}

void acceptSnapshot(GameLive& g, int side, const SnapshotSummary& summary, std::string text, int64_t nowMs,
                    const Rules& r)
{
    touch(g, side, nowMs);
    SideLive& s = g.side[side];
    s.hasSnap = true;
    s.snapId = summary.id;
    s.snapState = summary.state;
    s.snapHealth = summary.health;
    s.snapScore = summary.score;
    s.snapMs = nowMs;
    s.delivered = false;
    s.snap = std::move(text);
    // The snapshot is stored even after the decision, so it can still be relayed; only the verdict
    // is skipped.
    if (g.decision != kUndecided || g.bot) return;
    const SideLive& o = g.side[other(side)];
    if (summary.state == 2)
        decide(g, other(side), "board lost", nowMs);
    else if (summary.state == 1 &&
             (lost(o) || o.report == kReportLose || silent(o, nowMs, r.silenceEvidenceMs)))
        decide(g, side, "board won", nowMs);
}

std::string relayFor(GameLive& g, int side, int64_t nowMs, const Rules& r)
{
    if (g.bot) return std::string();
    SideLive& o = g.side[other(side)];
    if (!o.hasSnap || o.round != g.round || nowMs - o.snapMs > r.relayFreshMs) return std::string();
    o.delivered = true;
    return o.snap;
}

std::string outcomeFor(const GameLive& g, int side)
{
    if (g.decision == kUndecided || g.decision == kAbandoned) return std::string();
    return g.decision == side ? "win" : "lose";
}

int loading(GameLive& g, int side, int percent, int64_t nowMs)
{
    touch(g, side, nowMs);
    g.side[side].loading = std::clamp(percent, 0, 101);
    if (g.bot) return 101;
    const SideLive& o = g.side[other(side)];
    // A percent left from an earlier round must not show as progress in this one, so a side that
    // has not entered the round counts as 0.
    return o.round == g.round ? o.loading : 0;
}

bool report(GameLive& g, int side, bool win, int64_t nowMs, const Rules& r, std::string* note)
{
    touch(g, side, nowMs);
    SideLive& s = g.side[side];
    // The first report of a round stands; a repeated or contradicting one only gets the verdict
    // back.
    if (s.report == kReportNone) s.report = win ? kReportWin : kReportLose;
    if (g.decision == kUndecided)
    {
        const int o = other(side);
        const SideLive& os = g.side[o];
        if (g.bot)
            decide(g, win ? side : o, "bot game, as reported", nowMs);
        else if (!win)
            decide(g, o, "loss reported", nowMs);
        else if (os.report == kReportLose || lost(os))
            decide(g, side, "opponent lost", nowMs);
        else if (silent(os, nowMs, r.silenceEvidenceMs))
            decide(g, side, "opponent silent", nowMs);
        else
        {
            // The claim is not backed by the opponent: the snapshots settle it, and the claimer must be
            // ahead.
            const int ahead = aheadBySnapshots(g);
            const bool both = os.hasSnap && os.snapState == 1;
            const std::string why = both ? "both boards claim a win" : "win claim not backed by the opponent";
            // A tie or missing snapshots give ahead = -1, which differs from side, so an unproven
            // claim goes to the opponent.
            decide(g, ahead == side ? side : o, why + "; settled by snapshots", nowMs);
            if (note)
                *note = why + ": " + std::to_string(s.snapHealth) + " lives/" + std::to_string(s.snapScore) +
                        " score against " + std::to_string(os.snapHealth) + "/" +
                        std::to_string(os.snapScore) + ", verdict " + (g.decision == side ? "win" : "lose");
        }
    }
    return g.decision == side;
}

int action(GameLive& g, int side, int act, int64_t nowMs, const Rules& r)
{
    SideLive& s = g.side[side];
    const int o = other(side);
    // After a restart both sides lag behind g.round until another request touches them. Touching
    // here would pull the side into the new round and take its repeated poll as a fresh action.
    if (!g.bot && s.round < g.round)
    {
        // The round moved on without this side: it still gets the answer of the finished round.
        s.seenMs = std::max(s.seenMs, nowMs);
        return clientAction(g.side[o].prevAction);
    }
    touch(g, side, nowMs);
    s.action = act;
    if (act == kActionBreak)
    {
        if (g.decision == kUndecided) decide(g, g.bot ? kAbandoned : o, "left the match", nowMs);
        g.phase = kPhaseClosed;
    }
    if (g.bot) return kActionWait;
    SideLive& os = g.side[o];
    // The second restart to arrive completes the handshake; until then the first side is told to
    // wait.
    if (s.action == kActionRestart && os.action == kActionRestart && g.phase == kPhasePlaying)
    {
        if (g.decision == kUndecided)
        {
            const int ahead = aheadBySnapshots(g);
            decide(g, ahead >= 0 ? ahead : kAbandoned, "restart before a result", nowMs);
        }
        resetRound(s);
        resetRound(os);
        ++g.round;
        g.decision = kUndecided;
        g.reason.clear();
        g.decidedMs = 0;
        // resetRound() has just moved the opponent's restart into prevAction, so this answers
        // restart.
        return clientAction(os.prevAction);
    }
    (void)r;
    return clientAction(os.action);
}

bool sweep(GameLive& g, int64_t nowMs, const Rules& r)
{
    const int before = g.phase;
    const int beforeDecision = g.decision;
    if (g.bot)
    {
        if (nowMs - g.createdMs >= r.botGameMs ||
            (g.phase == kPhaseClosed && silent(g.side[0], nowMs, r.closeAfterMs)))
            g.phase = kPhaseGone;
        return g.phase != before;
    }
    const SideLive& a = g.side[0];
    const SideLive& b = g.side[1];
    if (g.phase == kPhaseMatching)
    {
        if (silent(a, nowMs, r.pairingTimeoutMs) || silent(b, nowMs, r.pairingTimeoutMs))
            g.phase = kPhaseGone;
    }
    else if (g.decision == kUndecided && g.phase == kPhasePlaying)
    {
        const bool aGone = silent(a, nowMs, r.forfeitMs);
        const bool bGone = silent(b, nowMs, r.forfeitMs);
        // Abandonment is tested first, so two long-silent sides give no winner. With forfeitMs
        // 30000 and abandonMs 60000, silences of 40 s and 45 s decide nothing yet, while 40 s
        // against 5 s forfeits the first side.
        if (silent(a, nowMs, r.abandonMs) && silent(b, nowMs, r.abandonMs))
            decide(g, kAbandoned, "both silent", nowMs);
        else if (aGone && !bGone)
            decide(g, 1, "opponent left", nowMs);
        else if (bGone && !aGone)
            decide(g, 0, "opponent left", nowMs);
    }
    else if (silent(a, nowMs, r.closeAfterMs) && silent(b, nowMs, r.closeAfterMs))
        g.phase = kPhaseGone;
    return g.phase != before || g.decision != beforeDecision;
}

// Equal scores with k = 32 give expected 0.5 and a delta of 16; a 1400 winner over a 1000 loser
// gains only 3. The winner gets at least 1, and the loser never drops below zero: with 5 points
// left it loses 5, not 16.
std::pair<int64_t, int64_t> elo(int64_t winnerScore, int64_t loserScore, int k)
{
    const double expected = 1.0 / (1.0 + std::pow(10.0, double(loserScore - winnerScore) / 400.0));
    int64_t delta = std::llround(k * (1.0 - expected));
    delta = std::max<int64_t>(delta, 1);
    return {delta, -std::min(delta, loserScore)};
}

} // namespace arena::rules
