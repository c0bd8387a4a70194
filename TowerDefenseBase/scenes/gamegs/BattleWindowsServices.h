#pragma once
// What the pause, result and currency windows need from services that live elsewhere in the game. The level's
// price, the shops and the player's nickname come through the battle scene's hooks (GameScene::Hooks); the
// rest, which only these windows use, is installed here. A service left empty gets a logged fallback (a free
// level, no shop, an empty nickname), so the windows still work and close.

#include "ml/IntrusivePtr.h"

#include <functional>
#include <string>

namespace eng
{
class Layer;
}
class GameScene;

// One player's arena record as the server answers it.
struct OnlinePlayerInfo
{
    std::string nickname;
    int score = 0;
};

struct BattleWindowsServices
{
    // The most stars a level gives in a mode (without it: 3 in mode 1, else 0).
    std::function<int(int level, int mode)> maxStars;
    // The dialog that leads to the shop (layout, shop index, tab); it pushes itself.
    std::function<void(const std::string& layout, int index, int tab)> shopDialog;
    // The online connector: the player's arena score, and the player's (own) or the opponent's record, whose
    // answer comes later on the main thread.
    std::function<int()> playerScore;
    std::function<void(bool own, std::function<void(bool ok, const OnlinePlayerInfo& info)> answer)>
        requestStatistic;
    // The hero trial: whether the battle runs one, and the news that a statistic window was shown.
    std::function<bool(GameScene* scene)> heroTestDriveActive;
    std::function<void(GameScene* scene, bool victory)> statisticShown;
};

namespace battlewindows
{
void setServices(BattleWindowsServices services);
const BattleWindowsServices& services();

// The price of a start: the score counter it is paid from (1 gold, 3 fuel, 6 tickets; 0 free) and the amount.
struct Pay
{
    int currency = 0;
    int amount = 0;
};

// The calls the windows make, with their fallbacks.
Pay levelPay(int level, int mode);
int maxStars(int level, int mode);
void shopDialog(const std::string& layout, int index, int tab);
std::string playerName();
int playerScore();
void requestStatistic(bool own, std::function<void(bool ok, const OnlinePlayerInfo& info)> answer);
bool heroTestDriveActive(GameScene* scene);
void statisticShown(GameScene* scene, bool victory);

// Pushes the window modally on the running smart scene (added to the running scene at z 999 when it has no
// layer stack). False when there is no window or no running scene.
bool pushOnRunningScene(eng::Layer* window);
// Opens the first shop with (the configuration flag "useFreeFuel", b, c, d) on the running scene.
bool openFirstShop(GameScene* scene, bool b, bool c, bool d);
// Opens the second shop (index, tab) on the running scene.
bool openSecondShop(GameScene* scene, int index, int tab);
// Runs the second shop's query dispatcher; false without one.
bool runShopQuery(const std::string& query, eng::Ref* sender);
} // namespace battlewindows
