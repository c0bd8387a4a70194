/*
 * Moves snapshots both ways between the boards and the connector, with one instance's state shared
 * by both directions. On the way out, sendState keeps the latest snapshot as pending and compares
 * the connector's send count to learn whether the previous one left. On the way in, onRecieve
 * parses an answer into a sorted queue and recvState takes one entry per call. startSession must
 * run before a match, because it resets ids, queue and counters for both boards at once.
 */
#include "TowerDefenseBase/online/CommandsDispatcher.h"

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "engine/Diagnostics.h"

#include <algorithm>

OnlineConnector& CommandsDispatcher::connector() const
{
    return _connector ? *_connector : *OnlineConnector::shared();
}

void CommandsDispatcher::startSession(GameBoardOnline* board, GameBoardType type)
{
    _outgoing.clear();
    _queue.clear();
    if (type == GameBoardType::local)
        _local = board;
    else
        _opponent = board;
    // Ids start over with the counter, so _sentId and _itemsId go back to -1 below; old values
    // would make the new match's first ids look already handled.
    GameBoardState::resetCounter();
    _received = 0;
    _hasPending = false;
    _sentId = -1;
    _itemsId = -1;
    _queueFullLogged = false;
    OnlineConnector& c = connector();
    c.startReportingGameState(_outgoing);
    c.observerGameState.add(1, [this](bool ok, const RapidJsonNode& answer) { onRecieve(ok, answer); });
}

void CommandsDispatcher::breakSession()
{
    // Both boards are let go, whichever one ends the session. The queue stays as it is until the
    // next startSession.
    _local = nullptr;
    _opponent = nullptr;
    OnlineConnector& c = connector();
    c.stopReportingGameState();
    c.observerGameState.remove(1);
}

bool CommandsDispatcher::wasSent(unsigned id) const
{
    long long sent = _sentId;
    // A changed count means the pending text left: pending id 7 set at count 3 counts as sent once
    // the count is 4, and so do ids below 7.
    if (_hasPending && connector().gameStateSendCount() != _pendingSends)
        sent = std::max<long long>(sent, _pending.id);
    return static_cast<long long>(id) <= sent;
}

void CommandsDispatcher::sendState(const GameBoardState& state)
{
    const unsigned sends = connector().gameStateSendCount();
    GameBoardState next = state;
    if (_hasPending && sends == _pendingSends)
    {
        // The text being replaced never went out: its one-shot entries go with the new one.
        auto carry =
            [](std::vector<GameBoardState::UnitItem>& into, const std::vector<GameBoardState::UnitItem>& from)
        {
            // Older entries come first, so when the merged list passes kMaxItems the newest are
            // cut.
            std::vector<GameBoardState::UnitItem> merged = from;
            merged.insert(merged.end(), into.begin(), into.end());
            if (merged.size() > GameBoardState::kMaxItems) merged.resize(GameBoardState::kMaxItems);
            into = std::move(merged);
        };
        carry(next.bonusItems, _pending.bonusItems);
        carry(next.activeSkills, _pending.activeSkills);
        for (GameBoardState::Hero& h : next.heroes)
            if (h.skills.empty())
                for (const GameBoardState::Hero& old : _pending.heroes)
                    if (old.id == h.id && old.name == h.name && !old.skills.empty()) h.skills = old.skills;
    }
    else if (_hasPending)
        _sentId = std::max<long long>(_sentId, _pending.id);
    _pending = std::move(next);
    _hasPending = true;
    _pendingSends = sends;
    _pending.write(_outgoing);
}

void CommandsDispatcher::onRecieve(bool, const RapidJsonNode& answer)
{
    const std::string data = answer.get<std::string>("game_data");
    const std::string outcome = answer.get<std::string>("outcome");
    if (data.empty() && outcome.empty()) return;
    GameBoardState state;
    if (!data.empty() && !state.parse(data))
    {
        eng::log("Online: snapshot refused: not a JSON object (%zu bytes)", data.size());
        if (outcome.empty()) return;
        state = GameBoardState();
        state.parse(std::string());
    }
    if (data.empty()) state.parse(std::string());
    // Any outcome text other than "win" is stored as 2, a loss.
    if (!outcome.empty()) state.state = outcome == "win" ? 1 : 2;
    if (_queue.size() >= kMaxQueue)
    {
        if (!_queueFullLogged)
            eng::log("Online: snapshot queue full (%zu); the oldest are dropped", kMaxQueue);
        _queueFullLogged = true;
        // The front holds the lowest id, so the oldest snapshot makes room.
        _queue.pop_front();
    }
    // Kept in id order; equal ids keep their arrival order.
    auto at = std::upper_bound(_queue.begin(), _queue.end(), state.id,
                               [](unsigned id, const GameBoardState& s) { return id < s.id; });
    _queue.insert(at, std::move(state));
}

bool CommandsDispatcher::recvState(GameBoardState& out)
{
    if (_queue.empty()) return false;
    out = std::move(_queue.front());
    _queue.pop_front();
    ++_received;
    // A second snapshot with id 5 still updates the board, but its items are cleared because 5 is
    // not above _itemsId.
    if (static_cast<long long>(out.id) <= _itemsId)
    {
        out.bonusItems.clear();
        out.activeSkills.clear();
    }
    else
        _itemsId = out.id;
    return true;
}
