/*
 * Turns a percentage into the triangles of the visible part of a sprite and draws them with that
 * sprite's texture. Drawing goes through computeGeometry, which hands the stored settings to the
 * bar or the radial builder. Both builders are static, work from their arguments alone and
 * calculate in fractions of the image, which are scaled to node space as vertices are written. The
 * triangles are rebuilt on every draw, so the setters just store values and have no cached
 * geometry to invalidate.
 */
#include "engine/ProgressTimer.h"

#include "engine/Renderer.h"
#include "engine/Sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng
{

namespace
{

// NaN comes out as 0: std::max returns its first argument when the comparison fails, so the order
// of the arguments matters.
float clamp01(float v)
{
    return std::min(1.f, std::max(0.f, v));
}

// The fraction doubles as the texture coordinate, so a change of percentage crops the image
// instead of squeezing it.
ProgressTimer::Vertex vertex(const Vec2& fraction, const Size& size)
{
    return {Vec2(fraction.x * size.width, fraction.y * size.height), fraction};
}

void quad(std::vector<ProgressTimer::Vertex>& out, const Vec2& lo, const Vec2& hi, const Size& size)
{
    Vec2 a(lo.x, lo.y), b(hi.x, lo.y), c(hi.x, hi.y), d(lo.x, hi.y);
    for (const Vec2& p : {a, b, c, a, c, d})
        out.push_back(vertex(p, size));
}

} // namespace

ProgressTimer::ProgressTimer()
{
    _anchorPoint = Vec2(0.5f, 0.5f);
}

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    auto* timer = new ProgressTimer();
    timer->init();
    timer->setSprite(sprite);
    return autoreleased(timer);
}

ProgressTimer::~ProgressTimer()
{
    if (_sprite) _sprite->release();
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (sprite != _sprite)
    {
        // Retain comes before release so that the new sprite stays alive even if letting go of the
        // old one would drop its last other reference.
        if (sprite) sprite->retain();
        if (_sprite) _sprite->release();
        _sprite = sprite;
    }
    // Runs for an unchanged sprite too, so setting the same sprite again picks up a new size.
    setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
}

void ProgressTimer::setPercentage(float percentage)
{
    if (std::isnan(percentage)) percentage = 0.f;
    _percentage = std::min(100.f, std::max(0.f, percentage));
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    _midpoint = Vec2(clamp01(midpoint.x), clamp01(midpoint.y));
}

void ProgressTimer::setBarChangeRate(const Vec2& rate)
{
    _barChangeRate = Vec2(clamp01(rate.x), clamp01(rate.y));
}

std::vector<ProgressTimer::Vertex> ProgressTimer::computeGeometry() const
{
    if (_type == Type::BAR)
        return barGeometry(_percentage, _midpoint, _barChangeRate, _reverseDirection, _contentSize);
    return radialGeometry(_percentage, _midpoint, _reverseDirection, _contentSize);
}

// Example: 25 %, midpoint (0, 0.5) and rate (1, 0) give extent (0.25, 1), so the quad runs from
// (0, 0) to (0.25, 1). Reversed, the midpoint becomes (1, 0.5) and the quad covers x from 0.75 to
// 1.
std::vector<ProgressTimer::Vertex> ProgressTimer::barGeometry(float percentage, const Vec2& midpoint,
                                                              const Vec2& rate, bool reverse,
                                                              const Size& size)
{
    std::vector<Vertex> out;
    float p = clamp01(percentage / 100.f);
    Vec2 m(clamp01(midpoint.x), clamp01(midpoint.y));
    if (reverse) m = Vec2(1.f - m.x, 1.f - m.y);
    Vec2 r(clamp01(rate.x), clamp01(rate.y));
    Vec2 extent((1.f - r.x) + r.x * p, (1.f - r.y) + r.y * p);
    // An extent reaches 0 just where the rate is 1 and p is 0; with a smaller rate a strip of 1 −
    // rate stays visible at 0 %.
    if (extent.x <= 0.f || extent.y <= 0.f) return out;
    Vec2 lo(m.x - m.x * extent.x, m.y - m.y * extent.y);
    Vec2 hi(m.x + (1.f - m.x) * extent.x, m.y + (1.f - m.y) * extent.y);
    quad(out, lo, hi, size);
    return out;
}

// Builds a triangle fan around the midpoint, whose rim follows the edge of the unit square.
// Example: 25 % around the centre sweeps to π/2, passes the corner (1, 1) at π/4 and leaves the
// square at (1, 0.5), so the rim is (0.5, 1), (1, 1), (1, 0.5) and the result is two triangles.
std::vector<ProgressTimer::Vertex> ProgressTimer::radialGeometry(float percentage, const Vec2& midpoint,
                                                                 bool reverse, const Size& size)
{
    std::vector<Vertex> out;
    float p = clamp01(percentage / 100.f);
    if (p <= 0.f) return out;
    if (p >= 1.f)
    {
        quad(out, Vec2(0.f, 0.f), Vec2(1.f, 1.f), size);
        return out;
    }
    // Built clockwise; the counter-clockwise sweep is its mirror image about the vertical through the
    // midpoint.
    Vec2 m(clamp01(midpoint.x), clamp01(midpoint.y));
    // Mirrored here because the output loop mirrors every vertex again: a midpoint x of 0.25 is
    // worked on as 0.75 and written out as 0.25.
    if (reverse) m.x = 1.f - m.x;
    const float sweep = p * 2.f * kPi;
    // Angle of a point around m, clockwise from straight up, in [0, 2π).
    auto angleOf = [&](const Vec2& q)
    {
        // Passing x before y to atan2 puts angle 0 straight up and makes angles grow clockwise; a
        // point directly to the right gets π/2.
        float a = std::atan2(q.x - m.x, q.y - m.y);
        return a < 0.f ? a + 2.f * kPi : a;
    };
    // Where the ray at angle `a` leaves the unit square.
    auto exitPoint = [&](float a)
    {
        // The nearer of the two edges the ray heads for decides. An axis the ray barely moves
        // along is skipped, since dividing by a value near 0 gives no usable distance; the
        // direction has length 1, so the other axis still sets t.
        Vec2 d(std::sin(a), std::cos(a));
        float t = std::numeric_limits<float>::infinity();
        if (d.x > 1e-7f)
            t = std::min(t, (1.f - m.x) / d.x);
        else if (d.x < -1e-7f)
            t = std::min(t, -m.x / d.x);
        if (d.y > 1e-7f)
            t = std::min(t, (1.f - m.y) / d.y);
        else if (d.y < -1e-7f)
            t = std::min(t, -m.y / d.y);
        return Vec2(clamp01(m.x + d.x * t), clamp01(m.y + d.y * t));
    };

    std::vector<Vec2> rim;
    rim.push_back(Vec2(m.x, 1.f));
    struct Corner
    {
        float angle;
        Vec2 point;
    };
    std::vector<Corner> corners;
    for (const Vec2& c : {Vec2(1.f, 1.f), Vec2(1.f, 0.f), Vec2(0.f, 0.f), Vec2(0.f, 1.f)})
    {
        // A corner that coincides with the midpoint has no direction from it.
        if (c == m) continue;
        float a = angleOf(c);
        // A corner straight above the midpoint is already the first rim point, and one exactly at
        // the sweep angle is added by exitPoint, so both are left out here.
        if (a > 1e-6f && a < sweep) corners.push_back({a, c});
    }
    std::sort(corners.begin(), corners.end(),
              [](const Corner& a, const Corner& b) { return a.angle < b.angle; });
    for (const Corner& c : corners)
        rim.push_back(c.point);
    rim.push_back(exitPoint(sweep));

    for (size_t i = 0; i + 1 < rim.size(); ++i)
        for (const Vec2& q : {m, rim[i], rim[i + 1]})
            out.push_back(vertex(reverse ? Vec2(1.f - q.x, q.y) : q, size));
    return out;
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags)
{
    if (!renderer || !_sprite) return;
    std::vector<Vertex> triangles = computeGeometry();
    if (triangles.empty()) return;
    // The sprite's own quad gives the texture coordinates of its corners; inside it they are bilinear
    // (affine).
    Quad base;
    // The identity transform suffices because every position is overwritten below; the texture
    // data and blend settings are what is wanted.
    _sprite->fillQuad(AffineTransform::IDENTITY, base);
    base.color = Color4B(_displayedColor, _displayedOpacity);
    if (_shaderProgram) base.shader = _shaderProgram;
    base.node = this;
    // Corner 1 is taken as the end of the image's x axis and corner 2 as the end of its y axis, so
    // this relies on the corner order that fillQuad uses.
    const Vec2 t0 = base.texCoords[0], du = base.texCoords[1] - t0, dv = base.texCoords[2] - t0;
    // Each triangle goes out as a quad whose last two corners coincide.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        Quad q = base;
        const Vertex* v = &triangles[i];
        const Vertex corners[4] = {v[0], v[1], v[2], v[2]};
        for (int k = 0; k < 4; ++k)
        {
            q.positions[k] = transform.apply(corners[k].position);
            q.texCoords[k] = t0 + du * corners[k].texCoord.x + dv * corners[k].texCoord.y;
        }
        renderer->drawQuad(q);
    }
}

} // namespace eng
