/*
 * Draws simple icon art on an RGBA canvas: shapes, grids, crosses and outlined text. A shape or
 * cross is expressed as a signed distance, negative inside and positive outside, which a shared
 * rasteriser samples at pixel centres, or sixteen times per pixel where an edge is close. The
 * resulting colour and coverage go through blend, which composites over the bytes already there,
 * so later calls land on top of earlier ones. Text takes another path, through a mask of glyph
 * pixels that is dilated for its edge and then blended. Filling and copying bypass blending and
 * replace pixels outright.
 */
#include "Canvas.h"

#include "Glyphs.h"

#include "engine/Font.h"

#include <algorithm>
#include <cmath>

namespace artgen
{

namespace
{

// A point or a vector in pixel units, with y growing downwards as in the canvas rows.
struct V
{
    float x, y;
};

V operator-(V a, V b)
{
    return {a.x - b.x, a.y - b.y};
}
V operator*(V a, float s)
{
    return {a.x * s, a.y * s};
}
float dot(V a, V b)
{
    return a.x * b.x + a.y * b.y;
}
float len(V a)
{
    return std::sqrt(dot(a, a));
}

float clamp01(float v)
{
    return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

// Signed distance to a polygon (negative inside): the nearest edge gives the size, an even-odd crossing test
// the sign.
float polygonDistance(const std::vector<V>& poly, V p)
{
    // With an empty polygon the loop does not run and this huge value is returned as "far
    // outside", so a shape that has no vertices draws nothing.
    float best = 1e30f;
    bool inside = false;
    size_t n = poly.size();
    // j trails i by one and starts at the last vertex, so the closing edge is covered without
    // repeating the first point in the list.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        V a = poly[j], b = poly[i];
        V e = b - a, w = p - a;
        // Clamping the projection keeps the nearest point on the segment instead of its infinite
        // line. Two equal vertices have zero length, so t becomes 0 and the division is skipped.
        float t = dot(e, e) > 0.f ? std::clamp(dot(w, e) / dot(e, e), 0.f, 1.f) : 0.f;
        best = std::min(best, len(w - e * t));
        // The first condition holds only when the edge spans the height of p, which also rules out
        // a.y == b.y before the division. Its strict comparison on one side makes a vertex shared
        // by two edges count once when the outline passes through that height.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside ? -best : best;
}

float boxDistance(V p, V c, V half)
{
    // q is how far p lies beyond the box on each axis. With half sizes 10 and 5, the offset (13,
    // 9) gives q = (3, 4) and a distance of 5 to the corner; the offset (8, 0) gives q = (-2, -5),
    // so the result is -2, the depth to the nearer side.
    V q{std::fabs(p.x - c.x) - half.x, std::fabs(p.y - c.y) - half.y};
    V outside{std::max(q.x, 0.f), std::max(q.y, 0.f)};
    return len(outside) + std::min(std::max(q.x, q.y), 0.f);
}

// Approximate: exact on circles, an underestimate elsewhere, which only makes the edge test conservative.
float ellipseDistance(V p, V c, V r)
{
    // A collapsed ellipse counts as far away, which draws nothing and avoids dividing by a zero
    // radius.
    if (r.x <= 0.f || r.y <= 0.f) return 1e30f;
    V q{(p.x - c.x) / r.x, (p.y - c.y) / r.y};
    // The normalised excess is scaled by the shorter radius. With radii 10 and 5, a point 20 to
    // the right of the centre gives (2 - 1) * 5 = 5, while the true distance is 10.
    return (len(q) - 1.f) * std::min(r.x, r.y);
}

// One shape prepared for repeated distance queries in pixel space.
class Sdf
{
public:
    // Does the work that does not depend on the query point: scales the box about its centre,
    // stores the rotation and builds the vertices. Shapes that need no vertices are computed from
    // _c and _half at query time.
    Sdf(Shape shape, Direction dir, float x, float y, float w, float h, float scale, float rotation)
        : _shape(shape)
    {
        _c = {x + w * 0.5f, y + h * 0.5f};
        _half = {w * 0.5f * scale, h * 0.5f * scale};
        // The query point is turned instead of the shape, hence the opposite sign. With y down,
        // rotation = 90 turns a shape clockwise on screen: a point below the centre is looked up
        // to the right of it.
        float a = -rotation * 3.14159265f / 180.f;
        _cos = std::cos(a);
        _sin = std::sin(a);
        const float bx = _c.x - _half.x, by = _c.y - _half.y, bw = _half.x * 2.f, bh = _half.y * 2.f;
        // Polygons are written along u (the pointing direction) and across v, both 0..1, then laid into the
        // box.
        auto lay = [&](std::vector<V> uv)
        {
            for (V& q : uv)
            {
                // Example: the triangle's tip is (u, v) = (1, 0.5). Right puts it at the middle of
                // the right side, Up at the middle of the top side, since y = by + (1 - 1) * bh.
                float u = q.x, v = q.y;
                switch (dir)
                {
                case Direction::Right:
                    q = {bx + u * bw, by + v * bh};
                    break;
                case Direction::Left:
                    q = {bx + (1.f - u) * bw, by + v * bh};
                    break;
                case Direction::Down:
                    q = {bx + v * bw, by + u * bh};
                    break;
                case Direction::Up:
                    q = {bx + v * bw, by + (1.f - u) * bh};
                    break;
                }
            }
            return uv;
        };
        switch (shape)
        {
        case Shape::Triangle:
            _poly = lay({{0.f, 0.f}, {1.f, 0.5f}, {0.f, 1.f}});
            break;
        case Shape::Arrow:
            _poly = lay({{0.f, 0.32f},
                         {0.55f, 0.32f},
                         {0.55f, 0.f},
                         {1.f, 0.5f},
                         {0.55f, 1.f},
                         {0.55f, 0.68f},
                         {0.f, 0.68f}});
            break;
        case Shape::Star:
        {
            // The star takes its radius from the shorter half side, so it stays regular in a box
            // that is not square. It does not go through lay, so dir has no effect on it.
            float ro = std::min(_half.x, _half.y), ri = ro * 0.42f;
            for (int k = 0; k < 10; ++k)
            {
                // Ten vertices 36 degrees apart, starting at -90 degrees, which is straight up
                // with y down. Even k are the points and odd k the notches between them.
                float ang = -3.14159265f / 2.f + k * 3.14159265f / 5.f;
                float r = (k % 2 == 0) ? ro : ri;
                // Lower the star a little so that it looks centred (its points reach higher than its base).
                _poly.push_back({_c.x + r * std::cos(ang), _c.y + ro * 0.1f + r * std::sin(ang)});
            }
            break;
        }
        case Shape::Flag:
            // The cloth, right of a pole at the centre line (the pole's foot is the bottom centre).
            _poly = {{bx + bw * 0.54f, by + bh * 0.02f},
                     {bx + bw, by + bh * 0.02f},
                     {bx + bw * 0.82f, by + bh * 0.27f},
                     {bx + bw, by + bh * 0.52f},
                     {bx + bw * 0.54f, by + bh * 0.52f}};
            _pole = {bx + bw * 0.5f, by + bh * 0.5f};
            // The half width of 0.04 meets the cloth, which starts at 0.54 of the box while the
            // pole is centred at 0.5. In a narrow box the floor of 1 keeps the pole two pixels
            // wide: bw = 20 would give only 0.8.
            _poleHalf = {std::max(1.f, bw * 0.04f), bh * 0.5f};
            break;
        case Shape::Heart:
            for (int k = 0; k < 72; ++k)
            {
                // The classic heart curve, x in -16..16 and y in -17..12, laid into the box (y down).
                const float t = static_cast<float>(k) * 6.28318530718f / 72.f;
                const float hx = 16.f * std::pow(std::sin(t), 3.f);
                const float hy = 13.f * std::cos(t) - 5.f * std::cos(2.f * t) - 2.f * std::cos(3.f * t) -
                                 std::cos(4.f * t);
                // Maps the curve's 32 by 29 extent onto the box and flips y. At t = pi, hx is 0
                // and hy is -17, so the tip lands at the middle of the bottom side.
                _poly.push_back({bx + (hx + 16.f) / 32.f * bw, by + (12.f - hy) / 29.f * bh});
            }
            break;
        case Shape::Diamond:
            _poly = lay({{0.f, 0.5f}, {0.5f, 0.f}, {1.f, 0.5f}, {0.5f, 1.f}});
            break;
        case Shape::Hexagon:
            _poly = lay({{0.f, 0.5f}, {0.25f, 0.f}, {0.75f, 0.f}, {1.f, 0.5f}, {0.75f, 1.f}, {0.25f, 1.f}});
            break;
        case Shape::Trapezoid:
            _poly = lay({{0.f, 0.f}, {1.f, 0.2f}, {1.f, 0.8f}, {0.f, 1.f}});
            break;
        case Shape::Plus:
            _poly = lay({{0.f, 0.35f},
                         {0.35f, 0.35f},
                         {0.35f, 0.f},
                         {0.65f, 0.f},
                         {0.65f, 0.35f},
                         {1.f, 0.35f},
                         {1.f, 0.65f},
                         {0.65f, 0.65f},
                         {0.65f, 1.f},
                         {0.35f, 1.f},
                         {0.35f, 0.65f},
                         {0.f, 0.65f}});
            break;
        default:
            break;
        }
    }

    // Returns the signed distance in pixels for the shape chosen at construction. Callers compare
    // it with the outline width and with one pixel, so a new shape has to keep that unit and sign.
    float operator()(V p) const
    {
        // An unrotated shape has exactly sine 0 and cosine 1 and skips the turn.
        if (_sin != 0.f || _cos != 1.f)
        {
            V d = p - _c;
            p = {_c.x + d.x * _cos - d.y * _sin, _c.y + d.x * _sin + d.y * _cos};
        }
        switch (_shape)
        {
        case Shape::Rect:
            return boxDistance(p, _c, _half);
        case Shape::RoundRect:
        {
            float r = std::min(_half.x, _half.y) * 0.35f;
            // A box shrunk by r and then grown by r keeps its outer size but gets corners of
            // radius r. Half sizes 10 and 20 give r = 3.5 around an inner box of 6.5 by 16.5.
            return boxDistance(p, _c, {_half.x - r, _half.y - r}) - r;
        }
        case Shape::Circle:
        {
            // The shorter half side keeps the circle round, whereas Ring and Oval below stretch
            // with the box.
            float r = std::min(_half.x, _half.y);
            return len(p - _c) - r;
        }
        case Shape::Ring:
        case Shape::Oval:
            return ellipseDistance(p, _c, _half);
        default:
            return polygonDistance(_poly, p);
        }
    }

    // Flag pole, drawn apart in the outline colour.
    bool hasPole() const { return _shape == Shape::Flag; }
    float pole(V p) const { return boxDistance(p, _pole, _poleHalf); }

private:
    Shape _shape;
    V _c{}, _half{};
    float _cos = 1.f, _sin = 0.f;
    std::vector<V> _poly;
    V _pole{}, _poleHalf{};
};

// Weighting by alpha stops transparent samples from pulling the average colour towards their own;
// rasterise divides the weight out again.
void premulAdd(float acc[4], const Rgba& c)
{
    acc[0] += c.r * c.a;
    acc[1] += c.g * c.a;
    acc[2] += c.b * c.a;
    acc[3] += c.a;
}

// Covers the canvas with samples of `colourAt` (premultiplied accumulation, 4x4 samples near edges).
template <typename ColourAt, typename NearEdge>
void rasterise(Canvas& canvas, ColourAt colourAt, NearEdge nearEdge)
{
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
        {
            // No point of a pixel is farther than about 0.71 from its centre, so the callers' test
            // of a distance under 1 finds the pixels an edge can cross. The others need a single
            // sample.
            V centre{x + 0.5f, y + 0.5f};
            float acc[4] = {0, 0, 0, 0};
            int n = 1;
            if (nearEdge(centre))
            {
                n = 16;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        premulAdd(acc, colourAt(V{x + (sx + 0.5f) / 4.f, y + (sy + 0.5f) / 4.f}));
            }
            else
                premulAdd(acc, colourAt(centre));
            // Nothing was hit, and the division below would be by zero.
            if (acc[3] <= 0.f) continue;
            // Colour is averaged over the alpha that was hit, but alpha over all n samples. Four
            // opaque red hits out of 16 give pure red with alpha 0.25.
            Rgba c{acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3] / n};
            canvas.blend(x, y, c);
        }
}

} // namespace

// The weights add up to 1, so a grey returns its own level and white returns 1.
float luminance(const Rgba& c)
{
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// Moves each channel the given fraction of the way to white: 0.4 with amount 0.5 becomes 0.7.
// Alpha is kept.
Rgba lighter(const Rgba& c, float amount)
{
    return {c.r + (1.f - c.r) * amount, c.g + (1.f - c.g) * amount, c.b + (1.f - c.b) * amount, c.a};
}

Rgba darker(const Rgba& c, float amount)
{
    return {c.r * (1.f - amount), c.g * (1.f - amount), c.b * (1.f - amount), c.a};
}

Rgba greyed(const Rgba& c)
{
    // Halving the contrast around mid grey puts the result between 0.25 for black and 0.75 for
    // white.
    float l = luminance(c) * 0.5f + 0.5f * 0.5f;
    return {l, l, l, c.a};
}

Rgba hueShifted(const Rgba& c, float degrees)
{
    // Rotation about the grey axis keeps the luminance roughly and needs no colour-space round trip.
    float a = degrees * 3.14159265f / 180.f;
    float cs = std::cos(a), sn = std::sin(a);
    const float k = 1.f / 3.f, s3 = std::sqrt(k);
    // Each row of the matrix adds up to 1, so greys stay as they are. At 120 degrees the channels
    // simply rotate: pure red becomes pure green. Other angles can leave the 0..1 range, hence the
    // clamping.
    float m00 = cs + (1 - cs) * k, m01 = k * (1 - cs) - s3 * sn, m02 = k * (1 - cs) + s3 * sn;
    float m10 = k * (1 - cs) + s3 * sn, m11 = cs + k * (1 - cs), m12 = k * (1 - cs) - s3 * sn;
    float m20 = k * (1 - cs) - s3 * sn, m21 = k * (1 - cs) + s3 * sn, m22 = cs + k * (1 - cs);
    return {clamp01(m00 * c.r + m01 * c.g + m02 * c.b), clamp01(m10 * c.r + m11 * c.g + m12 * c.b),
            clamp01(m20 * c.r + m21 * c.g + m22 * c.b), c.a};
}

// Four bytes per pixel in r, g, b, a order, row by row from the top, starting as transparent
// black. The cast comes first so that the product is computed in size_t rather than int.
Canvas::Canvas(int width, int height) : _w(width), _h(height), _px(static_cast<size_t>(width) * height * 4, 0)
{
}

// Does no bounds check, like put: the caller must pass coordinates inside the canvas.
Rgba Canvas::get(int x, int y) const
{
    const unsigned char* p = &_px[(static_cast<size_t>(y) * _w + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

// Replaces the pixel, alpha included. Rounding to the nearest byte makes a get followed by a put
// return the same bytes.
void Canvas::put(int x, int y, const Rgba& c)
{
    unsigned char* p = &_px[(static_cast<size_t>(y) * _w + x) * 4];
    p[0] = static_cast<unsigned char>(std::lround(clamp01(c.r) * 255.f));
    p[1] = static_cast<unsigned char>(std::lround(clamp01(c.g) * 255.f));
    p[2] = static_cast<unsigned char>(std::lround(clamp01(c.b) * 255.f));
    p[3] = static_cast<unsigned char>(std::lround(clamp01(c.a) * 255.f));
}

// Source-over compositing with colours that are not premultiplied. Pixels outside the canvas are
// ignored, so callers may draw across its border.
void Canvas::blend(int x, int y, const Rgba& c)
{
    if (x < 0 || y < 0 || x >= _w || y >= _h || c.a <= 0.f) return;
    Rgba d = get(x, y);
    float a = c.a + d.a * (1.f - c.a);
    if (a <= 0.f)
    {
        put(x, y, {0, 0, 0, 0});
        return;
    }
    // Each colour counts by the share of the final alpha it supplies. Half-transparent over
    // half-transparent gives a = 0.75, of which the new colour has 0.5 / 0.75, two thirds.
    auto mix = [&](float s, float t) { return (s * c.a + t * d.a * (1.f - c.a)) / a; };
    put(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), a});
}

void Canvas::fill(const Rgba& c)
{
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x)
            put(x, y, c);
}

void Canvas::drawShape(const ShapeStyle& style, float x, float y, float w, float h)
{
    if (style.shape == Shape::None) return;
    Sdf sdf(style.shape, style.dir, x, y, w, h, style.scale, style.rotation);
    const float ow = style.outlineWidth > 0.f ? style.outlineWidth : 0.f;
    if (sdf.hasPole())
    {
        // The pole is drawn first, so the cloth blends over it where they touch. Without an
        // outline its colour is derived from the fill, to stay distinct from the cloth.
        Rgba poleColour = ow > 0.f ? style.outline : darker(style.fill, 0.5f);
        rasterise(
            *this, [&](V p) { return sdf.pole(p) <= 0.f ? poleColour : Rgba{}; },
            [&](V p) { return std::fabs(sdf.pole(p)) < 1.f; });
    }
    rasterise(
        *this,
        [&](V p)
        {
            float d = sdf(p);
            if (d > 0.f) return Rgba{};
            // The outline grows inwards from the border and leaves the outer size unchanged. With
            // ow = 2, a depth of 1 is outline and a depth of 3 is fill.
            return (ow > 0.f && d > -ow) ? style.outline : style.fill;
        },
        [&](V p)
        {
            float d = sdf(p);
            // The line between outline and fill, at d = -ow, is an edge too and needs the extra
            // samples to look smooth.
            return std::fabs(d) < 1.f || (ow > 0.f && std::fabs(d + ow) < 1.f);
        });
}

void Canvas::drawGrid(int step, const Rgba& colour)
{
    // Also keeps the modulo below from dividing by zero.
    if (step <= 0) return;
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x)
            if (x % step == 0 || y % step == 0) blend(x, y, colour);
}

void Canvas::drawCross(const Rgba& colour, float x, float y, float w, float h)
{
    const float m = std::min(w, h);
    // t is half the stroke width: a 100 by 100 box gives strokes 14 pixels wide, and small boxes
    // still get 3.
    const float t = std::max(1.5f, m * 0.07f);
    const V a{x + w * 0.2f, y + h * 0.2f}, b{x + w * 0.8f, y + h * 0.8f};
    const V c{x + w * 0.8f, y + h * 0.2f}, d{x + w * 0.2f, y + h * 0.8f};
    auto segment = [](V p, V s, V e)
    {
        V se = e - s, sp = p - s;
        float k = std::clamp(dot(sp, se) / dot(se, se), 0.f, 1.f);
        return len(sp - se * k);
    };
    // Taking the nearer of the two strokes makes them one shape, so a translucent colour is not
    // applied twice at the crossing. Distance to a segment also gives the strokes round ends.
    auto dist = [&](V p) { return std::min(segment(p, a, b), segment(p, c, d)) - t; };
    rasterise(
        *this, [&](V p) { return dist(p) <= 0.f ? colour : Rgba{}; },
        [&](V p) { return std::fabs(dist(p)) < 1.f; });
}

// Centres the text in the box at a whole-number scale, with an edge around the ink. Returns false,
// with nothing drawn, when the text does not fit even at scale 1.
bool Canvas::drawLabel(const std::string& text, const Rgba& colour, const Rgba& edge, float x, float y,
                       float w, float h, int maxScale)
{
    std::vector<std::u32string> lines;
    {
        std::u32string all = eng::utf8ToUtf32(text), cur;
        for (char32_t c : all)
        {
            if (c == U'\n')
            {
                lines.push_back(cur);
                cur.clear();
            }
            else
                cur.push_back(c);
        }
        // The last line has no newline to push it. Text ending in a newline therefore gets an
        // empty last line, which counts towards the height.
        lines.push_back(cur);
    }
    int textW = 0;
    for (const auto& l : lines)
        textW = std::max(textW, textAdvance(l));
    // Nothing has any width, which counts as success and avoids dividing by zero below.
    if (textW == 0) return true;
    const int lineH = kGlyphRows + 1;
    // Lines are one row apart, and the last has no gap after it.
    const int textH = static_cast<int>(lines.size()) * lineH - 1;
    // The text may take 80% of the width and 60% of the height. A 100 by 50 box with text 18 by 7
    // allows 4.4 and 4.3, so the scale is 4.
    int scale = static_cast<int>(std::floor(std::min(w * 0.8f / textW, h * 0.6f / textH)));
    if (maxScale > 0) scale = std::min(scale, maxScale);
    if (scale < 1)
    {
        // At scale 1 the margins are given up, and the text needs only its own size plus one edge
        // pixel on each side.
        if (textW + 2 > w || textH + 2 > h) return false;
        scale = 1;
    }
    // Integer division: scales up to 5 give 1, 6 to 8 give 2, and 9 or more give 3.
    const int edgeW = std::clamp(scale / 3, 1, 3);
    // Glyph pixels of the whole block, so the edge can be dilated before the ink goes on top.
    const int bw = textW * scale, bh = textH * scale;
    const int ox = static_cast<int>(std::lround(x + (w - bw) * 0.5f));
    const int oy = static_cast<int>(std::lround(y + (h - bh) * 0.5f));
    std::vector<char> ink(static_cast<size_t>(bw) * bh, 0);
    for (size_t li = 0; li < lines.size(); ++li)
    {
        const int lw = textAdvance(lines[li]);
        // Centres a shorter line in unscaled glyph pixels; an odd remainder goes to the right.
        int pen = (textW - lw) / 2;
        for (char32_t c : lines[li])
        {
            const Glyph& g = glyphFor(c);
            for (int r = 0; r < kGlyphRows; ++r)
                for (int col = g.inkLeft; col <= g.inkRight; ++col)
                {
                    if (!g.ink(r, col)) continue;
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                        {
                            // Subtracting inkLeft starts the glyph's ink at the pen and drops its
                            // blank left columns.
                            int px = (pen + col - g.inkLeft) * scale + sx;
                            int py = (static_cast<int>(li) * lineH + r) * scale + sy;
                            if (px >= 0 && px < bw && py >= 0 && py < bh)
                                ink[static_cast<size_t>(py) * bw + px] = 1;
                        }
                }
            pen += g.advance;
        }
    }
    // The edge is the ink grown by edgeW in every direction: a square dilation, done one axis at a time.
    const int ew = bw + 2 * edgeW, eh = bh + 2 * edgeW;
    // Both masks are edgeW wider than the ink on either side, so ink column px spreads over
    // columns px to px + 2 * edgeW, centred on px + edgeW. Two passes write 7 + 7 cells for an
    // edge of 3 where a direct square would write 49.
    std::vector<char> across(static_cast<size_t>(ew) * bh, 0), grown(static_cast<size_t>(ew) * eh, 0);
    for (int py = 0; py < bh; ++py)
        for (int px = 0; px < bw; ++px)
            if (ink[static_cast<size_t>(py) * bw + px])
                for (int d = 0; d <= 2 * edgeW; ++d)
                    across[static_cast<size_t>(py) * ew + px + d] = 1;
    for (int py = 0; py < bh; ++py)
        for (int px = 0; px < ew; ++px)
            if (across[static_cast<size_t>(py) * ew + px])
                for (int d = 0; d <= 2 * edgeW; ++d)
                    grown[static_cast<size_t>(py + d) * ew + px] = 1;
    // Blending from the finished mask touches a pixel once however many ink pixels reached it, so
    // a translucent edge stays even. The edge also lies beneath the ink, so it must be drawn
    // first.
    for (int py = 0; py < eh; ++py)
        for (int px = 0; px < ew; ++px)
            if (grown[static_cast<size_t>(py) * ew + px]) blend(ox + px - edgeW, oy + py - edgeW, edge);
    for (int py = 0; py < bh; ++py)
        for (int px = 0; px < bw; ++px)
            if (ink[static_cast<size_t>(py) * bw + px]) blend(ox + px, oy + py, colour);
    return true;
}

// Replaces the destination, so transparent source pixels erase what was there. Parts that fall
// outside this canvas are skipped, and negative offsets are allowed.
void Canvas::copyFrom(const Canvas& src, int x, int y)
{
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx)
        {
            int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= _w || dy >= _h) continue;
            put(dx, dy, src.get(sx, sy));
        }
}

} // namespace artgen
