/*
 * Turns one touch at a time into selection and activation of the menu's child items. init() wires
 * the listener's four callbacks to the menu; a claimed touch sets _trackingTouch, and until it
 * ends _selectedItem holds the item under it, or null when the touch has slid off the items. The
 * menu owns one count on _selectedItem, so code that clears the pointer must also release it.
 * Cancelling and leaving the stage both go through dropTrackedTouch().
 */
#include "engine/Menu.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/MenuItem.h"
#include "engine/Touch.h"

namespace eng
{

Menu::Menu()
{
    _cascadeColorEnabled = true;
    _cascadeOpacityEnabled = true;
}

Menu* Menu::create()
{
    return createWithArray({});
}

Menu* Menu::create(std::initializer_list<MenuItem*> items)
{
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    auto* menu = new Menu();
    menu->init();
    // Null entries are skipped because addChild() asserts on them.
    for (MenuItem* item : items)
        if (item) menu->addChild(item);
    return autoreleased(menu);
}

bool Menu::init()
{
    Layer::init();
    Size win = Director::getInstance()->getWinSize();
    setPosition(Vec2(win.width / 2.f, win.height / 2.f));

    _touchListener = EventListenerTouchOneByOne::create();
    // This count keeps the listener alive for the menu's own later use, and the destructor gives
    // it back.
    _touchListener->retain();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener,
                                                                                          this);
    return true;
}

Menu::~Menu()
{
    if (_selectedItem) _selectedItem->release();
    if (_touchListener)
    {
        // The listener's callbacks capture a bare `this`, so it must leave the dispatcher before
        // the menu is gone.
        Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener->release();
    }
}

void Menu::selectItem(MenuItem* item)
{
    if (item == _selectedItem) return;
    MenuItem* old = _selectedItem;
    _selectedItem = item;
    // The new item is stored and retained before the old one is told, so code run by unselected()
    // already sees the new selection.
    if (item) item->retain();
    if (old)
    {
        old->unselected();
        old->release();
    }
    if (item) item->selected();
}

void Menu::dropTrackedTouch()
{
    _trackingTouch = false;
    MenuItem* item = _selectedItem;
    // The fields are cleared before unselected() runs, so a nested call finds nothing left to
    // release.
    _selectedItem = nullptr;
    if (item)
    {
        item->unselected();
        item->release();
    }
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    // A tracked touch that ended while the menu was paused never reported its end; forget it.
    if (_trackingTouch && _touchListener->getClaimedTouches().empty()) dropTrackedTouch();
    // Returning false leaves the touch unclaimed; a second finger is refused here while the first
    // is tracked.
    if (_trackingTouch || !_enabled || !isVisibleInHierarchy()) return false;
    MenuItem* item = getItemForTouch(touch);
    if (!item) return false;
    _trackingTouch = true;
    selectItem(item);
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    if (!_trackingTouch) return;
    selectItem(getItemForTouch(touch));
}

void Menu::onTouchEnded(Touch*, Event*)
{
    if (!_trackingTouch) return;
    _trackingTouch = false;
    MenuItem* item = _selectedItem; // our count passes to this call
    _selectedItem = nullptr;
    // A touch that ends off the items activates nothing.
    if (!item) return;
    // Activation may remove the item or the whole menu.
    retain();
    item->unselected();
    item->activate();
    item->release();
    // This may destroy the menu, so no member may be used after it.
    release();
}

void Menu::onTouchCancelled(Touch*, Event*)
{
    if (_trackingTouch) dropTrackedTouch();
}

MenuItem* Menu::getItemAt(const Vec2& worldPoint)
{
    const std::vector<Node*>& children = getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isEnabled() || !item->isVisibleInHierarchy()) continue;
        Vec2 local = item->convertToNodeSpace(worldPoint);
        const Size& size = item->getContentSize();
        if (Rect(0.f, 0.f, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

MenuItem* Menu::getItemForTouch(Touch* touch)
{
    return touch ? getItemAt(touch->getLocation()) : nullptr;
}

void Menu::alignItemsVertically(float padding)
{
    std::vector<MenuItem*> items;
    // Starting at -padding cancels the extra gap added after the last item. Items of height 40 and
    // 20 with padding 5 give 65, so y starts at 32.5 and the centres land at 12.5 and -22.5.
    float height = -padding;
    for (Node* child : getChildren())
        if (auto* item = dynamic_cast<MenuItem*>(child))
        {
            items.push_back(item);
            height += item->getContentSize().height * item->getScaleY() + padding;
        }
    float y = height / 2.f;
    for (MenuItem* item : items)
    {
        float h = item->getContentSize().height * item->getScaleY();
        item->setPosition(Vec2(0.f, y - h / 2.f));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding)
{
    std::vector<MenuItem*> items;
    float width = -padding;
    for (Node* child : getChildren())
        if (auto* item = dynamic_cast<MenuItem*>(child))
        {
            items.push_back(item);
            width += item->getContentSize().width * item->getScaleX() + padding;
        }
    // Runs left to right from the negative edge: widths 40 and 20 with padding 5 total 65, so the
    // centres land at -12.5 and 22.5.
    float x = -width / 2.f;
    for (MenuItem* item : items)
    {
        float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(Vec2(x + w / 2.f, 0.f));
        x += w + padding;
    }
}

void Menu::onExit()
{
    if (_trackingTouch) dropTrackedTouch();
    Layer::onExit();
}

} // namespace eng
