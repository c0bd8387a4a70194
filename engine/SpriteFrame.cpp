/*
 * Makes sprite frames, with every factory and clone() ending in the five-argument
 * createWithTexture(), which has the frame retain its texture and returns it autoreleased.
 */
#include "engine/SpriteFrame.h"

#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace eng
{

SpriteFrame* SpriteFrame::create(const std::string& filename)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return nullptr;
    return createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(filename);
    if (!texture) return nullptr;
    return createWithTexture(texture, rect);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize)
{
    // No frame is made without a texture, although setTexture() accepts null later on.
    if (!texture) return nullptr;
    auto* frame = new SpriteFrame();
    frame->setTexture(texture);
    frame->_rect = rect;
    frame->_rotated = rotated;
    frame->_offset = offset;
    frame->_originalSize = originalSize;
    return autoreleased(frame);
}

// The copy shares the texture, and its values can then be changed without affecting this frame.
SpriteFrame* SpriteFrame::clone() const
{
    return createWithTexture(_texture, _rect, _rotated, _offset, _originalSize);
}

SpriteFrame::~SpriteFrame()
{
    if (_texture) _texture->release();
}

// Takes the new reference before giving up the old one; setting null only gives up the old one.
void SpriteFrame::setTexture(Texture2D* texture)
{
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

// Textures are compared by pointer, so two texture objects with equal pixels count as different.
bool SpriteFrame::sameAs(const SpriteFrame& other) const
{
    return _texture == other._texture && _rect == other._rect && _rotated == other._rotated &&
           _offset == other._offset && _originalSize == other._originalSize;
}

} // namespace eng
