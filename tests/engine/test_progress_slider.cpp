/*
 * Checks the progress timer's geometry and the slider's handling of touches. The geometry tests
 * call the static barGeometry and radialGeometry and measure the triangles returned, through their
 * bounding box or their area in texture fractions, while one test draws a timer into a
 * RecordingRenderer. The slider tests put a slider in a running scene, send touches through
 * InputInjector and compare the recorded events as strings. That fixture needs its teardown,
 * because the Director and its event dispatcher are shared between tests.
 */
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/ProgressTimer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Slider.h"
#include "engine/Sprite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace eng;

namespace
{

using Vertex = ProgressTimer::Vertex;

Sprite* box(float w, float h)
{
    Sprite* s = Sprite::create();
    s->setTextureRect(Rect(0, 0, w, h));
    return s;
}

// Bounding box of the vertices' texture fractions.
Rect fractionBounds(const std::vector<Vertex>& v)
{
    // Without this the starting bounds would be returned as a huge negative size.
    if (v.empty()) return Rect::ZERO;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vertex& p : v)
    {
        x0 = std::min(x0, p.texCoord.x);
        y0 = std::min(y0, p.texCoord.y);
        x1 = std::max(x1, p.texCoord.x);
        y1 = std::max(y1, p.texCoord.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Sums the triangles in texture fractions, where the whole sprite measures 1. Each one is half the
// cross product of two of its sides: (0,0), (1,0), (0,1) gives 0.5. The absolute value makes the
// winding irrelevant, but overlapping triangles would count twice.
float area(const std::vector<Vertex>& v)
{
    float sum = 0.f;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
    {
        Vec2 a = v[i].texCoord, b = v[i + 1].texCoord, c = v[i + 2].texCoord;
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.f;
    }
    return sum;
}

// Allows a small error, as expected values such as 0.2 - 0.2 * 0.3 are not exact in floats.
void expectRectNear(const Rect& a, const Rect& b)
{
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-5f);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-5f);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-5f);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-5f);
}

TEST(ProgressTimerTest, DefaultsAndSpriteSize)
{
    ProgressTimer* t = ProgressTimer::create();
    EXPECT_EQ(t->getType(), ProgressTimer::Type::RADIAL);
    EXPECT_EQ(t->getPercentage(), 0.f);
    EXPECT_EQ(t->getMidpoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(t->getBarChangeRate(), Vec2(1.f, 1.f));
    EXPECT_EQ(t->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(t->getContentSize(), Size::ZERO);
    EXPECT_EQ(t->getSprite(), nullptr);
    Sprite* s = box(64, 16);
    t->setSprite(s);
    EXPECT_EQ(t->getContentSize(), Size(64, 16));
    EXPECT_EQ(t->getSprite(), s);
    // The timer takes its size from the sprite, so removing the sprite brings the size back to
    // zero.
    t->setSprite(nullptr);
    EXPECT_EQ(t->getContentSize(), Size::ZERO);
    PoolManager::drain();
}

TEST(ProgressTimerTest, PercentageAndShapeParametersAreClamped)
{
    ProgressTimer* t = ProgressTimer::create();
    struct Case
    {
        float in, out;
    };
    // NaN needs a case of its own: each ordered comparison with it is false, so a clamp built on
    // comparisons can let it through. It has to come out as 0.
    for (Case c : {Case{-5.f, 0.f}, Case{42.5f, 42.5f}, Case{150.f, 100.f}, Case{NAN, 0.f}})
    {
        t->setPercentage(c.in);
        EXPECT_EQ(t->getPercentage(), c.out) << c.in;
    }
    // Each component is clamped to 0..1 by itself, so one call covers both ends.
    t->setMidpoint(Vec2(-1.f, 2.f));
    EXPECT_EQ(t->getMidpoint(), Vec2(0.f, 1.f));
    t->setBarChangeRate(Vec2(3.f, -1.f));
    EXPECT_EQ(t->getBarChangeRate(), Vec2(1.f, 0.f));
    PoolManager::drain();
}

TEST(ProgressTimerTest, BarGrowsFromTheMidpointByTheChangeRate)
{
    struct Case
    {
        float percent;
        Vec2 midpoint, rate;
        bool reverse;
        Rect visible; // in fractions of the sprite
    };
    // The midpoint splits the visible part in the same ratio as the sprite. At 30 % with a
    // midpoint of 0.2 the bar is 0.3 wide, and a fifth of that, 0.06, lies left of the midpoint,
    // so it spans 0.14 to 0.44. An axis with rate 0 keeps its full extent at each percentage.
    // Reversing a bar that starts at the left makes it start at the right.
    const Case cases[] = {
        {50, {0, 0.5f}, {1, 0}, false, {0, 0, 0.5f, 1}},  // horizontal bar from the left
        {25, {0.5f, 0}, {0, 1}, false, {0, 0, 1, 0.25f}}, // vertical bar from the bottom
        {50, {0.5f, 0.5f}, {1, 1}, false, {0.25f, 0.25f, 0.5f, 0.5f}},
        {50, {0, 0.5f}, {1, 0}, true, {0.5f, 0, 0.5f, 1}}, // reversed: from the right
        {100, {0, 0.5f}, {1, 0}, false, {0, 0, 1, 1}},
        {30, {0.2f, 0.5f}, {1, 0}, false, {0.2f - 0.2f * 0.3f, 0, 0.3f, 1}},
        {0, {0.5f, 0.5f}, {0, 0}, false, {0, 0, 1, 1}}, // no change rate: always whole
    };
    for (const Case& c : cases)
    {
        auto v = ProgressTimer::barGeometry(c.percent, c.midpoint, c.rate, c.reverse, Size(200, 20));
        // Two triangles of three vertices each.
        ASSERT_EQ(v.size(), 6u);
        expectRectNear(fractionBounds(v), c.visible);
        // Positions are the fractions times the size.
        for (const Vertex& p : v)
        {
            EXPECT_FLOAT_EQ(p.position.x, p.texCoord.x * 200.f);
            EXPECT_FLOAT_EQ(p.position.y, p.texCoord.y * 20.f);
        }
    }
    // Nothing is visible at 0 % once an axis has a change rate, so the list is empty rather than
    // holding flat triangles; with no rate at all, as in the last case above, 0 % still shows the
    // whole sprite.
    EXPECT_TRUE(ProgressTimer::barGeometry(0, {0, 0.5f}, {1, 0}, false, Size(200, 20)).empty());
}

TEST(ProgressTimerTest, RadialSweepsClockwiseFromTwelveOClock)
{
    const Size size(100, 100);
    // Around the centre the square is symmetric, so these sweeps cover exactly their share of it.
    for (float p : {12.5f, 25.f, 50.f, 75.f, 100.f})
        EXPECT_NEAR(area(ProgressTimer::radialGeometry(p, {0.5f, 0.5f}, false, size)), p / 100.f, 1e-5f) << p;
    EXPECT_TRUE(ProgressTimer::radialGeometry(0.f, {0.5f, 0.5f}, false, size).empty());

    // 10 % = 36°: everything lies right of 12 o'clock and the sweep ends on the top edge at 0.5 + 0.5·tan
    // 36°.
    auto v = ProgressTimer::radialGeometry(10.f, {0.5f, 0.5f}, false, size);
    // An empty list would skip the loop below and prove nothing about the sides.
    ASSERT_FALSE(v.empty());
    // About 0.863, as tan 36° is about 0.727.
    float endX = 0.5f + 0.5f * std::tan(36.f * kPi / 180.f);
    bool foundEnd = false;
    for (const Vertex& p : v)
    {
        EXPECT_GE(p.texCoord.x, 0.5f - 1e-6f);
        // The top edge is at 1, since the fractions grow upward here; the end point is calculated,
        // so it is matched within a tolerance.
        if (std::fabs(p.texCoord.y - 1.f) < 1e-5f && std::fabs(p.texCoord.x - endX) < 1e-5f) foundEnd = true;
    }
    EXPECT_TRUE(foundEnd);
    // Reversed: the mirror image, left of 12 o'clock.
    for (const Vertex& p : ProgressTimer::radialGeometry(10.f, {0.5f, 0.5f}, true, size))
        EXPECT_LE(p.texCoord.x, 0.5f + 1e-6f);
    // From a corner, a quarter turn already covers the whole sprite.
    EXPECT_NEAR(area(ProgressTimer::radialGeometry(25.f, {0.f, 0.f}, false, size)), 1.f, 1e-5f);
    // Half of that quarter turn is 45°, which ends on the diagonal and so covers half the square.
    EXPECT_NEAR(area(ProgressTimer::radialGeometry(12.5f, {0.f, 0.f}, false, size)), 0.5f, 1e-5f);
}

TEST(ProgressTimerTest, DrawsItsTrianglesWithTheSpriteTexture)
{
    ProgressTimer* t = ProgressTimer::create(box(40, 10));
    t->setType(ProgressTimer::Type::BAR);
    t->setMidpoint(Vec2(0, 0.5f));
    t->setBarChangeRate(Vec2(1, 0));
    t->setPercentage(50.f);
    t->setColor(Color3B(10, 20, 30));
    RecordingRenderer r;
    t->draw(&r, AffineTransform::IDENTITY, 0);
    auto quads = r.quads();
    ASSERT_EQ(quads.size(), 2u); // two triangles
    float maxX = 0.f;
    for (const Quad& q : quads)
    {
        EXPECT_EQ(q.texture, t->getSprite()->getTexture());
        // The tint is the timer's own, set above, with full opacity.
        EXPECT_EQ(q.color, Color4B(10, 20, 30, 255));
        // A triangle is recorded as a quad whose last two corners coincide.
        EXPECT_EQ(q.positions[2], q.positions[3]);
        for (const Vec2& p : q.positions)
            maxX = std::max(maxX, p.x);
    }
    // Half of the 40 point width; the identity transform leaves local points as they are.
    EXPECT_FLOAT_EQ(maxX, 20.f);
    PoolManager::drain();
}

// Builds a slider 200 points wide, centred on (300, 300), so a touch at x stands for (x - 200) / 2
// percent. Both callbacks are recorded separately: events holds an entry such as "changed 25" for
// each slider event, and changes counts the calls of the change callback.
class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        Director::getInstance()->mainLoopStep(0.f);
        slider = Slider::create();
        slider->setBarSprite(box(200, 20));
        slider->setProgressBarSprite(box(200, 20));
        slider->setBallNormalSprite(box(20, 40));
        slider->setBallPressedSprite(box(20, 40));
        slider->setBallDisabledSprite(box(20, 40));
        slider->setPosition(Vec2(300, 300)); // spans x 200..400, y 290..310
        slider->setEventCallback(
            [this](Slider* s, Slider::EventType type)
            {
                // Indexed by the numeric value of the event type, so the order here must follow
                // that enum.
                static const char* names[] = {"changed", "down", "up", "cancel"};
                events.push_back(std::string(names[static_cast<int>(type)]) + " " +
                                 std::to_string(s->getPercent()));
            });
        slider->setChangeCallback([this](Ref*) { ++changes; });
        scene->addChild(slider);
    }

    // The order matters: touches still down are cancelled while the slider exists, then the
    // listeners go, as a test may have added one that refers to its own locals, and the director
    // is reset last.
    void TearDown() override
    {
        InputInjector::cancelAllTouches();
        Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
        Director::getInstance()->reset();
    }

    // Plain pointers without a retain: the running scene and its child list keep these objects
    // alive during a test.
    Scene* scene = nullptr;
    Slider* slider = nullptr;
    std::vector<std::string> events;
    int changes = 0;
};

TEST_F(SliderTest, PercentSetInCodeMovesTheBallAndFiresNothing)
{
    EXPECT_EQ(slider->getContentSize(), Size(200, 20));
    EXPECT_EQ(slider->getAnchorPoint(), Vec2(0.5f, 0.5f));
    slider->setPercent(50);
    // The position is in the slider's own space: half of 200 across and half of the bar's height
    // of 20, not the world point (300, 300).
    EXPECT_EQ(slider->getBallNode()->getPosition(), Vec2(100, 10));
    EXPECT_FLOAT_EQ(slider->getProgressBar()->getPercentage(), 50.f);
    slider->setPercent(150);
    EXPECT_EQ(slider->getPercent(), 100);
    slider->setPercent(-3);
    EXPECT_EQ(slider->getPercent(), 0);
    slider->setMaxPercent(200);
    slider->setPercent(100);
    // The ball follows the share of the maximum: 100 of 200 is again the middle.
    EXPECT_EQ(slider->getBallNode()->getPosition(), Vec2(100, 10));
    // Lowering the maximum below the current value pulls the value down with it, from 100 to 50.
    slider->setMaxPercent(50);
    EXPECT_EQ(slider->getPercent(), 50);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(SliderTest, DraggingFiresChangesAndTheReleaseReportsTheFinalValue)
{
    InputInjector::touchBegan(0, Vec2(250, 300)); // lands at 25 %
    EXPECT_TRUE(slider->isBallPressed());
    EXPECT_TRUE(slider->getBallPressedSprite()->isVisible());
    EXPECT_FALSE(slider->getBallNormalSprite()->isVisible());
    InputInjector::touchMoved(0, Vec2(350, 400)); // vertical position does not matter while dragging
    InputInjector::touchMoved(0, Vec2(350, 300)); // same percent: nothing
    InputInjector::touchMoved(0, Vec2(900, 300)); // clamped at the end
    InputInjector::touchEnded(0, Vec2(900, 300));
    // The down event comes before the jump and so carries the old percent. Then x 250 gives 25, x
    // 350 gives 75, and x 900 is held at 100.
    EXPECT_EQ(events,
              (std::vector<std::string>{"down 0", "changed 25", "changed 75", "changed 100", "up 100"}));
    // One more than the changed events, because the release calls the change callback too; the
    // press itself does not.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(slider->getPercent(), 100);
    EXPECT_FALSE(slider->isBallPressed());
    EXPECT_TRUE(slider->getBallNormalSprite()->isVisible());
}

TEST_F(SliderTest, ClaimsOnlyTouchesOnTheBarOrBallAndSwallowsThem)
{
    int below = 0;
    // Counts the touches that the slider lets through. It returns false, so it claims none itself,
    // and it has to come after the slider in the dispatch order to notice the swallowing.
    auto* catcher = EventListenerTouchOneByOne::create();
    catcher->onTouchBegan = [&](Touch*, Event*)
    {
        ++below;
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(catcher, 1);

    InputInjector::tap(Vec2(300, 300)); // on the bar: the ball jumps to 50 %
    // The order of the taps matters: at 0 % the ball covered x 190..210 and y 280..320, and would
    // have caught this one.
    InputInjector::tap(Vec2(205, 318)); // above the bar's left end, where the ball no longer is
    InputInjector::tap(Vec2(300, 319)); // on the ball (x 290..310, y 280..320), above the bar
    InputInjector::tap(Vec2(300, 330)); // above both
    InputInjector::tap(Vec2(150, 300)); // left of the bar
    // The second, fourth and fifth taps.
    EXPECT_EQ(below, 3);
    // The tap on the ball reports no change, since x 300 is the 50 % already set.
    EXPECT_EQ(events, (std::vector<std::string>{"down 0", "changed 50", "up 50", "down 50", "up 50"}));
}

TEST_F(SliderTest, DisabledSliderIgnoresTouchesAndShowsTheDisabledBall)
{
    slider->setEnabled(false);
    EXPECT_TRUE(slider->getBallDisabledSprite()->isVisible());
    EXPECT_FALSE(slider->getBallNormalSprite()->isVisible());
    InputInjector::tap(Vec2(300, 300));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(slider->getPercent(), 0);
    slider->setEnabled(true);
    EXPECT_TRUE(slider->getBallNormalSprite()->isVisible());
}

TEST_F(SliderTest, CancelAndPauseEndThePress)
{
    InputInjector::touchBegan(0, Vec2(300, 300));
    InputInjector::touchCancelled(0, Vec2(300, 300));
    // Cancelling keeps the percent reached so far; it does not go back to the value before the
    // press.
    EXPECT_EQ(events.back(), "cancel 50");
    EXPECT_FALSE(slider->isBallPressed());
    EXPECT_EQ(changes, 1); // the landing change only

    InputInjector::touchBegan(0, Vec2(250, 300));
    slider->pause();
    InputInjector::touchEnded(0, Vec2(250, 300)); // never heard
    slider->resume();
    // Drops what the interrupted press recorded, so that the next check covers the fresh tap
    // alone.
    events.clear();
    InputInjector::tap(Vec2(380, 300));
    // Starts from the 25 where the interrupted press landed, then jumps to (380 - 200) / 2 = 90.
    EXPECT_EQ(events, (std::vector<std::string>{"down 25", "changed 90", "up 90"}));
}

TEST_F(SliderTest, MissingImagesAreLoggedAndLeftOut)
{
    LogCapture capture;
    Slider* s = Slider::create("images/no_bar.png", "", "images/no_ball.png");
    // A missing image does not make create fail: the slider exists with a null sprite in that
    // place, so callers must allow for null.
    EXPECT_EQ(s->getBarSprite(), nullptr);
    EXPECT_EQ(s->getBallNormalSprite(), nullptr);
    // The size comes from the bar, so without one it is zero.
    EXPECT_EQ(s->getContentSize(), Size::ZERO);
    EXPECT_TRUE(capture.contains("images/no_bar.png"));
    EXPECT_TRUE(capture.contains("images/no_ball.png"));
}

} // namespace
