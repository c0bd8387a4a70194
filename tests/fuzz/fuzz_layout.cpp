// A layout file through the node loader into a running scene, stepped for half a second so that its actions,
// events and scheduled callbacks run.

#include "FuzzSupport.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::put("ini/fuzz/layout.xml", data, size);
    fuzz::guarded(
        [&]
        {
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            IntrusivePtr<eng::Node> node = xmlLoader::load_node("ini/fuzz/layout.xml");
            if (node) scene->addChild(node.ptr());
            fuzz::step(30);
        });
    fuzz::resetScene();
    return 0;
}
