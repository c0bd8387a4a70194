/*
 * Checks that atlas frames are registered under "atlas name::frame name" keys, serve as a source
 * of sprites, and release their textures when unloaded. load_plist() takes a path and an optional
 * name: the path identifies the atlas for the loaded check, the texture lookup and reserved
 * unloading, while the name prefixes the frame keys and is what unload_plist() takes. The manager
 * and the engine caches are shared by the tests, so TearDown unloads the atlases, drains the pool
 * and resets the caches, in that order.
 */
#include "ml/ImageManager.h"

#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

void writePng(const std::filesystem::path& path, int width, int height)
{
    // Four bytes per pixel, all 255, give an opaque white image. Casting the width first makes the
    // whole product a size_t instead of an int.
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 255);
    std::vector<unsigned char> png;
    // A failed ASSERT leaves this function alone, so SetUp would still go on to its next step.
    ASSERT_TRUE(eng::encodePng(width, height, rgba.data(), png));
    testsupport::writeFile(path, std::string(png.begin(), png.end()));
}

// Atlas files from the fixtures; their images are made in a temporary root searched first.
class ImageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writePng(_root.path() / "images/ui.png", 64, 32);
        writePng(_root.path() / "images/fx.png", 32, 16);
        writePng(_root.path() / "images/plain.png", 8, 4);
        eng::FileUtils* files = eng::FileUtils::getInstance();
        files->setResourceRoot(_root.dir());
        // The empty entry comes first, so the images are found in the temporary root; the plists
        // come from the fixtures' text folder.
        files->setSearchPaths({"", std::string(TD_FIXTURES_DIR) + "/text/"});
        images = ImageManager::shared();
    }

    void TearDown() override
    {
        // The list covers both ways fx is loaded, since without a name the path itself is the
        // prefix. A test rarely loads them all, so unload_plist() must accept a name that is not
        // registered.
        for (const char* name : {"ui", "images/fx.plist", "fx"})
            images->unload_plist(name);
        eng::PoolManager::drain();
        eng::TextureCache::getInstance()->reset();
        eng::FileUtils::getInstance()->resetForTests();
    }

    ImageManager* images = nullptr;

private:
    testsupport::TempDir _root;
};

TEST_F(ImageManagerTest, FramesAreRegisteredUnderAtlasNameAndFrameName)
{
    // The shared manager and the global cache may already hold frames, so the test compares
    // against the counts at its start.
    const size_t before = images->getFrameCount();
    const size_t globalBefore = eng::SpriteFrameCache::getInstance()->getSpriteFrameCount();
    images->load_plist("images/ui.plist", "ui");
    images->load_plist("images/fx.plist");

    EXPECT_EQ(images->getFrameCount(), before + 4);
    EXPECT_NE(images->spriteFrame("ui::ok.png"), nullptr);
    EXPECT_NE(images->spriteFrame("ui::icons/star.png"), nullptr);
    EXPECT_NE(images->spriteFrame("images/fx.plist::boom_02.png"), nullptr);
    EXPECT_EQ(images->spriteFrame("ok.png"), nullptr);
    EXPECT_EQ(images->spriteFrame("fx::boom_02.png"), nullptr);
    // Read privately: the engine's global frame cache learns nothing.
    EXPECT_EQ(eng::SpriteFrameCache::getInstance()->getSpriteFrameCount(), globalBefore);

    eng::SpriteFrame* ok = images->spriteFrame("ui::ok.png");
    EXPECT_EQ(ok->getOriginalSize(), eng::Size(32.f, 24.f));
    // The frame was trimmed when packed: 30 x 20 pixels are stored, while the original size stays
    // 32 x 24.
    EXPECT_EQ(ok->getRect().size, eng::Size(30.f, 20.f));
}

TEST_F(ImageManagerTest, AtlasIsRecordedWithItsTexture)
{
    images->load_plist("images/ui.plist", "ui");
    images->load_plist("images/fx.plist", "fx");

    eng::Texture2D* ui = images->textureForPLIST("images/ui.plist");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui, images->spriteFrame("ui::ok.png")->getTexture());
    EXPECT_EQ(ui, images->spriteFrame("ui::icons/star.png")->getTexture());
    // addImage() returns the cached texture for a known path, so equal pointers show that the
    // atlas uses the cache's texture and not a second one.
    EXPECT_EQ(ui, eng::TextureCache::getInstance()->addImage("images/ui.png"));
    EXPECT_EQ(ui->getPixelsWide(), 64);
    EXPECT_NE(images->textureForPLIST("images/fx.plist"), ui);

    eng::LogCapture log;
    EXPECT_EQ(images->textureForPLIST("images/none.plist"), nullptr);
    EXPECT_TRUE(log.contains("texture for plist[images/none.plist] not found"));
}

TEST_F(ImageManagerTest, LoadingARegisteredAtlasAgainDoesNothing)
{
    images->load_plist("images/ui.plist", "ui");
    eng::SpriteFrame* first = images->spriteFrame("ui::ok.png");
    const size_t count = images->getFrameCount();
    images->load_plist("images/ui.plist", "ui");
    // The atlas is recognised by its path, so the new name is ignored and no "other::" keys
    // appear.
    images->load_plist("images/ui.plist", "other");
    EXPECT_EQ(images->getFrameCount(), count);
    EXPECT_EQ(images->spriteFrame("ui::ok.png"), first);
    EXPECT_EQ(images->spriteFrame("other::ok.png"), nullptr);
}

TEST_F(ImageManagerTest, AFrameKeyRegisteredTwiceIsFatal)
{
    images->load_plist("images/ui.plist", "ui");
    // The path is new, so the check for a loaded atlas does not stop it; the clash comes when a
    // frame key under "ui::" is already taken.
    EXPECT_FATAL(images->load_plist("images/ui_copy.plist", "ui"), "0");
}

TEST_F(ImageManagerTest, MissingAtlasRegistersNothing)
{
    const size_t count = images->getFrameCount();
    eng::LogCapture log;
    images->load_plist("images/none.plist", "none");
    EXPECT_EQ(images->getFrameCount(), count);
    EXPECT_FALSE(images->isPlistLoaded("images/none.plist"));
    EXPECT_TRUE(log.contains("images/none.plist"));
}

TEST_F(ImageManagerTest, UnloadReleasesTheFramesOfOneAtlas)
{
    images->load_plist("images/ui.plist", "ui");
    images->load_plist("images/fx.plist", "fx");
    IntrusivePtr<eng::SpriteFrame> kept(images->spriteFrame("ui::ok.png"));
    // Counts the registry's reference together with the one held by kept. The pool is not drained
    // before the second reading, so the difference of one is the registry's share.
    const unsigned countWithRegistry = kept->getReferenceCount();

    eng::LogCapture log;
    images->unload_plist("ui");
    EXPECT_TRUE(log.contains("unload: [ui::ok.png]"));
    EXPECT_TRUE(log.contains("unload: [ui::icons/star.png]"));
    EXPECT_EQ(images->spriteFrame("ui::ok.png"), nullptr);
    EXPECT_EQ(kept->getReferenceCount(), countWithRegistry - 1);
    EXPECT_FALSE(images->isPlistLoaded("images/ui.plist"));
    EXPECT_NE(images->spriteFrame("fx::boom_01.png"), nullptr);
    EXPECT_TRUE(images->isPlistLoaded("images/fx.plist"));

    // Registered afresh, without meeting its old keys.
    images->load_plist("images/ui.plist", "ui");
    EXPECT_NE(images->spriteFrame("ui::ok.png"), nullptr);
}

TEST_F(ImageManagerTest, ReservedAtlasesAreUnloadedTogether)
{
    images->load_plist("images/ui.plist", "ui");
    images->load_plist("images/fx.plist", "fx");
    images->addUnloadPlist("images/ui.plist");
    images->addUnloadPlist("images/fx.plist");
    EXPECT_EQ(images->getReservedPlists().size(), 2u);
    // References still waiting in the pool would keep frames or textures alive through the unload,
    // and the texture check below would fail.
    eng::PoolManager::drain(); // loaded in an earlier frame

    images->unloadReservedPlists();
    EXPECT_TRUE(images->getReservedPlists().empty());
    EXPECT_EQ(images->spriteFrame("ui::ok.png"), nullptr);
    EXPECT_EQ(images->spriteFrame("fx::boom_01.png"), nullptr);
    EXPECT_FALSE(images->isPlistLoaded("images/ui.plist"));
    EXPECT_FALSE(images->isPlistLoaded("images/fx.plist"));
    // Nothing holds the atlas textures any more, so the cache let them go.
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey("images/ui.png"), nullptr);

    // The next battle loads the same atlases again.
    images->load_plist("images/ui.plist", "ui");
    EXPECT_NE(images->spriteFrame("ui::ok.png"), nullptr);
}

TEST_F(ImageManagerTest, SpriteComesFromAFrameOrAnImageFile)
{
    images->load_plist("images/ui.plist", "ui");

    IntrusivePtr<eng::Sprite> framed = ImageManager::sprite("ui::ok.png");
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getTexture(), images->textureForPLIST("images/ui.plist"));
    // The sprite takes the untrimmed 32 x 24, not the 30 x 20 stored in the atlas.
    EXPECT_EQ(framed->getContentSize(), eng::Size(32.f, 24.f));

    IntrusivePtr<eng::Sprite> plain = ImageManager::sprite("images/plain.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getContentSize(), eng::Size(8.f, 4.f));

    eng::LogCapture log;
    // The name is neither a frame key nor an existing file, so both sources fail; the log line
    // names the resource and the call then ends as fatal.
    EXPECT_FATAL(ImageManager::sprite("images/none.png"), "sprite");
    EXPECT_TRUE(log.contains("Sprite with resource [images/none.png] not created."));
}

TEST_F(ImageManagerTest, TextureIsForImageFilesOnly)
{
    images->load_plist("images/ui.plist", "ui");
    eng::Texture2D* plain = ImageManager::texture("images/plain.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain, eng::TextureCache::getInstance()->getTextureForKey("images/plain.png"));
    // texture() refuses a name that is a registered frame, so the atlas must be loaded first for
    // this condition to trigger.
    EXPECT_FATAL(ImageManager::texture("ui::ok.png"), "shared( ).spriteFrame( texture ) == nullptr");
}

} // namespace
