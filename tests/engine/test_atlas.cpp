/*
 * Checks how sprite atlases are read: which entries become frames, who keeps the texture alive,
 * and how a frame ends up as sprite corners. The fixture points the file lookup at the stored
 * plists and writes a 128x64 image for them, so the bounds checks and texture coordinates below
 * all rest on that size. Most tests read into a local AtlasFrames, which owns its frames apart
 * from the global SpriteFrameCache; one test goes through the global cache instead. The
 * TextureCache is shared by both routes, so texture lifetime is observed there.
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
#include <vector>

using eng::AtlasFrames;
using eng::Rect;
using eng::Size;
using eng::SpriteFrame;
using eng::SpriteFrameCache;
using eng::Vec2;

namespace
{

class AtlasTest : public ::testing::Test
{
protected:
    // Both members are already constructed when this body runs, so the sandbox can take the image
    // and the log capture is in place before a test reads anything.
    AtlasTest()
    {
        // Atlas files from the fixtures, their textures written into the sandbox under the same names.
        eng::FileUtils::getInstance()->addSearchPath(std::string(TD_FIXTURES_DIR) + "/engine/");
        // The size matters: frames are refused by comparing their regions with 128x64, and the
        // sprite test divides by the same numbers.
        box.png("atlas/effects.png", 128, 64);
    }

    enginetest::ImageSandbox box;
    eng::LogCapture quiet; // bad fixture entries are logged on every read
};

TEST_F(AtlasTest, ReadsFramesInFileOrderWithRotationAndTrimming)
{
    AtlasFrames atlas;
    // A capture of its own, inside the fixture's, holds the lines of this one read for the checks
    // at the end.
    eng::LogCapture log;
    ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/effects.plist", atlas));
    EXPECT_EQ(atlas.texturePath(), "atlas/effects.png");
    ASSERT_NE(atlas.texture(), nullptr);
    EXPECT_EQ(atlas.texture(), eng::TextureCache::getInstance()->getTextureForKey("atlas/effects.png"));

    // Rect keeps the unturned width and height even for a rotated frame. The tank's 30x10 at (40,
    // 0) therefore covers 10 across and 30 down in the texture, from x 40 to 50.
    struct Expected
    {
        const char* name;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    } expected[] = {
        {"splash1_0001.png", Rect(0, 0, 32, 16), false, Vec2(0, 0), Size(32, 16)},
        {"electro_tank_0001.png", Rect(40, 0, 30, 10), true, Vec2(0, 0), Size(30, 10)},
        {"desc_icon_skills/hero1/1.png", Rect(64, 32, 20, 10), false, Vec2(3, 3), Size(30, 20)},
        {"hill_red0001.png", Rect(100, 0, 12, 20), true, Vec2(-1, -1), Size(16, 24)},
    };
    // Must stop the test on a mismatch, because the loop runs to atlas.size() and indexes the
    // expected table with the same counter.
    ASSERT_EQ(atlas.size(), std::size(expected));
    for (size_t i = 0; i < atlas.size(); ++i)
    {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(atlas.frames()[i].first, e.name);
        const SpriteFrame* f = atlas.frames()[i].second;
        // The ordered list and the lookup by name must give the same object, not equal copies.
        EXPECT_EQ(f, atlas.find(e.name));
        EXPECT_EQ(f->getTexture(), atlas.texture());
        EXPECT_EQ(f->getRect(), e.rect);
        EXPECT_EQ(f->isRotated(), e.rotated);
        EXPECT_EQ(f->getOffset(), e.offset);
        EXPECT_EQ(f->getOriginalSize(), e.original);
    }
    EXPECT_EQ(atlas.find("splash1_0001.png")->getRect(), Rect(0, 0, 32, 16))
        << "a repeated name keeps the first";

    // Each bad entry is named in the log, and nothing else was taken.
    const char* lines[] = {
        "SpriteFrameCache: atlas [atlas/effects.plist] names frame [splash1_0001.png] twice",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [outside.png] reaches outside the 128x64 "
        "texture",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [rotated_outside.png] reaches outside",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [no_height.png] lacks [height]",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [fraction.png]: [x] is not a whole number",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [overtrimmed.png]: the kept part does not fit",
        "SpriteFrameCache: atlas [atlas/effects.plist] frame [not_a_dict.png] is not a dictionary",
    };
    // Seven entries are refused, yet the read returned true and kept the four good ones: a bad
    // entry costs only itself. Some texts stop early, as contains() needs only a part of the
    // logged line.
    for (const char* line : lines)
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(AtlasTest, ReadingTouchesNoFrameCache)
{
    SpriteFrameCache* global = SpriteFrameCache::getInstance();
    // The later zero counts prove nothing unless the shared cache starts out empty.
    ASSERT_EQ(global->getSpriteFrameCount(), 0u);
    {
        AtlasFrames atlas;
        ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/effects.plist", atlas));
        EXPECT_EQ(global->getSpriteFrameCount(), 0u);
        EXPECT_EQ(global->getSpriteFrameByName("splash1_0001.png"), nullptr);
        EXPECT_FALSE(global->isSpriteFramesWithFileLoaded("atlas/effects.plist"));
    }
    // Checked again after the local atlas is destroyed, so its cleanup leaves the shared cache
    // alone too.
    EXPECT_EQ(global->getSpriteFrameCount(), 0u);
}

TEST_F(AtlasTest, TheReaderHoldsTheTextureUntilCleared)
{
    AtlasFrames atlas;
    ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/effects.plist", atlas));
    // Pending autoreleased references are dropped first. Otherwise the texture could survive the
    // purge because of the pool and not because of the reader.
    eng::PoolManager::drain();
    eng::TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey("atlas/effects.png"), nullptr);

    // A frame kept elsewhere keeps the texture alive too.
    SpriteFrame* kept = atlas.find("hill_red0001.png");
    // The frame belongs to the atlas, so it needs a reference of its own to outlive the clear()
    // below.
    kept->retain();
    // Moving hands over all four frames and leaves the source empty, so clearing the target is
    // enough to give up the atlas's hold.
    AtlasFrames moved = std::move(atlas);
    EXPECT_TRUE(atlas.empty());
    EXPECT_EQ(moved.size(), 4u);
    moved.clear();
    eng::TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey("atlas/effects.png"), nullptr);
    // This was the last hold on the frame, and through it on the texture, so the next purge
    // finally removes the image from the cache.
    kept->release();
    eng::TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey("atlas/effects.png"), nullptr);
}

TEST_F(AtlasTest, TheTextureCanBeNamedRelativeToTheAtlas)
{
    // The image lies in a subfolder of the atlas's own folder, so the expected path is the atlas
    // folder joined with the relative name.
    box.png("atlas/sheets/logo_sheet.png", 50, 25);
    AtlasFrames atlas;
    ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/named.plist", atlas));
    EXPECT_EQ(atlas.texturePath(), "atlas/sheets/logo_sheet.png");
    ASSERT_EQ(atlas.size(), 1u);
    EXPECT_EQ(atlas.texture()->getContentSize(), Size(50, 25));
    EXPECT_EQ(SpriteFrameCache::defaultTexturePath("atlas/named.plist"), "atlas/sheets/logo_sheet.png");
    EXPECT_EQ(SpriteFrameCache::defaultTexturePath("atlas/effects.plist"), "atlas/effects.png");
}

TEST_F(AtlasTest, UnreadableAtlasesAreLoggedAndLeaveNothing)
{
    // Each case fails at a later stage: no file, a file without frames, then a readable atlas
    // whose texture cannot be loaded. The result is the same for all three, with no frames and no
    // texture left behind.
    struct Case
    {
        const char* file;
        const char* line;
    } cases[] = {
        {"atlas/missing.plist", "SpriteFrameCache: cannot read atlas [atlas/missing.plist]"},
        {"atlas/noframes.plist", "SpriteFrameCache: atlas [atlas/noframes.plist] has no [frames] dictionary"},
        {"atlas/notexture.plist", "SpriteFrameCache: atlas [atlas/notexture.plist]: cannot load its texture "
                                  "[atlas/notexture.png]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        AtlasFrames atlas;
        eng::LogCapture log;
        EXPECT_FALSE(SpriteFrameCache::readAtlas(c.file, atlas));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(atlas.empty());
        EXPECT_EQ(atlas.texture(), nullptr);
    }
}

TEST_F(AtlasTest, AtlasTexturesTakeTheDefaultPixelFormat)
{
    // The format is a setting of the shared texture cache and applies when the texture is made, so
    // it is set before the read. Putting RGBA8888 back before the check shows that the loaded
    // texture keeps the format it got.
    eng::TextureCache::getInstance()->setDefaultPixelFormat(eng::Texture2D::PixelFormat::RGBA4444);
    AtlasFrames atlas;
    ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/effects.plist", atlas));
    eng::TextureCache::getInstance()->setDefaultPixelFormat(eng::Texture2D::PixelFormat::RGBA8888);
    EXPECT_EQ(atlas.texture()->getPixelFormat(), eng::Texture2D::PixelFormat::RGBA4444);
}

TEST_F(AtlasTest, GlobalFrameCacheAddsAndRemovesByFile)
{
    SpriteFrameCache* global = SpriteFrameCache::getInstance();
    {
        eng::LogCapture quiet;
        ASSERT_TRUE(global->addSpriteFramesWithFile("atlas/effects.plist"));
    }
    EXPECT_TRUE(global->isSpriteFramesWithFileLoaded("atlas/effects.plist"));
    EXPECT_EQ(global->getSpriteFrameCount(), 4u);
    SpriteFrame* tank = global->getSpriteFrameByName("electro_tank_0001.png");
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->isRotated());

    // Removing one name leaves three frames: the splash, the icon and the hill.
    global->removeSpriteFrameByName("electro_tank_0001.png");
    EXPECT_EQ(global->getSpriteFrameByName("electro_tank_0001.png"), nullptr);

    eng::Sprite* user = eng::Sprite::createWithSpriteFrameName("hill_red0001.png");
    ASSERT_NE(user, nullptr);
    // Keeps the sprite alive through the drain, which would otherwise take its only reference. The
    // sprite in turn holds its frame.
    user->retain();
    eng::PoolManager::drain();
    // The splash and icon frames have no outside holder and go, which brings the count from three
    // to one.
    global->removeUnusedSpriteFrames();
    EXPECT_EQ(global->getSpriteFrameCount(), 1u) << "only the frame a sprite holds stays";
    // Unlike the purge, removal by file also drops a frame that is in use. The cache only forgets
    // it; the sprite still holds it and keeps its size.
    global->removeSpriteFramesFromFile("atlas/effects.plist");
    EXPECT_EQ(global->getSpriteFrameCount(), 0u);
    EXPECT_FALSE(global->isSpriteFramesWithFileLoaded("atlas/effects.plist"));
    EXPECT_EQ(user->getContentSize(), Size(16, 24));
    user->release();
}

TEST_F(AtlasTest, ASpriteShowsARotatedTrimmedFrameInsideItsOriginalBox)
{
    AtlasFrames atlas;
    ASSERT_TRUE(SpriteFrameCache::readAtlas("atlas/effects.plist", atlas));
    eng::Sprite* s = eng::Sprite::createWithSpriteFrame(atlas.find("hill_red0001.png"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(16, 24));
    EXPECT_TRUE(s->isTextureRectRotated());
    eng::Quad q;
    // With the identity transform the corners come out in the sprite's own space, y counted from
    // the bottom. The offset runs from centre to centre: left is (16 - 12) / 2 - 1 = 1 and bottom
    // is (24 - 20) / 2 - 1 = 1. The opposite corner is 1 + 12 = 13 and 1 + 20 = 21, which leaves 3
    // at the top.
    s->fillQuad(eng::AffineTransform::IDENTITY, q);
    // The 12x20 kept part sits 1 from the left and 3 from the top of the 16x24 box.
    EXPECT_FLOAT_EQ(q.positions[0].x, 1.f);
    EXPECT_FLOAT_EQ(q.positions[0].y, 1.f);
    EXPECT_FLOAT_EQ(q.positions[3].x, 13.f);
    EXPECT_FLOAT_EQ(q.positions[3].y, 21.f);
    // Stored turned: the region is 20 wide and 12 high at (100, 0).
    EXPECT_FLOAT_EQ(q.texCoords[0].x, 100.f / 128.f);
    EXPECT_FLOAT_EQ(q.texCoords[0].y, 0.f);
    EXPECT_FLOAT_EQ(q.texCoords[3].x, 120.f / 128.f);
    EXPECT_FLOAT_EQ(q.texCoords[3].y, 12.f / 64.f);
}

} // namespace
