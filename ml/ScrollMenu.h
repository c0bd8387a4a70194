#pragma once
// A clipped button container that scrolls ("scrollmenu").
//
// Items (any nodes; the buttons among them are menu items) live in the scissor's container in the order they
// were added. align() lays them out on a grid of cells (columns, forced row breaks from divide(), a start
// position; a negative cell height lays the rows out downwards) and sets the menu's content size to their
// extent.
//
// Touch: one touch at a time, claimed (and swallowed) when scrolling is on and it lands in the scissor area,
// or, without scrolling, when it lands on an item. The item under the touch is pressed; moving more than 5
// points starts scrolling instead, and the release over the item first pressed clicks it. Scrolling moves
// every child of the container within the limits of the content; at the end of a drag the content snaps to
// the grid with a back-out ease. The mouse wheel and the arrow keys scroll as well, when enabled.
//
// Scrolling position, limits and snapping: see fitPosition and fitPositionByGrid. A node at the path
// "scroll_indicator/bar" inside the menu, if there is one, shows the vertical scroll position.

#include "ml/IntrusivePtr.h"
#include "ml/Scissor.h"

#include "engine/KeyCode.h"
#include "engine/MenuItem.h"

#include <string>
#include <vector>

namespace eng
{
class EventListenerKeyboard;
class EventListenerMouse;
class Touch;
} // namespace eng
class mlMenuItem;

class ScrollMenu : public Scissor<eng::Menu>
{
public:
    // Tag of the actions that move the content.
    static constexpr int kScrollActionTag = 0x5C011;
    // Distance a touch travels before it scrolls instead of pressing.
    static constexpr float kScrollThreshold = 5.f;
    static constexpr float kScrollDuration = 0.2f;

    static IntrusivePtr<ScrollMenu> create();
    ScrollMenu();
    ~ScrollMenu() override;
    // Content size and scissor rectangle = the design resolution at (0, 0); clipping off, touch on, scrolling
    // off.
    bool init() override;

    // Touch handling on or off (the listener stays registered).
    void setEnabled(bool enabled) override { setTouchEnabled(enabled); }
    bool isEnabled() const override { return _enabled; }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _enabled; }
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setMouseScrollEnabled(bool enabled);
    bool isMouseScrollEnabled() const { return _mouseScrollEnabled; }
    void setAllowScrollByX(bool allow) { _allowScrollX = allow; }
    void setAllowScrollByY(bool allow) { _allowScrollY = allow; }
    bool getAllowScrollByX() const { return _allowScrollX; }
    bool getAllowScrollByY() const { return _allowScrollY; }
    void setGrisSize(const eng::Size& size) { _gridSize = size; }
    const eng::Size& getGrisSize() const { return _gridSize; }
    void setAlignedStartPosition(const eng::Vec2& position) { _alignedStartPosition = position; }
    const eng::Vec2& getAlignedStartPosition() const { return _alignedStartPosition; }
    void setAlignedColums(int count) { _alignedColums = count; }
    int getAlignedColums() const { return _alignedColums; }
    void setMouseScrollSpeed(float speed) { _mouseScrollSpeed = speed; }
    float getMouseScrollSpeed() const { return _mouseScrollSpeed; }

    // Items. addItem puts the node into the container with its own z order.
    void addItem(eng::Node* item);
    IntrusivePtr<mlMenuItem>
    push(const std::string& normalImage, const std::string& selectedImage = std::string(),
         const std::string& disabledImage = std::string(), const std::string& text = std::string(),
         const std::string& font = std::string(), const eng::MenuCallback& callback = nullptr);
    // Removes the items from their parents; content size zero, scroll position (0, 0).
    void removeAllItems();
    size_t getItemsCount() const { return _items.size(); }
    // Null outside the list.
    eng::Node* getItem(size_t index) const;
    eng::Node* getItemByName(const std::string& name) const;
    mlMenuItem* getMenuItem(size_t index) const;
    mlMenuItem* getMenuItemByName(const std::string& name) const;
    // The container's children first, then the menu's own.
    eng::Node* getChildByName(const std::string& name) const override;

    // Lays the items out on the grid (nothing happens while the cell size is zero).
    void align(int columns);
    // Starts a new row after the items there are now.
    void divide();
    void clearDivide();
    const std::vector<std::vector<eng::Node*>>& getRows() const { return _rows; }
    const eng::Vec2& getScrollAreaPos() const { return _scrollPosition; }

    // Scrolling. scrollMoved needs scrolling on; the wheel needs mouse scrolling on (steps toward the user
    // positive: the content moves up, as when dragged up).
    void scrollMoved(const eng::Vec2& delta, bool animate);
    void scrollEnded();
    bool isScrolling() const { return _scrolling; }
    eng::Vec2 fitPosition(const eng::Vec2& position) const;
    eng::Vec2 fitPositionByGrid() const;
    void mouseScroll(float wheel);
    void keyScroll(eng::KeyCode key);

    // The pressed item and the item the current touch began on.
    eng::MenuItem* getSelected() const { return _selected.ptr(); }
    eng::MenuItem* getTouched() const { return _touched.ptr(); }

    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void onTouchCancelled(eng::Touch* touch, eng::Event* event) override;
    // The top-most visible menu item whose box strictly holds the touch (inside the scissor area while
    // scrolling or clipping).
    eng::MenuItem* getItemForTouch(eng::Touch* touch) override;
    eng::MenuItem* getItemForPoint(const eng::Vec2& worldPoint);
    void onExit() override;

protected:
    void select(eng::MenuItem* item);
    void unselect();
    void activateItem(eng::MenuItem* item);
    void dropTouch();
    void moveContent(const eng::Vec2& step, bool animate, bool backOut);
    void updateIndicator();
    eng::Vec2 allowedPart(const eng::Vec2& v) const;

    bool _scrollEnabled = false;
    bool _mouseScrollEnabled = false;
    IntrusivePtr<eng::MenuItem> _selected;
    IntrusivePtr<eng::MenuItem> _touched;
    std::vector<IntrusivePtr<eng::Node>> _items;
    std::vector<std::vector<eng::Node*>> _rows;
    std::vector<size_t> _dividers;
    bool _scrolling = false;
    bool _tracking = false;
    eng::Vec2 _scrollPosition;
    int _alignedColums = 99999;
    bool _allowScrollX = true;
    bool _allowScrollY = true;
    eng::Size _gridSize;
    eng::Vec2 _alignedStartPosition;
    float _mouseScrollSpeed = 50.f;
    IntrusivePtr<eng::Node> _scrollIndicator;
    eng::EventListenerMouse* _mouseListener = nullptr;
    eng::EventListenerKeyboard* _keyboardListener = nullptr;
};

// Installs what layouts need of the widgets (the scroll menu's properties and the loader's scroll-menu
// adapter). Done by every scroll menu on construction; calling it again does nothing.
void ml_registerWidgetLoaderHooks();
