/*
 * Checks how text becomes a layout of lines and glyphs, and how that layout gives a label its
 * content size and the quads it draws. Layout tests mainly use the fallback metrics, which apply
 * when a font file is missing and scale with the font size, so expected numbers can be worked out
 * by hand. Bitmap font tests read a small fixture font, and TrueType tests are skipped when no
 * DejaVuSans.ttf is found. The system font map and the record of reported missing fonts are
 * static, so the fixture resets them before a test.
 */
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Font.h"
#include "engine/ImageData.h"
#include "engine/Label.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace eng;

namespace
{

// The expected widths below follow from this font's advances: A and V take 7, B takes 6, the blank
// 4, and the pair AV is pulled together by 2. Lines are 12 high.
const std::string kTinyFont = std::string(TD_FIXTURES_DIR) + "/engine/tiny.fnt";

// A free TrueType font found at run time: TD_TEST_TTF when set, else DejaVuSans.ttf in the fonts folder of a
// system data directory (XDG_DATA_DIRS, with its standard default). Empty when there is none.
std::string searchDejaVu()
{
    // A forced path that does not exist gives an empty result instead of a search, so the TrueType
    // tests are skipped rather than run with another font.
    if (const char* forced = std::getenv("TD_TEST_TTF"); forced && *forced)
        return std::filesystem::exists(forced) ? forced : "";
    const char* env = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset.
    std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= dirs.size())
    {
        // Without a further colon, end is npos. The length passed to substr is then far too large,
        // which substr cuts to the rest of the string, and the loop stops after this last entry.
        size_t end = dirs.find(':', start);
        std::filesystem::path fonts = std::filesystem::path(dirs.substr(start, end - start)) / "fonts";
        std::error_code ec;
        // The error_code forms keep a missing or unreadable folder from throwing; an error ends
        // the walk of this folder and the next data directory is tried.
        if (std::filesystem::is_directory(fonts, ec))
            for (auto it = std::filesystem::recursive_directory_iterator(fonts, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->path().filename() == "DejaVuSans.ttf") return it->path().string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

std::string findDejaVu()
{
    // The folders are walked once per process and the result is kept, so changes to the
    // environment after the first call have no effect.
    static const std::string found = searchDejaVu();
    return found;
}

std::vector<std::string> lineTexts(const Label* label)
{
    // Rebuilds the text from the glyphs that were laid out, not from the label's string, so blanks
    // dropped at a line break are missing here too.
    std::vector<std::string> out;
    for (const LabelLine& line : label->getLayout().lines)
    {
        std::u32string text;
        for (const LabelGlyph& g : line.glyphs)
            text.push_back(g.codepoint);
        out.push_back(utf32ToUtf8(text));
    }
    return out;
}

class LabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset has to come first because it also restores the built-in default font file and
        // would undo the next line. The missing file then forces the fallback metrics.
        Label::resetSystemFontMap();
        Label::setDefaultSystemFontFile("fonts/definitely_missing.ttf");
        // A missing file is reported once and then remembered. Forgetting that lets a test see the
        // report whatever ran before it.
        FontCache::resetReportedMissing();
    }
    void TearDown() override
    {
        Label::resetSystemFontMap();
        // The tests do not release the labels they create, so the pool is drained here. A label
        // pointer must not be used after this.
        PoolManager::drain();
    }

    // Fallback metrics at size 10: glyphs 6 wide, lines 12 high, ascender 10.
    Label* fallback(const std::string& text)
    {
        Label* l = Label::createWithSystemFont(text, "Arial", 10.f);
        // Checked in the helper because the numbers in its callers hold for the fallback metrics
        // alone.
        EXPECT_TRUE(l->usesFallbackFont());
        return l;
    }
};

TEST_F(LabelTest, DefaultsAnchorCascadeAndFont)
{
    Label* l = Label::create();
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(l->isCascadeColorEnabled());
    EXPECT_TRUE(l->isCascadeOpacityEnabled());
    EXPECT_EQ(l->getFontType(), Label::FontType::SYSTEM);
    EXPECT_EQ(l->getSystemFontName(), "Arial");
    // Empty text has no lines, so the height is zero and not that of one line.
    EXPECT_EQ(l->getContentSize(), Size::ZERO);
}

TEST_F(LabelTest, FallbackMetricsAreDeterministicAndLoggedOncePerFile)
{
    LogCapture capture;
    Label* a = fallback("abc");
    // Three glyphs of 6 by one line of 12. At size 20 below, both double to 36 by 24.
    EXPECT_EQ(a->getContentSize(), Size(18, 12));
    Label* b = fallback("abc");
    EXPECT_EQ(b->getContentSize(), a->getContentSize());
    // Both labels fall back because of the same file, yet it is logged once.
    EXPECT_EQ(capture.count("fonts/definitely_missing.ttf"), 1u);
    a->setSystemFontSize(20.f);
    EXPECT_EQ(a->getContentSize(), Size(36, 24));
}

TEST_F(LabelTest, WrappingBreaksAtSpacesAndSplitsLongWords)
{
    struct Case
    {
        const char* text;
        float wrap;
        std::vector<std::string> lines;
    };
    // A wrap width of 0 means no wrapping. In the first row six glyphs (36) fit in 40, which is
    // just "aaa bb". In the "ab abcdefgh" row the long word starts on a new line before it is
    // split, instead of filling up the line after "ab".
    const Case cases[] = {
        {"aaa bb cccc", 40.f, {"aaa bb", "cccc"}},
        {"aaa bb cccc", 0.f, {"aaa bb cccc"}},
        {"aaa   bb", 20.f, {"aaa", "bb"}},            // blanks at the break are dropped
        {"abcdefghij", 25.f, {"abcd", "efgh", "ij"}}, // 4 glyphs (24) fit in 25
        {"ab abcdefgh", 25.f, {"ab", "abcd", "efgh"}},
        {"a\n\nb", 0.f, {"a", "", "b"}},
        {"  ab cd", 30.f, {"  ab", "cd"}}, // leading blanks of a paragraph stay
        {"x", 1.f, {"x"}},                 // at least one glyph per line
        {"", 50.f, {}},
    };
    for (const Case& c : cases)
    {
        Label* l = fallback(c.text);
        l->setMaxLineWidth(c.wrap);
        EXPECT_EQ(lineTexts(l), c.lines) << "\"" << c.text << "\" in " << c.wrap;
        // Empty lines count in full: "a\n\nb" is 36 high, while the empty text is 0.
        float height = 12.f * static_cast<float>(c.lines.size());
        EXPECT_FLOAT_EQ(l->getContentSize().height, height) << c.text;
    }
}

TEST_F(LabelTest, ContentWidthIsTheWrapWidthOrTheWidestLine)
{
    Label* l = fallback("ab\nabcd  ");
    EXPECT_EQ(l->getContentSize(), Size(24, 24)); // trailing blanks are not counted
    // A fixed width replaces the measured one while the height still follows the lines. Setting
    // both to 0 further down brings back measuring.
    l->setWidth(100.f);
    EXPECT_EQ(l->getContentSize(), Size(100, 24));
    l->setDimensions(100.f, 70.f);
    EXPECT_EQ(l->getContentSize(), Size(100, 70));
    l->setDimensions(0.f, 0.f);
    EXPECT_EQ(l->getContentSize(), Size(24, 24));
    // Effects do not change the size.
    l->enableOutline(Color4B(0, 0, 0, 255), 3);
    l->enableShadow(Color4B(0, 0, 0, 128), Size(4, -4), 2);
    EXPECT_EQ(l->getContentSize(), Size(24, 24));
}

TEST_F(LabelTest, HorizontalAndVerticalAlignmentPlaceTheLines)
{
    struct Case
    {
        TextHAlignment h;
        TextVAlignment v;
        float x0, x1, baseline0;
    };
    // Box 60 × 100; lines "ab" (12) and "abcd" (24); block of 24, ascender 10.
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 0, 90},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 24, 18, 52},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 48, 36, 14},
    };
    for (const Case& c : cases)
    {
        Label* l = fallback("ab\nabcd");
        l->setDimensions(60.f, 100.f);
        l->setAlignment(c.h, c.v);
        const LabelLayout& layout = l->getLayout();
        ASSERT_EQ(layout.lines.size(), 2u);
        EXPECT_FLOAT_EQ(layout.lines[0].x, c.x0);
        EXPECT_FLOAT_EQ(layout.lines[1].x, c.x1);
        EXPECT_FLOAT_EQ(layout.lines[0].baselineY, c.baseline0);
        EXPECT_FLOAT_EQ(layout.lines[1].baselineY, c.baseline0 - 12.f);
        // Glyph pens advance along the line from its left edge.
        EXPECT_FLOAT_EQ(layout.lines[1].glyphs[2].pen.x, c.x1 + 12.f);
    }
}

TEST_F(LabelTest, Utf8TextIsLaidOutByCodePoint)
{
    // Six bytes but five glyphs, because C3 A9 is one code point.
    Label* l = fallback("h\xC3\xA9llo");
    EXPECT_EQ(l->getLayout().lines.at(0).glyphs.size(), 5u);
    EXPECT_EQ(l->getLayout().lines[0].glyphs[1].codepoint, U'\u00E9');
    // The literal is split because a hex escape takes in as many hex digits as follow, so "\xFFb"
    // would be read as one escape.
    EXPECT_EQ(utf8ToUtf32("a\xFF"
                          "b"),
              U"a\uFFFDb");
    // An invalid sequence gives one replacement character per byte here, not one for the whole
    // sequence.
    EXPECT_EQ(utf8ToUtf32("\xE2\x82"), U"\uFFFD\uFFFD"); // cut short
    EXPECT_EQ(utf8ToUtf32("\xC0\xAF"), U"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(utf32ToUtf8(U"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST_F(LabelTest, BitmapFontMeasuresWithKerningAndScales)
{
    Label* l = Label::createWithBMFont(kTinyFont, "AB");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getFontType(), Label::FontType::BMFONT);
    // 7 for A plus 6 for B, with no kerning between them.
    EXPECT_EQ(l->getContentSize(), Size(13, 12));
    l->setString("AV");
    EXPECT_EQ(l->getContentSize().width, 12.f); // 7 − 2 + 7
    l->setString("A A");
    EXPECT_EQ(l->getContentSize().width, 18.f); // 7 + 4 + 7

    // Glyph boxes and page rectangles come from the file; "base" puts the baseline 9 below the line top.
    l->setString("Bg");
    // A reference into the label's layout, so it is read before the text or font changes again.
    const LabelLine& line = l->getLayout().lines.at(0);
    EXPECT_FLOAT_EQ(line.baselineY, 3.f);
    // B has a left bearing of 1 and stands on the baseline at 3. The g below starts at pen 6,
    // after B's advance, and reaches 4 below that baseline.
    EXPECT_EQ(line.glyphs[0].box, Rect(1, 3, 5, 8));
    EXPECT_EQ(line.glyphs[0].textureRect, Rect(8, 0, 5, 8));
    EXPECT_EQ(line.glyphs[1].box, Rect(6, -1, 5, 9)); // the descender goes below the baseline
    const BitmapFontData* data = l->getFont()->getBitmapData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->pages.size(), 1u);
    // The page name in the font file is resolved against the folder of that file.
    EXPECT_EQ(data->pages[0], std::string(TD_FIXTURES_DIR) + "/engine/tiny.png");

    // A font size scales the drawn size (10 is the size the glyphs were drawn at).
    EXPECT_TRUE(l->setBMFontFilePath(kTinyFont, Vec2(100, 50), 20.f));
    l->setString("AB");
    EXPECT_EQ(l->getContentSize(), Size(26, 24));
    EXPECT_EQ(l->getLayout().lines[0].glyphs[1].textureRect, Rect(108, 50, 5, 8));
}

TEST_F(LabelTest, BitmapFontFailuresAreReported)
{
    LogCapture capture;
    Label* l = fallback("abc");
    // A failed switch changes nothing on the label, whereas creating a label from the same missing
    // file gives null.
    EXPECT_FALSE(l->setBMFontFilePath("fonts/none.fnt"));
    EXPECT_EQ(l->getFontType(), Label::FontType::SYSTEM); // keeps its font
    EXPECT_EQ(l->getContentSize(), Size(18, 12));
    EXPECT_TRUE(capture.contains("fonts/none.fnt"));
    EXPECT_EQ(Label::createWithBMFont("fonts/none.fnt", "x"), nullptr);

    // A glyph the font lacks takes no room and is reported once per font.
    capture.clear();
    Label* b = Label::createWithBMFont(kTinyFont, "AZA");
    ASSERT_NE(b, nullptr);
    // 7 + 0 + 7. The missing glyph keeps its place in the line but is marked as not present.
    EXPECT_EQ(b->getContentSize().width, 14.f);
    EXPECT_FALSE(b->getLayout().lines[0].glyphs[1].present);
    b->setString("ZZ");
    // Z was met once in "AZA" and twice in "ZZ", and the log still holds one report.
    EXPECT_EQ(capture.count("U+005A"), 1u);
}

TEST_F(LabelTest, BitmapFontParserSkipsBadLinesAndNeedsCommonAndChars)
{
    LogCapture capture;
    // Three lines are bad: an advance that is no number, a negative width, and a page without a
    // file name. They are logged with line numbers counted from 1 and skipped, which leaves the
    // glyph for 65.
    auto data = FontCache::parseBitmapFont("common lineHeight=10 base=8\n"
                                           "char id=65 xadvance=5\n"
                                           "char id=66 xadvance=abc\n"
                                           "char id=67 width=-3 xadvance=4\n"
                                           "page id=0\n",
                                           "fonts/x.fnt");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(data->size, 10.f); // no info line: the line height stands in
    EXPECT_TRUE(capture.contains("fonts/x.fnt] line 3"));
    EXPECT_TRUE(capture.contains("fonts/x.fnt] line 4"));
    EXPECT_TRUE(capture.contains("fonts/x.fnt] line 5"));

    // Bad single lines are tolerated, but without a common line or without any glyph there is no
    // font data at all and the result is null.
    EXPECT_EQ(FontCache::parseBitmapFont("char id=65 xadvance=5\n", "fonts/nocommon.fnt"), nullptr);
    EXPECT_TRUE(capture.contains("fonts/nocommon.fnt"));
    EXPECT_EQ(FontCache::parseBitmapFont("common lineHeight=10\n", "fonts/nochars.fnt"), nullptr);
    EXPECT_TRUE(capture.contains("fonts/nochars.fnt"));
}

TEST_F(LabelTest, SystemFontNamesMapToFiles)
{
    EXPECT_EQ(Label::systemFontFile("Tahoma"), "fonts/definitely_missing.ttf");
    EXPECT_EQ(Label::systemFontFile("Whatever"), "fonts/definitely_missing.ttf");
    // A name that ends like a font file, in either case, is taken as the path itself and does not
    // go through the map.
    EXPECT_EQ(Label::systemFontFile("fonts/own.TTF"), "fonts/own.TTF");
    Label::setSystemFontFile("Tahoma", "fonts/tahoma_like.ttf");
    EXPECT_EQ(Label::systemFontFile("Tahoma"), "fonts/tahoma_like.ttf");
    Label::resetSystemFontMap();
    // The reset drops the Tahoma entry and also the default file set by the fixture.
    EXPECT_EQ(Label::systemFontFile("Tahoma"), "fonts/default.ttf");
}

TEST_F(LabelTest, EffectsAreStored)
{
    Label* l = fallback("x");
    l->enableShadow(Color4B(1, 2, 3, 4), Size(2, -3), 5);
    l->enableOutline(Color4B(9, 9, 9, 255), 2);
    l->enableGlow(Color4B(7, 7, 7, 7));
    EXPECT_TRUE(l->getShadow().enabled);
    EXPECT_EQ(l->getShadow().color, Color4B(1, 2, 3, 4));
    EXPECT_EQ(l->getShadow().offset, Size(2, -3));
    EXPECT_EQ(l->getShadow().blurRadius, 5);
    EXPECT_EQ(l->getOutline().width, 2);
    EXPECT_EQ(l->getGlow().color, Color4B(7, 7, 7, 7));
    l->disableShadow();
    l->disableOutline();
    l->disableGlow();
    EXPECT_FALSE(l->getShadow().enabled || l->getOutline().enabled || l->getGlow().enabled);
}

TEST_F(LabelTest, TrueTypeMeasurementIsDeterministicAndLinearInSize)
{
    std::string font = findDejaVu();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    Label* a = Label::createWithTTF("Hello, world", font, 20.f);
    EXPECT_FALSE(a->usesFallbackFont());
    EXPECT_EQ(a->getFontType(), Label::FontType::TTF);
    Label* b = Label::createWithTTF("Hello, world", font, 20.f);
    EXPECT_EQ(a->getContentSize(), b->getContentSize());
    Label* big = Label::createWithTTF("Hello, world", font, 40.f);
    // The small tolerance allows for float rounding; otherwise doubling the size must double both
    // measures exactly.
    EXPECT_NEAR(big->getContentSize().width, 2.f * a->getContentSize().width, 1e-3f);
    EXPECT_NEAR(big->getContentSize().height, 2.f * a->getContentSize().height, 1e-3f);
    // Real glyph widths differ, unlike the fallback's.
    Label* wide = Label::createWithTTF("WWWW", font, 20.f);
    Label* narrow = Label::createWithTTF("iiii", font, 20.f);
    EXPECT_GT(wide->getContentSize().width, 2.f * narrow->getContentSize().width);
    // The line is taller than the size and two lines are twice one.
    float line = a->getLayout().lineHeight;
    // The line height must lie between 1 and 1.5 times the font size of 20.
    EXPECT_GT(line, 20.f);
    EXPECT_LT(line, 30.f);
    a->setString("Hello\nworld");
    EXPECT_FLOAT_EQ(a->getContentSize().height, 2.f * line);
    // Wrapping with real widths keeps every line within the width.
    a->setString("the quick brown fox jumps over the lazy dog");
    a->setWidth(120.f);
    // Makes sure that the text really was wrapped, so the width check below covers several lines.
    EXPECT_GT(a->getStringNumLines(), 2);
    for (const LabelLine& l : a->getLayout().lines)
        EXPECT_LE(l.width, 120.f + 1e-3f);
}

TEST_F(LabelTest, SystemFontUsesTheMappedTrueTypeFile)
{
    std::string font = findDejaVu();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    // The mapping has to be in place before the label is created, so that the name leads to the
    // real file.
    Label::setSystemFontFile("Tahoma", font);
    Label* sys = Label::createWithSystemFont("Menu", "Tahoma", 27.f);
    Label* ttf = Label::createWithTTF("Menu", font, 27.f);
    EXPECT_FALSE(sys->usesFallbackFont());
    EXPECT_EQ(sys->getContentSize(), ttf->getContentSize());
    EXPECT_TRUE(sys->setTTFConfig(TTFConfig(font, 13.f)));
    // Unlike a failed bitmap font, a missing TrueType file does not leave the old font in place:
    // the call returns false and the label goes over to the fallback metrics.
    EXPECT_FALSE(sys->setTTFConfig(TTFConfig("fonts/missing.ttf", 13.f)));
    EXPECT_TRUE(sys->usesFallbackFont());
}

} // namespace

namespace
{

TEST_F(LabelTest, DrawsOneQuadPerVisibleGlyphWithEffectsFirst)
{
    std::string font = findDejaVu();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    Label* l = Label::createWithTTF("Hi there", font, 24.f);
    l->setColor(Color3B(200, 100, 50));
    l->setOpacity(128);
    RecordingRenderer r;
    l->draw(&r, AffineTransform::IDENTITY, 0);
    std::vector<Quad> quads = r.quads();
    // Eight characters, one of them a blank.
    ASSERT_EQ(quads.size(), 7u); // the blank draws nothing
    for (const Quad& q : quads)
    {
        ASSERT_NE(q.texture, nullptr);
        EXPECT_TRUE(q.texture->hasPixels());
        // The label's opacity ends up in the alpha of the quad colour.
        EXPECT_EQ(q.color, Color4B(200, 100, 50, 128));
        // Inside the measured box, give or take the rasteriser's pixel rounding.
        for (const Vec2& p : q.positions)
        {
            EXPECT_GE(p.x, -2.f);
            EXPECT_LE(p.x, l->getContentSize().width + 2.f);
            EXPECT_GE(p.y, -2.f);
            EXPECT_LE(p.y, l->getContentSize().height + 2.f);
        }
    }
    // Glyphs go left to right along the pens of the layout.
    EXPECT_LT(quads[0].positions[0].x, quads[1].positions[0].x);

    l->enableShadow(Color4B(0, 0, 0, 255), Size(3, -3), 0);
    // The recorder keeps adding to its list, so without this the quads of the first draw would be
    // counted again.
    r.clearCommands();
    l->draw(&r, AffineTransform::IDENTITY, 0);
    quads = r.quads();
    // Seven shadow quads come first so that the text covers them, then seven glyph quads. Quad 0
    // is therefore the shadow of the glyph in quad 7, and the two lie apart by the shadow offset.
    ASSERT_EQ(quads.size(), 14u);
    // The shadow's alpha of 255 is scaled by the label's opacity of 128.
    EXPECT_EQ(quads[0].color, Color4B(0, 0, 0, 128));
    EXPECT_NEAR(quads[0].positions[0].x - quads[7].positions[0].x, 3.f, 1e-4f);
    EXPECT_NEAR(quads[0].positions[0].y - quads[7].positions[0].y, -3.f, 1e-4f);
}

TEST_F(LabelTest, FallbackTextDrawsNothing)
{
    RecordingRenderer r;
    // The fallback has measurements but no glyph images, so the label takes up room and stays
    // invisible.
    fallback("abc")->draw(&r, AffineTransform::IDENTITY, 0);
    EXPECT_TRUE(r.quads().empty());
}

} // namespace

namespace
{

TEST_F(LabelTest, BitmapGlyphsDrawFromTheirPageImage)
{
    testsupport::TempDir dir;
    // An opaque white page of 64 by 64 pixels with four bytes each. The test checks positions and
    // texture coordinates, so the picture itself does not matter.
    std::vector<unsigned char> rgba(64 * 64 * 4, 255), png;
    ASSERT_TRUE(encodePng(64, 64, rgba.data(), png));
    // Built from iterators because PNG data contains zero bytes, at which a plain C string would
    // end.
    testsupport::writeFile(dir.path() / "tiny.png", std::string(png.begin(), png.end()));
    // The font file goes next to the image because its page name is looked up in its own folder.
    testsupport::writeFile(dir.path() / "tiny.fnt", testsupport::readFile(kTinyFont));

    Label* l = Label::createWithBMFont((dir.path() / "tiny.fnt").string(), "A B");
    ASSERT_NE(l, nullptr);
    RecordingRenderer r;
    // A pure shift by (100, 200), so a label position of (0, 3) is drawn at (100, 203).
    AffineTransform move{1, 0, 0, 1, 100, 200};
    l->draw(&r, move, 0);
    std::vector<Quad> quads = r.quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].texture->getPixelsWide(), 64);
    // "A": box (0, 3, 6, 8) in the label, rectangle (0, 0, 6, 8) in the page, top row at v = 0.
    EXPECT_EQ(quads[0].positions[0], Vec2(100, 203));
    // Corner 0 is the bottom left and corner 3 the top right. Positions grow upwards while v grows
    // downwards in the page, so the bottom corner has v = 8/64 and the top one 0.
    EXPECT_EQ(quads[0].positions[3], Vec2(106, 211));
    EXPECT_EQ(quads[0].texCoords[0], Vec2(0.f, 8.f / 64.f));
    EXPECT_EQ(quads[0].texCoords[3], Vec2(6.f / 64.f, 0.f));
    // "B" after the blank: pen 7 + 4, bearing 1.
    EXPECT_EQ(quads[1].positions[0], Vec2(112, 203));
    // B's rectangle starts at x = 8 in the page, and its lower edge is at 8, which gives 8/64 for
    // both coordinates.
    EXPECT_EQ(quads[1].texCoords[0], Vec2(8.f / 64.f, 8.f / 64.f));
}

} // namespace
