// Scene flow: the layer stack of smart scenes (modal groups, the shadow, closing, enter/exit), the texture
// preloader, the splash and the battle loading scene.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "TowerDefenseBase/scenes/SplashScene.h"
#include "ml/LayerExt.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/EventListener.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using scenetest::RecordingLayer;
using scenetest::SceneSandbox;

// The build must define TD_FIXTURES_DIR for this to compile. Which root a sandbox gets matters to
// the splash tests: one built without this path finds a splash layout, one built with it does not.
const std::string kFixtures = std::string(TD_FIXTURES_DIR) + "/scenes";

// A smart scene that records what it was told.
class ProbeScene : public SmartScene
{
public:
    // Construction and init are separate steps: the smart pointer already owns the scene when init
    // receives the main layer. The caller gets an owning pointer and still has to run the scene.
    static IntrusivePtr<ProbeScene> create(eng::Layer* main)
    {
        auto scene = make_intrusive<ProbeScene>();
        scene->init(main);
        return scene;
    }
    // Names are stored instead of pointers, so an expectation can be checked after the layer
    // itself is gone. Layers in one test therefore need distinct names, and the vector order is
    // the order of the callbacks.
    void onLayerPushed(eng::Layer* layer) override { pushed.push_back(layer->getName()); }
    void onLayerPoped(eng::Layer* layer) override { poped.push_back(layer->getName()); }

    std::vector<std::string> pushed, poped;
};

// Counts the touches that reach a layer (claimed without swallowing).
int* countTouches(eng::Layer* layer)
{
    // The counter lives on the heap because the listener's lambda copies the pointer and is called
    // long after this function has returned. The caller owns it and must keep it alive while the
    // listener can still fire; the fixture holds it in mainTouches.
    auto* count = new int(0);
    auto* listener = eng::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [count](eng::Touch*, eng::Event*)
    {
        ++*count;
        return true;
    };
    // Binding the listener to the layer, not to a fixed priority, makes it follow the layer's
    // state. A layer that has exited gets no touches, and the modal tests measure exactly that
    // through the count.
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                               layer);
    return count;
}

class SmartSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the layer must exist before a listener can be bound to it, and the
        // scene needs the layer as its main one before it is run.
        main = RecordingLayer::create("main", &log);
        mainTouches.reset(countTouches(main.ptr()));
        scene = ProbeScene::create(main.ptr());
        SceneSandbox::run(scene.ptr());
        // Running the scene enters the main layer and writes to the log. Clearing it here lets a
        // test count only the events that it causes itself.
        log.clear();
    }
    // This runs before the fixture's members are destroyed, so the director lets go of the scene
    // while the touch counter and the log still exist.
    void TearDown() override { eng::Director::getInstance()->reset(); }

    // Gives the newest shadow, which belongs to the topmost modal group, or null when no modal
    // group is open. Tests that expect a shadow check for null before they read it.
    eng::Sprite* shadow() const
    {
        return scene->getShadows().empty() ? nullptr : scene->getShadows().back().ptr();
    }
    static void tapCentre() { eng::InputInjector::tap(eng::Vec2(500.f, 300.f)); }

    // Declared first: the layers write into it until the director lets the scene go.
    std::vector<std::string> log;
    // Members are destroyed in reverse order, so the sandbox outlives the main layer, the counter
    // and the scene declared below it.
    SceneSandbox sandbox{kFixtures};
    testsupport::AssertTrap trap;
    IntrusivePtr<RecordingLayer> main;
    std::unique_ptr<int> mainTouches;
    IntrusivePtr<ProbeScene> scene;
};

TEST_F(SmartSceneTest, NonModalPushKeepsTheMainLayerRunningWithoutShadow)
{
    auto panel = RecordingLayer::create("panel", &log);
    scene->pushLayer(panel.ptr(), false);

    EXPECT_EQ(scene->getGroupCount(), 1u);
    // The panel joined the group of the main layer instead of opening its own, so group 0 holds
    // both.
    ASSERT_EQ(scene->getGroup(0).size(), 2u);
    EXPECT_EQ(panel->getParent(), scene.ptr());
    // Layers are stacked in steps of two. The free slot directly under a layer is where its shadow
    // goes if it is pushed modally, so a step of one would leave no room for it.
    EXPECT_EQ(panel->getLocalZOrder(), main->getLocalZOrder() + 2);
    EXPECT_TRUE(main->isRunning());
    EXPECT_TRUE(panel->isRunning());
    EXPECT_TRUE(scene->getShadows().empty());
    EXPECT_EQ(scene->getChildByName("shadow"), nullptr);
    EXPECT_EQ(scene->pushed, std::vector<std::string>{"panel"});

    // Both layers of a group stay running, so a tap still reaches the main layer below the panel.
    tapCentre();
    EXPECT_EQ(*mainTouches, 1);
}

TEST_F(SmartSceneTest, ModalPushStopsTheMainLayerAndFadesAShadowInJustBelowIt)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    scene->pushLayer(dialog.ptr(), true);

    // A modal push opens a new group: main stays in group 0 and the dialog becomes group 1. The
    // lower group is stopped but still drawn, hence not running yet visible.
    EXPECT_EQ(scene->getGroupCount(), 2u);
    EXPECT_FALSE(main->isRunning());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(dialog->isRunning());
    // Counting the entries, not just finding one, also catches a layer that is told to exit twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "exit:main"), 1);

    ASSERT_NE(shadow(), nullptr);
    EXPECT_EQ(shadow()->getName(), "shadow");
    EXPECT_EQ(shadow()->getParent(), scene.ptr());
    EXPECT_EQ(shadow()->getLocalZOrder(), dialog->getLocalZOrder() - 1);
    EXPECT_EQ(shadow()->getColor(), eng::Color3B::BLACK);
    // The fade is an action and has not been stepped yet, so the shadow starts fully transparent.
    EXPECT_EQ(shadow()->getOpacity(), 0);
    // A one-pixel image stretched over the visible area.
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    EXPECT_NEAR(shadow()->getContentSize().width * shadow()->getScaleX(), visible.width, 0.5f);
    EXPECT_NEAR(shadow()->getContentSize().height * shadow()->getScaleY(), visible.height, 0.5f);
    EXPECT_NEAR(shadow()->getPosition().x, visible.width / 2, 0.5f);

    SceneSandbox::step(0.1f);
    // The fade runs from 0 to 204 in 0.2 s, so after 0.1 s it is half way, at 102. The tolerance
    // absorbs rounding to whole opacity values.
    EXPECT_NEAR(shadow()->getOpacity(), 102, 3);
    SceneSandbox::step(0.1f);
    EXPECT_EQ(shadow()->getOpacity(), SmartScene::getOpacityBackLayer());
    // The line above compares with the scene's own setting; this one pins the number, so a change
    // of the setting is noticed too.
    EXPECT_EQ(shadow()->getOpacity(), 204);

    tapCentre();
    EXPECT_EQ(*mainTouches, 0) << "a covered layer hears no touch";
}

TEST_F(SmartSceneTest, ClosingTheLastLayerOfAModalGroupReentersTheLayersBelow)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    auto extra = RecordingLayer::create("extra", &log);
    scene->pushLayer(dialog.ptr(), true);
    scene->pushLayer(extra.ptr(), false);
    // Lets the 0.2 s fade-in finish. Closing earlier would start the fade-out from a lower
    // opacity, and the half-way value checked below would no longer be 102.
    SceneSandbox::step(0.3f);
    ASSERT_EQ(scene->getGroupCount(), 2u);
    ASSERT_EQ(scene->getGroup(1).size(), 2u);
    EXPECT_EQ(extra->getLocalZOrder(), dialog->getLocalZOrder() + 2);
    // The scene takes a shadow off its list as soon as the group closes, while the sprite is still
    // fading. Without this reference the test could neither find the sprite nor ask for its parent
    // after it has left.
    IntrusivePtr<eng::Sprite> firstShadow = shadow();

    // A non-modal member closes alone: the group and the shadow stay.
    extra->removeFromParent();
    EXPECT_EQ(scene->getGroupCount(), 2u);
    EXPECT_EQ(scene->getShadows().size(), 1u);
    EXPECT_FALSE(main->isRunning());
    EXPECT_EQ(scene->poped, std::vector<std::string>{"extra"});

    log.clear();
    // Removing the layer from its parent is all it takes to close it. The scene has to notice this
    // by itself, drop the empty group and re-enter the one below.
    dialog->removeFromParent();
    EXPECT_EQ(scene->getGroupCount(), 1u);
    EXPECT_TRUE(main->isRunning());
    // The log is searched, not compared as a whole, because the dialog's own exit may be recorded
    // in it as well.
    EXPECT_NE(std::find(log.begin(), log.end(), "enter:main"), log.end());
    EXPECT_EQ(scene->poped, (std::vector<std::string>{"extra", "dialog"}));
    EXPECT_TRUE(scene->getShadows().empty());
    // The shadow fades out over the same 0.2 s, then leaves the scene.
    ASSERT_EQ(firstShadow->getParent(), scene.ptr());
    SceneSandbox::step(0.1f);
    EXPECT_NEAR(firstShadow->getOpacity(), 102, 3);
    // Together with the previous step this makes 0.22 s, a little past the 0.2 s fade, so the
    // removal that follows the fade has run too.
    SceneSandbox::step(0.12f);
    EXPECT_EQ(firstShadow->getParent(), nullptr);

    tapCentre();
    EXPECT_EQ(*mainTouches, 1);
}

TEST_F(SmartSceneTest, ModalGroupsStackWithAShadowEach)
{
    auto first = RecordingLayer::create("first", &log);
    auto second = RecordingLayer::create("second", &log);
    scene->pushLayer(first.ptr(), true);
    scene->pushLayer(second.ptr(), true);
    // The groups are main, first and second. Only the two modal ones bring a shadow, listed from
    // bottom to top, so index 1 belongs to the second dialog.
    EXPECT_EQ(scene->getGroupCount(), 3u);
    EXPECT_EQ(scene->getShadows().size(), 2u);
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(second->getLocalZOrder(), first->getLocalZOrder() + 2);
    EXPECT_EQ(scene->getShadows()[1]->getLocalZOrder(), second->getLocalZOrder() - 1);

    second->removeFromParent();
    EXPECT_TRUE(first->isRunning());
    // Closing the top group wakes only the group directly below it. The main layer stays stopped
    // because the first dialog still covers it.
    EXPECT_FALSE(main->isRunning());
    EXPECT_EQ(scene->getShadows().size(), 1u);
}

TEST_F(SmartSceneTest, PushModeOverridesTheCallersFlag)
{
    // The caller passes false but the mode wins: the layer opens a second group as if it had been
    // pushed modally.
    scene->setPushMode(SmartScene::kPushLayerAlwaysModal);
    auto a = RecordingLayer::create("a", &log);
    scene->pushLayer(a.ptr(), false);
    EXPECT_EQ(scene->getGroupCount(), 2u);

    scene->setPushMode(SmartScene::kPushLayerNeverModal);
    auto b = RecordingLayer::create("b", &log);
    // Here the caller asks for modal and is overruled the other way: b joins the top group next to
    // a, so the group count stays at 2 and group 1 grows to two layers.
    scene->pushLayer(b.ptr(), true);
    EXPECT_EQ(scene->getGroupCount(), 2u);
    EXPECT_EQ(scene->getGroup(1).size(), 2u);
}

TEST_F(SmartSceneTest, SceneExitAndEnterTellTheGroupsInOrder)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    scene->pushLayer(dialog.ptr(), true);
    log.clear();

    auto* director = eng::Director::getInstance();
    director->pushScene(eng::Scene::create());
    // The director only queues a scene change; the next loop step carries it out. A step of zero
    // seconds makes the switch without moving actions or timers on.
    director->mainLoopStep(0.f);
    // Stops the test on an empty log, since front() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "exit:dialog") << "the top group leaves first";
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_FALSE(scene->isActive());

    log.clear();
    director->popScene();
    director->mainLoopStep(0.f);
    // The engine enters everything, then the covered group is sent away again.
    EXPECT_EQ(log, (std::vector<std::string>{"enter:main", "enter:dialog", "exit:main"}));
    // The state before the round trip is back: the top group runs and the covered one does not,
    // although the engine entered both for a moment.
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_FALSE(main->isRunning());
    EXPECT_TRUE(scene->isActive());

    // Closing still works after the round trip.
    dialog->removeFromParent();
    EXPECT_TRUE(main->isRunning());
}

TEST_F(SmartSceneTest, ResetMainLayerDropsEverythingAboveIt)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    auto panel = RecordingLayer::create("panel", &log);
    // One layer sits in the main group and one in a modal group, so the reset has to clear both
    // the rest of group 0 and the groups above it.
    scene->pushLayer(panel.ptr(), false);
    scene->pushLayer(dialog.ptr(), true);
    auto next = RecordingLayer::create("next", &log);
    scene->resetMainLayer(next.ptr());

    EXPECT_EQ(scene->getMainLayer(), next.ptr());
    EXPECT_EQ(scene->getGroupCount(), 1u);
    EXPECT_EQ(scene->getGroup(0).size(), 1u);
    EXPECT_EQ(dialog->getParent(), nullptr);
    EXPECT_EQ(panel->getParent(), nullptr);
    // The old main layer is only detached. The fixture's own pointer keeps it alive, which is why
    // it can still be asked for its parent.
    EXPECT_EQ(main->getParent(), nullptr);
    EXPECT_EQ(scene->getChildByName("shadow"), nullptr) << "no dark overlay may outlive its group";
    EXPECT_TRUE(next->isRunning());
    // Z orders start again from zero for the new main layer instead of continuing from the dropped
    // stack.
    EXPECT_EQ(next->getLocalZOrder(), 0);
    EXPECT_TRUE(scene->poped.empty()) << "a reset is not a close";
}

TEST_F(SmartSceneTest, DeferredPushLandsOnTheNextStep)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    // The third argument postpones the push. The layer has no parent until a frame has passed;
    // then the modal flag takes effect as usual and a second group appears.
    scene->pushLayer(dialog.ptr(), true, true);
    EXPECT_EQ(dialog->getParent(), nullptr);
    SceneSandbox::frames(1);
    EXPECT_EQ(dialog->getParent(), scene.ptr());
    EXPECT_EQ(scene->getGroupCount(), 2u);
}

TEST_F(SmartSceneTest, PushingOntoAnEmptyStackOrGroupIsAProgrammingError)
{
    auto layer = RecordingLayer::create("x", &log);
    // A scene made without a main layer still has a group, but that group is empty, so the check
    // on the top group fails. After clearStack there is no group at all and the check on the stack
    // itself fails, hence the two different messages.
    auto bare = SmartScene::create(nullptr);
    EXPECT_FATAL(bare->pushLayer(layer.ptr(), false), "top.empty() == false");
    scene->clearStack();
    EXPECT_EQ(scene->getMainLayer(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FATAL(scene->pushLayer(layer.ptr(), true), "_stack.empty() == false");
}

TEST_F(SmartSceneTest, ALayerThatOutlivesItsSceneNeverCallsBack)
{
    auto dialog = RecordingLayer::create("dialog", &log);
    scene->pushLayer(dialog.ptr(), true);
    // The scene goes in three steps: the test drops its pointer, the director drops its own, and
    // the drain releases what the pool still holds. The dialog survives through the local pointer.
    scene = nullptr;
    eng::Director::getInstance()->reset();
    eng::PoolManager::drain();

    // Shown again elsewhere and closed there: the old scene is gone.
    eng::Scene* other = SceneSandbox::run(eng::Scene::create());
    other->addChild(dialog.ptr());
    // This second close would reach the old scene if the dialog still kept a link to it.
    dialog->removeFromParent();
    EXPECT_EQ(dialog->getParent(), nullptr);
}

TEST_F(SmartSceneTest, LayoutCallbackPushlayerOpensTheDialogModally)
{
    sandbox.png("images/button.png", 100, 40);
    // The menu stands at 0x0, so the item's position is also its place on the screen and the tap
    // at (300, 300) hits the 100x40 button. The part of the callback after the colon is the path
    // of the layout to open.
    sandbox.write("ini/opener.xml", R"(<opener>
        <children>
            <node type="menu" name="menu" pos="0x0">
                <children>
                    <node type="menuitem" name="open" imageN="images/button.png" callback="pushlayer:ini/pushed.xml"
                          pos="300x300"/>
                </children>
            </node>
        </children>
    </opener>)");
    sandbox.write("ini/pushed.xml", R"(<pushed type="layerext" name="pushed"/>)");
    IntrusivePtr<LayerExt> opener = LayerExt::create();
    opener->setName("opener");
    scene->pushLayer(opener.ptr(), false);
    opener->load("ini/opener.xml");

    eng::InputInjector::tap(eng::Vec2(300.f, 300.f));
    EXPECT_EQ(scene->getGroupCount(), 2u);
    ASSERT_EQ(scene->getGroup(1).size(), 1u);
    EXPECT_EQ(scene->getGroup(1).front()->getName(), "pushed");
    // The opener was pushed non-modally into the main group, so it is stopped with that group when
    // the new dialog covers it.
    EXPECT_FALSE(opener->isRunning());
    EXPECT_EQ(opener->getSmartScene(), scene.ptr());
}

// --- texture preloader ---

class LayerLoaderTest : public ::testing::Test
{
protected:
    // The host scene holds the test's services, as the loading scene does.
    void SetUp() override
    {
        // The smart pointer returned by create is a temporary. The director keeps the scene alive
        // from here on, and host is just a plain pointer to it.
        host = SceneSandbox::run(scenetest::ServicedScene::create(nullptr, sandbox.services).ptr());
    }

    IntrusivePtr<LayerLoader> start(const std::vector<std::string>& textures)
    {
        // The callback counts its calls instead of setting a flag, so a loader that reports its
        // end twice is caught. Adding the loader to the running host starts it: the first request
        // is already out when start returns, and the stall tests depend on that.
        auto loader = LayerLoader::create(textures, [this]() { ++finished; });
        host->addChild(loader.ptr());
        return loader;
    }
    std::vector<std::string> pngs(const std::string& stem, int count)
    {
        // The names depend only on the stem and the index, so a second call with the same
        // arguments gives the same names. Stems differ between the tests, which keeps their keys
        // in the texture cache apart.
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(sandbox.png("images/" + stem + std::to_string(i) + ".png", 8, 8));
        return names;
    }

    SceneSandbox sandbox{kFixtures};
    eng::Scene* host = nullptr;
    int finished = 0;
};

TEST_F(LayerLoaderTest, ThreeTexturesShowIndexPlusOneAndFinishOnceWhenTheThirdArrives)
{
    auto loader = start(pngs("three", 3));
    ASSERT_EQ(loader->getTextureCount(), 3u);
    ASSERT_NE(loader->getProgressTimer(), nullptr);
    // The bar shows the number of the texture being loaded, not of those that have arrived: (0 +
    // 1) / 3 at the start, then 2/3 and 3/3 after one and two arrivals.
    EXPECT_NEAR(loader->getLoadingPercent(), 100.f / 3, 0.01f) << "33 % before the first texture arrives";

    const float expected[] = {200.f / 3, 100.f};
    for (float percent : expected)
    {
        SceneSandbox::frames(1);
        EXPECT_NEAR(loader->getLoadingPercent(), percent, 0.01f);
        EXPECT_NEAR(loader->getProgressTimer()->getPercentage(), percent, 0.01f);
        EXPECT_EQ(finished, 0) << "100 % is shown while the third texture is still on its way";
    }
    // One texture arrives per frame, so the third frame completes the queue and calls back.
    SceneSandbox::frames(1);
    EXPECT_EQ(loader->getLoadedCount(), 3u);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(loader->isFinished());
    EXPECT_FALSE(loader->isUpdateScheduled());
    // Extra frames show that the callback is not repeated once the update has been unscheduled.
    SceneSandbox::frames(5);
    EXPECT_EQ(finished, 1);
    for (const auto& name : pngs("three", 3))
        EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey(name), nullptr) << name;
}

TEST_F(LayerLoaderTest, NothingQueuedShowsFullAndFinishesOnce)
{
    auto loader = start({});
    // With no textures the share cannot be computed by division, so an empty queue has to count as
    // full.
    EXPECT_FLOAT_EQ(loader->getLoadingPercent(), 100.f);
    SceneSandbox::frames(1);
    EXPECT_EQ(finished, 1);
    SceneSandbox::frames(3);
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(loader->getLoadingPercent(), 100.f);
}

TEST_F(LayerLoaderTest, MinimalDurationKeepsTheLoaderOpenEvenWhenEverythingIsCached)
{
    const std::vector<std::string> textures = pngs("cached", 2);
    // Filling the cache first leaves nothing to wait for, so only the minimal duration can hold
    // the loader back.
    for (const auto& t : textures)
        ASSERT_NE(eng::TextureCache::getInstance()->addImage(t), nullptr);
    auto loader = start(textures);
    loader->setMinimalLoadingDuration(3.f);

    // Both textures are in, but 1.5 s of 3 s have passed, so the bar is held at 50 %. The next
    // steps bring the total to 2.9 s, still open, and then to 3.05 s, finished.
    SceneSandbox::step(1.5f);
    EXPECT_EQ(loader->getLoadedCount(), 2u);
    EXPECT_NEAR(loader->getLoadingPercent(), 50.f, 1.f)
        << "limited by the elapsed share of the minimal duration";
    SceneSandbox::step(1.4f);
    EXPECT_EQ(finished, 0);
    SceneSandbox::step(0.15f);
    EXPECT_EQ(finished, 1);
}

TEST_F(LayerLoaderTest, AMissingFileIsPassedAndTheRestLoads)
{
    // The missing file comes first on purpose: the good texture can only load if the queue moves
    // past the failure.
    std::vector<std::string> textures = {"images/not_there.png"};
    for (const auto& t : pngs("after_missing", 1))
        textures.push_back(t);
    // The capture has to exist before the loader starts, or a message written by the first request
    // would be missed.
    eng::LogCapture capture;
    auto loader = start(textures);
    SceneSandbox::frames(3);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(capture.contains("not_there.png"));
}

TEST_F(LayerLoaderTest, AStalledRequestIsMadeAgainAfterOneSecond)
{
    auto loader = start(pngs("stall", 2));
    // The request is lost on the way.
    eng::TextureCache::getInstance()->unbindAllImageAsync();
    // At 0.9 s the loader is still waiting for the lost request. The next step takes it to 1.1 s,
    // past the one-second limit, and the frames after it let both textures arrive.
    SceneSandbox::step(0.9f);
    EXPECT_EQ(loader->getLoadedCount(), 0u);
    SceneSandbox::step(0.2f);
    SceneSandbox::frames(3);
    EXPECT_EQ(loader->getLoadedCount(), 2u);
    EXPECT_EQ(finished, 1);
}

TEST_F(LayerLoaderTest, AStalledTextureAlreadyInTheCacheCountsAsArrived)
{
    const std::vector<std::string> textures = pngs("stall_cached", 1);
    auto loader = start(textures);
    eng::TextureCache::getInstance()->unbindAllImageAsync();
    // The texture enters the cache by another route after the request was lost. When the wait runs
    // out at one second, the loader finds it there and counts it as loaded.
    ASSERT_NE(eng::TextureCache::getInstance()->addImage(textures[0]), nullptr);
    SceneSandbox::step(1.05f);
    EXPECT_EQ(loader->getLoadedCount(), 1u);
    SceneSandbox::frames(1);
    EXPECT_EQ(finished, 1);
}

TEST_F(LayerLoaderTest, AnAtlasIsRegisteredWhenItsTextureArrives)
{
    // The image manager and the texture cache are shared by the whole process. A new number for
    // each run of the test keeps names from an earlier run out of the way.
    static int serial = 0;
    const std::string stem = "atlas/loader_atlas" + std::to_string(++serial);
    sandbox.png(stem + ".png", 32, 16);
    sandbox.write(stem + ".plist", R"(<plist version="1"><dict><key>frames</key><dict>
        <key>left.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
        <key>width</key><integer>16</integer><key>height</key><integer>16</integer></dict>
        <key>right.png</key><dict><key>x</key><integer>16</integer><key>y</key><integer>0</integer>
        <key>width</key><integer>16</integer><key>height</key><integer>16</integer></dict>
        </dict></dict></plist>)");
    const std::string atlasName = "loaderatlas" + std::to_string(serial);
    auto loader = start({});
    // The second pair has an empty path and is dropped, so only one texture is queued.
    loader->addPlists({{stem + ".plist", atlasName}, {"", "ignored"}});
    ASSERT_EQ(loader->getTextureCount(), 1u) << "the atlas queues the picture of the same stem";
    // The loader was started with an empty queue, so no request is under way yet; loading has to
    // be started by hand after the atlas was added.
    loader->loadCurrentTexture();

    EXPECT_EQ(ImageManager::shared()->spriteFrame(atlasName + "::left.png"), nullptr);
    SceneSandbox::frames(1);
    EXPECT_NE(ImageManager::shared()->spriteFrame(atlasName + "::left.png"), nullptr);
    EXPECT_NE(ImageManager::shared()->spriteFrame(atlasName + "::right.png"), nullptr);
    SceneSandbox::frames(1);
    EXPECT_EQ(finished, 1);
    // The frames would otherwise stay registered in the shared image manager after the test.
    ImageManager::shared()->unload_plist(atlasName);
}

TEST_F(LayerLoaderTest, ProgressIsReportedEveryHalfSecondWhenAsked)
{
    std::vector<int> reports;
    sandbox.services->hooks.reportLoadingProgress = [&reports](int percent) { reports.push_back(percent); };
    auto quiet = LayerLoader::create(pngs("quiet", 1), nullptr, false);
    auto loud = LayerLoader::create({}, nullptr, true);
    // A texture that does not exist keeps this loader unfinished, which gives it time to pass the
    // half-second marks within the 1.05 s step.
    loud->addTexture("never", "images/never_arrives.png");
    host->addChild(quiet.ptr());
    host->addChild(loud.ptr());
    // The one request keeps failing; the loader keeps reporting meanwhile.
    SceneSandbox::step(1.05f);
    ASSERT_GE(reports.size(), 1u);
    for (int r : reports)
        EXPECT_LE(r, 100);
}

TEST_F(LayerLoaderTest, TheBarIsBuiltAndTheProgressLayoutPatchesIt)
{
    auto loader = start({});
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    EXPECT_NEAR(loader->getPosition().x, visible.width / 2, 0.5f);
    EXPECT_NEAR(loader->getPosition().y, visible.height / 3, 0.5f);
    eng::Node* bar = loader->getChildByName("barnode");
    ASSERT_NE(bar, nullptr);
    // The bar's position is relative to the loader: a tenth of the design height below it.
    EXPECT_NEAR(bar->getPosition().y, -0.1f * scenetest::kDesign.height, 0.5f);
    EXPECT_NE(bar->getChildByName("bg"), nullptr);
    auto* timer = dynamic_cast<eng::ProgressTimer*>(bar->getChildByName("timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getType(), eng::ProgressTimer::Type::BAR);
    // A midpoint on the left edge and a change rate of 1 in x and 0 in y make the bar grow from
    // left to right at full height.
    EXPECT_EQ(timer->getMidpoint(), eng::Vec2(0.f, 0.5f));
    EXPECT_EQ(timer->getBarChangeRate(), eng::Vec2(1.f, 0.f));
    // The fixture's "ini/loadprogress.xml" adds a caption under the bar.
    EXPECT_NE(bar->getChildByName("caption"), nullptr);
}

// --- splash ---

TEST(SplashScene, ReplacesItselfWithTheMainMenuAfterItsDelay)
{
    if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
    SceneSandbox sandbox;
    ASSERT_TRUE(SplashScene::isAvailable());
    IntrusivePtr<SplashScene> splash = SplashScene::create(sandbox.services);
    ASSERT_NE(splash, nullptr);
    // The next steps depend on this value: 1.4 s is still before the switch, and 1.6 s is after
    // it.
    EXPECT_FLOAT_EQ(splash->getDelay(), 1.5f);
    SceneSandbox::run(splash.ptr());
    auto* director = eng::Director::getInstance();

    SceneSandbox::step(1.4f);
    EXPECT_EQ(director->getRunningScene(), splash.ptr());
    SceneSandbox::step(0.2f);
    ASSERT_NE(director->getRunningScene(), splash.ptr());
    EXPECT_EQ(director->getRunningScene()->getName(), "TitleScene");
    EXPECT_NE(dynamic_cast<MainGS*>(dynamic_cast<SmartScene*>(director->getRunningScene())->getMainLayer()),
              nullptr);
    // The test's own pointer keeps the splash alive after it was replaced, so its state can still
    // be read.
    EXPECT_FALSE(splash->isRunning());
}

TEST(SplashScene, WithoutADelayActionTheMainMenuFollowsAtOnce)
{
    if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
    SceneSandbox sandbox(kFixtures);
    // The layout is written before the scene is created. It holds a plain node and no delay
    // action, so there is nothing to wait for and the scene has to move on by itself.
    sandbox.write("splash/splash.xml",
                  "<splash><children><node type=\"node\" name=\"x\"/></children></splash>");
    eng::LogCapture capture;
    IntrusivePtr<SplashScene> splash = SplashScene::create(sandbox.services);
    SceneSandbox::run(splash.ptr());
    EXPECT_TRUE(capture.contains("delay"));
    SceneSandbox::frames(2);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene()->getName(), "TitleScene");
}

TEST(SplashScene, StartUpBeginsWithTheSplashOnlyWhenItsLayoutExists)
{
    if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
    {
        // The inner block ends this sandbox before the next one opens, so the two content roots
        // are not in use together.
        SceneSandbox content;
        IntrusivePtr<eng::Scene> first = SplashScene::createFirstScene(content.services);
        EXPECT_NE(dynamic_cast<SplashScene*>(first.ptr()), nullptr);
    }
    SceneSandbox fixtures(kFixtures);
    ASSERT_FALSE(SplashScene::isAvailable());
    IntrusivePtr<eng::Scene> first = SplashScene::createFirstScene(fixtures.services);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "TitleScene");
}

// --- battle loading scene ---

class LoadLevelSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies can rely on the
        // files and the base scene made below.
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        // The atlases the fixture's groups name, each with one frame.
        for (const char* stem : {"soldier", "game_a", "game_b", "hero1", "hero2", "hero3", "wrong", "late"})
        {
            const std::string name = std::string("images/") + stem;
            sandbox.png(name + ".png", 16, 16);
            sandbox.write(name + ".plist", R"(<plist version="1"><dict><key>frames</key><dict>
                <key>left.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>
                <key>width</key><integer>16</integer><key>height</key><integer>16</integer></dict>
                </dict></dict></plist>)");
        }
        // Under the loading scene lies a base scene (the map), as in the game.
        base = SceneSandbox::run(eng::Scene::create());
    }
    IntrusivePtr<LoadLevelScene> pushLoading(int level, int mode = 1)
    {
        // Mode numbers are cast to GameMode here, with 1 as the default. The scene is pushed on
        // top of the base scene, and the zero step makes the director enter it without any time
        // passing.
        IntrusivePtr<LoadLevelScene> scene =
            LoadLevelScene::create(level, static_cast<GameMode>(mode), false, sandbox.services);
        eng::Director::getInstance()->pushScene(scene.ptr());
        eng::Director::getInstance()->mainLoopStep(0.f);
        return scene;
    }

    SceneSandbox sandbox{kFixtures};
    // The director owns the scene. Tests compare against this pointer to see that the loading
    // scene has gone back to where it came from.
    eng::Scene* base = nullptr;
};

TEST_F(LoadLevelSceneTest, QueuesTheGroupsTheLevelNeedsEachOnce)
{
    // Selection is read from shared settings, so both values must be set before the scene is
    // created. Hero indices start at zero while group names start at one: {0, 2} selects hero1 and
    // hero3.
    Config::shared()->set("heroesCountSelectMax", "2");
    UserData::shared()->hero_writeArray({0, 2});
    IntrusivePtr<LoadLevelScene> scene = pushLoading(0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(LoadLevelScene::getInstance(), scene.ptr());
    // The waves name "soldier" twice (once as a wave default), "tank" and "plane" (no group in the layout).
    EXPECT_EQ(scene->getUnitNames(), (std::set<std::string>{"plane", "soldier", "tank"}));
    // The order is part of the check: unit groups first, then the common game group, then the
    // heroes. Units without a group in the layout add nothing.
    EXPECT_EQ(scene->getQueuedGroups(), (std::vector<std::string>{"soldier", "game", "hero1", "hero3"}));
    // soldier: 1 atlas, game: 2, hero1: 1, hero3: 1 (hero2 is not selected).
    ASSERT_NE(scene->getLoader(), nullptr);
    EXPECT_EQ(scene->getLoader()->getTextureCount(), 5u);
    EXPECT_EQ(scene->getLoader()->getName(), "loader");
    EXPECT_FLOAT_EQ(scene->getLoader()->getMinimalLoadingDuration(), -1.f);
    EXPECT_EQ(scene->getGroupCount(), 2u) << "the loader is pushed modally";
    EXPECT_EQ(scene->getMainLayer()->getName(), "mainlayer");
}

TEST_F(LoadLevelSceneTest, HardAndSurvivalModesReadTheirOwnWaveSections)
{
    const struct
    {
        int mode;
        std::set<std::string> units;
    } cases[] = {{2, {"brute"}}, {3, {"runner"}}};
    for (const auto& c : cases)
    {
        // The scene is only created, not pushed, since the unit names are already known at that
        // point. Both modes use level 0, so only the mode can explain the different names.
        IntrusivePtr<LoadLevelScene> scene =
            LoadLevelScene::create(0, static_cast<GameMode>(c.mode), false, sandbox.services);
        EXPECT_EQ(scene->getUnitNames(), c.units) << "mode " << c.mode;
    }
}

TEST_F(LoadLevelSceneTest, AHintCardShowsTheHerosStats)
{
    IntrusivePtr<LoadLevelScene> scene = pushLoading(0);
    eng::Node* content = scene->getChildByPath("content");
    ASSERT_NE(content, nullptr);
    int shown = 0;
    for (eng::Node* card : content->getChildren())
    {
        // The other cards stay in the tree and are merely hidden, so visibility has to be checked
        // and not just presence.
        if (!card->isVisible()) continue;
        ++shown;
        EXPECT_EQ(card->getName(), "hero1");
    }
    ASSERT_EQ(shown, 1);
    auto text = [&](const char* path)
    {
        auto* label = dynamic_cast<eng::Label*>(getNodeByPath(content, std::string("hero1/") + path));
        // A missing node or one that is not a label gives a marker text, so the expectation fails
        // with a readable message instead of a crash on null.
        return label ? label->getString() : std::string("<missing>");
    };
    EXPECT_EQ(text("stats/atk/value"), "25");
    EXPECT_EQ(text("stats/arm/value"), "5");
    EXPECT_EQ(text("stats/vlc/value"), "40");
    EXPECT_EQ(text("stats/hlt/value"), "300");
}

TEST_F(LoadLevelSceneTest, PushesTheBattleWhenLoadedAndLeavesTwoSecondsAfterIt)
{
    std::vector<std::pair<int, int>> asked;
    IntrusivePtr<eng::Scene> battle(eng::Scene::create());
    // The hook stands in for the game's battle factory. It records each request, so the test can
    // show that one battle was asked for, and it hands out a scene the test can recognise.
    sandbox.services->hooks.createBattleScene = [&](int level, GameMode mode, bool bot)
    {
        asked.emplace_back(level, static_cast<int>(mode));
        EXPECT_FALSE(bot);
        return IntrusivePtr<eng::Scene>(battle.ptr());
    };
    IntrusivePtr<LoadLevelScene> scene = pushLoading(0);
    auto* director = eng::Director::getInstance();

    SceneSandbox::frames(8);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(0, 1));
    EXPECT_TRUE(scene->isBattleStarted());
    EXPECT_EQ(director->getRunningScene(), battle.ptr());

    // Ending the battle enters the loading scene a second time. It must now start its two-second
    // wait and not ask for another battle.
    director->popScene();
    director->mainLoopStep(0.f);
    EXPECT_EQ(director->getRunningScene(), scene.ptr());
    EXPECT_EQ(scene->getLoader(), nullptr) << "the loader goes once the battle is over";
    EXPECT_EQ(scene->getGroupCount(), 1u);
    // At 1.9 s the scene is still up; with the next step, at 2.1 s, it has left and the base scene
    // is running again.
    SceneSandbox::step(1.9f);
    EXPECT_EQ(director->getRunningScene(), scene.ptr());
    SceneSandbox::step(0.2f);
    EXPECT_EQ(director->getRunningScene(), base);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(LoadLevelSceneTest, WithoutABattleTheLoadingSceneGoesBack)
{
    eng::LogCapture capture;
    // No battle hook is installed in this test, so there is no scene to push once loading ends,
    // and the loading scene has to leave the stack by itself.
    IntrusivePtr<LoadLevelScene> scene = pushLoading(0);
    SceneSandbox::frames(8);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), base);
    EXPECT_TRUE(capture.contains("cannot be started"));
}

TEST_F(LoadLevelSceneTest, OnlineNamesBecomeHarmlessMacrosForTheLayoutOnly)
{
    sandbox.services->hooks.onlineMatchInfo = [](bool bot)
    {
        LoadLevelScene::OnlineInfo info;
        info.playerName = "me";
        info.playerScore = 120;
        // The name carries the marker of another macro. If it went into the layout unchanged, it
        // would be expanded to the player's own name.
        info.opponentName = "##player_name##and a very long name that goes on and on";
        info.opponentScore = 7;
        return info;
    };
    IntrusivePtr<LoadLevelScene> scene =
        LoadLevelScene::create(1, static_cast<GameMode>(4), false, sandbox.services);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getLayout(), LoadLevelScene::kOnlineLayout);
    auto text = [&](const char* path)
    {
        auto* label = dynamic_cast<eng::Label*>(scene->getChildByPath(path));
        return label ? label->getString() : std::string("<missing>");
    };
    EXPECT_EQ(text("players/player"), "me 120");
    const std::string opponent = text("players/opponent");
    // The # signs are removed, so the text starts with the bare word player_name and no marker is
    // left to expand.
    EXPECT_EQ(opponent.find('#'), std::string::npos);
    EXPECT_EQ(opponent.rfind("player_name", 0), 0u) << "a name never expands other macros";
    // The name is cut to at most 24 characters; the other two are the space and the one-digit
    // score 7.
    EXPECT_LE(opponent.size(), 24u + 2u);
    EXPECT_EQ(text("players/stake"), "50/90");
    EXPECT_FALSE(macros::isExist("opponent_name")) << "the macros live only while the layout loads";
    EXPECT_EQ(scene->getUnitNames(), std::set<std::string>{"duelist"});
}

TEST_F(LoadLevelSceneTest, InGameResourcesLoadAtOnceAndGoWithTheScene)
{
    IntrusivePtr<LoadLevelScene> scene =
        LoadLevelScene::create(0, static_cast<GameMode>(1), false, sandbox.services);
    // The call works without a single frame being run, unlike the loader's queue: the sprite frame
    // must be there on the next line.
    scene->loadInGameResources("late");
    EXPECT_NE(ImageManager::shared()->spriteFrame("lateatlas::left.png"), nullptr);
    // The default pixel format is shared by later texture loads, so it must be RGBA8888 again, or
    // still, once this group is in.
    EXPECT_EQ(eng::TextureCache::getInstance()->getDefaultPixelFormat(),
              eng::Texture2D::PixelFormat::RGBA8888);
    EXPECT_EQ(ImageManager::shared()->getReservedPlists().count("images/late.plist"), 1u);
    // The scene was never pushed, so the test holds the reference that counts. Dropping it and
    // draining the pool destroys the scene, which clears the instance pointer and unloads the
    // atlas.
    scene = nullptr;
    eng::PoolManager::drain();
    EXPECT_EQ(LoadLevelScene::getInstance(), nullptr);
    EXPECT_EQ(ImageManager::shared()->spriteFrame("lateatlas::left.png"), nullptr);
}

// --- geometry helpers ---

TEST(SceneUtilities, ASpritesBoxFollowsItsAnchorAndMargin)
{
    testsupport::Sandbox sandbox;
    IntrusivePtr<eng::Node> node(eng::Node::create());
    node->setContentSize(eng::Size(100, 50));
    // The anchor shifts the box: a quarter of the width, 25, lies left of x = 200, which gives 175
    // to 275. With an anchor of 0 in y the box starts at the position itself.
    node->setAnchorPoint(eng::Vec2(0.25f, 0.f));
    node->setPosition(200, 100); // box: x 175..275, y 100..150
    const struct
    {
        eng::Vec2 point;
        float margin;
        bool inside;
    } cases[] = {
        {{176, 101}, 0, true},   {{274, 149}, 0, true},
        {{175, 120}, 0, false}, // edges are outside
        {{276, 120}, 0, false},  {{200, 151}, 0, false},
        {{170, 120}, 10, true}, // the margin widens every side
        {{200, 95}, 10, true},   {{200, 159}, 10, true},
        {{200, 161}, 10, false},
    };
    // With a margin of 10 the box becomes 165..285 by 90..160, so y = 159 is inside and y = 161 is
    // not.
    for (const auto& c : cases)
        EXPECT_EQ(SceneUtilities::isSpriteIntersectsWithPoint(c.point, node.ptr(), c.margin), c.inside)
            << c.point.x << "," << c.point.y << " margin " << c.margin;

    // With a reference node the point is taken into its space first.
    IntrusivePtr<eng::Node> reference(eng::Node::create());
    // The first point, (1200, 1120), becomes (200, 120) in the reference's space and lies in the
    // box. The second, (200, 120), becomes (-800, -880) and misses it, although it would hit
    // without a reference.
    reference->setPosition(1000, 1000);
    EXPECT_TRUE(
        SceneUtilities::isSpriteIntersectsWithPoint(eng::Vec2(1200, 1120), node.ptr(), 0, reference.ptr()));
    EXPECT_FALSE(
        SceneUtilities::isSpriteIntersectsWithPoint(eng::Vec2(200, 120), node.ptr(), 0, reference.ptr()));
    // A null node counts as not hit.
    EXPECT_FALSE(SceneUtilities::isSpriteIntersectsWithPoint(eng::Vec2(200, 120), nullptr));
}

TEST(SceneUtilities, BoxesAndCirclesOverlap)
{
    using SceneUtilities::isPointIntersectsWithCircle;
    using SceneUtilities::isPointIntersectsWithPoint;
    // The arguments are two centres and then two full sizes. Half sizes of 10 each add up to 20,
    // so a distance of 15 overlaps and 25 does not.
    EXPECT_TRUE(isPointIntersectsWithPoint({0, 0}, {15, 0}, {20, 20}, {20, 20}));
    EXPECT_FALSE(isPointIntersectsWithPoint({0, 0}, {25, 0}, {20, 20}, {20, 20}));
    // Both axes must overlap: the centres share the same x and the boxes are 100 wide, but 30 in y
    // is more than the 20 that the half heights give.
    EXPECT_FALSE(isPointIntersectsWithPoint({0, 0}, {0, 30}, {100, 20}, {100, 20}));

    // The box is 20x20 around the origin, so its edges are 10 away. A circle at x = 15 is 5 from
    // the edge: radius 6 reaches it, radius 4 does not.
    const struct
    {
        eng::Vec2 circle;
        float radius;
        bool overlap;
    } cases[] = {
        {{0, 0}, 1, true},      // inside the box
        {{15, 0}, 6, true},     // facing an edge
        {{15, 0}, 4, false},    // too far from the edge
        {{14, 14}, 6, true},    // the corner (10, 10) is 5.66 away
        {{14, 14}, 5, false},   // bounding boxes overlap, the corner is out of reach
        {{100, 100}, 5, false}, // far away
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPointIntersectsWithCircle({0, 0}, c.circle, {20, 20}, c.radius), c.overlap)
            << c.circle.x << "," << c.circle.y << " r " << c.radius;
}

} // namespace
