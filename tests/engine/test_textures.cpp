/*
 * Checks texture loading, caching and lifetime, then texture objects by themselves, and last the
 * image functions that encode, decode and convert pixels. The cache tests write images into a
 * sandbox and load them either at once or by a request that a later main loop step completes.
 * Lifetime depends on reference counts: the cache, the autorelease pool and sprites can each hold
 * a texture, so several tests drain the pool before they look at who is left. Cache, director,
 * decode switch, release hook and file utilities are shared between tests, which is why some tests
 * put a setting back before they end.
 */
#include "ImageSandbox.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/ImageData.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include "support/TestSupport.h"

#include <string>
#include <vector>

using eng::Texture2D;
using eng::TextureCache;

namespace
{

// The tests compare exact texture counts, so each one needs a cache that starts out empty.
class TextureCacheTest : public ::testing::Test
{
protected:
    TextureCache* cache() { return TextureCache::getInstance(); }
    // Runs one pass of the director's main loop, which is what delivers finished asynchronous
    // requests.
    void step() { eng::Director::getInstance()->mainLoopStep(1.f / 60.f); }

    enginetest::ImageSandbox box;
};

// --- sizes and loading ---

TEST_F(TextureCacheTest, SizesComeFromTheFileHeaderWithoutDecoding)
{
    struct Case
    {
        const char* file;
        int width, height;
    } cases[] = {
        {"images/square.png", 1, 1},
        {"images/bar.png", 300, 20},
        {"images/tall.png", 7, 513},
        // PNG data under a ".jpg" name: the format is sniffed from the bytes.
        {"images/maps/map1.jpg", 64, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        box.png(c.file, c.width, c.height);
        Texture2D* t = cache()->addImage(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getPixelsWide(), c.width);
        EXPECT_EQ(t->getPixelsHigh(), c.height);
        EXPECT_EQ(t->getContentSize(), eng::Size(c.width, c.height));
        EXPECT_FALSE(t->hasPixels()) << "headless loading reads the header only";
        EXPECT_TRUE(t->hasPremultipliedAlpha());
        EXPECT_EQ(t->getPath(), eng::FileUtils::getInstance()->fullPathForFilename(c.file));
    }
    // One entry for each of the four different files.
    EXPECT_EQ(cache()->getTextureCount(), 4u);
}

TEST_F(TextureCacheTest, MissingOrBrokenFilesGiveNullAndTheLogLine)
{
    box.text("images/notanimage.png", "this is text, not a picture");
    box.text("images/empty.png", "");
    for (const char* file : {"images/none.png", "images/notanimage.png", "images/empty.png", ""})
    {
        SCOPED_TRACE(file);
        // A new capture for each file, so a line logged for an earlier one can't satisfy the
        // check.
        eng::LogCapture log;
        EXPECT_EQ(cache()->addImage(file), nullptr);
        EXPECT_TRUE(log.contains(std::string("TextureCache: cannot load image [") + file + "]"));
    }
    // A failed load stores nothing, so the same name can be tried again later.
    EXPECT_EQ(cache()->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, OneTexturePerFileWithStableIdentity)
{
    box.png("images/a.png", 4, 4);
    Texture2D* first = cache()->addImage("images/a.png");
    ASSERT_NE(first, nullptr);
    // Takes away the references held by the pool, so that the count checked below is the cache's
    // own.
    eng::PoolManager::drain();
    EXPECT_EQ(cache()->addImage("images/a.png"), first);
    EXPECT_EQ(cache()->getTextureForKey("images/a.png"), first);
    // The short name and the full path lead to the same entry, so a file can't end up in the cache
    // twice under two spellings.
    EXPECT_EQ(cache()->getTextureForKey(box.full("images/a.png")), first);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "held by the cache alone";
    EXPECT_EQ(cache()->getTextureForKey("images/b.png"), nullptr);
    EXPECT_TRUE(cache()->hasTexture(first));
}

// The default applies at the moment a texture is loaded. Changing it later affects neither the
// textures already there nor a repeated request for them.
TEST_F(TextureCacheTest, DefaultPixelFormatIsStoredOnNewTexturesOnly)
{
    box.png("a.png", 2, 2);
    box.png("b.png", 2, 2);
    EXPECT_EQ(cache()->getDefaultPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    Texture2D* a = cache()->addImage("a.png");
    cache()->setDefaultPixelFormat(Texture2D::PixelFormat::RGBA4444);
    Texture2D* b = cache()->addImage("b.png");
    // Puts the shared default back, and also sets up the last check: b keeps RGBA4444 when it is
    // requested again under another default.
    cache()->setDefaultPixelFormat(Texture2D::PixelFormat::RGBA8888);
    EXPECT_EQ(a->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    EXPECT_EQ(b->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
    EXPECT_EQ(cache()->addImage("b.png")->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
}

TEST_F(TextureCacheTest, DecodingOnRequestKeepsPremultipliedPixels)
{
    box.png("half.png", 2, 1, eng::Color4B(255, 100, 0, 128));
    // A static switch that holds for later loads; without it the texture would have a size but no
    // pixels.
    Texture2D::setDecodePixels(true);
    Texture2D* t = cache()->addImage("half.png");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->hasPixels());
    ASSERT_EQ(t->getPixels().size(), 2u * 1u * 4u);
    EXPECT_EQ(t->getPixels()[0], 128); // 255 * 128 / 255
    EXPECT_EQ(t->getPixels()[1], 50);  // 100 * 128 / 255, rounded
    EXPECT_EQ(t->getPixels()[2], 0);
    EXPECT_EQ(t->getPixels()[3], 128);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    // Frees the pixel memory only; the texture itself and its size stay usable.
    t->releasePixels();
    EXPECT_FALSE(t->hasPixels());
    EXPECT_EQ(t->getPixelsWide(), 2) << "the size outlives the pixels";
}

// --- asynchronous loading ---

TEST_F(TextureCacheTest, AsyncCompletesOnALaterStepInRequestOrder)
{
    box.png("one.png", 3, 3);
    box.png("two.png", 5, 5);
    std::vector<std::pair<std::string, Texture2D*>> arrived;
    // The callback writes to a local of the test, so it has to be delivered or cancelled before
    // the test returns.
    cache()->addImageAsync("one.png", [&](Texture2D* t) { arrived.emplace_back("one", t); });
    cache()->addImageAsync("two.png", [&](Texture2D* t) { arrived.emplace_back("two", t); });
    EXPECT_TRUE(arrived.empty()) << "never completes inside the request";
    EXPECT_EQ(cache()->getPendingAsyncCount(), 2u);
    // The request alone doesn't put anything in the cache; that happens on the step that completes
    // it.
    EXPECT_EQ(cache()->getTextureForKey("one.png"), nullptr);

    step();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].first, "one");
    EXPECT_EQ(arrived[1].first, "two");
    EXPECT_EQ(arrived[0].second, cache()->getTextureForKey("one.png"));
    ASSERT_NE(arrived[1].second, nullptr);
    EXPECT_EQ(arrived[1].second->getPixelsWide(), 5);
    EXPECT_EQ(cache()->getPendingAsyncCount(), 0u);
}

// A cached image could be answered immediately, but the callback still waits for the step. Callers
// can therefore rely on it never running inside addImageAsync.
TEST_F(TextureCacheTest, AsyncOfACachedTextureStillWaitsForTheNextStep)
{
    box.png("c.png", 2, 2);
    Texture2D* cached = cache()->addImage("c.png");
    Texture2D* got = nullptr;
    int calls = 0;
    cache()->addImageAsync("c.png", [&](Texture2D* t) { got = t, ++calls; });
    EXPECT_EQ(calls, 0);
    step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, cached);
    step();
    EXPECT_EQ(calls, 1) << "a completion runs once";
}

// Requests made while completions are being delivered belong to the next step. Otherwise a chain
// of requests, each made by the one before, would all run within a single step.
TEST_F(TextureCacheTest, ARequestMadeByACompletionWaitsOneMoreStep)
{
    box.png("1.png", 1, 1);
    box.png("2.png", 2, 2);
    std::vector<int> order;
    cache()->addImageAsync("1.png",
                           [&](Texture2D*)
                           {
                               order.push_back(1);
                               cache()->addImageAsync("2.png", [&](Texture2D*) { order.push_back(2); });
                           });
    step();
    EXPECT_EQ(order, std::vector<int>{1});
    step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(TextureCacheTest, AsyncOfAMissingFileAnswersNullWithTheLogLine)
{
    bool called = false;
    // Starts as a non-null value, so a null afterwards must have been written by the callback. It
    // is only compared, never dereferenced.
    Texture2D* got = reinterpret_cast<Texture2D*>(1);
    cache()->addImageAsync("gone.png", [&](Texture2D* t) { called = true, got = t; });
    // Opened after the request and before the step, because the load and its log line happen
    // during the step.
    eng::LogCapture log;
    step();
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(log.contains("TextureCache: cannot load image [gone.png]"));
}

TEST_F(TextureCacheTest, UnbindCancelsPendingRequestsForThatFileOnly)
{
    box.png("keep.png", 1, 1);
    box.png("drop.png", 1, 1);
    std::vector<std::string> arrived;
    cache()->addImageAsync("drop.png", [&](Texture2D*) { arrived.push_back("drop"); });
    cache()->addImageAsync("keep.png", [&](Texture2D*) { arrived.push_back("keep"); });
    cache()->addImageAsync("drop.png", [&](Texture2D*) { arrived.push_back("drop again"); });
    // Removes both requests for drop.png, the one before and the one after keep.png, which leaves
    // a pending count of 1.
    cache()->unbindImageAsync("drop.png");
    EXPECT_EQ(cache()->getPendingAsyncCount(), 1u);
    step();
    EXPECT_EQ(arrived, std::vector<std::string>{"keep"});
    EXPECT_EQ(cache()->getTextureForKey("drop.png"), nullptr) << "a cancelled file is not loaded";

    // Dropping and making the request again (the loader's retry) delivers once.
    cache()->addImageAsync("drop.png", [&](Texture2D*) { arrived.push_back("retry"); });
    // Cancels the first retry, and the next line asks again. Both callbacks add the same word, so
    // a cancelled request that was still delivered would show as a second "retry".
    cache()->unbindImageAsync("drop.png");
    cache()->addImageAsync("drop.png", [&](Texture2D*) { arrived.push_back("retry"); });
    step();
    EXPECT_EQ(arrived, (std::vector<std::string>{"keep", "retry"}));
}

// The cancellation arrives while the step is already delivering. The cache has to look at its
// pending requests again after each callback, since working through a list fixed at the start
// would still deliver b.
TEST_F(TextureCacheTest, ACompletionCanCancelALaterRequestOfTheSameStep)
{
    box.png("a.png", 1, 1);
    box.png("b.png", 1, 1);
    std::vector<std::string> arrived;
    cache()->addImageAsync("a.png",
                           [&](Texture2D*)
                           {
                               arrived.push_back("a");
                               cache()->unbindImageAsync("b.png");
                           });
    cache()->addImageAsync("b.png", [&](Texture2D*) { arrived.push_back("b"); });
    step();
    // A second step shows that b was dropped and not just postponed.
    step();
    EXPECT_EQ(arrived, std::vector<std::string>{"a"});
}

// --- removal ---

TEST_F(TextureCacheTest, RemoveUnusedDropsTexturesHeldByTheCacheAlone)
{
    box.png("held.png", 2, 2);
    box.png("loose.png", 2, 2);
    eng::Sprite* sprite = eng::Sprite::create("held.png");
    ASSERT_NE(sprite, nullptr);
    // Carries the sprite over the drain below, and with it the sprite's reference to its texture.
    sprite->retain();
    Texture2D* held = sprite->getTexture();
    cache()->addImage("loose.png");
    // Until the drain the pool still holds loose.png, which would make it look used and keep it in
    // the cache.
    eng::PoolManager::drain();

    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureForKey("held.png"), held);
    EXPECT_EQ(cache()->getTextureForKey("loose.png"), nullptr);
    EXPECT_EQ(cache()->getTextureCount(), 1u);

    // The last reference to the sprite: destroying it releases the texture, which then belongs to
    // the cache alone and goes with the next call.
    sprite->release();
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, RemoveTextureAndRemoveAllLeaveHoldersWithAValidTexture)
{
    box.png("a.png", 3, 2);
    box.png("b.png", 2, 2);
    Texture2D* a = cache()->addImage("a.png");
    // The test's own reference, released at the end. Removing a texture from the cache gives up
    // the cache's reference only, so a holder can go on using it.
    a->retain();
    cache()->addImage("b.png");
    cache()->removeTexture(a);
    EXPECT_FALSE(cache()->hasTexture(a));
    EXPECT_EQ(a->getPixelsWide(), 3);
    // The name is free after the removal, so this creates a second texture for the same file while
    // the old one still exists. With b.png the cache then holds two.
    EXPECT_NE(cache()->addImage("a.png"), nullptr) << "loads again";
    EXPECT_EQ(cache()->getTextureCount(), 2u);
    cache()->removeTextureForKey("b.png");
    EXPECT_EQ(cache()->getTextureForKey("b.png"), nullptr);
    cache()->removeAllTextures();
    EXPECT_EQ(cache()->getTextureCount(), 0u);
    a->release();
}

// --- texture objects ---

TEST(Texture2D, WhiteTextureIsTwoByTwoWhiteAndOutlivesTheCache)
{
    Texture2D* white = Texture2D::getWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white, Texture2D::getWhiteTexture());
    EXPECT_TRUE(white->isWhiteTexture());
    EXPECT_EQ(white->getContentSize(), eng::Size(2, 2));
    ASSERT_EQ(white->getPixels().size(), 16u);
    for (unsigned char c : white->getPixels())
        EXPECT_EQ(c, 255);
    TextureCache::getInstance()->removeAllTextures();
    TextureCache::getInstance()->removeUnusedTextures();
    EXPECT_EQ(white->getPixelsWide(), 2);
}

TEST(Texture2D, TexParametersAndTheRepeatNearestHelper)
{
    Texture2D* t = Texture2D::createEmpty(8, 8);
    ASSERT_NE(t, nullptr);
    const Texture2D::TexParams defaults;
    EXPECT_EQ(t->getTexParameters(), defaults);
    EXPECT_EQ(defaults.minFilter, Texture2D::Filter::Linear);
    EXPECT_EQ(defaults.wrapS, Texture2D::Wrap::ClampToEdge);
    // The version goes up when the parameters change and stays put when a call sets the values
    // already in place, so comparing it is enough to detect a change.
    unsigned int version = t->getParamsVersion();

    t->setRepeatNearestTexParameters();
    const Texture2D::TexParams repeat{Texture2D::Filter::Nearest, Texture2D::Filter::Nearest,
                                      Texture2D::Wrap::Repeat, Texture2D::Wrap::Repeat};
    EXPECT_EQ(t->getTexParameters(), repeat);
    EXPECT_GT(t->getParamsVersion(), version);
    version = t->getParamsVersion();
    t->setRepeatNearestTexParameters();
    EXPECT_EQ(t->getParamsVersion(), version) << "no change, no new version";

    // Changes the filters and leaves the wrap mode from the earlier call alone.
    t->setAntiAliasTexParameters();
    EXPECT_EQ(t->getTexParameters().magFilter, Texture2D::Filter::Linear);
    EXPECT_EQ(t->getTexParameters().wrapT, Texture2D::Wrap::Repeat) << "wrapping kept";
    // There is no fixture here, so the test itself drains the pool to free the texture it made.
    eng::PoolManager::drain();
}

// A 2x2 image needs 2 * 2 * 4 = 16 bytes, so 15 are refused, as are a zero width and a negative
// one. Such input gives null instead of a texture with a wrong size.
TEST(Texture2D, MadeFromPixelsChecksTheBufferAndKeepsTheFlag)
{
    EXPECT_EQ(Texture2D::createWithPixels(2, 2, std::vector<unsigned char>(15), true), nullptr);
    EXPECT_EQ(Texture2D::createWithPixels(0, 2, {}, true), nullptr);
    EXPECT_EQ(Texture2D::createEmpty(-1, 4), nullptr);
    Texture2D* straight = Texture2D::createWithPixels(1, 1, {10, 20, 30, 40}, false);
    ASSERT_NE(straight, nullptr);
    EXPECT_FALSE(straight->hasPremultipliedAlpha());
    EXPECT_TRUE(straight->getPath().empty());
    eng::PoolManager::drain();
}

TEST(Texture2D, ReleaseHookSeesEveryDyingTexture)
{
    std::vector<uint64_t> released;
    Texture2D::setReleaseHook([&](Texture2D* t) { released.push_back(t->getBackendHandle()); });
    Texture2D* t = Texture2D::createEmpty(4, 4);
    // A recognisable value that shows the hook can still read the texture's data while it is being
    // destroyed.
    t->setBackendHandle(77);
    // The pool held the only reference, so this destroys the texture and calls the hook.
    eng::PoolManager::drain();
    // The hook refers to the local vector, so it has to be removed before the test returns.
    Texture2D::setReleaseHook(nullptr);
    EXPECT_EQ(released, std::vector<uint64_t>{77});
}

// --- image data ---

TEST(ImageData, PngRoundTripAndHeaderInfo)
{
    eng::ImageData image;
    image.width = 3;
    image.height = 2;
    // Six pixels with red values 0, 40, up to 200, all different, so a swapped row or column would
    // show after decoding.
    for (int i = 0; i < 6; ++i)
        image.pixels.insert(image.pixels.end(), {static_cast<unsigned char>(i * 40), 7, 200, 255});
    std::vector<unsigned char> png;
    ASSERT_TRUE(eng::encodePng(image, png));
    // A PNG file starts with the byte 0x89 and then the letters "PNG", so the P is at index 1.
    EXPECT_EQ(png[1], 'P');

    eng::ImageInfo info;
    ASSERT_TRUE(eng::readImageInfo(png.data(), png.size(), info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);

    eng::ImageData back;
    ASSERT_TRUE(eng::decodeImage(png.data(), png.size(), back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, image.pixels);
}

// Both functions report failure by their return value, and a refused input leaves the output image
// empty. A null pointer with size 0 must be handled too.
TEST(ImageData, GarbageIsRefusedWithAReason)
{
    const std::string junk = "GIF? no. PNG? no.";
    eng::ImageInfo info;
    EXPECT_FALSE(eng::readImageInfo(reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), info));
    EXPECT_FALSE(eng::lastImageError().empty());
    eng::ImageData out;
    EXPECT_FALSE(eng::decodeImage(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
}

// A pixel with alpha 0 loses its colour completely and one with alpha 255 stays as it is. Flipping
// then exchanges the two rows, so the opaque pixel comes first in the packing checks.
TEST(ImageData, PremultiplyFlipAndSixteenBitPacking)
{
    eng::ImageData image;
    image.width = 1;
    image.height = 2;
    image.pixels = {255, 255, 255, 0, /* row 2 */ 255, 128, 16, 255};
    eng::premultiplyAlpha(image);
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{0, 0, 0, 0, 255, 128, 16, 255}));
    eng::flipRows(image);
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{255, 128, 16, 255, 0, 0, 0, 0}));

    // The opaque pixel 255, 128, 16, 255 becomes the four-bit values F, 8, 1, F with red in the
    // highest bits, which reads 0xF81F.
    const std::vector<uint16_t> rgba4444 = eng::packRGBA4444(image);
    EXPECT_EQ(rgba4444, (std::vector<uint16_t>{0xF81F, 0x0000}));
    // Red and blue get 5 bits and green gets 6: 255 becomes 31, 128 becomes 32 and 16 becomes 2.
    // Alpha is dropped.
    const std::vector<uint16_t> rgb565 = eng::packRGB565(image);
    EXPECT_EQ(rgb565, (std::vector<uint16_t>{static_cast<uint16_t>((31 << 11) | (32 << 5) | 2), 0}));
}

TEST(ImageData, WritesPngFilesIntoTheWritableDirectory)
{
    testsupport::TempDir dir;
    eng::FileUtils::getInstance()->setWritablePath(dir.dir());
    const unsigned char pixel[4] = {1, 2, 3, 255};
    // The name is relative, and the file has to land in the writable directory set above, where
    // the next line reads it.
    ASSERT_TRUE(eng::writePngFile("shot.png", 1, 1, pixel));
    const std::string bytes = testsupport::readFile(dir.path() / "shot.png");
    eng::ImageData back;
    ASSERT_TRUE(eng::decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), back));
    EXPECT_EQ(back.pixels, (std::vector<unsigned char>{1, 2, 3, 255}));

    eng::LogCapture log;
    // Claims 4x4 pixels but holds none, so writing must fail, and the log has to name the file.
    eng::ImageData bad;
    bad.width = 4;
    bad.height = 4;
    EXPECT_FALSE(eng::writePngFile("bad.png", bad));
    EXPECT_TRUE(log.contains("bad.png"));
    // The file utilities are shared, and the path set at the start points into this test's
    // temporary directory, so it must not stay in force for later tests.
    eng::FileUtils::getInstance()->resetForTests();
}

} // namespace
