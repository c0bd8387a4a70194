// Progress timers, clipping, shaders and the blur through the GL renderer.

#include "RenderTestSupport.h"
#include "TestNodes.h"

#include "engine/Diagnostics.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/render/GLRenderer.h"

#include <cstdlib>

#include <filesystem>
#include <ostream>

using namespace eng;
using namespace rendertest;

namespace
{

// Adds nothing to RenderTest; it only gives the TEST_F cases below a suite name of their own.
class RenderEffects : public RenderTest
{
};

// One row of the table further down. The rows fill these members by position, so swapping two of
// the bools here would still compile and silently change what each case expects.
struct TimerCase
{
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    ProgressTimer::Type type;
    Vec2 midpoint;
    Vec2 rate;
    float percent;
    // Quadrants of the 64x64 timer at (160, 120): bottom-left, bottom-right, top-left, top-right drawn?
    bool bl, br, tl, tr;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TimerCase. Without it a failing case is printed as raw bytes.
void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

// RenderTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RenderTimers : public RenderTest, public ::testing::WithParamInterface<TimerCase>
{
};

// Draws one timer as the case describes and samples a pixel in each quadrant. The samples lie 20
// pixels from the centre on both axes, well away from the straight cuts at 50, 25 and 75 percent,
// so edge filtering cannot decide the result.
TEST_P(RenderTimers, ShowsThePartTheGeometrySays)
{
    const TimerCase& c = GetParam();
    ProgressTimer* timer = ProgressTimer::create(atlasSprite("white.png"));
    ASSERT_TRUE(timer);
    timer->setType(c.type);
    timer->setMidpoint(c.midpoint);
    timer->setBarChangeRate(c.rate);
    timer->setPercentage(c.percent);
    timer->setScale(4.f); // 64 x 64: 128..192 x 88..152
    timer->setPosition(160.f, 120.f);
    // The tint multiplies the white frame, so drawn parts read as kGreen and the rest shows the
    // black background.
    timer->setColor(Color3B(0, 255, 0));
    Node* root = Node::create();
    root->addChild(timer);
    ImageData image = draw(root);

    auto expect = [&](int x, int y, bool drawn, const char* where)
    { EXPECT_TRUE(colorNear(image, x, y, drawn ? kGreen : Color4B::BLACK)) << c.name << ": " << where; };
    expect(140, 100, c.bl, "bottom-left");
    expect(180, 100, c.br, "bottom-right");
    expect(140, 140, c.tl, "top-left");
    expect(180, 140, c.tr, "top-right");
}

// A midpoint of 0 on an axis pins the bar to that edge, and the rate picks the axis that shrinks:
// from the left at 50 percent, x 128..160 is drawn, so 140 is green and 180 black. Radial timers
// sweep clockwise from the top: 25 percent fills the top-right quadrant, and 75 percent leaves
// only the top-left empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTimers,
    ::testing::Values(
        TimerCase{"bar_from_left_half",
                  ProgressTimer::Type::BAR,
                  {0.f, 0.5f},
                  {1.f, 0.f},
                  50.f,
                  true,
                  false,
                  true,
                  false},
        TimerCase{"bar_upwards_half",
                  ProgressTimer::Type::BAR,
                  {0.5f, 0.f},
                  {0.f, 1.f},
                  50.f,
                  true,
                  true,
                  false,
                  false},
        TimerCase{
            "bar_full", ProgressTimer::Type::BAR, {0.f, 0.5f}, {1.f, 0.f}, 100.f, true, true, true, true},
        TimerCase{
            "bar_empty", ProgressTimer::Type::BAR, {0.f, 0.5f}, {1.f, 0.f}, 0.f, false, false, false, false},
        TimerCase{"radial_quarter",
                  ProgressTimer::Type::RADIAL,
                  {0.5f, 0.5f},
                  {1.f, 1.f},
                  25.f,
                  false,
                  false,
                  false,
                  true},
        TimerCase{"radial_three_quarters",
                  ProgressTimer::Type::RADIAL,
                  {0.5f, 0.5f},
                  {1.f, 1.f},
                  75.f,
                  true,
                  true,
                  false,
                  true}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST_F(RenderEffects, ScissorClipsInFramePixelsThroughTheLetterbox)
{
    // Frame 400 x 240 for a 320 x 240 design: show-all puts 40-pixel bars left and right.
    setGeometry(Size(400.f, 240.f), Size(320.f, 240.f));
    Node* root = Node::create();
    // The left edge of the visible area comes from the inner box and the other three from the
    // outer one, so a stack that replaced the clip box instead of intersecting it would fail.
    ClipNode* outer = ClipNode::create(Rect(100.f, 100.f, 50.f, 40.f));
    ClipNode* inner = ClipNode::create(Rect(120.f, 90.f, 100.f, 100.f));
    outer->addChild(solid(Vec2(40.f, 40.f), Size(60.f, 60.f), Color3B(0, 0, 255))); // wholly outside
    outer->addChild(inner);
    inner->addChild(solid(Vec2(160.f, 120.f), Size(320.f, 240.f), Color3B(255, 255, 255)));
    root->addChild(outer);
    // After the clip boxes are popped, drawing is unclipped again.
    root->addChild(solid(Vec2(300.f, 20.f), Size(20.f, 20.f), Color3B(0, 255, 0)));

    ImageData image = draw(root);
    ASSERT_EQ(image.width, 400);
    // The overlap of both boxes, (120..150) x (100..140) in points, is (160..190) x (100..140) in pixels.
    EXPECT_TRUE(colorNear(image, 160, 100, Color4B::WHITE));
    // Clip edges are half-open: 189 and 139 are the last pixels inside, 190 and 140 the first
    // outside.
    EXPECT_TRUE(colorNear(image, 189, 139, Color4B::WHITE));
    EXPECT_TRUE(colorNear(image, 159, 120, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 190, 120, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 175, 99, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 175, 140, Color4B::BLACK));
    // The centre of the blue square: point (40, 40) moved right by the 40-pixel bar.
    EXPECT_TRUE(colorNear(image, 80, 40, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 340, 20, kGreen));
    // The bars stay black even under a full-design quad.
    EXPECT_TRUE(colorNear(image, 20, 120, Color4B::BLACK));
}

TEST_F(RenderEffects, FrameworkScissorLayerClipsItsContainer)
{
    Node* root = Node::create();
    ClipLayer* layer = ClipLayer::create();
    layer->setScissorRect(Rect(100.f, 60.f, 80.f, 40.f));
    layer->setScissorEnabled(true);
    layer->addChild(solid(Vec2(140.f, 80.f), Size(200.f, 200.f), Color3B(255, 255, 0)));
    // Lies outside the scissor box, so it can only show if this child escapes the clipping.
    layer->addChildNotScissor(solid(Vec2(20.f, 220.f), Size(20.f, 20.f), Color3B(0, 0, 255)));
    root->addChild(layer);
    ImageData image = draw(root);
    // The box covers 100..180 x 60..100. Each sample skips the pixel next to the edge, which
    // leaves room for rounding.
    EXPECT_TRUE(colorNear(image, 101, 61, kYellow));
    EXPECT_TRUE(colorNear(image, 178, 98, kYellow));
    EXPECT_TRUE(colorNear(image, 98, 80, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 140, 101, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 20, 220, kBlue));
}

TEST_F(RenderEffects, GrayscaleShaderDrawsLuminance)
{
    Node* root = Node::create();
    Sprite* red = atlasSprite("red.png");
    Sprite* plain = atlasSprite("red.png");
    ASSERT_TRUE(red && plain);
    red->setShaderProgram(ShaderProgram::getGrayscale());
    red->setPosition(80.f, 80.f);
    red->setScale(2.f);
    plain->setPosition(160.f, 80.f);
    plain->setScale(2.f);
    root->addChild(red);
    root->addChild(plain);
    ImageData image = draw(root);
    // Pure red has a luminance weight of 0.299, and 0.299 x 255 is about 76.
    EXPECT_TRUE(colorNear(image, 80, 80, Color4B(76, 76, 76, 255), 3));
    EXPECT_TRUE(colorNear(image, 160, 80, Color4B(255, 0, 0, 255)));
    // Both sprites use the same atlas texture, so the shader is the only thing that can split the
    // batch.
    EXPECT_EQ(renderer()->getLastFrameStats().drawCalls, 2u) << "a shader change starts a new batch";
}

TEST_F(RenderEffects, CustomShadersBuildFromFilesAndBadOnesAreRefused)
{
    ShaderProgram* blur = ShaderProgram::createFromNameOrPath("shaders/bloor");
    ASSERT_TRUE(blur) << "content/shaders/bloor.vsh and .fsh must build";
    EXPECT_NE(blur->getBackendHandle(), 0u);

    // Starts after the good build, so the lines checked below come from the broken program alone.
    LogCapture capture;
    EXPECT_EQ(ShaderProgram::createFromNameOrPath("render/broken"), nullptr);
    EXPECT_TRUE(capture.contains("render/broken")) << "the log names the program";
    EXPECT_TRUE(capture.contains("does not build")) << "the log gives the compiler's reason";
}

TEST_F(RenderEffects, BlurredLayerSoftensEdgesAndKeepsItsPlace)
{
    Node* root = Node::create();
    BlurLayer* layer = BlurLayer::create();
    layer->setIsUseBlur(true);
    ASSERT_TRUE(layer->getBlurTarget());
    ASSERT_NE(layer->getBlurTarget()->getSprite()->getShaderProgram(), nullptr)
        << "shaders/bloor was not found";
    // A white square in the top-left: a flipped target would show it bottom-left.
    layer->addChild(solid(Vec2(80.f, 180.f), Size(80.f, 80.f), Color3B(255, 255, 255)));
    root->addChild(layer);

    // Each pass overwrites the image, so the checks see only the last frame, after the blur's
    // frame counter has moved past 1.
    ImageData image;
    for (int frame = 0; frame < 8; ++frame)
        image = draw(root);
    // Opt-in: the picture is written for viewing only when the variable is set and not empty.
    if (const char* dir = std::getenv("TD_RENDER_SHOT_DIR"); dir && *dir)
    {
        std::filesystem::create_directories(dir);
        writePngFile(std::string(dir) + "/blur.png", image);
    }
    EXPECT_GT(layer->getBlurFrameCounter(), 1);
    EXPECT_TRUE(colorNear(image, 80, 180, Color4B::WHITE, 8));
    // The square's centre mirrored top to bottom in the 240-pixel frame: 240 - 180 = 60.
    EXPECT_TRUE(colorNear(image, 80, 60, Color4B::BLACK, 4));
    // Across the square's right edge (x = 120) the step is spread over several pixels.
    const int inside = pixelAt(image, 119, 180).r, outside = pixelAt(image, 120, 180).r;
    // Both sides of the edge must be grey, yet the inner pixel stays above 128 and the outer one
    // below it, so the blur may widen the step but not shift it.
    EXPECT_LT(inside, 235) << "the edge is still sharp inside";
    EXPECT_GT(inside, 128);
    EXPECT_GT(outside, 20) << "the edge is still sharp outside";
    EXPECT_LT(outside, 128);
    // Fifteen pixels beyond the edge the blur must have faded out.
    EXPECT_TRUE(colorNear(image, 135, 180, Color4B::BLACK, 4));

    // Blur off: the content draws sharp again.
    layer->setIsUseBlur(false);
    // BlurLayer::visit asks getIsUseBlur() on every draw, so the switch takes effect in this very
    // frame and the step is again one pixel wide.
    image = draw(root);
    EXPECT_TRUE(colorNear(image, 119, 180, Color4B::WHITE, 2));
    EXPECT_TRUE(colorNear(image, 120, 180, Color4B::BLACK, 2));
}

} // namespace
