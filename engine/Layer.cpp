/*
 * Sizes a node to the window at init and turns key events into calls of its virtual handlers.
 * _keyboardListener doubles as the enabled flag: non-null means both registered with the
 * dispatcher and retained here, so the two are undone together.
 */
#include "engine/Layer.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"

namespace eng
{

Layer::Layer()
{
    _ignoreAnchorPointForPosition = true;
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Layer* Layer::create()
{
    auto* layer = new Layer();
    layer->init();
    return autoreleased(layer);
}

bool Layer::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer::~Layer()
{
    // The listener's callbacks capture this, so it must leave the dispatcher before the layer is
    // gone.
    if (_keyboardListener)
    {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_keyboardListener);
        _keyboardListener->release();
    }
}

void Layer::setKeyboardEnabled(bool enabled)
{
    if (enabled == isKeyboardEnabled()) return;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled)
    {
        dispatcher->removeEventListener(_keyboardListener);
        _keyboardListener->release();
        _keyboardListener = nullptr;
        return;
    }
    _keyboardListener = EventListenerKeyboard::create();
    // The layer's own reference keeps the pointer valid for the later removal.
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    _keyboardListener->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    dispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

} // namespace eng
