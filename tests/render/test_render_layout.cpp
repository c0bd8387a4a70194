// One screen with every kind of drawing the game uses, drawn off-screen as a whole, checked at chosen points.
// Drawing them together catches state that leaks from one kind into the next (clip boxes, shaders, targets).
// Set TD_RENDER_SHOT_DIR to keep the picture as "layout.png" there.

#include "RenderTestSupport.h"
#include "TestNodes.h"

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/render/GLRenderer.h"

#include <cstdlib>
#include <filesystem>

using namespace eng;
using namespace rendertest;

namespace
{

class RenderLayout : public RenderTest
{
};

TEST_F(RenderLayout, EveryKindOfDrawingOnOneScreen)
{
    Node* root = Node::create();
    auto place = [&](Node* n, float x, float y, float scale)
    {
        ASSERT_TRUE(n);
        n->setPosition(x, y);
        n->setScale(scale);
        root->addChild(n);
    };

    // Top row: atlas frames (plain, rotated, tinted, grayscale, trimmed).
    Sprite* tinted = atlasSprite("white.png");
    Sprite* grey = atlasSprite("red.png");
    place(atlasSprite("red.png"), 30.f, 200.f, 2.f);     // 14..46 x 184..216
    place(atlasSprite("quads.png"), 100.f, 200.f, 2.f);  // 84..116 x 192..208
    place(tinted, 160.f, 200.f, 2.f);                    // 144..176
    place(grey, 220.f, 200.f, 2.f);                      // 204..236
    place(atlasSprite("corner.png"), 280.f, 200.f, 2.f); // kept part 280..296 x 200..216
    tinted->setColor(Color3B(255, 128, 0));
    grey->setShaderProgram(ShaderProgram::getGrayscale());

    // Middle row: a TrueType label and a bitmap-font label, both outlined.
    Label* ttf = nullptr;
    if (!findTrueTypeFont().empty())
    {
        ttf = Label::createWithTTF("Hi", findTrueTypeFont(), 32.f);
        ttf->setAnchorPoint(Vec2(0.f, 0.f));
        ttf->enableOutline(Color4B(0, 0, 255, 255), 2);
        place(ttf, 20.f, 120.f, 1.f);
    }
    Label* bm = Label::createWithBMFont("render/blocks.fnt", "AB");
    ASSERT_TRUE(bm);
    bm->setAnchorPoint(Vec2(0.f, 0.f));
    bm->enableOutline(Color4B(255, 0, 0, 255), 2);
    place(bm, 180.f, 120.f, 1.f);

    // Bottom row: a bar and a radial timer, a clipped area and a blurred layer.
    ProgressTimer* bar = ProgressTimer::create(atlasSprite("white.png"));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0.f, 0.5f));
    bar->setBarChangeRate(Vec2(1.f, 0.f));
    bar->setPercentage(50.f);
    place(bar, 40.f, 50.f, 3.f); // 16..64 x 26..74, drawn 16..40
    ProgressTimer* ring = ProgressTimer::create(atlasSprite("white.png"));
    ring->setPercentage(25.f);
    place(ring, 120.f, 50.f, 3.f); // 96..144 x 26..74, top-right quarter

    ClipLayer* clip = ClipLayer::create();
    clip->setScissorRect(Rect(180.f, 20.f, 40.f, 40.f));
    clip->setScissorEnabled(true);
    clip->addChild(solid(Vec2(200.f, 40.f), Size(100.f, 100.f), Color3B(255, 255, 0)));
    root->addChild(clip);

    BlurLayer* blur = BlurLayer::create();
    blur->setIsUseBlur(true);
    blur->addChild(solid(Vec2(280.f, 50.f), Size(30.f, 30.f), Color3B(255, 255, 255)));
    root->addChild(blur);

    // The last sprite is drawn after every target and clip box closed: nothing may linger.
    root->addChild(solid(Vec2(310.f, 230.f), Size(10.f, 10.f), Color3B(0, 255, 0)));

    ImageData image;
    for (int frame = 0; frame < 6; ++frame)
        image = draw(root);
    if (const char* dir = std::getenv("TD_RENDER_SHOT_DIR"); dir && *dir)
    {
        std::filesystem::create_directories(dir);
        writePngFile(std::string(dir) + "/layout.png", image);
    }

    // Sprites.
    EXPECT_TRUE(colorNear(image, 30, 200, Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(colorNear(image, 92, 204, kYellow));
    EXPECT_TRUE(colorNear(image, 108, 196, kBlue));
    EXPECT_TRUE(colorNear(image, 160, 200, Color4B(255, 128, 0, 255)));
    EXPECT_TRUE(colorNear(image, 220, 200, Color4B(76, 76, 76, 255), 3));
    EXPECT_TRUE(colorNear(image, 288, 208, kGreen));
    EXPECT_TRUE(colorNear(image, 272, 192, Color4B::BLACK));
    // Labels: the bitmap glyph and its outline.
    const LabelGlyph& a = bm->getLayout().lines.at(0).glyphs.at(0);
    const Vec2 aCentre = bm->getPosition() + Vec2(a.box.getMidX(), a.box.getMidY());
    EXPECT_TRUE(
        colorNear(image, static_cast<int>(aCentre.x), static_cast<int>(aCentre.y), Color4B::WHITE, 20));
    EXPECT_TRUE(colorNear(image, static_cast<int>(bm->getPositionX() + a.box.getMinX()) - 1,
                          static_cast<int>(aCentre.y), Color4B(255, 0, 0, 255), 40));
    if (ttf)
    {
        // Some text and some outline in the TrueType label's box.
        int white = 0, blue = 0;
        const Rect box(ttf->getPosition(), ttf->getContentSize());
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y)
            for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x)
            {
                const Color4B c = pixelAt(image, x, y);
                white += (c.r > 200 && c.g > 200 && c.b > 200);
                blue += (c.b > 200 && c.r < 60 && c.g < 60);
            }
        EXPECT_GT(white, 40);
        EXPECT_GT(blue, 40);
    }
    // Timers.
    EXPECT_TRUE(colorNear(image, 28, 50, Color4B::WHITE));
    EXPECT_TRUE(colorNear(image, 52, 50, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 132, 62, Color4B::WHITE));
    EXPECT_TRUE(colorNear(image, 108, 62, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 132, 38, Color4B::BLACK));
    // The clipped square shows only inside its box.
    EXPECT_TRUE(colorNear(image, 200, 40, kYellow));
    EXPECT_TRUE(colorNear(image, 176, 40, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 224, 40, Color4B::BLACK));
    EXPECT_TRUE(colorNear(image, 200, 64, Color4B::BLACK));
    // The blurred square: solid in the middle, soft at the edge.
    EXPECT_TRUE(colorNear(image, 280, 50, Color4B::WHITE, 8));
    const int edge = pixelAt(image, 295, 50).r;
    EXPECT_GT(edge, 20);
    EXPECT_LT(edge, 235);
    EXPECT_TRUE(colorNear(image, 310, 230, kGreen));
}

} // namespace
