#pragma once
// A sprite frame: a rectangle of a texture with the trimming and rotation an atlas packer applied.
//
// - rect: in texture pixels, origin at the image's top-left corner, y down (as image tools count). Its size
// is
//   the frame's size as displayed; a rotated frame occupies (x, y, height, width) in the texture, stored
//   turned 90 degrees clockwise.
// - offset: where the centre of the kept (trimmed) part lies relative to the centre of the original image, in
//   points, y up. Zero for an untrimmed frame.
// - originalSize: the size of the image before trimming; a sprite showing the frame has this content size.

#include "engine/Ref.h"
#include "engine/Types.h"

#include <string>

namespace eng
{

class Texture2D;

class SpriteFrame : public Ref
{
public:
    // The whole image file as one frame (through the texture cache). Null when the file cannot be loaded.
    static SpriteFrame* create(const std::string& filename);
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    SpriteFrame* clone() const;
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect) { _rect = rect; }
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }

    // Same texture, rectangle, rotation, offset and original size.
    bool sameAs(const SpriteFrame& other) const;

private:
    SpriteFrame() = default;

    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
};

} // namespace eng
