#include "app/MapScreen.h"

#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "ml/ObjectFactory.h"

void bookMapClasses()
{
    // Start-up runs once per process; tests and tools that start the game again find the key booked.
    if (!Factory::shared()->isBooked("laboratorytoweritem"))
        Factory::shared()->book<LaboratoryTowerItem>("laboratorytoweritem");
}

MapServices mapServices(std::shared_ptr<GameServices> game)
{
    MapServices services;
    services.dispatchTutorial = [game](const std::string& event) { return game->dispatchTutorial(event); };
    // The shops, hero rooms, rewards and the arena are other screens: none is built into this game yet.
    services.createWindow = [](const std::string&, int, int) { return IntrusivePtr<eng::Layer>(); };
    services.game = std::move(game);
    return services;
}
