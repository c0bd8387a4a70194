#pragma once
// Font metrics shared by the label layout (headless) and the glyph drawing (window), so both agree to the
// point.
//
// Three kinds:
// - TTF: a TrueType/OpenType face at one size through FreeType (no window needed). Metrics are unhinted and
//   come from the font's design units scaled to the size, so they are the same on every machine.
// - BITMAP: a bitmap font file, read from our text format (see BitmapFontData below).
// - FALLBACK: no font file could be found or read; every glyph is 0.6 × size wide, the line 1.2 × size high
//   (ascender 1.0 × size, descender 0.2 × size). Used so that tests and a build without fonts still lay out.
// All lengths are in design points at the font's size.

#include "engine/Ref.h"
#include "engine/Types.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng
{

struct GlyphMetrics
{
    float advance = 0.f;
    // Ink box relative to the pen on the baseline: left edge, top edge above the baseline, width, height.
    float bearingX = 0.f;
    float bearingY = 0.f;
    float width = 0.f;
    float height = 0.f;
    // Bitmap fonts: the glyph's rectangle in its page image (pixels, origin top-left) and the page index.
    Rect textureRect;
    int page = 0;
    // False when the font has no such glyph (TTF: the "missing glyph" box is drawn; bitmap: nothing is
    // drawn).
    bool present = true;
};

// Bitmap font file format (".fnt", plain text, one record per line, fields as key=value, text values in
// double quotes; unknown records and keys are ignored, so files from common bitmap-font tools work):
//   info face="Name" size=32                  size: the size the glyphs were drawn at (a negative size counts
//   as
//                                             positive)
//   common lineHeight=36 base=29              line height and the baseline's distance from the line top
//   page id=0 file="font.png"                 page images, relative to the .fnt file's folder
//   char id=65 x=0 y=0 width=20 height=24 xoffset=0 yoffset=4 xadvance=21 page=0
//                                             id: Unicode code point; x, y, width, height: the glyph's
//                                             rectangle in the page (origin top-left); xoffset/yoffset: from
//                                             the pen (at the line top) to the rectangle's top-left;
//                                             xadvance: pen advance
//   kerning first=65 second=86 amount=-2     optional pair adjustment added to the advance
// "common lineHeight" and at least one char are required; a bad line is logged with the file name and line
// number and skipped.
struct BitmapFontData
{
    std::string face;
    float size = 0.f;
    float lineHeight = 0.f;
    float base = 0.f;
    std::vector<std::string>
        pages; // page image files, as lookup names (the .fnt folder joined with the name)
    std::unordered_map<char32_t, GlyphMetrics> glyphs;
    std::map<std::pair<char32_t, char32_t>, float> kerning;
};

class Texture2D;

// A rasterised glyph of a TrueType font in the font's glyph atlas (drawing only).
struct GlyphImage
{
    bool valid = false; // false for blanks and glyphs that could not be rasterised
    int page = 0;
    Rect textureRect; // pixels in the atlas page, origin top-left
    // The bitmap relative to the pen on the baseline: left edge, top edge above the baseline, size (points).
    float left = 0.f, top = 0.f, width = 0.f, height = 0.f;
};

class Font : public Ref
{
public:
    enum class Kind
    {
        TTF,
        BITMAP,
        FALLBACK,
    };

    ~Font() override;

    Kind getKind() const { return _kind; }
    // Resolved font file (TTF: absolute path; bitmap: the lookup name of the .fnt); empty for the fallback.
    const std::string& getPath() const { return _path; }
    // TTF and fallback: the size asked for; bitmap: the size the glyphs were drawn at.
    float getSize() const { return _size; }
    float getLineHeight() const { return _lineHeight; }
    float getAscender() const { return _ascender; }
    float getDescender() const { return _descender; }

    const GlyphMetrics& glyph(char32_t codepoint) const;
    float kerning(char32_t left, char32_t right) const;

    const BitmapFontData* getBitmapData() const { return _bitmap.get(); }
    // TTF: the FreeType face (FT_Face) of the file, shared by all its sizes (set the char size to getSize()
    // before rasterising with it).
    void* getFace() const { return _face; }

    // Drawing. TTF glyphs are rasterised on first use into atlas pages (premultiplied white, alpha =
    // coverage); bitmap fonts draw from their page images. getPageTexture answers the current texture of a
    // page (a TTF page is re-made after glyphs were added to it), or null when the page is missing.
    const GlyphImage& glyphImage(char32_t codepoint) const;
    Texture2D* getPageTexture(int page) const;

private:
    friend class FontCache;
    Font() = default;

    Kind _kind = Kind::FALLBACK;
    std::string _path;
    float _size = 0.f;
    float _lineHeight = 0.f, _ascender = 0.f, _descender = 0.f;
    float _unitsToPoints = 0.f; // TTF: font design units to points
    void* _face = nullptr;
    std::unique_ptr<BitmapFontData> _bitmap;
    mutable std::unordered_map<char32_t, GlyphMetrics> _glyphCache;
    struct Atlas;
    mutable std::unique_ptr<Atlas> _atlas;
};

// One FreeType library for the process; fonts cached per (file, size).
class FontCache
{
public:
    // A TrueType font found through the file lookup; the fallback font (with one log line per file) when the
    // file is missing or unreadable. Never null.
    static Font* getTTF(const std::string& file, float size);
    // A bitmap font; null (with a log line naming the file and the fault) when it cannot be loaded.
    static Font* getBitmap(const std::string& file);
    static Font* getFallback(float size);
    // Parses a bitmap font's text. `file` names it in log lines and gives the folder of its pages.
    static std::unique_ptr<BitmapFontData> parseBitmapFont(const std::string& text, const std::string& file);
    // Drops cached fonts that nothing else holds.
    static void purgeUnused();
    // Forgets which missing files were already reported (tests).
    static void resetReportedMissing();
};

// UTF-8 to code points; each invalid byte becomes U+FFFD.
std::u32string utf8ToUtf32(const std::string& text);
std::string utf32ToUtf8(const std::u32string& text);

} // namespace eng
