#pragma once
// A text node: bitmap, TrueType or system fonts, wrapping, alignment, effects, and a measured size.
//
// Layout (the same numbers headless and in the window; the back end draws getLayout() as it stands):
// - The text is UTF-8; "\n" starts a new line. With a wrap width, a line breaks at the last space that keeps
// it
//   within the width (the spaces at the break are dropped); a word wider than the width alone is broken
//   between characters (at least one character per line). Leading spaces of a paragraph are kept.
// - Line height: TrueType: the font's line spacing (ascender − descender + line gap); bitmap: its lineHeight
//   (scaled by font size / drawn size when a font size is given); fallback: 1.2 × size.
// - Content size: width = the wrap width when one is set, else the widest line (trailing spaces not counted);
//   height = the dimensions' height when set, else lines × line height. Effects (shadow, outline, glow) do
//   not change the size. An empty string has zero height.
// - Alignment: each line is placed left, centred or right within the content width; with a dimensions height
// the
//   block of lines sits at the top, the middle or the bottom.
// Fonts: system font names map to shipped font files: a settable map, and a settable default file for every
// name not in it ("Arial" and "Tahoma" use the default unless mapped). A name ending in ".ttf"/".otf" is used
// as a file. When no font file can be found, the fallback metrics of Font.h apply and a line is logged once
// per file. Defaults: anchor (0.5, 0.5); cascading colour and opacity on, so children (such as icons inside
// the text) fade and tint with the label; system font "Arial" at 12.

#include "engine/Node.h"

#include <map>
#include <string>
#include <vector>

namespace eng
{

class Font;

enum class TextHAlignment
{
    LEFT,
    CENTER,
    RIGHT,
};

enum class TextVAlignment
{
    TOP,
    CENTER,
    BOTTOM,
};

struct TTFConfig
{
    std::string fontFilePath;
    float fontSize = 12.f;

    TTFConfig() = default;
    TTFConfig(std::string file, float size) : fontFilePath(std::move(file)), fontSize(size) {}
};

struct LabelGlyph
{
    char32_t codepoint = 0;
    // The pen on the baseline where the glyph starts, in the label's node space.
    Vec2 pen;
    // The glyph's ink box in node space (empty for blanks); the quad to draw.
    Rect box;
    // Bitmap fonts: the glyph's rectangle in its page image (pixels, origin top-left) and the page.
    Rect textureRect;
    int page = 0;
    // False when the font lacks the glyph.
    bool present = true;
};

struct LabelLine
{
    std::vector<LabelGlyph> glyphs;
    // Left edge of the line and its width (trailing spaces not counted), in node space.
    float x = 0.f;
    float width = 0.f;
    float baselineY = 0.f;
};

struct LabelLayout
{
    std::vector<LabelLine> lines;
    float lineHeight = 0.f;
    float ascender = 0.f;
    // Scale from the font's own units to the label's (bitmap fonts drawn at another size; 1 otherwise).
    float fontScale = 1.f;
};

struct LabelShadow
{
    bool enabled = false;
    Color4B color = Color4B::BLACK;
    Size offset{2.f, -2.f};
    int blurRadius = 0;
};

struct LabelOutline
{
    bool enabled = false;
    Color4B color = Color4B::BLACK;
    int width = 1;
};

struct LabelGlow
{
    bool enabled = false;
    Color4B color = Color4B::WHITE;
};

class Label : public Node
{
public:
    enum class FontType
    {
        SYSTEM,
        TTF,
        BMFONT,
    };

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, float maxLineWidth = 0.f);
    // Null when the bitmap font cannot be loaded (the reason is logged).
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, float maxLineWidth = 0.f,
                                   const Vec2& imageOffset = Vec2::ZERO);
    // Picks the font of the current settings and lays the text out (subclasses call it from their init).
    bool init() override;
    ~Label() override;

    // Fonts. setBMFontFilePath answers whether the bitmap font loaded; on failure the label keeps its font.
    // fontSize 0 draws the glyphs at the size they were made for; `imageOffset` shifts every glyph's
    // rectangle in its page (for a font page packed into a bigger image).
    bool setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO,
                           float fontSize = 0.f);
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    void setBMFontSize(float size);
    float getBMFontSize() const { return _bmFontSize; }
    // Answers false (and uses the fallback metrics) when the file cannot be found or read.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _ttfConfig; }
    void setSystemFontName(const std::string& name);
    const std::string& getSystemFontName() const { return _systemFontName; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _systemFontSize; }
    FontType getFontType() const { return _fontType; }
    // The size text is laid out at, whatever the font type.
    float getRenderingFontSize() const;
    // True when no font file was available and the fallback metrics are in use.
    bool usesFallbackFont() const;
    const Font* getFont() const { return _font; }

    // Text.
    virtual void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    int getStringNumLines() const { return static_cast<int>(_layout.lines.size()); }

    // Wrap width (0: no wrapping). setWidth and setMaxLineWidth are the same; setDimensions also fixes the
    // height (0: measured).
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _dimensions.width; }
    void setWidth(float width) { setMaxLineWidth(width); }
    float getWidth() const { return _dimensions.width; }
    void setHeight(float height);
    float getHeight() const { return _dimensions.height; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }

    void setAlignment(TextHAlignment hAlignment);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // Effects are stored here and drawn by the window back end.
    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2.f, -2.f),
                      int blurRadius = 0);
    void disableShadow() { _shadow.enabled = false; }
    void enableOutline(const Color4B& color, int width = 1);
    void disableOutline() { _outline.enabled = false; }
    void enableGlow(const Color4B& color);
    void disableGlow() { _glow.enabled = false; }
    const LabelShadow& getShadow() const { return _shadow; }
    const LabelOutline& getOutline() const { return _outline; }
    const LabelGlow& getGlow() const { return _glow; }

    const LabelLayout& getLayout() const { return _layout; }

    // Hands one quad per visible glyph to the renderer: the shadow first (offset, its colour), then the
    // outline and the glow (the glyphs repeated around their place), then the text in the label's displayed
    // colour. TrueType glyphs come from the font's glyph atlas, bitmap glyphs from the font's page images.
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

    // System font names to font files (looked up through FileUtils).
    static void setSystemFontFile(const std::string& name, const std::string& file);
    static void setDefaultSystemFontFile(const std::string& file);
    static std::string getDefaultSystemFontFile();
    // The file a system font name uses.
    static std::string systemFontFile(const std::string& name);
    // Back to the built-in map: every name uses the default file, "fonts/default.ttf".
    static void resetSystemFontMap();

protected:
    Label();
    void selectFont(Font* font);
    void refreshFont();
    void updateLayout();

    FontType _fontType = FontType::SYSTEM;
    std::string _systemFontName = "Arial";
    float _systemFontSize = 12.f;
    TTFConfig _ttfConfig;
    std::string _bmFontPath;
    float _bmFontSize = 0.f;
    Vec2 _bmImageOffset;
    Font* _font = nullptr;

    std::string _text;
    Size _dimensions;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;

    LabelShadow _shadow;
    LabelOutline _outline;
    LabelGlow _glow;
    LabelLayout _layout;
};

} // namespace eng
