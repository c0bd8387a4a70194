/*
 * Shows a splash scene built from an XML layout for as long as its timed action lasts, then
 * replaces it with the main menu. The services received at start-up are held here and handed on to
 * MainGS::scene() when the timer fires.
 */
#include "TowerDefenseBase/scenes/SplashScene.h"

#include "TowerDefenseBase/scenes/MainGS.h"
#include "ml/SmartScene.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"

bool SplashScene::isAvailable()
{
    return eng::FileUtils::getInstance()->isFileExist(kLayout);
}

IntrusivePtr<eng::Scene> SplashScene::createFirstScene(std::shared_ptr<GameServices> services)
{
    if (isAvailable()) return create(std::move(services)).ptr();
    return MainGS::scene(std::move(services)).ptr();
}

IntrusivePtr<SplashScene> SplashScene::create(std::shared_ptr<GameServices> services)
{
    auto scene = make_intrusive<SplashScene>();
    if (!scene->init(std::move(services))) scene.reset(nullptr);
    return scene;
}

bool SplashScene::init(std::shared_ptr<GameServices> services)
{
    if (!eng::Scene::init() || !NodeExt::init()) return false;
    _services = services ? std::move(services) : GameServices::unbuilt();
    load(kLayout);
    runEvent("appearance");
    if (auto* delay = dynamic_cast<eng::FiniteTimeAction*>(getAction("delay")))
        _delay = delay->getDuration();
    else
        // Without it the splash would stay for ever.
        eng::log("SplashScene: [%s] has no timed action [delay]; the main menu follows at once", kLayout);
    // Even a delay of 0 goes through the scheduler, so the scene is not replaced while init() is
    // still running.
    scheduleOnce([this](float) { showMainMenu(); }, _delay, "splash_delay");
    return true;
}

void SplashScene::showMainMenu()
{
    // The change of scene is tried once; further calls do nothing.
    if (_done) return;
    _done = true;
    if (IntrusivePtr<SmartScene> menu = MainGS::scene(_services))
        eng::Director::getInstance()->replaceScene(menu.ptr());
}
