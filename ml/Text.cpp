/*
 * Implements a label whose shown string is looked up in the language pack, fitted into a stretch
 * box and wrapped at a constant on-screen width. A new string goes through the language lookup to
 * the engine label, then applyStretch turns the new content size into scales, and setScale
 * recomputes the wrap width from them. The untranslated source string is kept apart from the shown
 * one, so a language change can run the same path again.
 */
#include "ml/Text.h"

#include "ml/Language.h"
#include "ml/macroses.h"

#include <cmath>

namespace
{

const char* const kFallbackFont = "Arial";
constexpr float kFallbackFontSize = 27.f;

} // namespace

IntrusivePtr<Text> Text::create()
{
    auto text = make_intrusive<Text>();
    if (!text->init()) text.reset(nullptr);
    return text;
}

IntrusivePtr<Text> Text::create(const std::string& font, const std::string& string, float width,
                                eng::TextHAlignment alignment, const eng::Vec2& offset)
{
    auto text = make_intrusive<Text>();
    if (!text->init(font, string, width, alignment, offset)) text.reset(nullptr);
    return text;
}

Text::Text() = default;

bool Text::init()
{
    return init(std::string(), std::string(), 0.f, eng::TextHAlignment::LEFT, eng::Vec2::ZERO);
}

bool Text::init(const std::string& font, const std::string& text, float width, eng::TextHAlignment alignment,
                const eng::Vec2& offset)
{
    if (!eng::Label::init() || !NodeExt::init()) return false;

    // An empty font name, a font that fails to load and a pack limited to system fonts all fall
    // through to the system font below.
    if (!font.empty() && setBMFontFilePath(font, offset))
    {
        setWidth(width);
        setString(text);
        setAlignment(alignment);
        return true;
    }

    setString(text);
    setAlignment(alignment);
    // A pack that asks for system fonts only has glyphs the fallback font may lack.
    Language* language = Language::shared();
    const std::string packFont = language->useOnlySystemFont() ? language->getUsingSystemFontDefault() : "";
    // Set before setSystemFontName, which hands _fontSize to the label together with the name.
    _fontSize = kFallbackFontSize;
    setSystemFontName(packFont.empty() ? kFallbackFont : packFont);
    return true;
}

void Text::setString(const std::string& text)
{
    // Empty strings do not count as the first text, so a label created blank takes its source from
    // the first real string. Later calls change only what is shown.
    if (_sourceString.empty()) _sourceString = text;
    eng::Label::setString(Language::shared()->string(text));
    if (_strechOnTextChange) applyStretch();
}

void Text::applyStretch()
{
    // Starts from the current scales because modes x and y change one axis and leave the other as
    // it was.
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    if (strechScale(_strech, getContentSize(), scaleX, scaleY)) setScale(scaleX, scaleY);
}

void Text::setScale(float scaleX, float scaleY)
{
    eng::Label::setScale(scaleX, scaleY);
    _scale = eng::Vec2(scaleX, scaleY);
    applyWidth();
}

void Text::setWidth(float width)
{
    _width = width;
    applyWidth();
}

void Text::applyWidth()
{
    // A text shrunk to nothing (the start of a scale-in) keeps its last wrap width instead of an infinite
    // one; a mirrored text wraps as its unmirrored self.
    const float scaleX = std::fabs(_scale.x);
    if (scaleX <= 0.f || !std::isfinite(scaleX)) return;
    // A width of 200 at scale 0.5 wraps at 400 label units, which cover 200 on screen.
    const float wrap = _width / scaleX;
    if (wrap != getMaxLineWidth()) setMaxLineWidth(wrap);
}

bool Text::setBMFontFilePath(const std::string& file, const eng::Vec2& offset, float size)
{
    Language* language = Language::shared();
    if (language->useOnlySystemFont())
    {
        const std::string packFont = language->getUsingSystemFontDefault();
        // A pack without a font of its own leaves the current system font name in place.
        setSystemFontName(packFont.empty() ? _systemFontName : packFont);
        return false;
    }
    return eng::Label::setBMFontFilePath(file, offset, size);
}

void Text::setTTFFontName(const std::string& file)
{
    _ttfFontName = file;
    // The label lays its text out again with the new font.
    setTTFConfig(eng::TTFConfig(file, _fontSize));
}

void Text::setSystemFontName(const std::string& name)
{
    _systemFontName = name;
    eng::Label::setSystemFontName(name);
    eng::Label::setSystemFontSize(_fontSize);
}

void Text::setFontSize(float size)
{
    // The size is remembered even for a bitmap font, where nothing is applied now; a later TTF or
    // system font picks it up.
    _fontSize = size;
    if (!_ttfFontName.empty())
        setTTFConfig(eng::TTFConfig(_ttfFontName, size));
    else if (!_systemFontName.empty() && getFontType() != FontType::BMFONT)
        eng::Label::setSystemFontSize(size);
}

void Text::onChangeLocalisation()
{
    // The path is copied so that the argument does not refer to the member the call may rewrite.
    if (!_bmFontPath.empty()) setBMFontFilePath(std::string(_bmFontPath), _bmImageOffset, _bmFontSize);
    // The source string keeps its macros unexpanded, so each language change expands them afresh.
    setString(macros::parse(_sourceString));
}
