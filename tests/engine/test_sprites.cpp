/*
 * Checks how sprites choose their texture, rectangle, size and blend function, and which quad they
 * produce from them. Most tests write small PNG files through the sandbox, load them by name or
 * through the shared texture cache, and then read either the sprite's getters or a quad filled
 * directly from it. Quad corners are ordered bottom-left, bottom-right, top-left, top-right, with
 * positions growing upwards and texture coordinates growing downwards. Created objects belong to
 * the autorelease pool, so a test that drains the pool has to retain what it still needs. The last
 * test goes through a full visit with a recording renderer.
 */
#include "ImageSandbox.h"

#include "engine/Diagnostics.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include "support/TestSupport.h"

#include <string>

using eng::BlendFunc;
using eng::Rect;
using eng::Size;
using eng::Sprite;
using eng::SpriteFrame;
using eng::Texture2D;
using eng::Vec2;

namespace
{

// Creation functions hand out objects that the pool releases on its next drain. Objects passed to
// keep get one extra reference, which the fixture gives back at the end.
class SpriteTest : public ::testing::Test
{
protected:
    // Keeps a creation result past the pool drains of the test.
    template <class T> T* keep(T* object)
    {
        object->retain();
        kept.push_back(object);
        return object;
    }
    // Runs before the fixture's members are destroyed, so the kept objects are released while the
    // image sandbox still exists.
    void TearDown() override
    {
        for (eng::Ref* r : kept)
            r->release();
    }
    // Fills the quad straight from the sprite, without visiting or a renderer. With the default
    // identity transform the corners are in the sprite's local points.
    static eng::Quad quadOf(const Sprite* sprite,
                            const eng::AffineTransform& t = eng::AffineTransform::IDENTITY)
    {
        eng::Quad q;
        sprite->fillQuad(t, q);
        return q;
    }

    enginetest::ImageSandbox box;
    // Every element stands for one reference owned by the test. Code that releases one by hand
    // must also erase it here, or TearDown releases it a second time.
    std::vector<eng::Ref*> kept;
};

// Compares with a tolerance because the corners and texture coordinates come out of float
// divisions and transforms, where exact equality is too strict.
void expectNear(const Vec2& actual, const Vec2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

TEST_F(SpriteTest, PlainSpriteHasTheWhiteTextureAndSpriteDefaults)
{
    Sprite* s = Sprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), Texture2D::getWhiteTexture());
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(s->getContentSize(), Size::ZERO);
    EXPECT_EQ(s->getTextureRect(), Rect::ZERO);
    EXPECT_FALSE(s->isCascadeColorEnabled());
    EXPECT_FALSE(s->isCascadeOpacityEnabled());
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);

    // The dim: a black plain sprite with a texture rectangle the size of the screen.
    s->setTextureRect(Rect(0, 0, 1366, 768));
    s->setColor(eng::Color3B::BLACK);
    EXPECT_EQ(s->getContentSize(), Size(1366, 768));
    eng::Quad q = quadOf(s);
    EXPECT_EQ(q.texture, Texture2D::getWhiteTexture());
    EXPECT_EQ(q.color, eng::Color4B(0, 0, 0, 255));
    expectNear(q.positions[0], Vec2(0, 0));
    expectNear(q.positions[3], Vec2(1366, 768));
    // A sprite on the white texture samples its centre at all four corners, whatever the
    // rectangle. Dividing the rectangle by the 2x2 texture size would give u = 1366 / 2 = 683
    // instead.
    for (const Vec2& uv : q.texCoords)
        expectNear(uv, Vec2(0.5f, 0.5f));
}

// A sprite made from a file shows the whole image unless a rectangle is given, and it shares the
// texture the cache holds under that name. A file that can't be loaded gives no sprite at all,
// rather than one with the white texture.
TEST_F(SpriteTest, FromAFileTakesTheImageSizeOrIsNull)
{
    box.png("images/button.png", 96, 48);
    Sprite* s = Sprite::create("images/button.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(96, 48));
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 96, 48));
    EXPECT_EQ(s->getTexture(), eng::TextureCache::getInstance()->getTextureForKey("images/button.png"));

    Sprite* part = Sprite::create("images/button.png", Rect(10, 5, 20, 30));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getContentSize(), Size(20, 30));

    eng::LogCapture log;
    EXPECT_EQ(Sprite::create("images/nothing.png"), nullptr);
    EXPECT_TRUE(log.contains("TextureCache: cannot load image [images/nothing.png]"));
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

// Works like a progress bar: a quarter of 200 is 50 points, so u ends at 50 / 200 = 0.25 and the
// picture is cut off, not squeezed. The bottom-left corner has v = 1 because v counts from the top
// of the image.
TEST_F(SpriteTest, NarrowingTheTextureRectShowsTheLeftPart)
{
    box.png("progress_frame.png", 200, 40);
    Sprite* bar = Sprite::create("progress_frame.png");
    Rect r = bar->getTextureRect();
    r.size.width *= 0.25f;
    bar->setTextureRect(r);
    EXPECT_EQ(bar->getTextureRect(), Rect(0, 0, 50, 40));
    EXPECT_EQ(bar->getContentSize(), Size(50, 40));
    eng::Quad q = quadOf(bar);
    expectNear(q.texCoords[0], Vec2(0.f, 1.f));
    expectNear(q.texCoords[3], Vec2(0.25f, 0.f));
}

TEST_F(SpriteTest, ReplacingTheImage)
{
    box.png("small.png", 10, 10);
    box.png("big.png", 40, 20);
    Sprite* s = keep(Sprite::create("small.png"));
    s->setTextureRect(Rect(0, 0, 5, 5));

    // A texture object keeps the rectangle; a file shows its whole image.
    Texture2D* big = eng::TextureCache::getInstance()->addImage("big.png");
    s->setTexture(big);
    EXPECT_EQ(s->getTexture(), big);
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 5, 5));
    ASSERT_TRUE(s->setTexture("small.png"));
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 10, 10));
    EXPECT_EQ(s->getContentSize(), Size(10, 10));

    eng::LogCapture log;
    // A failed load must leave the sprite as it was, with the old texture and the old size.
    EXPECT_FALSE(s->setTexture("missing.png"));
    EXPECT_EQ(s->getTexture(), eng::TextureCache::getInstance()->getTextureForKey("small.png"));
    EXPECT_EQ(s->getContentSize(), Size(10, 10));

    // The cast selects the overload that takes a texture, since setTexture also accepts a file
    // name.
    s->setTexture(static_cast<Texture2D*>(nullptr));
    EXPECT_EQ(s->getTexture(), Texture2D::getWhiteTexture()) << "never null";
}

// While no blend function has been set by hand, each texture change picks the one that fits the
// texture's alpha: straight alpha gives the non-premultiplied function, the white texture the
// premultiplied one.
TEST_F(SpriteTest, BlendFollowsTheTextureUntilSetExplicitly)
{
    Texture2D* straight = keep(Texture2D::createWithPixels(1, 1, {255, 0, 0, 128}, false));
    Sprite* s = Sprite::createWithTexture(straight);
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    s->setTexture(Texture2D::getWhiteTexture());
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_FALSE(s->isBlendFuncExplicit());

    // The layout order of "blend" and "image" must not matter.
    s->setBlendFunc(BlendFunc::ADDITIVE);
    // Without the explicit choice this would switch the sprite to ALPHA_NON_PREMULTIPLIED.
    s->setTexture(straight);
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(quadOf(s).blend, BlendFunc::ADDITIVE);

    // The named functions are distinct values the framework can compare against.
    const BlendFunc named[] = {BlendFunc::ADDITIVE, BlendFunc::DISABLE, BlendFunc::ALPHA_PREMULTIPLIED,
                               BlendFunc::ALPHA_NON_PREMULTIPLIED};
    // Compares each pair once, six comparisons for four values.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(named[i], named[j]);
}

// Filter and wrap settings belong to the texture, not to the sprite. The cached texture is the
// same object, so a change made through one sprite applies to every other user of that image.
TEST_F(SpriteTest, TexParametersGoToTheSpritesTexture)
{
    box.png("tile.png", 8, 8);
    Sprite* s = Sprite::create("tile.png");
    s->getTexture()->setRepeatNearestTexParameters();
    const Texture2D::TexParams& p =
        eng::TextureCache::getInstance()->getTextureForKey("tile.png")->getTexParameters();
    EXPECT_EQ(p.wrapS, Texture2D::Wrap::Repeat);
    EXPECT_EQ(p.magFilter, Texture2D::Filter::Nearest);
}

TEST_F(SpriteTest, SpriteFramesSetAndReportTheDisplayedFrame)
{
    box.png("sheet.png", 64, 64);
    Texture2D* sheet = eng::TextureCache::getInstance()->addImage("sheet.png");
    SpriteFrame* a = keep(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 16, 16)));
    // A trimmed frame: 10x12 pixels remain of a 14x16 original. The sprite takes its content size
    // from the original and its texture rectangle from the remaining part.
    SpriteFrame* b =
        keep(SpriteFrame::createWithTexture(sheet, Rect(16, 0, 10, 12), false, Vec2(1, -1), Size(14, 16)));
    Sprite* s = keep(Sprite::createWithSpriteFrame(a));
    EXPECT_TRUE(s->isFrameDisplayed(a));
    EXPECT_FALSE(s->isFrameDisplayed(b));
    EXPECT_EQ(s->getSpriteFrame(), a);

    s->setSpriteFrame(b);
    EXPECT_TRUE(s->isFrameDisplayed(b));
    EXPECT_EQ(s->getContentSize(), Size(14, 16)) << "the original size";
    EXPECT_EQ(s->getTextureRect(), Rect(16, 0, 10, 12));
    EXPECT_EQ(s->getFrameOffset(), Vec2(1, -1));

    // After a manual change the sprite describes itself with a new frame.
    s->setTextureRect(Rect(0, 32, 8, 8));
    EXPECT_FALSE(s->isFrameDisplayed(b));
    // The manual rectangle no longer matches frame b, so the sprite answers with a frame built
    // from its current texture and rectangle.
    SpriteFrame* now = s->getSpriteFrame();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, b);
    EXPECT_EQ(now->getRect(), Rect(0, 32, 8, 8));
    EXPECT_EQ(now->getTexture(), sheet);
    EXPECT_TRUE(s->isFrameDisplayed(now));

    // Setting the frame it already holds as its only reference is safe.
    s->setSpriteFrame(a);
    // Gives up the test's reference, and the drain below gives up the pool's, so the sprite is the
    // last owner. A setter that released the old frame before retaining the new one would then
    // destroy the very frame it is given.
    a->release();
    // Frame a was kept first, so it is element 0; leaving it in the list would release it again in
    // TearDown.
    kept.erase(kept.begin() + 0);
    eng::PoolManager::drain();
    s->setSpriteFrame(s->getSpriteFrame());
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 16, 16));
}

TEST_F(SpriteTest, FramesByNameThroughTheGlobalCache)
{
    box.png("fx.png", 32, 32);
    Texture2D* fx = eng::TextureCache::getInstance()->addImage("fx.png");
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(fx, Rect(0, 0, 8, 8)),
                                                         "spark_0001.png");
    Sprite* s = Sprite::createWithSpriteFrameName("spark_0001.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(8, 8));

    eng::LogCapture log;
    EXPECT_EQ(Sprite::createWithSpriteFrameName("spark_9999.png"), nullptr);
    EXPECT_FALSE(s->setSpriteFrame("spark_9999.png"));
    // Creating by name and setting by name each log the missing frame once, which makes two lines.
    // The failed set also leaves the current frame in place.
    EXPECT_EQ(log.count("Sprite: no sprite frame [spark_9999.png]"), 2u);
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
}

// In the 100x50 atlas, Rect(10, 10, 20, 10) spans u from 0.1 to 0.3 and v from 10 / 50 = 0.2 at
// the top to 0.4 at the bottom. Flipping swaps texture coordinates and leaves the corners alone.
// For the trimmed case the centre is (15 + 3, 10 - 2) = (18, 8), and half of 20x10 on either side
// gives (8, 3) to (28, 13).
TEST_F(SpriteTest, QuadCornersAndTextureCoordinates)
{
    box.png("atlas.png", 100, 50);
    Texture2D* atlas = eng::TextureCache::getInstance()->addImage("atlas.png");
    struct Case
    {
        const char* name;
        // Holds the displayed size even for a rotated frame, whose region in the atlas has width
        // and height swapped: 20x10 here covers 10x20 pixels there.
        Rect rect;
        bool rotated, flipX, flipY;
        Vec2 offset;
        Size original;
        Vec2 bl, tr;                 // local corners
        // For the rotated case the displayed bottom-left corner is the stored top-left one, (0.5,
        // 0), and the displayed bottom edge runs down the stored left side to v = 20 / 50 = 0.4.
        Vec2 uvBL, uvBR, uvTL, uvTR; // texture coordinates at the corners
    } cases[] = {
        {"plain",
         Rect(10, 10, 20, 10),
         false,
         false,
         false,
         {},
         Size(20, 10),
         {0, 0},
         {20, 10},
         {0.1f, 0.4f},
         {0.3f, 0.4f},
         {0.1f, 0.2f},
         {0.3f, 0.2f}},
        {"flipped x",
         Rect(10, 10, 20, 10),
         false,
         true,
         false,
         {},
         Size(20, 10),
         {0, 0},
         {20, 10},
         {0.3f, 0.4f},
         {0.1f, 0.4f},
         {0.3f, 0.2f},
         {0.1f, 0.2f}},
        {"flipped y",
         Rect(10, 10, 20, 10),
         false,
         false,
         true,
         {},
         Size(20, 10),
         {0, 0},
         {20, 10},
         {0.1f, 0.2f},
         {0.3f, 0.2f},
         {0.1f, 0.4f},
         {0.3f, 0.4f}},
        // Kept 20x10 of a 30x20 original, centre 3 right and 2 down of the original's centre.
        {"trimmed",
         Rect(10, 10, 20, 10),
         false,
         false,
         false,
         {3, -2},
         Size(30, 20),
         {8, 3},
         {28, 13},
         {0.1f, 0.4f},
         {0.3f, 0.4f},
         {0.1f, 0.2f},
         {0.3f, 0.2f}},
        // Displayed 20x10, stored turned clockwise in the 10x20 region at (50, 0).
        {"rotated",
         Rect(50, 0, 20, 10),
         true,
         false,
         false,
         {},
         Size(20, 10),
         {0, 0},
         {20, 10},
         {0.5f, 0.0f},
         {0.5f, 0.4f},
         {0.6f, 0.0f},
         {0.6f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteFrame* f = SpriteFrame::createWithTexture(atlas, c.rect, c.rotated, c.offset, c.original);
        Sprite* s = Sprite::createWithSpriteFrame(f);
        s->setFlippedX(c.flipX);
        s->setFlippedY(c.flipY);
        eng::Quad q = quadOf(s);
        expectNear(q.positions[0], c.bl);
        expectNear(q.positions[3], c.tr);
        // The box is axis-aligned, so the other two corners follow from the two in the table.
        expectNear(q.positions[1], Vec2(c.tr.x, c.bl.y));
        expectNear(q.positions[2], Vec2(c.bl.x, c.tr.y));
        expectNear(q.texCoords[0], c.uvBL);
        expectNear(q.texCoords[1], c.uvBR);
        expectNear(q.texCoords[2], c.uvTL);
        expectNear(q.texCoords[3], c.uvTR);
        EXPECT_EQ(q.node, s);
    }
}

// With an identity parent the sprite's own position, scale and anchor decide the corners: 100 - 80
// / 2 = 60 and 50 - 120 / 2 = -10, up to 140 and 110.
TEST_F(SpriteTest, DrawHandsItsQuadInWorldPointsAndSkipsEmptyRects)
{
    box.png("unit.png", 40, 60);
    Sprite* s = keep(Sprite::create("unit.png"));
    s->setPosition(100, 50);
    s->setScale(2.f);
    eng::RecordingRenderer rec;
    s->visit(&rec, eng::AffineTransform::IDENTITY, 0);
    std::vector<eng::Quad> quads = rec.quads();
    ASSERT_EQ(quads.size(), 1u);
    // Anchor in the middle: the 80x120 scaled box is centred on (100, 50).
    expectNear(quads[0].positions[0], Vec2(60, -10));
    expectNear(quads[0].positions[3], Vec2(140, 110));

    Sprite* empty = keep(Sprite::create());
    // Forgets the first sprite's quad, so the last check sees just what the second visit records.
    rec.clearCommands();
    empty->visit(&rec, eng::AffineTransform::IDENTITY, 0);
    // A plain sprite has a zero rectangle until one is set, and then there is nothing to draw.
    EXPECT_TRUE(rec.quads().empty());
}

} // namespace
