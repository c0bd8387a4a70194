#pragma once
// tdgame's replays (game/Replay.h): recording the battles played in the window, or showing one recorded
// battle, at any speed, with the board taking no other input.

#include "ml/IntrusivePtr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class GameBoard;
enum class GameMode : int;
namespace replay
{
class ContentLog;
class ReplayPlayer;
class ReplayRecorder;
struct ReplayFile;
} // namespace replay

class ReplaySession
{
public:
    ~ReplaySession();

    // Every campaign battle from now on is recorded; each one's replay is written to `path` when it ends,
    // when the player leaves it, or at finish(). Install before the start-up, so that the content it reads
    // counts.
    static std::unique_ptr<ReplaySession> record(const std::string& path, long seed);
    // Reads the replay and checks it against the content as the engine's files find it now (set the resource
    // roots first); null with the reason when it is refused. `speed`: the time scale to watch at (none: the
    // recorded one).
    static std::unique_ptr<ReplaySession> play(const std::string& path, std::optional<float> speed,
                                               std::string& error);

    // After the start-up: a replay puts the recorded profile in place and opens its battle with `openBattle`.
    bool begin(const std::function<bool(int level, GameMode mode)>& openBattle, std::string& error);
    // Once per frame (a director frame hook).
    void frame();
    // Writes a recording still open (the game quits).
    void finish();

    bool isPlaying() const { return static_cast<bool>(_player); }
    // The replay has reached its last tick.
    bool isDone() const;
    // Headless frames after which a replay that has not ended counts as stuck (its ticks and the loading).
    long frameLimit() const;
    // 0, or 1 when the replayed battle went another way than the recorded one.
    int exitStatus() const { return _failed ? 1 : 0; }

private:
    ReplaySession();
    void attach(GameBoard& board);
    void writeRecording();

    std::string _path;
    long _seed = 0;
    std::unique_ptr<replay::ContentLog> _content;
    std::unique_ptr<replay::ReplayRecorder> _recorder;
    std::unique_ptr<replay::ReplayFile> _file;
    std::unique_ptr<replay::ReplayPlayer> _player;
    std::optional<float> _speed;
    // The board being recorded or played, held so that leaving the battle can be seen (only this holds it).
    IntrusivePtr<GameBoard> _board;
    bool _written = true;
    bool _reported = false;
    bool _failed = false;
};
