// Sprites through the GL renderer: atlas frames (rotated, trimmed), colour and opacity, blend functions,
// texture parameters, upload formats, re-upload after a renderer restart, and batching.

#include "RenderTestSupport.h"
#include "TestNodes.h"

#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/render/GLRenderer.h"

#include <ostream>

using namespace eng;
using namespace rendertest;

namespace
{

// Builds small node trees, draws them off-screen and compares single pixels with colours worked
// out by hand from position, scale, tint and blending. Pixel rows count upwards from the bottom,
// like node positions, so box edges follow directly from centre, size and scale. One-off checks
// use the plain fixture, while the tables of cases run through parameterised fixtures fed by small
// structs. The batching checks also read the renderer's statistics, which describe the latest
// frame and so must be read before anything else is drawn.
class RenderSprites : public RenderTest
{
};

TEST_F(RenderSprites, AtlasFramesKeepTheirOrientationAndTrim)
{
    Node* root = Node::create();
    Sprite* red = atlasSprite("red.png");
    Sprite* quads = atlasSprite("quads.png");
    Sprite* corner = atlasSprite("corner.png");
    ASSERT_TRUE(red && quads && corner);
    red->setPosition(40.f, 40.f);
    red->setScale(2.f); // 32 x 32: 24..56
    quads->setPosition(120.f, 40.f);
    quads->setScale(4.f); // 64 x 32: 88..152 x 24..56
    corner->setPosition(200.f, 40.f);
    corner->setScale(2.f); // 32 x 32 box: 184..216 x 24..56; the kept top-right quarter 200..216 x 40..56
    for (Node* n : {static_cast<Node*>(red), static_cast<Node*>(quads), static_cast<Node*>(corner)})
        root->addChild(n);
    // The size must be that of the upright image, although the atlas stores the frame turned;
    // width and height left swapped would give 8 x 16.
    EXPECT_EQ(quads->getContentSize(), Size(16.f, 8.f));

    ImageData image = draw(root);
    EXPECT_TRUE(colorNear(image, 40, 40, Color4B(255, 0, 0, 255)));
    // A frame stored turned in the atlas is drawn upright: each quadrant where the image has it.
    EXPECT_TRUE(colorNear(image, 104, 48, kYellow));
    // Each probe is the centre of a quadrant. The box is 88..152 x 24..56, so the right half is
    // centred on x = 136 and the upper half on y = 48.
    EXPECT_TRUE(colorNear(image, 136, 48, kMagenta));
    EXPECT_TRUE(colorNear(image, 104, 32, kCyan));
    EXPECT_TRUE(colorNear(image, 136, 32, kBlue));
    // The trimmed frame's kept part sits at its place in the original box; the rest of the box is empty.
    EXPECT_TRUE(colorNear(image, 208, 48, kGreen));
    // The other three quarters of the 32 x 32 box. A trimmed frame stretched over its whole box
    // would turn them green.
    EXPECT_TRUE(colorNear(image, 192, 32, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 192, 48, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 208, 32, Color4B::BLACK));
}

// One row of the colour table. The expected value is tint x opacity / 255 x parent opacity / 255
// per channel, because the sprite's picture is white and the background black.
struct ColourCase
{
    const char* name;
    Color3B color;
    uint8_t opacity;
    uint8_t parentOpacity; // through a cascading parent
    Color4B expected;      // over black
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderSpriteColours : public RenderTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(RenderSpriteColours, DrawsTheDisplayedColourAndOpacity)
{
    const ColourCase& c = GetParam();
    Node* root = Node::create();
    Node* parent = Node::create();
    // Without cascading the parent's opacity would stay with the parent, and the case with parent
    // opacity 64 would draw full green instead of 64.
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(c.parentOpacity);
    root->addChild(parent);
    Sprite* white = atlasSprite("white.png");
    ASSERT_TRUE(white);
    white->setColor(c.color);
    white->setOpacity(c.opacity);
    white->setPosition(160.f, 120.f);
    white->setScale(4.f);
    parent->addChild(white);

    ImageData image = draw(root);
    EXPECT_TRUE(colorNear(image, 160, 120, c.expected)) << c.name;
    // The 16-point frame at scale 4 covers x 128..192, so x = 200 lies 8 pixels outside it and
    // must keep the background.
    EXPECT_TRUE(colorNear(image, 160 + 40, 120, Color4B::BLACK)) << c.name;
}

// Half opacity worked through: red 255 x 128 / 255 = 128, green 128 x 128 / 255 = 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSpriteColours,
    ::testing::Values(ColourCase{"plain", Color3B(255, 255, 255), 255, 255, Color4B(255, 255, 255, 255)},
                      ColourCase{"tinted", Color3B(255, 128, 0), 255, 255, Color4B(255, 128, 0, 255)},
                      ColourCase{"half opacity", Color3B(255, 128, 0), 128, 255, Color4B(128, 64, 0, 255)},
                      ColourCase{"cascaded opacity", Color3B(0, 255, 0), 255, 64, Color4B(0, 64, 0, 255)},
                      ColourCase{"invisible", Color3B(255, 255, 255), 0, 255, Color4B(0, 0, 0, 255)}),
    [](const ::testing::TestParamInfo<ColourCase>& info)
    {
        // GoogleTest accepts only letters, digits and underscores in a case name, so the spaces of
        // the readable names are replaced. The results must also stay unique within the suite.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// The 40 x 20 quad centred on (160, 120) covers 140..180 x 110..130. Two probes sit just inside
// opposite corners and two lie 3 pixels beyond the left and top edges, so a wrong size or an
// off-centre anchor shows up.
TEST_F(RenderSprites, UntexturedSpriteIsASolidQuadOfItsRect)
{
    Node* root = Node::create();
    root->addChild(solid(Vec2(160.f, 120.f), Size(40.f, 20.f), Color3B(0, 0, 255)));
    ImageData image = draw(root);
    EXPECT_TRUE(colorNear(image, 160, 120, kBlue));
    EXPECT_TRUE(colorNear(image, 141, 111, kBlue));
    EXPECT_TRUE(colorNear(image, 178, 128, kBlue));
    EXPECT_TRUE(colorNear(image, 137, 120, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 160, 133, Color4B::BLACK));
}

struct BlendCase
{
    const char* name;
    BlendFunc blend;
    bool premultipliedTexture;
    Color4B expected; // blue at half opacity over red
};
void PrintTo(const BlendCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderBlend : public RenderTest, public ::testing::WithParamInterface<BlendCase>
{
};

TEST_P(RenderBlend, StandardBlendFunctions)
{
    const BlendCase& c = GetParam();
    Node* root = Node::create();
    root->addChild(solid(Vec2(160.f, 120.f), Size(100.f, 100.f), Color3B(255, 0, 0)));
    // Sixteen bytes of 255 are four opaque white texels, which read the same premultiplied or not.
    // The flag can therefore change the result only through the way the sprite's tint and opacity
    // are applied.
    Texture2D* texture =
        Texture2D::createWithPixels(2, 2, std::vector<unsigned char>(16, 255), c.premultipliedTexture);
    ASSERT_TRUE(texture);
    Sprite* top = Sprite::createWithTexture(texture, Rect(0.f, 0.f, 2.f, 2.f));
    // The top sprite becomes 40 x 40, covering 140..180 x 100..140, well inside the red square at
    // 110..210 x 70..170. That leaves (120, 80) as a point of bare red.
    top->setScale(20.f);
    top->setPosition(160.f, 120.f);
    top->setColor(Color3B(0, 0, 255));
    top->setOpacity(128);
    top->setBlendFunc(c.blend);
    root->addChild(top);

    ImageData image = draw(root);
    EXPECT_TRUE(colorNear(image, 160, 120, c.expected)) << c.name;
    // Outside the top sprite the red square is untouched.
    EXPECT_TRUE(colorNear(image, 120, 80, Color4B(255, 0, 0, 255))) << c.name;
}

// Opacity 128 turns the blue tint into a premultiplied 128. Normal blending keeps 255 x 127 / 255
// = 127 of the red. Additive keeps all the red and scales the blue by alpha once more, 128 x 128 /
// 255 = 64. Disabled blending overwrites the red altogether.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderBlend,
    ::testing::Values(
        BlendCase{"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, true, Color4B(127, 0, 128, 255)},
        BlendCase{"nonpremultiplied", BlendFunc::ALPHA_NON_PREMULTIPLIED, false, Color4B(127, 0, 128, 255)},
        BlendCase{"additive", BlendFunc::ADDITIVE, true, Color4B(255, 0, 64, 255)},
        BlendCase{"disable", BlendFunc::DISABLE, true, Color4B(0, 0, 128, 255)}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST_F(RenderSprites, RepeatWithNearestFilteringTilesCrisply)
{
    Node* root = Node::create();
    // The rectangle is 8 texels wide while the pattern repeats every 2, so the texture coordinates
    // run past the picture and rely on repeat wrapping. Clamping would smear the edge texels
    // instead.
    Sprite* tiles = Sprite::create("render/checker.png", Rect(0.f, 0.f, 8.f, 8.f));
    ASSERT_TRUE(tiles);
    tiles->getTexture()->setRepeatNearestTexParameters();
    tiles->setScale(4.f); // 32 x 32 box: 84..116; each texel 4 pixels
    tiles->setPosition(100.f, 100.f);
    root->addChild(tiles);

    ImageData image = draw(root);
    // The image's top-left texel is white; the pattern repeats four times each way.
    EXPECT_TRUE(colorNear(image, 86, 114, Color4B::WHITE));
    EXPECT_TRUE(colorNear(image, 90, 114, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 86, 110, Color4B::BLACK));
    // Column 7 and row 7 counted from the top left: 7 + 7 is even, so the texel is white like the
    // one at (0, 0).
    EXPECT_TRUE(colorNear(image, 114, 86, Color4B::WHITE));
    // Nearest filtering: the first pixel of a cell already has the cell's colour.
    EXPECT_TRUE(colorNear(image, 88, 114, Color4B::BLACK, 2));
    // These probes sit right on cell borders, at 84 + 4 = 88 and 84 + 8 = 92. Linear filtering
    // would mix in the neighbouring cell, giving roughly 96 instead of 0 at x = 88, far outside
    // the tolerance of 2.
    EXPECT_TRUE(colorNear(image, 92, 114, Color4B::WHITE, 2));
}

struct FormatCase
{
    const char* name;
    Texture2D::PixelFormat format;
    int expected; // each channel of (24, 24, 24) after the upload
};
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderFormats : public RenderTest, public ::testing::WithParamInterface<FormatCase>
{
};

// The value 24 separates the bit depths. Four bits keep 24 / 16 = 1, which expands to 1 x 255 / 15
// = 17. Five bits keep 3, which expands to about 24.7, and six bits keep 6, about 24.3, so both
// stay within the tolerance of 24.
TEST_P(RenderFormats, UploadFormatQuantisesAsItsBitsSay)
{
    const FormatCase& c = GetParam();
    std::vector<unsigned char> rgba;
    // All four texels are alike, so filtering cannot disturb the value being measured.
    for (int i = 0; i < 4; ++i)
        rgba.insert(rgba.end(), {24, 24, 24, 255});
    Texture2D* texture = Texture2D::createWithPixels(2, 2, rgba, true, c.format);
    ASSERT_TRUE(texture);
    Node* root = Node::create();
    Sprite* s = Sprite::createWithTexture(texture, Rect(0.f, 0.f, 2.f, 2.f));
    s->setScale(10.f);
    s->setPosition(50.f, 50.f);
    root->addChild(s);
    ImageData image = draw(root);
    const auto v = static_cast<uint8_t>(c.expected);
    EXPECT_TRUE(colorNear(image, 50, 50, Color4B(v, v, v, 255), 2)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderFormats,
                         ::testing::Values(FormatCase{"rgba8888", Texture2D::PixelFormat::RGBA8888, 24},
                                           FormatCase{"rgba4444", Texture2D::PixelFormat::RGBA4444, 17},
                                           FormatCase{"rgb565", Texture2D::PixelFormat::RGB565, 24}),
                         [](const ::testing::TestParamInfo<FormatCase>& info)
                         { return std::string(info.param.name); });

TEST_F(RenderSprites, FileTexturesDropTheirPixelsAndComeBackForANewRenderer)
{
    Sprite* red = atlasSprite("red.png");
    ASSERT_TRUE(red);
    red->setPosition(60.f, 60.f);
    red->setScale(2.f);
    Node* root = Node::create();
    root->addChild(red);
    // The first draw uploads the texture, so the checks on the dropped pixels and the backend
    // handle make sense only after it.
    ImageData first = draw(root);
    EXPECT_TRUE(colorNear(first, 60, 60, Color4B(255, 0, 0, 255)));
    EXPECT_FALSE(red->getTexture()->hasPixels()) << "the CPU copy of an uploaded file texture is kept";
    EXPECT_NE(red->getTexture()->getBackendHandle(), 0u);

    // With the CPU copy already gone, red in the second picture means the pixels were loaded
    // again. The handle has to fall to 0 with the old renderer, since it would mean nothing to the
    // next one.
    GLSession::instance().dropRenderer();
    EXPECT_EQ(red->getTexture()->getBackendHandle(), 0u);
    ASSERT_NE(renderer(), nullptr);
    ImageData second = draw(root);
    EXPECT_TRUE(colorNear(second, 60, 60, Color4B(255, 0, 0, 255)));
}

TEST_F(RenderSprites, ATextureDyingMidBatchIsDrawnBeforeItGoes)
{
    // Glyph pages are replaced while a label draws; the quads already batched must still show.
    std::vector<unsigned char> green;
    for (int i = 0; i < 4; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    Texture2D* texture = Texture2D::createWithPixels(2, 2, green, true);
    // Must come before the drain: the pool's reference goes there, and this one keeps the texture
    // alive until the callback gives it up.
    texture->retain();
    PoolManager::drain(); // only this test holds it now
    ImageData image;
    // Calls the renderer directly instead of drawing a node tree, because the release has to
    // happen between queuing the quad and the end of the frame. The texture pointer must not be
    // used after that.
    ASSERT_TRUE(renderer()->renderToImage(
        [&](Renderer* r)
        {
            Quad q;
            q.texture = texture;
            q.color = Color4B::WHITE;
            // Corner order is bottom left, bottom right, top left, top right, a 20 x 20 square
            // whose centre is probed below.
            const Vec2 corners[4] = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
            for (int i = 0; i < 4; ++i)
            {
                q.positions[i] = corners[i];
                q.texCoords[i] = Vec2(0.5f, 0.5f);
            }
            r->drawQuad(q);
            texture->release(); // dies now, its quad still in the batch
        },
        image));
    EXPECT_TRUE(colorNear(image, 20, 20, kGreen));
}

// One row of the batching table. If both flags were set, alternation would win, as the loop tests
// it first.
struct BatchCase
{
    const char* name;
    int count;
    bool alternate; // alternate between the atlas and another texture
    bool grouped;   // first all atlas sprites, then the other texture
    unsigned int drawCalls;
};
void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderBatching : public RenderTest, public ::testing::WithParamInterface<BatchCase>
{
};

TEST_P(RenderBatching, DrawCallsFollowTextureChangesNotSprites)
{
    const BatchCase& c = GetParam();
    Node* root = Node::create();
    // Three frames of one atlas take turns, so changing the frame alone must not cost a draw call.
    const char* frames[3] = {"red.png", "white.png", "quads.png"};
    for (int i = 0; i < c.count; ++i)
    {
        // With 300 grouped sprites, numbers 150 to 299 use the other texture, a single change.
        // Alternating gives it to the odd numbers, so the texture changes at every sprite.
        const bool other = c.alternate ? (i % 2 == 1) : (c.grouped && i >= c.count / 2);
        Sprite* s = other ? Sprite::create("render/checker.png") : atlasSprite(frames[i % 3]);
        ASSERT_TRUE(s);
        // Rows of 30 at a spacing of 10: sprite 299 lands at (300, 100).
        s->setPosition(10.f + static_cast<float>(i % 30) * 10.f, 10.f + static_cast<float>(i / 30) * 10.f);
        root->addChild(s);
    }
    draw(root);
    EXPECT_EQ(renderer()->getLastFrameStats().drawCalls, c.drawCalls) << c.name;
    // The quad count guards the draw-call figure: sprites that were skipped would lower the calls
    // too.
    EXPECT_EQ(renderer()->getLastFrameStats().quads, static_cast<unsigned int>(c.count)) << c.name;
}

// Alternating 40 sprites breaks the batch before each sprite after the first, hence 40 calls.
INSTANTIATE_TEST_SUITE_P(Cases, RenderBatching,
                         ::testing::Values(BatchCase{"one_atlas", 300, false, false, 1},
                                           BatchCase{"two_textures_grouped", 300, false, true, 2},
                                           BatchCase{"two_textures_alternating", 40, true, false, 40}),
                         [](const ::testing::TestParamInfo<BatchCase>& info)
                         { return std::string(info.param.name); });

// Sixteen-bit indices reach 65536 vertices, or 16384 quads of four. The 20001 quads here therefore
// need a second batch.
TEST_F(RenderSprites, MoreQuadsThanOneBatchHoldsStillAllDraw)
{
    Node* root = Node::create();
    // 20000 tiny quads on top of each other, then one marker: past the 16-bit index range of one batch.
    for (int i = 0; i < 20000; ++i)
        root->addChild(solid(Vec2(50.f, 50.f), Size(4.f, 4.f), Color3B(255, 0, 0)));
    // Added last, so it falls into the second batch and shows that quads after the split still
    // reach the picture.
    root->addChild(solid(Vec2(100.f, 100.f), Size(4.f, 4.f), Color3B(0, 255, 0)));
    ImageData image = draw(root);
    EXPECT_TRUE(colorNear(image, 50, 50, Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(colorNear(image, 100, 100, kGreen));
    // The quads are all untextured, so batch size is the only reason for a split: one full batch
    // and one with the rest.
    EXPECT_EQ(renderer()->getLastFrameStats().drawCalls, 2u);
}

} // namespace
