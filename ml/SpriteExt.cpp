/*
 * Creates sprites in two steps, engine sprite before node extension, or gives null.
 */
#include "ml/SpriteExt.h"

IntrusivePtr<SpriteExt> SpriteExt::create()
{
    auto sprite = make_intrusive<SpriteExt>();
    if (!sprite->init()) sprite.reset(nullptr);
    return sprite;
}

bool SpriteExt::init()
{
    return eng::Sprite::init() && NodeExt::init();
}
