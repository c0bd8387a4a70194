/*
 * Drives made-up touches, keys, mouse events and custom events through the event dispatcher and
 * checks who hears them and in what order. Most cases attach listeners that write into a shared
 * log, inject some input and compare the whole log, so a missing, extra or misplaced call all fail
 * the same way. Listeners tied to a node hear only while that node runs, hence the fixture first
 * starts a scene. Director and dispatcher are shared between tests and must be restored after each
 * one.
 */
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/KeyCode.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Touch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eng;

namespace
{

// Asks the director each time and keeps no pointer of its own between tests.
EventDispatcher* dispatcher()
{
    return Director::getInstance()->getEventDispatcher();
}

// Supplies a running scene and an empty log to each test. Handlers write to the log during the
// injected call, so a test can compare it right afterwards.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // The scene starts with this step of the main loop, not with runWithScene itself. Without
        // it, listeners on the scene's nodes would stay silent.
        Director::getInstance()->mainLoopStep(0.f);
        ASSERT_TRUE(scene->isRunning());
    }

    void TearDown() override
    {
        // Touches still down are cancelled while their listeners exist, then the listeners go. The
        // switch is turned on again in case a test stopped while it was off, and the director is
        // reset last.
        InputInjector::cancelAllTouches();
        dispatcher()->removeAllEventListeners();
        dispatcher()->setEnabled(true);
        Director::getInstance()->reset();
    }

    // The parent keeps the node alive, so the returned pointer is for use only and needs no
    // release.
    Node* addNode(Node* parent, int z = 0)
    {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }

    // A one-by-one listener that logs "<name>:<phase>" and claims when `claim` says so.
    EventListenerTouchOneByOne* single(const std::string& name, bool claim, bool swallow)
    {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // Name and claim are captured by value because the handlers are called long after this
        // function has returned. The log is reached through the fixture, which outlives them.
        l->onTouchBegan = [this, name, claim](Touch*, Event*)
        {
            log.push_back(name + ":began");
            return claim;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        return l;
    }

    Scene* scene = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// A touch keeps its identity and its start point over its whole life, while the previous point
// moves along with it.
TEST_F(InputTest, TouchObjectTracksStartPreviousAndDelta)
{
    std::vector<Vec2> starts, previous, deltas;
    std::vector<int> ids;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*)
    {
        ids.push_back(t->getId());
        // Claiming is needed here: only a listener that claims the touch hears its moves.
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*)
    {
        starts.push_back(t->getStartLocation());
        previous.push_back(t->getPreviousLocation());
        deltas.push_back(t->getDelta());
    };
    dispatcher()->addEventListenerWithFixedPriority(l, -1);

    InputInjector::touchBegan(7, Vec2(10, 20));
    // From (10, 20) to (15, 22) is a delta of (5, 2). The next move to (5, 30) is measured from
    // (15, 22) and gives (-10, 8), while the start stays at (10, 20).
    InputInjector::touchMoved(7, Vec2(15, 22));
    InputInjector::touchMoved(7, Vec2(5, 30));
    InputInjector::touchEnded(7, Vec2(5, 30));

    ASSERT_EQ(ids, std::vector<int>{7});
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(starts[1], Vec2(10, 20));
    EXPECT_EQ(previous[1], Vec2(15, 22));
    EXPECT_EQ(deltas[0], Vec2(5, 2));
    EXPECT_EQ(deltas[1], Vec2(-10, 8));
    // An ended touch gives its id back, so the list of active ids is empty again.
    EXPECT_TRUE(InputInjector::activeTouchIds().empty());
}

// Fixed priorities below zero come first, then the listeners on nodes, then the fixed priorities
// above zero; lower numbers go first within both fixed bands.
TEST_F(InputTest, SceneGraphOrderIsTopMostFirstBetweenFixedPriorityBands)
{
    Node* a = addNode(scene, 0);
    Node* b = addNode(scene, 1);
    Node* aChild = addNode(a, 0);
    Node* aBelow = addNode(a, -1);
    Node* lateSibling = addNode(scene, 0); // same z as a, arrives later: drawn after a's subtree
    Node* global = addNode(aBelow, 0);
    // The node hangs below the lowest child of a, yet its global z lifts it over everything else
    // in the scene, so it hears first among the nodes.
    global->setGlobalZOrder(5.f);

    // Registered from the highest number down, so the expected order cannot come from registration
    // order.
    dispatcher()->addEventListenerWithFixedPriority(single("fixed+2", false, false), 2);
    dispatcher()->addEventListenerWithFixedPriority(single("fixed+1", false, false), 1);
    dispatcher()->addEventListenerWithFixedPriority(single("fixed-1", false, false), -1);
    dispatcher()->addEventListenerWithFixedPriority(single("fixed-5", false, false), -5);
    for (auto [node, name] : std::vector<std::pair<Node*, std::string>>{{a, "a"},
                                                                        {b, "b"},
                                                                        {aChild, "aChild"},
                                                                        {aBelow, "aBelow"},
                                                                        {lateSibling, "late"},
                                                                        {global, "global"},
                                                                        {scene, "scene"}})
        dispatcher()->addEventListenerWithSceneGraphPriority(single(name, false, false), node);
    // Two listeners on one node hear in order of registration.
    dispatcher()->addEventListenerWithSceneGraphPriority(single("b2", false, false), b);

    InputInjector::touchBegan(0, Vec2(1, 1));

    // Drawing goes scene, aBelow, a, aChild, late, b, with the global node on top. The listeners
    // on nodes hear in the reverse of that, and nobody claims, so the touch reaches all twelve.
    Log expected{"fixed-5:began", "fixed-1:began", "global:began",  "b:began",
                 "b2:began",      "late:began",    "aChild:began",  "a:began",
                 "aBelow:began",  "scene:began",   "fixed+1:began", "fixed+2:began"};
    EXPECT_EQ(log, expected);
}

TEST_F(InputTest, ReorderingChildrenChangesPriority)
{
    Node* a = addNode(scene, 0);
    Node* b = addNode(scene, 0);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("a", false, false), a);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("b", false, false), b);
    // Both nodes have the same z, so the one added later is drawn on top and hears first. As
    // neither claims the touch, a tap logs only its beginning.
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"b:began", "a:began"}));
    log.clear();
    // Changing the z after registration must change the order for the next touch, so an order
    // computed earlier may not simply be kept.
    a->setLocalZOrder(3);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"a:began", "b:began"}));
}

TEST_F(InputTest, SwallowingStopsAClaimedTouchAndOnlyClaimersHearTheRest)
{
    Node* top = addNode(scene, 2);
    Node* middle = addNode(scene, 1);
    Node* bottom = addNode(scene, 0);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("top", true, false),
                                                         top); // claims, passes on
    dispatcher()->addEventListenerWithSceneGraphPriority(single("middle", true, true),
                                                         middle); // claims, swallows
    // Would claim the touch if asked, which proves that swallowing stops it before this listener
    // and not merely its later phases.
    dispatcher()->addEventListenerWithSceneGraphPriority(single("bottom", true, false), bottom);

    InputInjector::touchBegan(0, Vec2(1, 1));
    InputInjector::touchMoved(0, Vec2(2, 2));
    InputInjector::touchEnded(0, Vec2(2, 2));

    // Moves and ends go to the two claimers in the same order as the beginning. Claiming alone
    // does not hide a touch from the others; only the swallowing listener does that.
    EXPECT_EQ(log,
              (Log{"top:began", "middle:began", "top:moved", "middle:moved", "top:ended", "middle:ended"}));
}

TEST_F(InputTest, NotClaimingMeansNoMovesOrEnds)
{
    // Swallowing is switched on but the claim is refused, so the listener has no further part in
    // this touch, not even in its cancellation.
    dispatcher()->addEventListenerWithSceneGraphPriority(single("n", false, true), addNode(scene));
    InputInjector::touchBegan(0, Vec2(1, 1));
    InputInjector::touchMoved(0, Vec2(2, 2));
    InputInjector::touchCancelled(0, Vec2(2, 2));
    EXPECT_EQ(log, (Log{"n:began"}));
}

TEST_F(InputTest, AllAtOnceListenersHearAfterOneByOneAndWithoutSwallowedTouches)
{
    // The all-at-once listener sits on the top-most node, yet hears last.
    Node* top = addNode(scene, 10);
    Node* below = addNode(scene, 0);
    std::vector<std::vector<int>> sets;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>& touches, Event* e)
    {
        log.push_back("all:began");
        std::vector<int> ids;
        for (Touch* t : touches)
            ids.push_back(t->getId());
        sets.push_back(ids);
        // The list inside the event has the same size as the one passed to the handler, so both
        // leave out swallowed touches.
        EXPECT_EQ(static_cast<EventTouch*>(e)->getTouches().size(), touches.size());
    };
    all->onTouchesEnded = [&](const std::vector<Touch*>& touches, Event*)
    {
        log.push_back("all:ended");
        // Adds an empty set first and fills it in place, so a call with no touches would still be
        // counted by the size check below.
        sets.push_back({});
        for (Touch* t : touches)
            sets.back().push_back(t->getId());
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(all, top);

    // Claims (and swallows) only touches on the left half.
    auto* left = EventListenerTouchOneByOne::create();
    left->setSwallowTouches(true);
    left->onTouchBegan = [&](Touch* t, Event*)
    {
        log.push_back("left:began");
        // Touch 1 at x 50 is claimed and swallowed, while touch 2 at x 150 passes on to the
        // all-at-once listener. The same split holds when they end.
        return t->getLocation().x < 100.f;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(left, below);

    InputInjector::touchesBegan({{1, Vec2(50, 10)}, {2, Vec2(150, 10)}});
    InputInjector::touchesEnded({{1, Vec2(50, 10)}, {2, Vec2(150, 10)}});

    // The one-by-one listener is asked once per touch, the other is called once for the whole
    // batch.
    EXPECT_EQ(log, (Log{"left:began", "left:began", "all:began", "all:ended"}));
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], std::vector<int>{2});
    EXPECT_EQ(sets[1], std::vector<int>{2});
}

TEST_F(InputTest, AllSwallowedMeansAllAtOnceHearsNothing)
{
    int heard = 0;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++heard; };
    dispatcher()->addEventListenerWithSceneGraphPriority(all, addNode(scene, 0));
    dispatcher()->addEventListenerWithSceneGraphPriority(single("s", true, true), addNode(scene, 0));
    InputInjector::tap(Vec2(3, 3));
    // With every touch swallowed the handler is not called at all, so a handler need not expect an
    // empty list from this.
    EXPECT_EQ(heard, 0);
}

TEST_F(InputTest, ListenersOfNodesThatDoNotRunOrArePausedHearNothing)
{
    // Has no parent yet, so it is not running. A listener may be registered for such a node and
    // waits until the node enters a scene.
    Node* detached = Node::create();
    Node* paused = addNode(scene);
    Node* exited = addNode(scene);
    Node* child = addNode(exited); // exit recurses into children
    dispatcher()->addEventListenerWithSceneGraphPriority(single("detached", false, false), detached);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("paused", false, false), paused);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("exited", false, false), exited);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("child", false, false), child);
    paused->pause();
    exited->onExit(); // stays attached and visible, stops receiving touches

    InputInjector::tap(Vec2(1, 1));
    // The streamed part is evaluated only when the check fails, and then the log has a first
    // entry.
    EXPECT_TRUE(log.empty()) << log.front();

    paused->resume();
    exited->onEnter();
    scene->addChild(detached); // enters with the scene: its listener wakes up
    InputInjector::tap(Vec2(1, 1));
    // All three kinds of silence end without registering again. The order is top-most first: the
    // node added last, then the child over its parent, then the oldest sibling.
    EXPECT_EQ(log, (Log{"detached:began", "child:began", "exited:began", "paused:began"}));
}

TEST_F(InputTest, PauseIsNotRecursiveButCanBeAskedToBe)
{
    Node* parent = addNode(scene);
    Node* child = addNode(parent);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("parent", false, false), parent);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("child", false, false), child);
    parent->pause();
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"child:began"}));
    log.clear();
    // The second argument extends the pause to the children, which pausing the node itself did not
    // do.
    dispatcher()->pauseEventListenersForTarget(parent, true);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_TRUE(log.empty());
    // The parent was paused twice, once by itself and once here, yet a single resume wakes it:
    // pauses are not counted.
    dispatcher()->resumeEventListenersForTarget(parent, true);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"child:began", "parent:began"}));
}

TEST_F(InputTest, ListenersOfACoveredSceneHearNothing)
{
    dispatcher()->addEventListenerWithSceneGraphPriority(single("old", false, false), addNode(scene));
    Scene* next = Scene::create();
    dispatcher()->addEventListenerWithSceneGraphPriority(single("new", false, false), addNode(next));
    // The push takes effect in the next main loop step. From then on the covered scene no longer
    // runs, and the listener registered earlier on the new scene begins to hear.
    Director::getInstance()->pushScene(next);
    Director::getInstance()->mainLoopStep(0.f);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"new:began"}));
}

TEST_F(InputTest, AddingAndRemovingFromAHandlerTakesEffectSafely)
{
    Node* top = addNode(scene, 2);
    Node* bottom = addNode(scene, 0);
    auto* lower = single("lower", false, false);
    auto* late = single("late", false, false);
    // This listener is not registered yet, so nothing else is sure to keep it alive until the
    // handler adds it during the tap. The release at the end balances this.
    late->retain();
    auto* upper = EventListenerTouchOneByOne::create();
    upper->onTouchBegan = [&](Touch*, Event*)
    {
        log.push_back("upper:began");
        // Makes the swap happen only once. At the second tap lower is no longer registered, so
        // late is not added a second time, which would be a fatal error.
        if (lower->isRegistered())
        {
            dispatcher()->removeEventListener(lower);
            dispatcher()->addEventListenerWithSceneGraphPriority(late, bottom);
        }
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(upper, top);
    dispatcher()->addEventListenerWithSceneGraphPriority(lower, bottom);

    InputInjector::tap(Vec2(1, 1)); // lower removed before its turn, late added: neither hears this touch
    EXPECT_EQ(log, (Log{"upper:began"}));
    log.clear();
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"upper:began", "late:began"}));
    late->release();
}

TEST_F(InputTest, AListenerRemovedWhileItsTouchIsDownHearsNoMore)
{
    Node* n = addNode(scene);
    auto* l = single("l", true, true);
    // The test goes on using the listener after its removal, so it needs a reference of its own.
    l->retain();
    dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    InputInjector::touchBegan(0, Vec2(1, 1));
    EXPECT_EQ(l->getClaimedTouches().size(), 1u);
    dispatcher()->removeEventListener(l);
    // Removal drops the claims at once, not at the end of the touch.
    EXPECT_TRUE(l->getClaimedTouches().empty());
    InputInjector::touchMoved(0, Vec2(2, 2));
    // Registered again while the old touch is still down: the old touch is not its own any more.
    dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    InputInjector::touchMoved(0, Vec2(3, 3));
    InputInjector::touchEnded(0, Vec2(3, 3));
    EXPECT_EQ(log, (Log{"l:began"}));
    InputInjector::tap(Vec2(1, 1));
    // Registering again starts clean: a fresh tap is claimed and ended as usual, while the old
    // touch added nothing to the log.
    EXPECT_EQ(log, (Log{"l:began", "l:began", "l:ended"}));
    l->release();
}

TEST_F(InputTest, RemovingItselfInBeganDropsTheClaim)
{
    auto* l = EventListenerTouchOneByOne::create();
    int moves = 0;
    l->onTouchBegan = [&](Touch*, Event*)
    {
        dispatcher()->removeEventListener(l);
        // The claim is returned after the listener has already removed itself. It must not be
        // recorded, or the move below would reach an unregistered listener.
        return true;
    };
    l->onTouchMoved = [&](Touch*, Event*) { ++moves; };
    // Taken before any input, because the handler gives up the dispatcher's hold on the listener
    // while the listener's own code is still running.
    l->retain();
    dispatcher()->addEventListenerWithSceneGraphPriority(l, addNode(scene));
    InputInjector::touchBegan(0, Vec2(1, 1));
    InputInjector::touchMoved(0, Vec2(2, 2));
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(l->getClaimedTouches().empty());
    l->release();
}

TEST_F(InputTest, DestroyedNodesTakeTheirListenersWithThem)
{
    Node* n = addNode(scene);
    dispatcher()->addEventListenerWithSceneGraphPriority(single("n", false, false), n);
    EXPECT_TRUE(dispatcher()->hasListenersForTarget(n));
    // Leaving the parent is not enough to destroy the node, since its creation reference is still
    // in the pool until it is drained.
    n->removeFromParent();
    PoolManager::drain(); // the creation count goes too: destroyed
    EXPECT_FALSE(dispatcher()->hasListenersForTarget(n));
    // The listener is unregistered altogether, not merely left without a target.
    EXPECT_EQ(dispatcher()->getListenerCount(), 0u);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_TRUE(log.empty());
}

// The switch covers touch, key and mouse input. Custom events are sent by the program itself and
// must get through regardless.
TEST_F(InputTest, GlobalSwitchSilencesInputButNotCustomEvents)
{
    dispatcher()->addEventListenerWithSceneGraphPriority(single("t", true, true), addNode(scene));
    int keys = 0, wheels = 0, customs = 0;
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [&](KeyCode, Event*) { ++keys; };
    dispatcher()->addEventListenerWithFixedPriority(k, 1);
    auto* m = EventListenerMouse::create();
    m->onMouseScroll = [&](EventMouse*) { ++wheels; };
    dispatcher()->addEventListenerWithFixedPriority(m, 1);
    dispatcher()->addCustomEventListener("focus", [&](EventCustom*) { ++customs; });

    InputInjector::touchBegan(0, Vec2(1, 1)); // claimed while on
    dispatcher()->setEnabled(false);
    InputInjector::touchEnded(0, Vec2(1, 1)); // its end is lost with the switch off
    InputInjector::tap(Vec2(1, 1));
    InputInjector::keyPressed(KeyCode::BACK);
    InputInjector::mouseScroll(1.f, Vec2(5, 5));
    dispatcher()->dispatchCustomEvent("focus");
    EXPECT_EQ(log, (Log{"t:began"}));
    // One sum checks both counters, as neither can go below zero.
    EXPECT_EQ(keys + wheels, 0);
    EXPECT_EQ(customs, 1);

    dispatcher()->setEnabled(true);
    InputInjector::tap(Vec2(1, 1)); // the lost touch left no claim behind
    InputInjector::keyPressed(KeyCode::BACK);
    // The new tap is claimed and ended normally, although the end of the earlier touch never
    // reached the listener.
    EXPECT_EQ(log, (Log{"t:began", "t:began", "t:ended"}));
    EXPECT_EQ(keys, 1);
}

TEST_F(InputTest, ABeganForAnIdStillDownCancelsTheOldTouchFirst)
{
    dispatcher()->addEventListenerWithSceneGraphPriority(single("t", true, true), addNode(scene));
    InputInjector::touchBegan(0, Vec2(1, 1));
    InputInjector::touchBegan(0, Vec2(5, 5));
    InputInjector::touchEnded(0, Vec2(5, 5));
    InputInjector::touchEnded(0, Vec2(5, 5)); // unknown id now: ignored
    // An id stands for one touch at a time. The second beginning first closes the old touch with a
    // cancel, so a listener sees each touch it claimed come to an end.
    EXPECT_EQ(log, (Log{"t:began", "t:cancelled", "t:began", "t:ended"}));
}

TEST_F(InputTest, StopPropagationEndsATouchEventButNotAKeyEvent)
{
    auto* first = EventListenerTouchOneByOne::create();
    first->onTouchBegan = [&](Touch*, Event* e)
    {
        log.push_back("first");
        e->stopPropagation();
        // The touch is not claimed, so the silence of the later listeners comes from the stop
        // alone and not from swallowing.
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(first, addNode(scene, 1));
    dispatcher()->addEventListenerWithSceneGraphPriority(single("second", false, false), addNode(scene, 0));
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { log.push_back("all"); };
    // Comes after the nodes and belongs to the all-at-once pass, so it shows that the stop reaches
    // across both passes.
    dispatcher()->addEventListenerWithFixedPriority(all, 1);

    std::vector<std::string> keys;
    for (const char* name : {"k1", "k2"})
    {
        auto* k = EventListenerKeyboard::create();
        std::string n = name;
        // The name is copied into the handler because the local string is gone by the time the key
        // event is sent; the list lives on and can be captured by reference.
        k->onKeyReleased = [&keys, n](KeyCode key, Event* e)
        {
            keys.push_back(n + ":" + keyCodeName(key));
            e->stopPropagation();
        };
        dispatcher()->addEventListenerWithFixedPriority(k, -1);
    }

    InputInjector::tap(Vec2(1, 1));
    InputInjector::keyReleased(KeyCode::F5);
    EXPECT_EQ(log, (Log{"first"}));
    // Both listeners ask for a stop and both are still called, so a key handler cannot use it to
    // hide a key from the others.
    EXPECT_EQ(keys, (std::vector<std::string>{"k1:F5", "k2:F5"}));
}

TEST_F(InputTest, LayerKeyboardReachesItsHandlersWhileRunning)
{
    struct KeyLayer : Layer
    {
        std::vector<std::string> keys;
        static KeyLayer* make()
        {
            // A freshly made object needs init before use, and handing it to the pool leaves the
            // scene as its later owner.
            auto* l = new KeyLayer();
            l->init();
            return autoreleased(l);
        }
        void onKeyPressed(KeyCode key, Event*) override { keys.push_back("+" + keyCodeName(key)); }
        void onKeyReleased(KeyCode key, Event*) override { keys.push_back("-" + keyCodeName(key)); }
    };
    KeyLayer* layer = KeyLayer::make();
    EXPECT_EQ(layer->getContentSize(), Director::getInstance()->getWinSize());
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_FALSE(layer->isKeyboardEnabled());
    layer->setKeyboardEnabled(true);
    layer->setKeyboardEnabled(true); // no second listener
    // The listener is registered as soon as the keyboard is enabled, even though the layer is not
    // in a scene yet; it just stays silent.
    EXPECT_EQ(dispatcher()->getListenerCount(EventListener::Type::KEYBOARD), 1u);

    InputInjector::keyTap(KeyCode::BACK); // not running yet: nothing
    scene->addChild(layer);
    InputInjector::keyTap(KeyCode::BACK);
    InputInjector::keyPressed(KeyCode::KEY_3);
    // Turned off between press and release, so the log ends with "+3" and no "-3". A layer cannot
    // count on hearing a release for each press.
    layer->setKeyboardEnabled(false);
    InputInjector::keyReleased(KeyCode::KEY_3);
    EXPECT_EQ(layer->keys, (std::vector<std::string>{"+BACK", "-BACK", "+3"}));
    // Pins the numeric value, so an entry inserted before this one in the enum would be noticed
    // here.
    EXPECT_EQ(static_cast<int>(KeyCode::BACK), 6);
}

TEST_F(InputTest, MouseEventsCarryScrollAndCursorInBothConventions)
{
    float height = Director::getInstance()->getWinSize().height;
    std::vector<std::string> seen;
    auto* m = EventListenerMouse::create();
    m->onMouseScroll = [&](EventMouse* e)
    {
        seen.push_back("scroll");
        EXPECT_EQ(e->getScrollY(), -2.f);
        EXPECT_EQ(e->getLocation(), Vec2(100, 40));
        EXPECT_EQ(e->getCursorX(), 100.f);
        // The location counts up from the bottom and the cursor counts down from the top. A point
        // at y 40 therefore has its cursor at the window height minus 40.
        EXPECT_EQ(e->getCursorY(), height - 40.f);
        // Unlike key events, a mouse event does stop here, so the lower listener misses the
        // scroll. It still gets the move, where nobody stops it.
        e->stopPropagation();
    };
    m->onMouseMove = [&](EventMouse* e)
    { seen.push_back("move " + std::to_string(int(e->getLocation().x))); };
    m->onMouseDown = [&](EventMouse* e)
    { seen.push_back(e->getMouseButton() == EventMouse::MouseButton::RIGHT ? "down right" : "down"); };
    dispatcher()->addEventListenerWithSceneGraphPriority(m, addNode(scene, 1));
    auto* later = EventListenerMouse::create();
    later->onMouseScroll = [&](EventMouse*) { seen.push_back("later scroll"); };
    later->onMouseMove = [&](EventMouse*) { seen.push_back("later move"); };
    dispatcher()->addEventListenerWithSceneGraphPriority(later, addNode(scene, 0));

    InputInjector::mouseScroll(-2.f, Vec2(100, 40));
    InputInjector::mouseMove(Vec2(7, 8));
    InputInjector::mouseDown(Vec2(7, 8), EventMouse::MouseButton::RIGHT);
    // The second listener has no handler for a button press, so it simply adds nothing for that
    // event.
    EXPECT_EQ(seen, (std::vector<std::string>{"scroll", "move 7", "later move", "down right"}));
}

TEST_F(InputTest, CustomEventsGoByNameWithUserData)
{
    std::vector<std::string> seen;
    int payload = 42;
    dispatcher()->addCustomEventListener(
        "a", [&](EventCustom* e)
        { seen.push_back("a1:" + std::to_string(*static_cast<int*>(e->getUserData()))); });
    dispatcher()->addCustomEventListener("a",
                                         [&](EventCustom* e) { seen.push_back("a2:" + e->getEventName()); });
    dispatcher()->addCustomEventListener("b", [&](EventCustom*) { seen.push_back("b"); });
    dispatcher()->dispatchCustomEvent("a", &payload);
    dispatcher()->removeCustomEventListeners("a");
    // Both handlers for this name are gone by now, so the event has no listener and is dropped
    // without an error.
    dispatcher()->dispatchCustomEvent("a", &payload);
    dispatcher()->dispatchCustomEvent("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1:42", "a2:a", "b"}));
    // Removal by name leaves the listener for the other name registered.
    EXPECT_EQ(dispatcher()->getListenerCount(EventListener::Type::CUSTOM), 1u);
}

TEST_F(InputTest, DisabledListenersAndRemovalByType)
{
    auto* l = single("l", false, false);
    dispatcher()->addEventListenerWithSceneGraphPriority(l, addNode(scene));
    // A disabled listener stays registered and keeps its place; it is only skipped until it is
    // enabled again.
    l->setEnabled(false);
    InputInjector::tap(Vec2(1, 1));
    l->setEnabled(true);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"l:began"}));
    // Accepted without any callback, unlike the one-by-one touch listener, which is fatal to
    // register that way.
    dispatcher()->addEventListenerWithFixedPriority(EventListenerKeyboard::create(), 1);
    dispatcher()->removeEventListenersForType(EventListener::Type::TOUCH_ONE_BY_ONE);
    EXPECT_FALSE(l->isRegistered());
    // Only the keyboard listener is left, so removal by type touches no other type.
    EXPECT_EQ(dispatcher()->getListenerCount(), 1u);
}

TEST_F(InputTest, FixedPriorityCanChange)
{
    auto* x = single("x", false, false);
    dispatcher()->addEventListenerWithFixedPriority(x, 5);
    dispatcher()->addEventListenerWithFixedPriority(single("y", false, false), 3);
    // Moves x from 5 to 1, ahead of y at 3, without removing and adding it again.
    dispatcher()->setPriority(x, 1);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"x:began", "y:began"}));
}

TEST_F(InputTest, CloneMakesAnIndependentListener)
{
    auto* l = single("c", false, false);
    dispatcher()->addEventListenerWithSceneGraphPriority(l, addNode(scene, 0));
    // The handlers are copied, which is why both listeners later log the same name. The
    // registration is not, so the copy has to be added on its own and may go to another node.
    EventListenerTouchOneByOne* copy = l->clone();
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_FALSE(copy->isSwallowTouches());
    dispatcher()->addEventListenerWithSceneGraphPriority(copy, addNode(scene, 1));
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(log, (Log{"c:began", "c:began"}));
}

TEST_F(InputTest, RegistrationMistakesAreFatal)
{
    auto* l = single("l", false, false);
    dispatcher()->addEventListenerWithSceneGraphPriority(l, addNode(scene));
    // A listener can have one registration at a time; it must be removed before it is added with a
    // different priority.
    EXPECT_FATAL(dispatcher()->addEventListenerWithFixedPriority(l, 1), "already registered");
    // Zero is not a fixed priority: the listeners on nodes run at that point, between the negative
    // and the positive numbers.
    EXPECT_FATAL(dispatcher()->addEventListenerWithFixedPriority(single("z", false, false), 0), "priority 0");
    EXPECT_FATAL(dispatcher()->addEventListenerWithFixedPriority(EventListenerTouchOneByOne::create(), 1),
                 "required callback");
}

// Names and codes must convert both ways. The table takes the first and last entries of the digit,
// letter and function key ranges, where an offset error would show.
TEST(KeyCodeNames, RoundTripAndAliases)
{
    struct Case
    {
        KeyCode code;
        const char* name;
    };
    const Case cases[] = {
        {KeyCode::BACK, "BACK"},   {KeyCode::KEY_0, "0"},         {KeyCode::KEY_9, "9"},
        {KeyCode::F1, "F1"},       {KeyCode::F12, "F12"},         {KeyCode::A, "A"},
        {KeyCode::Z, "Z"},         {KeyCode::LEFT_ARROW, "LEFT"}, {KeyCode::DOWN_ARROW, "DOWN"},
        {KeyCode::ENTER, "ENTER"}, {KeyCode::SPACE, "SPACE"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(keyCodeName(c.code), c.name);
        EXPECT_EQ(keyCodeFromName(c.name), c.code) << c.name;
    }
    // Lookup also knows other spellings and ignores case, but the name given back for this code
    // stays "BACK".
    EXPECT_EQ(keyCodeFromName("escape"), KeyCode::BACK);
    EXPECT_EQ(keyCodeFromName("f9"), KeyCode::F9);
    // There is no function key 13, and an unknown name gives NONE too, so a caller has to check
    // for that value.
    EXPECT_EQ(keyCodeFromName("F13"), KeyCode::NONE);
    EXPECT_EQ(keyCodeFromName("bogus"), KeyCode::NONE);
    EXPECT_EQ(keyCodeForDigit(10), KeyCode::NONE);
    EXPECT_EQ(keyCodeForFunctionKey(6), KeyCode::F6);
}

} // namespace

namespace
{

TEST_F(InputTest, AnAllAtOnceListenerAddedByAOneByOneHandlerWaitsForTheNextEvent)
{
    int heard = 0;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++heard; };
    // The listener is first registered during the tap, so the test holds it until then and
    // releases it at the end.
    all->retain();
    auto* adder = EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [&](Touch*, Event*)
    {
        // The check keeps the second tap from registering it again, which would be fatal.
        if (!all->isRegistered()) dispatcher()->addEventListenerWithFixedPriority(all, 1);
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(adder, addNode(scene));
    InputInjector::tap(Vec2(1, 1));
    // The all-at-once pass of the same touch still lies ahead when the listener is added, yet it
    // is left out. It hears the next touch, so the count goes from 0 to 1.
    EXPECT_EQ(heard, 0);
    InputInjector::tap(Vec2(1, 1));
    EXPECT_EQ(heard, 1);
    all->release();
}

} // namespace
