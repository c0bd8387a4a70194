#pragma once
// The label of layouts ("label", "bmlabel"): an engine label with the node extension that localises what it
// shows, keeps its wrap width constant on screen whatever its x scale, and re-fits its stretch box whenever
// its string changes.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/common.h"

#include "engine/Label.h"

#include <string>

class Text : public eng::Label, public NodeExt
{
public:
    static IntrusivePtr<Text> create();
    static IntrusivePtr<Text> create(const std::string& font, const std::string& text, float width = 0.f,
                                     eng::TextHAlignment alignment = eng::TextHAlignment::LEFT,
                                     const eng::Vec2& offset = eng::Vec2::ZERO);
    Text();

    bool init() override;
    // With a bitmap font that loads: wrap width, text and alignment. Otherwise text and alignment with the
    // system font "Arial" at 27 (the language pack's own font when it asks for system fonts only).
    bool init(const std::string& font, const std::string& text, float width, eng::TextHAlignment alignment,
              const eng::Vec2& offset);
    eng::Node* as_node_pointer() override { return this; }

    // Shows the translation of `text` and re-fits the stretch. The first text set is kept as the source
    // string.
    void setString(const std::string& text) override;
    void setSourceString(const std::string& text) { _sourceString = text; }
    const std::string& getSourceString() const { return _sourceString; }

    // Remembers the box the text is fitted into on every string change (the loader fits it once at once).
    void setStretch(const Strech& stretch) { _strech = stretch; }
    const Strech& getStretch() const { return _strech; }
    void setStrechOnTextChange(bool enabled) { _strechOnTextChange = enabled; }
    bool getStrechOnTextChange() const { return _strechOnTextChange; }

    // The label's wrap width is the remembered width divided by the x scale, so it stays the same on screen.
    using eng::Label::setScale;
    void setScale(float scaleX, float scaleY) override;
    void setWidth(float width);
    float getTextWidth() const { return _width; }

    // False when the language pack asks for system fonts only: the pack's system font is used instead.
    bool setBMFontFilePath(const std::string& file, const eng::Vec2& offset = eng::Vec2::ZERO,
                           float size = 0.f);
    void setTTFFontName(const std::string& file);
    void setSystemFontName(const std::string& name);
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    const std::string& getTTFFontName() const { return _ttfFontName; }
    const std::string& getSystemFontName() const { return _systemFontName; }

    // Loads the bitmap font again and shows the source string (macros expanded) in the current language.
    void onChangeLocalisation();

private:
    void applyStretch();
    void applyWidth();

    bool _strechOnTextChange = true;
    Strech _strech;
    eng::Vec2 _scale{1.f, 1.f};
    float _width = 0.f;
    std::string _sourceString;
    std::string _ttfFontName;
    std::string _systemFontName = "Tahoma";
    float _fontSize = 40.f;
};
