/*
 * Draws the shot effects procedurally onto a Canvas, blending over whatever is already there.
 * drawEffect picks a painter by kind name, and the painters build their pictures back to front,
 * mainly from line, polyline and disc, so the order of the calls is the stacking order. Animated
 * kinds turn index and count into a phase t from 0 to 1. Randomness comes from a seeded Noise: a
 * constant seed keeps a particle's random traits the same from picture to picture while t moves
 * it, and a seed made from index gives a different drawing per picture.
 */
#include "EffectArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace artgen
{

namespace
{

constexpr float kPi = 3.14159265f;

struct P
{
    float x, y;
};

float clamp01(float v)
{
    return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

// Scales the alpha the colour already has instead of replacing it, so a translucent input stays in
// proportion: alpha 0.5 with a = 0.5 ends at 0.25.
Rgba withAlpha(Rgba c, float a)
{
    c.a = clamp01(c.a * a);
    return c;
}

Rgba opaque(Rgba c)
{
    c.a = 1.f;
    return c;
}

// Interpolates alpha along with the colour channels. t is not clamped, so callers keep it within
// 0..1.
Rgba mixed(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A small deterministic generator, so every build draws the same pictures.
class Noise
{
public:
    // A xorshift state of zero would produce nothing but zeros; the added constant gives seed 0 a
    // nonzero start, and the multiplication spreads small neighbouring seeds far apart.
    explicit Noise(uint32_t seed) : _s(seed * 2654435761u + 0x9e3779b9u) {}
    float next() // [0, 1)
    {
        _s ^= _s << 13;
        _s ^= _s >> 17;
        _s ^= _s << 5;
        // 24 bits fit a float exactly, so the largest result is 0xffffff / 0x1000000, still below
        // 1. Dividing the full 32 bits could round up to 1 and break the half-open range.
        return static_cast<float>(_s & 0xffffff) / static_cast<float>(0x1000000);
    }
    // Takes exactly one draw, so adding, removing or reordering calls in a painter changes the
    // later values from the same generator and with them the picture.
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t _s;
};

float segmentDistance(P p, P a, P b)
{
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float wx = p.x - a.x, wy = p.y - a.y;
    const float ee = ex * ex + ey * ey;
    // The projection onto the segment is clamped to its ends, which is what gives strokes their
    // round caps. Coinciding ends have ee = 0; t then stays 0 and the result is the distance to
    // the point a.
    const float t = ee > 0.f ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
    const float dx = wx - ex * t, dy = wy - ey * t;
    return std::sqrt(dx * dx + dy * dy);
}

// A line of the given width with round ends, anti-aliased.
void line(Canvas& c, P a, P b, float width, const Rgba& colour)
{
    const float r = width * 0.5f;
    // The box is the segment grown by the radius plus a pixel for the soft edge, then clipped to
    // the canvas. A stroke wholly outside leaves an empty range and the loops do nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1.f)));
    const int x1 = std::min(c.width() - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1.f)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1.f)));
    const int y1 = std::min(c.height() - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1.f)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float d = segmentDistance({x + 0.5f, y + 0.5f}, a, b);
            // Coverage falls from 1 to 0 over one pixel centred on the stroke's edge: with width 2
            // (r = 1) a pixel centre 0.5 away gets 1, one at 1.0 gets 0.5 and one at 1.5 gets 0.
            const float cover = clamp01(r + 0.5f - d);
            if (cover > 0.f) c.blend(x, y, withAlpha(colour, cover));
        }
}

// Fewer than two points give no segment, so the mask stays zero and nothing is drawn.
void polyline(Canvas& c, const std::vector<P>& points, float width, const Rgba& colour)
{
    // Drawn into a coverage mask first so that the joints do not blend twice.
    const int w = c.width(), h = c.height();
    std::vector<float> mask(static_cast<size_t>(w) * h, 0.f);
    const float r = width * 0.5f;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const P a = points[i - 1], b = points[i];
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - r - 1.f)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + r + 1.f)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - r - 1.f)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + r + 1.f)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                float& m = mask[static_cast<size_t>(y) * w + x];
                // Keeping the maximum instead of the sum means a pixel near a joint, reached by
                // two segments, gets the coverage of the nearer one. Translucent glows would
                // otherwise show darker or brighter dots at the bends.
                m = std::max(m, clamp01(r + 0.5f - segmentDistance({x + 0.5f, y + 0.5f}, a, b)));
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const float m = mask[static_cast<size_t>(y) * w + x]; m > 0.f)
                c.blend(x, y, withAlpha(colour, m));
}

// A filled ellipse whose edge fades over `soft` pixels (0: a crisp edge).
void disc(Canvas& c, P centre, float rx, float ry, const Rgba& colour, float soft = 0.f)
{
    // The radii are divisors below, so an ellipse with no extent has to leave here.
    if (rx <= 0.f || ry <= 0.f) return;
    const int x0 = std::max(0, static_cast<int>(centre.x - rx - 1.f));
    const int x1 = std::min(c.width() - 1, static_cast<int>(centre.x + rx + 1.f));
    const int y0 = std::max(0, static_cast<int>(centre.y - ry - 1.f));
    const int y1 = std::min(c.height() - 1, static_cast<int>(centre.y + ry + 1.f));
    const float scale = std::min(rx, ry);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float qx = (x + 0.5f - centre.x) / rx, qy = (y + 0.5f - centre.y) / ry;
            // Exact for circles; for a flattened ellipse it is an approximation measured in terms
            // of the smaller radius.
            const float d = (std::sqrt(qx * qx + qy * qy) - 1.f) * scale; // pixels outside the edge
            // The soft fade lies inside the edge, so softening does not enlarge the shape. With a
            // radius of 10 and soft = 4, a pixel 8 from the centre has d = -2 and half coverage,
            // and full coverage starts at 6. If soft exceeds the smaller radius, even the centre
            // stays partly transparent.
            const float cover = soft > 0.f ? clamp01(-d / soft) : clamp01(0.5f - d);
            if (cover > 0.f) c.blend(x, y, withAlpha(colour, cover));
        }
}

// A jagged path from a to b: the straight line bent by random offsets across it, `steps` pieces.
std::vector<P> jagged(P a, P b, int steps, float amplitude, Noise& noise)
{
    std::vector<P> points{a};
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The floor keeps the division for the normal defined when a and b coincide.
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 1e-3f);
    const float nx = -dy / length, ny = dx / length;
    for (int i = 1; i < steps; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // The sine factor tapers the offset towards both ends and leaves the full amplitude to the
        // middle, so the path runs into its fixed end points without a sudden kick.
        const float off = noise.range(-amplitude, amplitude) * std::sin(t * kPi);
        points.push_back({a.x + dx * t + nx * off, a.y + dy * t + ny * off});
    }
    // The exact end point is added without an offset, so the result has steps + 1 points: 9 pieces
    // give 10.
    points.push_back(b);
    return points;
}

// A glowing electric line: a wide faint glow, the coloured body and a white core.
void glowingPath(Canvas& c, const std::vector<P>& points, float width, const Rgba& colour)
{
    // Widest first, so the narrower passes stay on top. A width of 2.2 gives strokes of 6.6, 3.52
    // and 1.32 pixels; the floor of one pixel keeps the white core from thinning out on small
    // widths.
    polyline(c, points, width * 3.f, withAlpha(colour, 0.25f));
    polyline(c, points, width * 1.6f, withAlpha(colour, 0.8f));
    polyline(c, points, std::max(1.f, width * 0.6f), Rgba{1.f, 1.f, 1.f, 0.95f});
}

// Dividing by count - 1 lets the last picture reach exactly 1: index 2 of 5 gives 0.5, index 4
// gives 1. A run of one picture stays at 0 and shows the start of the effect.
float phase(int index, int count)
{
    return count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.f;
}

// ---- The kinds

void splash(Canvas& c, const Rgba& colour, int index, int count)
{
    const float t = phase(index, count);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const P centre{w * 0.5f, h * 0.5f};
    const float size = std::min(w, h) * 0.5f;
    const float fade = 1.f - t;
    // Dust that spreads and settles.
    Noise dust(7);
    for (int i = 0; i < 7; ++i)
    {
        // Angle, distance and radius are drawn in the same order in each picture from the same
        // seed, so a puff keeps its direction and relative size while t pushes it outwards.
        const float angle = dust.range(0.f, 2.f * kPi);
        const float dist = size * (0.15f + 0.5f * t) * dust.range(0.5f, 1.f);
        const float r = size * (0.2f + 0.25f * t) * dust.range(0.7f, 1.f);
        disc(c, {centre.x + std::cos(angle) * dist, centre.y + std::sin(angle) * dist * 0.7f}, r, r * 0.8f,
             Rgba{0.5f, 0.46f, 0.4f, 0.7f * fade}, r * 0.6f);
    }
    // The flash: bright and small at first, gone by the middle of the run.
    const float flash = clamp01(1.f - t * 1.4f);
    // flash reaches zero at t = 1 / 1.4, about 0.71; from there both discs are skipped.
    if (flash > 0.f)
    {
        disc(c, centre, size * (0.35f + 0.3f * t), size * (0.3f + 0.25f * t), withAlpha(colour, flash),
             size * 0.2f);
        disc(c, centre, size * 0.22f, size * 0.18f, Rgba{1.f, 0.97f, 0.8f, flash}, size * 0.1f);
    }
    // Sparks flying out.
    Noise sparks(11);
    for (int i = 0; i < 9; ++i)
    {
        const float angle = sparks.range(0.f, 2.f * kPi);
        const float speed = sparks.range(0.55f, 1.f);
        // The streak shortens as fade drops, and the extra pixel keeps it from shrinking to a
        // point at t = 1. Scaling by speed spreads the sparks into a ragged ring.
        const float inner = size * (0.1f + 0.75f * t) * speed, outer = inner + size * 0.18f * fade + 1.f;
        const P a{centre.x + std::cos(angle) * inner, centre.y + std::sin(angle) * inner};
        const P b{centre.x + std::cos(angle) * outer, centre.y + std::sin(angle) * outer};
        line(c, a, b, 2.f, mixed(Rgba{1.f, 0.95f, 0.6f, 1.f}, colour, t));
    }
}

// A fireball that swells, turns to smoke and leaves falling debris (shells, mines and bombs).
void explosion(Canvas& c, const Rgba& colour, int index, int count)
{
    const float t = phase(index, count);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const P centre{w * 0.5f, h * 0.55f};
    const float size = std::min(w, h) * 0.5f;
    const float fade = 1.f - t;
    // Smoke: grey puffs that grow and rise, thinning out at the end.
    Noise smoke(5);
    for (int i = 0; i < 8; ++i)
    {
        const float angle = smoke.range(0.f, 2.f * kPi);
        const float dist = size * (0.2f + 0.45f * t) * smoke.range(0.5f, 1.f);
        const float r = size * (0.22f + 0.3f * t) * smoke.range(0.7f, 1.f);
        // The smoke's alpha is the product of a ramp that is complete at t = 1/3 and the overall
        // fade. It starts at 0, so the first picture is pure fire, peaks at 0.75 * 2/3 = 0.5 and
        // returns to 0 at the end. The last term of y lifts the puffs as t grows.
        disc(c,
             {centre.x + std::cos(angle) * dist, centre.y + std::sin(angle) * dist * 0.8f - size * 0.35f * t},
             r, r * 0.85f, Rgba{0.32f, 0.3f, 0.3f, 0.75f * clamp01(t * 3.f) * fade}, r * 0.5f);
    }
    // The fireball: the colour around a white-yellow core, biggest a third of the way in, gone at the end.
    const float ball = clamp01(1.f - std::fabs(t - 0.3f) * 1.6f);
    // ball is 0.52 at t = 0, 1 at t = 0.3 and 0 from t = 0.925 on.
    if (ball > 0.f)
    {
        // The radius stops growing at t = 0.5, at 0.675 of size; after that the fireball just
        // fades. The pale core has its own factor and is gone by the same moment.
        const float r = size * (0.45f + 0.45f * std::min(t, 0.5f));
        disc(c, centre, r, r * 0.9f, withAlpha(colour, ball), r * 0.3f);
        disc(c, centre, r * 0.6f, r * 0.55f, Rgba{1.f, 0.75f, 0.2f, ball}, r * 0.2f);
        disc(c, centre, r * 0.3f, r * 0.28f, Rgba{1.f, 0.97f, 0.8f, ball * clamp01(1.f - t * 2.f)}, r * 0.1f);
    }
    // Debris thrown out and falling back.
    Noise debris(13);
    for (int i = 0; i < 10; ++i)
    {
        // Angles from -pi to 0 have a sine of zero or less, and y grows downwards, so the pieces
        // start upwards or sideways. The t * t term pulls them back: a piece thrown straight up at
        // full speed is near its highest point at t = 0.55 and at t = 1 only 0.1 of size above its
        // start.
        const float angle = debris.range(-kPi, 0.f);
        const float speed = debris.range(0.5f, 1.f) * size;
        const P at{centre.x + std::cos(angle) * speed * t * 1.2f,
                   centre.y + std::sin(angle) * speed * t * 1.2f + size * 1.1f * t * t};
        disc(c, at, 2.f, 2.f, Rgba{0.2f, 0.16f, 0.12f, fade}, 0.5f);
    }
}

// A puff of dust where a unit falls: low, wide, rising a little and fading, with a few motes.
void dust(Canvas& c, const Rgba& colour, int index, int count)
{
    const float t = phase(index, count);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const P foot{w * 0.5f, h * 0.8f};
    // Taking 1.6 times the height into account keeps the cloud from outgrowing a wide, low
    // picture.
    const float size = std::min(w, h * 1.6f) * 0.5f;
    const float fade = 1.f - t;
    Noise puffs(3);
    for (int i = 0; i < 9; ++i)
    {
        const float side = puffs.range(-1.f, 1.f);
        const float r = size * (0.18f + 0.22f * t) * puffs.range(0.7f, 1.f);
        const P at{foot.x + side * size * (0.3f + 0.5f * t),
                   foot.y - size * (0.1f + 0.35f * t) * puffs.range(0.3f, 1.f)};
        // Opacity starts at 0.4 of its strength and the ramp is complete at t = 0.15, while fade
        // already runs; the puff therefore appears quickly and thins out over the rest.
        disc(c, at, r, r * 0.7f, withAlpha(colour, 0.95f * fade * clamp01(0.4f + t * 4.f)), r * 0.4f);
    }
    Noise motes(17);
    for (int i = 0; i < 6; ++i)
    {
        const P at{foot.x + motes.range(-1.f, 1.f) * size * 0.8f,
                   foot.y - motes.range(0.2f, 1.f) * size * (0.3f + t)};
        disc(c, at, 1.5f, 1.5f, Rgba{0.3f, 0.26f, 0.2f, fade}, 0.5f);
    }
}

void bolt(Canvas& c, const Rgba& colour, int index)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // The seed depends on index, so a picture can be redrawn on its own and still come out the
    // same, without drawing the earlier ones.
    Noise noise(101 + static_cast<uint32_t>(index) * 17);
    const std::vector<P> main = jagged({1.f, h * 0.5f}, {w - 1.f, h * 0.5f}, 9, h * 0.32f, noise);
    // A branch or two off the main path.
    for (int b = 0; b < 2; ++b)
    {
        // Gives a point from 2 to 6 of the 10 on the main path. The cap in the next line keeps a
        // branch off the end point should the path get fewer pieces.
        const size_t from = 2 + static_cast<size_t>(noise.next() * 5.f);
        const P start = main[std::min(from, main.size() - 2)];
        const P end{start.x + noise.range(w * 0.12f, w * 0.25f), start.y + noise.range(-h * 0.4f, h * 0.4f)};
        glowingPath(c, jagged(start, end, 4, h * 0.12f, noise), 1.2f, colour);
    }
    // Drawn after the branches so that its white core covers the places where they start.
    glowingPath(c, main, 2.2f, colour);
}

void crackle(Canvas& c, const Rgba& colour, int index)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const P centre{w * 0.5f, h * 0.5f};
    disc(c, centre, w * 0.42f, h * 0.42f, withAlpha(colour, 0.18f), std::min(w, h) * 0.3f);
    Noise noise(31 + static_cast<uint32_t>(index) * 13);
    for (int i = 0; i < 4; ++i)
    {
        const float a0 = noise.range(0.f, 2.f * kPi);
        // The arc ends 0.8 to 1.8 radians further round than it starts. Both radii stay below half
        // the picture, so the end points lie inside it.
        const float a1 = a0 + noise.range(0.8f, 1.8f);
        const float r0 = noise.range(0.2f, 0.45f), r1 = noise.range(0.25f, 0.48f);
        const P from{centre.x + std::cos(a0) * w * r0, centre.y + std::sin(a0) * h * r0};
        const P to{centre.x + std::cos(a1) * w * r1, centre.y + std::sin(a1) * h * r1};
        glowingPath(c, jagged(from, to, 5, std::min(w, h) * 0.1f, noise), 1.f, colour);
    }
}

void flames(Canvas& c, const Rgba& colour, int index)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Noise noise(57 + static_cast<uint32_t>(index) * 29);
    const Rgba outer = colour;
    const Rgba middle = mixed(colour, Rgba{1.f, 0.85f, 0.2f, colour.a}, 0.6f);
    const Rgba core{1.f, 0.97f, 0.75f, 0.95f};
    // Tongues from the bottom edge, of like height across the picture (a burning unit stands in front of the
    // middle ones, so those at the sides must rise as high); each flickers in height and sways.
    const int tongues = 6;
    // Layers form the outer loop so that the brighter inner tones lie over the neighbouring
    // tongues too. Each layer takes fresh random values, so the inner tongues do not copy the
    // outer ones exactly; shrink is 1, 0.72 and 0.44.
    for (int layer = 0; layer < 3; ++layer)
    {
        const Rgba tone = layer == 0 ? outer : (layer == 1 ? middle : core);
        const float shrink = 1.f - 0.28f * static_cast<float>(layer);
        for (int i = 0; i < tongues; ++i)
        {
            const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(tongues);
            // The outermost tongues (u about 0.08 and 0.92) keep 0.79 of the full height before
            // the random factor.
            const float tall = (1.f - std::fabs(u - 0.5f) * 0.5f) * noise.range(0.7f, 1.f) * shrink;
            const float base = h - 2.f;
            const float top = base - h * 0.95f * tall;
            const float x = w * (0.1f + 0.8f * u);
            const float sway = noise.range(-w * 0.06f, w * 0.06f);
            const float width = w * 0.16f * shrink;
            // A tongue: discs that narrow towards the top.
            for (int k = 0; k <= 8; ++k)
            {
                const float s = static_cast<float>(k) / 8.f;
                const float y = base - (base - top) * s;
                const float r = width * (1.f - s * 0.85f);
                // Squaring s leaves the foot in place and bends mostly the tip. The discs shrink
                // to 15 % of the width at the top and overlap, which closes the tongue into one
                // shape.
                disc(c, {x + sway * s * s, y}, r, r, withAlpha(tone, 0.9f), r * 0.5f);
            }
        }
    }
}

void heal(Canvas& c, const Rgba& colour, int index, int count)
{
    const float t = phase(index, count);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const P centre{w * 0.5f, h * 0.55f};
    // Swells in the first third, then breathes.
    const float grow = t < 0.3f ? 0.55f + 1.5f * t : 1.f - 0.06f * std::sin((t - 0.3f) * 4.f * kPi);
    // grow climbs from 0.55 to 1 at t = 0.3, where the sine starts from zero, so the two parts
    // meet without a jump. Afterwards the size swings by 6 % either way.
    const float arm = std::min(w, h) * 0.3f * grow, thick = std::min(w, h) * 0.11f * grow;
    disc(c, centre, arm * 1.35f, arm * 1.35f, withAlpha(colour, 0.25f), arm * 0.6f);
    const Rgba edge{1.f, 1.f, 1.f, 0.95f};
    // Both white bars come before both coloured ones. Finishing one bar at a time would lay the
    // second bar's white rim across the first bar. The 3 extra pixels of width leave a rim of 1.5
    // on each side.
    line(c, {centre.x - arm, centre.y}, {centre.x + arm, centre.y}, thick * 2.f + 3.f, edge);
    line(c, {centre.x, centre.y - arm}, {centre.x, centre.y + arm}, thick * 2.f + 3.f, edge);
    line(c, {centre.x - arm, centre.y}, {centre.x + arm, centre.y}, thick * 2.f, opaque(colour));
    line(c, {centre.x, centre.y - arm}, {centre.x, centre.y + arm}, thick * 2.f, opaque(colour));
    // Sparkles rising beside it.
    Noise noise(5);
    for (int i = 0; i < 5; ++i)
    {
        const float x = noise.range(w * 0.1f, w * 0.9f);
        const float y0 = noise.range(h * 0.6f, h * 0.95f);
        // The random part gives a sparkle its own starting phase; fmod sends it back to its start
        // height once it has risen half the picture, so some are under way in each picture.
        const float y = y0 - h * 0.5f * std::fmod(t + noise.next(), 1.f);
        const float r = std::min(w, h) * 0.035f;
        disc(c, {x, y}, r, r, Rgba{1.f, 1.f, 1.f, 0.85f * (1.f - t * 0.5f)}, r * 0.5f);
    }
}

// Takes no index, and the crack uses a constant seed, so repeated pictures of a run are identical.
void iceBlock(Canvas& c, const Rgba& colour)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Rgba body = opaque(colour);
    // The alpha is fixed here, so whatever transparency the given colour had is dropped.
    body.a = 0.55f;
    // The block: a slightly leaning box, lighter at the top face.
    const std::vector<P> front{
        {w * 0.12f, h * 0.3f}, {w * 0.88f, h * 0.3f}, {w * 0.92f, h * 0.97f}, {w * 0.08f, h * 0.97f}};
    const std::vector<P> top{
        {w * 0.12f, h * 0.3f}, {w * 0.3f, h * 0.06f}, {w * 0.95f, h * 0.06f}, {w * 0.88f, h * 0.3f}};
    for (const auto* face : {&front, &top})
    {
        const bool isTop = face == &top;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
            {
                const P p{x + 0.5f, y + 0.5f};
                bool inside = false;
                const auto& poly = *face;
                // Even-odd test: a pixel is inside when a ray from it crosses the outline an odd
                // number of times. The comparison of the two y values skips horizontal edges,
                // which would divide by zero, and assigns a pixel on the shared edge to one face,
                // so the translucent fills do not overlap there.
                for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
                    if ((poly[j].y > p.y) != (poly[i].y > p.y) &&
                        p.x <
                            (poly[i].x - poly[j].x) * (p.y - poly[j].y) / (poly[i].y - poly[j].y) + poly[j].x)
                        inside = !inside;
                if (inside) c.blend(x, y, isTop ? mixed(body, Rgba{1.f, 1.f, 1.f, 0.7f}, 0.5f) : body);
            }
        for (size_t i = 0, j = face->size() - 1; i < face->size(); j = i++)
            line(c, (*face)[j], (*face)[i], 1.5f, Rgba{1.f, 1.f, 1.f, 0.85f});
    }
    // Light streaks and a crack.
    line(c, {w * 0.22f, h * 0.42f}, {w * 0.36f, h * 0.62f}, 2.f, Rgba{1.f, 1.f, 1.f, 0.7f});
    line(c, {w * 0.26f, h * 0.7f}, {w * 0.32f, h * 0.79f}, 1.5f, Rgba{1.f, 1.f, 1.f, 0.6f});
    Noise noise(3);
    polyline(c, jagged({w * 0.62f, h * 0.32f}, {w * 0.74f, h * 0.9f}, 5, w * 0.06f, noise), 1.f,
             Rgba{0.85f, 0.95f, 1.f, 0.8f});
}

void icePatch(Canvas& c, const Rgba& colour, int index)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Noise noise(71 + static_cast<uint32_t>(index) * 37);
    const P centre{w * 0.5f, h * 0.5f};
    // Overlapping frosty blobs, flattened like the ground they lie on.
    for (int i = 0; i < 6; ++i)
    {
        // ry follows the picture's proportions: at 128 x 64 an rx of 32 with a factor of 0.9 gives
        // 14.4. Offsets and radii together reach at most 0.48 of the width and 0.45 of the height
        // from the centre, so the blobs are not cut off at the border.
        const float rx = w * noise.range(0.18f, 0.3f), ry = rx * (h / w) * noise.range(0.8f, 1.f);
        const P p{centre.x + noise.range(-w * 0.18f, w * 0.18f),
                  centre.y + noise.range(-h * 0.15f, h * 0.15f)};
        disc(c, p, rx, ry, withAlpha(colour, 0.7f), rx * 0.35f);
    }
    disc(c, centre, w * 0.22f, h * 0.2f, Rgba{0.92f, 0.97f, 1.f, 0.55f}, w * 0.1f);
    // Crystals: little flattened stars.
    for (int i = 0; i < 4; ++i)
    {
        const P p{centre.x + noise.range(-w * 0.25f, w * 0.25f), centre.y + noise.range(-h * 0.2f, h * 0.2f)};
        const float r = w * noise.range(0.05f, 0.09f);
        for (int k = 0; k < 3; ++k)
        {
            // Three strokes through the centre, 60 degrees apart, make a six-pointed star; halving
            // the y part lays it flat on the ground.
            const float a = kPi * static_cast<float>(k) / 3.f;
            line(c, {p.x - std::cos(a) * r, p.y - std::sin(a) * r * 0.5f},
                 {p.x + std::cos(a) * r, p.y + std::sin(a) * r * 0.5f}, 1.f, Rgba{1.f, 1.f, 1.f, 0.9f});
        }
    }
}

void frost(Canvas& c, const Rgba& colour)
{
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            c.blend(x, y, withAlpha(colour, 0.5f));
    Noise noise(13);
    for (int i = 0; i < 10; ++i)
    {
        const P p{noise.range(0.f, w), noise.range(0.f, h)};
        const float r = std::min(w, h) * noise.range(0.06f, 0.14f);
        for (int k = 0; k < 3; ++k)
        {
            // The random turn is drawn per stroke, which makes the crystals irregular. Centres may
            // lie right at the border, where line clips them.
            const float a = kPi * static_cast<float>(k) / 3.f + noise.range(0.f, 0.3f);
            line(c, {p.x - std::cos(a) * r, p.y - std::sin(a) * r},
                 {p.x + std::cos(a) * r, p.y + std::sin(a) * r}, 1.f, Rgba{1.f, 1.f, 1.f, 0.8f});
        }
    }
}

} // namespace

// Compares exactly, including case. This list, the text in effectKinds and the chain in drawEffect
// have to be changed together: a name accepted here but absent from the chain would draw nothing
// and report nothing.
bool isEffectKind(const std::string& kind)
{
    for (const char* k : {"splash", "explosion", "dust", "bolt", "crackle", "flames", "heal", "iceblock",
                          "icepatch", "frost"})
        if (kind == k) return true;
    return false;
}

const char* effectKinds()
{
    return "splash, explosion, dust, bolt, crackle, flames, heal, iceblock, icepatch, frost";
}

// An unknown kind leaves the canvas as it was. index should run from 0 to count - 1, or the phase
// leaves 0..1; iceblock and frost ignore both values.
void drawEffect(Canvas& canvas, const std::string& kind, const Rgba& colour, int index, int count)
{
    if (kind == "splash")
        splash(canvas, colour, index, count);
    else if (kind == "explosion")
        explosion(canvas, colour, index, count);
    else if (kind == "dust")
        dust(canvas, colour, index, count);
    else if (kind == "bolt")
        bolt(canvas, colour, index);
    else if (kind == "crackle")
        crackle(canvas, colour, index);
    else if (kind == "flames")
        flames(canvas, colour, index);
    else if (kind == "heal")
        heal(canvas, colour, index, count);
    else if (kind == "iceblock")
        iceBlock(canvas, colour);
    else if (kind == "icepatch")
        icePatch(canvas, colour, index);
    else if (kind == "frost")
        frost(canvas, colour);
}

} // namespace artgen
