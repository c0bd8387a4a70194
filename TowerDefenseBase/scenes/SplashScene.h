#pragma once
// The optional splash: "splash/splash.xml" applied to the scene itself, its "appearance" event run, and after
// the duration of its action "delay" the main menu replaces it.

#include "TowerDefenseBase/scenes/GameServices.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Scene.h"

class SplashScene : public eng::Scene, public NodeExt, public GameServicesHolder
{
public:
    static constexpr const char* kLayout = "splash/splash.xml";

    // Whether the splash is to be shown at start-up.
    static bool isAvailable();
    // The first scene of start-up: the splash when its layout exists, else the main menu; the services go on
    // to the main menu.
    static IntrusivePtr<eng::Scene> createFirstScene(std::shared_ptr<GameServices> services);
    static IntrusivePtr<SplashScene> create(std::shared_ptr<GameServices> services);

    bool init(std::shared_ptr<GameServices> services);
    using eng::Scene::init;
    eng::Node* as_node_pointer() override { return this; }
    GameServices* heldServices() const override { return _services.get(); }

    // Seconds until the main menu comes (0 without a "delay" action).
    float getDelay() const { return _delay; }

private:
    void showMainMenu();

    std::shared_ptr<GameServices> _services = GameServices::unbuilt();
    float _delay = 0.f;
    bool _done = false;
};
