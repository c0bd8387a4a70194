#include "app/MapScreen.h"
#include "app/OnlineScreens.h"

#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/gamegs/AutoPlayer.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/scenes/rewards/DailyReward.h"
#include "TowerDefenseBase/scenes/rewards/RewardSupport.h"
#include "TowerDefenseBase/scenes/rewards/RouleteLayer.h"
#include "TowerDefenseBase/scenes/rewards/SlotMachineLayer.h"
#include "TowerDefenseBase/scenes/selecthero/HeroRoom2.h"
#include "TowerDefenseBase/scenes/selecthero/SelectHero.h"
#include "TowerDefenseBase/scenes/shop/ItemShop.h"
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"
#include "ml/LayerExt.h"
#include "ml/ObjectFactory.h"

namespace
{

template <class T> void bookOnce(const char* key)
{
    // Start-up runs once per process; tests and tools that start the game again find the key booked.
    if (!Factory::shared()->isBooked(key)) Factory::shared()->book<T>(key);
}

template <class T> IntrusivePtr<eng::Layer> layer(IntrusivePtr<T> window)
{
    return IntrusivePtr<eng::Layer>(window.ptr());
}

} // namespace

void bookMapClasses()
{
    bookOnce<LaboratoryTowerItem>("laboratorytoweritem");
    bookOnce<HeroesSquadNode>("heroessquad");
    bookOnce<RouleteActivatorNode>("rouleteactivator");
}

IntrusivePtr<eng::Layer> createMapWindow(const std::string& screen, int index, int tab)
{
    if (screen == "itemshop") return layer(ItemShop::create());
    if (screen == "heroes2") return layer(HeroRoom2::create());
    if (screen == "heroes") return layer(SelectHero::create());
    if (screen == "roulete") return layer(RouleteLayer::create());
    if (screen == "daily_reward") return layer(DailyRewardRoulette::create());
    // The gift that shows by itself waits for a tap: not while the auto player goes from battle to battle.
    if (screen == "dailyrewardinstant")
        return AutoPlayer::getInstance() ? nullptr : layer(DailyRewardInstant::create());
    if (screen == "slotmachine") return layer(SlotMachineLayer::create());
    if (screen == "shop") return layer(ShopLayer2::create(index, tab));
    return nullptr;
}

MapServices mapServices(std::shared_ptr<GameServices> game)
{
    // The map's layout builds the squad and the roulette's activator: their classes are booked before any
    // map is made, also by a process that builds the map without the full start-up.
    bookMapClasses();
    MapServices services;
    services.dispatchTutorial = [game](const std::string& event) { return game->dispatchTutorial(event); };
    // The dialogs are other screens, not built into this game yet.
    services.createWindow = [game](const std::string& screen, int index, int tab)
    { return screen == "multiplayer" ? createArenaWindow(game) : createMapWindow(screen, index, tab); };
    services.shopCallback = [](const std::string& description) -> MenuCallback
    {
        if (description.rfind("shop:", 0) == 0) return ShopLayer2::dispatch_query(description);
        if (description.rfind("video:", 0) == 0)
            return [](eng::Ref* sender)
            {
                // A free-fuel video from the map: the map is blocked while it plays.
                auto* node = dynamic_cast<eng::Node*>(sender);
                MapLayer* map = MapLayer::running();
                servicesOf(node ? node : static_cast<eng::Node*>(map))
                    .showRewardedVideo(
                        [](bool rewarded)
                        {
                            if (rewarded) ShopLayer2::creditFreeFuel();
                        });
            };
        return MenuCallback();
    };
    services.isDailyRewardGiftedToday = []() { return rewards::isGiftedToday(); };
    services.game = std::move(game);
    return services;
}
