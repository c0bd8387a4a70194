#pragma once
// The arena's rules over one live game: what a request from one side changes, what it answers, and how a
// round is decided. Pure functions; the stores run them under the game's lock.

#include "server/Model.h"

#include <string>
#include <utility>
#include <vector>

namespace arena::rules
{

inline int other(int side)
{
    return 1 - side;
}

// Rounds decided by the last call; the store records them durably in the same step and clears the list.
std::vector<RoundResult>& decidedRounds(GameLive& g);

// A side was heard. Moves it into the game's current round.
void touch(GameLive& g, int side, int64_t nowMs);

// Decides the current round once; later calls change nothing.
void decide(GameLive& g, int decision, const std::string& reason, int64_t nowMs);

// The side whose last snapshot is ahead (not lost where the other lost, then more lives, then more score),
// or -1 when the snapshots do not tell.
int aheadBySnapshots(const GameLive& g);

struct SnapshotSummary
{
    int64_t id = 0;
    int state = 0;
    int64_t health = 0;
    int64_t score = 0;
};

// A snapshot from `side` (already checked). A lost board decides the round; a won board decides it only when
// the opponent's state backs it.
void acceptSnapshot(GameLive& g, int side, const SnapshotSummary& summary, std::string text, int64_t nowMs,
                    const Rules& r);

// The opponent's latest snapshot of this round while it is fresh, or empty.
std::string relayFor(GameLive& g, int side, int64_t nowMs, const Rules& r);

// "win" / "lose" once the round is decided (from `side`'s point of view), else empty.
std::string outcomeFor(const GameLive& g, int side);

// Loading report; returns the opponent's percent in this round.
int loading(GameLive& g, int side, int percent, int64_t nowMs);

// Result report; returns whether `side` won by the arena's verdict. `note` gets a line worth logging when the
// claim was settled against the reports.
bool report(GameLive& g, int side, bool win, int64_t nowMs, const Rules& r, std::string* note);

// End-of-round handshake; returns the opponent's action as the client reads it (restart, break or wait).
int action(GameLive& g, int side, int act, int64_t nowMs, const Rules& r);

// Time-outs. Returns true when something changed.
bool sweep(GameLive& g, int64_t nowMs, const Rules& r);

// Rating change of the winner and of the loser.
std::pair<int64_t, int64_t> elo(int64_t winnerScore, int64_t loserScore, int k);

} // namespace arena::rules
