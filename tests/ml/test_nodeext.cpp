// Node extensions: the node kinds, loading their own layouts, the layer lifecycle, callbacks, the back key,
// the block layer and the blurred rendering.

#include "test_loader_sandbox.h"

#include "ml/Config.h"
#include "ml/LayerExt.h"
#include "ml/MenuExt.h"
#include "ml/NodeExt.h"
#include "ml/ObjectFactory.h"
#include "ml/SpriteExt.h"
#include "ml/Text.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/InputInjector.h"
#include "engine/KeyCode.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

namespace
{

using mltest::LoaderSandbox;
using mltest::Xml;

// Stands in for the scene with a layer stack: the hooks treat one test scene as it and record the pushes.
struct FakeSmartScene
{
    // Installs hooks that capture this object, so it has to outlive each callback that may reach
    // them. Tests that need the default hooks first, such as the block layer test, create it part
    // way through.
    FakeSmartScene()
    {
        SmartSceneHooks hooks;
        // The cast answers for the one scene assigned to the scene field. Until a test sets that
        // field, a real scene yields null and code that needs a layer stack sees none. The
        // resulting SmartScene pointer is just a token: pushLayer casts it back to eng::Scene
        // before touching it.
        hooks.cast = [this](eng::Scene* s)
        { return s == scene ? reinterpret_cast<SmartScene*>(s) : nullptr; };
        // Adding the layer as a child gives it a parent, which tests later read to see whether it
        // is still shown. Both vectors grow together, so pushed[i] and modals[i] describe the same
        // push.
        hooks.pushLayer = [this](SmartScene* s, eng::Layer* layer, bool modal)
        {
            reinterpret_cast<eng::Scene*>(s)->addChild(layer);
            pushed.push_back(layer);
            modals.push_back(modal);
        };
        setSmartSceneHooks(hooks);
    }
    // Default hooks replace the lambdas before the captured this becomes invalid.
    ~FakeSmartScene() { setSmartSceneHooks(SmartSceneHooks()); }

    eng::Scene* scene = nullptr;
    // Plain pointers that own nothing; they are usable while the scene or the tested layer still
    // holds the pushed layer.
    std::vector<eng::Layer*> pushed;
    std::vector<bool> modals;
};

class NodeExtTest : public ::testing::Test
{
protected:
    // The scene is already running when a test starts, so a layer added to it is entered at once.
    // The appearance and blur tests rely on this.
    void SetUp() override { scene = sandbox.runScene(); }

    // Builds a layer from an XML literal. The document lives only for this call, so the returned
    // layer must not refer back into it.
    IntrusivePtr<LayerExt> layerFrom(const std::string& xml)
    {
        IntrusivePtr<LayerExt> layer = LayerExt::create();
        Xml doc(xml);
        layer->load(doc.root());
        return layer;
    }

    // Declared ahead of the trap, so it is set up before it and torn down after it.
    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
    eng::Scene* scene = nullptr;
};

// Walks a table of factory keys, each with a predicate on the built object. The predicates are
// lambdas without captures, which is what lets them convert to plain function pointers; one that
// captured a variable would not compile here.
TEST_F(NodeExtTest, FactoryKeysBuildTheNodeKinds)
{
    struct Case
    {
        const char* key;
        bool (*check)(eng::Ref*);
    } cases[] = {
        {"node", [](eng::Ref* r) { return dynamic_cast<eng::Node*>(r) && !dynamic_cast<NodeExt*>(r); }},
        {"sprite", [](eng::Ref* r) { return dynamic_cast<eng::Sprite*>(r) != nullptr; }},
        {"layer", [](eng::Ref* r) { return dynamic_cast<eng::Layer*>(r) != nullptr; }},
        {"menu", [](eng::Ref* r) { return dynamic_cast<eng::Menu*>(r) != nullptr; }},
        {"layerext", [](eng::Ref* r) { return dynamic_cast<LayerExt*>(r) != nullptr; }},
        {"nodeext", [](eng::Ref* r) { return dynamic_cast<NodeExt_*>(r) != nullptr; }},
        {"spriteext", [](eng::Ref* r) { return dynamic_cast<SpriteExt*>(r) != nullptr; }},
        {"menuext", [](eng::Ref* r) { return dynamic_cast<MenuExt*>(r) != nullptr; }},
        {"label", [](eng::Ref* r) { return dynamic_cast<Text*>(r) != nullptr; }},
        {"bmlabel", [](eng::Ref* r) { return dynamic_cast<Text*>(r) != nullptr; }},
        {"progresstimer",
         [](eng::Ref* r)
         {
             auto* t = dynamic_cast<eng::ProgressTimer*>(r);
             return t && !t->getSprite();
         }},
        {"action", [](eng::Ref* r) { return dynamic_cast<EventAction*>(r) != nullptr; }},
        {"runaction",
         [](eng::Ref* r) { return dynamic_cast<EventRunAction*>(r) && r->getReferenceCount() > 0; }},
        {"stopaction", [](eng::Ref* r) { return dynamic_cast<EventStopAction*>(r) != nullptr; }},
        {"stopallaction", [](eng::Ref* r) { return dynamic_cast<EventStopAllAction*>(r) != nullptr; }},
        {"runevent", [](eng::Ref* r) { return dynamic_cast<EventRunEvent*>(r) != nullptr; }},
        {"setproperty", [](eng::Ref* r) { return dynamic_cast<EventSetProperty*>(r) != nullptr; }},
        {"playsound", [](eng::Ref* r) { return dynamic_cast<EventPlaySound*>(r) != nullptr; }},
        {"createnode", [](eng::Ref* r) { return dynamic_cast<EventCreateNode*>(r) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        // Failures of different rows are reported on the same lines, so the trace adds the key
        // that tells them apart.
        SCOPED_TRACE(c.key);
        // The pointer holds a reference for one turn of the loop, which keeps the object alive
        // during the check.
        IntrusivePtr<eng::Ref> built = Factory::shared()->build(c.key);
        ASSERT_TRUE(built);
        EXPECT_TRUE(c.check(built.ptr()));
    }
    // By now the loop has dropped its own references, so whatever the pool still holds is released
    // inside this test and not in a later one.
    eng::PoolManager::drain();
}

TEST_F(NodeExtTest, LoadJoinsDirectoryAndFileAndRunsOnLoaded)
{
    // Both spellings must lead to loader/basic.xml: the separator is added when missing and not
    // doubled when present.
    for (const char* directory : {"loader", "loader/"})
    {
        SCOPED_TRACE(directory);
        IntrusivePtr<NodeExt_> node = NodeExt_::create();
        node->load(directory, "basic.xml");
        // The name comes from the root element, so loading configures the existing node and does
        // not hang a new one beneath it.
        EXPECT_EQ(node->as_node_pointer()->getName(), "root");
        EXPECT_NE(node->getChildByPath("a/b"), nullptr);
        // The integer path and the name path must reach the same node. The check above has ruled
        // out that they agree merely by both being null.
        EXPECT_EQ(node->getChildByPath(std::vector<int>{7, 8}), node->getChildByPath("a/b"));
    }
    // An empty path and a file that does not exist are both tolerated: the load is not fatal and
    // the node stays without children.
    IntrusivePtr<NodeExt_> untouched = NodeExt_::create();
    untouched->load("");
    untouched->load("loader/no_such_file.xml");
    EXPECT_EQ(untouched->getChildrenCount(), 0u);
}

TEST_F(NodeExtTest, ActionsReplaceByNameAndEventListNamesAreExpanded)
{
    // Defined before the layer is loaded, because the list name is expanded while loading. The
    // object lives to the end of the test, so the property value finds its macro too, whenever it
    // is expanded.
    macros::Temporal macro({{"list_name", "shown"}, {"hidden_value", "no"}});
    IntrusivePtr<LayerExt> layer = layerFrom(R"(<l>
        <actions>
          <a name="fx" value="DelayTime[1]"/>
          <b name="fx" value="DelayTime[2]"/>
        </actions>
        <events>
          <e name="##list_name##"><setproperty property="visible" value="##hidden_value##"/></e>
        </events>
        <paramcollection><p name="k" value="v"/></paramcollection>
      </l>)");
    // The duration is read through FiniteTimeAction, so the stored action has to be cast to that
    // type first.
    auto* fx = dynamic_cast<eng::FiniteTimeAction*>(layer->getAction("fx"));
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->getDuration(), 2.f) << "the later entry of a name replaces the earlier";
    EXPECT_EQ(layer->getActions().size(), 1u);

    // The list is stored under the expanded name "shown". Looking it up by the raw text finds
    // nothing, which also shows that the lookup does not expand its argument.
    EXPECT_EQ(layer->getEventsList("##list_name##"), nullptr);
    // A true result means a list of that name was found. Running it sets visible from
    // hidden_value, which is "no".
    EXPECT_TRUE(layer->runEvent("shown"));
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(layer->getParamCollection().get("k"), "v");
    // The result tells whether the element's tag was recognised, not whether it held anything: an
    // empty paramcollection still gives true.
    EXPECT_TRUE(layer->loadXmlEntity("paramcollection", Xml("<pc/>").root()));
    EXPECT_FALSE(layer->loadXmlEntity("anything_else", Xml("<x/>").root()));
}

// The appearance list creates a child called marker, so the presence of that child shows whether
// the list has run.
TEST_F(NodeExtTest, AppearanceRunsOnceOnTheFirstEntry)
{
    IntrusivePtr<LayerExt> counted = layerFrom(R"(<l><events>
        <a name="appearance"><createnode><node type="node" name="marker"/></createnode></a>
      </events></l>)");
    scene->addChild(counted.ptr());
    EXPECT_NE(counted->getChildByName("marker"), nullptr);
    // The test's own pointer keeps the layer alive while it has no parent. The old marker must go
    // before the second entry, or it would be found there and look like a second run.
    counted->removeFromParent();
    counted->getChildByName("marker")->removeFromParent();
    scene->addChild(counted.ptr());
    EXPECT_EQ(counted->getChildByName("marker"), nullptr) << "appearance happens once";
}

// Compares the two ways out. A layer with a disappearance list runs it at once, and leaving the
// scene is then up to the list; this one only hides the layer. A layer without a list is removed
// by an action, which takes a step.
TEST_F(NodeExtTest, DisappearanceRunsItsListOrRemovesTheLayerOnTheNextStep)
{
    IntrusivePtr<LayerExt> withList = layerFrom(R"(<l name="with"><events>
        <d name="disappearance"><setproperty property="visible" value="no"/></d>
      </events></l>)");
    IntrusivePtr<LayerExt> without = layerFrom(R"(<l name="without"/>)");
    scene->addChild(withList.ptr());
    scene->addChild(without.ptr());

    withList->disappearance();
    without->disappearance();
    EXPECT_FALSE(withList->isVisible());
    EXPECT_EQ(without->getParent(), scene) << "not at once";
    sandbox.step();
    EXPECT_EQ(without->getParent(), nullptr) << "removed on the next action step";
    EXPECT_EQ(withList->getParent(), scene) << "a layer with a list stays";
}

TEST_F(NodeExtTest, LayerCallbacksByDescription)
{
    FakeSmartScene smart;
    // From here on the cast hook accepts the running scene, which pushlayer needs below.
    smart.scene = scene;
    // The openurl description carries a configuration key and not the address itself, so the key
    // must have a value before the callback is called.
    Config::shared()->setDefaultValue("test_nodeext_url", "https://example.org/page");
    // The application object is shared between tests; clearing its record lets the count below
    // cover this test alone.
    eng::Application::getInstance()->clearOpenedUrls();

    IntrusivePtr<LayerExt> layer = layerFrom(R"(<l><events>
        <s name="show"><setproperty property="tag" value="42"/></s>
      </events></l>)");
    scene->addChild(layer.ptr());

    // A description is a command, optionally followed by a colon and its argument. The callbacks
    // are called with a null sender, so none of those tried here may depend on one.
    MenuCallback show = layer->get_callback_by_description("runevent:show");
    ASSERT_TRUE(show);
    show(nullptr);
    EXPECT_EQ(layer->getTag(), 42);

    MenuCallback url = layer->get_callback_by_description("openurl:test_nodeext_url");
    ASSERT_TRUE(url);
    url(nullptr);
    ASSERT_EQ(eng::Application::getInstance()->getOpenedUrls().size(), 1u);
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls()[0], "https://example.org/page");

    MenuCallback push = layer->get_callback_by_description("pushlayer:nodeext/dialog.xml");
    ASSERT_TRUE(push);
    push(nullptr);
    // An assertion and not an expectation, since the next lines index the first element.
    ASSERT_EQ(smart.pushed.size(), 1u);
    EXPECT_EQ(smart.pushed[0]->getName(), "dialog");
    EXPECT_TRUE(smart.modals[0]) << "pushed as a modal layer";
    EXPECT_NE(dynamic_cast<LayerExt*>(smart.pushed[0]), nullptr);

    // Creating the callback succeeds even though the file does not hold a layer. The file's root
    // is checked when the callback runs, and that is where the fatal error comes.
    MenuCallback notLayer = layer->get_callback_by_description("pushlayer:nodeext/not_a_layer.xml");
    EXPECT_FATAL(notLayer(nullptr), "newLayer");

    EXPECT_TRUE(layer->get_callback_by_description("popscene"));
    // An unknown description gives an empty callback, so a caller has to test the result before
    // calling it.
    EXPECT_FALSE(layer->get_callback_by_description("something_else"));
    EXPECT_FALSE(NodeExt_::create()->get_callback_by_description("close"))
        << "the plain extension knows none";

    // Kept near the end because it takes the layer out of the scene, which the earlier callbacks
    // still use. The layer has no disappearance list, so the removal needs a step.
    MenuCallback close = layer->get_callback_by_description("close");
    ASSERT_TRUE(close);
    close(nullptr);
    sandbox.step();
    EXPECT_EQ(layer->getParent(), nullptr);
    EXPECT_TRUE(layer->get_callback_by_description("disappearance"));
}

// The callback acts on the director and not on the scene that holds its layer: the layer sits in
// the first scene, while the second one is running and gets popped.
TEST_F(NodeExtTest, PopSceneCallbackPopsTheRunningScene)
{
    IntrusivePtr<LayerExt> layer = LayerExt::create();
    scene->addChild(layer.ptr());
    eng::Scene* second = eng::Scene::create();
    eng::Director::getInstance()->pushScene(second);
    // The scene count is read after a step, once the push has been carried out; the pop below is
    // treated the same way.
    sandbox.step();
    ASSERT_EQ(eng::Director::getInstance()->getSceneCount(), 2u);
    layer->get_callback_by_description("popscene")(nullptr);
    sandbox.step();
    EXPECT_EQ(eng::Director::getInstance()->getSceneCount(), 1u);
}

TEST_F(NodeExtTest, TheBackKeyCallsDisappearance)
{
    IntrusivePtr<LayerExt> layer = LayerExt::create();
    scene->addChild(layer.ptr());
    // Called twice on purpose: asking again must do no harm.
    layer->setDisapparanceOnBackButton();
    layer->setDisapparanceOnBackButton();

    eng::InputInjector::keyTap(eng::KeyCode::SPACE);
    sandbox.step();
    EXPECT_EQ(layer->getParent(), scene) << "another key does nothing";

    // Press and release are sent apart, with a step between them, so that a reaction to the press
    // would show. The release then leads to disappearance, which removes a layer without a list on
    // the following step.
    eng::InputInjector::keyPressed(eng::KeyCode::BACK);
    sandbox.step();
    EXPECT_EQ(layer->getParent(), scene) << "on release, not on press";
    eng::InputInjector::keyReleased(eng::KeyCode::BACK);
    sandbox.step();
    EXPECT_EQ(layer->getParent(), nullptr);
}

TEST_F(NodeExtTest, TheBlockLayerSwallowsForAWhileWithASpinner)
{
    // The image has to exist before initBlockLayer is given its path.
    sandbox.png("images/spinner.png", 16, 16);
    IntrusivePtr<LayerExt> layer = LayerExt::create();
    scene->addChild(layer.ptr());
    // Two preconditions are checked in turn: the block layer must have been initialised, and the
    // layer must be in a scene that the cast hook accepts. The second one fails here because the
    // fake scene is created further down.
    EXPECT_FATAL(layer->pushBlockLayer(true, 1.f), "_blockLayer != nullptr");
    layer->initBlockLayer("images/spinner.png");
    EXPECT_FATAL(layer->pushBlockLayer(true, 1.f), "scene");

    FakeSmartScene smart;
    smart.scene = scene;
    layer->pushBlockLayer(true, 1.f);
    ASSERT_EQ(smart.pushed.size(), 1u);
    EXPECT_TRUE(smart.modals[0]);
    // The same object is shown and hidden again throughout the test. It is read after it has left
    // the scene, so the tested layer must keep holding it.
    eng::Layer* block = smart.pushed[0];
    ASSERT_EQ(block->getChildrenCount(), 1u);
    eng::Node* spinner = block->getChildren()[0];
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->getPosition(), eng::Vec2(eng::Director::getInstance()->getVisibleSize().width / 2,
                                                eng::Director::getInstance()->getVisibleSize().height / 2));
    // Thirty steps give half a turn at one turn per second, so a step is 1/60 s. The 31 steps that
    // follow make 61 in total, just past the one second duration.
    sandbox.step(30);
    EXPECT_NEAR(spinner->getRotation(), 180.f, 1e-2) << "a turn per second";
    EXPECT_EQ(block->getParent(), scene);
    sandbox.step(31);
    EXPECT_EQ(block->getParent(), nullptr) << "gone after the duration";

    // Without the spinner, and popped by hand before its time.
    layer->pushBlockLayer(false, 5.f);
    // The spinner is hidden and not taken out, so this pointer stays good for both kinds of push.
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(block->getParent(), scene);
    // Popping by hand removes the block layer at once, with no step in between.
    layer->popBlockLayer();
    EXPECT_EQ(block->getParent(), nullptr);

    // Pushed twice in a row: started over, not added twice.
    layer->pushBlockLayer(true, 1.f);
    layer->pushBlockLayer(true, 1.f);
    EXPECT_EQ(block->getParent(), scene);
}

// A screen drawn blurred while it is not running.
class BlurLayer : public LayerExt, public LayerBlur
{
public:
    // Construction alone does not set up the layer; init has to run before it is used.
    static IntrusivePtr<BlurLayer> create()
    {
        auto layer = make_intrusive<BlurLayer>();
        layer->init();
        return layer;
    }
    // Ties blurring to the running state, so the test can switch it with onEnter and onExit.
    bool isBlurActive() override { return !isRunning(); }
    // The qualified call draws the layer by its normal route and avoids virtual dispatch. The
    // counter tells real drawing of the content from frames that merely reuse the blurred picture.
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags) override
    {
        ++contentVisits;
        LayerExt::visit(renderer, transform, flags);
    }
    int contentVisits = 0;
};

TEST_F(NodeExtTest, BlurDrawsTheCoveredScreenOnceAndBlursItForNineFrames)
{
    IntrusivePtr<BlurLayer> layer = BlurLayer::create();
    EXPECT_FALSE(layer->getIsUseBlur());
    ASSERT_TRUE(xmlLoader::setProperty(layer.ptr(), "useblur", "yes"));
    EXPECT_TRUE(layer->getIsUseBlur());
    // Setting the property is enough to create the render target; no frame has to be drawn first.
    // It covers the visible area and is centred on it.
    ASSERT_NE(layer->getBlurTarget(), nullptr);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    EXPECT_EQ(layer->getBlurTarget()->getContentSize(), visible);
    EXPECT_EQ(layer->getBlurTarget()->getPosition(), eng::Vec2(visible.width / 2, visible.height / 2));

    eng::RecordingRenderer renderer;
    // Entering the running scene makes isRunning true and so keeps the blur inactive for the first
    // three visits.
    scene->addChild(layer.ptr());
    // Running: not active, drawn normally every frame.
    for (int i = 0; i < 3; ++i)
        layer->visitWithBlur(&renderer, eng::AffineTransform::IDENTITY, 0);
    EXPECT_EQ(layer->contentVisits, 3);
    EXPECT_EQ(layer->getBlurFrameCounter(), 0);

    // Covered: the content is drawn once into the target, then the target is re-blurred.
    layer->onExit();
    // Read after onExit, so the difference below counts just the clears made by the blurred
    // visits. The layer is still a child of the scene; only its running state has changed.
    const unsigned clears = layer->getBlurTarget()->getClearCount();
    for (int i = 0; i < 15; ++i)
        layer->visitWithBlur(&renderer, eng::AffineTransform::IDENTITY, 0);
    // Three normal visits plus one into the target make 4, although visitWithBlur was called 15
    // more times.
    EXPECT_EQ(layer->contentVisits, 4);
    EXPECT_EQ(layer->getBlurTarget()->getClearCount(), clears + 1);
    // Fifteen visits are more than the counter needs, so the surplus ones show that it stops at
    // 10.
    EXPECT_EQ(layer->getBlurFrameCounter(), 10) << "blurrier for 9 frames, then it stays";

    // Uncovered again: the counter starts over.
    layer->onEnter();
    // A single normal visit is enough to reset the counter, and it draws the content directly,
    // taking the total from 4 to 5.
    layer->visitWithBlur(&renderer, eng::AffineTransform::IDENTITY, 0);
    EXPECT_EQ(layer->getBlurFrameCounter(), 0);
    EXPECT_EQ(layer->contentVisits, 5);

    ASSERT_TRUE(xmlLoader::setProperty(layer.ptr(), "useblur", "no"));
    // Switching the property off also gives up the render target.
    EXPECT_EQ(layer->getBlurTarget(), nullptr);
}

TEST_F(NodeExtTest, MixInKindsInitTheirEngineNode)
{
    IntrusivePtr<SpriteExt> sprite = SpriteExt::create();
    // The extension and the engine node are two bases of one object, so as_node_pointer must lead
    // back to that same object.
    EXPECT_EQ(sprite->as_node_pointer(), sprite.ptr());
    EXPECT_NE(sprite->getTexture(), nullptr) << "the engine sprite was initialised";
    IntrusivePtr<MenuExt> menu = MenuExt::create();
    EXPECT_TRUE(menu->isEnabled());
    // Menus and layers take the window size when they are initialised, so a size that matches
    // shows that the engine's init has run.
    EXPECT_EQ(menu->getContentSize(), eng::Director::getInstance()->getWinSize());
    IntrusivePtr<LayerExt> layer = LayerExt::create();
    EXPECT_EQ(layer->getContentSize(), eng::Director::getInstance()->getWinSize());
    EXPECT_TRUE(layer->getParamCollection().empty());
    // Asking for an action that was not loaded gives null and is not an error.
    EXPECT_EQ(layer->getAction("none"), nullptr);
}

} // namespace
