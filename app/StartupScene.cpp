/*
 * Builds a scene from an XML layout and falls back to a title label when no layout can be loaded,
 * so the caller gets a scene to run either way.
 */
#include "app/StartupScene.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

namespace StartupScene {

eng::Scene* createScene()
{
    eng::Scene* scene = eng::Scene::create();
    // A named object, not a temporary, so it stays in scope while load_node reads the layout and
    // the two values can be used there.
    macros::Temporal values({{"window_title", Language::shared()->string("window_title")},
                             {"config_count", std::to_string(Config::shared()->values().size())}});
    IntrusivePtr<eng::Node> layout = xmlLoader::load_node(kLayout);
    if (layout)
    {
        scene->addChild(layout.ptr());
        eng::log("Startup scene: layout [%s] loaded", kLayout);
    }
    else
    {
        eng::log("Startup scene: layout [%s] missing or empty; showing the title only", kLayout);
        eng::Label* title = eng::Label::createWithSystemFont(Language::shared()->string("window_title"), "Arial", 48);
        eng::Size size = eng::Director::getInstance()->getWinSize();
        title->setPosition(size.width / 2, size.height / 2);
        scene->addChild(title);
    }
    return scene;
}

} // namespace StartupScene
