#pragma once
// The item shop: one row per bonus item of "ini/bonusitems.xml" in a scrolling line, each with its name,
// picture, description and price; a press buys one for gold. Opened from the map's "itemshop" button and the
// battle's bonus box; the currency bar is over it while it is open.
//
// "ini/itemshop/itemshop.xml": optional "bg" (stretched to the screen width when narrower), the scroll menu
// "items", the menu "menu" with "close"; parameters "mousescrollenabled", "mousescrollspeed"; events
// "appearance", "disappearance". One row: "ini/itemshop/item.xml", a menu item named after the item with
// "conteiner/name", "conteiner/main/icon", "conteiner/main/menu/buy" (its "normal/cost" and "disabled/cost"),
// "conteiner/info/text" and the toggle "conteiner/menu_info/info". A purchase flies the item's picture from
// "ini/itemshop/itemfly.xml" (macros "item", "centerx", "centery", "right", "position").

#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>
#include <vector>

class mlMenuItem;
class ScoreLayer;
class ScrollMenu;

class ItemShop : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/itemshop/itemshop.xml";
    static constexpr const char* kItemLayout = "ini/itemshop/item.xml";
    static constexpr const char* kFlyLayout = "ini/itemshop/itemfly.xml";

    static IntrusivePtr<ItemShop> create();
    ItemShop();
    ~ItemShop() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    IntrusivePtr<mlMenuItem> buildItem(const shop::BonusItem& item);
    // Buys one; with too little gold the gold shop (or the tutorial's hint) takes over. True when bought.
    bool cb_buy(const std::string& name);
    // Shows the description of the row instead of its picture, or back.
    void cb_info(const std::string& name);
    void refreshItems();
    // The price of an item; 0 for a name the table does not know.
    int getCost(const std::string& name) const;
    void cb_close();

    ScrollMenu* getItems() const { return _scroll; }
    const std::vector<shop::BonusItem>& getTable() const { return _items; }

private:
    void runFly(const std::string& name);
    void openGoldShop();

    std::vector<shop::BonusItem> _items;
    ScrollMenu* _scroll = nullptr;
    float _scale = 1.f;
    IntrusivePtr<ScoreLayer> _scoreLayer;
    bool _closing = false;
};
