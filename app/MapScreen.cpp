#include "app/MapScreen.h"
#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "ml/ObjectFactory.h"
#include "ml/SmartScene.h"

MapServices mapServices()
{
    MapServices services;
    services.dispatchTutorial = [](const std::string& event) { return GameScene::dispatchTutorial(event); };
    // The shops, hero rooms, rewards and the arena are other screens: none is built into this game yet.
    services.createWindow = [](const std::string&, int, int) { return IntrusivePtr<eng::Layer>(); };
    return services;
}

void installMapScreen()
{
    // Start-up runs once per process; tests and tools that start the game again find the key booked.
    if (!Factory::shared()->isBooked("laboratorytoweritem"))
        Factory::shared()->book<LaboratoryTowerItem>("laboratorytoweritem");
    MainGS::setMapSceneFactory(
        []() -> eng::Scene*
        {
            IntrusivePtr<SmartScene> scene = MapLayer::scene(mapServices());
            if (!scene) return nullptr;
            // Handed over as a raw pointer: the autorelease pool keeps it until the director holds it.
            scene->retain();
            scene->autorelease();
            return scene.ptr();
        });
}
