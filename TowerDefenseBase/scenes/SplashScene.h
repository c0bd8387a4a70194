#pragma once
// The optional splash: "splash/splash.xml" applied to the scene itself, its "appearance" event run, and after
// the duration of its action "delay" the main menu replaces it.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Scene.h"

class SplashScene : public eng::Scene, public NodeExt
{
public:
    static constexpr const char* kLayout = "splash/splash.xml";

    // Whether the splash is to be shown at start-up.
    static bool isAvailable();
    // The first scene of start-up: the splash when its layout exists, else the main menu.
    static IntrusivePtr<eng::Scene> createFirstScene();
    static IntrusivePtr<SplashScene> create();

    bool init() override;
    eng::Node* as_node_pointer() override { return this; }

    // Seconds until the main menu comes (0 without a "delay" action).
    float getDelay() const { return _delay; }

private:
    void showMainMenu();

    float _delay = 0.f;
    bool _done = false;
};
