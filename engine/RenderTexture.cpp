/*
 * Builds an off-screen texture with a vertically flipped child sprite to show it, and passes
 * target switches and clears on to a renderer. begin() picks that renderer and end() forgets it,
 * so clear() opens its own pair when called outside them. Without a renderer the drawing flag,
 * clear colour and clear count still change.
 */
#include "engine/RenderTexture.h"

#include "engine/Diagnostics.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace eng
{

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format)
{
    auto* rt = new RenderTexture();
    if (!rt->initWithSize(width, height, format))
    {
        log("RenderTexture: cannot make a %dx%d target", width, height);
        // Deleted directly because its count has not gone to the pool yet; the destructor skips
        // members that are still null.
        delete rt;
        return nullptr;
    }
    return autoreleased(rt);
}

bool RenderTexture::initWithSize(int width, int height, Texture2D::PixelFormat format)
{
    Texture2D* texture = Texture2D::createEmpty(width, height, format);
    if (!texture) return false;
    texture->retain();
    _texture = texture;
    _anchorPoint = Vec2(0.5f, 0.5f);
    setContentSize(texture->getContentSize());
    _sprite = Sprite::createWithTexture(texture);
    _sprite->setFlippedY(true);
    _sprite->setPosition(width * 0.5f, height * 0.5f);
    // Pairs with the release in the destructor, so getSprite() stays valid even if the sprite is
    // removed from the children.
    _sprite->retain();
    addChild(_sprite);
    return true;
}

RenderTexture::~RenderTexture()
{
    if (_drawing) end();
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
}

void RenderTexture::begin(Renderer* renderer)
{
    if (_drawing)
    {
        log("RenderTexture: begin() while already drawing into it");
        return;
    }
    _renderer = renderer ? renderer : Renderer::getCurrent();
    _drawing = true;
    if (_renderer) _renderer->beginRenderTarget(this);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, Renderer* renderer)
{
    begin(renderer);
    clear(r, g, b, a);
}

void RenderTexture::end()
{
    if (!_drawing) return;
    if (_renderer) _renderer->endRenderTarget();
    _renderer = nullptr;
    _drawing = false;
}

void RenderTexture::clear(float r, float g, float b, float a, Renderer* renderer)
{
    // While already drawing, the renderer argument is ignored and the one chosen by begin() is
    // cleared.
    const bool own = !_drawing;
    if (own) begin(renderer);
    _clearColor[0] = r;
    _clearColor[1] = g;
    _clearColor[2] = b;
    _clearColor[3] = a;
    ++_clearCount;
    if (_renderer) _renderer->clear(r, g, b, a);
    if (own) end();
}

} // namespace eng
