// The clipping layer: where children go, the clip box in world points, intersection with an outer box, the
// rotation rule, the touch area and opacity.

#include "test_widgets_sandbox.h"

#include "ml/IntrusivePtr.h"
#include "ml/Scissor.h"

#include "engine/Layer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class TestScissor : public Scissor<eng::Layer>
{
public:
    // Runs init, which creates the container that clipped children go into.
    static IntrusivePtr<TestScissor> create()
    {
        auto layer = make_intrusive<TestScissor>();
        layer->init();
        return layer;
    }
    // Without init: no container.
    static IntrusivePtr<TestScissor> createBare() { return make_intrusive<TestScissor>(); }
};

// With the anchor at zero, the sprite's position is its lower left corner. The caller has to add
// the result to a parent or hold it in an IntrusivePtr.
eng::Sprite* box(float w, float h)
{
    eng::Sprite* sprite = eng::Sprite::create();
    sprite->setTextureRect(eng::Rect(0.f, 0.f, w, h));
    sprite->setAnchorPoint(eng::Vec2::ZERO);
    return sprite;
}

using Kind = eng::RecordingRenderer::Command::Kind;

// Clip state changes and the nodes drawn, in order: "clip x,y,w,h", "noclip", or the drawn node's name.
std::vector<std::string> trace(const eng::RecordingRenderer& renderer)
{
    // Turns the renderer's commands into short strings, so a test can compare the whole drawing
    // order at once. Coordinates are cut to integers, so clip boxes in the tests should have whole
    // numbers.
    std::vector<std::string> out;
    for (const auto& command : renderer.commands())
    {
        if (command.kind == Kind::Scissor)
        {
            const eng::Rect& r = command.scissorBox;
            out.push_back(command.scissorEnabled ? "clip " + std::to_string(int(r.origin.x)) + "," +
                                                       std::to_string(int(r.origin.y)) + "," +
                                                       std::to_string(int(r.size.width)) + "," +
                                                       std::to_string(int(r.size.height))
                                                 : "noclip");
        }
        else if (command.kind == Kind::Quad)
            out.push_back(command.quad.node ? command.quad.node->getName() : "?");
    }
    return out;
}

class ScissorTest : public ::testing::Test
{
protected:
    // The clip rect spans x 10 to 40 and y 20 to 60. One sprite goes into the clipped container
    // and one directly onto the layer. The layer is not put into the scene, so each test can
    // choose its parent.
    void SetUp() override
    {
        scene = sandbox.runScene();
        layer = TestScissor::create();
        layer->setScissorRect(eng::Rect(10.f, 20.f, 30.f, 40.f));
        content = box(5.f, 5.f);
        content->setName("content");
        layer->addChild(content);
        own = box(5.f, 5.f);
        own->setName("own");
        layer->addChildNotScissor(own);
    }

    std::vector<std::string> draw(eng::Node* root)
    {
        // Drops earlier commands but not the renderer's current clip state, so a box pushed before
        // the call still applies without appearing in the trace.
        renderer.clearCommands();
        root->visit(&renderer, eng::AffineTransform::IDENTITY, 0);
        return trace(renderer);
    }

    widgetstest::Sandbox sandbox;
    eng::Scene* scene = nullptr;
    IntrusivePtr<TestScissor> layer;
    eng::Sprite* content = nullptr;
    eng::Sprite* own = nullptr;
    eng::RecordingRenderer renderer;
};

TEST_F(ScissorTest, ChildrenGoToTheContainerUnlessAskedOtherwise)
{
    ASSERT_NE(layer->getContainer(), nullptr);
    EXPECT_EQ(content->getParent(), layer->getContainer());
    EXPECT_EQ(own->getParent(), layer.ptr());
    // The list shows the clipped content only; neither the sprite added with addChildNotScissor
    // nor the container itself appears in it.
    EXPECT_EQ(layer->getChildren(), std::vector<eng::Node*>{content});
    EXPECT_EQ(layer->getContainer()->getContentSize(), eng::Size(30.f, 40.f))
        << "the container is the clip area";

    // Held by a pointer because it is removed here and added again at the end of the test.
    IntrusivePtr<eng::Sprite> tagged(box(1.f, 1.f));
    layer->addChild(tagged.ptr(), 4, 77);
    EXPECT_EQ(layer->getContainer()->getChildByTag(77), tagged.ptr());
    EXPECT_EQ(tagged->getLocalZOrder(), 4);
    layer->removeChild(tagged.ptr());
    EXPECT_EQ(layer->getChildren(), std::vector<eng::Node*>{content});
    // The fixture's pointer owns nothing, so this one keeps the sprite alive between its removal
    // and the next add.
    IntrusivePtr<eng::Node> keepOwn(own);
    layer->removeChild(own);
    EXPECT_EQ(own->getParent(), nullptr) << "the layer's own children are removed from the layer";

    layer->addChildNotScissor(own);
    // Clears both the content and the layer's own children but spares the container, so a later
    // addChild still has somewhere to go.
    layer->removeAllChildren();
    EXPECT_TRUE(layer->getChildren().empty());
    EXPECT_EQ(own->getParent(), nullptr);
    EXPECT_EQ(layer->getContainer()->getParent(), layer.ptr()) << "the container stays";
    layer->addChild(tagged.ptr());
    EXPECT_EQ(tagged->getParent(), layer->getContainer());
}

TEST_F(ScissorTest, ContentIsClippedToTheRectInWorldPointsAfterTheOwnChildren)
{
    // Parent scale 2 and the layer at (100, 50): the rect's origin (10, 20) lands at (220, 140), its size
    // doubles.
    eng::Node* parent = eng::Node::create();
    parent->setScale(2.f);
    parent->addChild(layer.ptr());
    layer->setPosition(eng::Vec2(100.f, 50.f));
    layer->setScissorEnabled(true);
    // The scale applies to position and rect together: 2 * (100 + 10) = 220 and 2 * (50 + 20) =
    // 140. The layer's own child is drawn before the clip is set and is therefore not cut.
    EXPECT_EQ(draw(parent), (std::vector<std::string>{"own", "clip 220,140,60,80", "content", "noclip"}));
    // Given the node's world transform, clipBox must agree with the box used in drawing.
    EXPECT_EQ(layer->clipBox(layer->getNodeToWorldTransform()), eng::Rect(220.f, 140.f, 60.f, 80.f));

    layer->setScissorEnabled(false);
    EXPECT_EQ(draw(parent), (std::vector<std::string>{"own", "content"})) << "no clipping: drawn as it is";

    // Hiding the layer also stops its unclipped child from being drawn.
    layer->setVisible(false);
    EXPECT_TRUE(draw(parent).empty());
}

TEST_F(ScissorTest, InsideAnOuterBoxOnlyTheOverlapIsDrawnAndTheOuterBoxComesBack)
{
    layer->setScissorEnabled(true);
    // In the first row the outer box ends at x = 25 and the rect starts at 10, which leaves a
    // width of 15 and the full height of 40. In the last row nothing overlaps, so the content is
    // skipped and no clip command is issued at all.
    struct Case
    {
        const char* name;
        eng::Rect outer;
        std::vector<std::string> expected;
    } cases[] = {
        {"overlapping",
         eng::Rect(0.f, 0.f, 25.f, 100.f),
         {"own", "clip 10,20,15,40", "content", "clip 0,0,25,100"}},
        {"containing",
         eng::Rect(0.f, 0.f, 500.f, 500.f),
         {"own", "clip 10,20,30,40", "content", "clip 0,0,500,500"}},
        {"apart", eng::Rect(100.f, 100.f, 10.f, 10.f), {"own"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer.beginFrame();
        renderer.pushScissor(c.outer);
        std::vector<std::string> drawn = draw(layer.ptr());
        EXPECT_EQ(drawn, c.expected);
        EXPECT_TRUE(renderer.isScissorEnabled());
        EXPECT_EQ(renderer.getScissorBox(), c.outer) << "the outer box is restored";
        // A depth of 1 is the box pushed by the test itself: the layer has taken off whatever it
        // pushed.
        EXPECT_EQ(renderer.getScissorDepth(), 1u);
        renderer.popScissor();
        renderer.endFrame();
    }

    // Two scissors nested in the scene graph work the same way.
    IntrusivePtr<TestScissor> inner = TestScissor::create();
    // This rect spans x 20 to 120 and y 30 to 130. Cut by the outer layer's 10 to 40 and 20 to 60,
    // it leaves 20 to 40 and 30 to 60, hence the box 20,30,20,30. Leaving the inner layer brings
    // back the outer box before clipping ends.
    inner->setScissorRect(eng::Rect(20.f, 30.f, 100.f, 100.f));
    inner->setScissorEnabled(true);
    eng::Sprite* deep = box(1.f, 1.f);
    deep->setName("deep");
    inner->addChild(deep);
    layer->addChild(inner.ptr());
    renderer.beginFrame();
    EXPECT_EQ(draw(layer.ptr()),
              (std::vector<std::string>{"own", "clip 10,20,30,40", "content", "clip 20,30,20,30", "deep",
                                        "clip 10,20,30,40", "noclip"}));
    renderer.endFrame();
}

// A clip box has sides parallel to the axes, so rotation is refused both on an ancestor and on the
// layer itself. Even 90 degrees is fatal, although a rect turned that far would still line up with
// the axes.
TEST_F(ScissorTest, ClippingNeedsNoRotationOnTheWay)
{
    layer->setScissorEnabled(true);
    eng::Node* parent = eng::Node::create();
    parent->addChild(layer.ptr());
    parent->setRotation(15.f);
    EXPECT_FATAL(draw(parent), "check_null_rotate()");
    parent->setRotation(0.f);
    layer->setRotation(90.f);
    EXPECT_FATAL(draw(parent), "check_null_rotate()");
    layer->setScissorEnabled(false);
    EXPECT_EQ(draw(parent), (std::vector<std::string>{"own", "content"}))
        << "rotation is fine without clipping";
}

TEST_F(ScissorTest, RectSizeMustNotBeNegativeAndTheContainerMustExist)
{
    // Both overloads of the setter check the size. Zero is allowed and gives an empty area.
    EXPECT_FATAL(layer->setScissorRect(eng::Rect(0.f, 0.f, -1.f, 5.f)), "_frame.size.width >= 0");
    EXPECT_FATAL(layer->setScissorRect(eng::Vec2::ZERO, eng::Size(5.f, -1.f)), "_frame.size.height >= 0");
    layer->setScissorRect(eng::Rect(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(layer->getScissorRect().size, eng::Size::ZERO);

    // Without init there is no container, and calls that work on the content are fatal instead of
    // falling back to the layer.
    IntrusivePtr<TestScissor> bare = TestScissor::createBare();
    EXPECT_FATAL(bare->addChild(eng::Node::create()), "_conteiner");
    EXPECT_FATAL(bare->getChildren(), "_conteiner");
}

TEST_F(ScissorTest, TouchAreaIsStrictlyInsideTheRectAndNeedsAVisibleContainer)
{
    // The area check also looks at the visibility of ancestors, so the layer needs a parent here.
    scene->addChild(layer.ptr());
    // Points on the border count as outside: x = 10, x = 40 and y = 60 all fail, while 39.9 and
    // 59.9 pass.
    struct Case
    {
        eng::Vec2 point;
        bool inside;
    } cases[] = {
        {{11.f, 21.f}, true},  {{39.9f, 59.9f}, true}, {{10.f, 30.f}, false},
        {{40.f, 30.f}, false}, {{25.f, 60.f}, false},  {{5.f, 5.f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer->checkTouchInScissorArea(c.point), c.inside) << c.point.x << "," << c.point.y;

    layer->getContainer()->setVisible(false);
    EXPECT_FALSE(layer->checkTouchInScissorArea(eng::Vec2(20.f, 30.f)));
    // Shown again so that the next check can fail only because of the hidden scene.
    layer->getContainer()->setVisible(true);
    scene->setVisible(false);
    EXPECT_FALSE(layer->checkTouchInScissorArea(eng::Vec2(20.f, 30.f))) << "an ancestor is hidden";
}

TEST_F(ScissorTest, OpacityReachesOwnChildrenAndTheContent)
{
    // The content sits one level deeper than the layer's own child, so the opacity has to pass
    // through the container to reach it.
    layer->setOpacity(128);
    EXPECT_EQ(own->getDisplayedOpacity(), 128);
    EXPECT_EQ(content->getDisplayedOpacity(), 128);
    eng::Sprite* later = box(1.f, 1.f);
    layer->addChild(later);
    EXPECT_EQ(later->getDisplayedOpacity(), 128) << "content added later fades too";
}

} // namespace
