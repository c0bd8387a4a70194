#pragma once
// What the arena knows about players and games. Plain data shared by the rules, the stores and the answers.

#include <cstdint>
#include <string>
#include <vector>

namespace arena
{

// Player keys (what a client sends as "id") and public ids (what other players see) come from disjoint
// ranges, so a number alone says which one it is and a public id never opens anybody's session.
constexpr int64_t kKeyMin = int64_t(1) << 30;
constexpr int64_t kKeyMax = (int64_t(1) << 31) - 1;
inline bool isKey(int64_t v)
{
    return v >= kKeyMin && v <= kKeyMax;
}

constexpr int64_t kStartScore = 1000;

struct Player
{
    int64_t id = 0;  // public
    int64_t key = 0; // private: the client's "id"
    std::string nickname;
    int64_t score = kStartScore;
    int64_t wins = 0;
    int64_t games = 0;
    int64_t rank = 0; // 1-based; 0 when not computed
};

enum SearchState : int
{
    kSearchNone = -1,
    kSearchWait = 0,
    kSearchReady = 1,
    kSearchBreak = 2,
};

enum FinishActionKind : int
{
    kActionNone = -1,
    kActionRestart = 0,
    kActionBreak = 1,
    kActionWait = 2,
};

enum Report : int
{
    kReportNone = -1,
    kReportLose = 0,
    kReportWin = 1,
};

enum Phase : int
{
    kPhaseMatching = 0, // paired, not both ready yet
    kPhasePlaying = 1,
    kPhaseClosed = 2, // no further rounds; kept a while so late requests still get their answers
    kPhaseGone = 3,   // the store drops the live record
};

// Decision of the current round.
enum Decision : int
{
    kUndecided = -1,
    kSide0Wins = 0,
    kSide1Wins = 1,
    kAbandoned = 2,
};

struct SideLive
{
    int64_t player = 0; // public id; 0 for the bot
    int search = kSearchWait;
    int action = kActionNone;
    int prevAction = kActionNone; // the finished round's action, for a side that has not moved on yet
    int loading = 0;
    int round = 0; // the round this side is in
    int64_t seenMs = 0;
    int report = kReportNone;
    // Summary of the latest snapshot of this round.
    bool hasSnap = false;
    int64_t snapId = 0;
    int snapState = 0; // 0 running, 1 won, 2 lost
    int64_t snapHealth = 0;
    int64_t snapScore = 0;
    int64_t snapMs = 0;
    bool delivered = false; // the latest snapshot went out in an answer to the opponent
    std::string snap;       // the snapshot text as the client sent it (checked JSON)
};

struct RoundResult
{
    int64_t game = 0;
    int round = 0;
    bool bot = false;
    int64_t player0 = 0;
    int64_t player1 = 0;
    int decision = kUndecided;
    std::string reason;
    int64_t scoreDelta0 = 0;
    int64_t scoreDelta1 = 0;
    int64_t finishedMs = 0;
};

struct GameLive
{
    int64_t id = 0;
    bool bot = false;
    int bet = 0;
    int phase = kPhaseMatching;
    int round = 0;
    int decision = kUndecided;
    std::string reason; // why the round was decided (logged and stored)
    int64_t createdMs = 0;
    int64_t decidedMs = 0;
    SideLive side[2];
    // Rounds decided during the current step; the store records them in the same step and clears the list.
    // Never stored.
    std::vector<RoundResult> newResults;

    int sideOf(int64_t player) const
    {
        if (side[0].player == player) return 0;
        if (side[1].player == player && !bot) return 1;
        return -1;
    }
};

// Times and limits of the rules, in milliseconds.
struct Rules
{
    int64_t queueAliveMs = 3000;      // a waiting player who has not polled for this long is not paired
    int64_t pairingTimeoutMs = 10000; // a paired side silent for this long while matching cancels the pairing
    int64_t relayFreshMs = 3000;      // a side's snapshot is relayed while that side was heard this recently
    int64_t silenceEvidenceMs = 5000; // a side silent this long backs the opponent's win claim
    int64_t forfeitMs = 30000;        // silent this long while the opponent plays: the opponent wins
    int64_t abandonMs = 60000;        // both silent this long: the round is abandoned
    int64_t closeAfterMs = 120000; // a decided or closed game silent this long is dropped from the live state
    int64_t botGameMs = 3600000;   // an unreported bot game is dropped after this
    int64_t onlineWindowMs = 60000; // "online_count": players heard within this window
    int eloK = 32;
};

} // namespace arena
