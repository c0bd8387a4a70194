/*
 * Drives the battle map's pop-up menus for building a tower, upgrading or selling one and digging
 * out a place, together with the single range circle they share. Each menu loads its items from an
 * XML layout in init, which fails when a required item is missing, and then stays hidden until
 * appearance. While shown, a menu observes the battle money to swap affordable and unaffordable
 * buttons, and its per-frame update re-anchors it to its map point. A press normally reveals a
 * confirm button whose own press calls the game board, but the "instanttowerbuild" setting makes
 * the build and tower menus commit at once. The point or tower has to be set for each showing, and
 * disappearance undoes the subscription and the scheduled update.
 */
#include "TowerDefenseBase/scenes/gamegs/MenuTower.h"

#include "TowerDefenseBase/game/TowerPlace.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/Scroller.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// A large z order draws the circle over those children of the same parent that have smaller ones.
constexpr int kRadiusZOrder = 99999;
// Items stay this far from the top and bottom screen edges.
constexpr float kScreenMargin = 10.f;

// The one range circle of the battle screen. Deliberately never destroyed: it may outlive any scene.
eng::Sprite*& radiusSprite()
{
    static eng::Sprite* sprite = nullptr;
    return sprite;
}

// Creates the circle on the first successful call and returns the same sprite afterwards. A
// failure leaves the static pointer null, so the next call tries again, and logs again if the
// image is still absent.
eng::Sprite* ensureRadiusSprite()
{
    eng::Sprite*& sprite = radiusSprite();
    if (sprite) return sprite;
    const std::string image = hud::imageFolder() + "circle.png";
    if (!hud::imageExists(image))
    {
        eng::log("Tower menus: the range circle image [%s] is missing; ranges are not shown", image.c_str());
        return nullptr;
    }
    IntrusivePtr<eng::Sprite> made = ImageManager::sprite(image);
    if (!made) return nullptr;
    // The static is a raw pointer, so the explicit retain is what keeps the sprite alive once the
    // local smart pointer is gone and whenever the circle has no parent.
    sprite = made.ptr();
    sprite->retain();
    return sprite;
}

// Tower name of a tower item's node name: the unaffordable variant carries "_un" at the end.
std::string towerOfItem(const std::string& itemName, bool affordable)
{
    if (affordable) return itemName;
    // Drops the three characters of "_un": "archer_un" has nine characters and gives "archer". The
    // suffix itself is not checked, so the caller must pass the right affordable flag. Names
    // shorter than three characters come back unchanged.
    return itemName.size() >= 3 ? itemName.substr(0, itemName.size() - 3) : itemName;
}

// Unlike towerOfItem this needs no flag: "archer_un" gives "archer" and "archer" stays as it is.
// It cuts at the first "_un", so a tower's own name must not contain that sequence.
std::string cutBeforeUn(const std::string& name)
{
    const size_t pos = name.find("_un");
    return pos == std::string::npos ? name : name.substr(0, pos);
}

// Gives null for a null sender or one that is not a menu item, so callers check the result before
// using it.
mlMenuItem* asItem(eng::Ref* sender)
{
    return dynamic_cast<mlMenuItem*>(sender);
}

// Vertical shift that brings the box (screen space) inside the band [margin, height - margin]; 0 inside.
float overflowShift(const eng::Rect& box, float height)
{
    // With height 768 the band is 10 to 758. A box from -15 to 60 gets +25, and one from 700 to
    // 780 gets -22. The lower edge is tested first, so it wins when a box sticks out at both ends.
    const float low = box.origin.y;
    const float high = box.origin.y + box.size.height;
    if (low < kScreenMargin) return kScreenMargin - low;
    if (high > height - kScreenMargin) return (height - kScreenMargin) - high;
    return 0.f;
}

// Only ever turns ok to false, so one flag can run through several calls: every missing item is
// logged before the caller gives up.
mlMenuItem* requireItem(ScrollMenu* menu, const std::string& name, const char* layout, bool& ok)
{
    mlMenuItem* item = menu->getMenuItemByName(name);
    if (!item)
    {
        eng::log("%s: the menu item [%s] is missing; the menu is not created", layout, name.c_str());
        ok = false;
    }
    return item;
}

float scaleXOfAncestry(const eng::Node* node)
{
    float scale = 1.f;
    for (; node; node = node->getParent())
        scale *= node->getScaleX();
    return scale;
}

} // namespace

// ---- Range circle
// -------------------------------------------------------------------------------------------

void showRadius(eng::Node* parent, const eng::Vec2& point, float radius)
{
    eng::Sprite* sprite = ensureRadiusSprite();
    if (!sprite || !parent) return;
    const eng::Size size = sprite->getContentSize();
    const float k = getIsometricValue();
    // The scale maps half the image to the radius, with the height divided by the isometric
    // factor. A 200 by 200 image with radius 150 and factor 2 gets scales 1.5 and 0.75, an ellipse
    // 300 wide and 150 high. With a zero size or factor the previous scale stays.
    if (size.width > 0.f && size.height > 0.f && k > 0.f)
        sprite->setScale(radius / (size.width / 2.f), radius / (size.height / 2.f) / k);
    sprite->setPosition(point);
    // A node can hang under one parent only, so the circle leaves the old one before joining the
    // new. Showing it again under the same parent just moves and rescales it.
    if (sprite->getParent() != parent)
    {
        IntrusivePtr<eng::Sprite> keep(sprite);
        if (sprite->getParent()) sprite->removeFromParentAndCleanup(true);
        parent->addChild(sprite, kRadiusZOrder);
    }
}

void hideRadius(eng::Node* parent)
{
    eng::Sprite* sprite = radiusSprite();
    if (!sprite || !sprite->getParent()) return;
    // A null parent hides the circle wherever it hangs. A given parent hides it only if the circle
    // is its child, so a caller can avoid removing a circle shown elsewhere.
    if (parent && sprite->getParent() != parent) return;
    sprite->removeFromParentAndCleanup(true);
}

bool radiusTowerIsHidden()
{
    eng::Sprite* sprite = radiusSprite();
    return !sprite || !sprite->getParent();
}

eng::Node* getRadiusSprite()
{
    return radiusSprite();
}

// ---- Description
// --------------------------------------------------------------------------------------------

void TowerMenuDescription::lookup(eng::Node* desc)
{
    // Without a description node the labels stay null and build and place return at once. A label
    // that is absent or not a Text is null too, and build skips just that one.
    node = desc;
    if (!desc) return;
    name = dynamic_cast<Text*>(desc->getChildByName("name"));
    text = dynamic_cast<Text*>(desc->getChildByName("text"));
    dmg = dynamic_cast<Text*>(desc->getChildByName("dmg"));
    rng = dynamic_cast<Text*>(desc->getChildByName("rng"));
    spd = dynamic_cast<Text*>(desc->getChildByName("spd"));
    // Has to be read here, before the first place call overwrites the node's position. All later
    // placements start from this stored value, so they do not drift.
    offset = desc->getPosition();
}

void TowerMenuDescription::build(const std::string& tower, unsigned level)
{
    if (!node) return;
    mlTowersInfo* table = mlTowersInfo::shared();
    if (name) name->setString(Language::shared()->string(tower + "_name"));
    if (text) text->setString(table->get_desc(tower, 1));
    if (dmg) dmg->setString(toStr(table->get_dmg(tower, level)));
    if (rng) rng->setString(toStr(table->get_rng(tower, level)));
    if (spd) spd->setString(toStr(table->get_spd(tower, level)));
}

void TowerMenuDescription::place(const eng::Vec2& menuPosition)
{
    if (!node) return;
    // Only the distance is taken from the layout; the side depends on the menu. With a layout
    // offset of (-120, 30) on a screen 1024 wide, a menu at x 800 puts the description at (-120,
    // 30) and one at x 300 at (120, 30). The anchor changes sides too, so the text grows away from
    // the menu.
    const float dx = std::fabs(offset.x);
    if (menuPosition.x > hud::screenSize().width / 2.f)
    {
        node->setAnchorPoint(eng::Vec2(1.f, 0.5f));
        node->setPosition(eng::Vec2(-dx, offset.y));
    }
    else
    {
        node->setAnchorPoint(eng::Vec2(0.f, 0.5f));
        node->setPosition(eng::Vec2(dx, offset.y));
    }
}

// ---- Build menu
// ---------------------------------------------------------------------------------------------

IntrusivePtr<MenuCreateTower> MenuCreateTower::create(GameLayer* layer)
{
    auto menu = make_intrusive<MenuCreateTower>();
    // When init fails, the local pointer releases the half-built menu and the caller receives
    // null.
    return menu->init(layer) ? menu : nullptr;
}

MenuCreateTower::MenuCreateTower() = default;

MenuCreateTower::~MenuCreateTower()
{
    // The observer's lambda captures this, so it has to be removed before the object goes.
    unsubscribe();
}

bool MenuCreateTower::init(GameLayer* layer)
{
    if (!ScrollMenu::init()) return false;
    _layer = layer;

    // The playable towers are published as macros tower_name_1, tower_name_2 and so on, counted
    // from one, just for the time of the layout load. They are erased afterwards so that they do
    // not leak into other layouts.
    std::vector<std::string> towers;
    mlTowersInfo::shared()->fetch_playable_tower_names(towers);
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < towers.size(); ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "tower_name_%d", static_cast<int>(i + 1));
            names.emplace_back(name);
            macros::set(name, towers[i]);
        }
        // A missing layout is only logged here; the check for the confirm items further down
        // decides whether init fails.
        if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
            eng::log("MenuCreateTower: layout [%s] not found", kLayout);
        else
        {
            xmlLoader::DirectoryBooking booking(this);
            xmlLoader::load(this, kLayout);
        }
        for (const std::string& name : names)
            macros::erase(name);
    }

    UserData* user = UserData::shared();
    for (size_t i = 0; i < getItemsCount(); ++i)
    {
        mlMenuItem* item = getMenuItem(i);
        if (!item) continue;
        const std::string itemName = item->getName();
        if (itemName == "confirm")
        {
            _confirm = item;
            item->setVisible(false);
            item->setCallback([this](eng::Ref* sender) { confirmSelect(sender, true); });
        }
        else if (itemName == "confirm_un")
        {
            _confirmUn = item;
            item->setVisible(false);
            item->setCallback([this](eng::Ref* sender) { confirmSelect(sender, false); });
        }
        else if (!itemName.empty())
        {
            // The item name alone decides the role: "archer" is the affordable button and
            // "archer_un" its counterpart, and both are stored under the key "archer". The flag is
            // captured by the callback, so onActivate knows which variant was pressed.
            const bool affordable = itemName.find("_un") == std::string::npos;
            const std::string tower = towerOfItem(itemName, affordable);
            // A slot of the layout that no playable tower fills stays out of the menu.
            if (!mlTowersInfo::shared()->isExist(tower))
            {
                item->setVisible(false);
                item->setEnabled(false);
                continue;
            }
            (affordable ? _items : _itemsUn)[tower] = item;
            item->setCallback([this, affordable](eng::Ref* sender) { onActivate(sender, affordable); });
        }
    }
    // Blocking has to follow the loop above because it replaces the callbacks set there. This pass
    // covers the playable towers, even those without items, and the next one covers towers that
    // only the layout names. A tower met in both is recorded once.
    for (const std::string& tower : towers)
    {
        if (!_items.count(tower) || !_itemsUn.count(tower))
            eng::log("MenuCreateTower: [%s] needs the items [%s] and [%s_un] for the playable tower", kLayout,
                     tower.c_str(), tower.c_str());
        if (user->tower_upgradeLevel(tower) == 0) block(tower);
    }
    for (const auto& entry : _items)
        if (user->tower_upgradeLevel(entry.first) == 0) block(entry.first);

    bool ok = true;
    // Called only for an item already known to be absent, for the sake of the log line and the
    // cleared flag.
    if (!_confirm) requireItem(this, "confirm", kLayout, ok);
    if (!_confirmUn) requireItem(this, "confirm_un", kLayout, ok);
    if (!ok) return false;

    // The preview and the description are optional: the code that uses them copes with null.
    _preview = getChildByName("preview");
    _desc.lookup(getChildByName("desc"));
    setVisible(false);
    setEnabled(false);
    return true;
}

void MenuCreateTower::block(const std::string& tower)
{
    // The name is recorded even if the layout has no item for the tower, so isBlocked answers for
    // it as well.
    if (std::find(_blocked.begin(), _blocked.end(), tower) == _blocked.end()) _blocked.push_back(tower);
    const std::string lockImage = hud::imageFolder() + "menucreatetower/menu_lock2.png";
    const bool haveImage = hud::imageExists(lockImage);
    if (!haveImage) eng::log("MenuCreateTower: the lock image [%s] is missing", lockImage.c_str());
    // Both variants get the lock, because money changes keep switching which of the two is
    // visible.
    for (auto* items : {&_items, &_itemsUn})
    {
        auto it = items->find(tower);
        if (it == items->end()) continue;
        mlMenuItem* item = it->second;
        item->setCallback([this](eng::Ref* sender) { onBlocked(sender); });
        if (haveImage)
        {
            item->setImageNormal(lockImage);
            item->setImageSelected(lockImage);
        }
    }
}

void MenuCreateTower::addExludedTower(const std::string& name)
{
    block(name);
}

bool MenuCreateTower::isBlocked(const std::string& tower) const
{
    return std::find(_blocked.begin(), _blocked.end(), tower) != _blocked.end();
}

mlMenuItem* MenuCreateTower::getTowerItem(const std::string& tower, bool affordable) const
{
    const auto& items = affordable ? _items : _itemsUn;
    auto it = items.find(tower);
    return it == items.end() ? nullptr : it->second.ptr();
}

std::vector<std::string> MenuCreateTower::getTowerNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : _items)
        names.push_back(entry.first);
    return names;
}

bool MenuCreateTower::isConfirmPending() const
{
    return (_confirm && _confirm->isVisible()) || (_confirmUn && _confirmUn->isVisible());
}

void MenuCreateTower::appearance()
{
    if (_firstAppearance)
    {
        // Scaling multiplies the preview's current scale, so it may run only once: at a map zoom
        // of 0.5 a second pass would leave 0.25 of the layout's size.
        _firstAppearance = false;
        // Previews match the map zoom.
        const float scale = _layer ? scaleXOfAncestry(_layer->getMainLayer()) : 1.f;
        for (const auto& entry : _items)
            if (eng::Node* preview = getChildByPath(entry.first + "_preview"))
                preview->setScale(preview->getScaleX() * scale, preview->getScaleY() * scale);
    }
    setVisible(true);
    setEnabled(true);
    clearConfirmation();
    runEvent("appearance");
    _hidden = false;
    hideRadius(nullptr);
    subscribe();
    refreshCosts();
    // Applied by hand so that the buttons match the current money from the start, without waiting
    // for a notification.
    onChangeMoney(hud::battleMoney());
    scheduleUpdate();
    // Puts the menu in place now instead of leaving it at its old position until the first
    // scheduled update.
    update(0.f);
}

void MenuCreateTower::disappearance()
{
    // Makes repeated closing harmless. The flag starts as true, so a call before the first
    // appearance does nothing either.
    if (_hidden) return;
    clearConfirmation();
    // Without a closing animation of its own the menu simply goes.
    if (!runEvent("disappearance")) setVisible(false);
    setEnabled(false);
    _hidden = true;
    hideRadius(nullptr);
    unsubscribe();
    unscheduleUpdate();
}

// Forgets the pressed item along with the confirm buttons, so anyone who needs its name must read
// it first. The selected tower is kept on purpose as the fallback in confirmSelect.
void MenuCreateTower::clearConfirmation()
{
    hud::setVisible(_confirm, false);
    hud::setVisible(_confirmUn, false);
    _pressed = nullptr;
    _confirmUnTower.clear();
}

void MenuCreateTower::subscribe()
{
    // The flag pairs each add with one remove, even when appearance is called twice in a row. The
    // object id is the key by which unsubscribe finds this menu's entry again.
    if (_subscribed) return;
    _subscribed = true;
    ScoreCounter::shared()
        ->observer(ScoreId::battleMoney)
        .add(getObjectId(), [this](int money) { onChangeMoney(money); });
}

void MenuCreateTower::unsubscribe()
{
    if (!_subscribed) return;
    _subscribed = false;
    ScoreCounter::shared()->observer(ScoreId::battleMoney).remove(getObjectId());
}

void MenuCreateTower::refreshCosts()
{
    mlTowersInfo* table = mlTowersInfo::shared();
    for (auto* items : {&_items, &_itemsUn})
        for (const auto& entry : *items)
            hud::setCost(entry.second, table->getCost(entry.first, 1));
}

void MenuCreateTower::setClickPoint(const eng::Vec2& point)
{
    _clickPoint = point;
    update(0.f);
}

void MenuCreateTower::onChangeMoney(int money)
{
    mlTowersInfo* table = mlTowersInfo::shared();
    for (const auto& entry : _items)
    {
        const std::string& tower = entry.first;
        auto un = _itemsUn.find(tower);
        // Every tower in the affordable map needs a partner in the other map, since the two are
        // toggled together. A cost equal to the money counts as affordable: at cost 100, money 100
        // shows the first button and 99 the second.
        ENG_ASSERT_MSG(un != _itemsUn.end(), "both items of a tower");
        const int cost = static_cast<int>(table->getCost(tower, 1));
        entry.second->setVisible(cost <= money);
        un->second->setVisible(money < cost);
    }
    // If the money reaches the price while the unaffordable confirm is open, the affordable one
    // takes over at the same spot. The pressed item is then still the "_un" variant, which is why
    // confirmSelect strips the suffix. A later drop in money does not swap them back.
    if (_confirmUn && _confirm && _confirmUn->isVisible() && !_confirmUnTower.empty() &&
        static_cast<int>(table->getCost(_confirmUnTower, 1)) <= money)
    {
        _confirm->setPosition(_confirmUn->getPosition());
        _confirmUn->setVisible(false);
        _confirm->setVisible(true);
    }
}

void MenuCreateTower::showConfirm(mlMenuItem* confirm, mlMenuItem* over)
{
    if (!confirm) return;
    if (over) confirm->setPosition(over->getPosition());
    confirm->setVisible(true);
}

void MenuCreateTower::onActivate(eng::Ref* sender, bool affordable)
{
    if (_hidden) return;
    // Pressing another tower while a confirm is open drops the old choice first, so at most one
    // confirm is pending.
    clearConfirmation();
    mlMenuItem* item = asItem(sender);
    if (!item) return;
    _pressed = item;
    // The pressed item must already be stored here, because confirmSelect takes the tower's name
    // from it.
    if (Config::shared()->get<bool>("instanttowerbuild"))
    {
        confirmSelect(sender, affordable);
        return;
    }
    const std::string tower = towerOfItem(item->getName(), affordable);
    if (affordable)
        showConfirm(_confirm, item);
    else
    {
        _confirmUnTower = tower;
        showConfirm(_confirmUn, item);
    }
    _pressed = item;
    _selectedTower = tower;
    runEvent("onclick");
    runEvent("onclickby_" + tower);
    _desc.build(tower, 1);
    // The circle previews the range at level 1, centred on the map point where the tower would
    // stand.
    if (_layer)
        showRadius(_layer->getObjectsNode(), _clickPoint, mlTowersInfo::shared()->radiusInPixels(tower, 1));
}

void MenuCreateTower::confirmSelect(eng::Ref* sender, bool affordable)
{
    (void)sender;
    if (_hidden) return;
    // Holds a reference so that the menu outlives the calls below, even if one of them drops the
    // last outside owner.
    IntrusivePtr<MenuCreateTower> keep(this);
    if (affordable)
    {
        // Read before clearConfirmation, which resets the pressed item.
        const std::string tower = _pressed ? cutBeforeUn(_pressed->getName()) : _selectedTower;
        clearConfirmation();
        runEvent("onconfirm");
        GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
        if (board && !tower.empty()) board->createTower(tower, true);
        disappearance();
        return;
    }
    // Without enough money nothing is built. The menu closes only if the tutorial dispatch returns
    // true; otherwise it stays open with its confirm button.
    if (hud::dispatchTutorial(this, "level_haventgear_build")) disappearance();
}

void MenuCreateTower::onBlocked(eng::Ref* sender)
{
    (void)sender;
    if (_hidden) return;
    disappearance();
}

void MenuCreateTower::update(float dt)
{
    (void)dt;
    // Recomputed on each update, so the menu stays over its map point while the map scrolls or
    // zooms. This also discards the previous shift before a new one is worked out.
    setPosition(hud::mapToParent(_layer, this, _clickPoint));
    if (_preview) _preview->setPosition(eng::Vec2::ZERO);
    const float height = hud::screenSize().height;
    for (auto* items : {&_items, &_itemsUn})
    {
        bool shifted = false;
        for (const auto& entry : *items)
        {
            // Item boxes are relative to the menu, so the menu's position is added to compare them
            // with the screen. Both variants are measured, hidden or not, which keeps the menu
            // from jumping when the money changes.
            eng::Rect box = entry.second->getBoundingBox();
            box.origin = box.origin + getPosition();
            const float shift = overflowShift(box, height);
            if (shift != 0.f)
            {
                setPositionY(getPositionY() + shift);
                // The preview moves the opposite way to stay on the map point. With the menu at y
                // 20 and an item reaching down to -25, the shift is 35: the menu goes to 55 and
                // the preview to -35 inside it, which is 20 again. The first item that sticks out
                // settles the shift.
                if (_preview) _preview->setPositionY(-shift);
                shifted = true;
                break;
            }
        }
        if (shifted) break;
    }
    _desc.place(getPosition());
}

// ---- Tower menu
// ---------------------------------------------------------------------------------------------

IntrusivePtr<MenuTower> MenuTower::create(GameLayer* layer)
{
    auto menu = make_intrusive<MenuTower>();
    return menu->init(layer) ? menu : nullptr;
}

MenuTower::MenuTower() = default;

MenuTower::~MenuTower()
{
    unsubscribe();
}

bool MenuTower::init(GameLayer* layer)
{
    if (!ScrollMenu::init()) return false;
    _layer = layer;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
        eng::log("MenuTower: layout [%s] not found", kLayout);
    else
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, kLayout);
    }
    bool ok = true;
    _upgrade = requireItem(this, "upgrade", kLayout, ok);
    _upgradeUn = requireItem(this, "upgrade_un", kLayout, ok);
    _sell = requireItem(this, "sell", kLayout, ok);
    _confirm = requireItem(this, "confirm", kLayout, ok);
    _confirmUn = requireItem(this, "confirm_un", kLayout, ok);
    _lock = requireItem(this, "lock", kLayout, ok);
    if (!ok) return false;
    // The confirm buttons get no callback here. Upgrade and sale share them, so activateUpgrade
    // and activateSell wire them on each press.
    _upgrade->setCallback([this](eng::Ref* sender) { activateUpgrade(sender, true); });
    _upgradeUn->setCallback([this](eng::Ref* sender) { activateUpgrade(sender, false); });
    _sell->setCallback([this](eng::Ref* sender) { activateSell(sender, true); });
    _lock->setCallback([this](eng::Ref* sender) { lockClick(sender); });
    _fitItems = {_upgrade, _upgradeUn, _confirm, _confirmUn, _sell, _lock};
    _confirm->setVisible(false);
    _confirmUn->setVisible(false);
    _currentConfirm = _confirm;
    _desc.lookup(getChildByName("desc"));
    setVisible(false);
    setEnabled(false);
    return true;
}

mlMenuItem* MenuTower::getItem(const std::string& name) const
{
    for (const auto& item : _fitItems)
        if (item && item->getName() == name) return item;
    return nullptr;
}

// Call this before each appearance, since disappearance drops the tower. Passing null leaves the
// costs, description and position as they were.
void MenuTower::setUnit(Unit* tower)
{
    _unit = tower;
    if (!tower) return;
    mlTowersInfo* table = mlTowersInfo::shared();
    const std::string name = tower->getName();
    const unsigned level = tower->getLevel();
    // Upgrade prices are those of the next level, while the sale value belongs to the current one:
    // a level 2 tower shows the cost of level 3 and the refund of level 2.
    hud::setCost(_upgrade, table->getCost(name, level + 1));
    hud::setCost(_upgradeUn, table->getCost(name, level + 1));
    hud::setCost(_sell, table->getSellCost(name, level));
    setPosition(hud::mapToParent(_layer, this, tower->getPosition()));
    describe(level);
}

void MenuTower::describe(unsigned level)
{
    if (!_unit) return;
    const unsigned maxLevel = _unit->getMaxLevel();
    // Callers may ask for one level past the top: level 4 with a maximum of 3 describes level 3. A
    // maximum of 0 switches the limit off.
    if (maxLevel > 0) level = std::min(level, maxLevel);
    _desc.build(_unit->getName(), level);
}

void MenuTower::appearance()
{
    _hidden = false;
    setEnabled(true);
    setVisible(true);
    runEvent("appearance");
    subscribe();
    // Needs the tower from setUnit; without one this call, the circle and the placement below are
    // all skipped.
    onChangeMoney(hud::battleMoney());
    _confirm->setVisible(false);
    _confirmUn->setVisible(false);
    scheduleUpdate();
    if (_unit && _layer) showRadius(_layer->getObjectsNode(), _unit->getPosition(), _unit->getRadius());
    update(0.f);
}

void MenuTower::disappearance()
{
    if (_hidden) return;
    setEnabled(false);
    if (!runEvent("disappearance")) setVisible(false);
    // From here on the tower is gone from the menu, so callers have to finish their work with it
    // before closing.
    _unit = nullptr;
    unsubscribe();
    _confirm->setVisible(false);
    _confirmUn->setVisible(false);
    // Clearing both flags keeps a half-finished sale or upgrade from showing its confirm for the
    // next tower.
    _waitSell = false;
    _waitUpgrade = false;
    hideRadius(nullptr);
    unscheduleUpdate();
    _hidden = true;
}

void MenuTower::subscribe()
{
    if (_subscribed) return;
    _subscribed = true;
    ScoreCounter::shared()
        ->observer(ScoreId::battleMoney)
        .add(getObjectId(), [this](int money) { onChangeMoney(money); });
}

void MenuTower::unsubscribe()
{
    if (!_subscribed) return;
    _subscribed = false;
    ScoreCounter::shared()->observer(ScoreId::battleMoney).remove(getObjectId());
}

void MenuTower::placeConfirms(mlMenuItem* over)
{
    if (!over) return;
    // Both buttons are moved, so a money change can switch between them without placing them
    // again.
    _confirm->setPosition(over->getPosition());
    _confirmUn->setPosition(over->getPosition());
}

void MenuTower::activateUpgrade(eng::Ref* sender, bool affordable)
{
    if (_hidden) return;
    if (Config::shared()->get<bool>("instanttowerbuild"))
    {
        confirmUpgrade(sender, affordable);
        return;
    }
    // Shows the values the tower would have after the upgrade, limited by describe to its maximum
    // level.
    if (_unit) describe(_unit->getLevel() + 1);
    _confirm->setCallback([this](eng::Ref* s) { confirmUpgrade(s, true); });
    _confirmUn->setCallback([this](eng::Ref* s) { confirmUpgrade(s, false); });
    _confirm->setVisible(true);
    placeConfirms(_upgrade);
    _waitUpgrade = true;
    _waitSell = false;
    // Relies on the two flags set just above: with an upgrade pending it shows the confirm that
    // fits the money and hides the other, whichever button was pressed.
    onChangeMoney(hud::battleMoney());
    // The circle grows to the next level's range. Since it is now on screen, update leaves it
    // alone and does not put the current range back.
    if (_unit && _layer)
        showRadius(_layer->getObjectsNode(), _unit->getPosition(),
                   mlTowersInfo::shared()->radiusInPixels(_unit->getName(), _unit->getLevel() + 1));
    runEvent("onclick");
}

void MenuTower::confirmUpgrade(eng::Ref* sender, bool affordable)
{
    (void)sender;
    if (_hidden) return;
    ENG_ASSERT_MSG(_confirm && _confirmUn, "confirm");
    ENG_ASSERT_MSG(_unit, "_unit");
    IntrusivePtr<MenuTower> keep(this);
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    IntrusivePtr<Unit> upgraded;
    // The board is asked even when the unaffordable confirm was pressed, and its result decides
    // what follows. A null result plays the cancel sound; the affordable flag matters only for the
    // tutorial below.
    if (board) upgraded = board->upgradeTower(_unit, false, true);
    if (!upgraded) AudioEngine::shared()->playEffect(kSoundGameTowerUpgradeCancel);
    _confirm->setVisible(false);
    _confirmUn->setVisible(false);
    disappearance();
    if (!affordable) hud::dispatchTutorial(this, "level_haventgear_upgrade");
    // The upgrade lesson closes on the tower standing a level higher.
    if (upgraded && board)
        hud::dispatchTutorial(this, "level" + toStr(board->getCurrentLevelIndex()) + "_upgradetower");
}

void MenuTower::activateSell(eng::Ref* sender, bool flag)
{
    if (_hidden) return;
    if (Config::shared()->get<bool>("instanttowerbuild"))
    {
        confirmSell(sender, flag);
        return;
    }
    // Replaces the upgrade callback that an earlier press may have left on the shared button.
    _confirm->setCallback([this](eng::Ref* s) { confirmSell(s, true); });
    _confirmUn->setVisible(false);
    _currentConfirm = _confirm;
    _confirm->setPosition(_sell->getPosition());
    _confirm->setVisible(true);
    // While this is set, money changes leave the current confirm alone and update does not bring
    // the hidden circle back.
    _waitSell = true;
    _waitUpgrade = false;
    // Returns to the current level's values in case an upgrade preview was showing.
    if (_unit) describe(_unit->getLevel());
    hideRadius(nullptr);
}

void MenuTower::confirmSell(eng::Ref* sender, bool flag)
{
    (void)sender;
    (void)flag;
    if (_hidden) return;
    IntrusivePtr<MenuTower> keep(this);
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    if (board && _unit)
    {
        AudioEngine::shared()->playEffect(kSoundGameTowerSelling);
        // Has to come before disappearance, which clears the tower pointer.
        board->removeTower(_unit, true, false);
    }
    _confirm->setVisible(false);
    disappearance();
}

void MenuTower::lockClick(eng::Ref* sender)
{
    (void)sender;
    if (_hidden) return;
    disappearance();
}

void MenuTower::onChangeMoney(int money)
{
    if (!_unit) return;
    const int cost =
        static_cast<int>(mlTowersInfo::shared()->getCost(_unit->getName(), _unit->getLevel() + 1));
    _upgrade->setVisible(cost <= money);
    _upgradeUn->setVisible(money < cost);
    if (!_waitSell)
    {
        // Picks the confirm that matches the money even when nothing is pending; it becomes
        // visible only after an upgrade press.
        _currentConfirm = money < cost ? _confirmUn : _confirm;
        if (_waitUpgrade)
        {
            mlMenuItem* other = _currentConfirm == _confirm ? _confirmUn.ptr() : _confirm.ptr();
            _currentConfirm->setVisible(true);
            other->setVisible(false);
        }
    }
    // Must come last, because it hides the upgrade buttons that were just switched on if the tower
    // cannot go higher.
    checkLockedUpgrade();
}

void MenuTower::checkLockedUpgrade()
{
    if (!_unit) return;
    const unsigned level = _unit->getLevel();
    // With a maximum of 3 and a cap of 2 on this battle level, a level 1 tower keeps the button
    // chosen by onChangeMoney, a level 2 tower shows the lock and a level 3 tower shows neither.
    if (level >= _unit->getMaxLevel())
    {
        _lock->setVisible(false);
        _upgrade->setVisible(false);
        _upgradeUn->setVisible(false);
    }
    else if (level >= _unit->getMaxLevelForLevel())
    {
        _lock->setVisible(true);
        _upgrade->setVisible(false);
        _upgradeUn->setVisible(false);
    }
    else
        _lock->setVisible(false);
}

void MenuTower::update(float dt)
{
    (void)dt;
    if (!_unit) return;
    // Another menu may have taken the circle away; a pending sale shows none on purpose.
    if (!_waitSell && radiusTowerIsHidden() && _layer)
        showRadius(_layer->getObjectsNode(), _unit->getPosition(), _unit->getRadius());
    setPosition(hud::mapToParent(_layer, this, _unit->getPosition()));
    const float height = hud::screenSize().height;
    // Looks at all six items, hidden ones included, and applies the shift of greatest size, so
    // needs of 12 and 30 move the menu by 30. Stopping at the first would leave the other item
    // partly off screen.
    float best = 0.f;
    for (const auto& item : _fitItems)
    {
        eng::Rect box = item->getBoundingBox();
        box.origin = box.origin + getPosition();
        const float shift = overflowShift(box, height);
        if (std::fabs(shift) > std::fabs(best)) best = shift;
    }
    if (best != 0.f) setPositionY(getPositionY() + best);
    _desc.place(getPosition());
}

// ---- Dig menu
// -----------------------------------------------------------------------------------------------

IntrusivePtr<MenuDig> MenuDig::create(GameLayer* layer)
{
    auto menu = make_intrusive<MenuDig>();
    return menu->init(layer) ? menu : nullptr;
}

MenuDig::MenuDig() = default;

MenuDig::~MenuDig()
{
    unsubscribe();
}

bool MenuDig::init(GameLayer* layer)
{
    if (!ScrollMenu::init()) return false;
    _layer = layer;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
        eng::log("MenuDig: layout [%s] not found", kLayout);
    else
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, kLayout);
    }
    bool ok = true;
    _dig = requireItem(this, "dig", kLayout, ok);
    _digUn = requireItem(this, "dig_un", kLayout, ok);
    _confirm = requireItem(this, "confirm", kLayout, ok);
    _confirmUn = requireItem(this, "confirm_un", kLayout, ok);
    if (!ok) return false;
    _dig->setCallback([this](eng::Ref* sender) { activate(sender, true); });
    _digUn->setCallback([this](eng::Ref* sender) { activate(sender, false); });
    _confirm->setCallback([this](eng::Ref* sender) { confirmSelect(sender, true); });
    _confirmUn->setCallback([this](eng::Ref* sender) { confirmSelect(sender, false); });
    // Digging costs the same everywhere, so the labels are filled once here and not on each
    // appearance. A negative price is shown as 0 because the label takes an unsigned value.
    const unsigned cost = static_cast<unsigned>(std::max(0, mlTowersInfo::shared()->getCostFotDig()));
    hud::setCost(_dig, cost);
    hud::setCost(_digUn, cost);
    for (mlMenuItem* item : {_dig.ptr(), _digUn.ptr(), _confirm.ptr(), _confirmUn.ptr()})
        item->setVisible(false);
    setVisible(false);
    setEnabled(false);
    return true;
}

mlMenuItem* MenuDig::getItem(const std::string& name) const
{
    for (mlMenuItem* item : {_dig.ptr(), _digUn.ptr(), _confirm.ptr(), _confirmUn.ptr()})
        if (item && item->getName() == name) return item;
    return nullptr;
}

void MenuDig::appearance()
{
    setVisible(true);
    setEnabled(true);
    runEvent("appearance");
    subscribe();
    // The confirms must be hidden before onChangeMoney runs, since it takes a visible one for a
    // pending choice.
    for (mlMenuItem* item : {_dig.ptr(), _digUn.ptr(), _confirm.ptr(), _confirmUn.ptr()})
        item->setVisible(false);
    onChangeMoney(hud::battleMoney());
    scheduleUpdate();
    update(0.f);
}

void MenuDig::disappearance()
{
    setEnabled(false);
    unsubscribe();
    // Hides the items one by one and leaves the menu node itself visible; appearance and
    // onChangeMoney switch the right ones on again.
    for (mlMenuItem* item : {_dig.ptr(), _digUn.ptr(), _confirm.ptr(), _confirmUn.ptr()})
        item->setVisible(false);
    unscheduleUpdate();
}

void MenuDig::subscribe()
{
    if (_subscribed) return;
    _subscribed = true;
    ScoreCounter::shared()
        ->observer(ScoreId::battleMoney)
        .add(getObjectId(), [this](int money) { onChangeMoney(money); });
}

void MenuDig::unsubscribe()
{
    if (!_subscribed) return;
    _subscribed = false;
    ScoreCounter::shared()->observer(ScoreId::battleMoney).remove(getObjectId());
}

void MenuDig::onChangeMoney(int money)
{
    const bool affordable = mlTowersInfo::shared()->getCostFotDig() <= money;
    // There is no separate pending flag: a visible confirm means a press is waiting, and it is
    // swapped in step with the dig button.
    if (_confirm->isVisible() || _confirmUn->isVisible())
    {
        _confirm->setVisible(affordable);
        _confirmUn->setVisible(!affordable);
    }
    _dig->setVisible(affordable);
    _digUn->setVisible(!affordable);
}

void MenuDig::activate(eng::Ref* sender, bool affordable)
{
    // This menu has no hidden flag of its own; being disabled is what marks it as closed.
    if (!isEnabled()) return;
    mlMenuItem* over = asItem(sender);
    mlMenuItem* confirm = affordable ? _confirm.ptr() : _confirmUn.ptr();
    mlMenuItem* other = affordable ? _confirmUn.ptr() : _confirm.ptr();
    if (over) confirm->setPosition(over->getPosition());
    confirm->setVisible(true);
    other->setVisible(false);
    runEvent("onclick");
}

void MenuDig::confirmSelect(eng::Ref* sender, bool affordable)
{
    (void)sender;
    if (!isEnabled()) return;
    IntrusivePtr<MenuDig> keep(this);
    // Closing first disables the menu, so a second press arriving during the calls below is
    // ignored. The click point survives closing and is still valid for the lookup.
    disappearance();
    if (affordable)
    {
        GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
        TowerPlace* place = _layer ? _layer->getTowerPlaceInLocation(_clickPoint) : nullptr;
        // The place is looked up afresh and may be absent or already active, in which case nothing
        // is dug. The layer's selection is reset either way.
        if (board && place && !place->getActive()) board->activateTowerPlace(place);
        if (_layer) _layer->resetSelectedPlace();
    }
    else
        hud::dispatchTutorial(this, "level_haventgear_dig");
    runEvent("onconfirm");
}

void MenuDig::setClickPoint(const eng::Vec2& point)
{
    _clickPoint = point;
    update(0.f);
}

void MenuDig::update(float dt)
{
    (void)dt;
    // Follows the map point like the other menus, but without any correction at the screen edges.
    setPosition(hud::mapToParent(_layer, this, _clickPoint));
}
