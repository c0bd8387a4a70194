/*
 * Stands in for the Java account service on the desktop: sign-in, achievements, leaderboards, a
 * cloud snapshot and its dialog. install() books static methods under the service's class path;
 * those that touch files or the account store hand their work to a Java thread, which also carries
 * the answers, while windows and dialogs open within the call. GameServicesStore keeps the account
 * and is reached through desktopgameservices::store(), which opens it on demand under a lock.
 * Until something has to be kept, the player lives only in sessionPlayer(), and GameServicesWindow
 * reads from whichever of the two there is.
 */
#include "platform/DesktopGameServices.h"

#include "TowerDefenseBase/support/Achievements.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Jni.h"
#include "engine/Label.h"
#include "engine/MainQueue.h"
#include "engine/Scene.h"
#include "ml/Language.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "platform/GameServicesStore.h"
#include "platform/JavaBind.h"
#include "platform/Leaderboard.h"
#include "platform/NewPopupWindow.h"
#include "platform/PlayServises.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace
{

using eng::Jni;
using eng::JniArgs;
using eng::JniValue;

// Lower than the advert window's 100000, so an advert added to the same scene still lies on top.
constexpr int kWindowZOrder = 90000;

std::string classPath()
{
    return JavaBind::classPath(PlayServises::kPackage, PlayServises::kClass);
}

// Guards the slot below, which is reached both from Java thread jobs and from the code that opens
// the window.
std::mutex& storeLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<GameServicesStore>& storeSlot()
{
    static std::unique_ptr<GameServicesStore> slot;
    return slot;
}

// The answers of the account service come from its own thread.
void answer(const char* name, const char* signature, JniArgs args = {})
{
    // Calls the export on the current thread. Callers must therefore already be inside a
    // runOnJavaThread job, as those in this namespace are.
    const std::string path = classPath();
    Jni::callExport(path, name, signature, args);
}

std::string newPlayerId()
{
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::string id = "local-";
    // Two hex digits and the terminating zero.
    char hex[3];
    // Twelve random bytes give 24 hex digits, so an id is 30 characters long with its prefix.
    for (int i = 0; i < 12; ++i)
    {
        std::snprintf(hex, sizeof hex, "%02x", byte(device));
        id += hex;
    }
    return id;
}

// The player of this run before the account file exists: it is written with the first thing the account
// keeps, so merely starting the game leaves the writable folder as it was.
std::optional<GameServicesStore::Player>& sessionPlayer()
{
    static std::optional<GameServicesStore::Player> player;
    return player;
}

GameServicesStore::Player makePlayer()
{
    const std::string id = newPlayerId();
    // Position 6 is the first character after "local-". An id starting "local-a3f0" gives the
    // display name "Player A3F0" and the nickname "player_a3f0".
    std::string tag = id.substr(6, 4);
    for (char& c : tag)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return GameServicesStore::Player{id, "Player " + tag, "player_" + id.substr(6, 4)};
}

// The account file for a write, made when it is not there yet, with the player in it.
GameServicesStore* storeForWrite()
{
    GameServicesStore* store = desktopgameservices::store();
    if (!store) return nullptr;
    if (!store->player())
    {
        // Takes over the player this run has already signed in with, so the id written to the file
        // is the one the game was told.
        if (!sessionPlayer()) sessionPlayer() = makePlayer();
        store->savePlayer(*sessionPlayer());
    }
    return store;
}

// Runs on a Java thread. With an account file the player comes from the store, and storeForWrite()
// adds one if the file holds none; a store that does not open, or that gives no player back, fails
// the sign-in. Without a file the session player is used and nothing is written.
void signIn()
{
    std::optional<GameServicesStore::Player> player;
    bool failed = false;
    // Tested before store() is asked, because opening the store may create the file.
    if (desktopgameservices::hasAccountFile())
    {
        GameServicesStore* store = desktopgameservices::store();
        failed = store == nullptr;
        if (store) player = storeForWrite() ? store->player() : std::nullopt;
        failed = failed || !player;
    }
    else
    {
        // The first sign-in on this desktop makes its player.
        if (!sessionPlayer()) sessionPlayer() = makePlayer();
        player = sessionPlayer();
    }
    if (failed)
    {
        eng::MainQueue::logf("Game services stand-in: no account can be kept in [%s]; sign-in failed",
                             desktopgameservices::databasePath().c_str());
        answer("playConnectFailed", "()V");
        return;
    }
    eng::MainQueue::logLine("Game services stand-in: signed in as the local player", eng::LogLevel::info);
    // The player's id and names are sent before playConnected, so they are on their way before the
    // game is told that it is signed in.
    answer("userId", "(Ljava/lang/String;)V", {player->id});
    answer("userDisplayName", "(Ljava/lang/String;)V", {player->displayName});
    answer("userNickname", "(Ljava/lang/String;)V", {player->nickname});
    answer("playConnected", "()V");
}

// The platform's own window over the running scene.
void showWindow()
{
    // Without an account file the store stays null, so looking at the window does not create one.
    // The window then shows no progress and no scores.
    GameServicesStore* store = desktopgameservices::hasAccountFile() ? desktopgameservices::store() : nullptr;
    IntrusivePtr<GameServicesWindow> window =
        GameServicesWindow::create(store, desktopgameservices::player());
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!window || !scene)
    {
        eng::log("Game services stand-in: the achievements window cannot be shown");
        return;
    }
    const SmartSceneHooks& hooks = getSmartSceneHooks();
    // The layer stack is used only if both hooks are set and the scene passes the cast; otherwise
    // the window becomes a plain child of the scene.
    if (SmartScene* smart = hooks.cast ? hooks.cast(scene) : nullptr; smart && hooks.pushLayer)
        hooks.pushLayer(smart, window.ptr(), true);
    else
        scene->addChild(window.ptr(), kWindowZOrder);
}

// The cloud dialog of the account service: a two-button question; the choice goes back on a Java thread.
class CloudDialog : public NewPopupWindowProtocol
{
public:
    void newPopupWindowHasBeenClosed(NewPopupWindow* window) override
    {
        // Read here and passed on by value, so the job does not touch the window from another
        // thread. A closing without the first button active counts as no.
        const bool yes = window->getActiveBtn() == NewPopupWindow::kFirstButton;
        Jni::runOnJavaThread([yes] { answer("UIAlertNotify", "(Z)V", {yes}); });
    }
};

void showCloudDialog()
{
    // Static because the window is given its bare address, which has to stay valid for as long as
    // the window may report back.
    static CloudDialog dialog;
    Language* language = Language::shared();
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    NewPopupWindow* window = scene ? NewPopupWindow::createWindowWithTextAndTwoButton(
                                         language->string("gameservices_cloud_question"),
                                         language->string("dialog_yes"), language->string("dialog_no"))
                                   : nullptr;
    if (!window)
    {
        // No dialog to ask with: the player keeps what the device has.
        Jni::runOnJavaThread([] { answer("UIAlertNotify", "(Z)V", {false}); });
        return;
    }
    // Set before the window is shown, so no choice can be made while nobody listens.
    window->setDelegate(&dialog);
    scene->addChild(window, kWindowZOrder);
    window->show();
}

// The bodies share one pattern: arguments are copied out of args, the work goes to a Java thread
// with those copies, and an empty value is returned at once. The caller therefore learns nothing
// about success from the return; results come back through answer() where there are any.
void bookMethods()
{
    const std::string path = classPath();
    Jni::registerStaticMethod(path, "connect", "()V",
                              [](const JniArgs&) -> JniValue
                              {
                                  Jni::runOnJavaThread(signIn);
                                  return {};
                              });
    Jni::registerStaticMethod(path, "achievementsUnlock", "(Ljava/lang/String;)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  // The type asked of std::get has to match the booked signature,
                                  // here a string for Ljava/lang/String; and in the next method an
                                  // int for I. Another type would throw.
                                  const std::string id = std::get<std::string>(args[0]);
                                  Jni::runOnJavaThread(
                                      [id]
                                      {
                                          // When no account can be kept the unlock is dropped
                                          // without an answer.
                                          if (GameServicesStore* store = storeForWrite()) store->unlock(id);
                                      });
                                  return {};
                              });
    Jni::registerStaticMethod(path, "achievementsIncrement", "(Ljava/lang/String;I)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  const std::string id = std::get<std::string>(args[0]);
                                  const int steps = std::get<int>(args[1]);
                                  Jni::runOnJavaThread(
                                      [id, steps]
                                      {
                                          if (GameServicesStore* store = storeForWrite())
                                              store->increment(id, steps);
                                      });
                                  return {};
                              });
    Jni::registerStaticMethod(path, "leaderboardRecord", "(Ljava/lang/String;I)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  const std::string board = std::get<std::string>(args[0]);
                                  const int value = std::get<int>(args[1]);
                                  Jni::runOnJavaThread(
                                      [board, value]
                                      {
                                          GameServicesStore* store = storeForWrite();
                                          // A score is filed under the player's id, so it is
                                          // submitted only when the store gives a player back.
                                          auto player = store ? store->player() : std::nullopt;
                                          if (player) store->submitScore(board, player->id, value);
                                      });
                                  return {};
                              });
    Jni::registerStaticMethod(path, "achievementsOpen", "()V",
                              [](const JniArgs&) -> JniValue
                              {
                                  // Stays on the calling thread, unlike the store work, because it
                                  // changes the running scene.
                                  showWindow();
                                  return {};
                              });
    // The board id in the argument is not read: the same window opens as for achievements and
    // lists the boards together.
    Jni::registerStaticMethod(path, "leaderboardOpen", "(Ljava/lang/String;)V",
                              [](const JniArgs&) -> JniValue
                              {
                                  showWindow();
                                  return {};
                              });
    Jni::registerStaticMethod(
        path, "loadSnapshot", "()V",
        [](const JniArgs&) -> JniValue
        {
            Jni::runOnJavaThread(
                []
                {
                    // No snapshot yet is an empty one.
                    std::string data;
                    if (FILE* file = std::fopen(desktopgameservices::snapshotPath().c_str(), "rb"))
                    {
                        char buffer[4096];
                        size_t n = 0;
                        // fread returns 0 at the end of the file and on an error, and both end the
                        // loop. Appending by count keeps zero bytes and the short last block:
                        // 10000 bytes arrive as 4096, 4096 and 1808.
                        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                            data.append(buffer, n);
                        std::fclose(file);
                    }
                    // Sent in either case, so a first start gets an empty string and not silence.
                    answer("userDataLoad", "(Ljava/lang/String;)V", {data});
                });
            return {};
        });
    Jni::registerStaticMethod(path, "saveSnapshot", "(Ljava/lang/String;)V",
                              [](const JniArgs& args) -> JniValue
                              {
                                  const std::string data = std::get<std::string>(args[0]);
                                  Jni::runOnJavaThread(
                                      [data]
                                      {
                                          // The atomic write is meant to leave either the old or
                                          // the new snapshot in place. A failure is logged and not
                                          // reported to the game.
                                          if (!eng::FileUtils::getInstance()->writeFileAtomically(
                                                  desktopgameservices::snapshotPath(), data))
                                              eng::MainQueue::logf(
                                                  "Game services stand-in: the snapshot was not saved");
                                      });
                                  return {};
                              });
    Jni::registerStaticMethod(path, "showCloudAlertDialog", "()V",
                              [](const JniArgs&) -> JniValue
                              {
                                  showCloudDialog();
                                  return {};
                              });
}

std::string number(int64_t value)
{
    return std::to_string(value);
}

} // namespace

// GameServicesWindow

IntrusivePtr<GameServicesWindow>
GameServicesWindow::create(GameServicesStore* store, const std::optional<GameServicesStore::Player>& player)
{
    auto window = make_intrusive<GameServicesWindow>();
    if (!window->init(store, player)) window.reset(nullptr);
    return window;
}

// Builds the whole window once from the store's present contents; later progress does not change
// its rows. The store may be null and the player empty, and the rows then show zero steps and no
// scores. The store pointer is used during this call and not kept.
bool GameServicesWindow::init(GameServicesStore* store,
                              const std::optional<GameServicesStore::Player>& player)
{
    if (!LayerExt::init()) return false;
    auto* files = eng::FileUtils::getInstance();
    // The row layout is checked here too, although addRow() loads it later, so that a missing one
    // stops the window instead of leaving its lists empty.
    for (const char* layout : {kLayout, kRowLayout})
        if (!files->isFileExist(layout))
        {
            eng::log("GameServicesWindow: layout [%s] is missing; the window is not shown", layout);
            return false;
        }
    setName(kName);
    load(kLayout);
    setDisapparanceOnBackButton();

    Language* language = Language::shared();
    if (auto* name = getChildByPath<eng::Label>("window/player"))
        name->setString(player ? macros::outsideText(player->displayName)
                               : language->string("gameservices_signed_out"));

    // Achievements: every one of the game's table, with the account's progress.
    if (eng::Node* rows = getChildByPath("window/achievements/rows"))
    {
        // A set gives the names sorted and without duplicates, which fixes the order of the rows.
        std::set<std::string> names;
        Achievements::shared()->fetch(names);
        for (const std::string& name : names)
        {
            const Achievements::Info info = Achievements::shared()->info(name);
            std::optional<GameServicesStore::Achievement> kept =
                store ? store->achievement(name) : std::nullopt;
            const bool unlocked = kept && kept->unlocked;
            // Limited to the target, so 12 kept steps of a target of 10 read "10 / 10". An
            // achievement the store does not know reads 0.
            const int64_t steps = kept ? std::min<int64_t>(kept->steps, info.target) : 0;
            const std::string value = unlocked ? language->string("gameservices_unlocked")
                                               : number(steps) + " / " + number(info.target);
            // The counter is passed before it grows, so the first row gets index 0 and sits at the
            // top.
            addRow(rows, _achievementRows++, language->string(name), value, unlocked ? "unlocked" : "locked");
        }
    }
    else
    {
        eng::log("GameServicesWindow: [%s] has no window/achievements/rows", kLayout);
    }

    // Leaderboards: the global board, then each level's; the local best on each.
    if (eng::Node* rows = getChildByPath("window/leaderboards/rows"))
    {
        Leaderboard* boards = Leaderboard::shared();
        // Asks for a single score and takes it as the best. A dash stands for a board without
        // scores or a missing store, and the loop below compares with that same dash.
        auto best = [store](const std::string& board) -> std::string
        {
            std::vector<GameServicesStore::Score> top = store ? store->scores(board, 1) : decltype(top)();
            return top.empty() ? std::string("-") : number(top.front().value);
        };
        if (!boards->getGlobalID().empty())
            addRow(rows, _leaderboardRows++, language->string("gameservices_board_global"),
                   best(boards->getGlobalID()), "locked");
        for (const auto& [index, id] : boards->getLevelIDs())
        {
            // The board of levels without their own shows once it holds a score.
            if (id.empty() || (index == 0 && best(id) == "-")) continue;
            // Index 0 is the board shared by levels without their own; a level's board gets its
            // number after the title, such as 3 for index 3.
            const std::string title =
                index == 0 ? language->string("gameservices_board_other")
                           : language->string("gameservices_board_level") + " " + number(index);
            addRow(rows, _leaderboardRows++, title, best(id), "locked");
        }
    }
    else
    {
        eng::log("GameServicesWindow: [%s] has no window/leaderboards/rows", kLayout);
    }
    // Comes after the rows are added, so they are already in place when the event runs.
    runEvent("show");
    return true;
}

// Makes one row from the row layout and hangs it under parent, placed by index. A row that does
// not load is left out while the caller's counter has already moved on, so the following rows keep
// their places. Labels missing from the layout are skipped.
void GameServicesWindow::addRow(eng::Node* parent, size_t index, const std::string& title,
                                const std::string& value, const char* state)
{
    // The value ends at the section's width.
    const std::string section = parent->getParent() ? parent->getParent()->getName() : std::string();
    // The width goes to the row layout as a macro, so it has to be set before the load and is
    // erased right after, whether or not the row loaded. The parameter takes its name from the
    // section: under "achievements" it is "achievements_width", or 320 if the layout does not give
    // it.
    macros::set("row_width", getParamCollection().get(section + "_width", "320"));
    IntrusivePtr<eng::Node> row = xmlLoader::load_node(kRowLayout);
    macros::erase("row_width");
    if (!row) return;
    const float height = strTo<float>(getParamCollection().get("rowheight", "24"));
    // Rows run downwards from the parent's origin: with a height of 24, index 0 lies at 0 and
    // index 3 at -72.
    row->setPosition(eng::Vec2(0.f, -height * static_cast<float>(index)));
    row->setName("row" + std::to_string(index));
    if (auto* label = dynamic_cast<eng::Label*>(getNodeByPath(row.ptr(), "title"))) label->setString(title);
    if (auto* label = dynamic_cast<eng::Label*>(getNodeByPath(row.ptr(), "value"))) label->setString(value);
    // The state is the name of an event in the row layout. Leaderboard rows pass "locked" as well,
    // so they look like achievements not yet reached.
    if (auto* ext = dynamic_cast<NodeExt*>(row.ptr())) ext->runEvent(state);
    parent->addChild(row.ptr());
}

// Stand-in

namespace desktopgameservices
{

void install()
{
    bookMethods();
}

bool hasAccountFile()
{
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code error;
    return std::filesystem::exists(databasePath(), error);
}

// The player kept in the file comes before the one of this session. The result is empty when the
// file gives none and nobody has signed in during this run.
std::optional<GameServicesStore::Player> player()
{
    if (hasAccountFile())
        if (GameServicesStore* kept = store())
            if (auto found = kept->player()) return found;
    return sessionPlayer();
}

void forgetSessionPlayer()
{
    sessionPlayer().reset();
}

// Built anew on each call, so store() notices when the writable folder has changed.
std::string databasePath()
{
    return eng::FileUtils::getInstance()->getWritablePath() + kDatabaseFile;
}

std::string snapshotPath()
{
    return eng::FileUtils::getInstance()->getWritablePath() + kSnapshotFile;
}

// Gives the open store for the present folder, opening it if needed, or null when that fails. The
// pointer lasts until closeStore() or a change of folder, so fetch it again for each piece of work
// instead of keeping it.
GameServicesStore* store()
{
    std::lock_guard<std::mutex> lock(storeLock());
    std::unique_ptr<GameServicesStore>& slot = storeSlot();
    const std::string path = databasePath();
    // A file that could not be opened is not tried again until the folder changes.
    static std::string failedPath;
    // Closes the store of the former folder before anything is opened in the new one.
    if (slot && slot->path() != path) slot.reset();
    if (failedPath == path) return nullptr;
    if (!slot) slot = std::make_unique<GameServicesStore>(path);
    if (!slot->isOpen() && !slot->open())
    {
        failedPath = path;
        slot.reset();
        return nullptr;
    }
    // Once a store has opened, an earlier failure is forgotten: if folder A failed and B then
    // opened, going back to A tries it again.
    failedPath.clear();
    return slot.get();
}

void closeStore()
{
    // Destroys the open store, and pointers handed out earlier end with it. The next store() call
    // opens the file afresh.
    std::lock_guard<std::mutex> lock(storeLock());
    storeSlot().reset();
}

} // namespace desktopgameservices
