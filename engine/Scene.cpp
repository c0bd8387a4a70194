/*
 * Makes an autoreleased scene whose content size is taken from the director's window size once,
 * when init() runs.
 */
#include "engine/Scene.h"

#include "engine/Director.h"

namespace eng
{

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Scene* Scene::create()
{
    auto* scene = new Scene();
    scene->init();
    return autoreleased(scene);
}

bool Scene::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

} // namespace eng
