/*
 * Turns "shop:" queries into press callbacks and runs the tabbed shop window they open. At press
 * time a callback either switches the tab of a shop already in the scene, hands over to the
 * battle, or builds a new window and pushes it. Building gathers prices, gift states and the
 * connection state as macros first, because the layout is loaded with them; only then can stock
 * counts be written and a tab be opened. The layout's buttons come back through the callback
 * descriptions to purchases, gifts and videos, which change the shared score counter and user
 * data.
 */
#include "TowerDefenseBase/scenes/shop/ShopLayer2.h"

#include "TowerDefenseBase/scenes/DialogLayer.h"
#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/ParamCollection.h"
#include "ml/common.h"
#include "ml/macroses.h"
#include "platform/JavaBridge.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>

namespace
{

// Not an owning pointer. A successful init sets it, and the exit and the destructor clear it only
// while it still names that window, so an older window going away does not wipe a newer one.
ShopLayer2* g_current = nullptr;

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare cuts the range to the length of the text, so a text shorter than the prefix is
    // simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The counter a gift offer pays into; false for a name that is no gift.
bool giftCounter(const std::string& name, unsigned& counter)
{
    // The counter is written only for these four names; after a false result it keeps the caller's
    // value.
    if (name == "gift_gold")
        counter = ScoreId::gold;
    else if (name == "gift_fuel")
        counter = ScoreId::fuel;
    else if (name == "gift_gear")
        counter = ScoreId::battleMoney;
    else if (name == "gift_ticket")
        counter = ScoreId::tickets;
    else
        return false;
    return true;
}

} // namespace

// ---- Offers
// -------------------------------------------------------------------------------------------------

void ShopLayer2::Dispatcher::onCreate()
{
    load();
}

void ShopLayer2::Dispatcher::load(const std::string& file)
{
    // Cleared before reading, so a failed reload leaves no old amounts behind.
    _values.clear();
    pugi::xml_document doc;
    // Stays a null node when the read fails, and is null as well when the root has no children;
    // both cases end in the log line below.
    pugi::xml_node list;
    // A missing or broken file is logged by the reader with its line and column.
    if (eng::readXmlFile(doc, file) == eng::XmlRead::ok) list = doc.document_element().first_child();
    if (!list)
    {
        eng::log("ShopLayer2: [%s] has no list of offers; every offer is 0", file.c_str());
        return;
    }
    for (const pugi::xml_node& offer : list.children())
    {
        // Children without a name are skipped, a missing value counts as 0, and of two offers with
        // the same name the later one wins.
        const std::string name = offer.attribute("name").as_string("");
        if (name.empty()) continue;
        _values[name] = offer.attribute("value").as_int(0);
    }
}

int ShopLayer2::Dispatcher::value(const std::string& name) const
{
    auto it = _values.find(name);
    return it == _values.end() ? 0 : it->second;
}

MenuCallback ShopLayer2::dispatch_query(const std::string& query)
{
    // Layouts write "shop:" + parameters, and the parameters start with "shop:" themselves.
    const std::string text = startsWith(query, "shop:shop:") ? query.substr(5) : query;
    // By now one doubled prefix is gone: "shop:shop:2,index:1,tab:2" has become
    // "shop:2,index:1,tab:2", while a query written with a single "shop:" is kept whole. Without a
    // shop number the default 0 is refused below; index and tab default to 1.
    const ParamCollection params(text);
    const int which = strTo<int>(params.get("shop", "0"));
    const int index = strTo<int>(params.get("index", "1"));
    const int tab = strTo<int>(params.get("tab", "1"));
    if (which != 2)
    {
        eng::log("ShopLayer2: the query [%s] names shop %d; only shop 2 is known", query.c_str(), which);
        return MenuCallback();
    }
    // Only the two numbers are captured. The scene is looked up when the button is pressed, since
    // another one may be running by then.
    return [index, tab](eng::Ref* sender)
    {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        if (!scene) return;
        // Relies on the name init gives to the window. An open window keeps its layout: the index
        // of the query is ignored and just the tab changes.
        if (auto* open = dynamic_cast<ShopLayer2*>(scene->getChildByName("shop")))
        {
            open->openTab(tab);
            return;
        }
        // The battle is not told the index or the tab itself, only whether the tab is other than
        // 3: tabs 1 and 2 pass true, tab 3 passes false.
        if (auto* battle = dynamic_cast<GameScene*>(scene))
        {
            battle->openShop2(sender, tab != 3);
            return;
        }
        IntrusivePtr<ShopLayer2> window = create(index, tab);
        // The tutorial hears of the shop only after the window was really shown; a missing layout
        // or a failed push ends here.
        if (!window || !shop::pushOnRunningScene(window.ptr())) return;
        servicesOf(scene).dispatchTutorial(index == 1 ? "map_openshop" : "level_openshop");
    };
}

// ---- The window
// ---------------------------------------------------------------------------------------------

IntrusivePtr<ShopLayer2> ShopLayer2::create(int index, int tab)
{
    auto layer = make_intrusive<ShopLayer2>();
    return layer->init(index, tab) ? layer : nullptr;
}

ShopLayer2* ShopLayer2::current()
{
    return g_current;
}

ShopLayer2::ShopLayer2() = default;

ShopLayer2::~ShopLayer2()
{
    // Covers a window that was initialised but never entered, for example when pushing it failed:
    // no exit runs for it, yet init had already registered it.
    if (g_current == this) g_current = nullptr;
}

bool ShopLayer2::init(int index, int tab)
{
    if (!LayerExt::init()) return false;
    // Index 1 gives "ini/shop2/layer1.xml". The check comes before the window registers itself, so
    // a failed init leaves the current window as it was.
    const std::string layout = kLayoutPrefix + toStr(index) + ".xml";
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("ShopLayer2: layout [%s] is missing; no shop window", layout.c_str());
        return false;
    }
    _index = index;
    _items = shop::readBonusItems();
    initBlockLayer(kBlockImage);
    setDisapparanceOnBackButton();
    setName("shop");

    std::vector<std::pair<std::string, std::string>> values;
    for (const shop::BonusItem& item : _items)
        values.emplace_back(item.name + "_cost", toStr(item.cost));
    // At most one gift reads "yes", the one whose name is stored. With nothing stored all four
    // read "no" and "gift_none" reads "yes"; a stored name outside the four leaves all five at
    // "no".
    const std::string pending = UserData::shared()->get<std::string>(UserDataKey::shopGift, "");
    for (const char* name : {"gift_gold", "gift_fuel", "gift_gear", "gift_ticket"})
        values.emplace_back(std::string(name) + "_actived", pending == name ? "yes" : "no");
    const bool online = requestInternetConnectionStatus();
    values.emplace_back("internet_enabled", online ? "yes" : "no");
    values.emplace_back("internet_disabled", online ? "no" : "yes");
    values.emplace_back("gift_none", pending.empty() ? "yes" : "no");
    for (const char* name : {"gift_gold", "gift_fuel", "gift_gear", "gift_ticket", "free_fuel"})
        values.emplace_back(std::string(name) + "_value", toStr(Dispatcher::shared()->value(name)));
    {
        // The inner block ends the life of this object right after the load, before the counts are
        // written and the tab event runs.
        macros::Temporal scope(values);
        NodeExt::load(layout);
    }
    g_current = this;
    // Needs the loaded layout, as it searches the tab nodes for items; the same holds for the
    // event openTab runs.
    setBonusesCount();
    openTab(tab);
    return true;
}

void ShopLayer2::onEnter()
{
    LayerExt::onEnter();
    // The bar is attached to the running scene and not to this window, so the exit has to remove
    // it explicitly. The check prevents a second bar, and the exit resets the pointer so that
    // entering again makes a new one.
    if (!_scoreLayer) _scoreLayer = ScoreLayer::addToScene(eng::Director::getInstance()->getRunningScene());
}

void ShopLayer2::onExit()
{
    if (_scoreLayer)
    {
        _scoreLayer->removeFromParent();
        _scoreLayer = nullptr;
    }
    if (g_current == this) g_current = nullptr;
    LayerExt::onExit();
}

bool ShopLayer2::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog" || name == "useDialog")
    {
        _useDialog = strToBool(value);
        return true;
    }
    return LayerExt::setProperty(name, value);
}

MenuCallback ShopLayer2::get_callback_by_description(const std::string& description)
{
    // The callbacks hold a plain pointer to this window, so they must not be called after it is
    // gone. The name is copied out because the description is only borrowed.
    if (startsWith(description, "item:"))
    {
        const std::string name = description.substr(5);
        return [this, name](eng::Ref*) { purchaseItem(name); };
    }
    if (startsWith(description, "gift:"))
    {
        const std::string name = description.substr(5);
        return [this, name](eng::Ref*) { gift(name); };
    }
    if (startsWith(description, "video:"))
    {
        const std::string name = description.substr(6);
        return [this, name](eng::Ref*) { video(name, this); };
    }
    if (startsWith(description, "tab"))
    {
        const int tab = strTo<int>(description.substr(3));
        // "tab2" opens tab 2, while a number below 1, as in "tab0", falls through to the base
        // class.
        if (tab > 0) return [this, tab](eng::Ref*) { openTab(tab); };
    }
    return LayerExt::get_callback_by_description(description);
}

void ShopLayer2::openTab(int tab)
{
    // Stored without checking that such a tab exists. The switch itself is left to the layout's
    // event, "showtab2" for tab 2.
    _tab = tab;
    runEvent("showtab" + toStr(tab));
}

bool ShopLayer2::purchaseItem(const std::string& name)
{
    const shop::BonusItem* item = shop::findItem(_items, name);
    if (!item)
    {
        eng::log("ShopLayer2: [%s] is not in [%s]", name.c_str(), shop::kBonusItemsFile);
        return false;
    }
    // The events and dialogs started below may take the window out of its scene; this reference
    // keeps it alive until the method returns.
    IntrusivePtr<ShopLayer2> keep(this);
    if (shop::buyItem(*item))
    {
        // buyItem has already raised the stock, so reading the counts again shows the new number
        // before the purchase event plays.
        setBonusesCount();
        runEvent("bonusitem_purchased_" + name);
        ParamCollection event;
        event.set("event", "BonusitemPurchase");
        event.set("item", name);
        flurry::logEvent(event);
        return true;
    }
    // The dialog needs both the layout's property and the global setting; otherwise the window
    // moves to tab 1. The result is false either way.
    if (_useDialog && Config::shared()->get<bool>("useDialogs"))
        DialogLayer::createAndRun(kGoldDialog, [](bool) {});
    else
        openTab(1);
    return false;
}

void ShopLayer2::gift(const std::string& name)
{
    IntrusivePtr<ShopLayer2> keep(this);
    unsigned counter = 0;
    if (giftCounter(name, counter))
    {
        ScoreCounter::shared()->addMoney(counter, Dispatcher::shared()->value(name), true);
        // Cleared before the save, so the stored data no longer names a pending gift after a
        // restart.
        UserData::shared()->write<std::string>(UserDataKey::shopGift, "");
        UserData::shared()->save();
        macros::set(name + "_actived", "no");
        shop::dispatchTutorial(this, "shop_getgift");
    }
    else
        eng::log("ShopLayer2: [%s] is no gift; nothing is credited", name.c_str());
    disappearance();
}

int ShopLayer2::creditFreeFuel()
{
    int amount = Dispatcher::shared()->value("free_fuel");
    if (amount == 0) amount = kDefaultFreeFuel;
    ScoreCounter* scores = ScoreCounter::shared();
    const int have = scores->getMoney(ScoreId::fuel);
    // Cuts the credit to the room left under the cap. With an offer of 10, a cap of 50 and 45 in
    // stock, 5 is credited; with 55 in stock the room is -5 and the outer max makes it 0, which
    // leads to the message instead.
    amount = std::max(0, std::min(amount, ScoreByTime::shared()->max_fuel() - have));
    if (amount > 0)
    {
        scores->addMoney(ScoreId::fuel, amount, true);
        UserData::shared()->save();
    }
    else
    {
        const std::string text = Language::shared()->string("fuel_not_incremented");
        // A text equal to its own key is treated as having no translation, and no box is shown.
        if (!text.empty() && text != "fuel_not_incremented") eng::messageBox(text, "");
    }
    return amount;
}

void ShopLayer2::video(const std::string& name, LayerExt* layer)
{
    (void)name;
    // The callback shares ownership of the layer, so the block can be lifted even if the layer was
    // closed meanwhile. It does not use this window, as the crediting method is static. The block
    // is popped whether or not a reward was earned, and a null layer just goes unblocked.
    IntrusivePtr<LayerExt> blocked(layer);
    if (blocked) blocked->pushBlockLayer(true, kVideoWait);
    servicesOf(this).showRewardedVideo(
        [blocked](bool rewarded)
        {
            if (blocked) blocked->popBlockLayer();
            if (rewarded) creditFreeFuel();
        });
}

void ShopLayer2::setBonusesCount()
{
    UserData* user = UserData::shared();
    // Tabs must be numbered from 1 without gaps: the first missing number ends the loop, so with
    // "tab1", "tab2" and "tab4" the last is never updated.
    for (int t = 1;; ++t)
    {
        eng::Node* tab = getChildByPath("tab" + toStr(t));
        if (!tab) break;
        for (eng::Node* child : tab->getChildren())
        {
            auto* item = dynamic_cast<mlMenuItem*>(child);
            if (!item) continue;
            const shop::BonusItem* bonus = shop::findItem(_items, item->getName());
            if (!bonus) continue;
            // The path is relative to the item, and items without it show no count. A stock of 3
            // is written as "x3".
            const std::string path = item->getParamCollection().get("pathto_count");
            if (path.empty()) continue;
            shop::setText(item->getChildByPath(path), "x" + toStr(user->bonusitem_count(bonus->slot)));
        }
        // Menus hold their items one level down.
        for (eng::Node* menu : tab->getChildren())
            for (eng::Node* child : menu->getChildren())
            {
                auto* item = dynamic_cast<mlMenuItem*>(child);
                if (!item) continue;
                const shop::BonusItem* bonus = shop::findItem(_items, item->getName());
                if (!bonus) continue;
                const std::string path = item->getParamCollection().get("pathto_count");
                if (!path.empty())
                    shop::setText(item->getChildByPath(path),
                                  "x" + toStr(user->bonusitem_count(bonus->slot)));
            }
    }
}

int ShopLayer2::getBonusCount(const std::string& name) const
{
    const shop::BonusItem* item = shop::findItem(_items, name);
    return item ? UserData::shared()->bonusitem_count(item->slot) : 0;
}

void ShopLayer2::checkGifts()
{
    const std::string pending = UserData::shared()->get<std::string>(UserDataKey::shopGift, "");
    // Sets the macro only; this window's nodes are not touched here.
    if (!pending.empty()) macros::set(pending + "_actived", "yes");
}

void ShopLayer2::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    // Calls the base class directly: going through this class's own visit would take the blur
    // branch again while blur is in use.
    LayerExt::visit(renderer, transform, flags);
}

void ShopLayer2::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                       uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
