/*
 * Gives the render tests a hidden GL context, painted test images and ways to read pixels back. A
 * single GLSession owns the SDL view and the renderer; the renderer depends on the view's context,
 * so it is created after the view and destroyed before it. RenderTest sets up resources and a
 * headless view for the layout size, then draws a node tree into an image through the shared
 * renderer. Image files and the font search are done once per run and kept.
 */
#include "RenderTestSupport.h"

#include "support/TestSupport.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/InputInjector.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Texture2D.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/SdlGLView.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace rendertest
{

namespace fs = std::filesystem;

GLSession& GLSession::instance()
{
    static GLSession session;
    if (!session._opened) session.open();
    return session;
}

GLSession::GLSession() = default;

void GLSession::open()
{
    // Set before anything can fail, so a failed attempt is not repeated; later callers get a null
    // renderer and the stored error.
    _opened = true;
    // Never a visible window, display or not: the software GL of SDL's offscreen driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    eng::Texture2D::setDecodePixels(true);
    eng::SdlGLView::Options options;
    options.title = "render tests";
    options.windowSize = eng::Size(400.f, 240.f);
    options.hidden = true;
    options.vsync = false;
    _view = eng::SdlGLView::create(options, &_error);
    if (!_view) return;
    _renderer = eng::GLRenderer::create(&_error);
    if (!_renderer)
    {
        // Without the view, renderer() does not try to create a renderer again, so a failed
        // opening stays failed.
        delete _view;
        _view = nullptr;
    }
}

// Builds a new renderer if dropRenderer() removed the last one. The context is made current first
// because creating a renderer needs it; the result is null if there is no view or creation fails.
eng::GLRenderer* GLSession::renderer()
{
    if (!_renderer && _view)
    {
        _view->makeCurrent();
        _renderer = eng::GLRenderer::create(&_error);
    }
    return _renderer.get();
}

void GLSession::dropRenderer()
{
    // The renderer's GL objects have to be released in the context they were made in.
    if (_view) _view->makeCurrent();
    _renderer.reset();
}

void GLSession::shutDown()
{
    // The renderer goes while its context still exists. A second call finds both pointers null and
    // changes nothing.
    dropRenderer();
    delete _view;
    _view = nullptr;
    _opened = true; // not again in this run
}

namespace
{

using PixelFn = std::function<eng::Color4B(int x, int y)>;

// Asks fn for the colour of each pixel, with y = 0 as the top row, and writes the result as a PNG.
// ASSERT_TRUE needs a function returning void; if encoding fails, it returns before any file is
// written.
void paint(const fs::path& file, int w, int h, const PixelFn& fn)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const eng::Color4B c = fn(x, y);
            // Four bytes per pixel, row after row: in an image 16 wide, pixel (2, 1) starts at
            // byte (16 + 2) * 4 = 72.
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    std::vector<unsigned char> png;
    ASSERT_TRUE(eng::encodePng(w, h, rgba.data(), png));
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file, std::string(png.begin(), png.end()));
}

bool inside(int x, int y, int x0, int y0, int w, int h)
{
    // The right and bottom edges are excluded, so x0 = 36 with w = 8 covers 36 to 43.
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
}

// The displayed image of "quads.png": 16 x 8, one colour per quadrant.
eng::Color4B quadrant(int x, int y)
{
    const bool left = x < 8, top = y < 4;
    if (top) return left ? kYellow : kMagenta;
    return left ? kCyan : kBlue;
}

void paintAll(const fs::path& dir)
{
    const eng::Color4B clear(0, 0, 0, 0);
    paint(dir / "render/sheet.png", 64, 64,
          [&](int x, int y)
          {
              if (inside(x, y, 0, 0, 16, 16)) return eng::Color4B(255, 0, 0, 255);
              if (inside(x, y, 18, 0, 16, 16)) return eng::Color4B::WHITE;
              if (inside(x, y, 36, 0, 8, 16))
              {
                  // Stored turned 90 degrees clockwise: region pixel (rx, ry) holds image pixel (ry, 7 - rx).
                  const int rx = x - 36, ry = y;
                  // Region pixel (7, 0) reads image pixel (0, 0) and is yellow, while (0, 0) reads
                  // (0, 7) and is cyan: the image's top left corner is stored at the top right.
                  return quadrant(ry, 7 - rx);
              }
              if (inside(x, y, 0, 20, 8, 8)) return kGreen;
              return clear;
          });
    // Two white blocks of 10 by 14, in columns 1 to 10 and 13 to 22, with clear pixels around them
    // and a gap two pixels wide between.
    paint(dir / "render/blocks.png", 32, 16,
          [&](int x, int y) {
              return (inside(x, y, 1, 1, 10, 14) || inside(x, y, 13, 1, 10, 14)) ? eng::Color4B::WHITE
                                                                                 : clear;
          });
    paint(dir / "render/checker.png", 2, 2,
          [](int x, int y) { return ((x + y) % 2 == 0) ? eng::Color4B::WHITE : eng::Color4B::BLACK; });
    paint(dir / "render/edge.png", 16, 16,
          [](int x, int y) { return x < 8 ? eng::Color4B::WHITE : eng::Color4B::BLACK; });
}

// The environment variable wins if its file exists; otherwise the system font directories are
// searched. An empty result means no font was found.
std::string searchTrueTypeFont()
{
    if (const char* env = std::getenv("TD_TEST_TTF"); env && fs::exists(env)) return env;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"})
    {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        // The error_code forms end the search of this root on a failure instead of throwing.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "DejaVuSans.ttf") return it->path().string();
    }
    return {};
}

} // namespace

const std::string& paintedImagesDir()
{
    // Declared before path because its initialiser paints into this directory. Being static, the
    // directory and its files last until the program ends.
    static testsupport::TempDir dir;
    static const std::string path = []
    {
        paintAll(dir.path());
        return dir.path().string();
    }();
    return path;
}

const std::string& findTrueTypeFont()
{
    // An empty result is kept as well, so the directories are walked only once.
    static const std::string found = searchTrueTypeFont();
    return found;
}

eng::Color4B pixelAt(const eng::ImageData& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return eng::Color4B(0, 0, 0, 0);
    // Callers count y from the bottom while rows are stored from the top: in an image 240 high, y
    // = 0 reads row 239.
    const size_t row = static_cast<size_t>(image.height - 1 - y);
    const unsigned char* p = &image.pixels[(row * image.width + x) * 4];
    return eng::Color4B(p[0], p[1], p[2], p[3]);
}

::testing::AssertionResult colorNear(const eng::ImageData& image, int x, int y, const eng::Color4B& expected,
                                     int tolerance)
{
    const eng::Color4B got = pixelAt(image, x, y);
    // The channels are compared as int, so a difference may be negative before abs. The tolerance
    // itself still passes, and alpha is not compared.
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(got.r, expected.r) && near(got.g, expected.g) && near(got.b, expected.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << int(got.r) << ", " << int(got.g) << ", "
           << int(got.b) << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
           << int(expected.b) << ") within " << tolerance;
}

void RenderTest::SetUp()
{
    REQUIRE_GL();
    // The renderer uploads decoded pixels (the sandbox puts the switch back afterwards).
    eng::Texture2D::setDecodePixels(true);
    sandbox.resources(TD_FIXTURES_DIR, {paintedImagesDir(), TD_CONTENT_DIR});
    setGeometry(eng::Size(320.f, 240.f), eng::Size(320.f, 240.f));
    ASSERT_NE(renderer(), nullptr) << GLSession::instance().error();
    renderer()->setView(nullptr);
}

void RenderTest::TearDown() {}

// This view only supplies sizes to the director; the GL context stays with the session's own view.
// ShowAll keeps the proportions, so equal frame and design sizes give a scale of 1.
void RenderTest::setGeometry(const eng::Size& frame, const eng::Size& design)
{
    eng::GLView* view = eng::GLView::createHeadless(frame, "render test");
    view->setDesignResolutionSize(design.width, design.height, eng::ResolutionPolicy::ShowAll);
    eng::Director::getInstance()->setOpenGLView(view);
}

eng::ImageData RenderTest::draw(eng::Node* root)
{
    eng::ImageData image;
    GLSession::instance().view()->makeCurrent();
    const bool ok = renderer()->renderToImage(
        [root](eng::Renderer* r) { root->visit(r, eng::AffineTransform::IDENTITY, 0); }, image);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still receives the image.
    EXPECT_TRUE(ok);
    return image;
}

} // namespace rendertest
