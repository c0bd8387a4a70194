/*
 * Checks how a Menu turns touches into item activations, and how items pick their image, size and
 * colour. The fixture runs a scene on the shared Director and puts a menu at the origin, so item
 * positions are also world positions. Injected touches reach the menu through the event
 * dispatcher: began and moved select the item under the finger, ended activates it, and the item's
 * callback writes to the fixture's log. Director, dispatcher and injector outlive a test, so
 * TearDown has to reset them.
 */
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eng;

namespace
{

// Needs no image file: the texture rect alone gives the sprite its size, which a menu item then
// takes over.
Sprite* box(float w, float h)
{
    Sprite* s = Sprite::create();
    s->setTextureRect(Rect(0, 0, w, h));
    return s;
}

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // One step with no elapsed time lets the Director take up the scene before the menu joins
        // it.
        Director::getInstance()->mainLoopStep(0.f);
        menu = Menu::create();
        // A new menu sits at the window centre, which would shift every item position used in the
        // tests.
        menu->setPosition(Vec2(0, 0));
        scene->addChild(menu);
    }

    void TearDown() override
    {
        // Touches are cancelled first, while the listeners tracking them still exist, so a finger
        // left down by one test cannot carry over.
        InputInjector::cancelAllTouches();
        Director::getInstance()->getEventDispatcher()->removeAllEventListeners();
        Director::getInstance()->reset();
    }

    // A 10×10 item centred at `pos` that logs its activation.
    MenuItemSprite* item(const std::string& name, const Vec2& pos, int z = 0)
    {
        // The three boxes are the normal, selected and disabled images. The name is captured by
        // value because the callback runs after this method has returned.
        auto* it = MenuItemSprite::create(box(10, 10), box(10, 10), box(10, 10),
                                          [this, name](Ref* sender)
                                          {
                                              log.push_back("activate " + name);
                                              senders.push_back(sender);
                                          });
        it->setPosition(pos);
        it->setName(name);
        menu->addChild(it, z);
        return it;
    }

    std::string selectedName() const
    {
        // A dash stands for no selection, which spares the tests a null check.
        return menu->getSelectedItem() ? menu->getSelectedItem()->getName() : std::string("-");
    }

    // Neither pointer owns its object: the Director holds the scene, and the scene holds the menu.
    Scene* scene = nullptr;
    Menu* menu = nullptr;
    std::vector<std::string> log;
    // Kept for comparing addresses, to show which item was passed to the callback.
    std::vector<Ref*> senders;
};

TEST(MenuDefaults, MenuAndItemDefaults)
{
    Menu* menu = Menu::create();
    Size win = Director::getInstance()->getWinSize();
    EXPECT_EQ(menu->getPosition(), Vec2(win.width / 2, win.height / 2));
    EXPECT_EQ(menu->getContentSize(), win);
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(menu->isCascadeColorEnabled());
    EXPECT_TRUE(menu->isCascadeOpacityEnabled());
    EXPECT_TRUE(menu->isEnabled());
    // A child at (0, 0) sits at the window centre.
    Node* child = Node::create();
    menu->addChild(child);
    EXPECT_EQ(child->convertToWorldSpace(Vec2()), Vec2(win.width / 2, win.height / 2));

    MenuItem* item = MenuItem::create();
    EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(item->isCascadeColorEnabled());
    EXPECT_TRUE(item->isCascadeOpacityEnabled());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isSelected());
    // Nothing here was added to a scene, so draining the pool releases these objects.
    PoolManager::drain();
}

TEST_F(MenuTest, ItemUnderTouchIsTestedInItemSpaceSoScaleCounts)
{
    MenuItemSprite* it = item("a", Vec2(100, 100));
    // Half of 30 is 15, so the item reaches from 85 to 115 on both axes: 114.9 hits, 116 and 84
    // miss.
    it->setScale(3.f); // 30×30 on screen, centred at (100, 100)
    struct Case
    {
        Vec2 point;
        bool hit;
    };
    const Case cases[] = {
        {{100, 100}, true},  {{114, 100}, true}, {{114.9f, 114.9f}, true},
        {{116, 100}, false}, {{100, 84}, false}, {{85.5f, 85.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu->getItemAt(c.point) == it, c.hit) << c.point.x << "," << c.point.y;

    // The tap catcher: a huge scale catches every tap.
    it->setScale(10000.f);
    // 10 units scaled by 10000 reach 50000 to each side of (100, 100).
    EXPECT_EQ(menu->getItemAt(Vec2(1300, 5)), it);
    // Rotation counts as well: a 40×10 item turned 90° is tall.
    it->setVisible(false);
    MenuItemSprite* bar = item("bar", Vec2(500, 500));
    bar->setNormalImage(box(40, 10));
    bar->setRotation(90.f);
    // Once turned, the bar reaches 20 units up and down but just 5 sideways, so 18 up is a hit and
    // 18 to the right is a miss.
    EXPECT_EQ(menu->getItemAt(Vec2(500, 518)), bar);
    EXPECT_EQ(menu->getItemAt(Vec2(518, 500)), nullptr);
}

TEST_F(MenuTest, TopMostItemWinsAndSkippedChildrenAreTransparent)
{
    // All three cover (50, 50). The higher z wins first; between equal z values the item added
    // later wins. Disabled and invisible items are passed over, so the search goes on to the one
    // below.
    MenuItemSprite* low = item("low", Vec2(50, 50), 0);
    MenuItemSprite* high = item("high", Vec2(52, 52), 1);
    MenuItemSprite* sameZLater = item("later", Vec2(48, 48), 0);
    EXPECT_EQ(menu->getItemAt(Vec2(50, 50)), high);
    high->setEnabled(false);
    EXPECT_EQ(menu->getItemAt(Vec2(50, 50)), sameZLater);
    sameZLater->setVisible(false);
    EXPECT_EQ(menu->getItemAt(Vec2(50, 50)), low);
    // A non-item child on top is not an item and does not hide the one below.
    Node* deco = Node::create();
    deco->setContentSize(Size(500, 500));
    menu->addChild(deco, 10);
    EXPECT_EQ(menu->getItemAt(Vec2(50, 50)), low);
    EXPECT_EQ(menu->getItemAt(Vec2(300, 300)), nullptr);
}

TEST_F(MenuTest, TapActivatesOnEndWithTheItemAsSender)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    InputInjector::touchBegan(0, Vec2(100, 100));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(a->getSelectedImage()->isVisible());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    // Touching down selects and swaps the images; the callback waits for the release.
    EXPECT_TRUE(log.empty());
    InputInjector::touchEnded(0, Vec2(100, 100));
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(log, std::vector<std::string>{"activate a"});
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], a);
}

TEST_F(MenuTest, MovingReselectsAndReleasingElsewhereActivatesTheItemUnderTheFinger)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    MenuItemSprite* b = item("b", Vec2(200, 100));
    InputInjector::touchBegan(0, Vec2(100, 100));
    EXPECT_EQ(selectedName(), "a");
    // The items end at 105 and begin at 195, so this point is over neither. The selection is
    // dropped but the touch stays tracked, which lets the next move select b.
    InputInjector::touchMoved(0, Vec2(150, 100)); // over nothing
    EXPECT_EQ(selectedName(), "-");
    EXPECT_FALSE(a->isSelected());
    InputInjector::touchMoved(0, Vec2(200, 100));
    EXPECT_EQ(selectedName(), "b");
    EXPECT_TRUE(b->isSelected());
    InputInjector::touchEnded(0, Vec2(200, 100));
    EXPECT_EQ(log, std::vector<std::string>{"activate b"});

    log.clear();
    InputInjector::touchBegan(0, Vec2(100, 100));
    InputInjector::touchMoved(0, Vec2(150, 100));
    // Released over nothing, so the item where the touch began is not activated either.
    InputInjector::touchEnded(0, Vec2(150, 100));
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuTest, CancelUnselectsWithoutActivating)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    InputInjector::touchBegan(0, Vec2(100, 100));
    InputInjector::touchCancelled(0, Vec2(100, 100));
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(log.empty());
    // The menu must forget the touch as well as the selection.
    EXPECT_FALSE(menu->isTrackingTouch());
}

TEST_F(MenuTest, ClaimsOnlyWhenEnabledVisibleAndOverAnItemAndThenSwallows)
{
    item("a", Vec2(100, 100));
    // Counts the taps that get past the menu. The catcher returns false, so it claims none itself.
    int below = 0;
    auto* catcher = EventListenerTouchOneByOne::create();
    catcher->onTouchBegan = [&](Touch*, Event*)
    {
        ++below;
        return false;
    };
    // Priority 1 puts the catcher behind the menu's own listener, so a tap the menu swallows never
    // gets here.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(catcher, 1);

    InputInjector::tap(Vec2(100, 100)); // claimed and swallowed
    InputInjector::tap(Vec2(300, 300)); // no item: passes on
    menu->setEnabled(false);
    InputInjector::tap(Vec2(100, 100));
    menu->setEnabled(true);
    Node* holder = Node::create();
    scene->addChild(holder);
    // Leaving the scene drops the scene's reference. The extra one keeps the menu alive until the
    // holder has its own.
    menu->retain();
    menu->removeFromParentAndCleanup(false);
    holder->addChild(menu);
    menu->release();
    holder->setVisible(false); // an invisible ancestor
    InputInjector::tap(Vec2(100, 100));
    EXPECT_EQ(log, std::vector<std::string>{"activate a"});
    // Of four taps the first is claimed. The other three pass on: no item there, menu disabled,
    // ancestor hidden.
    EXPECT_EQ(below, 3);
}

TEST_F(MenuTest, DisabledItemShowsItsDisabledImageAndIsNotActivated)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    a->setEnabled(false);
    a->setEnabled(false); // the current value again is fine
    EXPECT_TRUE(a->getDisabledImage()->isVisible());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    InputInjector::tap(Vec2(100, 100));
    // A direct call is refused too, so the enabled check lies in the item and not just in the
    // menu's hit test.
    a->activate();
    EXPECT_TRUE(log.empty());
    a->setEnabled(true);
    a->activate();
    EXPECT_EQ(log, std::vector<std::string>{"activate a"});
}

TEST_F(MenuTest, ImageVisibilityRule)
{
    struct Case
    {
        bool enabled, selected, hasSelected, hasDisabled;
        const char* shown;
    };
    // Disabled beats selected, and a state whose image is absent falls back to the normal one:
    // selected without a selected image shows "normal".
    const Case cases[] = {
        {true, false, true, true, "normal"},   {true, true, true, true, "selected"},
        {true, true, false, true, "normal"},   {false, false, true, true, "disabled"},
        {false, false, true, false, "normal"}, {false, true, true, true, "disabled"},
    };
    for (const Case& c : cases)
    {
        Sprite* n = box(4, 4);
        Sprite* s = c.hasSelected ? box(4, 4) : nullptr;
        Sprite* d = c.hasDisabled ? box(4, 4) : nullptr;
        auto* it = MenuItemSprite::create(n, s, d);
        // Set before selecting, so the last row shows that selecting a disabled item does not
        // bring up its selected image.
        it->setEnabled(c.enabled);
        if (c.selected) it->selected();
        // Names are appended, so two images visible at once would give "normalselected" and fail.
        std::string shown = n->isVisible() ? "normal" : "";
        if (s && s->isVisible()) shown += "selected";
        if (d && d->isVisible()) shown += "disabled";
        EXPECT_EQ(shown, c.shown) << c.enabled << c.selected << c.hasSelected << c.hasDisabled;
    }
}

TEST_F(MenuTest, ImagesFollowTheirSettersAndSizeFollowsTheNormalImage)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    Sprite* wide = box(30, 8);
    a->setNormalImage(wide);
    EXPECT_EQ(a->getContentSize(), Size(30, 8));
    EXPECT_EQ(wide->getParent(), a);
    // Anchored at its lower left corner, the image lines up with the item's own box.
    EXPECT_EQ(wide->getAnchorPoint(), Vec2(0, 0));
    // The replaced image is removed, so the count stays at three.
    EXPECT_EQ(a->getChildrenCount(), 3u);
    // A 30×8 item centred at (100, 100) starts at 100 - 15 = 85 and 100 - 4 = 96.
    EXPECT_EQ(a->rect(), Rect(85, 96, 30, 8));
    // Null takes the selected image away, and selecting then leaves the normal one showing.
    a->setSelectedImage(nullptr);
    EXPECT_EQ(a->getChildrenCount(), 2u);
    a->selected();
    EXPECT_TRUE(wide->isVisible());
}

TEST_F(MenuTest, ActivationMayRemoveTheWholeMenu)
{
    auto* it = MenuItemSprite::create(box(10, 10), nullptr,
                                      [this](Ref*)
                                      {
                                          log.push_back("bye");
                                          // Removes the menu while it is still handling the touch,
                                          // so it has to outlive its own handler without the
                                          // scene's reference.
                                          menu->removeFromParent();
                                      });
    it->setPosition(Vec2(100, 100));
    menu->addChild(it);
    InputInjector::tap(Vec2(100, 100));
    PoolManager::drain();
    EXPECT_EQ(log, std::vector<std::string>{"bye"});
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // Sent after the pool is drained, to show that no listener of the removed menu still answers.
    InputInjector::tap(Vec2(100, 100));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(MenuTest, LeavingTheStageDropsTheTrackedTouch)
{
    MenuItemSprite* a = item("a", Vec2(100, 100));
    InputInjector::touchBegan(0, Vec2(100, 100));
    // Called directly to leave the stage while staying a child of the scene. The selection and the
    // touch are dropped, so the release that follows does nothing.
    menu->onExit();
    EXPECT_FALSE(a->isSelected());
    InputInjector::touchEnded(0, Vec2(100, 100));
    menu->onEnter();
    InputInjector::tap(Vec2(100, 100));
    // A single entry, from the tap after onEnter and not from the earlier release.
    EXPECT_EQ(log, std::vector<std::string>{"activate a"});
}

TEST_F(MenuTest, ATouchLostWhilePausedDoesNotBlockTheMenu)
{
    item("a", Vec2(100, 100));
    InputInjector::touchBegan(0, Vec2(100, 100));
    menu->pause();
    InputInjector::touchEnded(0, Vec2(100, 100)); // never reaches the paused menu
    menu->resume();
    // The menu never saw the first touch end. If it kept waiting for that touch it would refuse
    // this one, so a new touch has to replace the stale one.
    InputInjector::tap(Vec2(100, 100));
    EXPECT_EQ(log, std::vector<std::string>{"activate a"});
}

TEST_F(MenuTest, SubclassesOverrideTheTouchHandlers)
{
    struct CountingMenu : Menu
    {
        int began = 0;
        static CountingMenu* make()
        {
            auto* m = new CountingMenu();
            m->init();
            // Hands the object to the pool, so the scene's reference is what keeps it alive later.
            return autoreleased(m);
        }
        // Called only if the menu's listener goes through the virtual method. The base result is
        // returned because it decides whether the touch is claimed.
        bool onTouchBegan(Touch* t, Event* e) override
        {
            ++began;
            return Menu::onTouchBegan(t, e);
        }
    };
    CountingMenu* m = CountingMenu::make();
    m->setPosition(Vec2());
    scene->addChild(m, 5);
    auto* it = MenuItem::create([this](Ref*) { log.push_back("plain"); });
    // A plain item has no image to take a size from, and without a size no tap could hit it.
    it->setContentSize(Size(10, 10));
    it->setPosition(Vec2(400, 400));
    m->addChild(it);
    InputInjector::tap(Vec2(400, 400));
    EXPECT_EQ(m->began, 1);
    EXPECT_EQ(log, std::vector<std::string>{"plain"});
}

TEST_F(MenuTest, LabelItemFitsItsLabelAndScalesWhenSelected)
{
    // The font does not exist, so sizes are compared with the label's own instead of fixed
    // numbers.
    Label* label = Label::createWithSystemFont("Go", "no-such-font", 20.f);
    auto* it = MenuItemLabel::create(label, [this](Ref*) { log.push_back("label"); });
    it->setPosition(Vec2(300, 300));
    menu->addChild(it);
    EXPECT_EQ(it->getContentSize(), label->getContentSize());
    // A new text changes the label's size, and the item must follow or its touch area would be out
    // of date.
    it->setString("Go on");
    EXPECT_EQ(it->getContentSize(), label->getContentSize());
    EXPECT_EQ(it->getString(), "Go on");
    InputInjector::touchBegan(0, Vec2(300, 300));
    // Selection scales the item to 1.2, and the release brings it back to 1.
    EXPECT_FLOAT_EQ(it->getScale(), 1.2f);
    InputInjector::touchEnded(0, Vec2(300, 300));
    EXPECT_FLOAT_EQ(it->getScale(), 1.f);
    EXPECT_EQ(log, std::vector<std::string>{"label"});

    // Disabling replaces the label's colour, so the item has to remember red to restore it when
    // enabled again.
    label->setColor(Color3B::RED);
    it->setEnabled(false);
    EXPECT_EQ(label->getColor(), it->getDisabledColor());
    it->setEnabled(true);
    EXPECT_EQ(label->getColor(), Color3B::RED);
}

TEST_F(MenuTest, ImageItemWithAMissingFileLogsAndGoesOn)
{
    LogCapture capture;
    MenuItemImage* it = MenuItemImage::create("images/none_such.png", "");
    // A failed load still gives an item, with no normal image and zero size. The checks below
    // dereference it, so the test stops here if it is null.
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->getNormalImage(), nullptr);
    EXPECT_EQ(it->getContentSize(), Size::ZERO);
    EXPECT_TRUE(capture.contains("images/none_such.png"));
}

TEST_F(MenuTest, AlignHelpersStackItemsAroundTheOrigin)
{
    MenuItemSprite* a = item("a", Vec2());
    MenuItemSprite* b = item("b", Vec2());
    // Two items of height 10 with a gap of 10 take 30 in all, from 15 down to -15, so the centres
    // lie at 10 and -10 with the first item on top.
    menu->alignItemsVertically(10.f);
    EXPECT_EQ(a->getPosition(), Vec2(0, 10));
    EXPECT_EQ(b->getPosition(), Vec2(0, -10));
    // Without a gap the widths add up to 20, so the centres lie at -5 and 5, first item on the
    // left. The y values of the vertical layout return to 0.
    menu->alignItemsHorizontally(0.f);
    EXPECT_EQ(a->getPosition(), Vec2(-5, 0));
    EXPECT_EQ(b->getPosition(), Vec2(5, 0));
}

} // namespace
