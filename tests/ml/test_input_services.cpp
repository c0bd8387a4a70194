// The keyboard service (observers and menu hotkeys) and desktop edge scrolling.

#include "test_widgets_sandbox.h"

#include "ml/KeyboardListener.h"
#include "ml/MenuItem.h"
#include "ml/MouseHoverScroll.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/Menu.h"
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// The keyboard service is one shared object, so hotkeys and observers would leak from test to
// test. SetUp() and TearDown() both clear the hotkeys, and TearDown() removes the observers
// registered under id 1.
class KeyboardListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keyboard = KeyboardListener::shared();
        keyboard->ensureListening();
        keyboard->clearHotkeys();
        scene = sandbox.runScene();
    }

    void TearDown() override
    {
        // The observers capture a test's local variables by reference and must not outlive it.
        // Removing an id that is not registered is fine: the hotkey test adds none.
        keyboard->observerKeyPressed.remove(1);
        keyboard->observerKeyReleased.remove(1);
        keyboard->clearHotkeys();
    }

    // A menu "menu" with the item "pause" that counts its clicks.
    mlMenuItem* pauseButton()
    {
        menu = eng::Menu::create();
        menu->setName("menu");
        scene->addChild(menu);
        IntrusivePtr<mlMenuItem> item = mlMenuItem::create("", [this](eng::Ref*) { ++clicks; });
        item->setName("pause");
        item->setSound("");
        // From here on the menu keeps the item alive, so the raw pointer stays usable after the
        // local owner is gone.
        menu->addChild(item.ptr());
        return item.ptr();
    }

    widgetstest::Sandbox sandbox;
    KeyboardListener* keyboard = nullptr;
    eng::Scene* scene = nullptr;
    eng::Menu* menu = nullptr;
    int clicks = 0;
};

TEST_F(KeyboardListenerTest, ObserversHearPressesAndReleases)
{
    std::vector<std::string> heard;
    keyboard->observerKeyPressed.add(1,
                                     [&](eng::KeyCode key)
                                     {
                                         heard.push_back("down " + eng::keyCodeName(key));
                                         return true;
                                     });
    keyboard->observerKeyReleased.add(1,
                                      [&](eng::KeyCode key)
                                      {
                                          heard.push_back("up " + eng::keyCodeName(key));
                                          return false;
                                      });
    eng::InputInjector::keyTap(eng::KeyCode::F1);
    // One tap is a press followed by a release, so it adds two entries.
    EXPECT_EQ(heard, (std::vector<std::string>{"down F1", "up F1"}));

    // Emptied by someone else, the dispatcher gets the listener back on request.
    eng::Director::getInstance()->getEventDispatcher()->removeEventListenersForType(
        eng::EventListener::Type::KEYBOARD);
    eng::InputInjector::keyTap(eng::KeyCode::F2);
    // Both observers are still registered, but no key event reaches the service any more.
    EXPECT_EQ(heard.size(), 2u);
    keyboard->ensureListening();
    eng::InputInjector::keyTap(eng::KeyCode::F2);
    // Two more entries, not four, so the service listens exactly once. Both observers are still
    // called, although one returned true and the other false.
    EXPECT_EQ(heard.size(), 4u);

    keyboard->observerKeyPressed.remove(1);
    // Only a press: the release observer is still registered, and a full tap would raise the count
    // to 5.
    eng::InputInjector::keyPressed(eng::KeyCode::F3);
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(KeyboardListenerTest, HotkeysClickMenuItemsAndBadEntriesAreLogged)
{
    mlMenuItem* pause = pauseButton();
    eng::LogCapture log;
    // The result counts the entries that were accepted; the two faulty ones are logged and left
    // out.
    EXPECT_EQ(keyboard->loadHotkeys("hotkeys.xml"), 2u);
    EXPECT_TRUE(log.contains("hotkey file [hotkeys.xml]: entry with key [NO_SUCH_KEY]"));
    EXPECT_TRUE(
        log.contains("hotkey file [hotkeys.xml]: entry with key [P] and path [] is skipped (no path)"));

    eng::InputInjector::keyPressed(eng::KeyCode::SPACE);
    EXPECT_EQ(clicks, 0) << "on release";
    eng::InputInjector::keyReleased(eng::KeyCode::SPACE);
    EXPECT_EQ(clicks, 1);
    eng::InputInjector::keyTap(eng::KeyCode::F2);
    EXPECT_EQ(clicks, 1) << "a path that leads nowhere does nothing";

    // Each case blocks the click in one way and then undoes it. The restore step matters: a block
    // left in place would hide whether the next one works by itself.
    struct Case
    {
        const char* name;
        void (*prepare)(mlMenuItem* item, eng::Menu* menu);
        void (*restore)(mlMenuItem* item, eng::Menu* menu);
    } cases[] = {
        {"disabled item", [](mlMenuItem* i, eng::Menu*) { i->setEnabled(false); },
         [](mlMenuItem* i, eng::Menu*) { i->setEnabled(true); }},
        {"disabled menu", [](mlMenuItem*, eng::Menu* m) { m->setEnabled(false); },
         [](mlMenuItem*, eng::Menu* m) { m->setEnabled(true); }},
        {"hidden menu", [](mlMenuItem*, eng::Menu* m) { m->setVisible(false); },
         [](mlMenuItem*, eng::Menu* m) { m->setVisible(true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare(pause, menu);
        eng::InputInjector::keyTap(eng::KeyCode::SPACE);
        EXPECT_EQ(clicks, 1);
        c.restore(pause, menu);
    }

    // Loading again replaces; unloading removes.
    EXPECT_EQ(keyboard->loadHotkeys("hotkeys.xml"), 2u);
    // Still 2 rather than 4: the entries of the earlier load were replaced, not added to.
    EXPECT_EQ(keyboard->getHotkeysCount(), 2u);
    keyboard->unloadHotkeys("hotkeys.xml");
    eng::InputInjector::keyTap(eng::KeyCode::SPACE);
    // The item is enabled and visible again, so only the unloading can have kept the click away.
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(keyboard->loadHotkeys("ini/missing_hotkeys.xml"), 0u);
    EXPECT_TRUE(log.contains("hotkey file [ini/missing_hotkeys.xml] is missing or empty"));
    // A file that exists but can't be parsed also yields 0, with a message different from the one
    // for a missing file.
    sandbox.write("broken.xml", "<hotkeys><hotkey");
    EXPECT_EQ(keyboard->loadHotkeys("broken.xml"), 0u);
    EXPECT_TRUE(log.contains("hotkey file [broken.xml] is not valid XML"));
}

class MouseHoverScrollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hover = MouseHoverScroll::shared();
        hover->ensureListening();
        scene = sandbox.runScene();
        map = eng::Node::create();
        map->setContentSize(eng::Size(2048.f, 1536.f));
        scene->addChild(map);
        // The scroller is a shared object too, so node, enabled flag and fit function are set anew
        // for each test. The fit function matters most, because the last test installs its own and
        // does not remove it.
        hover->setNode(map);
        hover->setEnabled(true);
        hover->setFitFunction(nullptr);
        view = eng::Director::getInstance()->getVisibleSize();
    }

    void TearDown() override
    {
        hover->setNode(nullptr);
        // A cursor in the middle gives the direction (0, 0), so no scrolling carries over. The
        // node is taken away first, as the map belongs to this test's scene.
        hover->onMouseMove(eng::Vec2(view.width / 2.f, view.height / 2.f));
    }

    widgetstest::Sandbox sandbox;
    MouseHoverScroll* hover = nullptr;
    eng::Scene* scene = nullptr;
    eng::Node* map = nullptr;
    eng::Size view;
};

TEST_F(MouseHoverScrollTest, TheCursorNearAnEdgeMovesTheViewThatWayUpToTheMapEdge)
{
    const float border = hover->getBorder();
    // Within the border the strength grows evenly towards the edge: a cursor a quarter of the
    // border away gives 0.75, half of it 0.5, and the edge itself 1. The sign is the map's
    // direction, opposite to the cursor's side, so the right edge gives a negative x. Outside the
    // window the direction is zero, not full strength.
    struct Case
    {
        const char* name;
        eng::Vec2 cursor;
        eng::Vec2 direction;
    } cases[] = {
        {"middle", {view.width / 2.f, view.height / 2.f}, {0.f, 0.f}},
        {"right edge", {view.width - border / 4.f, view.height / 2.f}, {-0.75f, 0.f}},
        {"bottom left corner", {0.f, 0.f}, {1.f, 1.f}},
        {"top, half way in", {view.width / 2.f, view.height - border / 2.f}, {0.f, -0.5f}},
        {"outside the window", {-10.f, view.height / 2.f}, {0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        eng::InputInjector::mouseMove(c.cursor);
        EXPECT_NEAR(hover->getDirection().x, c.direction.x, 1e-4f);
        EXPECT_NEAR(hover->getDirection().y, c.direction.y, 1e-4f);
    }

    map->setPosition(eng::Vec2(-100.f, -100.f));
    // The last case left the cursor outside the window, so it has to be put back at the right
    // edge.
    eng::InputInjector::mouseMove(eng::Vec2(view.width - border / 4.f, view.height / 2.f));
    sandbox.stepSeconds(0.1f);
    // Speed scales with the strength: a tenth of a second at 0.75 covers 0.075 of the velocity.
    EXPECT_NEAR(map->getPositionX(), -100.f - hover->getVelocity() * 0.75f * 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(map->getPositionY(), -100.f);
    sandbox.stepSeconds(5.f);
    EXPECT_FLOAT_EQ(map->getPositionX(), view.width - 2048.f) << "the map's right edge stops at the window's";

    eng::InputInjector::mouseMove(eng::Vec2(0.f, 0.f));
    sandbox.stepSeconds(5.f);
    // Pulled along both axes at once, the map stops with its lower left corner on the window's.
    EXPECT_EQ(map->getPosition(), eng::Vec2::ZERO);
}

TEST_F(MouseHoverScrollTest, NothingMovesWhileDraggingDisabledOrWithoutANode)
{
    map->setPosition(eng::Vec2(-100.f, -100.f));
    // The cursor stays at the left edge for the whole test, a place that would pull the map right.
    // Each check below therefore holds only because of the one condition it sets.
    eng::InputInjector::mouseMove(eng::Vec2(0.f, view.height / 2.f));

    eng::InputInjector::touchBegan(0, eng::Vec2(0.f, view.height / 2.f));
    sandbox.stepSeconds(0.2f);
    EXPECT_EQ(map->getPosition(), eng::Vec2(-100.f, -100.f)) << "a drag moves the map itself";
    // Without the end of the touch, the drag would go on blocking and the checks that follow would
    // prove nothing.
    eng::InputInjector::touchEnded(0, eng::Vec2(0.f, view.height / 2.f));

    hover->setEnabled(false);
    sandbox.stepSeconds(0.2f);
    EXPECT_EQ(map->getPosition(), eng::Vec2(-100.f, -100.f));
    hover->setEnabled(true);

    map->setVisible(false);
    sandbox.stepSeconds(0.2f);
    EXPECT_EQ(map->getPosition(), eng::Vec2(-100.f, -100.f));
    map->setVisible(true);

    // A fit function of the game's own replaces the clamp.
    hover->setFitFunction([](eng::Node*, const eng::Vec2& p)
                          { return eng::Vec2(std::min(p.x, -90.f), p.y); });
    // The map moves right from -100 and is held at -90 by the function, where the built-in limit
    // would let it go on to 0.
    sandbox.stepSeconds(0.2f);
    EXPECT_EQ(map->getPosition(), eng::Vec2(-90.f, -100.f));
}

} // namespace
