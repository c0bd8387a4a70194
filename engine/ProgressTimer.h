#pragma once
// A progress timer shows part of a sprite: a bar that grows, or a radial sweep.
//
// Geometry (computeGeometry; the window back end draws these triangles with the sprite's texture):
// - BAR: along each axis the visible part covers (1 − rate) + rate × p of the sprite (p = percentage / 100),
//   placed so that the midpoint stays where it is: the interval is [m − m·e, m + (1 − m)·e] for extent e and
//   midpoint m. So midpoint (0, 0.5) with rate (1, 0) grows from the left edge; midpoint (0.5, 0) with rate
//   (0, 1) grows upwards from the bottom. Reverse direction grows from the opposite side (the midpoint
//   mirrored).
// - RADIAL: a sweep around the midpoint starting at 12 o'clock and turning clockwise by p × 360 degrees;
// reverse
//   direction turns counter-clockwise.
// Colour and opacity of the drawing are the timer's own displayed values; the sprite lends its texture,
// texture rectangle and blend function. The sprite is owned by the timer and is not a child. Defaults: type
// RADIAL, percentage 0, midpoint (0.5, 0.5), bar change rate (1, 1), anchor (0.5, 0.5), content size = the
// sprite's (zero without one), no cascading.

#include "engine/Node.h"

#include <vector>

namespace eng
{

class Sprite;

class ProgressTimer : public Node
{
public:
    enum class Type
    {
        RADIAL,
        BAR,
    };

    struct Vertex
    {
        Vec2 position; // node space
        Vec2 texCoord; // fraction of the sprite's image, origin bottom-left
    };

    static ProgressTimer* create(Sprite* sprite = nullptr);
    ~ProgressTimer() override;

    // The content size follows the sprite.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    void setType(Type type) { _type = type; }
    Type getType() const { return _type; }
    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // Both clamped to 0..1 on each axis.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setReverseDirection(bool reverse) { _reverseDirection = reverse; }
    bool isReverseDirection() const { return _reverseDirection; }

    // The visible part as triangles (three vertices each); empty at 0 %.
    std::vector<Vertex> computeGeometry() const;
    static std::vector<Vertex> barGeometry(float percentage, const Vec2& midpoint, const Vec2& rate,
                                           bool reverse, const Size& size);
    static std::vector<Vertex> radialGeometry(float percentage, const Vec2& midpoint, bool reverse,
                                              const Size& size);

    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

protected:
    ProgressTimer();

    Sprite* _sprite = nullptr;
    Type _type = Type::RADIAL;
    float _percentage = 0.f;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1.f, 1.f};
    bool _reverseDirection = false;
};

} // namespace eng
