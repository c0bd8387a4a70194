/*
 * Turns UTF-8 text into positioned glyphs and later into textured quads. Setters that change
 * measurement store their value and run updateLayout, going through refreshFont first when the
 * font itself may change; updateLayout rebuilds _layout from scratch and sets the content size.
 * draw reads the finished _layout, the font and the effect settings, and breaks no lines itself.
 * The label holds one counted reference to its current font, which selectFont swaps. The system
 * font map and the record of reported glyph misses are shared by all labels in the process.
 */
#include "engine/Label.h"

#include "engine/Diagnostics.h"
#include "engine/Font.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace eng
{

namespace
{

struct SystemFonts
{
    std::map<std::string, std::string> files;
    std::string defaultFile = "fonts/default.ttf";
};

// The function-local static is built on first use, so the map can already be filled while other
// static objects are being initialised. Changing it leaves existing labels alone until their next
// refreshFont.
SystemFonts& systemFonts()
{
    static SystemFonts fonts;
    return fonts;
}

// Lowers the characters of s but not those of suffix, so the suffix must be given in lower case:
// "Title.TTF" matches ".ttf".
bool endsWithNoCase(const std::string& s, const char* suffix)
{
    size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// The plain space is the one blank known here. A no-break space (U+00A0) counts as part of a word,
// so it holds its neighbours together; updateLayout turns tabs into spaces beforehand.
bool isBlank(char32_t c)
{
    return c == U' ';
}

// Widths of code point runs in one font at one scale.
struct Measure
{
    const Font* font;
    float scale;

    float advance(char32_t prev, char32_t c) const
    {
        // prev is 0 at the start of a line, where there is no pair to kern.
        float kern = prev ? font->kerning(prev, c) : 0.f;
        return (kern + font->glyph(c).advance) * scale;
    }
    // Width up to the end of the last non-blank character.
    float width(const std::u32string& s) const
    {
        // pen runs over every character while ink keeps the value reached at the last non-blank
        // one. With advances of 10, 10 and 5 and no kerning, "ab " gives 20, not 25. Leading
        // blanks still count once ink follows them.
        float pen = 0.f, ink = 0.f;
        char32_t prev = 0;
        for (char32_t c : s)
        {
            pen += advance(prev, c);
            prev = c;
            if (!isBlank(c)) ink = pen;
        }
        return ink;
    }
};

// Greedy line breaking of one paragraph (no "\n" inside).
void breakParagraph(const std::u32string& para, float wrap, const Measure& m,
                    std::vector<std::u32string>& out)
{
    // Absorbs float rounding, so text that fills the width exactly is not pushed to a new line.
    constexpr float kSlack = 1e-3f;
    if (wrap <= 0.f)
    {
        out.push_back(para);
        return;
    }
    // line holds the accepted text and pendingBlanks the blanks seen since its last word. They are
    // joined when another word fits, and so vanish at a break or at the end of the paragraph. At
    // 10 units per character and a wrap of 50, "aa bb cc" becomes "aa bb" and "cc".
    std::u32string line, pendingBlanks;
    bool lineHasInk = false;
    bool firstLine = true;
    size_t i = 0, n = para.size();
    while (i < n)
    {
        size_t j = i;
        if (isBlank(para[i]))
        {
            while (j < n && isBlank(para[j]))
                ++j;
            std::u32string blanks = para.substr(i, j - i);
            if (firstLine && !lineHasInk)
                line += blanks; // leading blanks of the paragraph stay
            else
                pendingBlanks += blanks;
            i = j;
            continue;
        }
        while (j < n && !isBlank(para[j]))
            ++j;
        std::u32string word = para.substr(i, j - i);
        i = j;

        // The whole candidate is measured afresh rather than adding word widths, so kerning across
        // the joins is included.
        std::u32string candidate = line + pendingBlanks + word;
        if (m.width(candidate) <= wrap + kSlack)
        {
            line = std::move(candidate);
            pendingBlanks.clear();
            lineHasInk = true;
            continue;
        }
        // Without this test an overlong first word would leave a line with no ink above it.
        if (lineHasInk)
        {
            out.push_back(line);
            firstLine = false;
        }
        line.clear();
        pendingBlanks.clear();
        lineHasInk = false;
        if (m.width(word) <= wrap + kSlack)
        {
            line = word;
            lineHasInk = true;
            continue;
        }
        // A word wider than the line: break between characters, at least one per line.
        std::u32string chunk;
        // With characters 10 wide and a wrap of 25, "abcde" emits "ab" and "cd" and leaves "e".
        // The check for an empty chunk accepts a character wider than the wrap width, which then
        // gets a line of its own.
        for (char32_t c : word)
        {
            std::u32string next = chunk + c;
            if (!chunk.empty() && m.width(next) > wrap + kSlack)
            {
                out.push_back(chunk);
                firstLine = false;
                chunk.assign(1, c);
            }
            else
                chunk = std::move(next);
        }
        // The leftover stays open as the current line, so the next word can still join it.
        line = chunk;
        lineHasInk = !line.empty();
    }
    // An empty paragraph also gets here, so "a\n\nb" gives three lines and a text ending in "\n"
    // has an empty last line.
    out.push_back(line);
}

// Paths of bitmap fonts already logged for a missing glyph, kept for the life of the process so
// that repeated layouts do not repeat the message.
std::set<std::string>& reportedGlyphMisses()
{
    static std::set<std::string> fonts;
    return fonts;
}

} // namespace

// --- system font map ---

void Label::setSystemFontFile(const std::string& name, const std::string& file)
{
    systemFonts().files[name] = file;
}

void Label::setDefaultSystemFontFile(const std::string& file)
{
    systemFonts().defaultFile = file;
}

std::string Label::getDefaultSystemFontFile()
{
    return systemFonts().defaultFile;
}

std::string Label::systemFontFile(const std::string& name)
{
    // A name that is itself a font file bypasses the map, even if an entry exists for it. Other
    // names must match their entry exactly, case included.
    if (endsWithNoCase(name, ".ttf") || endsWithNoCase(name, ".otf")) return name;
    const SystemFonts& fonts = systemFonts();
    auto it = fonts.files.find(name);
    return it != fonts.files.end() ? it->second : fonts.defaultFile;
}

void Label::resetSystemFontMap()
{
    systemFonts() = SystemFonts();
}

// --- creation ---

Label::Label()
{
    _anchorPoint = Vec2(0.5f, 0.5f);
    _cascadeColorEnabled = true;
    _cascadeOpacityEnabled = true;
}

Label::~Label()
{
    // Gives back the reference taken in selectFont.
    if (_font) _font->release();
}

bool Label::init()
{
    // Ends in updateLayout, so even a label with empty text leaves init with a font and a content
    // size.
    refreshFont();
    return true;
}

Label* Label::create()
{
    auto* label = new Label();
    label->init();
    return autoreleased(label);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment)
{
    // The fields are written directly instead of through the setters, so init picks the font and
    // lays out once with all of them in place.
    auto* label = new Label();
    label->_systemFontName = fontName;
    label->_systemFontSize = fontSize;
    label->_dimensions = dimensions;
    label->_hAlignment = hAlignment;
    label->_vAlignment = vAlignment;
    label->_text = text;
    label->init();
    return autoreleased(label);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new Label();
    label->_fontType = FontType::TTF;
    label->_ttfConfig = TTFConfig(fontFile, fontSize);
    label->_dimensions = dimensions;
    label->_hAlignment = hAlignment;
    label->_vAlignment = vAlignment;
    label->_text = text;
    label->init();
    return autoreleased(label);
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment,
                            float maxLineWidth)
{
    return createWithTTF(text, config.fontFilePath, config.fontSize, Size(maxLineWidth, 0.f), hAlignment);
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlignment,
                               float maxLineWidth, const Vec2& imageOffset)
{
    auto* label = new Label();
    // This lays out empty text in the default system font. The real layout comes from
    // setBMFontFilePath, so text, alignment and wrap width must be stored before that call.
    label->init();
    label->_text = text;
    label->_hAlignment = hAlignment;
    label->_dimensions = Size(maxLineWidth, 0.f);
    if (!label->setBMFontFilePath(fntFile, imageOffset))
    {
        // The label has not been passed to autoreleased yet, so it is deleted directly.
        delete label;
        return nullptr;
    }
    return autoreleased(label);
}

// --- fonts ---

void Label::selectFont(Font* font)
{
    if (font == _font) return;
    // Retaining before releasing keeps the new font alive whatever the release of the old one
    // brings down. Null is accepted and leaves the label without a font until updateLayout
    // supplies the fallback.
    if (font) font->retain();
    if (_font) _font->release();
    _font = font;
}

void Label::refreshFont()
{
    switch (_fontType)
    {
    case FontType::SYSTEM:
        selectFont(FontCache::getTTF(systemFontFile(_systemFontName), _systemFontSize));
        break;
    case FontType::TTF:
        selectFont(FontCache::getTTF(_ttfConfig.fontFilePath, _ttfConfig.fontSize));
        break;
    case FontType::BMFONT:
        // Unlike the other cases, a failed lookup here keeps the current font.
        if (Font* font = FontCache::getBitmap(_bmFontPath)) selectFont(font);
        break;
    }
    updateLayout();
}

bool Label::setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset, float fontSize)
{
    // Loading comes before any member changes, so a failure leaves type, path, size and layout as
    // they were.
    Font* font = FontCache::getBitmap(fntFile);
    if (!font) return false;
    _fontType = FontType::BMFONT;
    _bmFontPath = fntFile;
    _bmImageOffset = imageOffset;
    _bmFontSize = fontSize > 0.f ? fontSize : 0.f;
    selectFont(font);
    updateLayout();
    return true;
}

void Label::setBMFontSize(float size)
{
    _bmFontSize = size > 0.f ? size : 0.f;
    if (_fontType == FontType::BMFONT) updateLayout();
}

bool Label::setTTFConfig(const TTFConfig& config)
{
    _fontType = FontType::TTF;
    _ttfConfig = config;
    // Must run before the answer is formed, which is read from the font it selects. A failure does
    // not undo the switch: the type stays TTF and the new config stays stored.
    refreshFont();
    return !usesFallbackFont();
}

void Label::setSystemFontName(const std::string& name)
{
    _systemFontName = name;
    _fontType = FontType::SYSTEM;
    refreshFont();
}

void Label::setSystemFontSize(float size)
{
    _systemFontSize = size;
    // Unlike setSystemFontName, this does not switch the font type. On a TTF or bitmap label the
    // size is just remembered until a system font is chosen.
    if (_fontType == FontType::SYSTEM) refreshFont();
}

float Label::getRenderingFontSize() const
{
    switch (_fontType)
    {
    case FontType::SYSTEM:
        return _systemFontSize;
    case FontType::TTF:
        return _ttfConfig.fontSize;
    case FontType::BMFONT:
        return _bmFontSize > 0.f ? _bmFontSize : (_font ? _font->getSize() : 0.f);
    }
    return 0.f;
}

bool Label::usesFallbackFont() const
{
    return !_font || _font->getKind() == Font::Kind::FALLBACK;
}

// --- text and layout properties ---

void Label::setString(const std::string& text)
{
    // Skips a full layout when callers set the same text repeatedly.
    if (text == _text) return;
    _text = text;
    updateLayout();
}

void Label::setMaxLineWidth(float width)
{
    _dimensions.width = width > 0.f ? width : 0.f;
    updateLayout();
}

void Label::setHeight(float height)
{
    _dimensions.height = height > 0.f ? height : 0.f;
    updateLayout();
}

void Label::setDimensions(float width, float height)
{
    _dimensions = Size(width > 0.f ? width : 0.f, height > 0.f ? height : 0.f);
    updateLayout();
}

void Label::setAlignment(TextHAlignment hAlignment)
{
    setAlignment(hAlignment, _vAlignment);
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    updateLayout();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blurRadius)
{
    // Effects do not enter the layout, so none of the enable methods calls updateLayout; draw
    // reads the values when it next runs.
    _shadow.enabled = true;
    _shadow.color = color;
    _shadow.offset = offset;
    _shadow.blurRadius = blurRadius;
}

void Label::enableOutline(const Color4B& color, int width)
{
    _outline.enabled = true;
    _outline.color = color;
    _outline.width = width;
}

void Label::enableGlow(const Color4B& color)
{
    _glow.enabled = true;
    _glow.color = color;
}

void Label::updateLayout()
{
    _layout = LabelLayout();
    // The font is dereferenced unchecked from here on, so a label with none takes the fallback
    // metrics first, at size 12 when its own size is not positive.
    if (!_font)
        selectFont(FontCache::getFallback(getRenderingFontSize() > 0.f ? getRenderingFontSize() : 12.f));
    const Font* font = _font;
    // TrueType fonts were fetched at their final size and stay at 1. A bitmap font made at 16 and
    // drawn at 32 gets scale 2.
    float scale = 1.f;
    if (_fontType == FontType::BMFONT && _bmFontSize > 0.f && font->getSize() > 0.f)
        scale = _bmFontSize / font->getSize();
    Measure m{font, scale};
    _layout.fontScale = scale;
    _layout.lineHeight = font->getLineHeight() * scale;
    _layout.ascender = font->getAscender() * scale;

    // Paragraphs; tabs count as blanks, carriage returns are dropped.
    std::vector<std::u32string> lines;
    // Empty text gives no lines at all, whereas a lone "\n" gives two empty ones.
    if (!_text.empty())
    {
        std::u32string text = utf8ToUtf32(_text);
        std::u32string para;
        for (char32_t c : text)
        {
            if (c == U'\r') continue;
            if (c == U'\n')
            {
                breakParagraph(para, _dimensions.width, m, lines);
                para.clear();
                continue;
            }
            para.push_back(c == U'\t' ? U' ' : c);
        }
        // The last paragraph has no newline after it to trigger the call in the loop.
        breakParagraph(para, _dimensions.width, m, lines);
    }

    std::vector<float> widths;
    float widest = 0.f;
    for (const auto& line : lines)
    {
        widths.push_back(m.width(line));
        widest = std::max(widest, widths.back());
    }
    const float boxWidth = _dimensions.width > 0.f ? _dimensions.width : widest;
    const float textHeight = _layout.lineHeight * static_cast<float>(lines.size());
    const float boxHeight = _dimensions.height > 0.f ? _dimensions.height : textHeight;
    // Gap between the box's upper edge and the block of lines: two lines of 20 centred in a height
    // of 100 give (100 - 40) / 2 = 30. It turns negative for CENTER and BOTTOM when the text is
    // taller than the box, and the block then sticks out.
    float top = 0.f;
    if (_vAlignment == TextVAlignment::CENTER)
        top = (boxHeight - textHeight) / 2.f;
    else if (_vAlignment == TextVAlignment::BOTTOM)
        top = boxHeight - textHeight;

    bool missing = false;
    char32_t firstMissing = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        LabelLine out;
        out.width = widths[i];
        out.x = _hAlignment == TextHAlignment::CENTER  ? (boxWidth - out.width) / 2.f
                : _hAlignment == TextHAlignment::RIGHT ? boxWidth - out.width
                                                       : 0.f;
        // y grows upwards, so later lines have smaller values. With the block above and an
        // ascender of 15, the baselines fall at 55 and 35.
        out.baselineY = boxHeight - top - static_cast<float>(i) * _layout.lineHeight - _layout.ascender;
        float x = out.x;
        char32_t prev = 0;
        for (char32_t c : lines[i])
        {
            // The pen must move just as Measure::advance does, or the glyphs would drift away from
            // out.width and the alignment computed from it.
            if (prev) x += font->kerning(prev, c) * scale;
            prev = c;
            const GlyphMetrics& g = font->glyph(c);
            LabelGlyph glyph;
            glyph.codepoint = c;
            glyph.pen = Vec2(x, out.baselineY);
            glyph.present = g.present;
            // bearingY is the height of the ink's top above the baseline, so a glyph with bearingY
            // 10 and height 12 reaches 2 units below it.
            if (g.width > 0.f && g.height > 0.f)
                glyph.box = Rect(x + g.bearingX * scale, out.baselineY + (g.bearingY - g.height) * scale,
                                 g.width * scale, g.height * scale);
            else
                glyph.box = Rect(x, out.baselineY, 0.f, 0.f);
            glyph.textureRect = Rect(g.textureRect.origin + _bmImageOffset, g.textureRect.size);
            glyph.page = g.page;
            if (!g.present && !missing)
            {
                missing = true;
                firstMissing = c;
            }
            out.glyphs.push_back(glyph);
            x += g.advance * scale;
        }
        _layout.lines.push_back(std::move(out));
    }
    // The insert stands last because && stops early: a font is recorded only when its miss is
    // about to be logged.
    if (missing && font->getKind() == Font::Kind::BITMAP &&
        reportedGlyphMisses().insert(font->getPath()).second)
        log("Label: bitmap font [%s] has no glyph for U+%04X (further misses of this font are not reported)",
            font->getPath().c_str(), static_cast<unsigned>(firstMissing));

    setContentSize(Size(boxWidth, boxHeight));
}

void Label::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags)
{
    // Text in the fallback font is measured and takes up space but draws nothing.
    if (!renderer || !_font || _layout.lines.empty() || _font->getKind() == Font::Kind::FALLBACK) return;
    const Font* font = _font;
    const bool bitmap = font->getKind() == Font::Kind::BITMAP;
    const float opacity = static_cast<float>(_displayedOpacity) / 255.f;
    auto faded = [opacity](Color4B c)
    {
        // Adding 0.5 rounds to nearest: alpha 200 at displayed opacity 128 gives about 100.4,
        // stored as 100.
        c.a = static_cast<uint8_t>(static_cast<float>(c.a) * opacity + 0.5f);
        return c;
    };

    // Draws the whole text once, shifted by offset; the shadow and the rings reuse it. The offset
    // is added before the transform, so effects turn and scale with the label.
    auto pass = [&](const Vec2& offset, const Color4B& color)
    {
        Quad q;
        q.color = color;
        q.blend = BlendFunc::ALPHA_PREMULTIPLIED;
        q.shader = _shaderProgram;
        q.node = this;
        for (const LabelLine& line : _layout.lines)
            for (const LabelGlyph& g : line.glyphs)
            {
                Rect box, tex;
                int page = 0;
                if (bitmap)
                {
                    if (!g.present || g.box.size.width <= 0.f || g.box.size.height <= 0.f) continue;
                    box = g.box;
                    tex = g.textureRect;
                    page = g.page;
                }
                else
                {
                    // TrueType quads take their size from the rendered image, placed relative to
                    // the pen, instead of from g.box.
                    const GlyphImage& image = font->glyphImage(g.codepoint);
                    if (!image.valid) continue;
                    box = Rect(g.pen.x + image.left, g.pen.y + image.top - image.height, image.width,
                               image.height);
                    tex = image.textureRect;
                    page = image.page;
                }
                Texture2D* texture = font->getPageTexture(page);
                if (!texture) continue;
                const float tw = static_cast<float>(texture->getPixelsWide());
                const float th = static_cast<float>(texture->getPixelsHigh());
                const float u0 = tex.getMinX() / tw, u1 = tex.getMaxX() / tw;
                const float v0 = tex.getMinY() / th, v1 = tex.getMaxY() / th; // v0: top row
                const Vec2 corners[4] = {
                    Vec2(box.getMinX(), box.getMinY()), Vec2(box.getMaxX(), box.getMinY()),
                    Vec2(box.getMinX(), box.getMaxY()), Vec2(box.getMaxX(), box.getMaxY())};
                // Node space has y upwards while texture rows run downwards, so the two lower
                // corners take v1 and the two upper ones v0.
                const Vec2 uvs[4] = {Vec2(u0, v1), Vec2(u1, v1), Vec2(u0, v0), Vec2(u1, v0)};
                q.texture = texture;
                for (int k = 0; k < 4; ++k)
                {
                    q.positions[k] = transform.apply(corners[k] + offset);
                    q.texCoords[k] = uvs[k];
                }
                renderer->drawQuad(q);
            }
    };
    // Repeats the text at the eight offsets around its place, so each ring costs eight quads per
    // drawn glyph. Radius 2 runs from (-2, -2) to (2, 2), leaving out (0, 0).
    auto ring = [&](float radius, const Color4B& color)
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy) pass(Vec2(dx * radius, dy * radius), color);
    };

    // Submitted back to front: shadow, glow, outline, then the text on top. Effect colours fade
    // with the displayed opacity but are not tinted by the displayed colour.
    if (_shadow.enabled) pass(Vec2(_shadow.offset.width, _shadow.offset.height), faded(_shadow.color));
    if (_glow.enabled) ring(2.f, faded(_glow.color));
    if (_outline.enabled && _outline.width > 0)
        ring(static_cast<float>(_outline.width), faded(_outline.color));
    pass(Vec2(), Color4B(_displayedColor, _displayedOpacity));
}

} // namespace eng
