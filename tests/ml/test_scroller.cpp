// The pan-and-zoom container: scale and position limits, one-finger pans, two-finger pinches, the wheel, and
// the per-frame update.

#include "test_widgets_sandbox.h"

#include "ml/Scroller.h"

#include "engine/InputInjector.h"
#include "engine/Scene.h"
#include "engine/Touch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class ScrollerTest : public ::testing::Test
{
protected:
    // The content is exactly twice the view on both axes, so filling the view takes scale 0.5, and
    // at scale 1 the position can run from -1024 to 0 in x and from -768 to 0 in y. Many expected
    // numbers below rest on this.
    void SetUp() override
    {
        scene = sandbox.runScene();
        scroller = Scroller::create();
        scroller->setVisibled(eng::Size(1024.f, 768.f));
        scroller->setContent(eng::Size(2048.f, 1536.f));
        scene->addChild(scroller.ptr());
    }

    // Touches are made by hand and passed straight to the scroller's handlers, so a test can check
    // what a handler returns as well as the state it leaves.
    IntrusivePtr<eng::Touch> touch(int id, const eng::Vec2& at) { return make_intrusive<eng::Touch>(id, at); }

    // Members are destroyed in reverse order, so the sandbox outlives the fixture's reference to
    // the scroller.
    widgetstest::Sandbox sandbox;
    eng::Scene* scene = nullptr;
    IntrusivePtr<Scroller> scroller;
};

TEST_F(ScrollerTest, ScaleStaysBetweenFillingTheViewAndTheMaximum)
{
    struct Case
    {
        const char* name;
        eng::Size content;
        float visibleScale;
        float asked;
        // The lower limit is the larger of view / (content * visibleScale) over the two axes, and
        // the maximum is applied after it. For 4096 x 1536 that is max(0.25, 0.5) = 0.5. For 256 x
        // 192 it is 4, which the maximum cuts to 2. Empty content has no such ratio and gives 1.
        float fitted;
    } cases[] = {
        {"below the fill", {2048.f, 1536.f}, 1.f, 0.1f, 0.5f},
        {"inside", {2048.f, 1536.f}, 1.f, 1.3f, 1.3f},
        {"above the maximum", {2048.f, 1536.f}, 1.f, 3.f, 2.f},
        {"the narrower side decides", {4096.f, 1536.f}, 1.f, 0.1f, 0.5f},
        {"no content", {0.f, 0.f}, 1.f, 0.5f, 1.f},
        {"visible size scale", {2048.f, 1536.f}, 2.f, 0.1f, 0.25f},
        {"small map: the maximum wins", {256.f, 192.f}, 1.f, 1.f, 2.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scroller->setContent(c.content);
        scroller->setVisibledSizeScale(c.visibleScale);
        EXPECT_FLOAT_EQ(scroller->fitScale(c.asked), c.fitted);
    }
    EXPECT_FLOAT_EQ(scroller->getMaxScale(), 2.f);
}

TEST_F(ScrollerTest, PositionsAreClampedOrCentred)
{
    struct Case
    {
        const char* name;
        eng::Size content;
        float scale;
        eng::Vec2 asked;
        // Each axis is held between view - content * scale and 0. At scale 2 the limit is 1024 -
        // 4096 = -3072 in x, so -3000 stands, and 768 - 3072 = -2304 in y, so -3000 is pulled
        // back. On an axis where the content is smaller than the view, the asked value is dropped
        // and the gap is halved: (1024 - 512) / 2 = 256.
        eng::Vec2 fitted;
    } cases[] = {
        {"inside", {2048.f, 1536.f}, 1.f, {-100.f, -200.f}, {-100.f, -200.f}},
        {"past the edges", {2048.f, 1536.f}, 1.f, {-5000.f, 40.f}, {-1024.f, 0.f}},
        {"zoomed in", {2048.f, 1536.f}, 2.f, {-3000.f, -3000.f}, {-3000.f, -2304.f}},
        {"smaller map is centred", {512.f, 384.f}, 1.f, {-300.f, 99.f}, {256.f, 192.f}},
        {"one axis fits", {1024.f, 1536.f}, 1.f, {-50.f, -50.f}, {0.f, -50.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scroller->setContent(c.content);
        EXPECT_EQ(scroller->fitPosition(c.asked, c.scale), c.fitted);
    }

    // The ancestors' scale counts: at half size the 2048-wide map fills the 1024-wide view exactly.
    scroller->setContent(eng::Size(2048.f, 1536.f));
    scene->setScale(0.5f);
    EXPECT_EQ(scroller->fitPosition(eng::Vec2(-300.f, -300.f), 1.f), eng::Vec2::ZERO);
    // With this factor the same map no longer covers the view, so the request is centred and both
    // coordinates turn positive.
    scroller->setLowerScaleFactor(2.f);
    EXPECT_EQ(scroller->fitPosition(eng::Vec2(-300.f, -300.f), 1.f), eng::Vec2(512.f, 384.f));
}

TEST_F(ScrollerTest, OneFingerPansAndCountsAsMovedPastFiftyPoints)
{
    IntrusivePtr<eng::Touch> finger = touch(0, eng::Vec2(500.f, 400.f));
    EXPECT_FALSE(scroller->touchesBegan({finger.ptr()}));
    EXPECT_EQ(scroller->getTouchState(), 1);

    finger->moveTo(eng::Vec2(470.f, 390.f));
    EXPECT_FALSE(scroller->touchesMoved({finger.ptr()}));
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2(-30.f, -10.f));
    finger->moveTo(eng::Vec2(460.f, 420.f));
    EXPECT_FALSE(scroller->touchesMoved({finger.ptr()}));
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2(-40.f, 0.f)) << "no higher than the top edge";
    finger->moveTo(eng::Vec2(450.f, 420.f));
    // The finger is now 50 from its start in x and 20 in y, about 53.9 in a straight line, yet the
    // answer is still false. So the straight-line finger distance is not what gets compared with
    // 50.
    EXPECT_FALSE(scroller->touchesMoved({finger.ptr()})) << "exactly 50 is still a tap";
    finger->moveTo(eng::Vec2(449.f, 420.f));
    EXPECT_TRUE(scroller->touchesMoved({finger.ptr()}));

    // Past the map's edge the position stops.
    finger->moveTo(eng::Vec2(3000.f, 420.f));
    scroller->touchesMoved({finger.ptr()});
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2::ZERO);
    // The pan follows the step since the last event, not the total since the start. The 2551
    // points pushed against the edge are forgotten, and moving back by 100 scrolls by 100 at once.
    finger->moveTo(eng::Vec2(2900.f, 320.f));
    scroller->touchesMoved({finger.ptr()});
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2(-100.f, -100.f));

    // Other touches are not this gesture.
    IntrusivePtr<eng::Touch> stranger = touch(5, eng::Vec2(0.f, 0.f));
    EXPECT_TRUE(scroller->touchesEnded({stranger.ptr()}));
    EXPECT_EQ(scroller->getTouchState(), 1);
    EXPECT_TRUE(scroller->touchesEnded({finger.ptr()})) << "the end answers for the whole gesture";
    EXPECT_EQ(scroller->getTouchState(), 0);

    // The next frame shows it.
    sandbox.step();
    EXPECT_EQ(scroller->getPosition(), eng::Vec2(-100.f, -100.f));
    EXPECT_FLOAT_EQ(scroller->getScale(), 1.f);
}

TEST_F(ScrollerTest, TwoFingersZoomAboutTheirMidpoint)
{
    scroller->enableScroller(true);
    // This is the middle of the range at scale 1, which leaves room on all sides so that the zoom
    // below is not clamped.
    scroller->setScrollPosition(eng::Vec2(-512.f, -384.f));
    IntrusivePtr<eng::Touch> a = touch(0, eng::Vec2(412.f, 384.f));
    IntrusivePtr<eng::Touch> b = touch(1, eng::Vec2(612.f, 384.f));
    scroller->touchesBegan({a.ptr(), b.ptr()});
    EXPECT_EQ(scroller->getTouchState(), 2);

    // 200 apart becomes 300 apart: scale 1.5 about the midpoint (562, 384).
    b->moveTo(eng::Vec2(712.f, 384.f));
    EXPECT_TRUE(scroller->touchesMoved({b.ptr()})) << "the distance changed by more than 50";
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 1.5f);
    // The rule is (position - midpoint) * ratio + midpoint, here -1049 in x. The midpoint is the
    // new one, 562 rather than the starting 512, and its own shift of 50 adds no pan.
    EXPECT_NEAR(scroller->getScrollPosition().x, (-512.f - 562.f) * 1.5f + 562.f, 1e-3f);
    EXPECT_NEAR(scroller->getScrollPosition().y, (-384.f - 384.f) * 1.5f + 384.f, 1e-3f);

    // Far apart: no more than the maximum.
    a->moveTo(eng::Vec2(0.f, 384.f));
    b->moveTo(eng::Vec2(1000.f, 384.f));
    // The fingers are now 1000 apart, which would give 1.5 * 1000 / 300 = 5 without the cap.
    scroller->touchesMoved({a.ptr(), b.ptr()});
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 2.f);

    // Lifting one finger leaves a pan with the other.
    scroller->touchesEnded({a.ptr()});
    EXPECT_EQ(scroller->getTouchState(), 1);
    const eng::Vec2 before = scroller->getScrollPosition();
    b->moveTo(eng::Vec2(990.f, 384.f));
    // The remaining finger continues from its own last place at 1000, so a move to 990 pans by 10
    // and the map does not jump when the other finger lifts.
    scroller->touchesMoved({b.ptr()});
    EXPECT_EQ(scroller->getScrollPosition(), before + eng::Vec2(-10.f, 0.f));
    scroller->touchesEnded({b.ptr()});
    EXPECT_EQ(scroller->getTouchState(), 0);

    sandbox.step();
    EXPECT_FLOAT_EQ(scroller->getScale(), 2.f);
}

TEST_F(ScrollerTest, WithoutZoomAPinchOnlyCountsAsMoved)
{
    IntrusivePtr<eng::Touch> a = touch(0, eng::Vec2(400.f, 384.f));
    IntrusivePtr<eng::Touch> b = touch(1, eng::Vec2(600.f, 384.f));
    scroller->touchesBegan({a.ptr()});
    scroller->touchesBegan({b.ptr()});
    b->moveTo(eng::Vec2(640.f, 384.f));
    // The distance has grown by 40, from 200 to 240, which is within the tolerance of 50. The next
    // move makes it 100.
    EXPECT_FALSE(scroller->touchesMoved({b.ptr()}));
    b->moveTo(eng::Vec2(700.f, 384.f));
    EXPECT_TRUE(scroller->touchesMoved({b.ptr()}));
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 1.f);
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2::ZERO);
}

TEST_F(ScrollerTest, ZoomingOutStopsWhereTheMapFillsTheViewAndSmallMapsAreCentred)
{
    scroller->setScroll(0.1f, eng::Vec2::ZERO);
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 0.5f);
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2::ZERO);

    scroller->setContent(eng::Size(256.f, 192.f));
    // With the default maximum of 2 this map would be enlarged to 2, as its fill scale is 4. A
    // maximum of 1 keeps it at its own size, so the centring sum below can use 256 x 192 directly.
    scroller->setMaxScale(1.f);
    scroller->setScroll(1.f, eng::Vec2::ZERO);
    sandbox.step();
    EXPECT_EQ(scroller->getPosition(), eng::Vec2((1024.f - 256.f) / 2.f, (768.f - 192.f) / 2.f));
}

TEST_F(ScrollerTest, TheWheelZoomsAboutTheCursorWhenZoomIsOn)
{
    scroller->setScrollPosition(eng::Vec2(-512.f, -384.f));
    eng::InputInjector::mouseScroll(1.f, eng::Vec2(100.f, 100.f));
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 1.f) << "zoom is off";

    scroller->enableScroller(true);
    // One wheel step multiplies the scale by 1.2, and a step back divides by it. The cursor is
    // over map point (612, 484), so the new x is 100 - 612 * 1.2 = -634.4.
    eng::InputInjector::mouseScroll(1.f, eng::Vec2(100.f, 100.f));
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 1.2f);
    // The map point under the cursor stays under it.
    const eng::Vec2 underCursor = (eng::Vec2(100.f, 100.f) - eng::Vec2(-512.f, -384.f)) / 1.f;
    EXPECT_NEAR(scroller->getScrollPosition().x + underCursor.x * 1.2f, 100.f, 1e-3f);
    EXPECT_NEAR(scroller->getScrollPosition().y + underCursor.y * 1.2f, 100.f, 1e-3f);

    eng::InputInjector::mouseScroll(-1.f, eng::Vec2(100.f, 100.f));
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 1.f);
}

TEST_F(ScrollerTest, LeavingTheSceneDropsTheTouchesAndEnteringFitsTheView)
{
    IntrusivePtr<eng::Touch> finger = touch(0, eng::Vec2(500.f, 400.f));
    scroller->touchesBegan({finger.ptr()});
    scroller->removeFromParent();
    EXPECT_EQ(scroller->getTouchState(), 0);

    scroller->setScrollScale(0.2f);
    // Both values are out of range: 0.2 is below the fill scale of 0.5, and neither coordinate is
    // within the limits. Entering the scene has to bring them in. At 0.5 the map measures 1024 x
    // 768, so zero is the one position left.
    scroller->setScrollPosition(eng::Vec2(-9000.f, 50.f));
    scene->addChild(scroller.ptr());
    EXPECT_FLOAT_EQ(scroller->getScrollScale(), 0.5f);
    EXPECT_EQ(scroller->getScrollPosition(), eng::Vec2::ZERO)
        << "at half scale the map fills the view exactly";
    // Scrolling reaches the node's own position through the frame update, so the update has to be
    // running again after the scroller comes back.
    EXPECT_TRUE(scroller->isUpdateScheduled());
}

} // namespace
