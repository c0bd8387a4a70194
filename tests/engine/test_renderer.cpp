/*
 * Checks what the renderer is asked to draw, without a graphics device. A RecordingRenderer keeps
 * each call as a command; the tests visit a node tree or call the renderer directly, then compare
 * the order, kinds, colours and corners recorded. Clipping and render textures depend on one
 * another, because entering a target suspends the clipping and leaving it brings it back. The last
 * tests look up built-in shader programs and load custom ones from file pairs, with a static
 * compile hook that must be cleared after use.
 */
#include "ImageSandbox.h"

#include "engine/Diagnostics.h"
#include "engine/Node.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

#include "support/TestSupport.h"

#include <string>
#include <vector>

using eng::Color3B;
using eng::Color4B;
using eng::Node;
using eng::RecordingRenderer;
using eng::Rect;
using eng::Renderer;
using eng::ShaderProgram;
using eng::Sprite;
using Kind = eng::RecordingRenderer::Command::Kind;

namespace
{

// A solid sprite of a size, as the layouts make for backgrounds and dims.
Sprite* solid(float w, float h, const std::string& name)
{
    Sprite* s = Sprite::create();
    s->setTextureRect(Rect(0, 0, w, h));
    s->setName(name);
    return s;
}

// Turns the recorded drawing order into names, so that a failed comparison is readable; nodes need
// a name to be told apart.
std::vector<std::string> drawnNames(const RecordingRenderer& rec)
{
    std::vector<std::string> names;
    for (const eng::Node* n : rec.drawnNodes())
        names.push_back(n->getName());
    return names;
}

// Holds a root node and a recorder. The commands pile up over several draws, so a test that draws
// twice must clear them in between.
class RendererTest : public ::testing::Test
{
protected:
    RendererTest()
    {
        root = Node::create();
        // Keeps the root alive for the whole test, independent of the autorelease pool.
        root->retain();
    }
    ~RendererTest() override
    {
        // Gives up the fixture's own reference first, then lets the pool drop what it still holds.
        root->release();
        eng::PoolManager::drain();
    }
    // The identity transform makes the root's space the world space, so the expected points can be
    // worked out by hand.
    void draw() { root->visit(&rec, eng::AffineTransform::IDENTITY, 0); }

    Node* root;
    RecordingRenderer rec;
};

TEST_F(RendererTest, DrawOrderFollowsLocalZThenArrival)
{
    Sprite* parent = solid(10, 10, "parent");
    root->addChild(parent);
    parent->addChild(solid(1, 1, "above-b"), 1);
    parent->addChild(solid(1, 1, "below"), -1);
    parent->addChild(solid(1, 1, "zero-a"));
    parent->addChild(solid(1, 1, "above-a"), 1);
    parent->addChild(solid(1, 1, "zero-b"));
    root->addChild(solid(1, 1, "sibling"));
    Sprite* hidden = solid(1, 1, "hidden");
    hidden->addChild(solid(1, 1, "hidden-child"));
    hidden->setVisible(false);
    root->addChild(hidden);
    draw();
    // A child with negative z comes before its parent, the others after it. At equal z the order
    // of adding decides, which is why above-b precedes above-a. A parent's subtree is finished
    // before its sibling starts, and a hidden node takes its children with it.
    EXPECT_EQ(drawnNames(rec), (std::vector<std::string>{"below", "parent", "zero-a", "zero-b", "above-b",
                                                         "above-a", "sibling"}));

    // Moves the node from the front of the order to the end, behind the children with z 1, but
    // still within its parent and so before the sibling.
    parent->getChildByName("below")->setLocalZOrder(5);
    rec.clearCommands();
    draw();
    EXPECT_EQ(drawnNames(rec), (std::vector<std::string>{"parent", "zero-a", "zero-b", "above-b", "above-a",
                                                         "below", "sibling"}));
}

TEST_F(RendererTest, QuadsCarryTheDisplayedColourAndOpacity)
{
    // A cascading container over a sprite, and a plain sprite (no cascading) over its own child.
    Node* box = Node::create();
    box->setCascadeColorEnabled(true);
    box->setCascadeOpacityEnabled(true);
    root->addChild(box);
    Sprite* inBox = solid(4, 4, "inBox");
    inBox->setColor(Color3B(255, 128, 0));
    box->addChild(inBox);
    box->setColor(Color3B(128, 255, 255));
    box->setOpacity(128);

    Sprite* dim = solid(8, 8, "dim");
    dim->setColor(Color3B::BLACK);
    dim->setOpacity(100);
    root->addChild(dim);
    Sprite* onDim = solid(2, 2, "onDim");
    dim->addChild(onDim);
    draw();

    std::vector<eng::Quad> quads = rec.quads();
    // The plain nodes, root and box, produce no quad of their own.
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].node, inBox);
    // Each channel is the product over 255: red 255 * 128 / 255 = 128, green 128 * 255 / 255 =
    // 128, blue 0, and opacity 255 * 128 / 255 = 128.
    EXPECT_EQ(quads[0].color, Color4B(128, 128, 0, 128));
    EXPECT_EQ(quads[1].color, Color4B(0, 0, 0, 100));
    EXPECT_EQ(quads[2].node, onDim);
    EXPECT_EQ(quads[2].color, Color4B(255, 255, 255, 255)) << "a sprite does not cascade by default";
}

TEST_F(RendererTest, QuadsAreInWorldPointsUnderTheParentTransforms)
{
    Node* layer = Node::create();
    layer->setPosition(100, 200);
    layer->setScale(2.f);
    root->addChild(layer);
    Sprite* s = solid(10, 20, "s");
    // With the anchor at the lower left, the position is that corner itself.
    s->setAnchorPoint(eng::Vec2(0, 0));
    s->setPosition(5, 5);
    layer->addChild(s);
    draw();
    std::vector<eng::Quad> quads = rec.quads();
    ASSERT_EQ(quads.size(), 1u);
    // Scale first, then shift: (5, 5) * 2 + (100, 200) = (110, 210). The opposite corner (15, 25)
    // gives (130, 250).
    EXPECT_EQ(quads[0].positions[0], eng::Vec2(110, 210));
    EXPECT_EQ(quads[0].positions[3], eng::Vec2(130, 250));
    // A sprite without a program set is recorded with null, not with the default program.
    EXPECT_EQ(quads[0].shader, nullptr);

    s->setShaderProgram(ShaderProgram::getGrayscale());
    rec.clearCommands();
    draw();
    EXPECT_EQ(rec.quads()[0].shader, ShaderProgram::getGrayscale());
}

// --- clipping ---

TEST(RendererScissor, NestedBoxesIntersectAndRestore)
{
    RecordingRenderer rec;
    rec.beginFrame();
    EXPECT_EQ(Renderer::getCurrent(), &rec);
    EXPECT_FALSE(rec.isScissorEnabled());

    rec.pushScissor(Rect(0, 0, 100, 100));
    EXPECT_TRUE(rec.isScissorEnabled());
    EXPECT_EQ(rec.getScissorBox(), Rect(0, 0, 100, 100));
    rec.pushScissor(Rect(50, 60, 100, 100));
    // The overlap of both boxes: x 50..100 and y 60..100, so 50 by 40.
    EXPECT_EQ(rec.getScissorBox(), Rect(50, 60, 50, 40));
    rec.pushScissor(Rect(500, 500, 10, 10));
    // Clipping has to stay on with an empty box; switching it off would let everything through.
    EXPECT_TRUE(rec.isScissorEnabled());
    EXPECT_EQ(rec.getScissorBox().size, eng::Size::ZERO) << "no overlap draws nothing";
    rec.popScissor();
    EXPECT_EQ(rec.getScissorBox(), Rect(50, 60, 50, 40));
    rec.popScissor();
    EXPECT_EQ(rec.getScissorBox(), Rect(0, 0, 100, 100));
    rec.popScissor();
    EXPECT_FALSE(rec.isScissorEnabled());
    EXPECT_EQ(rec.getScissorDepth(), 0u);

    eng::LogCapture log;
    // One pop too many is logged and changes nothing; it adds no command to those counted below.
    rec.popScissor();
    EXPECT_TRUE(log.contains("Renderer: popScissor without a matching pushScissor"));
    rec.endFrame();
    EXPECT_EQ(Renderer::getCurrent(), nullptr);

    // The back end saw every change in order.
    std::vector<std::pair<bool, Rect>> changes;
    for (const auto& c : rec.commands())
        if (c.kind == Kind::Scissor) changes.emplace_back(c.scissorEnabled, c.scissorBox);
    // Three pushes and three matching pops.
    ASSERT_EQ(changes.size(), 6u);
    // The command holds the intersected box, not the one that was asked for.
    EXPECT_EQ(changes[1], std::make_pair(true, Rect(50, 60, 50, 40)));
    EXPECT_FALSE(changes[5].first);
}

TEST(RendererScissor, LowLevelStateForCallersThatSaveItThemselves)
{
    RecordingRenderer rec;
    rec.setScissorBox(Rect(1, 2, 3, 4));
    EXPECT_FALSE(rec.isScissorEnabled());
    EXPECT_TRUE(rec.commands().empty()) << "a box change while off needs no GL call";
    rec.setScissorEnabled(true);
    // The box set while clipping was off is kept and applies once it is switched on.
    EXPECT_EQ(rec.getScissorBox(), Rect(1, 2, 3, 4));
    rec.setScissorEnabled(true);
    rec.setScissorEnabled(false);
    size_t changes = 0;
    for (const auto& c : rec.commands())
        changes += c.kind == Kind::Scissor;
    // Switching on a second time changes nothing and so records nothing, which leaves one command
    // for on and one for off.
    EXPECT_EQ(changes, 2u);
}

// --- render targets ---

TEST(RenderTexture, HeadlessObjectWithASpriteOfItsSize)
{
    eng::RenderTexture* rt = eng::RenderTexture::create(1366, 768);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getContentSize(), eng::Size(1366, 768));
    EXPECT_EQ(rt->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    ASSERT_NE(rt->getSprite(), nullptr);
    EXPECT_EQ(rt->getSprite()->getTexture(), rt->getTexture());
    EXPECT_EQ(rt->getSprite()->getContentSize(), eng::Size(1366, 768));
    EXPECT_TRUE(rt->getSprite()->isFlippedY());
    EXPECT_TRUE(rt->getTexture()->hasPremultipliedAlpha());

    // Without a renderer the calls only track state.
    rt->begin();
    EXPECT_TRUE(rt->isDrawing());
    rt->clear(0, 0, 0, 0);
    rt->end();
    EXPECT_FALSE(rt->isDrawing());
    // An end without a begin; the object stays in its idle state.
    rt->end();
    // The one explicit clear; begin does not clear by itself.
    EXPECT_EQ(rt->getClearCount(), 1u);

    eng::LogCapture log;
    // A target needs a width and a height above zero; otherwise create returns null and logs the
    // size.
    EXPECT_EQ(eng::RenderTexture::create(0, 10), nullptr);
    EXPECT_TRUE(log.contains("RenderTexture: cannot make a 0x10 target"));
    eng::PoolManager::drain();
}

TEST(RenderTexture, BlurStyleFrameThroughTheCurrentRenderer)
{
    eng::RenderTexture* rt = eng::RenderTexture::create(200, 100);
    rt->retain();
    rt->setPosition(683, 384);
    Sprite* content = solid(10, 10, "content");
    content->retain();

    RecordingRenderer rec;
    rec.beginFrame();
    rec.pushScissor(Rect(0, 0, 50, 50));
    // First blurred frame: clear, draw the content into the target, then show the target's sprite.
    rt->beginWithClear(0, 0, 0, 0);
    EXPECT_EQ(rec.getRenderTarget(), rt);
    // The box pushed before is set aside while drawing into the target; end puts it back, as
    // checked below.
    EXPECT_FALSE(rec.isScissorEnabled()) << "no clipping inside a target";
    content->visit(&rec, eng::AffineTransform::IDENTITY, 0);
    rt->end();
    rec.flush();
    EXPECT_EQ(rec.getRenderTarget(), nullptr);
    EXPECT_TRUE(rec.isScissorEnabled());
    EXPECT_EQ(rec.getScissorBox(), Rect(0, 0, 50, 50));
    rt->visit(&rec, eng::AffineTransform::IDENTITY, 0);
    rec.popScissor();
    rec.endFrame();

    std::vector<Kind> kinds;
    for (const auto& c : rec.commands())
        kinds.push_back(c.kind);
    // The second Scissor is the target switching clipping off, and the third, after the return
    // from the target, restores it. The first Flush is the explicit call and the last one comes
    // from endFrame. The first Quad goes into the target, the second shows its image.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::BeginFrame, Kind::Scissor, Kind::Scissor, Kind::RenderTarget,
                                 Kind::Clear, Kind::Quad, Kind::RenderTarget, Kind::Scissor, Kind::Flush,
                                 Kind::Quad, Kind::Scissor, Kind::Flush, Kind::EndFrame}));
    std::vector<eng::Quad> quads = rec.quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].texture, rt->getTexture());
    // The target's image is centred where the render texture stands.
    EXPECT_EQ(quads[1].positions[0], eng::Vec2(583, 334));
    // The image of 200 by 100 is centred on (683, 384): minus (100, 50) gives the lower left
    // corner, plus (100, 50) this one.
    EXPECT_EQ(quads[1].positions[3], eng::Vec2(783, 434));
    // Rows are stored bottom first, so the sprite samples them upside down.
    EXPECT_EQ(quads[1].texCoords[0], eng::Vec2(0, 0));
    EXPECT_EQ(quads[1].texCoords[3], eng::Vec2(1, 1));
    content->release();
    rt->release();
    eng::PoolManager::drain();
}

// --- shader programs ---

TEST(ShaderProgram, BuiltinsByName)
{
    ShaderProgram* def = ShaderProgram::getDefault();
    ShaderProgram* grey = ShaderProgram::getGrayscale();
    ASSERT_NE(def, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(def, grey);
    // Compares pointers: the lookup by name must return the same shared object as the getter.
    EXPECT_EQ(ShaderProgram::getByName("default"), def);
    EXPECT_EQ(ShaderProgram::getByName("grayscale"), grey);
    EXPECT_EQ(ShaderProgram::getByName("shaders/bloor"), nullptr);
    EXPECT_EQ(def->getKind(), ShaderProgram::Kind::Default);
    EXPECT_TRUE(grey->isBuiltin());
    EXPECT_NE(grey->getFragmentSource().find("u_texture"), std::string::npos);
    EXPECT_NE(def->getVertexSource().find("a_position"), std::string::npos);
}

TEST(ShaderProgram, CustomProgramsFromTheFilePair)
{
    enginetest::ImageSandbox box;
    box.text("shaders/bloor.vsh", "void main() {}\n");
    box.text("shaders/bloor.fsh", "void main() { gl_FragColor = vec4(1.0); }\n");
    // Has no matching .fsh file, so that loading the pair must fail.
    box.text("shaders/half.vsh", "void main() {}\n");

    // A bare name and a path with an extension must lead to the same pair of files and the same
    // program name.
    for (const char* p : {"shaders/bloor", "shaders/bloor.fsh"})
    {
        SCOPED_TRACE(p);
        ShaderProgram* blur = ShaderProgram::createFromNameOrPath(p);
        ASSERT_NE(blur, nullptr);
        EXPECT_EQ(blur->getName(), "shaders/bloor");
        EXPECT_EQ(blur->getKind(), ShaderProgram::Kind::Custom);
        EXPECT_EQ(blur->getVertexFile(), "shaders/bloor.vsh");
        EXPECT_EQ(blur->getFragmentSource(), "void main() { gl_FragColor = vec4(1.0); }\n");
    }

    eng::LogCapture log;
    EXPECT_EQ(ShaderProgram::createFromNameOrPath("shaders/half"), nullptr);
    EXPECT_TRUE(log.contains("ShaderProgram: missing shader file [shaders/half.fsh]"));
    EXPECT_EQ(ShaderProgram::createFromFiles("nope.vsh", "shaders/bloor.fsh"), nullptr);
    EXPECT_TRUE(log.contains("ShaderProgram: missing shader file [nope.vsh]"));

    // The back end's compile hook can refuse a program.
    std::vector<std::string> compiled;
    // The hook is static and this one refers to a local of the test, so it has to be cleared
    // before the test returns. Returning false refuses the program, and create then gives null.
    ShaderProgram::setCompileHook(
        [&](ShaderProgram& p)
        {
            compiled.push_back(p.getName());
            return false;
        });
    EXPECT_EQ(ShaderProgram::createFromNameOrPath("shaders/bloor"), nullptr);
    ShaderProgram::setCompileHook(nullptr);
    // One attempt calls the hook once; a refused program is not tried again.
    EXPECT_EQ(compiled, std::vector<std::string>{"shaders/bloor"});
    EXPECT_TRUE(log.contains("ShaderProgram: [shaders/bloor] does not compile"));
    eng::PoolManager::drain();
}

} // namespace
