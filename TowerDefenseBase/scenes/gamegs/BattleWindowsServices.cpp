#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "ml/Config.h"
#include "ml/SmartScene.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"

#include <set>

namespace battlewindows
{
namespace
{

BattleWindowsServices& storage()
{
    static BattleWindowsServices value;
    return value;
}

// One line per missing service, not one per call.
void missing(const std::string& what)
{
    static std::set<std::string> told;
    if (told.insert(what).second)
        eng::log("Battle windows: no %s service; going on without it", what.c_str());
}

} // namespace

void setServices(BattleWindowsServices services)
{
    storage() = std::move(services);
}

const BattleWindowsServices& services()
{
    return storage();
}

Pay levelPay(int level, int mode)
{
    Pay pay;
    const auto& hook = GameScene::hooks().levelPay;
    if (!hook)
    {
        missing("level price");
        return pay;
    }
    const GameScene::Pay answer = hook(level, static_cast<GameMode>(mode));
    pay.currency = answer.currency;
    pay.amount = answer.amount;
    return pay;
}

int maxStars(int level, int mode)
{
    if (!storage().maxStars)
    {
        missing("level stars");
        // A campaign level always pays for one, two or three stars; the hard count is in the table.
        return mode == 1 ? 3 : 0;
    }
    return storage().maxStars(level, mode);
}

void shopDialog(const std::string& layout, int index, int tab)
{
    if (storage().shopDialog)
    {
        storage().shopDialog(layout, index, tab);
        return;
    }
    // Without a dialog of its own the shop question is a plain yes/no dialog: yes opens the shop.
    auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene());
    if (!scene)
    {
        eng::log("Battle windows: no scene with a layer stack; dialog [%s] is not shown", layout.c_str());
        return;
    }
    DialogLayer::createAndRun(layout,
                              [index, tab](bool yes)
                              {
                                  if (yes) openSecondShop(nullptr, index, tab);
                              });
}

std::string playerName()
{
    const auto& hook = GameScene::hooks().playerNickname;
    if (!hook)
    {
        missing("player nickname");
        return std::string();
    }
    // The nickname comes from the server: it must neither expand macros nor overflow the label.
    return macros::outsideText(hook());
}

int playerScore()
{
    if (!storage().playerScore)
    {
        missing("player score");
        return 0;
    }
    return storage().playerScore();
}

void requestStatistic(bool own, std::function<void(bool ok, const OnlinePlayerInfo& info)> answer)
{
    if (!storage().requestStatistic)
    {
        missing("online statistic");
        return;
    }
    storage().requestStatistic(own, std::move(answer));
}

bool heroTestDriveActive(GameScene* scene)
{
    return storage().heroTestDriveActive ? storage().heroTestDriveActive(scene) : false;
}

void statisticShown(GameScene* scene, bool victory)
{
    if (storage().statisticShown) storage().statisticShown(scene, victory);
}

bool pushOnRunningScene(eng::Layer* window)
{
    if (!window) return false;
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!running)
    {
        eng::log("Battle windows: no running scene; the window is not shown");
        return false;
    }
    if (auto* smart = dynamic_cast<SmartScene*>(running))
        smart->pushLayer(window, true);
    else
        running->addChild(window, 999);
    return true;
}

bool openFirstShop(GameScene* scene, bool b, bool c, bool d)
{
    const auto& hook = GameScene::hooks().createShop;
    if (!hook)
    {
        missing("shop");
        return false;
    }
    IntrusivePtr<eng::Layer> shop = hook(scene, Config::shared()->get<bool>("useFreeFuel"), b, c, d);
    return pushOnRunningScene(shop.ptr());
}

bool openSecondShop(GameScene* scene, int index, int tab)
{
    const auto& hook = GameScene::hooks().createShop2;
    if (!hook)
    {
        missing("second shop");
        return false;
    }
    IntrusivePtr<eng::Layer> shop = hook(scene, index, tab);
    return pushOnRunningScene(shop.ptr());
}

bool runShopQuery(const std::string& query, eng::Ref* sender)
{
    const auto& hook = GameScene::hooks().shopQuery;
    if (!hook)
    {
        missing("shop query");
        return false;
    }
    MenuCallback callback = hook(query);
    if (!callback)
    {
        eng::log("Battle windows: shop query [%s] is not known", query.c_str());
        return false;
    }
    callback(sender);
    return true;
}

} // namespace battlewindows
