/*
 * Paints background pictures from XML: paintLevel draws a level's ground with its routes, tower
 * places and marks under objects, and paintCampaign draws a map with a road through its locations.
 * Both parse with pugixml and return false with an error text before touching the canvas if the
 * input is unusable. A Painter then turns level coordinates into picture coordinates and runs a
 * colour function over the affected pixels. Later shapes cover earlier ones, so the order of the
 * calls is the stacking order. Noise is a hash of the position, so the same XML gives the same
 * picture.
 */
#include "LevelArt.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace artgen
{

namespace
{

struct P
{
    float x = 0.f, y = 0.f;
};

P operator-(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}
P operator+(P a, P b)
{
    return {a.x + b.x, a.y + b.y};
}
P operator*(P a, float k)
{
    return {a.x * k, a.y * k};
}
float dotp(P a, P b)
{
    return a.x * b.x + a.y * b.y;
}
float length(P a)
{
    return std::sqrt(dotp(a, a));
}

using Line = std::vector<P>;

// Distance from p to the polyline, and how far along it (in pixels) the nearest point lies.
float lineDistance(const Line& line, P p, float* along = nullptr)
{
    // With fewer than two points the loop does not run and the huge start value is returned, which
    // cover turns into zero, so such a line paints nothing.
    float best = 1e9f, bestAlong = 0.f, run = 0.f;
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const P a = line[i], ab = line[i + 1] - a;
        // The floor avoids dividing by zero when two neighbouring points coincide.
        const float l2 = std::max(dotp(ab, ab), 1e-6f);
        const float t = std::clamp(dotp(p - a, ab) / l2, 0.f, 1.f);
        const float d = length(p - (a + ab * t));
        if (d < best)
        {
            best = d;
            // Length of the finished segments plus the part of this one. For (0,0), (10,0),
            // (10,10) and p = (12,4) the second segment wins with distance 2, and along becomes 10
            // + 4 = 14.
            bestAlong = run + t * std::sqrt(l2);
        }
        run += std::sqrt(l2);
    }
    if (along) *along = bestAlong;
    return best;
}

// Smooth value noise in 0..1 (deterministic).
float hashNoise(int x, int y, unsigned seed)
{
    unsigned h =
        static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u + seed * 2246822519u;
    // Unsigned arithmetic wraps by definition, so negative coordinates and large products are fine
    // here. The low 16 bits are divided by 65535, so both 0 and 1 can occur.
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}

float valueNoise(float x, float y, float cell, unsigned seed)
{
    const float fx = x / cell, fy = y / cell;
    // floor instead of a plain cast keeps the fraction in 0..1 for negative coordinates as well.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // Smoothstep weights have zero slope at the cell borders, which hides the grid. With cell =
    // 140 and x = 35, tx is 0.25 and sx about 0.16.
    const float sx = tx * tx * (3.f - 2.f * tx), sy = ty * ty * (3.f - 2.f * ty);
    const float a = hashNoise(ix, iy, seed), b = hashNoise(ix + 1, iy, seed);
    const float c = hashNoise(ix, iy + 1, seed), d = hashNoise(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) * (1.f - sy) + (c + (d - c) * sx) * sy;
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba withAlpha(Rgba c, float a)
{
    c.a *= std::clamp(a, 0.f, 1.f);
    return c;
}

// Coverage of "distance <= radius" with a one-pixel soft edge.
float cover(float d, float radius)
{
    // For a radius of 22, a distance of 21.5 or less gives 1, 22 gives 0.5 and 22.5 or more gives
    // 0.
    return std::clamp(radius - d + 0.5f, 0.f, 1.f);
}

// Holds a reference, so the canvas must outlive the painter, and the height used for flipping is
// taken once at construction. Apart from toPixel, the public methods expect picture space with y
// down.
class Painter
{
public:
    explicit Painter(Canvas& c) : _c(c), _h(static_cast<float>(c.height())) {}

    // Level point (y up) to picture pixel centre space (y down).
    P toPixel(P level) const { return {level.x, _h - level.y}; }

    // Calls paint(p) for every pixel whose centre lies within the box (picture space), blending its answer.
    void region(float x0, float y0, float x1, float y1, const std::function<Rgba(P)>& paint)
    {
        // The clipping lets shapes reach beyond the picture; a box entirely outside gives empty
        // loops.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(_c.width() - 1, static_cast<int>(std::ceil(x1)));
        const int iy1 = std::min(_c.height() - 1, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x)
            {
                const Rgba c = paint({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
                // A paint function leaves a pixel alone by answering alpha 0, as Rgba{} does.
                if (c.a > 0.f) _c.blend(x, y, c);
            }
    }

    void all(const std::function<Rgba(P)>& paint)
    {
        region(0.f, 0.f, static_cast<float>(_c.width()), _h, paint);
    }

    // A band of half width `half` along the line (picture space).
    void band(const Line& line, float half, const Rgba& colour)
    {
        // Distance is taken to the whole line at once, so a pixel is blended a single time per
        // band and translucent colours show no seams at the bends.
        box(line, half, [&](P p) { return withAlpha(colour, cover(lineDistance(line, p), half)); });
    }

    void dashed(const Line& line, float half, float dash, float gap, const Rgba& colour)
    {
        box(line, half,
            [&](P p)
            {
                float along = 0.f;
                const float d = lineDistance(line, p, &along);
                // The pattern is measured along the entire line, so it runs on round corners. With
                // dash 18 and gap 12, along = 40 leaves 10 and is painted, while 50 leaves 20 and
                // falls into the gap.
                if (std::fmod(along, dash + gap) > dash) return Rgba{};
                return withAlpha(colour, cover(d, half));
            });
    }

    void ellipse(P c, float rx, float ry, const Rgba& colour)
    {
        region(c.x - rx - 2.f, c.y - ry - 2.f, c.x + rx + 2.f, c.y + ry + 2.f,
               [&](P p)
               {
                   const P q{(p.x - c.x) / rx, (p.y - c.y) / ry};
                   // An approximate distance to the edge, scaled by the smaller radius. Both radii
                   // are divisors and must not be zero.
                   const float d = (length(q) - 1.f) * std::min(rx, ry);
                   return withAlpha(colour, cover(d, 0.f));
               });
    }

    // An ellipse outline of the given width.
    void ellipseRim(P c, float rx, float ry, float width, const Rgba& colour)
    {
        region(c.x - rx - 2.f, c.y - ry - 2.f, c.x + rx + 2.f, c.y + ry + 2.f,
               [&](P p)
               {
                   const P q{(p.x - c.x) / rx, (p.y - c.y) / ry};
                   // Because of that scaling the rim widens towards the ends of the longer axis:
                   // with radii 30 and 16, a width of 1.2 becomes 2.25 at the left and right.
                   const float d = std::fabs((length(q) - 1.f) * std::min(rx, ry)) - width * 0.5f;
                   return withAlpha(colour, cover(d, 0.f));
               });
    }

    // A chevron at p pointing along dir (unit vector), arms of `size`.
    void chevron(P at, P dir, float size, float half, const Rgba& colour)
    {
        const P n{-dir.y, dir.x};
        // The arms trail back at 45 degrees: at (100, 50) with direction (1, 0) and size 9 they
        // end at (91, 59) and (91, 41). A direction that is not of unit length would stretch them.
        const Line arms = {at - dir * size + n * size, at, at - dir * size - n * size};
        band(arms, half, colour);
    }

private:
    void box(const Line& line, float half, const std::function<Rgba(P)>& paint)
    {
        // An empty line leaves the limits inverted, so region finds no pixels. The limits still
        // fit an int when region converts them.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (P p : line)
        {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        region(x0 - half - 2.f, y0 - half - 2.f, x1 + half + 2.f, y1 + half + 2.f, paint);
    }

    Canvas& _c;
    float _h;
};

// Palette shared by both pictures. Only kShadow is translucent by itself; the others are opaque
// and go through withAlpha where the ground should show through.
const Rgba kGrass{0.40f, 0.60f, 0.30f, 1.f};
const Rgba kGrassDark{0.30f, 0.50f, 0.24f, 1.f};
const Rgba kGrassLight{0.50f, 0.68f, 0.34f, 1.f};
const Rgba kEarth{0.70f, 0.56f, 0.36f, 1.f};
const Rgba kEarthEdge{0.48f, 0.36f, 0.22f, 1.f};
const Rgba kWater{0.22f, 0.48f, 0.78f, 1.f};
const Rgba kWaterDeep{0.16f, 0.38f, 0.68f, 1.f};
const Rgba kSand{0.86f, 0.78f, 0.55f, 1.f};
const Rgba kStone{0.66f, 0.65f, 0.60f, 1.f};
const Rgba kStoneDark{0.42f, 0.41f, 0.38f, 1.f};
const Rgba kShadow{0.f, 0.f, 0.f, 0.28f};
const Rgba kPlank{0.56f, 0.38f, 0.20f, 1.f};

// Fills the picture with opaque colour, hiding whatever the canvas held, so it has to come first.
void ground(Painter& pt)
{
    pt.all(
        [&](P p)
        {
            const float broad = valueNoise(p.x, p.y, 140.f, 1u);
            const float fine = valueNoise(p.x, p.y, 18.f, 2u);
            // The broad noise moves the tone between 0.25 and 0.75 of the way from dark to light,
            // so neither extreme is reached; the finer noise then darkens small patches. Separate
            // seeds keep the patterns independent.
            Rgba c = mix(kGrassDark, kGrassLight, 0.25f + 0.5f * broad);
            c = mix(c, kGrassDark, 0.25f * fine);
            // Tufts: a few darker specks.
            if (hashNoise(static_cast<int>(p.x), static_cast<int>(p.y), 3u) > 0.985f)
                c = mix(c, kGrassDark, 0.7f);
            return c;
        });
}

// A lane missing from the XML gives an empty line, because pugixml's null nodes have no children;
// a missing coordinate reads as 0. The points come out in picture space.
Line readLine(const pugi::xml_node& lane, const Painter& pt)
{
    Line out;
    for (pugi::xml_node q = lane.child("p"); q; q = q.next_sibling("p"))
        out.push_back(pt.toPixel({q.attribute("x").as_float(), q.attribute("y").as_float()}));
    return out;
}

P unit(P v)
{
    const float l = length(v);
    // A vector of no length has no direction; the answer is then (1, 0) instead of a division by
    // zero.
    return l > 1e-6f ? v * (1.f / l) : P{1.f, 0.f};
}

// Points every `step` pixels along the line with the direction there (skipping the first `from` pixels).
template <class F> void walk(const Line& line, float from, float step, F&& at)
{
    // next carries over from segment to segment, so the spacing also holds across corners: from =
    // 60 and step = 120 on a line of 200 pixels give marks at 60 and 180. step must be positive,
    // or the inner loop would not end.
    float next = from, run = 0.f;
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const P a = line[i], d = line[i + 1] - a;
        const float l = length(d);
        while (next <= run + l)
        {
            at(a + d * ((next - run) / std::max(l, 1e-6f)), unit(d));
            next += step;
        }
        run += l;
    }
}

void route(Painter& pt, const pugi::xml_node& r, int width, int height)
{
    const Line main = readLine(r.child("main"), pt);
    const Line left = readLine(r.child("left"), pt);
    const Line right = readLine(r.child("right"), pt);
    // Without two points there is neither a direction nor a length to draw.
    if (main.size() < 2) return;
    float half = 22.f;
    // The road is as wide as the lanes' first points are apart, plus 12 pixels on either side and
    // at least 14 from the middle: lanes 40 apart give 32. If one lane is missing, 22 is used.
    if (!left.empty() && !right.empty())
        half = std::max(14.f, length(left.front() - right.front()) * 0.5f + 12.f);
    const std::string type = r.attribute("type").as_string("earth");
    const bool heroOnly = std::string(r.attribute("onlyforhero").as_string("")) == "yes";
    const bool inside = true;
    (void)inside;
    if (type == "sky")
    {
        // A flight path: dashed lanes and arrows, the ground left as it is.
        const Rgba lane{0.95f, 0.92f, 1.f, 0.55f};
        pt.dashed(main, 2.2f, 18.f, 12.f, Rgba{0.75f, 0.55f, 0.95f, 0.85f});
        if (!left.empty()) pt.dashed(left, 1.3f, 10.f, 12.f, lane);
        if (!right.empty()) pt.dashed(right, 1.3f, 10.f, 12.f, lane);
        walk(main, 60.f, 120.f,
             [&](P p, P d) {
                 pt.chevron(p, d, 9.f, 2.2f, Rgba{0.75f, 0.55f, 0.95f, 0.9f});
             });
        return;
    }
    if (type == "sea")
    {
        // Bands go from wide to narrow, each leaving a rim of the one before: 7 pixels of sand
        // remain as the bank.
        pt.band(main, half + 7.f, kSand);
        pt.band(main, half, kWater);
        pt.band(main, half * 0.55f, withAlpha(kWaterDeep, 0.8f));
        const Rgba ripple{0.85f, 0.93f, 1.f, 0.45f};
        if (!left.empty()) pt.dashed(left, 1.2f, 14.f, 22.f, ripple);
        if (!right.empty()) pt.dashed(right, 1.2f, 14.f, 22.f, ripple);
        walk(main, 50.f, 110.f, [&](P p, P d) { pt.chevron(p, d, 8.f, 1.8f, Rgba{0.9f, 0.96f, 1.f, 0.6f}); });
        return;
    }
    // Reached after the sky and sea branches have returned, so those types look the same whether
    // or not the route is for the hero.
    if (heroOnly)
    {
        // A narrow footbridge of planks.
        const float w = std::max(10.f, half * 0.6f);
        pt.band(main, w + 3.f, kShadow);
        pt.band(main, w, kPlank);
        walk(main, 4.f, 9.f,
             [&](P p, P d)
             {
                 const P n{-d.y, d.x};
                 // A thin seam across the full width, along the normal of the walking direction,
                 // repeated every 9 pixels.
                 pt.band({p + n * w, p - n * w}, 0.9f, Rgba{0.32f, 0.2f, 0.1f, 0.8f});
             });
        return;
    }
    pt.band(main, half + 5.f, withAlpha(kEarthEdge, 0.45f));
    pt.band(main, half + 2.f, kEarthEdge);
    pt.band(main, half, kEarth);
    const Rgba rut{0.52f, 0.40f, 0.25f, 0.55f};
    if (!left.empty()) pt.band(left, 2.f, rut);
    if (!right.empty()) pt.band(right, 2.f, rut);
    walk(main, 60.f, 130.f, [&](P p, P d) { pt.chevron(p, d, 8.f, 2.f, Rgba{0.95f, 0.88f, 0.7f, 0.7f}); });

    // Where the road leaves the picture at its end, a red and white barrier across it: the creeps' goal.
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    // The inset of 24 pixels moves the barrier in from the border to where it can be seen.
    auto in = [&](P p) { return p.x >= 24.f && p.y >= 24.f && p.x <= W - 24.f && p.y <= H - 24.f; };
    // Goes backwards from the end of the road to the last segment that starts inside the inset. If
    // none does, no barrier is drawn.
    for (size_t i = main.size() - 1; i > 0; --i)
    {
        const P a = main[i - 1], b = main[i];
        if (!in(a)) continue;
        // The last point of segment a..b still inside, found by halving.
        float lo = 0.f, hi = 1.f;
        // lo stays inside because it starts at a, which is inside. The inset area is a rectangle,
        // so the segment can leave it once at most and halving finds that point: from x = 700 to
        // 900 in a picture 800 wide, lo tends to (776 - 700) / 200 = 0.38. A road that ends inside
        // pushes lo towards 1, which puts the barrier at its last point.
        for (int k = 0; k < 24; ++k)
        {
            const float m = (lo + hi) * 0.5f;
            (in(a + (b - a) * m) ? lo : hi) = m;
        }
        const P end = a + (b - a) * lo, d = unit(b - a), n{-d.y, d.x};
        // Six pieces from one road edge to the other, each a third of the half width; the lowest
        // bit of s alternates white and red, also for negative s.
        for (int s = -3; s < 3; ++s)
        {
            const P s0 = end + n * (half * static_cast<float>(s) / 3.f),
                    s1 = end + n * (half * static_cast<float>(s + 1) / 3.f);
            pt.band({s0, s1}, 4.f, (s & 1) ? Rgba{0.95f, 0.95f, 0.95f, 1.f} : Rgba{0.85f, 0.15f, 0.12f, 1.f});
        }
        break;
    }
}

// The larger dark ellipse under the smaller light one leaves a stone rim, and the shadow sits 4
// pixels lower.
void place(Painter& pt, P c, bool active)
{
    pt.ellipse(c + P{0.f, 4.f}, 54.f, 32.f, kShadow);
    if (active)
    {
        pt.ellipse(c, 52.f, 30.f, kStoneDark);
        pt.ellipse(c, 48.f, 27.f, kStone);
        // Flagstones: a few seams.
        pt.ellipseRim(c, 30.f, 16.f, 1.2f, withAlpha(kStoneDark, 0.6f));
    }
    else
    {
        // Rubble to dig away first.
        pt.ellipse(c, 50.f, 28.f, Rgba{0.45f, 0.36f, 0.26f, 1.f});
        for (int k = 0; k < 9; ++k)
        {
            // Stones are placed by formula, so rubble looks the same at each inactive place. Steps
            // of 2.4 radians scatter them around the centre, and the radii run 10, 22, 34, 16, 28
            // and then repeat.
            const float a = static_cast<float>(k) * 2.4f;
            const float r = 10.f + static_cast<float>((k * 7) % 5) * 6.f;
            pt.ellipse(c + P{std::cos(a) * r * 1.5f, std::sin(a) * r * 0.8f}, 7.f, 5.f, kStoneDark);
        }
    }
}

// Marks just the ground beneath an object and not the object itself; kind is the element's name in
// the XML. Names not listed here get a small plain shadow.
void decoration(Painter& pt, const std::string& kind, P c)
{
    if (kind == "base_point")
    {
        pt.ellipse(c, 40.f, 24.f, withAlpha(kEarthEdge, 0.7f));
        pt.ellipse(c, 34.f, 20.f, kEarth);
        pt.ellipseRim(c, 26.f, 15.f, 3.f, Rgba{0.3f, 0.75f, 0.35f, 0.9f});
    }
    else if (kind == "tree")
        pt.ellipse(c + P{6.f, -2.f}, 30.f, 11.f, kShadow);
    else if (kind == "rock")
        pt.ellipse(c + P{4.f, -2.f}, 28.f, 9.f, kShadow);
    else if (kind == "campfire")
    {
        pt.ellipse(c, 30.f, 14.f, Rgba{0.25f, 0.2f, 0.16f, 0.8f});
        pt.ellipse(c, 20.f, 9.f, Rgba{0.15f, 0.12f, 0.1f, 0.8f});
    }
    else
        pt.ellipse(c, 20.f, 7.f, kShadow);
}

// "XxY" or "X,Y".
bool parsePoint(const char* text, P& out)
{
    float x = 0.f, y = 0.f;
    // On text such as "12,30" the first pattern stops at the comma with one value read, and the
    // second starts over from the beginning. out is written only on success.
    if (std::sscanf(text, "%fx%f", &x, &y) == 2 || std::sscanf(text, "%f,%f", &x, &y) == 2)
    {
        out = {x, y};
        return true;
    }
    return false;
}

} // namespace

bool paintLevel(const std::string& xml, Canvas& out, std::string& error)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed)
    {
        error = std::string("not XML: ") + parsed.description();
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    // Checked before painting, so a document of another kind does not leave a half-drawn canvas.
    if (!root.child("routes"))
    {
        error = "no <routes> in the level";
        return false;
    }
    Painter pt(out);
    ground(pt);
    // Water first, then roads, bridges and flight paths over them.
    auto routesOf = [&](const char* kind, bool heroOnly)
    {
        // Goes through the whole route list on each call and draws the routes whose type and hero
        // flag both match, so stacking depends on the order of the calls below and not on the
        // order in the XML. A route without a type counts as earth.
        for (pugi::xml_node r = root.child("routes").child("route"); r; r = r.next_sibling("route"))
        {
            const std::string type = r.attribute("type").as_string("earth");
            const bool hero = std::string(r.attribute("onlyforhero").as_string("")) == "yes";
            if (type == kind && hero == heroOnly) route(pt, r, out.width(), out.height());
        }
    };
    routesOf("sea", false);
    routesOf("earth", false);
    routesOf("earth", true);
    // A place counts as active unless its attribute says "no", so a missing attribute means
    // active.
    for (pugi::xml_node p = root.child("towerplaces").child("place"); p; p = p.next_sibling("place"))
        place(pt, pt.toPixel({p.attribute("x").as_float(), p.attribute("y").as_float()}),
              std::string(p.attribute("active").as_string("yes")) != "no");
    // Decorations of the level (and of each difficulty, which may have their own). One that a level event
    // hides (the entry arrow at the first wave) leaves no mark on the ground once it is gone.
    std::set<std::string> hidden;
    // Collected before the decorations are drawn, since these are looked up by element name: a
    // target "mainlayer/objects/arrow" set to invisible puts "arrow" into the set.
    for (pugi::xml_node list = root.child("events").child("list"); list; list = list.next_sibling("list"))
        for (pugi::xml_node e = list.child("setproperty"); e; e = e.next_sibling("setproperty"))
        {
            const std::string target = e.attribute("target").as_string("");
            const std::string prefix = "mainlayer/objects/";
            if (std::string(e.attribute("property").as_string("")) == "visible" &&
                std::string(e.attribute("value").as_string("")) == "no" && target.rfind(prefix, 0) == 0)
                hidden.insert(target.substr(prefix.size()));
        }
    for (const char* holder : {"", "normal", "hard"})
    {
        // The empty holder stands for the root itself. A difficulty that the level does not have
        // gives a null node, and the loop over its decorations ends at once.
        const pugi::xml_node base = *holder ? root.child(holder) : root;
        for (pugi::xml_node d = base.child("decorations").first_child(); d; d = d.next_sibling())
            if (!hidden.count(d.name()))
                decoration(pt, d.name(),
                           pt.toPixel({d.attribute("x").as_float(), d.attribute("y").as_float()}));
    }
    for (pugi::xml_node u = root.child("units").child("unit"); u; u = u.next_sibling("unit"))
    {
        P at;
        // A unit without a readable position is skipped; falling through would paint its stone
        // base at the level's origin.
        if (!parsePoint(u.attribute("pos").as_string(""), at)) continue;
        const P c = pt.toPixel(at);
        pt.ellipse(c, 70.f, 40.f, withAlpha(kStoneDark, 0.8f));
        pt.ellipse(c, 64.f, 36.f, kStone);
    }
    // Flight paths come last so that they run over the tower places, decorations and unit bases as
    // well.
    routesOf("sky", false);
    routesOf("sky", true);
    return true;
}

bool paintCampaign(const std::string& xml, Canvas& out, std::string& picture, std::string& error)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed)
    {
        error = std::string("not XML: ") + parsed.description();
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    // Searches the whole tree and takes the first node whose name attribute is "map", wherever it
    // is nested.
    const pugi::xml_node map = root.find_node(
        [](const pugi::xml_node& n) { return std::string(n.attribute("name").as_string("")) == "map"; });
    // Hands the image name back to the caller; it is empty when the node or its attribute is
    // missing, which counts as a failure.
    picture = map ? map.attribute("image").as_string("") : "";
    if (picture.empty())
    {
        error = "the layout has no node named \"map\" with an image";
        return false;
    }
    Painter pt(out);
    ground(pt);
    // A coast along the top edge, so the picture is not all grass.
    const float W = static_cast<float>(out.width());
    pt.all(
        [&](P p)
        {
            // The shoreline wanders between 70 and 100 pixels from the top, since the noise
            // depends on x alone. Below it follow 8 pixels of sand, then transparent pixels that
            // keep the grass.
            const float coast = 70.f + 30.f * valueNoise(p.x, 0.f, 160.f, 9u);
            if (p.y > coast + 8.f) return Rgba{};
            return p.y > coast ? kSand : mix(kWaterDeep, kWater, p.y / std::max(coast, 1.f));
        });
    (void)W;
    std::vector<P> pos, ca, cb;
    for (pugi::xml_node l = root.child("locations").first_child(); l; l = l.next_sibling())
    {
        P a, b, c;
        // Skipped before anything is stored, so pos, ca and cb stay the same length and an index
        // means the same location in all three.
        if (!parsePoint(l.attribute("pos").as_string(""), a)) continue;
        pos.push_back(pt.toPixel(a));
        // A missing control point falls back to the location itself. With both missing the road
        // becomes a straight line whose samples crowd near the start: t = 0.5 lies an eighth of
        // the way along.
        ca.push_back(parsePoint(l.attribute("controlA").as_string(""), b) ? pt.toPixel(b) : pt.toPixel(a));
        cb.push_back(parsePoint(l.attribute("controlB").as_string(""), c) ? pt.toPixel(c) : pt.toPixel(a));
    }
    // Roads join neighbours in document order. Both control points come from the starting
    // location, so those of the last one are not used.
    for (size_t i = 0; i + 1 < pos.size(); ++i)
    {
        Line curve;
        for (int k = 0; k <= 40; ++k)
        {
            const float t = static_cast<float>(k) / 40.f, u = 1.f - t;
            // Cubic Bezier: the four weights add up to 1, and t = 0 and t = 1 hit the two
            // locations exactly.
            curve.push_back(pos[i] * (u * u * u) + ca[i] * (3.f * u * u * t) + cb[i] * (3.f * u * t * t) +
                            pos[i + 1] * (t * t * t));
        }
        pt.band(curve, 9.f, kEarthEdge);
        pt.band(curve, 7.f, kEarth);
    }
    // Drawn after the roads, so the discs hide the road ends and the rims that cross where two
    // roads meet.
    for (P p : pos)
    {
        pt.ellipse(p, 46.f, 26.f, withAlpha(kEarthEdge, 0.8f));
        pt.ellipse(p, 40.f, 22.f, kEarth);
    }
    return true;
}

} // namespace artgen
