/*
 * Sprites are made in two steps: a factory allocates one, then an init method sets its image
 * through the same setters that later callers use. Those setters keep the texture, the rectangle
 * in it, the rotation flag and the trim offset, and drop the held frame when the texture changes
 * or a rectangle is set. draw() has fillQuad() turn that state into one quad and hands it to the
 * renderer. The sprite owns a counted reference to its texture and to its frame and releases both
 * when destroyed.
 */
#include "engine/Sprite.h"

#include "engine/Diagnostics.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <utility>

namespace eng
{

Sprite::Sprite()
{
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Sprite::~Sprite()
{
    if (_spriteFrame) _spriteFrame->release();
    if (_texture) _texture->release();
}

Sprite* Sprite::create()
{
    auto* sprite = new Sprite();
    sprite->init();
    return autoreleased(sprite);
}

Sprite* Sprite::create(const std::string& filename)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    // A failed load has to stop here, because createWithTexture() accepts null and would return a
    // sprite on the white texture.
    if (!texture) return nullptr;
    return createWithTexture(texture);
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return nullptr;
    return createWithTexture(texture, rect);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame) return nullptr;
    auto* sprite = new Sprite();
    sprite->initWithSpriteFrame(frame);
    return autoreleased(sprite);
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame)
    {
        log("Sprite: no sprite frame [%s]", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    Rect rect;
    if (texture) rect.size = texture->getContentSize();
    return createWithTexture(texture, rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* sprite = new Sprite();
    sprite->initWithTexture(texture, rect, rotated);
    return autoreleased(sprite);
}

bool Sprite::init()
{
    return initWithTexture(nullptr, Rect::ZERO, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    setTexture(texture);
    // rect.size is the size as displayed, also for a rotated rectangle, so it serves unchanged as
    // the untrimmed size.
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame) return init();
    setSpriteFrame(frame);
    return true;
}

// Rectangle, rotation and offset stay as they are, so a caller changing to a texture with another
// layout must set the rectangle too.
void Sprite::setTexture(Texture2D* texture)
{
    if (!texture) texture = Texture2D::getWhiteTexture();
    if (texture != _texture)
    {
        texture->retain();
        if (_texture) _texture->release();
        _texture = texture;
        // The held frame was set for the old texture and no longer describes the sprite.
        forgetFrame();
    }
    updateBlendFunc();
}

bool Sprite::setTexture(const std::string& filename)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return false;
    setTexture(texture);
    setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
    return true;
}

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// The offset goes back to zero and the frame is dropped even when the same rectangle is given
// again.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _rect = rect;
    _rectRotated = rotated;
    _frameOffset = Vec2::ZERO;
    forgetFrame();
    setContentSize(untrimmedSize);
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame) return;
    // The setters below drop the held frame. Without this extra reference, setting that same frame
    // again could destroy it while its rectangle and original size are still being read. The
    // reference is then the one _spriteFrame keeps.
    frame->retain(); // the frame may be the one held now
    setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    // Has to follow setTextureRect(), which zeroes the offset.
    _frameOffset = frame->getOffset();
    if (_spriteFrame) _spriteFrame->release();
    _spriteFrame = frame;
}

bool Sprite::setSpriteFrame(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame)
    {
        log("Sprite: no sprite frame [%s]", frameName.c_str());
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

// The held frame is compared again because a SpriteFrame can be modified after it was set. A new
// frame takes the present content size as its original size and is autoreleased, so a caller that
// keeps it must retain it.
SpriteFrame* Sprite::getSpriteFrame() const
{
    if (_spriteFrame && isFrameDisplayed(_spriteFrame)) return _spriteFrame;
    return SpriteFrame::createWithTexture(_texture, _rect, _rectRotated, _frameOffset, _contentSize);
}

// The original size is not compared, so a sprite whose content size was changed still counts as
// showing the frame.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect &&
           frame->isRotated() == _rectRotated && frame->getOffset() == _frameOffset;
}

void Sprite::forgetFrame()
{
    if (_spriteFrame)
    {
        _spriteFrame->release();
        _spriteFrame = nullptr;
    }
}

void Sprite::setBlendFunc(const BlendFunc& blend)
{
    _blendFunc = blend;
    _blendFuncExplicit = true;
}

void Sprite::updateBlendFunc()
{
    if (_blendFuncExplicit) return;
    _blendFunc = (_texture && _texture->hasPremultipliedAlpha()) ? BlendFunc::ALPHA_PREMULTIPLIED
                                                                 : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::fillQuad(const AffineTransform& transform, Quad& quad) const
{
    quad.texture = _texture;
    quad.color = Color4B(_displayedColor, _displayedOpacity);
    quad.blend = _blendFunc;
    quad.shader = _shaderProgram;
    quad.node = this;

    // The kept part of the image inside the untrimmed box, centred at its offset.
    Vec2 offset = _frameOffset;
    // Mirroring moves the kept part to the other side of the box, so the offset changes sign along
    // with the swapped texture coordinates below.
    if (_flippedX) offset.x = -offset.x;
    if (_flippedY) offset.y = -offset.y;
    const float w = _rect.size.width;
    const float h = _rect.size.height;
    // For a 60x30 part in a 64x32 box with offset (-2, 1), x0 = 2 - 2 = 0 and y0 = 1 + 1 = 2, so
    // the part spans x 0 to 60 and y 2 to 32. Flipped in x, it spans x 4 to 64.
    const float x0 = (_contentSize.width - w) * 0.5f + offset.x;
    const float y0 = (_contentSize.height - h) * 0.5f + offset.y;
    // The corners run bottom-left, bottom-right, top-left, top-right with y up, and the texture
    // coordinates below must keep that order.
    const Vec2 local[4] = {{x0, y0}, {x0 + w, y0}, {x0, y0 + h}, {x0 + w, y0 + h}};
    for (int i = 0; i < 4; ++i)
        quad.positions[i] = transform.apply(local[i]);

    if (!_texture || _texture->isWhiteTexture())
    {
        // All white: sample the middle so no filtering or wrapping can reach an edge.
        for (Vec2& uv : quad.texCoords)
            uv = Vec2(0.5f, 0.5f);
        return;
    }
    const float tw = static_cast<float>(_texture->getPixelsWide());
    const float th = static_cast<float>(_texture->getPixelsHigh());
    if (!_rectRotated)
    {
        float left = _rect.origin.x / tw, right = (_rect.origin.x + w) / tw;
        float top = _rect.origin.y / th, bottom = (_rect.origin.y + h) / th;
        if (_flippedX) std::swap(left, right);
        if (_flippedY) std::swap(top, bottom);
        quad.texCoords[0] = Vec2(left, bottom);
        quad.texCoords[1] = Vec2(right, bottom);
        quad.texCoords[2] = Vec2(left, top);
        quad.texCoords[3] = Vec2(right, top);
    }
    else
    {
        // Stored turned 90 degrees clockwise: the image's left edge is the region's top edge, its bottom edge
        // the region's left edge.
        float left = _rect.origin.x / tw, right = (_rect.origin.x + h) / tw;
        // The region is h wide and w tall: a 60x30 image stored at (2, 2) covers x 2 to 32 and y 2
        // to 62.
        float top = _rect.origin.y / th, bottom = (_rect.origin.y + w) / th;
        // The image's horizontal axis runs down the region, so a flip in x swaps top and bottom
        // here.
        if (_flippedX) std::swap(top, bottom);
        if (_flippedY) std::swap(left, right);
        quad.texCoords[0] = Vec2(left, top);
        quad.texCoords[1] = Vec2(left, bottom);
        quad.texCoords[2] = Vec2(right, top);
        quad.texCoords[3] = Vec2(right, bottom);
    }
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags)
{
    // A sprite from create() has an empty rectangle and draws nothing until it is given one.
    if (!renderer || _rect.size.width <= 0.f || _rect.size.height <= 0.f) return;
    Quad quad;
    fillQuad(transform, quad);
    renderer->drawQuad(quad);
}

} // namespace eng
