#pragma once
// The desktop's stand-in for the game-services account behind the Java class PlayServises. It keeps a local
// player who is always signed in, the achievements and the best leaderboard scores in an SQLite file in the
// writable folder ("gameservices.db", see GameServicesStore), and the cloud snapshot in a file beside it
// ("gameservices_snapshot"). The file is made with the first thing the account keeps (the player of a run
// before that lives in memory), so a start that earns nothing writes nothing. It answers through the class's
// exports on a Java thread, as the real account service does: the sign-in with the player's id, name and
// nickname, the snapshot with its text, the cloud dialog with the player's choice.
//
// The platform's own windows are GameServicesWindow: "achievementsOpen" and "leaderboardOpen" show the
// achievements and the local leaderboards over the running scene (layout "ini/platform/gameservices.xml").

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "platform/GameServicesStore.h"

#include <optional>

#include <string>

namespace eng
{
class Node;
}

class GameServicesWindow : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/platform/gameservices.xml";
    static constexpr const char* kRowLayout = "ini/platform/gameservices_row.xml";
    static constexpr const char* kName = "gameservices";

    // Null (logged) when a layout is missing.
    // The store may be null (no account file yet): everything shows as not begun.
    static IntrusivePtr<GameServicesWindow> create(GameServicesStore* store,
                                                   const std::optional<GameServicesStore::Player>& player);
    bool init(GameServicesStore* store, const std::optional<GameServicesStore::Player>& player);
    using LayerExt::init;

    // Rows shown: one per achievement of the game's table, one per leaderboard.
    size_t getAchievementRows() const { return _achievementRows; }
    size_t getLeaderboardRows() const { return _leaderboardRows; }

private:
    // A row loaded from kRowLayout under `parent` at row `index`; its labels "title" and "value" show the
    // texts and its event `state` runs.
    void addRow(eng::Node* parent, size_t index, const std::string& title, const std::string& value,
                const char* state);

    size_t _achievementRows = 0;
    size_t _leaderboardRows = 0;
};

namespace desktopgameservices
{
inline constexpr const char* kDatabaseFile = "gameservices.db";
inline constexpr const char* kSnapshotFile = "gameservices_snapshot";

// Books the static methods of the Java class with the JNI registry.
void install();
// The account file of the current writable folder, opened on first use (and again when the folder
// changed); null when it cannot be opened.
GameServicesStore* store();
// Closes the account file (tests that damage or inspect it).
void closeStore();
bool hasAccountFile();
// The signed-in player: the one kept in the file, else this run's.
std::optional<GameServicesStore::Player> player();
// Drops this run's player (tests that start a fresh desktop).
void forgetSessionPlayer();
std::string databasePath();
std::string snapshotPath();
} // namespace desktopgameservices
