/*
 * Passes requests of the battle windows on to the GameServices reference the caller hands in,
 * which servicesFor takes from the battle scene or, without one, from the window's own scene. Both
 * shops are created first and then given to shop::pushOnRunningScene, whose answer becomes the
 * result.
 */
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "ml/Config.h"
#include "ml/SmartScene.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"

namespace battlewindows
{

GameServices& servicesFor(const GameScene* scene, const eng::Node* window)
{
    return scene ? scene->services() : servicesOf(window);
}

std::string playerName(GameServices& services)
{
    // The nickname comes from the server: it must neither expand macros nor overflow the label.
    return macros::outsideText(services.playerNickname());
}

bool openFirstShop(GameServices& services, GameScene* scene, bool b, bool c, bool d)
{
    IntrusivePtr<eng::Layer> shop =
        services.createShop(scene, Config::shared()->get<bool>("useFreeFuel"), b, c, d);
    return shop::pushOnRunningScene(shop.ptr());
}

bool openSecondShop(GameServices& services, GameScene* scene, int index, int tab)
{
    IntrusivePtr<eng::Layer> shop = services.createShop2(scene, index, tab);
    return shop::pushOnRunningScene(shop.ptr());
}

bool runShopQuery(GameServices& services, const std::string& query, eng::Ref* sender)
{
    MenuCallback callback = services.shopQuery(query);
    // An empty callback means the services do not know the query: it is logged and false is
    // returned, so the caller can tell that nothing ran.
    if (!callback)
    {
        eng::log("Battle windows: shop query [%s] is not known", query.c_str());
        return false;
    }
    callback(sender);
    return true;
}

} // namespace battlewindows
