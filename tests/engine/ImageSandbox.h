#pragma once
// A resource root of its own for texture, sprite and atlas tests: images are written there as PNG at run time
// (nothing binary is kept in the repository), and the caches start and end empty.

#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "engine/Types.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace enginetest
{

class ImageSandbox
{
public:
    ImageSandbox()
    {
        eng::FileUtils::getInstance()->resetForTests();
        eng::FileUtils::getInstance()->setResourceRoot(dir.dir());
        resetCaches();
    }
    ~ImageSandbox()
    {
        resetCaches();
        eng::FileUtils::getInstance()->resetForTests();
    }

    // A PNG of one colour below the resource root; returns the relative name.
    std::string png(const std::string& name, int width, int height, eng::Color4B fill = eng::Color4B::WHITE)
    {
        eng::ImageData image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < image.pixels.size(); i += 4)
        {
            image.pixels[i] = fill.r;
            image.pixels[i + 1] = fill.g;
            image.pixels[i + 2] = fill.b;
            image.pixels[i + 3] = fill.a;
        }
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(eng::encodePng(image, bytes));
        text(name, std::string(bytes.begin(), bytes.end()));
        return name;
    }
    std::string text(const std::string& name, const std::string& content)
    {
        testsupport::writeFile(dir.path() / name, content);
        return name;
    }
    std::string full(const std::string& name) const { return (dir.path() / name).string(); }

    testsupport::TempDir dir;

private:
    static void resetCaches()
    {
        eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
        eng::PoolManager::drain();
        eng::TextureCache::getInstance()->reset();
        eng::Texture2D::setDecodePixels(false);
    }
};

} // namespace enginetest
