/*
 * Answers requests for services with neutral defaults, so that screens can run with no
 * implementation behind them. A default typically reports itself through notBuilt and returns
 * null, zero, false or an empty value, which the caller takes as "go on without it". A few do
 * more: runningBattleBoard searches the scene tree, shopDialog asks a question and may open the
 * second shop, and showRewardedVideo answers its callback. Nodes find their services with
 * servicesOf, which climbs the parents and ends at the shared unbuilt instance.
 */
#include "TowerDefenseBase/scenes/GameServices.h"

#include "TowerDefenseBase/game/BoardView.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "ml/LayerExt.h"
#include "ml/SmartScene.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#include <mutex>
#include <set>

namespace
{

// Depth-first search for the first BoardNode that has a board. `depth` is the number of levels
// still allowed below `node`: at 0 the node itself is tested but its children are not.
GameBoard* findBattleBoard(eng::Node* node, int depth)
{
    if (!node) return nullptr;
    // A BoardNode ends its branch even when its board is null; its children are not searched, and
    // the caller's loop goes on with the next sibling.
    if (auto* shown = dynamic_cast<BoardNode*>(node)) return shown->getGameBoard();
    if (depth == 0) return nullptr;
    for (eng::Node* child : node->getChildren())
        if (GameBoard* board = findBattleBoard(child, depth - 1)) return board;
    return nullptr;
}

} // namespace

// The instance is made by make_shared, so weak_from_this() in shopDialog works on it as on any
// shared implementation. The static pointer keeps it alive until the process ends, which lets
// servicesOf return a plain reference to it.
std::shared_ptr<GameServices> GameServices::unbuilt()
{
    // Stateless: every member answers with its default, so one instance serves the whole process.
    static const std::shared_ptr<GameServices> none = std::make_shared<GameServices>();
    return none;
}

// Lines are told apart by `service` alone: once a name is in the set, later calls with it are
// silent, even with another `instead`. For example, isMapPresent followed by mapSelectedLevel logs
// "campaign map" once. Members that share a service name should therefore share its text too.
void GameServices::notBuilt(const char* service, const char* instead)
{
    static std::mutex lock;
    static std::set<std::string> told;
    // The set is shared by all instances and threads, so the lock covers both the insertion and
    // the log call.
    std::lock_guard<std::mutex> guard(lock);
    if (told.insert(service).second) eng::logInfo("%s: not built yet; %s", service, instead);
}

// ---- Scene flow
// ---------------------------------------------------------------------------------------------

bool GameServices::isBattleAvailable()
{
    notBuilt("battle scene", "no battle can start");
    return false;
}

IntrusivePtr<eng::Scene> GameServices::createBattleScene(int, GameMode, bool)
{
    notBuilt("battle scene", "no battle can start");
    return nullptr;
}

IntrusivePtr<eng::Scene> GameServices::createMapScene()
{
    notBuilt("campaign map", "the main menu starts level 0 when the battle is available");
    return nullptr;
}

IntrusivePtr<eng::Layer> GameServices::createSettingsWindow(MainGS*)
{
    notBuilt("settings window", "the sound settings window opens instead");
    return nullptr;
}

bool GameServices::isMapPresent()
{
    notBuilt("campaign map", "the main menu starts level 0 when the battle is available");
    return false;
}

int GameServices::mapSelectedLevel()
{
    notBuilt("campaign map", "the main menu starts level 0 when the battle is available");
    // Level 0 is a real level, so "no level" has to be a negative number.
    return -1;
}

void GameServices::runLevelFromMap(int, GameMode)
{
    notBuilt("campaign map", "the main menu starts level 0 when the battle is available");
}

// Unlike its neighbours it logs nothing: handing back `next` unchanged is a full answer, meaning
// that no map rule redirects the player.
int GameServices::campaignLevelFromMap(int next)
{
    return next;
}

// With a depth of 3 the scene is level 0 and nodes down to level 3 are tested: scene, main layer,
// battle layer, board node. A board node placed one level deeper would not be found. Without a
// running scene the search gets null and returns null.
GameBoard* GameServices::runningBattleBoard()
{
    // The battle scene holds its layers directly or below a main layer.
    return findBattleBoard(eng::Director::getInstance()->getRunningScene(), 3);
}

// ---- Battle
// -------------------------------------------------------------------------------------------------

void GameServices::levelStarted(int, GameMode)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
}

void GameServices::levelFinished(int, GameMode, const FinishLevelParams&)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
}

void GameServices::levelFinishedSurvival(int, GameMode, const FinishLevelParams&)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
}

int GameServices::awardGold(int, int, GameMode)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
    return 0;
}

int GameServices::awardTickets(int, GameMode)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
    return 0;
}

LevelPay GameServices::levelPay(int, GameMode)
{
    notBuilt("level parameters", "battles start and end without awards, prices or records");
    // The default pay has currency 0 and amount 0, which makes the start free.
    return LevelPay();
}

// The level is ignored. Mode 1 gives 3 and any other value gives 0, so a caller that divides by
// the result must handle zero.
int GameServices::maxStars(int, int mode)
{
    notBuilt("level stars", "a campaign level gives 3 stars, other modes none");
    // A campaign level always pays for one, two or three stars; the hard count is in the table.
    return mode == 1 ? 3 : 0;
}

bool GameServices::dispatchTutorial(const std::string&)
{
    notBuilt("tutorials", "no tutorial is shown");
    // False tells the caller that no tutorial took the event, whatever its name.
    return false;
}

void GameServices::setTutorialsEnabled(bool)
{
    notBuilt("tutorials", "no tutorial is shown");
}

// The null returned here is the manager that later comes back to updateLoot, dropLoot and
// createLootPicker. Their defaults never touch it, so a battle can pass it on unchecked; an
// override that returns a real manager has to override those three as well.
IntrusivePtr<eng::Ref> GameServices::createLoot(GameLayer*, GameBoard*)
{
    notBuilt("loot drops", "killed creeps drop nothing");
    return nullptr;
}

void GameServices::updateLoot(eng::Ref*, float)
{
    notBuilt("loot drops", "killed creeps drop nothing");
}

void GameServices::dropLoot(eng::Ref*, Unit*)
{
    notBuilt("loot drops", "killed creeps drop nothing");
}

bool GameServices::createLootPicker(eng::Ref*, const eng::Vec2&)
{
    notBuilt("loot drops", "killed creeps drop nothing");
    return false;
}

IntrusivePtr<eng::Layer> GameServices::createPopup(const std::string&, const std::string&, const std::string&,
                                                   NewPopupWindowProtocol*)
{
    notBuilt("popup window", "questions are not asked and the battle goes on to its end");
    return nullptr;
}

IntrusivePtr<eng::Node> GameServices::createUnitInfo(GameLayer*, const std::string&)
{
    notBuilt("unit info cards", "new creeps come without a card");
    return nullptr;
}

IntrusivePtr<eng::Layer> GameServices::createUserGifts(GameScene*)
{
    notBuilt("user gifts", "no gift window is shown");
    return nullptr;
}

IntrusivePtr<eng::Layer> GameServices::createHeroTrial(GameScene*, const std::string&)
{
    notBuilt("hero trial", "no hero trial is offered");
    return nullptr;
}

bool GameServices::isHeroTestDriveActive(GameScene*)
{
    // Shares the service name with createHeroTrial and statisticShown, so the three give one log
    // line between them.
    notBuilt("hero trial", "no hero trial is offered");
    return false;
}

void GameServices::statisticShown(GameScene*, bool)
{
    notBuilt("hero trial", "no hero trial is offered");
}

// ---- Windows
// ------------------------------------------------------------------------------------------------

IntrusivePtr<eng::Layer> GameServices::createShop(GameScene*, bool, bool, bool, bool)
{
    notBuilt("shop", "no shop window opens");
    return nullptr;
}

IntrusivePtr<eng::Layer> GameServices::createShop2(GameScene*, int, int)
{
    // Has a name of its own, apart from "shop", so each of the two shops can log its line once.
    notBuilt("second shop", "no shop window opens");
    return nullptr;
}

MenuCallback GameServices::shopQuery(const std::string&)
{
    notBuilt("shop query", "\"shop:\" buttons do nothing");
    // The result is an empty callback, not one that does nothing, so it has to be tested before it
    // is called.
    return MenuCallback();
}

void GameServices::shopDialog(const std::string& layout, int index, int tab)
{
    notBuilt("shop dialog", "a plain yes/no dialog asks instead");
    auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene());
    // Tested here because DialogLayer::createAndRun asserts a SmartScene; without one this logs
    // and returns instead of reaching that assertion.
    if (!scene)
    {
        eng::log("Battle windows: no scene with a layer stack; dialog [%s] is not shown", layout.c_str());
        return;
    }
    // The dialog may outlive these services. A weak pointer neither prolongs their life nor
    // dangles, and the answer locks it again when it comes.
    std::weak_ptr<GameServices> self = weak_from_this();
    DialogLayer::createAndRun(layout,
                              [self, index, tab](bool yes)
                              {
                                  std::shared_ptr<GameServices> services = self.lock();
                                  // Answering no does nothing more. On yes the second shop is
                                  // asked of the original services if they still exist, otherwise
                                  // of the unbuilt ones. The null stands where a battle scene
                                  // would be passed, as none is known here.
                                  if (yes)
                                      battlewindows::openSecondShop(services ? *services : *unbuilt(),
                                                                    nullptr, index, tab);
                              });
}

IntrusivePtr<eng::Layer> GameServices::createItemShop()
{
    notBuilt("item shop", "the bonus box opens no shop");
    return nullptr;
}

// ---- Online
// -------------------------------------------------------------------------------------------------

IntrusivePtr<GameBoard> GameServices::createOnlineBoard(int, int, bool)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    return nullptr;
}

bool GameServices::isConnected()
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    return false;
}

int GameServices::gameBet()
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    return 0;
}

std::string GameServices::playerNickname()
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    return std::string();
}

int GameServices::playerScore()
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    return 0;
}

// The callback is dropped without a call, so a screen must be able to stand without the answer.
// The same holds for winReport.
void GameServices::requestStatistic(bool, std::function<void(bool, const OnlinePlayerInfo&)>)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

void GameServices::listenConnection(GameScene*, bool)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

void GameServices::winReport(bool, bool, std::function<void(bool, bool)>)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

void GameServices::gameFinish(int)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

void GameServices::listenOpponentAction(GameScene*, bool)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

IntrusivePtr<LayerExt> GameServices::createWaitOpponentLayer(GameScene*)
{
    notBuilt("matchmaking window", "an online match starts without waiting for an opponent");
    return nullptr;
}

void GameServices::startSync(GameBoard*)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

OnlineMatchInfo GameServices::onlineMatchInfo(bool)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
    // Both names are empty and both scores are 0.
    return OnlineMatchInfo();
}

void GameServices::reportLoadingProgress(int)
{
    notBuilt("online connector", "online boards play without an opponent or a server");
}

// ---- Platform
// -----------------------------------------------------------------------------------------------

void GameServices::showAdOnPause()
{
    notBuilt("advertising", "no advert is shown");
}

// Logs under the same name as showAdOnPause, while showRewardedVideo has its own, so adverts can
// give two lines in all.
void GameServices::showInterstitial()
{
    notBuilt("advertising", "no advert is shown");
}

void GameServices::share(const std::string&, std::function<void(bool)>)
{
    notBuilt("sharing", "nothing is shared and no share reward is paid");
}

// ---- Reaching the services
// ----------------------------------------------------------------------------------

GameServices& servicesOf(const eng::Node* node)
{
    for (const eng::Node* at = node; at; at = at->getParent())
        if (auto* holder = dynamic_cast<const GameServicesHolder*>(at))
            if (GameServices* services = holder->heldServices()) return *services;
    return *GameServices::unbuilt();
}

// `done` runs before this method returns, so a caller must have its own state ready before the
// call. An empty `done` is allowed.
void GameServices::showRewardedVideo(std::function<void(bool rewarded)> done)
{
    notBuilt("rewarded video", "video offers give nothing");
    if (done) done(false);
}
