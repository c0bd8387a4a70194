#pragma once
// A menu: a layer that holds menu items (and any other children) and turns touches into item activation.
//
// Defaults: content size = window size, placed at the window centre, anchor ignored for placement (so a child
// at (0, 0) sits at the centre), enabled, cascading colour and opacity on (fading a menu fades its items).
// Touch: one touch at a time through a one-by-one listener with the menu's scene-graph priority that swallows
// the touch it claims.
// - began: claimed only while the menu is enabled, it and all its ancestors are visible, and an item is under
//   the touch; that item is selected;
// - moved: the old item is unselected and the item now under the touch (if any) is selected;
// - ended: the tracked item is unselected and activated;
// - cancelled: the tracked item is unselected.
// The item under a touch is found by getItemForTouch: children are tested from the top-most (reverse drawing
// order); children that are not menu items, invisible items and disabled items are skipped; the touch is
// taken into the item's own node space and tested against (0, 0, content size), so the item's scale counts.
// Leaving the stage (onExit) drops a tracked touch, unselecting its item.

#include "engine/Layer.h"

#include <initializer_list>
#include <vector>

namespace eng
{

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

class Menu : public Layer
{
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    ~Menu() override;

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual bool isEnabled() const { return _enabled; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    virtual MenuItem* getItemForTouch(Touch* touch);
    // The item under a world point, by the same rules.
    MenuItem* getItemAt(const Vec2& worldPoint);
    // The item being tracked by the current touch, if any.
    MenuItem* getSelectedItem() const { return _selectedItem; }
    bool isTrackingTouch() const { return _trackingTouch; }
    EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

    // Stacks the children that are items around the menu's origin, in child order.
    void alignItemsVertically(float padding = 5.f);
    void alignItemsHorizontally(float padding = 5.f);

    void onExit() override;

protected:
    Menu();
    // Selects `item` (null: none), unselecting the previous one.
    void selectItem(MenuItem* item);
    void dropTrackedTouch();

    bool _enabled = true;
    bool _trackingTouch = false;
    MenuItem* _selectedItem = nullptr; // retained while tracked
    EventListenerTouchOneByOne* _touchListener = nullptr;
};

} // namespace eng
