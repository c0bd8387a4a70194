/*
 * Provides the small values in which positions, areas, colours and blend state are passed around,
 * with most of their arithmetic inline. A Rect joins a Vec2 origin to a Size, and an
 * AffineTransform maps points and rectangles. Defaults are usable as they are: geometry starts at
 * zero, colours at opaque white, blending at premultiplied alpha, transforms at identity. Equality
 * compares members exactly, without tolerance.
 */
#pragma once
// Plain value types of the engine: points, sizes, rectangles, colours, blend functions, 2D affine transforms.
// Coordinates are design points, origin bottom-left, y up. Angles are degrees, positive turns clockwise.

#include <cmath>
#include <cstdint>

namespace eng
{

struct Vec2
{
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    // Not explicit, which lets the operators below return a plain {x, y}.
    constexpr Vec2(float ax, float ay) : x(ax), y(ay) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // The divisor is not checked, so callers must rule out zero.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact float comparison; use fuzzyEquals() for results of arithmetic.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when only comparing: (3, 4) gives 25, to be held against a squared
    // radius such as 5 * 5.
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    Vec2 normalized() const
    {
        float l = length();
        // (3, 4) becomes (0.6, 0.8). A zero vector has no direction and gives (0, 0) instead of a
        // division by zero.
        return l > 0.f ? Vec2(x / l, y / l) : Vec2();
    }
    // Tests each axis alone, so the tolerance is a square: with eps 1, (0, 0) and (1, 1) match
    // although they are about 1.41 apart.
    bool fuzzyEquals(const Vec2& o, float eps) const
    {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }

    // Only declared here, since the type is incomplete inside its own body; the inline definition
    // below can be included by many source files.
    static const Vec2 ZERO;
};
inline constexpr Vec2 Vec2::ZERO{0.f, 0.f};
// A member operator needs the vector on the left; this overload allows 2.f * v.
inline constexpr Vec2 operator*(float s, const Vec2& v)
{
    return v * s;
}

struct Size
{
    float width = 0.f;
    float height = 0.f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    // Both conversions are explicit, so a size is not taken for a position by accident.
    explicit constexpr Size(const Vec2& v) : width(v.x), height(v.y) {}
    explicit constexpr operator Vec2() const { return {width, height}; }

    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    // Not clamped: subtracting a larger size gives negative sides.
    constexpr Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }

    static const Size ZERO;
};
inline constexpr Size Size::ZERO{0.f, 0.f};

// Stored as a corner and a size, with the far edges computed on demand. The tests below expect
// sides that are not negative: with x = 0 and width -10 the maximum is -10, and containsPoint() is
// false for every point.
struct Rect
{
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }

    // Edges included, as a tap on the border of a button counts.
    constexpr bool containsPoint(const Vec2& p) const
    {
        // Neighbours share their border: x = 10 lies both in a rectangle from 0 to 10 and in one
        // from 10 to 20, so the caller must decide which one wins.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    constexpr bool intersectsRect(const Rect& r) const
    {
        // Looks for a gap on either axis and negates the result. The comparisons are strict, so
        // rectangles that merely touch, 0 to 10 and 10 to 20, count as intersecting although their
        // overlap has no width.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // The overlap of two rectangles; zero size when they do not overlap.
    Rect intersection(const Rect& r) const;
    Rect unionWithRect(const Rect& r) const;
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    constexpr bool operator!=(const Rect& o) const { return !(*this == o); }

    static const Rect ZERO;
};
inline constexpr Rect Rect::ZERO{0.f, 0.f, 0.f, 0.f};

struct Color3B
{
    // A default colour is white, not black.
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t ar, uint8_t ag, uint8_t ab) : r(ar), g(ag), b(ab) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

struct Color4B
{
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t ar, uint8_t ag, uint8_t ab, uint8_t aa) : r(ar), g(ag), b(ab), a(aa) {}
    // Adds an alpha to an opaque colour; the channels are copied as they are, not premultiplied.
    constexpr Color4B(const Color3B& c, uint8_t aa) : r(c.r), g(c.g), b(c.b), a(aa) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }

    static const Color4B WHITE, BLACK;
};
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
// Black with full alpha, not transparent; a clear colour has to be spelled out with alpha 0.
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};

// GL blend factors by value, so that the headless build can store and compare them.
enum class BlendFactor : uint16_t
{
    // The numbers are GL's own, so a back end can cast them straight to GLenum; renumbering would
    // select other factors there. The largest, 0x0307, fits the 16-bit base type.
    Zero = 0,
    One = 1,
    SrcColor = 0x0300,
    OneMinusSrcColor = 0x0301,
    SrcAlpha = 0x0302,
    OneMinusSrcAlpha = 0x0303,
    DstAlpha = 0x0304,
    OneMinusDstAlpha = 0x0305,
    DstColor = 0x0306,
    OneMinusDstColor = 0x0307,
};

// The weights in result = source * src + destination * dst. The default suits premultiplied
// pixels, which is how textures from image files are marked.
struct BlendFunc
{
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;

    constexpr bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    constexpr bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    static const BlendFunc DISABLE, ALPHA_PREMULTIPLIED, ALPHA_NON_PREMULTIPLIED, ADDITIVE;
};
// Source times one plus destination times zero: the source simply overwrites what is there.
inline constexpr BlendFunc BlendFunc::DISABLE{BlendFactor::One, BlendFactor::Zero};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
// For colours not yet multiplied by their alpha; the blend does it. Premultiplied pixels drawn
// this way would be multiplied twice and come out too dark.
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{BlendFactor::SrcAlpha,
                                                              BlendFactor::OneMinusSrcAlpha};
// The destination keeps its full weight, so drawing can only brighten: a source of 100 at half
// alpha adds 50.
inline constexpr BlendFunc BlendFunc::ADDITIVE{BlendFactor::SrcAlpha, BlendFactor::One};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform
{
    // (a, b) is where the x unit vector lands and (c, d) where the y unit vector lands; (tx, ty)
    // is where the origin lands.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    // With a = d = 2, tx = 10 and the rest 0, the point (3, 4) goes to (16, 8); applyLinear()
    // gives (6, 8).
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Applies only the linear part (for sizes and directions).
    Vec2 applyLinear(const Vec2& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // this ∘ o: first o, then this.
    AffineTransform operator*(const AffineTransform& o) const
    {
        // The inner translation passes through this transform's linear part before its own is
        // added, so order matters. Scale by 2 times a move of 5 along x gives tx = 10; the move
        // times the scale gives tx = 5.
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    AffineTransform inverse() const;
    // The axis-aligned box around the transformed rectangle.
    Rect applyRect(const Rect& r) const;

    static const AffineTransform IDENTITY;
};
inline constexpr AffineTransform AffineTransform::IDENTITY{};

constexpr float kPi = 3.14159265358979323846f;
inline float degToRad(float deg)
{
    // The sign is kept. Engine angles turn clockwise, while sin and cos with y up turn
    // counter-clockwise, so a rotation built from the result needs the angle negated.
    return deg * kPi / 180.f;
}
inline float radToDeg(float rad)
{
    // Likewise keeps the sign: an angle from atan2 must be negated to become a clockwise engine
    // angle.
    return rad * 180.f / kPi;
}

} // namespace eng
