#pragma once
// Hands snapshots between the boards of an online match and the connector: the local board's latest text goes
// out with the game-state reporter, every answer's opponent snapshot (and outcome) is queued in id order for
// the opponent board.
//
// One-shot entries (bonus items, active skills, first-time hero skills) survive: a snapshot that replaces one
// that never went out carries that one's entries over, and entries of a snapshot id already handed to the
// board are not handed out again. A snapshot that is not a JSON object is not queued.

#include "TowerDefenseBase/online/GameBoardState.h"
#include "ml/Singlton.h"

#include <list>
#include <string>

class GameBoardOnline; // the online board: stored, never used here
class OnlineConnector;

enum class GameBoardType : int
{
    local = 0,
    opponent = 1,
};

class CommandsDispatcher : public Singlton<CommandsDispatcher>
{
public:
    static constexpr size_t kMaxQueue = 256;

    CommandsDispatcher() = default;
    // The connector to run the reporter on (default OnlineConnector::shared()).
    void setConnector(OnlineConnector* connector) { _connector = connector; }

    void startSession(GameBoardOnline* board, GameBoardType type);
    void breakSession();
    void sendState(const GameBoardState& state);
    bool recvState(GameBoardState& out);
    void onRecieve(bool ok, const RapidJsonNode& answer);

    const std::string& outgoing() const { return _outgoing; }
    size_t queueSize() const { return _queue.size(); }
    int receivedCount() const { return _received; }
    GameBoardOnline* localBoard() const { return _local; }
    GameBoardOnline* opponentBoard() const { return _opponent; }
    // Whether the snapshot with this id (or a later one) has gone out: the board marks a hero's skill levels
    // as sent only then.
    bool wasSent(unsigned id) const;

private:
    OnlineConnector& connector() const;

    OnlineConnector* _connector = nullptr;
    std::string _outgoing;
    std::list<GameBoardState> _queue;
    int _received = 0;
    GameBoardOnline* _local = nullptr;
    GameBoardOnline* _opponent = nullptr;
    // The snapshot behind _outgoing, and the reporter's send count when it was set.
    GameBoardState _pending;
    bool _hasPending = false;
    unsigned _pendingSends = 0;
    long long _sentId = -1;
    // The newest snapshot id whose one-shot entries were handed to the board.
    long long _itemsId = -1;
    bool _queueFullLogged = false;
};
