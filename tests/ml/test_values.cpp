/*
 * Pins down the text forms of values: bools, numbers, points, sizes, rects, colours, blend
 * functions and stretch rules, together with the string splitter. Many tests run a table of texts
 * through one parser and compare the results. The fixture fixes the design resolution at 1024 by
 * 768, and the expected values of prefixes such as frame: and right: depend on it. Random ranges
 * draw from the drand48 sequence, so tests that draw seed it first. Bad text either falls back to
 * a default or ends in a fatal check, and the tests fix which of the two applies.
 */
#include "engine/Director.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "support/TestSupport.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Every test sees a known design resolution.
class ValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setter returns the provider it replaces, which is kept for TearDown.
        _previous = ml::setDesignResolutionProvider([] { return eng::Size(1024.f, 768.f); });
    }
    // Puts the earlier provider back even when a test has installed its own or removed it, so
    // later tests are not affected.
    void TearDown() override { ml::setDesignResolutionProvider(std::move(_previous)); }

private:
    ml::DesignResolutionProvider _previous;
};

TEST_F(ValuesTest, Bool)
{
    // Just four spellings are true here. Matching is exact, so YES, 1 and a text with a leading
    // space are false without any error.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"yes", true}, {"Yes", true},  {"true", true}, {"True", true},   {"", false},
        {"no", false}, {"YES", false}, {"1", false},   {"false", false}, {" yes", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(strToBool(text), expected) << "text: [" << text << "]";
    EXPECT_EQ(toStr(true), "yes");
    EXPECT_EQ(toStr(false), "no");
    EXPECT_TRUE(strTo<bool>(toStr(true)));
}

TEST_F(ValuesTest, Int)
{
    // The leading number counts and the rest is dropped, so 12abc gives 12 and abc gives 0. Values
    // beyond the range stop at INT_MAX or INT_MIN instead of wrapping.
    const std::vector<std::pair<std::string, int>> cases = {
        {"42", 42},
        {"-7", -7},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {" 5", 5},
        {"+3", 3},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(strToInt(text), expected) << "text: [" << text << "]";
    EXPECT_EQ(toStr(-15), "-15");
    EXPECT_EQ(strTo<int>(toStr(123456)), 123456);
    // 4000000000 does not fit an int, so unsigned needs a parse of its own. Negative text gives 0
    // for unsigned types, where plain strtoul would wrap to a huge number.
    EXPECT_EQ(strTo<unsigned>("4000000000"), 4000000000u);
    EXPECT_EQ(strTo<unsigned>("-1"), 0u);
    EXPECT_EQ(strTo<unsigned long long>(" -5"), 0ull);
    EXPECT_EQ(strTo<long long>("-9000000000"), -9000000000ll);
}

TEST_F(ValuesTest, Float)
{
    const std::vector<std::pair<std::string, float>> cases = {
        {"1.5", 1.5f}, {"-2.25", -2.25f}, {"", 0.f}, {"3", 3.f}, {"abc", 0.f}, {"0.5s", 0.5f}, {"1e2", 100.f},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_FLOAT_EQ(strToFloat(text), expected) << "text: [" << text << "]";
    // Floats are written with two decimals and rounded, so -0.126 becomes -0.13. Finer digits are
    // lost when a value is written and read back.
    EXPECT_EQ(toStr(1.5f), "1.50");
    EXPECT_EQ(toStr(-0.126f), "-0.13");
}

TEST_F(ValuesTest, RandomRangesStayWithinBoundsAndSpread)
{
    // The fixed seed makes the draws, and with them the spread check below, repeatable.
    srand48(12345);
    const std::vector<std::pair<float, float>> ranges = {
        {1.f, 2.f}, {-5.f, -1.f}, {-0.5f, 0.5f}, {10.f, 1000.f}};
    for (const auto& [a, b] : ranges)
    {
        // All bounds in the table survive the two decimals of toStr, so 1 and 2 give 1.00..2.00.
        // Each parse of this text makes a new draw.
        const std::string text = toStr(a) + ".." + toStr(b);
        SCOPED_TRACE(text);
        // Both start at the opposite bound, so the first draw already replaces them.
        float low = b;
        float high = a;
        for (int i = 0; i < 500; ++i)
        {
            const float v = strToFloat(text);
            ASSERT_GE(v, a);
            ASSERT_LE(v, b);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // 500 uniform draws cover most of the range.
        EXPECT_LT(low, a + (b - a) * 0.1f);
        // For 10..1000 this means at least one draw below 109 and one above 901.
        EXPECT_GT(high, b - (b - a) * 0.1f);
    }
    // Equal bounds are a valid range with a single value; only a left bound above the right one is
    // fatal.
    EXPECT_FLOAT_EQ(strToFloat("3..3"), 3.f);
}

TEST_F(ValuesTest, RandomRangeDrawsFromTheGamesGenerator)
{
    // The same seed is set twice: once to read the first number of the sequence, once so that the
    // parser meets that same number. Using another generator, or making an extra draw before this
    // one, would break the match.
    srand48(99);
    const double expected = drand48();
    srand48(99);
    EXPECT_FLOAT_EQ(strToFloat("0..10"), static_cast<float>(expected * 10.0));
}

TEST_F(ValuesTest, ReversedRandomRangeIsFatal)
{
    EXPECT_FATAL(strToFloat("2..1"), "l <= r");
}

TEST_F(ValuesTest, PointSyntax)
{
    struct Case
    {
        std::string text;
        eng::Vec2 expected;
    };
    // frame: multiplies each component by the design size, so 0.5x0.5 gives 512, 384. The side
    // prefixes add the offset to an anchor, so right:-10x20 gives 1014, 20. add: sums terms that
    // each carry their own prefix: right:-50x0add:frame:0x0.5 is 974, 0 plus 0, 384. Text without
    // the x separator gives 0, 0, and a missing second component counts as 0.
    const std::vector<Case> cases = {
        {"120x-35.5", {120.f, -35.5f}},
        {"", {0.f, 0.f}},
        {"no separator", {0.f, 0.f}},
        {"7x", {7.f, 0.f}},
        {"frame:0.5x0.5", {512.f, 384.f}},
        {"frame:1x1", {1024.f, 768.f}},
        {"right:-10x20add:0x5", {1014.f, 25.f}},
        {"right:-50x0add:frame:0x0.5", {974.f, 384.f}},
        {"top:10x-20", {10.f, 748.f}},
        {"righttop:-1x-2", {1023.f, 766.f}},
        {"halfbottom:0x10", {512.f, 10.f}},
        {"halftop:5x-5", {517.f, 763.f}},
        {"lefthalf:3x4", {3.f, 388.f}},
        {"righthalf:-3x4", {1021.f, 388.f}},
        {"frame:1x1add:-1x-1", {1023.f, 767.f}},
        {"1x1add:2x2add:3x3", {6.f, 6.f}},
        {"2x3add:top:0x0", {2.f, 771.f}},
    };
    for (const auto& c : cases)
    {
        const eng::Vec2 p = strToPoint(c.text);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << "text: [" << c.text << "]";
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << "text: [" << c.text << "]";
    }
}

TEST_F(ValuesTest, PointPrefixesFollowTheDesignResolution)
{
    // The parser has to use the provider in force at the time of the call, so replacing it in
    // mid-test changes the next results.
    ml::setDesignResolutionProvider([] { return eng::Size(1136.f, 640.f); });
    EXPECT_EQ(strToPoint("frame:1x0.5"), eng::Vec2(1136.f, 320.f));
    EXPECT_EQ(strToPoint("righttop:0x0"), eng::Vec2(1136.f, 640.f));

    // Without a provider the director's design size applies.
    ml::setDesignResolutionProvider(nullptr);
    // Read from the director instead of written as a number, because this fixture does not set
    // that size.
    const eng::Size design = eng::Director::getInstance()->getDesignResolutionSize();
    EXPECT_EQ(ml::designResolutionSize(), design);
    EXPECT_EQ(strToPoint("frame:1x1"), eng::Vec2(design.width, design.height));
}

TEST_F(ValuesTest, PointWithRandomRanges)
{
    srand48(1);
    for (int i = 0; i < 100; ++i)
    {
        // The x separates the components before the ranges are read, so the minus sign of -4
        // belongs to the second range, and each component gets its own draw.
        const eng::Vec2 p = strToPoint("1..2x-4..-3");
        ASSERT_GE(p.x, 1.f);
        ASSERT_LE(p.x, 2.f);
        ASSERT_GE(p.y, -4.f);
        ASSERT_LE(p.y, -3.f);
    }
}

TEST_F(ValuesTest, AddAtTheStartIsFatal)
{
    // add: needs a term on its left. In the second text the term after the first add: would itself
    // begin with add:, which fails the same check.
    EXPECT_FATAL(strToPoint("add:1x1"), "addk != 0");
    EXPECT_FATAL(strToPoint("1x1add:add:2x2"), "addk != 0");
}

TEST_F(ValuesTest, PointSizeAndRectTextRoundTrip)
{
    EXPECT_EQ(pointToStr(eng::Vec2(120.f, -35.5f)), "120.00x-35.50");
    EXPECT_EQ(toStr(eng::Vec2(120.f, 45.5f)), "120.00x45.50");
    EXPECT_EQ(sizeToStr(eng::Size(3.f, 4.25f)), "3.00x4.25");
    EXPECT_EQ(rectToStr(eng::Rect(1.f, 2.f, 3.f, 4.f)), "1.00x2.00,3.00x4.00");

    // These numbers need no more than two decimals, so exact equality after writing and reading is
    // a fair demand.
    const eng::Rect r(-10.5f, 20.f, 300.f, 40.75f);
    EXPECT_EQ(strTo<eng::Rect>(toStr(r)), r);
    const eng::Vec2 p(0.25f, -8.f);
    EXPECT_EQ(strTo<eng::Vec2>(toStr(p)), p);
}

TEST_F(ValuesTest, SizeAndRect)
{
    EXPECT_EQ(strToSize("10x20"), eng::Size(10.f, 20.f));
    // Sizes share the point syntax, prefixes included: 1x0.5 of the frame is 1024 by 384.
    EXPECT_EQ(strToSize("frame:1x0.5"), eng::Size(1024.f, 384.f));
    EXPECT_EQ(strToSize(""), eng::Size());

    struct Case
    {
        std::string text;
        eng::Rect expected;
    };
    // The comma parts origin and size, and both use the point syntax. A missing or empty half
    // counts as zero, so ,5x6 has its origin at 0, 0 and 1x2 has no size.
    const std::vector<Case> cases = {
        {"1x2,3x4", {1.f, 2.f, 3.f, 4.f}},
        {"1x2", {1.f, 2.f, 0.f, 0.f}},
        {"", {0.f, 0.f, 0.f, 0.f}},
        {",5x6", {0.f, 0.f, 5.f, 6.f}},
        {"frame:0x0,frame:1x1", {0.f, 0.f, 1024.f, 768.f}},
        {"right:-100x0add:0x10,100x50", {924.f, 10.f, 100.f, 50.f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strToRect(c.text), c.expected) << "text: [" << c.text << "]";
}

TEST_F(ValuesTest, Colours)
{
    // Two hex digits per channel in the order red, green, blue, in upper or lower case: 102030
    // gives 16, 32, 48. Empty text means white.
    const std::vector<std::pair<std::string, eng::Color3B>> cases3 = {
        {"", eng::Color3B::WHITE},
        {"FF0000", eng::Color3B::RED},
        {"00ff7f", eng::Color3B(0, 255, 127)},
        {"102030", eng::Color3B(16, 32, 48)},
    };
    for (const auto& [text, expected] : cases3)
        EXPECT_EQ(strToColor3B(text), expected) << "text: [" << text << "]";

    // Alpha is the last pair, so 80 at the end gives 128. Only empty text gets an opaque alpha
    // without writing it.
    const std::vector<std::pair<std::string, eng::Color4B>> cases4 = {
        {"", eng::Color4B::WHITE},
        {"FF000080", eng::Color4B(255, 0, 0, 128)},
        {"000000FF", eng::Color4B::BLACK},
        {"0a0B0c0D", eng::Color4B(10, 11, 12, 13)},
    };
    for (const auto& [text, expected] : cases4)
        EXPECT_EQ(strToColor4B(text), expected) << "text: [" << text << "]";

    EXPECT_EQ(toStr(eng::Color3B(0, 255, 127)), "00FF7F");
    EXPECT_EQ(toStr(eng::Color4B(255, 0, 0, 128)), "FF000080");
    // Small channels show the zero padding: this has to be written as 01020304, since a shorter
    // text would fail the length check on reading.
    EXPECT_EQ(strTo<eng::Color4B>(toStr(eng::Color4B(1, 2, 3, 4))), eng::Color4B(1, 2, 3, 4));
}

TEST_F(ValuesTest, ColourLengthsOtherThanTheFormAreFatal)
{
    // The forms are not interchangeable: eight digits are fatal for a three-channel colour, and
    // six are fatal for one with alpha.
    for (const std::string text : {"FFF", "FF00000", "FF0000FF"})
    {
        SCOPED_TRACE(text);
        EXPECT_FATAL(strToColor3B(text), "value.empty( ) || value.size( ) == 6");
    }
    for (const std::string text : {"FF0000", "FF0000FFF", "F"})
    {
        SCOPED_TRACE(text);
        EXPECT_FATAL(strToColor4B(text), "value.empty( ) || value.size( ) == 8");
    }
}

TEST_F(ValuesTest, BlendFunctions)
{
    const std::vector<std::pair<std::string, eng::BlendFunc>> cases = {
        {"additive", eng::BlendFunc::ADDITIVE},
        {"disable", eng::BlendFunc::DISABLE},
        {"alphapremultiplied", eng::BlendFunc::ALPHA_PREMULTIPLIED},
        {"alphanonpremultiplied", eng::BlendFunc::ALPHA_NON_PREMULTIPLIED},
    };
    // Started before the table so that the known names can be shown to log nothing; the same
    // capture then holds the single warning for the unknown name.
    eng::LogCapture log;
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(strToBlendFunc(text), expected) << text;
        EXPECT_EQ(blendFuncToStr(expected), text);
    }
    EXPECT_TRUE(log.lines().empty());

    // Names are case sensitive. An unknown one is not fatal: it logs a warning and gives DISABLE.
    EXPECT_EQ(strToBlendFunc("Additive"), eng::BlendFunc::DISABLE);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Warning: strToBlendFunc not know blending by string [Additive]"});

    // A pair of factors outside the named ones is written as empty text, so it cannot be restored
    // from that text.
    const eng::BlendFunc unnamed{eng::BlendFactor::DstColor, eng::BlendFactor::Zero};
    EXPECT_EQ(blendFuncToStr(unnamed), "");
}

TEST_F(ValuesTest, StrechText)
{
    // A bound of -1 means that none was given; it does not limit the scale.
    const Strech plain = strToStrech("100x50:min");
    EXPECT_EQ(plain.boxsize, eng::Size(100.f, 50.f));
    EXPECT_EQ(plain.mode, Strech::Mode::min);
    EXPECT_EQ(plain.maxScaleX, -1.f);
    EXPECT_EQ(plain.maxScaleY, -1.f);
    EXPECT_EQ(plain.minScaleX, -1.f);
    EXPECT_EQ(plain.minScaleY, -1.f);

    // The separating colon is the last one, so the size may carry a prefix.
    const Strech framed = strToStrech("frame:0.5x0.5:xy");
    EXPECT_EQ(framed.boxsize, eng::Size(512.f, 384.f));
    EXPECT_EQ(framed.mode, Strech::Mode::xy);

    // The key for the upper bound of the y scale is maxu, while the lower one is miny.
    const Strech bounded = strToStrech("10x10:max[maxx:2,maxu:3,minx:0.5,miny:0.25]");
    EXPECT_EQ(bounded.mode, Strech::Mode::max);
    EXPECT_FLOAT_EQ(bounded.maxScaleX, 2.f);
    EXPECT_FLOAT_EQ(bounded.maxScaleY, 3.f);
    EXPECT_FLOAT_EQ(bounded.minScaleX, 0.5f);
    EXPECT_FLOAT_EQ(bounded.minScaleY, 0.25f);

    // max and min without an axis set the bound for both axes.
    const Strech both = strToStrech("10x10:x[max:2,min:0.5]");
    EXPECT_FLOAT_EQ(both.maxScaleX, 2.f);
    EXPECT_FLOAT_EQ(both.maxScaleY, 2.f);
    EXPECT_FLOAT_EQ(both.minScaleX, 0.5f);
    EXPECT_FLOAT_EQ(both.minScaleY, 0.5f);

    // A bound of one axis wins over the two-sided one, whatever the order.
    const Strech mixed = strToStrech("frame:1x1:y[maxx:3,max:2]");
    // maxx:3 comes before max:2 in the text, yet x keeps its 3 and the later max reaches only y.
    EXPECT_EQ(mixed.boxsize, eng::Size(1024.f, 768.f));
    EXPECT_FLOAT_EQ(mixed.maxScaleX, 3.f);
    EXPECT_FLOAT_EQ(mixed.maxScaleY, 2.f);

    EXPECT_EQ(strTo<Strech>("1x1:xy").mode, Strech::Mode::xy);
}

TEST_F(ValuesTest, StrechModes)
{
    const std::vector<std::pair<std::string, Strech::Mode>> cases = {
        {"min", Strech::Mode::min}, {"max", Strech::Mode::max}, {"x", Strech::Mode::x},
        {"y", Strech::Mode::y},     {"xy", Strech::Mode::xy},
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(strToStrechMode(text), mode) << text;
    // Mode names have to match whole and in lower case, and there is no default for empty text.
    for (const std::string text : {"", "XY", "yx", "minimum"})
    {
        SCOPED_TRACE(text);
        EXPECT_FATAL(strToStrechMode(text), "strech mode");
    }
    // A size without a mode fails just like an unknown mode.
    EXPECT_FATAL(strToStrech("100x100"), "strech mode");
    EXPECT_FATAL(strToStrech("100x100:fit"), "strech mode");
}

TEST_F(ValuesTest, StrechScale)
{
    struct Case
    {
        std::string strech;
        eng::Size content;
        float sx, sy; // scales before
        float ex, ey; // scales after
        bool applied;
    };
    // The box of 100 by 100 over content of 50 by 25 gives the ratios 2 and 4. min puts 2 on both
    // axes, max puts 4 on both, xy keeps one for each, and x or y leaves the other axis at its old
    // scale. Bounds are applied to the result: xy[max:3] cuts 4 to 3, and a minimum of 2.5 raises
    // 2 to 2.5.
    const std::vector<Case> cases = {
        {"100x100:min", {50.f, 25.f}, 1.f, 1.f, 2.f, 2.f, true},
        {"100x100:max", {50.f, 25.f}, 1.f, 1.f, 4.f, 4.f, true},
        {"100x100:x", {50.f, 25.f}, 0.7f, 0.3f, 2.f, 0.3f, true},
        {"100x100:y", {50.f, 25.f}, 0.7f, 0.3f, 0.7f, 4.f, true},
        {"100x100:xy", {50.f, 25.f}, 1.f, 1.f, 2.f, 4.f, true},
        {"100x100:xy[max:3]", {50.f, 25.f}, 1.f, 1.f, 2.f, 3.f, true},
        {"100x100:min[minx:2.5,miny:2.5]", {50.f, 25.f}, 1.f, 1.f, 2.5f, 2.5f, true},
        {"100x100:max[maxx:1,maxu:5]", {50.f, 25.f}, 1.f, 1.f, 1.f, 4.f, true},
        // A negative x scale negates the new y scale.
        {"100x100:min", {50.f, 25.f}, -1.f, 1.f, 2.f, -2.f, true},
        // Zero content or box: nothing happens.
        {"100x100:min", {0.f, 25.f}, 0.5f, 0.5f, 0.5f, 0.5f, false},
        {"0x100:min", {50.f, 25.f}, 0.5f, 0.5f, 0.5f, 0.5f, false},
        {"100x0:xy", {50.f, 25.f}, 0.5f, 0.5f, 0.5f, 0.5f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strech);
        // strechScale changes the scales in place, so each case passes copies. When it returns
        // false they must come out untouched.
        float sx = c.sx;
        float sy = c.sy;
        EXPECT_EQ(strechScale(strToStrech(c.strech), c.content, sx, sy), c.applied);
        EXPECT_FLOAT_EQ(sx, c.ex);
        EXPECT_FLOAT_EQ(sy, c.ey);
    }
}

TEST_F(ValuesTest, StrechParamsAreMacroExpanded)
{
    // The macro has to be defined before the parse, which replaces the ## name with 1.5 and then
    // reads it as a number.
    macros::Temporal scope{{"test_values_limit", "1.5"}};
    EXPECT_FLOAT_EQ(strToStrech("1x1:min[max:##test_values_limit##]").maxScaleX, 1.5f);
}

TEST_F(ValuesTest, Split)
{
    // Empty parts are kept, so a lone comma gives two of them and a trailing comma adds one. Empty
    // text is the exception: it gives no parts, not one empty part.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},          {"a", {"a"}},      {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}}, {"a,", {"a", ""}}, {",", {"", ""}},     {"earth,sky,sea", {"earth", "sky", "sea"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(split(text, ','), expected) << "text: [" << text << "]";
    // Two dots are an ordinary part; split does not resolve paths.
    EXPECT_EQ(split("a/b/../c", '/'), (std::vector<std::string>{"a", "b", "..", "c"}));
}

} // namespace
