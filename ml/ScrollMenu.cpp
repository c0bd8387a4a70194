/*
 * Keeps a list of items, lays them out in a grid and scrolls by moving the container's children,
 * not the container; _scrollPosition records where they are. Drag, wheel and arrow keys go through
 * scrollMoved(), which limits the position, and a finished drag goes through scrollEnded(), which
 * snaps it to the grid. align() sets the content size those limits depend on, so it has to follow
 * changes to items, grid or dividers. For touches, _tracking marks one in progress, _touched the
 * item it began on and _selected the item shown pressed.
 */
#include "ml/ScrollMenu.h"

#include "ml/MenuItem.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/MenuItem.h"
#include "engine/Touch.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Gives the XML loader access to scroll menus as plain nodes. Apart from isScrollMenu() the
// methods cast without a check, so they may be called only for nodes it accepted.
class ScrollMenuLoaderAdapter : public xmlLoader::ScrollMenuAdapter
{
public:
    bool isScrollMenu(eng::Node* node) override { return dynamic_cast<ScrollMenu*>(node) != nullptr; }

    eng::Node* getItemByName(eng::Node* menu, const std::string& name) override
    {
        return static_cast<ScrollMenu*>(menu)->getItemByName(name);
    }

    eng::Node* push(eng::Node* menu, const std::string& imageN, const std::string& imageS,
                    const std::string& imageD, const std::string& text, const std::string& font) override
    {
        // The menu's container keeps the item.
        return static_cast<ScrollMenu*>(menu)->push(imageN, imageS, imageD, text, font).ptr();
    }

    void align(eng::Node* menu) override
    {
        auto* scroll = static_cast<ScrollMenu*>(menu);
        // Uses the stored column count, so that property has to be applied before this call.
        scroll->align(scroll->getAlignedColums());
    }

    void addChildNotScissor(eng::Node* menu, eng::Node* child) override
    {
        static_cast<ScrollMenu*>(menu)->addChildNotScissor(child);
    }
};

// Returns false and changes nothing when the node is not a ScrollMenu or the id is not one of
// those listed. An id handled here must also be in the list in ml_registerWidgetLoaderHooks(), or
// this function is not registered for it.
bool applyScrollMenuProperty(eng::Node* node, int id, const std::string& value)
{
    auto* menu = dynamic_cast<ScrollMenu*>(node);
    if (!menu) return false;
    switch (id)
    {
    case xmlLoader::kAlignCols:
        menu->setAlignedColums(strToInt(value));
        return true;
    case xmlLoader::kAlignStartPosition:
        menu->setAlignedStartPosition(strToPoint(value));
        return true;
    case xmlLoader::kGridSize:
        menu->setGrisSize(strToSize(value));
        return true;
    case xmlLoader::kScissorRect:
        menu->setScissorRect(strToRect(value));
        return true;
    case xmlLoader::kScissorEnabled:
        menu->setScissorEnabled(strToBool(value));
        return true;
    case xmlLoader::kScrollEnabled:
        menu->setScrollEnabled(strToBool(value));
        return true;
    case xmlLoader::kAllowScrollByX:
        menu->setAllowScrollByX(strToBool(value));
        return true;
    case xmlLoader::kAllowScrollByY:
        menu->setAllowScrollByY(strToBool(value));
        return true;
    case xmlLoader::kMouseScrollEnabled:
        menu->setMouseScrollEnabled(strToBool(value));
        return true;
    case xmlLoader::kMouseScrollSpeed:
        menu->setMouseScrollSpeed(strToFloat(value));
        return true;
    default:
        return false;
    }
}

eng::EventDispatcher* dispatcher()
{
    return eng::Director::getInstance()->getEventDispatcher();
}

} // namespace

void ml_registerWidgetLoaderHooks()
{
    // Each ScrollMenu constructor calls this function; the flag makes the registration happen
    // once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (int id : {xmlLoader::kAlignCols, xmlLoader::kAlignStartPosition, xmlLoader::kGridSize,
                   xmlLoader::kScissorRect, xmlLoader::kScissorEnabled, xmlLoader::kScrollEnabled,
                   xmlLoader::kAllowScrollByX, xmlLoader::kAllowScrollByY, xmlLoader::kMouseScrollEnabled,
                   xmlLoader::kMouseScrollSpeed})
        xmlLoader::registerPropertyHandler(id, applyScrollMenuProperty);
    // An adapter that was set earlier is kept.
    if (!xmlLoader::getScrollMenuAdapter())
        xmlLoader::setScrollMenuAdapter(std::make_unique<ScrollMenuLoaderAdapter>());
}

IntrusivePtr<ScrollMenu> ScrollMenu::create()
{
    auto menu = make_intrusive<ScrollMenu>();
    // A failed init() gives the caller a null pointer.
    if (!menu->init()) menu.reset(nullptr);
    return menu;
}

ScrollMenu::ScrollMenu()
{
    // Touch stays off until init.
    _enabled = false;
    ml_registerWidgetLoaderHooks();
}

ScrollMenu::~ScrollMenu()
{
    // Each listener is created on first use, so either may be null. Their callbacks capture this,
    // so they must be unregistered before the menu is gone; release() matches the retain() made at
    // creation.
    for (eng::EventListener* listener : {static_cast<eng::EventListener*>(_mouseListener),
                                         static_cast<eng::EventListener*>(_keyboardListener)})
    {
        if (!listener) continue;
        dispatcher()->removeEventListener(listener);
        listener->release();
    }
}

bool ScrollMenu::init()
{
    if (!Scissor<eng::Menu>::init()) return false;
    const eng::Size design = ml::designResolutionSize();
    // A layer, placed at the origin (the engine menu centres itself).
    setPosition(eng::Vec2::ZERO);
    setContentSize(design);
    // The frame also bounds scrolling, and touches while scrolling is on, so it needs a useful
    // value even with clipping off.
    setScissorRect(eng::Rect(eng::Vec2::ZERO, design));
    setScissorEnabled(false);
    setTouchEnabled(true);
    setScrollEnabled(false);
    return true;
}

void ScrollMenu::setTouchEnabled(bool enabled)
{
    _enabled = enabled;
    // Without this an item under the finger would stay shown as pressed.
    if (!enabled && _tracking) dropTouch();
}

void ScrollMenu::setScrollEnabled(bool enabled)
{
    _scrollEnabled = enabled;
    // Stops a drag where it is, without the snap that scrollEnded() makes.
    if (!enabled) _scrolling = false;
    // Created once and kept when scrolling is turned off again, which is why the callback tests
    // the flag itself.
    if (enabled && !_keyboardListener)
    {
        _keyboardListener = eng::EventListenerKeyboard::create();
        _keyboardListener->retain();
        _keyboardListener->onKeyReleased = [this](eng::KeyCode key, eng::Event*)
        {
            if (_scrollEnabled && isVisibleInHierarchy()) keyScroll(key);
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
    }
}

void ScrollMenu::setMouseScrollEnabled(bool enabled)
{
    _mouseScrollEnabled = enabled;
    if (enabled && !_mouseListener)
    {
        _mouseListener = eng::EventListenerMouse::create();
        _mouseListener->retain();
        _mouseListener->onMouseScroll = [this](eng::EventMouse* event)
        {
            // Tested at each event because the listener stays registered after switching off, and
            // mouseScroll() asserts the first flag.
            if (_mouseScrollEnabled && _scrollEnabled && isVisibleInHierarchy())
                mouseScroll(-event->getScrollY());
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(_mouseListener, this);
    }
}

// --- items ---

void ScrollMenu::addItem(eng::Node* item)
{
    if (!item) return;
    _items.emplace_back(item);
    // An item that already has a parent stays there and is only listed. That is why
    // getItemForPoint() converts the touch through each item's own parent.
    if (!item->getParent()) addChild(item, item->getLocalZOrder());
}

IntrusivePtr<mlMenuItem> ScrollMenu::push(const std::string& normalImage, const std::string& selectedImage,
                                          const std::string& disabledImage, const std::string& text,
                                          const std::string& font, const eng::MenuCallback& callback)
{
    IntrusivePtr<mlMenuItem> item =
        mlMenuItem::create(normalImage, selectedImage, disabledImage, text, font, callback);
    // When creation fails the list stays as it was and the caller gets null.
    if (item) addItem(item.ptr());
    return item;
}

void ScrollMenu::removeAllItems()
{
    // Comes first, so that the drag and the press end while the items are still in place.
    if (_tracking) dropTouch();
    _selected.reset(nullptr);
    _touched.reset(nullptr);
    // The local list holds the references while the nodes leave the tree, so a callback that
    // reaches the menu during removal finds it already empty.
    const std::vector<IntrusivePtr<eng::Node>> items = std::move(_items);
    _items.clear();
    _rows.clear();
    for (const IntrusivePtr<eng::Node>& item : items)
        item->removeFromParent();
    // Size and position restart together, so the next align() adds no old offset. The dividers
    // stay until clearDivide().
    setContentSize(eng::Size::ZERO);
    _scrollPosition = eng::Vec2::ZERO;
}

eng::Node* ScrollMenu::getItem(size_t index) const
{
    return index < _items.size() ? _items[index].ptr() : nullptr;
}

eng::Node* ScrollMenu::getItemByName(const std::string& name) const
{
    // With duplicate names the item added first wins.
    for (const IntrusivePtr<eng::Node>& item : _items)
        if (item->getName() == name) return item.ptr();
    return nullptr;
}

mlMenuItem* ScrollMenu::getMenuItem(size_t index) const
{
    // Null for a bad index and also for an item of another class.
    return dynamic_cast<mlMenuItem*>(getItem(index));
}

mlMenuItem* ScrollMenu::getMenuItemByName(const std::string& name) const
{
    return dynamic_cast<mlMenuItem*>(getItemByName(name));
}

eng::Node* ScrollMenu::getChildByName(const std::string& name) const
{
    // Content is searched before the layer's own children, so it wins when both have a child of
    // that name.
    if (_conteiner)
        if (eng::Node* child = _conteiner->getChildByName(name)) return child;
    return eng::Node::getChildByName(name);
}

// --- layout ---

void ScrollMenu::divide()
{
    // Stores the index the next added item will get: called after three items it stores 3, and
    // align() starts a new row with the fourth.
    _dividers.push_back(_items.size());
}

void ScrollMenu::clearDivide()
{
    _dividers.clear();
}

void ScrollMenu::align(int columns)
{
    // Without a grid the items keep the positions they were given, and neither the column count
    // nor the content size changes.
    if (_gridSize.width == 0.f && _gridSize.height == 0.f) return;
    _alignedColums = columns;
    // Zero or a negative count is laid out as one column, while _alignedColums keeps the value as
    // given.
    const int perRow = std::max(1, columns);
    _rows.clear();

    std::vector<size_t> dividers = _dividers;
    // The loop passes through the dividers once, in ascending order. They can be out of order,
    // since they outlive removeAllItems() and later ones may be smaller.
    std::sort(dividers.begin(), dividers.end());
    size_t nextDivider = 0;
    int column = -1;
    int row = 0;
    // Starting from zero keeps the grid's origin inside the measured box, so a gap before the
    // first item counts as content.
    float minX = 0.f, maxX = 0.f, minY = 0.f, maxY = 0.f;
    // Items keep the current scroll offset, so re-aligning a scrolled menu leaves the view where it is.
    const eng::Vec2 offset = allowedPart(_scrollPosition);
    for (size_t i = 0; i < _items.size(); ++i)
    {
        eng::Node* item = _items[i].ptr();
        ++column;
        if (column >= perRow)
        {
            column = 0;
            ++row;
        }
        // With two columns and a divider at 3, items 0 and 1 fill row 0, item 2 is alone in row 1,
        // and items 3 and 4 form row 2.
        if (nextDivider < dividers.size() && i >= dividers[nextDivider])
        {
            // Several dividers at one index are used up together and make one break, not empty
            // rows.
            while (nextDivider < dividers.size() && i >= dividers[nextDivider])
                ++nextDivider;
            // A forced break at the start of a row is that row's start already.
            if (column != 0)
            {
                column = 0;
                ++row;
            }
        }
        // The row number grows by at most one per item, because a wrap leaves column at 0 and the
        // divider then adds nothing. So no row is left empty.
        if (static_cast<size_t>(row) >= _rows.size()) _rows.resize(row + 1);
        _rows[row].push_back(item);

        // The centre of the cell: with a grid of 100 x -80, column 1 of row 2 is at (150, -200). A
        // negative height makes the rows run towards smaller y.
        const eng::Vec2 cell(column * _gridSize.width + _gridSize.width / 2.f,
                             row * _gridSize.height + _gridSize.height / 2.f);
        const eng::Vec2 position = cell + _alignedStartPosition;
        // A scroll animation still running would carry the item away from its new place.
        item->stopAllActionsByTag(kScrollActionTag);
        item->setPosition(position + offset);

        // The sign of the scale is dropped because a mirrored item covers the same area.
        const eng::Size size(item->getContentSize().width * std::fabs(item->getScaleX()),
                             item->getContentSize().height * std::fabs(item->getScaleY()));
        const eng::Vec2& anchor = item->getAnchorPoint();
        // Measured without the scroll offset, so the content size does not depend on how far the
        // menu is scrolled.
        minX = std::min(minX, position.x - size.width * anchor.x);
        maxX = std::max(maxX, position.x + size.width * (1.f - anchor.x));
        minY = std::min(minY, position.y - size.height * anchor.y);
        maxY = std::max(maxY, position.y + size.height * (1.f - anchor.y));
    }
    setContentSize(eng::Size(maxX - minX, maxY - minY));
    updateIndicator();
}

// --- scrolling ---

eng::Vec2 ScrollMenu::allowedPart(const eng::Vec2& v) const
{
    return eng::Vec2(_allowScrollX ? v.x : 0.f, _allowScrollY ? v.y : 0.f);
}

eng::Vec2 ScrollMenu::fitPosition(const eng::Vec2& p) const
{
    const eng::Size& s = _frame.size;
    const eng::Size& c = getContentSize();
    const eng::Vec2 d(s.width - c.width, s.height - c.height);
    // Tells on which side of zero the vertical range lies. Rows growing towards larger y are
    // scrolled by negative positions, rows growing towards smaller y by positive ones.
    const bool upwards =
        _gridSize.height > 0.f || (!_allowScrollY && (!_allowScrollX || _gridSize.width > 0.f));
    // With frame 300 and content 500, d is -200 and the range is -200 to 0, so -250 becomes -200.
    // Content smaller than the frame gives a positive d and is held at 0.
    if (upwards) return eng::Vec2(std::min(0.f, std::max(d.x, p.x)), std::min(0.f, std::max(d.y, p.y)));
    // For y with the same sizes the range is 0 to 200, so 250 becomes 200.
    return eng::Vec2(std::max(0.f, std::min(d.x, p.x)), std::max(0.f, std::min(-d.y, p.y)));
}

eng::Vec2 ScrollMenu::fitPositionByGrid() const
{
    const eng::Size& s = _frame.size;
    const eng::Size& c = getContentSize();
    eng::Vec2 p = _scrollPosition;
    // The far end is left as it is: it need not fall on a whole cell, and snapping back would hide
    // the last part of the content.
    if (_gridSize.width != 0.f && _allowScrollX && p.x != s.width - c.width)
    {
        ENG_ASSERT_MSG(_gridSize.width != 0, "_gridSize.width != 0");
        // Rounds to the nearest cell: with width 100, -130 becomes -100 and -160 becomes -200.
        p.x = -_gridSize.width * std::trunc(-p.x / _gridSize.width + 0.5f);
    }
    // The far end has the opposite sign when the rows run towards smaller y, as in fitPosition().
    const float farY = _gridSize.height < 0.f ? -(s.height - c.height) : s.height - c.height;
    if (_gridSize.height != 0.f && _allowScrollY && p.y != farY)
    {
        ENG_ASSERT_MSG(_gridSize.height != 0, "_gridSize.height != 0");
        // The signs cancel for a negative height: with -80, a position of 130 gives 1.625, rounds
        // to 2 cells and becomes 160.
        p.y = -_gridSize.height * std::trunc(-p.y / _gridSize.height + 0.5f);
    }
    // Rounding can overshoot the end: with a far end of -180 and cells of 100, -160 snaps to -200
    // and is brought back to -180.
    return fitPosition(p);
}

void ScrollMenu::moveContent(const eng::Vec2& step, bool animate, bool backOut)
{
    if (!_conteiner || step == eng::Vec2::ZERO) return;
    // All the container's children move, whether listed as items or not; children added with
    // addChildNotScissor() stay in place. The copy keeps the loop valid if the list changes
    // meanwhile.
    const std::vector<eng::Node*> children = _conteiner->getChildren();
    for (eng::Node* child : children)
    {
        if (!animate)
        {
            child->setPosition(child->getPosition() + step);
            continue;
        }
        eng::ActionInterval* move = eng::MoveBy::create(kScrollDuration, step);
        if (backOut) move = eng::EaseBackOut::create(move);
        // Set after the wrapping, because the outer action is the one that runs and that align()
        // has to find by its tag.
        move->setTag(kScrollActionTag);
        child->runAction(move);
    }
}

void ScrollMenu::scrollMoved(const eng::Vec2& delta, bool animate)
{
    ENG_ASSERT_MSG(_scrollEnabled, "_scrollEnabled");
    // Only the allowed axes move, so the position always tells where the content is.
    const eng::Vec2 target = fitPosition(_scrollPosition + allowedPart(delta));
    // A blocked axis keeps its old value even where fitPosition() would change it.
    const eng::Vec2 next(_allowScrollX ? target.x : _scrollPosition.x,
                         _allowScrollY ? target.y : _scrollPosition.y);
    // The step is taken after limiting, so the children and _scrollPosition move by the same
    // amount: at -190 with a limit of -200, a delta of -30 moves them by -10.
    const eng::Vec2 step = next - _scrollPosition;
    _scrollPosition = next;
    moveContent(step, animate, false);
    updateIndicator();
}

void ScrollMenu::scrollEnded()
{
    const eng::Vec2 target = fitPositionByGrid();
    const eng::Vec2 next(_allowScrollX ? target.x : _scrollPosition.x,
                         _allowScrollY ? target.y : _scrollPosition.y);
    // Needs the old position, so it must run before the assignment below.
    moveContent(next - _scrollPosition, true, true);
    _scrollPosition = next;
    _scrolling = false;
    updateIndicator();
}

void ScrollMenu::mouseScroll(float wheel)
{
    ENG_ASSERT_MSG(_mouseScrollEnabled, "_mouseScrollEnabled");
    if (!_scrollEnabled) return;
    eng::Vec2 d;
    // The vertical axis takes the wheel when both are allowed. The horizontal one uses it with the
    // opposite sign.
    if (_allowScrollY)
        d = eng::Vec2(0.f, wheel);
    else if (_allowScrollX)
        d = eng::Vec2(-wheel, 0.f);
    else
        return;
    scrollMoved(d * _mouseScrollSpeed, true);
}

void ScrollMenu::keyScroll(eng::KeyCode key)
{
    if (!_scrollEnabled) return;
    eng::Vec2 d;
    // One key moves the content by one cell. Because the height keeps its sign, up leads towards
    // the first row whether the rows run to larger or smaller y.
    switch (key)
    {
    case eng::KeyCode::LEFT_ARROW:
        d = eng::Vec2(_gridSize.width, 0.f);
        break;
    case eng::KeyCode::RIGHT_ARROW:
        d = eng::Vec2(-_gridSize.width, 0.f);
        break;
    case eng::KeyCode::UP_ARROW:
        d = eng::Vec2(0.f, _gridSize.height);
        break;
    case eng::KeyCode::DOWN_ARROW:
        d = eng::Vec2(0.f, -_gridSize.height);
        break;
    default:
        return;
    }
    d = allowedPart(d);
    // Zero when the axis is blocked or the grid has no size in that direction.
    if (d != eng::Vec2::ZERO) scrollMoved(d, true);
}

void ScrollMenu::updateIndicator()
{
    // Looked up again on each call until it is found, so the bar may be added after the menu is
    // created.
    if (!_scrollIndicator) _scrollIndicator = getNodeByPath(this, "scroll_indicator/bar");
    if (!_scrollIndicator || !_allowScrollY) return;
    const eng::Size& s = _frame.size;
    const eng::Size& c = getContentSize();
    const float h = _scrollIndicator->getContentSize().height * std::fabs(_scrollIndicator->getScaleY());
    const float start = _alignedStartPosition.y;
    float y;
    // Equal heights would divide by zero below. Otherwise the scrolled share is mapped to the
    // bar's free travel: with frame 300, content 500, bar 60 and start 0, positions 0, 100 and 200
    // put y at -30, -150 and -270.
    if (c.height == s.height)
        y = start - h / 2.f;
    else
        y = start - (_scrollPosition.y / (c.height - s.height)) * (s.height - h) - h / 2.f;
    _scrollIndicator->setPosition(eng::Vec2(0.f, y));
}

// --- touch ---

void ScrollMenu::select(eng::MenuItem* item)
{
    // The previous item has to be released with unselect() before another is pressed.
    ENG_ASSERT_MSG(_selected == nullptr || _selected.ptr() == item,
                   "_selected == nullptr || _selected.ptr( ) == item");
    if (!item || _selected.ptr() == item) return;
    _selected = item;
    item->selected();
}

void ScrollMenu::unselect()
{
    if (!_selected) return;
    // The local reference keeps the item alive, and clearing _selected first means a nested call
    // finds nothing left to release.
    IntrusivePtr<eng::MenuItem> item = _selected;
    _selected.reset(nullptr);
    item->unselected();
}

void ScrollMenu::activateItem(eng::MenuItem* item)
{
    ENG_ASSERT_MSG(_selected.ptr() == item && item != nullptr, "_selected.ptr() == item && item != nullptr");
    // The click may remove the item or the whole menu.
    IntrusivePtr<ScrollMenu> keepMenu(this);
    IntrusivePtr<eng::MenuItem> keepItem(item);
    // Released before the click, while the item is certain to be still in use by the menu.
    unselect();
    item->activate();
}

void ScrollMenu::dropTouch()
{
    // Ends the touch without a click. A drag is snapped to the grid first, so the content does not
    // rest between cells.
    if (_scrolling) scrollEnded();
    unselect();
    _touched.reset(nullptr);
    _tracking = false;
}

eng::MenuItem* ScrollMenu::getItemForPoint(const eng::Vec2& worldPoint)
{
    const eng::Vec2 p = convertToNodeSpace(worldPoint);
    // Content outside the clip box is not there for the player.
    if ((_scrollEnabled || _clippingEnabled) && !checkTouchInScissorArea(p)) return nullptr;
    // Searched from the back, so of two overlapping items the one added later gets the touch.
    for (auto it = _items.rbegin(); it != _items.rend(); ++it)
    {
        auto* item = dynamic_cast<eng::MenuItem*>(it->ptr());
        // The list may hold nodes that are not menu items, and items that were taken out of the
        // tree elsewhere.
        if (!item || !item->getParent()) continue;
        // The bounding box is in the parent's space, so the point has to be brought there too.
        const eng::Vec2 local = item->getParent()->convertToNodeSpace(worldPoint);
        const eng::Rect box = item->getBoundingBox();
        const bool inside = local.x > box.getMinX() && local.x < box.getMaxX() && local.y > box.getMinY() &&
                            local.y < box.getMaxY();
        if (inside && item->isVisibleInHierarchy()) return item;
    }
    return nullptr;
}

eng::MenuItem* ScrollMenu::getItemForTouch(eng::Touch* touch)
{
    return touch ? getItemForPoint(touch->getLocation()) : nullptr;
}

bool ScrollMenu::onTouchBegan(eng::Touch* touch, eng::Event*)
{
    // A touch that ended while the menu was paused never reported its end; forget it.
    if (_tracking && _touchListener && _touchListener->getClaimedTouches().empty()) dropTouch();
    // One touch at a time: a second finger must not press a second item.
    if (_tracking || !_enabled || !isVisibleInHierarchy()) return false;
    eng::MenuItem* item = getItemForTouch(touch);
    _touched = item;
    if (item) select(item);
    // With scrolling on, any point inside the frame is claimed, so a drag can start between items.
    // Otherwise only an item claims the touch.
    const bool claimed =
        _scrollEnabled ? checkTouchInScissorArea(convertToNodeSpace(touch->getLocation())) : item != nullptr;
    if (!claimed)
    {
        // _tracking stays off, so the later handlers would return at once and leave the item
        // pressed.
        unselect();
        _touched.reset(nullptr);
        return false;
    }
    _tracking = true;
    _scrolling = false;
    return true;
}

void ScrollMenu::onTouchMoved(eng::Touch* touch, eng::Event*)
{
    if (!_tracking) return;
    // Keeps the menu alive through the item callbacks made below.
    IntrusivePtr<ScrollMenu> keep(this);
    if (_scrollEnabled)
    {
        // Up to the threshold the finger may wander and still click. Past it the touch stays a
        // drag until it ends, even if the finger returns, and clearing _touched rules out a click.
        if (!_scrolling && touch->getLocation().distance(touch->getStartLocation()) > kScrollThreshold)
        {
            _scrolling = true;
            if (_touched)
            {
                if (_selected == _touched) unselect();
                _touched.reset(nullptr);
            }
        }
        // Both points are converted before subtracting, so the content follows the finger in a
        // scaled menu as well.
        if (_scrolling)
            scrollMoved(convertToNodeSpace(touch->getLocation()) -
                            convertToNodeSpace(touch->getPreviousLocation()),
                        false);
    }
    eng::MenuItem* item = getItemForTouch(touch);
    // Sliding off the item releases it and sliding back presses it again. Other items under the
    // finger are not pressed, because only _touched qualifies.
    if (_selected && item != _selected.ptr()) unselect();
    if (_touched && item == _touched.ptr() && !_selected) select(item);
}

void ScrollMenu::onTouchEnded(eng::Touch* touch, eng::Event*)
{
    if (!_tracking) return;
    IntrusivePtr<ScrollMenu> keep(this);
    // Cleared before the click: its callback may empty the menu or take it off the scene, and both
    // would otherwise drop this touch a second time.
    _tracking = false;
    if (_scrolling) scrollEnded();
    eng::MenuItem* item = getItemForTouch(touch);
    // After a drag _touched is null, so nothing is clicked.
    if (item && item == _touched.ptr())
    {
        // The release may come without a move to where it is: press the item again before clicking it.
        if (_selected.ptr() != item)
        {
            unselect();
            select(item);
        }
        activateItem(item);
    }
    // For a release that clicked nothing; after a click the item has already been released.
    unselect();
    _touched.reset(nullptr);
}

void ScrollMenu::onTouchCancelled(eng::Touch*, eng::Event*)
{
    // Nothing is clicked, but the distance already scrolled is kept and snapped.
    if (_tracking) dropTouch();
}

void ScrollMenu::onExit()
{
    // A menu that left with _tracking still on could refuse touches when it is shown again, and
    // its item would still look pressed.
    if (_tracking) dropTouch();
    Scissor<eng::Menu>::onExit();
}
