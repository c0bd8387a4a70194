/*
 * Runs a session that either records battles or plays one back, told apart by whether `_recorder`
 * or `_player` is set. Both modes learn of a battle through GameBoard's load observer, which calls
 * attach(); frame() then watches the board until it ends or is left, and writes the recording or
 * reports the outcome. For playback, play() must come before begin(), because begin() opens the
 * battle whose loading triggers attach().
 */
#include "app/ReplaySession.h"

#include "TowerDefenseBase/game/Replay.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"

#include <cinttypes>
#include <cstdio>

// Defined here, like the destructor, because the header only forward-declares the types its smart
// pointers own.
ReplaySession::ReplaySession() = default;

ReplaySession::~ReplaySession()
{
    GameBoard::setLoadObserver(nullptr);
    // The board can outlive the session, so a hook pointing at our recorder or player is taken off
    // before they are freed; a hook set by someone else stays.
    if (_board && _board->getInputHook() &&
        (_board->getInputHook() == _recorder.get() || _board->getInputHook() == _player.get()))
        _board->setInputHook(nullptr);
}

std::unique_ptr<ReplaySession> ReplaySession::record(const std::string& path, long seed)
{
    std::unique_ptr<ReplaySession> session(new ReplaySession());
    session->_path = path;
    session->_seed = seed;
    session->_content = std::make_unique<replay::ContentLog>();
    session->_content->install();
    ReplaySession* self = session.get();
    // The raw pointer stays valid when the unique_ptr is moved, since the session itself does not
    // move; the destructor clears the observer.
    GameBoard::setLoadObserver([self](GameBoard& board) { self->attach(board); });
    return session;
}

std::unique_ptr<ReplaySession> ReplaySession::play(const std::string& path, std::optional<float> speed,
                                                   std::string& error)
{
    auto file = std::make_unique<replay::ReplayFile>();
    if (!replay::ReplayFile::read(path, *file, error)) return nullptr;
    // Checked before a session exists, so a refused replay leaves no load observer behind.
    const std::string differs = replay::ContentLog::verify(file->content);
    if (!differs.empty())
    {
        error = path + " was recorded against other content: " + differs;
        return nullptr;
    }
    std::unique_ptr<ReplaySession> session(new ReplaySession());
    session->_path = path;
    session->_speed = speed;
    session->_file = std::move(file);
    session->_player = std::make_unique<replay::ReplayPlayer>(*session->_file);
    ReplaySession* self = session.get();
    GameBoard::setLoadObserver([self](GameBoard& board) { self->attach(board); });
    return session;
}

void ReplaySession::attach(GameBoard& board)
{
    // The online opponent's board is no battle of the player's.
    if (board.getGameMode() == GameMode::online) return;
    if (_player)
    {
        // One battle: the replay's.
        if (_board) return;
        _board = &board;
        _player->attach(board);
        return;
    }
    // `_written` starts out true, so the first battle skips this; false means a recording is still
    // open.
    if (_recorder && !_written)
    {
        // The battle before was left without an end (a restart): its replay is written as it stands.
        _recorder->stop();
        writeRecording();
    }
    _recorder = std::make_unique<replay::ReplayRecorder>(_seed, _content.get());
    _recorder->attach(board);
    _board = &board;
    _written = false;
}

bool ReplaySession::begin(const std::function<bool(int level, GameMode mode)>& openBattle, std::string& error)
{
    if (!_player) return true;
    // The profile of the recorded battle: its laboratory levels, heroes and items decide the battle.
    if (!_file->profile.empty() && !UD::Doc.load_string(_file->profile.c_str()))
    {
        error = "the replay's profile is not XML";
        return false;
    }
    // These must follow the profile change and precede the battle, or values taken from the former
    // profile could decide the replay.
    ScoreCounter::shared()->reload();
    mlTowersInfo::shared()->load("ini/towers.xml");
    if (!openBattle(_file->level, static_cast<GameMode>(_file->mode)))
    {
        error = "the battle of level " + std::to_string(_file->level) + " cannot be opened";
        return false;
    }
    std::printf("tdgame: replaying %s: level %d, mode %d, %ld ticks\n", _path.c_str(), _file->level,
                _file->mode, _file->endTick);
    return true;
}

void ReplaySession::writeRecording()
{
    if (!_recorder || _written) return;
    // Set before the attempt, so a failed write is reported once and not tried again on every
    // frame.
    _written = true;
    std::string error;
    const replay::ReplayFile file = _recorder->file();
    if (file.write(_path, error))
        std::printf("tdgame: replay of level %d (%s, %ld ticks, state hash %016" PRIx64 ") written to %s\n",
                    file.level, file.result.c_str(), file.endTick, file.endHash, _path.c_str());
    else
        std::fprintf(stderr, "tdgame: %s\n", error.c_str());
    std::fflush(stdout);
}

void ReplaySession::frame()
{
    if (_recorder && !_written)
    {
        // Left (only the session holds the board) or ended: the replay is complete.
        if (_board && _board->getReferenceCount() == 1) _recorder->stop();
        // Reached both when the battle ended by itself and after the stop() above; releasing the
        // board then lets it be freed once its other holders let go.
        if (_recorder->isEnded())
        {
            writeRecording();
            _board = nullptr;
        }
        return;
    }
    if (!_player || !_board) return;
    // Applied on every frame, so a recorded speed that changes is followed. The test is for
    // presence, not value: a requested speed of 0 still overrides the recorded one.
    eng::Director::getInstance()->getScheduler()->setTimeScale(_speed ? *_speed : _player->recordedSpeed());
    if (_player->isDone() && !_reported)
    {
        _reported = true;
        std::printf("tdgame: replay %s: final state hash %016" PRIx64 " after %ld ticks\n", _path.c_str(),
                    _player->finalHash(), _player->ticks());
        if (_player->divergence().empty())
            std::printf("tdgame: the state matches the recording\n");
        else
        {
            // A divergence only changes the exit status; the session counts as done either way.
            _failed = true;
            std::fprintf(stderr, "tdgame: the replay went another way: %s\n", _player->divergence().c_str());
        }
        std::fflush(stdout);
    }
    else if (!_player->isDone() && _board->getReferenceCount() == 1 && !_reported)
    {
        _reported = true;
        _failed = true;
        std::fprintf(stderr, "tdgame: the replayed battle was left at tick %ld of %ld\n", _board->getTick(),
                     _file->endTick);
    }
}

long ReplaySession::frameLimit() const
{
    // Allows 3600 frames beyond the recorded ticks: a replay of 5400 ticks may take 9000 frames.
    // Without a replay file the limit is just the 3600.
    return (_file ? _file->endTick : 0) + 60 * 60;
}

bool ReplaySession::isDone() const
{
    // Also true when the replayed battle was left early, as frame() reports that too; a recording
    // session never sets it.
    return _reported;
}

void ReplaySession::finish()
{
    // A second call finds `_written` true and writes nothing; with the board released below, later
    // frames do nothing either.
    if (_recorder && !_written)
    {
        _recorder->stop();
        writeRecording();
    }
    _board = nullptr;
}
