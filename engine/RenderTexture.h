#pragma once
// An off-screen image that node subtrees can be drawn into, shown through its own sprite.
//
// The node has the target's size and anchor (0.5, 0.5); its sprite is a child that covers that box, so
// placing the render texture at the screen centre shows the image centred. Drawing into it uses world points
// as they are: the target covers (0, 0) to (width, height). begin()/end() switch the renderer's target (the
// renderer passed in, else the one drawing the current frame); headless, with no renderer, they only track
// state. The back end stores the pixels bottom row first, as frame buffers do, so the sprite is flipped
// vertically.

#include "engine/Node.h"
#include "engine/Texture2D.h"

namespace eng
{

class Sprite;

class RenderTexture : public Node
{
public:
    // Null for a size that is not positive.
    static RenderTexture* create(int width, int height,
                                 Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888);
    ~RenderTexture() override;

    void begin(Renderer* renderer = nullptr);
    void beginWithClear(float r, float g, float b, float a, Renderer* renderer = nullptr);
    void end();
    bool isDrawing() const { return _drawing; }
    // Clears the target to the colour (components 0..1); outside begin()/end() it begins and ends by itself.
    void clear(float r, float g, float b, float a, Renderer* renderer = nullptr);
    // The last clear colour and the number of clears (diagnostics and tests).
    const float* getClearColor() const { return _clearColor; }
    unsigned int getClearCount() const { return _clearCount; }

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }

protected:
    RenderTexture() = default;
    bool initWithSize(int width, int height, Texture2D::PixelFormat format);

    Texture2D* _texture = nullptr;
    Sprite* _sprite = nullptr;
    Renderer* _renderer = nullptr; // the renderer between begin() and end()
    bool _drawing = false;
    float _clearColor[4] = {0.f, 0.f, 0.f, 0.f};
    unsigned int _clearCount = 0;
};

} // namespace eng
