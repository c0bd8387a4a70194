// artgen: builds the placeholder art, bitmap fonts and sounds that the manifest lists into a folder of the
// build tree, which the game and the tests search after the content folder.
//
//   artgen --manifest content/art/manifest.txt --out <build>/generated-content [--content content]
//          [--ttf <a TrueType file>]
//
// --content is the folder the level files and the map layout are read from ("background" and "campaign"
// lines); without it those lines are skipped.
//
// Files are rewritten only when their bytes change, and files an earlier run wrote that the manifest no
// longer names are removed (the list of written files is kept in "<out>/.artgen-files"). Exit status: 0 when
// every line was good, 1 when some lines were bad (each is reported as "file:line: ..."; the good ones are
// still written), 2 when the manifest cannot be read or a file cannot be written.

#include "Canvas.h"
#include "EffectArt.h"
#include "Glyphs.h"
#include "LevelArt.h"
#include "Manifest.h"
#include "PngWriter.h"
#include "Synth.h"

#include "engine/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace artgen;

namespace
{

// One output path per line, relative to the output folder. main reads the list of the previous run
// before it writes the new one, and the difference between the two is what gets deleted.
const char* const kListFile = ".artgen-files";

using Bytes = std::vector<unsigned char>;

// Gathers what a run produces in memory, so that nothing reaches the disk before the whole
// manifest has been worked through. `files` and `lines` hold the same keys. `diag` is borrowed and
// must be set before the first add, which reports duplicates through it.
struct Outputs
{
    std::map<std::string, Bytes> files;
    std::map<std::string, int> lines;
    Diagnostics* diag = nullptr;
    std::string manifest;

    // The first line to claim a path keeps it. A later claim is reported with both line numbers
    // and its bytes are dropped, so the result does not depend on which of the two was built last.
    void add(const std::string& path, Bytes bytes, int line)
    {
        auto it = lines.find(path);
        if (it != lines.end())
        {
            diag->error(manifest, line,
                        path + " is written twice (first on line " + std::to_string(it->second) + ")");
            return;
        }
        lines[path] = line;
        files[path] = std::move(bytes);
    }
};

// An empty file is a success with no bytes; false means it could not be opened or reading broke
// off. When opening fails, `out` keeps its old content.
bool readBytes(const fs::path& p, Bytes& out)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

Bytes png(const Canvas& c)
{
    return artgen::encodePng(c.width(), c.height(), c.pixels().data());
}

Bytes textBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The image lines of the manifest by path, for the parts that draw another image.
const std::map<std::string, const Picture*>* g_pictures = nullptr;

// One picture of the manifest, with the look, marks and the animation step applied. `depth` bounds pictures
// drawn inside pictures (a line naming itself).
Canvas render(const Picture& a, int depth = 0)
{
    Canvas c(a.width, a.height);
    // Effects take another way out: of the style only the fill colour is passed on, with index and
    // count choosing the animation step. Look, parts, level marks, label, grid and cross are not
    // applied to them.
    if (!a.effect.empty())
    {
        drawEffect(c, a.effect, a.style.fill, a.index, a.count);
        return c;
    }
    ShapeStyle st = a.style;
    // Runs from 0 on the first frame to exactly 1 on the last: five frames give 0, 0.25, 0.5,
    // 0.75, 1. A single frame stays at 0, which also avoids dividing by count - 1 = 0.
    const float step = a.count > 1 ? static_cast<float>(a.index) / static_cast<float>(a.count - 1) : 0.f;
    // Grows to full size on the last frame. With four frames the factors are 0.55, 0.7, 0.85 and
    // 1, because index + 1 is divided by the count.
    if (a.animScale) st.scale *= 0.4f + 0.6f * static_cast<float>(a.index + 1) / static_cast<float>(a.count);
    // The last frame keeps a fifth of its opacity (1 - 0.8 x 1), so it is still visible.
    if (a.animFade)
    {
        st.fill.a *= 1.f - 0.8f * step;
        st.outline.a *= 1.f - 0.8f * step;
    }
    // The shift ends at 300 degrees and not at 360, where the last frame would have the colour of
    // the first again.
    if (a.animHue)
    {
        st.fill = hueShifted(st.fill, 300.f * step);
        st.outline = hueShifted(st.outline, 300.f * step);
    }
    // Divided by the count and not by count - 1: four frames stand at 0, 90, 180 and 270 degrees,
    // so a loop does not show the starting angle twice.
    if (a.animSpin) st.rotation += 360.f * static_cast<float>(a.index) / static_cast<float>(a.count);
    if (a.look == Picture::Look::Selected)
    {
        st.fill = lighter(st.fill, 0.35f);
        st.outline = lighter(st.outline, 0.35f);
    }
    else if (a.look == Picture::Look::Disabled)
    {
        st.fill = greyed(st.fill);
        st.outline = greyed(st.outline);
    }
    const float w = static_cast<float>(a.width), h = static_cast<float>(a.height);
    // Gives parts and level marks the same colour steps, in the same order, that `st` received
    // above. Keep the two in step, or parts will fade or grey differently from the shape beneath
    // them. Scale is left out, as the part loop applies it.
    auto looked = [&](ShapeStyle s)
    {
        if (a.animFade)
        {
            s.fill.a *= 1.f - 0.8f * step;
            s.outline.a *= 1.f - 0.8f * step;
        }
        if (a.animHue)
        {
            s.fill = hueShifted(s.fill, 300.f * step);
            s.outline = hueShifted(s.outline, 300.f * step);
        }
        if (a.look == Picture::Look::Selected)
        {
            s.fill = lighter(s.fill, 0.35f);
            s.outline = lighter(s.outline, 0.35f);
        }
        else if (a.look == Picture::Look::Disabled)
        {
            s.fill = greyed(s.fill);
            s.outline = greyed(s.outline);
        }
        return s;
    };
    c.drawShape(st, 0.f, 0.f, w, h);
    for (const Part& p : a.parts)
    {
        if (!p.picture.empty())
        {
            // Another image, fitted into the box (its proportions kept, centred), with this picture's look
            // and without its level marks.
            if (!g_pictures || depth >= 4) continue;
            // An unknown name is skipped without a word here because main has already reported it
            // while looking through the parts.
            const auto found = g_pictures->find(p.picture);
            if (found == g_pictures->end()) continue;
            // A copy, since the size, marks and look are changed below while the manifest entry is
            // shared with other lines that draw it.
            Picture inner = *found->second;
            const float bw = p.w * w, bh = p.h * h;
            // The smaller ratio wins, so the whole image fits: a 128x128 image in a 64x32 box gets
            // min(0.5, 0.25) = 0.25, becomes 32x32 and is moved 16 pixels right to sit in the
            // middle.
            const float fit =
                std::min(bw / static_cast<float>(inner.width), bh / static_cast<float>(inner.height));
            inner.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(inner.width) * fit)));
            inner.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(inner.height) * fit)));
            inner.pips = 0;
            // A normal outer picture leaves the inner one the look from its own line; selected and
            // disabled replace it.
            if (a.look != Picture::Look::Normal) inner.look = a.look;
            // The depth grows with each nesting and picture parts are skipped from 4 on, so a line
            // that names itself ends after four pictures inside the outermost one.
            const Canvas drawn = render(inner, depth + 1);
            const int ox =
                static_cast<int>(std::lround(p.x * w + (bw - static_cast<float>(inner.width)) * 0.5f));
            const int oy =
                static_cast<int>(std::lround(p.y * h + (bh - static_cast<float>(inner.height)) * 0.5f));
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    c.blend(ox + x, oy + y, drawn.get(x, y));
            continue;
        }
        ShapeStyle ps = looked(p.style);
        // Parts grow and spin with the picture, about its centre.
        const float k = st.scale / std::max(a.style.scale, 1e-3f);
        // k is the growth the animation alone added, as the style's own scale is divided out
        // again. The part's centre moves towards the middle by it: in a picture 100 wide, a centre
        // at 0.625 with k = 0.55 lands at 50 + 0.125 x 100 x 0.55 = 56.9.
        const float cx = w * 0.5f + (p.x + p.w * 0.5f - 0.5f) * w * k;
        const float cy = h * 0.5f + (p.y + p.h * 0.5f - 0.5f) * h * k;
        ps.scale *= k;
        // The box keeps its full size here, because the shrinking is already in ps.scale; scaling
        // the box as well would apply it twice.
        c.drawShape(ps, cx - p.w * w * 0.5f, cy - p.h * h * 0.5f, p.w * w, p.h * h);
    }
    if (a.pips > 0)
    {
        // Level marks: gold chevrons side by side along the bottom edge.
        const float size = std::min(h * 0.16f, w * 0.8f / static_cast<float>(a.pips));
        // Centres the row. Three marks on a 100x100 picture are min(16, 26.7) = 16 wide and start
        // at (100 - 48) / 2 = 26; with many marks the width limit takes over and the row fills 80%
        // of the picture.
        const float x0 = (w - size * static_cast<float>(a.pips)) * 0.5f;
        ShapeStyle pip;
        pip.shape = Shape::Triangle;
        pip.dir = Direction::Up;
        pip.fill = Rgba{1.f, 0.82f, 0.2f, 1.f};
        pip.outline = Rgba{0.25f, 0.18f, 0.02f, 1.f};
        pip.outlineWidth = std::max(1.f, size / 8.f);
        for (int i = 0; i < a.pips; ++i)
            c.drawShape(looked(pip), x0 + size * static_cast<float>(i), h - size * 1.05f, size, size);
    }
    if (a.grid > 0) c.drawGrid(a.grid, Rgba{0.f, 0.f, 0.f, 0.12f});
    if (!a.label.empty())
    {
        Rgba text{1, 1, 1, 1}, edge{0.08f, 0.08f, 0.1f, 0.9f};
        // Dark ink with a light edge on a light fill. The test uses the fill after look and
        // animation, and a nearly transparent fill does not count, since what shows through it is
        // unknown.
        if (luminance(st.fill) > 0.65f && st.fill.a > 0.3f)
        {
            text = {0.05f, 0.05f, 0.07f, 1.f};
            edge = {1.f, 1.f, 1.f, 0.7f};
        }
        if (a.labelColourSet) text = a.labelColour;
        // Comes after the colour given in the manifest, so that an explicit label colour is greyed
        // on a disabled picture too.
        if (a.look == Picture::Look::Disabled) text = greyed(text);
        // A label on a flag goes on the cloth.
        if (st.shape == Shape::Flag)
            c.drawLabel(a.label, text, edge, w * 0.54f, h * 0.02f, w * 0.42f, h * 0.5f, a.labelScale);
        else
            c.drawLabel(a.label, text, edge, 0.f, 0.f, w, h, a.labelScale);
    }
    if (a.cross) c.drawCross(Rgba{0.85f, 0.1f, 0.1f, 0.95f}, 0.f, 0.f, w, h);
    return c;
}

// Atlas and font files name their page by this bare name, which works because the page is written
// to the same folder.
std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string& path, const std::string& ext)
{
    size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

// Shelf packing: tallest first, rows as wide as a power of two that keeps the page roughly square.
struct Placement
{
    int x = 0, y = 0;
};

// Returns the places in the order of `frames`, not in packing order, so callers can use one index
// for both. pageW and pageH are results only; their incoming values are not read.
std::vector<Placement> pack(const std::vector<Canvas>& frames, int padding, int& pageW, int& pageH)
{
    long area = 0;
    int widest = 1;
    for (const Canvas& c : frames)
    {
        area += static_cast<long>(c.width() + padding) * (c.height() + padding);
        widest = std::max(widest, c.width() + 2 * padding);
    }
    // Ten 30x30 frames with padding 2 need 10 x 32 x 32 = 10240 pixels, so 64 is doubled to 128.
    // Three fit in a row, which makes four rows and, after the trimming below, a page of 98x130.
    pageW = 64;
    while (pageW < widest || static_cast<long>(pageW) * pageW < area)
        pageW *= 2;
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so frames of equal height stay in manifest order and the same manifest gives the
    // same page, which then need not be rewritten.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return frames[a].height() > frames[b].height(); });
    std::vector<Placement> out(frames.size());
    int x = padding, y = padding, rowH = 0;
    for (size_t i : order)
    {
        const Canvas& c = frames[i];
        // A frame at the start of a row does fit, because pageW is at least the widest frame plus
        // padding on both sides.
        if (x + c.width() + padding > pageW)
        {
            x = padding;
            y += rowH + padding;
            rowH = 0;
        }
        out[i] = {x, y};
        x += c.width() + padding;
        rowH = std::max(rowH, c.height());
    }
    pageH = y + rowH + padding;
    // No need for a power of two: keep the page only as wide as its widest row.
    int used = 1;
    for (size_t i = 0; i < frames.size(); ++i)
        used = std::max(used, out[i].x + frames[i].width() + padding);
    pageW = used;
    return out;
}

eng::PlistValue integer(long long v)
{
    return eng::PlistValue::makeInteger(v);
}

// Renders the frames, packs them on one page and writes two files: the page image and a property
// list with the rectangle of each frame under its path. Both are booked on the atlas line.
void buildAtlas(const AtlasItem& atlas, Outputs& out)
{
    std::vector<Canvas> frames;
    frames.reserve(atlas.frames.size());
    std::set<std::string> names;
    for (const ImageItem& f : atlas.frames)
    {
        // A repeated frame is reported but still rendered, which keeps `frames` at the same
        // indices as atlas.frames. The copy loop below then leaves the repeat out, so the first
        // one stands.
        if (!names.insert(f.path).second)
            out.diag->error(out.manifest, f.line,
                            "frame " + f.path + " appears twice in atlas " + atlas.path);
        frames.push_back(render(f.art));
    }
    int pageW = 0, pageH = 0;
    std::vector<Placement> places = pack(frames, atlas.padding, pageW, pageH);
    Canvas page(pageW, pageH);
    eng::PlistValue root = eng::PlistValue::makeDict();
    const std::string texture = withExtension(atlas.path, ".png");
    root.add("texture", eng::PlistValue::makeString(baseName(texture)));
    eng::PlistValue dict = eng::PlistValue::makeDict();
    std::set<std::string> written;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (!written.insert(atlas.frames[i].path).second) continue;
        page.copyFrom(frames[i], places[i].x, places[i].y);
        eng::PlistValue f = eng::PlistValue::makeDict();
        f.add("x", integer(places[i].x));
        f.add("y", integer(places[i].y));
        f.add("width", integer(frames[i].width()));
        f.add("height", integer(frames[i].height()));
        dict.add(atlas.frames[i].path, std::move(f));
    }
    root.add("frames", std::move(dict));
    out.add(texture, png(page), atlas.line);
    out.add(atlas.path, textBytes(eng::PropertyList::write(root)), atlas.line);
}

// A bitmap font from the built-in glyphs: white ink (tinted by the label) with an optional dark edge.
void buildFont(const FontItem& font, Outputs& out)
{
    const int s = font.scale;
    // Outline thickness in page pixels: half the scale, but at least 1, so scales 1 to 3 give 1
    // and scale 4 gives 2. Without an outline it is 0 and the cells shrink to the ink.
    const int o = font.outlined ? std::max(1, s / 2) : 0;
    const int cellH = kGlyphRows * s + 2 * o;
    // inkW counts glyph columns before scaling and is 0 for a glyph without ink; x and y are the
    // cell's corner on the page, outline included.
    struct Cell
    {
        char32_t code;
        int inkW;
        int x = 0, y = 0;
    };
    std::vector<Cell> cells;
    for (char32_t c = 32; c <= 126; ++c)
    {
        const Glyph& g = glyphFor(c);
        cells.push_back({c, g.inkRight >= g.inkLeft ? g.inkRight - g.inkLeft + 1 : 0});
    }
    const int pageW = s <= 2 ? 256 : (s <= 4 ? 512 : 1024);
    // Cells keep one free pixel between them and along the page border, so that a smoothed or
    // scaled glyph does not pick up its neighbour.
    int x = 1, y = 1;
    for (Cell& c : cells)
    {
        int w = c.inkW * s + 2 * o;
        if (x + w + 1 > pageW)
        {
            x = 1;
            y += cellH + 1;
        }
        c.x = x;
        c.y = y;
        x += w + 1;
    }
    // The height is rounded up to a power of two: a last row at y = 40 with cells 20 high needs 61
    // and gets 64.
    int pageH = 1;
    while (pageH < y + cellH + 1)
        pageH *= 2;
    Canvas page(pageW, pageH);
    for (const Cell& c : cells)
    {
        const Glyph& g = glyphFor(c.code);
        // Answers false outside the glyph, which lets the loops below probe the ring around it
        // without checks of their own. At scale 3, pixel 4 belongs to column 1.
        auto inkAt = [&](int px, int py)
        {
            // Pixel (px, py) of the glyph's kept columns at scale s.
            if (px < 0 || py < 0 || px >= c.inkW * s || py >= kGlyphRows * s) return false;
            return g.ink(py / s, g.inkLeft + px / s);
        };
        for (int py = -o; py < kGlyphRows * s + o; ++py)
            for (int px = -o; px < c.inkW * s + o; ++px)
            {
                bool ink = inkAt(px, py);
                bool edge = false;
                // A pixel without ink becomes edge when ink lies within o pixels in both
                // directions. With o = 0 the one probe is the pixel itself, so no edge is drawn.
                for (int dy = -o; dy <= o && !ink && !edge; ++dy)
                    for (int dx = -o; dx <= o && !edge; ++dx)
                        edge = inkAt(px + dx, py + dy);
                if (ink)
                    page.blend(c.x + o + px, c.y + o + py, font.colour);
                else if (edge)
                    page.blend(c.x + o + px, c.y + o + py, font.outline);
            }
    }
    const std::string pagePath = withExtension(font.path, ".png");
    std::ostringstream fnt;
    fnt << "info face=\"" << font.face << "\" size=" << kGlyphRows * s << "\n";
    fnt << "common lineHeight=" << (kGlyphRows + 1) * s << " base=" << kGlyphBaseline * s
        << " scaleW=" << pageW << " scaleH=" << pageH << " pages=1\n";
    fnt << "page id=0 file=\"" << baseName(pagePath) << "\"\n";
    fnt << "chars count=" << cells.size() << "\n";
    for (const Cell& c : cells)
    {
        // A glyph without ink gets a zero-sized rectangle but keeps its advance, so a space still
        // moves the pen. The offsets of -o let the outline reach past the pen position while the
        // ink itself stays in place.
        const Glyph& g = glyphFor(c.code);
        int w = c.inkW > 0 ? c.inkW * s + 2 * o : 0;
        int h = c.inkW > 0 ? cellH : 0;
        fnt << "char id=" << static_cast<unsigned>(c.code) << " x=" << c.x << " y=" << c.y << " width=" << w
            << " height=" << h << " xoffset=" << -o << " yoffset=" << -o << " xadvance=" << g.advance * s
            << " page=0\n";
    }
    out.add(pagePath, png(page), font.line);
    out.add(font.path, textBytes(fnt.str()), font.line);
}

// Leaves an equal file untouched, time stamp included, so that later build steps do not see a
// change. `changed` is also true when the old file could not be read.
bool writeIfChanged(const fs::path& target, const Bytes& bytes, bool& changed)
{
    Bytes old;
    changed = !(fs::exists(target) && readBytes(target, old) && old == bytes);
    if (!changed) return true;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const fs::path tmp = target.string() + ".tmp";
    {
        // Written beside the target and renamed afterwards, so a run that breaks off while writing
        // does not leave half a file under the real name. The inner block closes the stream before
        // the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) return false;
    }
    fs::rename(tmp, target, ec);
    return !ec;
}

int usage()
{
    std::fprintf(stderr, "usage: artgen --manifest FILE --out DIR [--content DIR] [--ttf FONT.ttf]\n");
    return 2;
}

} // namespace

// Parses the manifest, builds every output into `out`, then writes, removes stale files and saves
// the new list. A write failure returns before the list is replaced, so the old list still names
// the files of the earlier run.
int main(int argc, char** argv)
{
    std::string manifestPath, outDir, ttf, contentDir;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        // Each option takes a value, so an argument in last place is a usage error whatever it
        // says.
        if (i + 1 >= argc) return usage();
        if (a == "--manifest")
            manifestPath = argv[++i];
        else if (a == "--out")
            outDir = argv[++i];
        else if (a == "--ttf")
            ttf = argv[++i];
        else if (a == "--content")
            contentDir = argv[++i];
        else
            return usage();
    }
    if (manifestPath.empty() || outDir.empty()) return usage();

    Bytes text;
    if (!readBytes(manifestPath, text))
    {
        std::fprintf(stderr, "artgen: cannot read the manifest %s\n", manifestPath.c_str());
        return 2;
    }
    Diagnostics diag;
    const std::string shownName = fs::path(manifestPath).filename().string();
    Manifest m = parseManifest(std::string(text.begin(), text.end()), shownName, diag);

    Outputs out;
    out.diag = &diag;
    out.manifest = shownName;
    std::map<std::string, const Picture*> pictures;
    // emplace keeps the first line of a repeated path, as Outputs::add does. The map points into
    // m.images, so `m` must stay unchanged until the rendering is done.
    for (const ImageItem& img : m.images)
        pictures.emplace(img.path, &img.art);
    g_pictures = &pictures;
    // Collects the parts of images and atlas frames alike, but a part can name just an image line,
    // not an atlas frame. The check runs before rendering because render skips unknown names
    // silently.
    for (const Part& part :
         [&]
         {
             std::vector<Part> all;
             for (const ImageItem& img : m.images)
                 all.insert(all.end(), img.art.parts.begin(), img.art.parts.end());
             for (const AtlasItem& a : m.atlases)
                 for (const ImageItem& f : a.frames)
                     all.insert(all.end(), f.art.parts.begin(), f.art.parts.end());
             return all;
         }())
        if (!part.picture.empty() && !pictures.count(part.picture))
            diag.error(shownName, 0,
                       "a '+ picture' part names " + part.picture + ", which no image line makes");
    for (const ImageItem& img : m.images)
        out.add(img.path, png(render(img.art)), img.line);
    for (const AtlasItem& a : m.atlases)
        buildAtlas(a, out);
    for (const FontItem& f : m.fonts)
        buildFont(f, out);
    for (const SoundItem& s : m.sounds)
    {
        const std::vector<short> samples = s.music ? synthMusic(s.tune) : synthTone(s.tone, s.seed);
        // The extension picks the format, with anything but .wav going to the MP3 encoder. The
        // size is tested first, since compare throws when its start lies beyond the end of a short
        // path.
        if (s.path.size() >= 4 && s.path.compare(s.path.size() - 4, 4, ".wav") == 0)
            out.add(s.path, wavFile(samples), s.line);
        else if (Bytes mp3 = mp3File(samples); !mp3.empty())
            out.add(s.path, std::move(mp3), s.line);
        else
            diag.error(shownName, s.line, "the MP3 encoder failed on " + s.path);
    }
    for (const PaintItem& p : m.paintings)
    {
        if (contentDir.empty()) continue;
        Bytes source;
        const fs::path from = fs::path(contentDir) / p.source;
        if (!readBytes(from, source))
        {
            // A missing campaign layout is a notice and leaves the exit status alone, whereas a
            // missing level file counts as an error.
            if (p.campaign)
                std::printf("artgen: no %s yet, so no campaign map picture\n", p.source.c_str());
            else
                diag.error(shownName, p.line, "cannot read the level " + p.source);
            continue;
        }
        Canvas canvas(p.width, p.height);
        std::string error, picture = p.path;
        const std::string text(source.begin(), source.end());
        const bool ok =
            p.campaign ? paintCampaign(text, canvas, picture, error) : paintLevel(text, canvas, error);
        if (!ok)
        {
            diag.error(shownName, p.line, p.source + ": " + error);
            continue;
        }
        // The name is joined to the output folder below. An absolute path would replace that
        // folder and ".." would climb out of it, so both are refused, even where the two dots are
        // part of a plain file name.
        if (picture.find("..") != std::string::npos || picture.empty() || picture[0] == '/')
        {
            diag.error(shownName, p.line,
                       p.source + ": the picture name '" + picture + "' is not a relative path");
            continue;
        }
        out.add(picture, png(canvas), p.line);
    }
    if (!m.ttfCopies.empty())
    {
        Bytes font;
        // Without a usable font the run goes on and still exits with 0 if nothing else is wrong;
        // an empty file is treated like a missing one.
        if (ttf.empty() || !readBytes(ttf, font) || font.empty())
        {
            std::fprintf(
                stderr,
                "artgen: warning: no TrueType font to copy%s%s; %zu font file(s) not written, so text uses "
                "the engine's fallback metrics (install fonts-dejavu-core)\n",
                ttf.empty() ? "" : " from ", ttf.c_str(), m.ttfCopies.size());
        }
        else
            for (const CopyItem& c : m.ttfCopies)
                out.add(c.path, font, c.line);
    }

    // Write, then drop what an earlier run wrote and this one did not.
    const fs::path root(outDir);
    // Errors put into this code are not looked at: a folder that could not be made shows up as a
    // failed write of the first file in it.
    std::error_code ec;
    fs::create_directories(root, ec);
    int written = 0;
    for (const auto& [path, bytes] : out.files)
    {
        bool changed = false;
        if (!writeIfChanged(root / path, bytes, changed))
        {
            std::fprintf(stderr, "artgen: cannot write %s\n", (root / path).string().c_str());
            return 2;
        }
        written += changed ? 1 : 0;
    }
    Bytes oldList;
    // No list means a first run, and nothing is removed. A path counts as stale when this run did
    // not make it, also when its line was skipped or bad; paths with ".." are left alone.
    if (readBytes(root / kListFile, oldList))
    {
        std::istringstream in(std::string(oldList.begin(), oldList.end()));
        std::string path;
        while (std::getline(in, path))
            if (!path.empty() && !out.files.count(path) && path.find("..") == std::string::npos)
            {
                fs::remove(root / path, ec);
                std::printf("artgen: removed %s (no longer in the manifest)\n", path.c_str());
            }
    }
    // The map is sorted, so the same set of files gives the same list text and the list is not
    // rewritten.
    std::string list;
    for (const auto& [path, bytes] : out.files)
        list += path + "\n";
    bool listChanged = false;
    if (!writeIfChanged(root / kListFile, textBytes(list), listChanged))
    {
        std::fprintf(stderr, "artgen: cannot write %s\n", (root / kListFile).string().c_str());
        return 2;
    }

    for (const std::string& e : diag.errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    std::printf("artgen: %zu files (%d changed) in %s%s\n", out.files.size(), written, outDir.c_str(),
                diag.errors.empty() ? "" : "; the manifest has errors");
    return diag.errors.empty() ? 0 : 1;
}
