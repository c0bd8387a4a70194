#pragma once
// A sprite: a node that draws a rectangle of a texture.
//
// - Without an image it draws the built-in white texture, so its texture rectangle is a solid quad in the
//   sprite's colour (a black plain sprite is a dim). getTexture() is never null for a created sprite.
// - The texture rectangle is in texture pixels from the top-left corner (see SpriteFrame.h, which also
// defines
//   rotated rectangles and trim offsets). The content size is the untrimmed size (a frame's original size, or
//   the rectangle's size); the trimmed image is drawn at its offset within that box. A later setContentSize
//   changes the box, not the drawn image.
// - Blend: follows the texture (ALPHA_PREMULTIPLIED for premultiplied textures, which is every texture the
//   engine loads; ALPHA_NON_PREMULTIPLIED otherwise) until setBlendFunc is called; from then on the sprite
//   keeps the blend it was given, whatever texture it shows.
// - Anchor (0.5, 0.5); cascading colour and opacity off.
// - setTexture(Texture2D*) keeps the texture rectangle; setTexture(file) shows the whole new image.

#include "engine/Node.h"

#include <string>

namespace eng
{

struct Quad;
class SpriteFrame;
class Texture2D;

class Sprite : public Node
{
public:
    // Untextured: the white texture with an empty rectangle (set one to give it a size).
    static Sprite* create();
    // The whole image; null when it cannot be loaded (the texture cache logs it).
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    // Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // A frame of the global frame cache; null (logged) when there is none of that name.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    // A null texture gives an untextured sprite.
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    bool init() override;
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    bool initWithSpriteFrame(SpriteFrame* frame);
    ~Sprite() override;

    // A null texture means the white texture.
    virtual void setTexture(Texture2D* texture);
    // Loads the file and shows it whole; false (logged by the cache) when it cannot be loaded, leaving the
    // sprite as it was.
    bool setTexture(const std::string& filename);
    Texture2D* getTexture() const { return _texture; }

    void setTextureRect(const Rect& rect);
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    virtual void setSpriteFrame(SpriteFrame* frame);
    // A frame of the global frame cache; false (logged) when there is none of that name.
    bool setSpriteFrame(const std::string& frameName);
    // The frame shown now: the one last set while it still describes the sprite, else a new frame made from
    // the current texture, rectangle and offset.
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    void setBlendFunc(const BlendFunc& blend);
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    bool isBlendFuncExplicit() const { return _blendFuncExplicit; }

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    // Trim offset of the current frame (centre of the kept part relative to the centre of the untrimmed box).
    const Vec2& getFrameOffset() const { return _frameOffset; }

    // The quad this sprite draws under a transform (texture, corners, texture coordinates, colour, blend,
    // shader). Used by draw() and by tests.
    void fillQuad(const AffineTransform& transform, Quad& quad) const;

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    Sprite();
    void updateBlendFunc();
    void forgetFrame();

    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _frameOffset;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendFuncExplicit = false;
    bool _flippedX = false, _flippedY = false;
    SpriteFrame* _spriteFrame = nullptr; // the frame last set, retained
};

} // namespace eng
