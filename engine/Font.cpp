/*
 * Turns UTF-8 text into code points and back, and supplies fonts with their metrics, kerning and
 * glyph pixels. FontCache hands out shared Font objects of three kinds: FreeType faces, parsed
 * bitmap font descriptions, and fixed proportions used when a TrueType file fails. Metrics come
 * from glyph() in unscaled form, while glyphImage() rasterises separately into atlas pages. A
 * page's pixels reach its texture only in getPageTexture(), so a caller asks for its glyph images
 * first and the page texture after them. Glyphs, images and textures are made on first demand and
 * then kept by the font.
 */
#include "engine/Font.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace eng
{

// --- UTF-8 ---

std::u32string utf8ToUtf32(const std::string& text)
{
    // Reserving one slot per byte is enough, because each pass consumes at least one byte and
    // appends one code point.
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        unsigned char c = s[i];
        if (c < 0x80)
        {
            out.push_back(c);
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the top bits of the value. E2
        // 82 AC starts with 2, then shifts in 02 and 2C, giving 0x20AC. A stray continuation byte
        // matches no branch, keeps extra at 0 and is rejected below.
        size_t extra = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = c & 0x07;
        }
        // The length test comes first so that the loop never reads past the end of a sequence cut
        // short by the end of the text.
        bool ok = extra > 0 && i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Smallest value that needs each number of continuation bytes, indexed by extra; anything
        // below it is an overlong form.
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and values past U+10FFFF are as invalid as broken sequences.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            // Only the lead byte is consumed, so decoding resumes at the next byte and valid text
            // after a broken sequence survives. E2 82 at the end of the text gives two replacement
            // characters.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Surrogates and values past U+10FFFF become U+FFFD, so the result is valid UTF-8 whatever the
// input holds. Each code point then takes 1 to 4 bytes by its range; 0x20AC gives E2 82 AC.
std::string utf32ToUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t cp : text)
    {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// --- FreeType ---

namespace
{

// Starts FreeType on the first call and keeps the outcome for the run. A failed start is kept too:
// later calls return null without another attempt, and getTTF turns that into a fallback font.
FT_Library freetype()
{
    static FT_Library library = []
    {
        FT_Library lib = nullptr;
        if (FT_Error err = FT_Init_FreeType(&lib))
        {
            log("Font: FreeType could not start (error %d); text uses the built-in fallback metrics", err);
            return static_cast<FT_Library>(nullptr);
        }
        return lib;
    }();
    return library;
}

// Identifies a TrueType font by resolved path and rounded size. An integer size gives a strict
// ordering and lets nearly equal sizes share a font: 12.0 and 12.005 both become 768.
struct FontKey
{
    std::string file;
    long size64; // size in 1/64 points
    bool operator<(const FontKey& o) const { return file != o.file ? file < o.file : size64 < o.size64; }
};

// The caches hold one count of each font for the whole run. Never destroyed: fonts own glyph textures whose
// release at exit would reach a drawing back end that is already gone.
struct Caches
{
    // The keys differ by kind: resolved path and size for TrueType, the file name as requested for
    // bitmap fonts, and the rounded size alone for the fallback.
    std::map<FontKey, Font*> ttf;
    std::map<std::string, Font*> bitmap;
    std::map<long, Font*> fallback;
};

Caches& caches()
{
    static Caches* c = new Caches();
    return *c;
}

std::map<FontKey, Font*>& ttfCache()
{
    return caches().ttf;
}
std::map<std::string, Font*>& bitmapCache()
{
    return caches().bitmap;
}
std::map<long, Font*>& fallbackCache()
{
    return caches().fallback;
}

std::set<std::string>& reportedMissing()
{
    static std::set<std::string> files;
    return files;
}

// Logs the line only when the file name is new to the set. The reason is not part of the key, so a
// file reported as not found stays silent if it later turns out to be unreadable.
void reportOnce(const std::string& file, const std::string& line)
{
    if (reportedMissing().insert(file).second) logLine(line);
}

// Rounds to the nearest 1/64 point, the unit FreeType takes for character sizes: 12.5 becomes 800.
long toSize64(float size)
{
    return std::lround(static_cast<double>(size) * 64.0);
}

} // namespace

// Glyph atlas pages of a TrueType font (shelf packing), or the loaded pages of a bitmap font.
struct Font::Atlas
{
    // Side of a square page in pixels. With a free pixel on each side, the largest glyph that fits
    // is 510 by 510.
    static constexpr int kSide = 512;
    struct Page
    {
        // One coverage byte per pixel, row by row from the top. This copy stays in memory because
        // later glyphs are added to it and uploads are cut from it.
        std::vector<unsigned char> alpha = std::vector<unsigned char>(kSide * kSide, 0);
        Texture2D* texture = nullptr;
        // Glyphs written since the texture last took them: a rectangle (empty when x1 <= x0).
        int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
        // Grows the rectangle to cover the new glyph as well. A 10x10 glyph at (1,1) gives
        // (1,1)-(11,11); a 5x12 glyph at (12,1) widens that to (1,1)-(17,13). Emptiness is judged
        // by x alone, so clearing the x values is enough and stale y values are overwritten here.
        void markDirty(int x, int y, int w, int h)
        {
            if (dirtyX1 <= dirtyX0)
            {
                dirtyX0 = x, dirtyY0 = y, dirtyX1 = x + w, dirtyY1 = y + h;
                return;
            }
            dirtyX0 = std::min(dirtyX0, x), dirtyY0 = std::min(dirtyY0, y);
            dirtyX1 = std::max(dirtyX1, x + w), dirtyY1 = std::max(dirtyY1, y + h);
        }
    };
    // Glyph images refer to pages by index, which stays right when the vector grows and moves its
    // elements.
    std::vector<Page> pages;
    // Where the next glyph goes on the last page, and the tallest glyph of the current shelf,
    // which decides where the next shelf starts.
    int penX = 1, penY = 1, rowHeight = 0;
    // Also holds the images of code points that gave no pixels, so those are not rasterised again.
    std::unordered_map<char32_t, GlyphImage> images;
    bool reportedTooBig = false;
    // Bitmap fonts: page textures, loaded once (a missing page is logged once by the texture cache).
    std::vector<Texture2D*> bitmapPages;
    bool bitmapPagesLoaded = false;

    // Gives back the one count that getPageTexture took on each texture. Entries may be null where
    // creation or loading failed.
    ~Atlas()
    {
        for (Page& p : pages)
            if (p.texture) p.texture->release();
        for (Texture2D* t : bitmapPages)
            if (t) t->release();
    }
};

Font::~Font() = default; // the face is shared by every size of the file and lives for the run

// Returns the atlas position and placement of a glyph, rasterising it on the first request. The
// image is marked valid only when pixels were stored; blanks such as a space, failed loads and
// oversized glyphs are remembered without that mark. The reference survives later insertions,
// since an unordered_map does not move its elements.
const GlyphImage& Font::glyphImage(char32_t codepoint) const
{
    static const GlyphImage none;
    if (_kind != Kind::TTF) return none;
    if (!_atlas) _atlas = std::make_unique<Atlas>();
    Atlas& atlas = *_atlas;
    auto found = atlas.images.find(codepoint);
    if (found != atlas.images.end()) return found->second;

    GlyphImage image;
    // At 72 dpi one point is one pixel, so size 24 gives a 24-pixel em. Another size may have used
    // the face since the last call, hence the size is set before every load.
    auto face = static_cast<FT_Face>(_face);
    // The face is shared by all sizes of its file; rasterise at ours.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(toSize64(_size)), 72, 72);
    // A code point the font lacks loads glyph 0, the font's own missing-glyph shape. The bitmap
    // lives in the face's single glyph slot and is overwritten by the next load, so its pixels are
    // copied out here.
    if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER) == 0 && face->glyph->bitmap.width > 0 &&
        face->glyph->bitmap.rows > 0)
    {
        const FT_Bitmap& bmp = face->glyph->bitmap;
        int w = static_cast<int>(bmp.width), h = static_cast<int>(bmp.rows);
        if (w + 2 > Atlas::kSide || h + 2 > Atlas::kSide)
        {
            if (!atlas.reportedTooBig)
                log("Font: glyphs of [%s] at size %.1f are too big for the glyph atlas; they are not drawn",
                    _path.c_str(), _size);
            atlas.reportedTooBig = true;
        }
        else
        {
            // Starts a new shelf when the glyph and its gap would cross the right edge. With penX
            // 480 and width 40, 521 exceeds 512, so the pen returns to 1 and drops by the shelf
            // height plus one.
            if (atlas.pages.empty() || atlas.penX + w + 1 > Atlas::kSide)
            {
                atlas.penX = 1;
                atlas.penY += atlas.rowHeight + 1;
                atlas.rowHeight = 0;
            }
            // This follows the shelf step because a new shelf can itself run past the bottom. Only
            // the last page is ever filled; space left on earlier pages is not used again.
            if (atlas.pages.empty() || atlas.penY + h + 1 > Atlas::kSide)
            {
                atlas.pages.emplace_back();
                atlas.penX = atlas.penY = 1;
                atlas.rowHeight = 0;
            }
            Atlas::Page& page = atlas.pages.back();
            for (int row = 0; row < h; ++row)
            {
                // Rows are stepped by pitch, the bytes per source row, which can differ from the
                // width through padding or packed pixels.
                const unsigned char* src = bmp.buffer + row * bmp.pitch;
                unsigned char* dst = page.alpha.data() + (atlas.penY + row) * Atlas::kSide + atlas.penX;
                // Gray bitmaps hold one byte per pixel and are copied directly. Mono bitmaps pack
                // eight pixels per byte, leftmost in the highest bit: x = 10 tests bit 0x20 of
                // byte 1.
                if (bmp.pixel_mode == FT_PIXEL_MODE_GRAY)
                    std::copy(src, src + w, dst);
                else if (bmp.pixel_mode == FT_PIXEL_MODE_MONO)
                    for (int x = 0; x < w; ++x)
                        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
            // The texture is not touched here; the next getPageTexture call uploads the marked
            // area.
            page.markDirty(atlas.penX, atlas.penY, w, h);
            image.valid = true;
            image.page = static_cast<int>(atlas.pages.size()) - 1;
            image.textureRect = Rect(static_cast<float>(atlas.penX), static_cast<float>(atlas.penY),
                                     static_cast<float>(w), static_cast<float>(h));
            // Offsets in pixels from the pen position on the baseline: left to the bitmap's left
            // edge, top upwards to its top row.
            image.left = static_cast<float>(face->glyph->bitmap_left);
            image.top = static_cast<float>(face->glyph->bitmap_top);
            image.width = static_cast<float>(w);
            image.height = static_cast<float>(h);
            // The extra pixel leaves a transparent column between neighbours, so filtered sampling
            // at a glyph's edge does not pick up the next glyph.
            atlas.penX += w + 1;
            atlas.rowHeight = std::max(atlas.rowHeight, h);
        }
    }
    return atlas.images.emplace(codepoint, image).first->second;
}

// Returns the texture of a page, bringing it up to date with the glyphs added so far. The result
// is null for an unknown page or a texture that could not be made. The font keeps its own count on
// the texture; the caller gets none.
Texture2D* Font::getPageTexture(int page) const
{
    if (page < 0) return nullptr;
    if (!_atlas) _atlas = std::make_unique<Atlas>();
    Atlas& atlas = *_atlas;
    if (_kind == Kind::BITMAP)
    {
        if (!atlas.bitmapPagesLoaded)
        {
            // Set before loading, so a page that fails is not requested again by this font.
            atlas.bitmapPagesLoaded = true;
            for (const std::string& file : _bitmap->pages)
            {
                // A null is stored for an unnamed or failed page to keep vector positions equal to
                // the page ids of the glyphs.
                Texture2D* t = file.empty() ? nullptr : TextureCache::getInstance()->addImage(file);
                if (t) t->retain();
                atlas.bitmapPages.push_back(t);
            }
        }
        return static_cast<size_t>(page) < atlas.bitmapPages.size() ? atlas.bitmapPages[page] : nullptr;
    }
    if (static_cast<size_t>(page) >= atlas.pages.size()) return nullptr;
    Atlas::Page& p = atlas.pages[page];
    // Copies part of the page into tightly packed RGBA, with the coverage in all four channels.
    // Coverage 128 becomes (128,128,128,128), which is white already multiplied by its alpha.
    auto rgbaOf = [&](int x0, int y0, int w, int h)
    {
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::fill_n(rgba.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4, 4,
                            p.alpha[static_cast<size_t>(y0 + y) * Atlas::kSide + x0 + x]);
        return rgba;
    };
    // The first upload takes the whole page, which covers whatever was marked, so the marked area
    // is cleared. If creation fails the texture stays null, and the next call tries again with the
    // full page.
    if (!p.texture)
    {
        Texture2D* t = Texture2D::createWithPixels(Atlas::kSide, Atlas::kSide,
                                                   rgbaOf(0, 0, Atlas::kSide, Atlas::kSide), true);
        if (t) t->retain();
        p.texture = t;
        p.dirtyX0 = p.dirtyX1 = 0;
    }
    else if (p.dirtyX1 > p.dirtyX0)
    {
        // Only the glyphs added since: the back end uploads this rectangle, not the whole page.
        const int w = p.dirtyX1 - p.dirtyX0, h = p.dirtyY1 - p.dirtyY0;
        p.texture->updatePixels(p.dirtyX0, p.dirtyY0, w, h, rgbaOf(p.dirtyX0, p.dirtyY0, w, h).data());
        p.dirtyX0 = p.dirtyX1 = 0;
    }
    return p.texture;
}

// Gives layout metrics without rasterising, so text can be measured before any atlas exists.
// Bitmap fonts answer from their parsed table; the other kinds compute an entry once and keep it
// in the font's cache.
const GlyphMetrics& Font::glyph(char32_t codepoint) const
{
    if (_kind == Kind::BITMAP)
    {
        auto it = _bitmap->glyphs.find(codepoint);
        if (it != _bitmap->glyphs.end()) return it->second;
        static const GlyphMetrics missing = []
        {
            GlyphMetrics m;
            m.present = false;
            return m;
        }();
        return missing;
    }
    auto cached = _glyphCache.find(codepoint);
    if (cached != _glyphCache.end()) return cached->second;

    GlyphMetrics m;
    if (_kind == Kind::FALLBACK)
    {
        // A plain box stands for each glyph. At size 20 the advance is 12 and the box is 10 wide
        // and 14 high, starting 1 after the pen, which leaves 1 free on the right as well. Blank
        // characters only advance.
        m.advance = 0.6f * _size;
        bool blank = codepoint == U' ' || codepoint == U'\t' || codepoint == 0x00A0;
        if (!blank)
        {
            m.bearingX = 0.05f * _size;
            m.bearingY = 0.7f * _size;
            m.width = 0.5f * _size;
            m.height = 0.7f * _size;
        }
    }
    else
    {
        auto face = static_cast<FT_Face>(_face);
        FT_UInt index = FT_Get_Char_Index(face, codepoint);
        // Index 0 means the font has no such character. Its metrics are still loaded, matching the
        // shape that glyphImage draws for it.
        m.present = index != 0;
        // Unscaled loading: metrics in design units, scaled here, identical whatever the hinting engine does.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
        {
            // The values are in design units here. With 2048 units per em at size 20, an advance
            // of 1229 becomes about 12.
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            m.advance = static_cast<float>(gm.horiAdvance) * _unitsToPoints;
            m.bearingX = static_cast<float>(gm.horiBearingX) * _unitsToPoints;
            m.bearingY = static_cast<float>(gm.horiBearingY) * _unitsToPoints;
            m.width = static_cast<float>(gm.width) * _unitsToPoints;
            m.height = static_cast<float>(gm.height) * _unitsToPoints;
        }
    }
    return _glyphCache.emplace(codepoint, m).first->second;
}

// Returns the adjustment for this ordered pair in the same units as the advances, often negative.
// A pair without an entry, a face without kerning data and a failed query all give 0.
float Font::kerning(char32_t left, char32_t right) const
{
    if (_kind == Kind::BITMAP)
    {
        auto it = _bitmap->kerning.find({left, right});
        return it == _bitmap->kerning.end() ? 0.f : it->second;
    }
    if (_kind != Kind::TTF) return 0.f;
    auto face = static_cast<FT_Face>(_face);
    if (!FT_HAS_KERNING(face)) return 0.f;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_UNSCALED, &delta) != 0)
        return 0.f;
    return static_cast<float>(delta.x) * _unitsToPoints;
}

// --- cache ---

Font* FontCache::getFallback(float size)
{
    // Needs neither file nor FreeType, so this is the last resort that getTTF can always return. A
    // size of 10 gives ascender 10, descender -2 and line height 12.
    auto& cache = fallbackCache();
    long key = toSize64(size);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto* font = new Font();
    font->_kind = Font::Kind::FALLBACK;
    font->_size = size;
    font->_lineHeight = 1.2f * size;
    font->_ascender = 1.0f * size;
    font->_descender = -0.2f * size;
    cache[key] = font;
    return font;
}

// Always returns a font: a file that is missing or unusable gives the fallback at the same size.
// That result is not stored under the file, so a later request tries the file again.
Font* FontCache::getTTF(const std::string& file, float size)
{
    // Written as a negation so that NaN is caught along with zero and negative sizes.
    if (!(size > 0.f)) size = 1.f;
    // The resolved path is the cache key, so names leading to the same path share a font, and a
    // name that resolves elsewhere after a search path change gets a different one.
    std::string path = file.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty())
    {
        reportOnce(file, "Font: font file [" + file + "] not found; using the built-in fallback metrics");
        return getFallback(size);
    }
    auto& cache = ttfCache();
    FontKey key{path, toSize64(size)};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    // One face per file, shared by every size: metrics are read unscaled, so the size only matters when
    // glyphs are rasterised. Faces live for the run (a missing one is retried on the next request).
    static std::map<std::string, FT_Face>* faces = new std::map<std::string, FT_Face>();
    FT_Face face = nullptr;
    FT_Error err = 0;
    if (auto f = faces->find(path); f != faces->end())
        face = f->second;
    else
    {
        FT_Library lib = freetype();
        err = lib ? FT_New_Face(lib, path.c_str(), 0, &face) : FT_Err_Invalid_Library_Handle;
        // A face without outlines cannot be used at arbitrary sizes, and zero units per em would
        // divide by zero when the scale is computed. The face is closed here because it has not
        // entered the shared map.
        if (err == 0 && (!FT_IS_SCALABLE(face) || face->units_per_EM == 0))
        {
            FT_Done_Face(face);
            face = nullptr;
            err = FT_Err_Invalid_File_Format;
        }
        if (err == 0) (*faces)[path] = face;
    }
    if (err != 0 || !face)
    {
        reportOnce(file, "Font: font file [" + file + "] could not be read (FreeType error " +
                             std::to_string(err) + "); using the built-in fallback metrics");
        return getFallback(size);
    }
    auto* font = new Font();
    font->_kind = Font::Kind::TTF;
    font->_path = path;
    font->_size = size;
    font->_face = face;
    // Scale from design units to points: 24 / 2048 is 0.01171875, so an ascender of 1900 becomes
    // about 22.3.
    font->_unitsToPoints = size / static_cast<float>(face->units_per_EM);
    font->_ascender = static_cast<float>(face->ascender) * font->_unitsToPoints;
    font->_descender = static_cast<float>(face->descender) * font->_unitsToPoints;
    font->_lineHeight = static_cast<float>(face->height) * font->_unitsToPoints;
    // Some faces may give no usable line height. The descender is negative below the baseline, so
    // the subtraction adds the two extents.
    if (!(font->_lineHeight > 0.f)) font->_lineHeight = font->_ascender - font->_descender;
    cache[key] = font;
    return font;
}

namespace
{

// key=value fields of one record; values may be quoted (and then hold spaces).
std::map<std::string, std::string> fields(const std::string& line, std::string& record)
{
    // The first word goes to record and the rest to the map: char id=65 name="A B" gives record
    // "char", id "65" and name "A B". A blank line gives an empty record, which the parser
    // ignores.
    std::map<std::string, std::string> out;
    size_t i = 0, n = line.size();
    auto skipSpace = [&]
    {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
    };
    skipSpace();
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        ++i;
    record = line.substr(start, i - start);
    while (true)
    {
        skipSpace();
        if (i >= n) break;
        size_t keyStart = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t')
            ++i;
        // A word without '=' is stored with an empty value, which number() rejects if the field is
        // read as a number.
        std::string key = line.substr(keyStart, i - keyStart);
        std::string value;
        if (i < n && line[i] == '=')
        {
            ++i;
            if (i < n && line[i] == '"')
            {
                size_t close = line.find('"', i + 1);
                // An unclosed quote takes the rest of the line as its value.
                if (close == std::string::npos) close = n;
                value = line.substr(i + 1, close - i - 1);
                i = close < n ? close + 1 : n;
            }
            else
            {
                size_t valueStart = i;
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                    ++i;
                value = line.substr(valueStart, i - valueStart);
            }
        }
        // A repeated key keeps its last value. An item with no key is dropped, but its '=' has
        // been consumed, so the loop still moves forward.
        if (!key.empty()) out[key] = value;
    }
    return out;
}

// Reads one field. An absent optional field counts as success and leaves out at the caller's
// default. A present field must be a finite number from start to end, so "12px" and an empty value
// fail even when the field is optional.
bool number(const std::map<std::string, std::string>& f, const char* key, float& out, bool required)
{
    auto it = f.find(key);
    if (it == f.end()) return !required;
    const char* s = it->second.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(v)) return false;
    out = static_cast<float>(v);
    return true;
}

} // namespace

// Parses the text form of a bitmap font line by line. Bad lines are logged and unknown records
// ignored; null is returned only when no usable common line or no usable char line was found. The
// caller owns the result.
std::unique_ptr<BitmapFontData> FontCache::parseBitmapFont(const std::string& text, const std::string& file)
{
    auto data = std::make_unique<BitmapFontData>();
    std::string folder;
    // Page files are named relative to the font file: for "fonts/a.fnt" the folder is "fonts/",
    // and without a slash it is empty.
    if (size_t slash = file.find_last_of('/'); slash != std::string::npos) folder = file.substr(0, slash + 1);
    bool haveCommon = false;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto bad = [&](const char* what)
    { log("Font: bitmap font [%s] line %d: %s; line skipped", file.c_str(), lineNo, what); };
    while (std::getline(in, line))
    {
        ++lineNo;
        std::string record;
        auto f = fields(line, record);
        if (record == "info")
        {
            if (auto it = f.find("face"); it != f.end()) data->face = it->second;
            float size = 0.f;
            if (!number(f, "size", size, false)) bad("bad size");
            // Only the magnitude counts, so -32 gives 32. A missing or malformed size leaves 0,
            // which is replaced by the line height at the end.
            data->size = std::fabs(size);
        }
        else if (record == "common")
        {
            float lineHeight = 0.f, base = -1.f;
            if (!number(f, "lineHeight", lineHeight, true) || !(lineHeight > 0.f))
            {
                bad("lineHeight missing or not positive");
                continue;
            }
            if (!number(f, "base", base, false)) bad("bad base");
            data->lineHeight = lineHeight;
            // The initial -1 marks an absent base; the baseline then sits at the bottom of the
            // line.
            data->base = base >= 0.f ? base : lineHeight;
            haveCommon = true;
        }
        else if (record == "page")
        {
            float id = 0.f;
            auto it = f.find("file");
            // The upper limit on the id also bounds the resize below to 256 entries.
            if (!number(f, "id", id, true) || id < 0.f || id > 255.f || it == f.end() || it->second.empty())
            {
                bad("page needs id (0-255) and file");
                continue;
            }
            size_t index = static_cast<size_t>(id);
            // Pages may come in any order. Ids skipped so far hold empty names, for which
            // getPageTexture yields null.
            if (data->pages.size() <= index) data->pages.resize(index + 1);
            data->pages[index] = folder + it->second;
        }
        else if (record == "char")
        {
            float id = 0, x = 0, y = 0, w = 0, h = 0, xo = 0, yo = 0, adv = 0, page = 0;
            bool ok = number(f, "id", id, true) && number(f, "x", x, false) && number(f, "y", y, false) &&
                      number(f, "width", w, false) && number(f, "height", h, false) &&
                      number(f, "xoffset", xo, false) && number(f, "yoffset", yo, false) &&
                      number(f, "xadvance", adv, true) && number(f, "page", page, false);
            // The id is checked before its conversion to char32_t, so the value is known to fit
            // the Unicode range.
            if (!ok || id < 0.f || id > 0x10FFFF || w < 0.f || h < 0.f || page < 0.f)
            {
                bad("char needs id and xadvance, and sizes must not be negative");
                continue;
            }
            GlyphMetrics m;
            m.advance = adv;
            m.bearingX = xo;
            m.width = w;
            m.height = h;
            // Stored relative to the line top for now; made relative to the baseline once "base" is known.
            m.bearingY = -yo;
            m.textureRect = Rect(x, y, w, h);
            m.page = static_cast<int>(page);
            data->glyphs[static_cast<char32_t>(id)] = m;
        }
        else if (record == "kerning")
        {
            float first = 0, second = 0, amount = 0;
            if (!number(f, "first", first, true) || !number(f, "second", second, true) ||
                !number(f, "amount", amount, true))
            {
                bad("kerning needs first, second and amount");
                continue;
            }
            // The key is left then right, the same order in which Font::kerning looks it up.
            data->kerning[{static_cast<char32_t>(first), static_cast<char32_t>(second)}] = amount;
        }
    }
    if (!haveCommon)
    {
        log("Font: bitmap font [%s] has no \"common lineHeight=...\" line; not loaded", file.c_str());
        return nullptr;
    }
    if (data->glyphs.empty())
    {
        log("Font: bitmap font [%s] has no char lines; not loaded", file.c_str());
        return nullptr;
    }
    // Done after all lines are read, so char lines may come before the common line. With base 26
    // and yoffset 6, the stored -6 becomes 20: the glyph's top is 20 above the baseline.
    for (auto& [cp, m] : data->glyphs)
        m.bearingY += data->base;
    if (!(data->size > 0.f)) data->size = data->lineHeight;
    return data;
}

// Unlike getTTF, this returns null when the file is missing or cannot be parsed. Failures are not
// cached, so each further request tries and logs again. The cache is keyed by the name as given,
// so a cached font stays in use even if that name would now resolve to another file.
Font* FontCache::getBitmap(const std::string& file)
{
    auto& cache = bitmapCache();
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    FileUtils* fu = FileUtils::getInstance();
    if (file.empty() || !fu->isFileExist(file))
    {
        log("Font: bitmap font [%s] not found", file.c_str());
        return nullptr;
    }
    std::unique_ptr<BitmapFontData> data = parseBitmapFont(fu->getStringFromFile(file), file);
    if (!data) return nullptr;
    auto* font = new Font();
    font->_kind = Font::Kind::BITMAP;
    font->_path = file;
    font->_size = data->size;
    font->_lineHeight = data->lineHeight;
    font->_ascender = data->base;
    // Negative below the baseline: base 26 with line height 32 gives -6. These fields are read
    // before data is moved into the font.
    font->_descender = data->base - data->lineHeight;
    font->_bitmap = std::move(data);
    cache[file] = font;
    return font;
}

// Drops fonts whose only remaining count is the cache's own. A caller that keeps a font pointer
// across this call must hold a count on it. Opened faces stay in their own map, so a purged
// TrueType font can be rebuilt without opening its file again.
void FontCache::purgeUnused()
{
    auto purge = [](auto& cache)
    {
        for (auto it = cache.begin(); it != cache.end();)
        {
            if (it->second->getReferenceCount() == 1)
            {
                // The font is released while the iterator still points at its entry; erase then
                // supplies the next position.
                it->second->release();
                it = cache.erase(it);
            }
            else
                ++it;
        }
    };
    purge(ttfCache());
    purge(bitmapCache());
    purge(fallbackCache());
}

// Lets getTTF log its failures again, once per file name.
void FontCache::resetReportedMissing()
{
    reportedMissing().clear();
}

} // namespace eng
