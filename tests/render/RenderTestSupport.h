#pragma once
// Shared by the render tests: one off-screen GL context for the whole program, the test images painted at run
// time (no binary fixtures), and pixel checks on captured frames.

#include "engine/ImageData.h"
#include "engine/Types.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace eng
{
class GLRenderer;
class Node;
class SdlGLView;
} // namespace eng

namespace rendertest
{

// The hidden window and its renderer. Made on first use with SDL's offscreen driver, so no display is needed.
class GLSession
{
public:
    static GLSession& instance();
    // A context exists (the renderer is made again on demand after dropRenderer).
    bool available() const { return _view != nullptr; }
    const std::string& error() const { return _error; }
    eng::SdlGLView* view() const { return _view; }
    eng::GLRenderer* renderer();
    // Destroys the renderer (its textures and programs go with it); the next renderer() makes a new one.
    void dropRenderer();
    // Destroys the window and the renderer, for code that makes its own context.
    void shutDown();

private:
    GLSession();
    void open();

    eng::SdlGLView* _view = nullptr;
    std::unique_ptr<eng::GLRenderer> _renderer;
    std::string _error;
    bool _opened = false;
};

// Skips the test, with the reason, when this machine cannot make any GL context.
#define REQUIRE_GL()                                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if (!::rendertest::GLSession::instance().available())                                                \
            GTEST_SKIP() << "no GL context can be made here ("                                               \
                         << ::rendertest::GLSession::instance().error()                                      \
                         << "); the render tests need SDL2 and Mesa's software GL";                          \
    } while (0)

// The folder the test images are painted into (once per run): render/sheet.png (the atlas of
// fixtures/render/sheet.plist), render/blocks.png (the page of fixtures/render/blocks.fnt),
// render/checker.png (2x2 black and white) and render/edge.png (left half white, right half black, 16x16).
const std::string& paintedImagesDir();

// A free TrueType font found on this machine (DejaVu Sans from fonts-dejavu-core), or empty.
const std::string& findTrueTypeFont();

// Colours the painted images use.
inline const eng::Color4B kYellow{255, 255, 0, 255};
inline const eng::Color4B kMagenta{255, 0, 255, 255};
inline const eng::Color4B kCyan{0, 255, 255, 255};
inline const eng::Color4B kBlue{0, 0, 255, 255};
inline const eng::Color4B kGreen{0, 255, 0, 255};

// A pixel of a captured frame, in frame pixels with the origin at the bottom-left (as world points are).
eng::Color4B pixelAt(const eng::ImageData& image, int x, int y);

// Checks every channel but alpha within `tolerance`.
::testing::AssertionResult colorNear(const eng::ImageData& image, int x, int y, const eng::Color4B& expected,
                                     int tolerance = 6);

// A test on the test sandbox whose director has a headless view of `frame` pixels and design size `design`
// (show-all), whose files are found in tests/fixtures, the painted images and the content folder, and which
// draws through the session.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    void setGeometry(const eng::Size& frame, const eng::Size& design);
    // One frame with `root` visited, read back.
    eng::ImageData draw(eng::Node* root);
    eng::GLRenderer* renderer() { return GLSession::instance().renderer(); }

    testsupport::Sandbox sandbox;
};

} // namespace rendertest
