// The scroll menu: grid alignment, touch handling with the scroll threshold, scrolling limits and snapping,
// wheel and arrow keys, the indicator, the scissor area, and layouts with items and unclipped children.

#include "test_widgets_sandbox.h"

#include "ml/MenuItem.h"
#include "ml/NodeExt.h"
#include "ml/ObjectFactory.h"
#include "ml/ScrollMenu.h"
#include "ml/Text.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/mlSlider.h"

#include "engine/EventListener.h"
#include "engine/InputInjector.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Answers any callback name with a function that logs the name. A test can then press a button
// built from a layout and see which callback the layout asked for.
class RecordingDirectory : public NodeExt_
{
public:
    static IntrusivePtr<RecordingDirectory> create()
    {
        auto node = make_intrusive<RecordingDirectory>();
        node->init();
        return node;
    }
    MenuCallback get_callback_by_description(const std::string& description) override
    {
        // The description is copied because the reference may be gone when the button is pressed.
        // The directory is captured as a plain pointer, so it has to outlive any press of a button
        // that holds this callback.
        return [this, description](eng::Ref*) { calls.push_back(description); };
    }
    std::vector<std::string> calls;
};

class ScrollMenuTest : public ::testing::Test
{
protected:
    // The images come first because the items load them by path. The 80-point cell image sets the
    // item size: on a 100-point grid an item reaches 40 to each side of its centre and leaves a
    // gap of 20 to the next one.
    void SetUp() override
    {
        sandbox.png("images/cell.png", 80, 80);
        sandbox.png("images/bar.png", 10, 20);
        scene = sandbox.runScene();
        menu = ScrollMenu::create();
        scene->addChild(menu.ptr());
    }

    // `count` more items named by their index (i0, i1, ...) that log their clicks.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The number comes from the current item count, so a second call carries on (i10 after
            // ten items), and after removeAllItems the names start at i0 again.
            const std::string name = "i" + std::to_string(menu->getItemsCount());
            IntrusivePtr<mlMenuItem> item = menu->push("images/cell.png", "", "", "", "",
                                                       [this, name](eng::Ref*) { clicked.push_back(name); });
            item->setName(name);
            item->setSound("");
        }
    }

    // One row of ten 80-point items on a 100-point grid, clipped to the first three cells, scrolling
    // sideways.
    void horizontalMenu()
    {
        // align comes last because it places the items from the grid size and start position set
        // before it. With 99999 columns the row never fills up, so i0 to i9 sit at x 50, 150 and
        // so on up to 950.
        fill(10);
        menu->setGrisSize(eng::Size(100.f, 100.f));
        menu->setAlignedStartPosition(eng::Vec2::ZERO);
        menu->setAllowScrollByX(true);
        menu->setAllowScrollByY(false);
        menu->setScissorRect(eng::Rect(0.f, 0.f, 300.f, 100.f));
        menu->setScrollEnabled(true);
        menu->align(99999);
    }

    // One column of ten items laid downwards from y 300, clipped to three cells, scrolling vertically.
    void verticalMenu()
    {
        fill(10);
        // The negative cell height makes later rows go down: i0 is at y 250, i1 at 150 and i9 at
        // -650. The first three lie in the 300-point area.
        menu->setGrisSize(eng::Size(100.f, -100.f));
        menu->setAlignedStartPosition(eng::Vec2(0.f, 300.f));
        menu->setAllowScrollByX(false);
        menu->setAllowScrollByY(true);
        menu->setScissorRect(eng::Rect(0.f, 0.f, 100.f, 300.f));
        menu->setScrollEnabled(true);
        menu->align(1);
    }

    eng::Vec2 position(const std::string& name) const
    {
        eng::Node* item = menu->getItemByName(name);
        if (!item)
        {
            ADD_FAILURE() << "no item " << name;
            // The failure is already recorded, so this value just lets the test run on without
            // touching a null item. NaN equals nothing, so comparisons with it fail too.
            return eng::Vec2(NAN, NAN);
        }
        return item->getPosition();
    }

    // Counts the touches the menu has taken for itself. A test reads it between a touch's begin
    // and end: 1 means the menu accepted the touch, 0 that it let it pass.
    size_t claimed() const { return menu->getTouchListener()->getClaimedTouches().size(); }

    widgetstest::Sandbox sandbox;
    eng::Scene* scene = nullptr;
    IntrusivePtr<ScrollMenu> menu;
    std::vector<std::string> clicked;
};

TEST_F(ScrollMenuTest, LayoutsNameTheWidgets)
{
    EXPECT_TRUE(Factory::shared()->build<ScrollMenu>("scrollmenu"));
    EXPECT_TRUE(Factory::shared()->build<mlMenuItem>("menuitem"));
    EXPECT_TRUE(Factory::shared()->build<mlSlider>("slider"));
    // An ASSERT, unlike an EXPECT, leaves the test here, which matters because the next two lines
    // dereference the adapter.
    ASSERT_NE(xmlLoader::getScrollMenuAdapter(), nullptr);
    EXPECT_TRUE(xmlLoader::getScrollMenuAdapter()->isScrollMenu(menu.ptr()));
    EXPECT_FALSE(xmlLoader::getScrollMenuAdapter()->isScrollMenu(scene));
}

TEST_F(ScrollMenuTest, InitCoversTheDesignResolutionWithTouchOnAndScrollingOff)
{
    EXPECT_EQ(menu->getPosition(), eng::Vec2::ZERO);
    EXPECT_EQ(menu->getContentSize(), eng::Size(1024.f, 768.f));
    // The clipping area is set from the start even though clipping is off, so turning it on
    // without choosing an area clips to the full design resolution.
    EXPECT_EQ(menu->getScissorRect(), eng::Rect(0.f, 0.f, 1024.f, 768.f));
    EXPECT_FALSE(menu->isScissorEnabled());
    EXPECT_TRUE(menu->isTouchEnabled());
    EXPECT_FALSE(menu->isScrollEnabled());
    EXPECT_FALSE(menu->isMouseScrollEnabled());
    EXPECT_EQ(menu->getAlignedColums(), 99999);
    EXPECT_FLOAT_EQ(menu->getMouseScrollSpeed(), 50.f);
    EXPECT_TRUE(menu->getAllowScrollByX());
    EXPECT_TRUE(menu->getAllowScrollByY());
    EXPECT_EQ(menu->getItem(0), nullptr) << "outside the list";
}

TEST_F(ScrollMenuTest, AlignmentFillsRowsByColumnsAndForcedBreaks)
{
    struct Case
    {
        const char* name;
        int items;
        int columns;
        // Each number is how many items the menu holds when divide() is called. With 7 items, 3
        // columns and a break at 4, items 0 to 2 fill a row, item 3 is alone in the next, and
        // items 4 to 6 form the last. A break where a row ends anyway, or before the first item,
        // adds no empty row.
        std::vector<int> breaks;
        std::vector<size_t> rows;
    } cases[] = {
        {"seven in threes, break after four", 7, 3, {4}, {3, 1, 3}},
        {"five in twos", 5, 2, {}, {2, 2, 1}},
        {"break where a row ends anyway", 6, 3, {3}, {3, 3}},
        {"one long row with a break", 4, 99999, {2}, {2, 2}},
        {"break before any item", 2, 2, {0}, {2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        menu->removeAllItems();
        // Breaks from the case before must not carry over. One left at 4 would turn six items in
        // threes from 3, 3 into 3, 1, 2.
        menu->clearDivide();
        menu->setGrisSize(eng::Size(100.f, 100.f));
        for (int i = 0; i < c.items; ++i)
        {
            for (int b : c.breaks)
                if (b == i) menu->divide();
            fill(1);
        }
        menu->align(c.columns);
        std::vector<size_t> rows;
        for (const auto& row : menu->getRows())
            rows.push_back(row.size());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(menu->getAlignedColums(), c.columns);
    }
}

TEST_F(ScrollMenuTest, AlignmentPlacesCellsFromTheStartAndMeasuresTheContent)
{
    fill(6);
    menu->divide();
    fill(1);
    menu->setGrisSize(eng::Size(100.f, 100.f));
    menu->setAlignedStartPosition(eng::Vec2(10.f, 20.f));
    menu->align(3);
    // An item is centred in its cell: start + cell / 2 + index * cell. That gives 10 + 50 = 60 and
    // 20 + 50 = 70 for the first, and 60 + 2 * 100 = 260 for the third.
    EXPECT_EQ(menu->getItem(0)->getPosition(), eng::Vec2(60.f, 70.f));
    EXPECT_EQ(menu->getItem(2)->getPosition(), eng::Vec2(260.f, 70.f));
    EXPECT_EQ(menu->getItem(3)->getPosition(), eng::Vec2(60.f, 170.f));
    EXPECT_EQ(menu->getItem(6)->getPosition(), eng::Vec2(60.f, 270.f));
    // From 0 to the far edges of the items: x up to 260 + 40, y up to 270 + 40.
    EXPECT_EQ(menu->getContentSize(), eng::Size(300.f, 310.f));

    // A negative cell height lays the rows out downwards.
    menu->setGrisSize(eng::Size(100.f, -100.f));
    // The same sum with a height of -100 gives 20 - 50 = -30 for the first row and -130 for the
    // second.
    menu->align(3);
    EXPECT_EQ(menu->getItem(3)->getPosition(), eng::Vec2(60.f, -130.f));
    // Rows at y -30, -130, -230: from 10 above 0 down to -270.
    EXPECT_EQ(menu->getContentSize(), eng::Size(300.f, 280.f));

    // Without a cell size nothing moves.
    menu->getItem(0)->setPosition(eng::Vec2(1.f, 2.f));
    menu->setGrisSize(eng::Size::ZERO);
    menu->align(1);
    EXPECT_EQ(menu->getItem(0)->getPosition(), eng::Vec2(1.f, 2.f));
    // The call leaves before it stores the column count, so the 3 from the last real alignment
    // stays although 1 was asked for.
    EXPECT_EQ(menu->getAlignedColums(), 3);
}

TEST_F(ScrollMenuTest, ScrollLimitsAndGridSnapping)
{
    horizontalMenu();
    // Ten items on a 100 grid: the content reaches 990, the view 300 wide.
    ASSERT_EQ(menu->getContentSize().width, 990.f);
    struct Case
    {
        float drag;
        float scrolled;
        // The scroll limit is 300 - 990 = -690. Snapping rounds to the nearest cell, so -149 is
        // 1.49 cells and goes to -100, while -151 goes to -200. At the far end rounding would give
        // -700, which lies past the limit, so -690 is kept.
        float snapped;
    } cases[] = {
        {-149.f, -149.f, -100.f},  {-151.f, -151.f, -200.f},
        {-40.f, -40.f, 0.f},       {50.f, 0.f, 0.f}, // no scrolling past the start
        {-2000.f, -690.f, -690.f},                   // the far end stays where it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drag);
        // The menu is shared by all cases, so each one first scrolls back by its current offset.
        // Passing false moves the items at once, which lets the position checks below run without
        // stepping frames.
        menu->scrollMoved(eng::Vec2(-menu->getScrollAreaPos().x, 0.f), false);
        ASSERT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO);
        menu->scrollMoved(eng::Vec2(c.drag, 7.f), false);
        EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(c.scrolled, 0.f)) << "y is not allowed";
        EXPECT_FLOAT_EQ(position("i0").x, 50.f + c.scrolled);
        EXPECT_FLOAT_EQ(position("i0").y, 50.f);
        EXPECT_EQ(menu->fitPositionByGrid(), eng::Vec2(c.snapped, 0.f));
    }

    // Vertical lists going down scroll to positive y; a grid height of -100 snaps 149 to 100.
    menu->removeAllItems();
    verticalMenu();
    menu->scrollMoved(eng::Vec2(0.f, 149.f), false);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(0.f, 149.f));
    EXPECT_EQ(menu->fitPositionByGrid(), eng::Vec2(0.f, 100.f));
    menu->scrollMoved(eng::Vec2(0.f, -500.f), false);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO);
}

TEST_F(ScrollMenuTest, ScrollingOperationsNeedScrollingAndMouseScrolling)
{
    fill(2);
    EXPECT_FATAL(menu->scrollMoved(eng::Vec2(10.f, 0.f), false), "_scrollEnabled");
    // Scrolling is turned on so that the second call gets past the first requirement and stops at
    // its own, the mouse scrolling flag.
    menu->setScrollEnabled(true);
    EXPECT_FATAL(menu->mouseScroll(1.f), "_mouseScrollEnabled");
}

TEST_F(ScrollMenuTest, ATouchThatMovesFiveOrLessStillClicks)
{
    horizontalMenu();
    struct Case
    {
        // Item i1 covers x 110 to 190, so all three end points are still over it. The third click
        // is lost because the touch became a scroll, not because it left the item. Once past the
        // limit the whole distance counts: the result is -6, not -1.
        float endX;
        bool clicks;
        float scrolled;
    } cases[] = {
        {145.f, true, 0.f},
        {155.f, true, 0.f},
        {144.f, false, -6.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.endX);
        clicked.clear();
        eng::InputInjector::touchBegan(0, eng::Vec2(150.f, 50.f));
        EXPECT_EQ(claimed(), 1u);
        EXPECT_EQ(menu->getSelected(), menu->getItemByName("i1"));
        eng::InputInjector::touchMoved(0, eng::Vec2(c.endX, 50.f));
        EXPECT_EQ(menu->getScrollAreaPos().x, c.scrolled);
        EXPECT_EQ(menu->isScrolling(), !c.clicks);
        eng::InputInjector::touchEnded(0, eng::Vec2(c.endX, 50.f));
        EXPECT_EQ(clicked, c.clicks ? std::vector<std::string>{"i1"} : std::vector<std::string>{});
        EXPECT_EQ(menu->getSelected(), nullptr);
        EXPECT_FALSE(dynamic_cast<eng::MenuItem*>(menu->getItemByName("i1"))->isSelected());
        // The end of a drag snaps back to the grid.
        sandbox.stepSeconds(0.25f);
        EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO);
        EXPECT_NEAR(position("i1").x, 150.f, 1e-3f);
    }
}

TEST_F(ScrollMenuTest, DraggingScrollsAndSnapsWithABackOut)
{
    horizontalMenu();
    // The touch starts on i2, which covers 210 to 290, so the empty click list after the release
    // also shows that a drag does not press the item it began on.
    eng::InputInjector::touchBegan(0, eng::Vec2(250.f, 50.f));
    for (float x = 240.f; x >= 100.f; x -= 10.f)
        eng::InputInjector::touchMoved(0, eng::Vec2(x, 50.f));
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-150.f, 0.f));
    EXPECT_FLOAT_EQ(position("i0").x, -100.f);
    eng::InputInjector::touchEnded(0, eng::Vec2(100.f, 50.f));
    EXPECT_TRUE(clicked.empty());
    // The scroll position takes its target at once, while the items travel there over the next
    // frames. Code that needs what is on screen must read the items instead.
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-200.f, 0.f)) << "1.5 cells round to 2";
    EXPECT_FALSE(menu->isScrolling());
    // The back-out ease overshoots before it lands.
    float furthest = 0.f;
    for (int i = 0; i < 15; ++i)
    {
        sandbox.step();
        furthest = std::min(furthest, position("i0").x);
    }
    // The item's resting place is 50 - 200 = -150, so a smaller value on the way proves the
    // overshoot.
    EXPECT_LT(furthest, -150.f);
    EXPECT_NEAR(position("i0").x, -150.f, 1e-3f);
    EXPECT_EQ(menu->getItemByName("i0")->getActionByTag(ScrollMenu::kScrollActionTag), nullptr);
}

TEST_F(ScrollMenuTest, AReleaseOverAnotherItemClicksNothing)
{
    fill(2);
    menu->setGrisSize(eng::Size(100.f, 100.f));
    menu->align(2);
    auto* first = dynamic_cast<eng::MenuItem*>(menu->getItemByName("i0"));

    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    EXPECT_TRUE(first->isSelected());
    eng::InputInjector::touchMoved(0, eng::Vec2(150.f, 50.f));
    EXPECT_FALSE(first->isSelected());
    // The finger is over i1 now, but the press stays tied to i0. Leaving i0 clears the selection
    // and i1 does not take it over.
    EXPECT_EQ(menu->getSelected(), nullptr) << "only the item first touched can be pressed";
    eng::InputInjector::touchEnded(0, eng::Vec2(150.f, 50.f));
    EXPECT_TRUE(clicked.empty());

    // Back over the first item it is pressed again and clicks.
    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(150.f, 50.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(52.f, 50.f));
    EXPECT_TRUE(first->isSelected());
    eng::InputInjector::touchEnded(0, eng::Vec2(52.f, 50.f));
    EXPECT_EQ(clicked, std::vector<std::string>{"i0"});

    // A release that comes back without a move event clicks as well.
    clicked.clear();
    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(150.f, 50.f));
    // The item is looked up again at the release point, so the click does not depend on what the
    // last move event had selected.
    eng::InputInjector::touchEnded(0, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(clicked, std::vector<std::string>{"i0"});
    EXPECT_FALSE(first->isSelected());
}

TEST_F(ScrollMenuTest, ItemsOutsideTheScissorAreaAreNotHit)
{
    horizontalMenu();
    // i5 sits at x 550, outside the 300-point area.
    eng::InputInjector::touchBegan(0, eng::Vec2(550.f, 50.f));
    EXPECT_EQ(claimed(), 0u);
    EXPECT_EQ(menu->getSelected(), nullptr);
    eng::InputInjector::touchEnded(0, eng::Vec2(550.f, 50.f));
    EXPECT_TRUE(clicked.empty());

    // Inside the area a touch is taken for scrolling even between items.
    eng::InputInjector::touchBegan(0, eng::Vec2(95.f, 50.f));
    EXPECT_EQ(claimed(), 1u);
    EXPECT_EQ(menu->getSelected(), nullptr);
    eng::InputInjector::touchEnded(0, eng::Vec2(95.f, 50.f));

    // Without scrolling, clipped-away items are not there for the player either.
    menu->setScrollEnabled(false);
    menu->setScissorEnabled(true);
    eng::InputInjector::tap(eng::Vec2(550.f, 50.f));
    EXPECT_TRUE(clicked.empty());
    menu->setScissorEnabled(false);
    eng::InputInjector::tap(eng::Vec2(550.f, 50.f));
    EXPECT_EQ(clicked, std::vector<std::string>{"i5"});
}

TEST_F(ScrollMenuTest, DisabledMenusHiddenItemsAndDisabledItems)
{
    fill(2);
    menu->setGrisSize(eng::Size(100.f, 100.f));
    menu->align(2);

    menu->setEnabled(false);
    EXPECT_FALSE(menu->isTouchEnabled());
    eng::InputInjector::tap(eng::Vec2(50.f, 50.f));
    EXPECT_EQ(claimed(), 0u);
    menu->setEnabled(true);

    menu->getItemByName("i0")->setVisible(false);
    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(claimed(), 0u) << "a hidden item is not hit";
    eng::InputInjector::touchEnded(0, eng::Vec2(50.f, 50.f));
    menu->getItemByName("i0")->setVisible(true);

    // A disabled button keeps the touch (nothing below reacts) but does not click.
    menu->getMenuItemByName("i0")->setSound("##sound_button##");
    menu->getMenuItemByName("i0")->setEnabled(false);
    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(claimed(), 1u);
    eng::InputInjector::touchEnded(0, eng::Vec2(50.f, 50.f));
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(sandbox.playedSounds().empty());
}

TEST_F(ScrollMenuTest, ASecondFingerDoesNotPressASecondItem)
{
    fill(2);
    menu->setGrisSize(eng::Size(100.f, 100.f));
    menu->align(2);
    eng::InputInjector::touchBegan(0, eng::Vec2(50.f, 50.f));
    eng::InputInjector::touchBegan(1, eng::Vec2(150.f, 50.f));
    EXPECT_EQ(menu->getSelected(), menu->getItemByName("i0"));
    EXPECT_FALSE(menu->getMenuItemByName("i1")->isSelected());
    // The second finger ends over i1, but i0 is the item being pressed, so nothing is clicked. The
    // first finger's press is left intact and still clicks when it lifts.
    eng::InputInjector::touchEnded(1, eng::Vec2(150.f, 50.f));
    EXPECT_TRUE(clicked.empty());
    eng::InputInjector::touchEnded(0, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(clicked, std::vector<std::string>{"i0"});
}

TEST_F(ScrollMenuTest, CancelledTouchesEndTheScrollAndUnpress)
{
    horizontalMenu();
    eng::InputInjector::touchBegan(0, eng::Vec2(150.f, 50.f));
    // The cancel comes at the very point of the press, where a normal release would click.
    eng::InputInjector::touchCancelled(0, eng::Vec2(150.f, 50.f));
    EXPECT_FALSE(menu->getMenuItemByName("i1")->isSelected());
    EXPECT_TRUE(clicked.empty());

    eng::InputInjector::touchBegan(0, eng::Vec2(150.f, 50.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(80.f, 50.f));
    ASSERT_TRUE(menu->isScrolling());
    eng::InputInjector::touchCancelled(0, eng::Vec2(80.f, 50.f));
    EXPECT_FALSE(menu->isScrolling());
    // A cancelled drag settles on the grid like a finished one: -70 is 0.7 of a cell and rounds to
    // -100.
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-100.f, 0.f));
}

TEST_F(ScrollMenuTest, WheelScrollsAnimatedByTheSpeed)
{
    verticalMenu();
    menu->setMouseScrollEnabled(true);
    // A step toward the user shows what lies below: the content moves up.
    eng::InputInjector::mouseScroll(-1.f, eng::Vec2(50.f, 150.f));
    // The offset is minus the wheel step times the speed, so -1 at speed 50 gives +50. It stays at
    // half a cell, because the wheel does not snap to the grid as a drag does.
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(0.f, 50.f));
    EXPECT_FLOAT_EQ(position("i0").y, 250.f) << "animated, not at once";
    sandbox.stepSeconds(0.2f);
    EXPECT_NEAR(position("i0").y, 300.f, 1e-3f);

    menu->setMouseScrollSpeed(20.f);
    eng::InputInjector::mouseScroll(2.f, eng::Vec2(50.f, 150.f));
    // Two steps back at speed 20 take off 40, leaving 10 of the 50.
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(0.f, 10.f));

    // Horizontal lists turn the wheel into sideways steps.
    menu->removeAllItems();
    horizontalMenu();
    menu->setMouseScrollSpeed(50.f);
    eng::InputInjector::mouseScroll(-1.f, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-50.f, 0.f));

    menu->setMouseScrollEnabled(false);
    eng::InputInjector::mouseScroll(-1.f, eng::Vec2(50.f, 50.f));
    menu->setMouseScrollEnabled(true);
    menu->setScrollEnabled(false);
    // Unlike a direct call to mouseScroll, which is fatal when mouse scrolling is off, a wheel
    // event is quietly dropped. The two flags are switched off in turn to show that each is
    // enough.
    eng::InputInjector::mouseScroll(-1.f, eng::Vec2(50.f, 50.f));
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-50.f, 0.f)) << "ignored while either is off";
}

TEST_F(ScrollMenuTest, ArrowKeysStepByACell)
{
    horizontalMenu();
    eng::InputInjector::keyTap(eng::KeyCode::RIGHT_ARROW);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-100.f, 0.f));
    eng::InputInjector::keyTap(eng::KeyCode::UP_ARROW);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-100.f, 0.f)) << "vertical scrolling is not allowed";
    eng::InputInjector::keyTap(eng::KeyCode::LEFT_ARROW);
    // The first press returns to the start and the second has nowhere to go, so the position stops
    // at zero.
    eng::InputInjector::keyTap(eng::KeyCode::LEFT_ARROW);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO);
    sandbox.stepSeconds(0.25f);
    EXPECT_NEAR(position("i0").x, 50.f, 1e-3f);
    eng::InputInjector::keyPressed(eng::KeyCode::RIGHT_ARROW);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO) << "keys act on release";
}

TEST_F(ScrollMenuTest, TheIndicatorFollowsTheVerticalPosition)
{
    verticalMenu();
    auto* holder = eng::Node::create();
    holder->setName("scroll_indicator");
    eng::Sprite* bar = eng::Sprite::create("images/bar.png");
    bar->setName("bar");
    holder->addChild(bar);
    // The menu finds the indicator by the names scroll_indicator and bar. It is added outside the
    // clipped container, so it stays in place while the items scroll.
    menu->addChildNotScissor(holder);
    // Content 980 high (290 above 0 to 690 below), view 300: positions 0 ... 680.
    ASSERT_EQ(menu->getContentSize().height, 980.f);
    menu->scrollMoved(eng::Vec2(0.f, 340.f), false);
    // 340 of 680 is halfway. The bar is 20 high and has 300 - 20 = 280 to travel, so its centre is
    // 300 - 140 - 10 = 150. At the start it is 290, with the bar's upper edge at the top of the
    // view.
    EXPECT_EQ(bar->getPosition(), eng::Vec2(0.f, 300.f - 0.5f * (300.f - 20.f) - 10.f));
    menu->scrollMoved(eng::Vec2(0.f, -340.f), false);
    EXPECT_EQ(bar->getPosition(), eng::Vec2(0.f, 290.f));
}

TEST_F(ScrollMenuTest, ChildrenByNameAndRemovingAllItems)
{
    horizontalMenu();
    auto* deco = eng::Node::create();
    deco->setName("deco");
    menu->addChildNotScissor(deco);
    EXPECT_EQ(menu->getChildByName("i3"), menu->getItem(3)) << "the container's children";
    EXPECT_EQ(menu->getChildByName("deco"), deco) << "and the menu's own";
    EXPECT_EQ(menu->getMenuItem(3), menu->getItem(3));
    EXPECT_EQ(menu->getMenuItemByName("nobody"), nullptr);

    menu->scrollMoved(eng::Vec2(-120.f, 0.f), false);
    // This reference keeps the item alive after the menu lets go of it, so that its parent can
    // still be read.
    IntrusivePtr<eng::Node> kept(menu->getItem(0));
    menu->removeAllItems();
    EXPECT_EQ(menu->getItemsCount(), 0u);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(menu->getContentSize(), eng::Size::ZERO);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2::ZERO);
    // The menu's child list is that of the inner container, so it is empty even though deco, added
    // outside the container, still belongs to the menu.
    EXPECT_TRUE(menu->getChildren().empty());
    EXPECT_EQ(deco->getParent(), menu.ptr());
}

TEST_F(ScrollMenuTest, RealigningAScrolledMenuKeepsTheView)
{
    horizontalMenu();
    menu->scrollMoved(eng::Vec2(-200.f, 0.f), false);
    fill(1);
    // Aligning computes places from the grid again, so the current scroll must be added to them:
    // i0 goes to 50 - 200 = -150. Without that the items would jump to the unscrolled view while
    // the scroll position still read -200.
    menu->align(99999);
    EXPECT_EQ(menu->getScrollAreaPos(), eng::Vec2(-200.f, 0.f));
    EXPECT_FLOAT_EQ(position("i0").x, -150.f);
    EXPECT_FLOAT_EQ(position("i10").x, 1050.f - 200.f);
}

TEST_F(ScrollMenuTest, LayoutsBuildItemsPropertiesAndUnclippedChildren)
{
    IntrusivePtr<RecordingDirectory> directory = RecordingDirectory::create();
    IntrusivePtr<ScrollMenu> shop;
    {
        // Callback names in the layout are looked up in this directory while the booking lives. It
        // ends with the block, yet the button pressed later still works, because it received its
        // callback during loading.
        xmlLoader::DirectoryBooking booking(directory.ptr());
        shop = xmlLoader::load_node<ScrollMenu>("scrollmenu.xml");
    }
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->getPosition(), eng::Vec2(10.f, 20.f));
    EXPECT_EQ(shop->getAlignedColums(), 2);
    EXPECT_EQ(shop->getGrisSize(), eng::Size(100.f, -100.f));
    EXPECT_EQ(shop->getAlignedStartPosition(), eng::Vec2(0.f, 300.f));
    EXPECT_EQ(shop->getScissorRect(), eng::Rect(0.f, 0.f, 200.f, 300.f));
    EXPECT_TRUE(shop->isScissorEnabled());
    EXPECT_TRUE(shop->isScrollEnabled());
    EXPECT_FALSE(shop->getAllowScrollByX());
    EXPECT_TRUE(shop->getAllowScrollByY());
    EXPECT_TRUE(shop->isMouseScrollEnabled());
    EXPECT_FLOAT_EQ(shop->getMouseScrollSpeed(), 25.f);

    ASSERT_EQ(shop->getItemsCount(), 3u);
    ASSERT_EQ(shop->getRows().size(), 2u);
    mlMenuItem* a = shop->getMenuItemByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPosition(), eng::Vec2(50.f, 250.f));
    // The third item in two columns opens the second row, at 300 - 50 - 100 = 150.
    EXPECT_EQ(shop->getMenuItemByName("c")->getPosition(), eng::Vec2(50.f, 150.f));
    EXPECT_FALSE(shop->getMenuItemByName("c")->isScaleEffectUsed());
    ASSERT_NE(a->getLabelNormal(), nullptr);
    EXPECT_EQ(a->getLabelNormal()->getString(), "A");
    a->activate();
    EXPECT_EQ(directory->calls, std::vector<std::string>{"buy_a"});

    eng::Node* bg = shop->getChildByName("bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getParent(), shop->getContainer()) << "plain children are clipped";
    eng::Node* indicator = shop->getChildByName("scroll_indicator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->getParent(), shop.ptr()) << "children_nonscissor are not";
    EXPECT_NE(getNodeByPath(shop.ptr(), "scroll_indicator/bar"), nullptr);

    // A later layout re-configures items by name and adds new ones.
    xmlLoader::load(shop.ptr(), std::string("scrollmenu_patch.xml"));
    EXPECT_EQ(shop->getItemsCount(), 4u);
    // The pointer taken before the patch shows the new text, so the item was changed in place and
    // not replaced.
    EXPECT_EQ(a->getLabelNormal()->getString(), "AA");
    // The new item is the fourth, in the second column of the second row. It has a grid position
    // without a call to align here, so loading the patch aligns the menu again.
    EXPECT_EQ(shop->getMenuItemByName("d")->getPosition(), eng::Vec2(150.f, 150.f));
}

} // namespace
