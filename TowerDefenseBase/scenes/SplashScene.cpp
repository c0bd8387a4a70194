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

IntrusivePtr<eng::Scene> SplashScene::createFirstScene()
{
    if (isAvailable()) return create().ptr();
    return MainGS::scene().ptr();
}

IntrusivePtr<SplashScene> SplashScene::create()
{
    auto scene = make_intrusive<SplashScene>();
    if (!scene->init()) scene.reset(nullptr);
    return scene;
}

bool SplashScene::init()
{
    if (!eng::Scene::init() || !NodeExt::init()) return false;
    load(kLayout);
    runEvent("appearance");
    if (auto* delay = dynamic_cast<eng::FiniteTimeAction*>(getAction("delay")))
        _delay = delay->getDuration();
    else
        // Without it the splash would stay for ever.
        eng::log("SplashScene: [%s] has no timed action [delay]; the main menu follows at once", kLayout);
    scheduleOnce([this](float) { showMainMenu(); }, _delay, "splash_delay");
    return true;
}

void SplashScene::showMainMenu()
{
    if (_done) return;
    _done = true;
    if (IntrusivePtr<SmartScene> menu = MainGS::scene())
        eng::Director::getInstance()->replaceScene(menu.ptr());
}
