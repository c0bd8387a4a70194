#pragma once
// The sandbox with a resource root of its own for texture, sprite and atlas tests: images are written there
// as PNG at run time (nothing binary is kept in the repository) and textures keep only their sizes.

#include "engine/FileUtils.h"
#include "engine/Texture2D.h"
#include "engine/Types.h"

#include "support/Sandbox.h"

#include <string>

namespace enginetest
{

class ImageSandbox
{
public:
    ImageSandbox()
    {
        sandbox.resources(sandbox.scratch.dir());
        eng::Texture2D::setDecodePixels(false);
    }

    // A PNG of one colour below the resource root; returns the relative name.
    std::string png(const std::string& name, int width, int height, eng::Color4B fill = eng::Color4B::WHITE)
    {
        return sandbox.png(name, width, height, fill);
    }
    std::string text(const std::string& name, const std::string& content)
    {
        return sandbox.write(name, content);
    }
    std::string full(const std::string& name) const { return (sandbox.scratch.path() / name).string(); }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& dir = sandbox.scratch;
};

} // namespace enginetest
