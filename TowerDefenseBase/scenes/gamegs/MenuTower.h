#pragma once
// The three radial menus of the battle map: the build menu over an empty active tower place, the tower menu
// over a built tower (upgrade, sell, a lock when the level caps the upgrade) and the dig menu over an
// inactive place. Every action takes two presses: the first shows a confirm button where the pressed button
// is (and the range circle of the result), the second commits. Costs and affordable/unaffordable buttons
// follow the battle money (counter 0) while a menu is shown.
//
// The battle layer creates the menus once, adds them to its interface and shows and hides them with
// appearance/disappearance. A hidden menu ignores presses (late presses arrive during its closing animation).

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"
#include "ml/ScrollMenu.h"

#include <map>
#include <string>
#include <vector>

namespace eng
{
class Node;
class Ref;
} // namespace eng
class GameLayer;
class Text;
class Unit;
class mlMenuItem;

// The range circle: one shared sprite ("circle.png" of the game-scene image folder), created on first use.
// Scaled so the ellipse drawn matches the isometric range test, added to `parent` (the layer's objects node).
void showRadius(eng::Node* parent, const eng::Vec2& point, float radius);
void hideRadius(eng::Node* parent);
bool radiusTowerIsHidden();
// The circle sprite; null before the first showRadius or when its image is missing (tests look at it).
eng::Node* getRadiusSprite();

// Shared by the three menus: the description node with the labels "name", "text", "dmg", "rng", "spd".
struct TowerMenuDescription
{
    IntrusivePtr<eng::Node> node;
    IntrusivePtr<Text> name;
    IntrusivePtr<Text> text;
    IntrusivePtr<Text> dmg;
    IntrusivePtr<Text> rng;
    IntrusivePtr<Text> spd;
    // The layout's place of the description beside the menu.
    eng::Vec2 offset;

    void lookup(eng::Node* desc);
    // Values of the tower at the level; "text" always shows the level-1 description.
    void build(const std::string& tower, unsigned level);
    // Keeps the description beside the menu: to the right, or mirrored to the left past half the screen.
    void place(const eng::Vec2& menuPosition);
};

class MenuCreateTower : public ScrollMenu, public NodeExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/menucreatetower.xml";

    static IntrusivePtr<MenuCreateTower> create(GameLayer* layer);
    MenuCreateTower();
    ~MenuCreateTower() override;
    bool init(GameLayer* layer);
    using ScrollMenu::init;
    eng::Node* as_node_pointer() override { return this; }

    void appearance();
    void disappearance();
    bool isHidden() const { return _hidden; }
    // Map-space point the menu stands at.
    void setClickPoint(const eng::Vec2& point);
    const eng::Vec2& getClickPoint() const { return _clickPoint; }
    // Blocks the tower's items: their press only closes the menu.
    void addExludedTower(const std::string& name);
    void setExcludedTowers(const std::vector<std::string>& names) { (void)names; }
    void removeExludedTower(const std::string& name) { (void)name; }
    void setActived(bool on) { (void)on; }

    void onActivate(eng::Ref* sender, bool affordable);
    void confirmSelect(eng::Ref* sender, bool affordable);
    void onBlocked(eng::Ref* sender);
    void onChangeMoney(int money);
    void update(float dt) override;

    // ---- For the layer and tests.
    const std::string& getSelectedTower() const { return _selectedTower; }
    mlMenuItem* getConfirm() const { return _confirm.ptr(); }
    mlMenuItem* getConfirmUn() const { return _confirmUn.ptr(); }
    mlMenuItem* getPressedItem() const { return _pressed.ptr(); }
    // Null for a tower the layout has no item for.
    mlMenuItem* getTowerItem(const std::string& tower, bool affordable) const;
    bool isBlocked(const std::string& tower) const;
    // The tower names of the layout, in name order.
    std::vector<std::string> getTowerNames() const;
    bool isConfirmPending() const;

protected:
    void clearConfirmation();
    void block(const std::string& itemName);
    void refreshCosts();
    void subscribe();
    void unsubscribe();
    void showConfirm(mlMenuItem* confirm, mlMenuItem* over);

    GameLayer* _layer = nullptr;
    bool _hidden = true;
    bool _firstAppearance = true;
    bool _subscribed = false;
    std::string _selectedTower;
    IntrusivePtr<mlMenuItem> _confirm;
    IntrusivePtr<mlMenuItem> _confirmUn;
    IntrusivePtr<mlMenuItem> _pressed;
    IntrusivePtr<eng::Node> _preview;
    TowerMenuDescription _desc;
    std::map<std::string, IntrusivePtr<mlMenuItem>> _items;
    std::map<std::string, IntrusivePtr<mlMenuItem>> _itemsUn;
    std::vector<std::string> _blocked;
    // The tower the unaffordable confirm stands for.
    std::string _confirmUnTower;
    eng::Vec2 _clickPoint;
};

class MenuTower : public ScrollMenu, public NodeExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/menutower.xml";

    static IntrusivePtr<MenuTower> create(GameLayer* layer);
    MenuTower();
    ~MenuTower() override;
    bool init(GameLayer* layer);
    using ScrollMenu::init;
    eng::Node* as_node_pointer() override { return this; }

    // Null clears the tower.
    void setUnit(Unit* tower);
    Unit* getUnit() const { return _unit.ptr(); }
    void appearance();
    void disappearance();
    bool isHidden() const { return _hidden; }

    void activateUpgrade(eng::Ref* sender, bool affordable);
    void confirmUpgrade(eng::Ref* sender, bool affordable);
    void activateSell(eng::Ref* sender, bool flag);
    void confirmSell(eng::Ref* sender, bool flag);
    void lockClick(eng::Ref* sender);
    void onChangeMoney(int money);
    void checkLockedUpgrade();
    void update(float dt) override;
    void showConfirmButton() {}
    void hideConfirmButton() {}

    // ---- For the layer and tests.
    mlMenuItem* getItem(const std::string& name) const;
    bool isUpgradePending() const { return _waitUpgrade; }
    bool isSellPending() const { return _waitSell; }
    mlMenuItem* getCurrentConfirm() const { return _currentConfirm.ptr(); }

protected:
    void subscribe();
    void unsubscribe();
    void placeConfirms(mlMenuItem* over);
    void describe(unsigned level);

    GameLayer* _layer = nullptr;
    IntrusivePtr<Unit> _unit;
    bool _hidden = true;
    bool _subscribed = false;
    IntrusivePtr<mlMenuItem> _upgrade;
    IntrusivePtr<mlMenuItem> _upgradeUn;
    IntrusivePtr<mlMenuItem> _sell;
    IntrusivePtr<mlMenuItem> _confirm;
    IntrusivePtr<mlMenuItem> _confirmUn;
    IntrusivePtr<mlMenuItem> _lock;
    IntrusivePtr<mlMenuItem> _currentConfirm;
    bool _waitSell = false;
    bool _waitUpgrade = false;
    TowerMenuDescription _desc;
    // Upgrade, upgrade_un, confirm, confirm_un, sell, lock: kept on screen together.
    std::vector<IntrusivePtr<mlMenuItem>> _fitItems;
};

class MenuDig : public ScrollMenu, public NodeExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/menudig.xml";

    static IntrusivePtr<MenuDig> create(GameLayer* layer);
    MenuDig();
    ~MenuDig() override;
    bool init(GameLayer* layer);
    using ScrollMenu::init;
    eng::Node* as_node_pointer() override { return this; }

    void appearance();
    void disappearance();
    bool isHidden() const { return !isEnabled(); }
    void setClickPoint(const eng::Vec2& point);
    const eng::Vec2& getClickPoint() const { return _clickPoint; }

    void activate(eng::Ref* sender, bool affordable);
    void confirmSelect(eng::Ref* sender, bool affordable);
    void onChangeMoney(int money);
    void update(float dt) override;

    mlMenuItem* getItem(const std::string& name) const;

protected:
    void subscribe();
    void unsubscribe();

    GameLayer* _layer = nullptr;
    bool _subscribed = false;
    IntrusivePtr<mlMenuItem> _dig;
    IntrusivePtr<mlMenuItem> _digUn;
    IntrusivePtr<mlMenuItem> _confirm;
    IntrusivePtr<mlMenuItem> _confirmUn;
    eng::Vec2 _clickPoint;
};
