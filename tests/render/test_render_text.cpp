// Labels through the GL renderer: glyphs drawn where the headless layout measured them, in TrueType and
// bitmap fonts, with outline and shadow.

#include "RenderTestSupport.h"

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/render/GLRenderer.h"

#include <algorithm>

using namespace eng;
using namespace rendertest;

namespace
{

class RenderText : public RenderTest
{
};

// The world box of the label's glyph `index` (labels here sit unscaled with anchor (0, 0)).
Rect glyphBox(const Label* label, size_t index)
{
    const LabelLayout& layout = label->getLayout();
    size_t i = 0;
    for (const LabelLine& line : layout.lines)
        for (const LabelGlyph& g : line.glyphs)
            if (i++ == index) return Rect(g.box.origin + label->getPosition(), g.box.size);
    return Rect();
}

bool bright(const Color4B& c)
{
    return c.r > 128 && c.g > 128 && c.b > 128;
}

TEST_F(RenderText, TrueTypeGlyphsLandOnTheMeasuredLayout)
{
    const std::string font = findTrueTypeFont();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    Label* label = Label::createWithTTF("HIH", font, 48.f);
    ASSERT_TRUE(label);
    ASSERT_FALSE(label->usesFallbackFont());
    label->setAnchorPoint(Vec2(0.f, 0.f));
    label->setPosition(40.f, 80.f);
    Node* root = Node::create();
    root->addChild(label);
    ImageData image = draw(root);

    // The lit columns and rows span exactly the union of the measured ink boxes (to a pixel of rounding).
    Rect ink = glyphBox(label, 0);
    for (size_t i = 1; i < 3; ++i)
        ink = ink.unionWithRect(glyphBox(label, i));
    ASSERT_GT(ink.size.width, 20.f);
    int minX = 10000, maxX = -1, minY = 10000, maxY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (bright(pixelAt(image, x, y)))
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_NEAR(minX, ink.getMinX(), 1.5);
    EXPECT_NEAR(maxX + 1, ink.getMaxX(), 1.5);
    EXPECT_NEAR(minY, ink.getMinY(), 1.5);
    EXPECT_NEAR(maxY + 1, ink.getMaxY(), 1.5);
    // The gap between the first H and the I is dark.
    const Rect h = glyphBox(label, 0), i = glyphBox(label, 1);
    const int gapX = static_cast<int>((h.getMaxX() + i.getMinX()) / 2.f);
    EXPECT_FALSE(bright(pixelAt(image, gapX, static_cast<int>(h.getMidY()))));
    // Once its glyphs are in the page (the first frame adds them, replacing the page texture), a label is one
    // draw call.
    draw(root);
    EXPECT_EQ(renderer()->getLastFrameStats().drawCalls, 1u) << "one glyph page, one draw call";
}

// New glyphs on a page already on the GPU send only their rectangle, not the whole 512x512 page again, and
// the glyphs drawn before stay right.
TEST_F(RenderText, NewGlyphsUploadOnlyTheirRectangle)
{
    const std::string font = findTrueTypeFont();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    Label* first = Label::createWithTTF("HIH", font, 31.f);
    ASSERT_TRUE(first);
    first->setAnchorPoint(Vec2(0.f, 0.f));
    first->setPosition(40.f, 80.f);
    Node* root = Node::create();
    root->addChild(first);
    const ImageData before = draw(root);

    Label* second = Label::createWithTTF("WAVE", font, 31.f); // same font and size: the same page
    ASSERT_TRUE(second);
    second->setAnchorPoint(Vec2(0.f, 0.f));
    second->setPosition(40.f, 10.f);
    root->addChild(second);
    const ImageData after = draw(root);
    const RenderStats& stats = renderer()->getLastFrameStats();
    EXPECT_EQ(stats.textureUploads, 0u) << "the page texture is not made again";
    EXPECT_GE(stats.textureSubUploads, 1u);
    EXPECT_GT(stats.textureSubUploadPixels, 0u);
    EXPECT_LT(stats.textureSubUploadPixels, 512u * 512u / 8u) << "a strip of four glyphs, not the page";
    // The new word is drawn and the old one has not changed.
    int lit = 0, changed = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
        {
            const bool inSecond =
                second->getBoundingBox().containsPoint(
                    Vec2(static_cast<float>(x), static_cast<float>(after.height - 1 - y))) ||
                second->getBoundingBox().containsPoint(Vec2(static_cast<float>(x), static_cast<float>(y)));
            if (inSecond)
                lit += bright(pixelAt(after, x, y)) ? 1 : 0;
            else
                changed += bright(pixelAt(after, x, y)) != bright(pixelAt(before, x, y)) ? 1 : 0;
        }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(changed, 0);
}

TEST_F(RenderText, TrueTypeOutlineSurroundsTheGlyphs)
{
    const std::string font = findTrueTypeFont();
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed (package fonts-dejavu-core)";
    Label* label = Label::createWithTTF("I", font, 64.f);
    ASSERT_TRUE(label);
    label->setAnchorPoint(Vec2(0.f, 0.f));
    label->setPosition(100.f, 60.f);
    label->enableOutline(Color4B(255, 0, 0, 255), 3);
    Node* root = Node::create();
    root->addChild(label);
    ImageData image = draw(root);

    const Rect stem = glyphBox(label, 0);
    const int y = static_cast<int>(stem.getMidY());
    EXPECT_TRUE(colorNear(image, static_cast<int>(stem.getMidX()), y, Color4B::WHITE, 10));
    EXPECT_TRUE(colorNear(image, static_cast<int>(stem.getMinX()) - 2, y, Color4B(255, 0, 0, 255), 40));
    EXPECT_TRUE(colorNear(image, static_cast<int>(stem.getMaxX()) + 1, y, Color4B(255, 0, 0, 255), 40));
    EXPECT_TRUE(colorNear(image, static_cast<int>(stem.getMinX()) - 8, y, Color4B::BLACK, 10));
}

TEST_F(RenderText, BitmapFontGlyphsWithOutline)
{
    Label* label = Label::createWithBMFont("render/blocks.fnt", "AB");
    ASSERT_TRUE(label);
    label->setAnchorPoint(Vec2(0.f, 0.f));
    label->setPosition(60.f, 100.f);
    label->enableOutline(Color4B(255, 0, 0, 255), 2);
    Node* root = Node::create();
    root->addChild(label);
    ImageData image = draw(root);

    const Rect a = glyphBox(label, 0), b = glyphBox(label, 1);
    ASSERT_EQ(a.size, Size(10.f, 14.f));
    ASSERT_EQ(b.getMinX() - a.getMinX(), 14.f);
    const int y = static_cast<int>(a.getMidY());
    for (const Rect& box : {a, b})
    {
        // The page's glyph rectangle fills the measured box, edge to edge.
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMinX()), y, Color4B::WHITE, 40));
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMaxX()) - 1, y, Color4B::WHITE, 40));
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMidX()), static_cast<int>(box.getMaxY()) - 1,
                              Color4B::WHITE, 40));
        // Two points of red outline around it, then nothing.
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMinX()) - 1, y, Color4B(255, 0, 0, 255), 40));
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMidX()), static_cast<int>(box.getMinY()) - 1,
                              Color4B(255, 0, 0, 255), 40));
        EXPECT_TRUE(colorNear(image, static_cast<int>(box.getMinX()) - 4, static_cast<int>(box.getMinY()) - 4,
                              Color4B::BLACK, 10));
    }
}

TEST_F(RenderText, ShadowIsDrawnAtItsOffsetUnderTheText)
{
    Label* label = Label::createWithBMFont("render/blocks.fnt", "A");
    ASSERT_TRUE(label);
    label->setAnchorPoint(Vec2(0.f, 0.f));
    label->setPosition(60.f, 100.f);
    label->setColor(Color3B(0, 0, 255));
    label->enableShadow(Color4B(0, 255, 0, 255), Size(6.f, -6.f));
    Node* root = Node::create();
    root->addChild(label);
    ImageData image = draw(root);

    const Rect a = glyphBox(label, 0);
    EXPECT_TRUE(colorNear(image, static_cast<int>(a.getMidX()), static_cast<int>(a.getMidY()), kBlue, 10));
    // Below right of the glyph: only the shadow reaches there.
    EXPECT_TRUE(
        colorNear(image, static_cast<int>(a.getMaxX()) + 3, static_cast<int>(a.getMinY()) - 3, kGreen, 10));
    EXPECT_TRUE(colorNear(image, static_cast<int>(a.getMinX()) + 2, static_cast<int>(a.getMinY()) - 3,
                          Color4B::BLACK, 10));
}

} // namespace
