/*
 * Sells bonus items for gold from a window with one scrolling line of rows. init loads the layout,
 * builds a row for each item, centres a short line and lets refreshItems write the prices and
 * enable the buy buttons. A purchase goes through cb_buy, which refreshes the rows and starts a
 * flying picture, or without a sale closes the window or opens the gold shop. Rows are found again
 * by item name, so the name set in buildItem ties a row to its data.
 */
#include "TowerDefenseBase/scenes/shop/ItemShop.h"

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/NodeExt.h"
#include "ml/ScrollMenu.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <cstdio>

namespace
{

constexpr float kMoveDuration = 0.5f;

// Writes a point as the text handed to the layout macro in runFly: (100, 250.5) becomes
// "100x250.5".
std::string pointText(const eng::Vec2& p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%gx%g", static_cast<double>(p.x), static_cast<double>(p.y));
    return buffer;
}

} // namespace

IntrusivePtr<ItemShop> ItemShop::create()
{
    auto shop = make_intrusive<ItemShop>();
    return shop->init() ? shop : nullptr;
}

ItemShop::ItemShop() = default;
ItemShop::~ItemShop() = default;

bool ItemShop::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("ItemShop: layout [%s] is missing; no item shop", kLayout);
        return false;
    }
    NodeExt::load(kLayout);
    setDisapparanceOnBackButton();
    setName("itemshop");

    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    if (eng::Node* bg = getChildByName("bg"))
    {
        const float width = bg->getContentSize().width * bg->getScaleX();
        // Stretches a background that is too narrow and leaves a wider one alone. A width of 400
        // at scale 2 covers 800; on a screen of 1200 the scale becomes 2 * 1200 / 800 = 3. The
        // test against 0 also prevents a division by zero.
        if (width > 0.f && width < screen.width) bg->setScaleX(bg->getScaleX() * screen.width / width);
    }

    _items = shop::readBonusItems();
    _scroll = dynamic_cast<ScrollMenu*>(getChildByPath("items"));
    if (!_scroll)
    {
        eng::log("ItemShop: [%s] has no scroll menu \"items\"; no item shop", kLayout);
        return false;
    }
    const ParamCollection& params = getParamCollection();
    _scroll->setMouseScrollEnabled(strToBool(params.get("mousescrollenabled", "no")));
    _scroll->setMouseScrollSpeed(strTo<float>(params.get("mousescrollspeed", "50")));
    _scroll->setAllowScrollByY(false);
    // An item whose row can't be built is left out of the menu but stays in _items, so later
    // lookups by name must allow for a missing row.
    for (const shop::BonusItem& item : _items)
        if (IntrusivePtr<mlMenuItem> row = buildItem(item)) _scroll->addItem(row.ptr());
    // Keeps the argument at 1 or more even when no row was built.
    _scroll->align(std::max<int>(1, static_cast<int>(_scroll->getItemsCount())));
    // A line narrower than the window's width stands in its middle.
    const float area = strTo<float>(params.get("width", toStr(screen.width)));
    const float used = _scroll->getContentSize().width;
    if (used > 0.f && used < area)
    {
        // With an area of 1000 and a line of 600 the start moves right by 200. The second align
        // puts the rows at the new start, and scrolling is switched off because the whole line
        // fits.
        const eng::Vec2 start = _scroll->getAlignedStartPosition();
        _scroll->setAlignedStartPosition(eng::Vec2(start.x + (area - used) / 2.f, start.y));
        _scroll->align(std::max<int>(1, static_cast<int>(_scroll->getItemsCount())));
        _scroll->setScrollEnabled(false);
    }
    refreshItems();
    return true;
}

void ItemShop::onEnter()
{
    LayerExt::onEnter();
    // The test keeps a second layer from being added while one is still held.
    if (!_scoreLayer) _scoreLayer = ScoreLayer::addToScene(eng::Director::getInstance()->getRunningScene());
}

void ItemShop::onExit()
{
    // The layer was added to the scene and not to this window, so it would stay behind if it were
    // not removed here.
    if (_scoreLayer)
    {
        _scoreLayer->removeFromParent();
        _scoreLayer = nullptr;
    }
    LayerExt::onExit();
}

MenuCallback ItemShop::get_callback_by_description(const std::string& description)
{
    if (description == "close") return [this](eng::Ref*) { cb_close(); };
    return LayerExt::get_callback_by_description(description);
}

IntrusivePtr<mlMenuItem> ItemShop::buildItem(const shop::BonusItem& item)
{
    // Declared outside the block because the macros and the directory booking live only up to its
    // closing brace; the row has to be loaded while both exist.
    IntrusivePtr<mlMenuItem> row;
    {
        macros::Temporal scope({{"item", item.name}, {"item_cost", toStr(item.cost)}});
        xmlLoader::DirectoryBooking booking(this);
        row = xmlLoader::load_node<mlMenuItem>(kItemLayout, "menuitem");
    }
    if (!row)
    {
        eng::log("ItemShop: [%s] builds no row for [%s]", kItemLayout, item.name.c_str());
        return nullptr;
    }
    // The callbacks hold their own copy of the name, since they run long after this call and must
    // not depend on the item reference.
    const std::string name = item.name;
    row->setName(name);
    row->setScale(row->getScale() * _scale);
    // The row itself also buys when activated, so disabling its buy button does not close the way
    // into cb_buy.
    row->setCallback([this, name](eng::Ref*) { cb_buy(name); });
    auto* ext = static_cast<NodeExt*>(row.ptr());
    Language* language = Language::shared();
    shop::setText(ext->getChildByPath("conteiner/name"), language->string(name + "_name"));
    // Only the frame is replaced, so the icon keeps the place and scale from the layout. Without a
    // picture the layout's own image stays.
    if (auto* icon = dynamic_cast<eng::Sprite*>(ext->getChildByPath("conteiner/main/icon")))
        if (IntrusivePtr<eng::Sprite> picture = ImageManager::sprite("images/itemshop/" + name + ".png"))
            icon->setSpriteFrame(picture->getSpriteFrame());
    // The text node may sit in one of three places; the first one found takes the description.
    eng::Node* description = ext->getChildByPath("conteiner/info/text");
    if (!description) description = ext->getChildByPath("conteiner/info/info_text");
    if (!description) description = ext->getChildByPath("conteiner/main/text");
    shop::setText(description, language->string(name + "_desc"));
    if (auto* buy = dynamic_cast<mlMenuItem*>(ext->getChildByPath("conteiner/main/menu/buy")))
        buy->setCallback([this, name](eng::Ref*) { cb_buy(name); });
    if (auto* info = dynamic_cast<mlMenuItem*>(ext->getChildByPath("conteiner/menu_info/info")))
        info->setCallback([this, name](eng::Ref*) { cb_info(name); });
    return row;
}

void ItemShop::refreshItems()
{
    if (!_scroll) return;
    // Read once, so every row is judged against the same amount. Call this again after gold
    // changes, as cb_buy does, or the buttons keep their old state.
    const int gold = ScoreCounter::shared()->getMoney(ScoreId::gold);
    for (const shop::BonusItem& item : _items)
    {
        auto* row = dynamic_cast<NodeExt*>(_scroll->getItemByName(item.name));
        if (!row) continue;
        shop::setText(row->getChildByPath("conteiner/main/menu/buy/normal/cost"), toStr(item.cost));
        shop::setText(row->getChildByPath("conteiner/main/menu/buy/disabled/cost"), toStr(item.cost));
        // Having exactly the price is enough: 50 gold enables an item that costs 50.
        if (auto* buy = dynamic_cast<mlMenuItem*>(row->getChildByPath("conteiner/main/menu/buy")))
            buy->setEnabled(gold >= item.cost);
    }
}

int ItemShop::getCost(const std::string& name) const
{
    const shop::BonusItem* item = shop::findItem(_items, name);
    // An unknown name gives 0 as well, so 0 alone does not prove that an item is free.
    return item ? item->cost : 0;
}

bool ItemShop::cb_buy(const std::string& name)
{
    const shop::BonusItem* item = shop::findItem(_items, name);
    if (!item)
    {
        eng::log("ItemShop: [%s] is not in [%s]", name.c_str(), shop::kBonusItemsFile);
        return false;
    }
    // The window may be closed further down, by cb_close or a tutorial step, and must outlive the
    // remaining calls.
    IntrusivePtr<ItemShop> keep(this);
    if (shop::buyItem(*item))
    {
        refreshItems();
        runFly(name);
        shop::dispatchTutorial(this, "itemshop_buy");
        return true;
    }
    // When the tutorial takes this event the window closes; otherwise the player is sent to buy
    // gold.
    if (shop::dispatchTutorial(this, "itemshop_haventgold"))
        cb_close();
    else
        openGoldShop();
    shop::dispatchTutorial(this, "itemshop_buy");
    return false;
}

void ItemShop::openGoldShop()
{
    // A running map is preferred; the battle scene is tried only without one, and with neither
    // nothing opens.
    if (MapLayer* map = MapLayer::running())
    {
        map->cb_shop(nullptr, 1, 1);
        return;
    }
    if (auto* battle = dynamic_cast<GameScene*>(eng::Director::getInstance()->getRunningScene()))
        battle->openShop(nullptr, false);
}

void ItemShop::cb_info(const std::string& name)
{
    auto* row = _scroll ? dynamic_cast<NodeExt*>(_scroll->getItemByName(name)) : nullptr;
    if (!row) return;
    eng::Node* main = row->getChildByPath("conteiner/main");
    eng::Node* info = row->getChildByPath("conteiner/info");
    if (!main || !info) return;
    // The info node's visibility is the only record of which side shows, so each call swaps the
    // two. Both nodes must exist, or the row would be left with an empty side.
    const bool showInfo = !info->isVisible();
    info->setVisible(showInfo);
    main->setVisible(!showInfo);
}

void ItemShop::runFly(const std::string& name)
{
    // The flying picture is optional: without its layout the purchase simply has no animation.
    if (!eng::FileUtils::getInstance()->isFileExist(kFlyLayout)) return;
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    auto* row = _scroll ? dynamic_cast<NodeExt*>(_scroll->getItemByName(name)) : nullptr;
    eng::Node* icon = row ? row->getChildByPath("conteiner/main/icon") : nullptr;
    if (!scene || !icon) return;
    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    // The icon's position is relative to its parent, while the picture is added to the scene, so
    // it is converted to world coordinates first.
    const eng::Vec2 from = icon->getParent()->convertToWorldSpace(icon->getPosition());
    IntrusivePtr<eng::Node> fly;
    {
        // The layout reads these values while it loads, so the load stays inside the block.
        macros::Temporal scope({{"item", name},
                                {"centerx", toStr(screen.width / 2.f)},
                                {"centery", toStr(screen.height / 2.f)},
                                {"right", toStr(screen.width)},
                                {"position", pointText(from)}});
        fly = xmlLoader::load_node(kFlyLayout);
    }
    if (!fly) return;
    // Added to the scene instead of the window, so the flight goes on if the shop closes; the high
    // order draws it above nodes of lower order.
    scene->addChild(fly.ptr(), 9999);
    if (auto* ext = dynamic_cast<NodeExt*>(fly.ptr())) ext->runEvent("run");
}

void ItemShop::cb_close()
{
    // The flag is not set back here, so further close calls during the exit do nothing and the
    // animation is not started twice.
    if (_closing) return;
    _closing = true;
    IntrusivePtr<ItemShop> keep(this);
    // When runEvent returns true the exit is left to that event, and the slide below is not added.
    if (runEvent("disappearance")) return;
    // Without its own exit the window slides down and goes.
    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    // The order matters: the window moves down by a full screen height first and is removed only
    // then.
    runAction(eng::Sequence::create(eng::MoveBy::create(kMoveDuration, eng::Vec2(0.f, -screen.height)),
                                    eng::RemoveSelf::create()));
}
