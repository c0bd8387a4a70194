/*
 * Shows the towers as a scrolling list and opens a description window in which a tower's next
 * laboratory level can be bought. Laboratory2 loads its layout, finds the scroll menu named there
 * and fills it from the tower table; a tap on an item creates a TowerDescriptionLayer whose
 * upgrade button calls back into Laboratory2::upgradeTower. The purchase goes through
 * laboratory::buyLevel, and an item rereads its state when UserData's observer reports its tower.
 * The description takes its numbers from macros set before its layout is loaded, so it shows the
 * state at the moment it was opened.
 */
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <algorithm>
#include <list>

namespace
{

std::string number(int value)
{
    return std::to_string(value);
}

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

// Text for a gain, empty when the value stays equal or falls: 10 to 13 gives "+3", 10 to 10 gives
// an empty string.
std::string increase(int from, int to)
{
    return to - from >= 1 ? "+" + number(to - from) : std::string();
}

} // namespace

// ---- LaboratoryTowerItem
// ------------------------------------------------------------------------------------------

IntrusivePtr<LaboratoryTowerItem> LaboratoryTowerItem::create()
{
    auto item = make_intrusive<LaboratoryTowerItem>();
    return item->init() ? item : nullptr;
}

LaboratoryTowerItem::LaboratoryTowerItem() = default;

// The observer's callback holds a raw pointer to this item, so it has to be removed here; a later
// upgrade notice would otherwise call into a destroyed object. The object id is the key under
// which init registered it.
LaboratoryTowerItem::~LaboratoryTowerItem()
{
    UserData::shared()->observerTowerUpgraded().remove(getObjectId());
}

bool LaboratoryTowerItem::init()
{
    if (!mlMenuItem::init()) return false;
    UserData::shared()->observerTowerUpgraded().add(getObjectId(), [this](const std::string& name)
                                                    { onTowerUpgraded(name); });
    return true;
}

// The values are read again on entering the scene because the gold may have changed since the last
// time, and the observer reports upgrades, not gold. It also makes sure that the node name, set
// after loading, is known before the first fetch.
void LaboratoryTowerItem::onEnter()
{
    mlMenuItem::onEnter();
    fetch();
    runEvent("onenter");
}

// Uses the node name as the tower name and takes the paths of its parts from the item's
// parameters. A part that the layout lacks is skipped.
void LaboratoryTowerItem::fetch()
{
    const std::string& name = getName();
    const int level = laboratory::shownLevel(name);
    // At the top level this asks for a level beyond it, but the result has no effect there: the
    // upgrade mark below tests the level before the price.
    const int price =
        static_cast<int>(mlTowersInfo::shared()->getCostLab(name, static_cast<unsigned>(level + 1)));
    const int money = ScoreCounter::shared()->getMoney(ScoreId::gold);
    const ParamCollection& params = getParamCollection();
    // A locked tower has no picture of its own: levels 0 and 1 both use "levelimage1", level 3
    // uses "levelimage3".
    const std::string image = params.get("levelimage" + number(std::max(level, 1)));
    // The new sprite serves just as a source for the frame, so the icon node from the layout stays
    // where it is.
    if (auto* icon = dynamic_cast<eng::Sprite*>(getChildByPath(params.get("pathto_icon"))))
        if (!image.empty())
            if (IntrusivePtr<eng::Sprite> source = ImageManager::sprite(image))
                icon->setSpriteFrame(source->getSpriteFrame());
    if (auto* text = dynamic_cast<eng::Label*>(getChildByPath(params.get("pathto_level"))))
        text->setString(number(level));
    // The upgrade mark needs an unlocked tower, a level still to buy and enough gold. With level 2
    // of 5, a price of 300 and 250 gold it is hidden; with 300 gold it shows. A tower at level 0
    // gets the buy mark instead, whatever the gold.
    if (eng::Node* upgrade = getChildByPath(params.get("pathto_iconupgrade")))
        upgrade->setVisible(level >= 1 && level < laboratory::topLevel(name) && money >= price);
    if (eng::Node* buy = getChildByPath(params.get("pathto_iconbuy"))) buy->setVisible(level == 0);
}

void LaboratoryTowerItem::onTowerUpgraded(const std::string& name)
{
    if (name == getName()) fetch();
}

// ---- TowerDescriptionLayer
// ----------------------------------------------------------------------------------------

IntrusivePtr<TowerDescriptionLayer> TowerDescriptionLayer::create(const std::string& tower, Action upgrade,
                                                                  const std::string& layout)
{
    auto layer = make_intrusive<TowerDescriptionLayer>();
    return layer->init(tower, std::move(upgrade), layout) ? layer : nullptr;
}

bool TowerDescriptionLayer::init(const std::string& tower, Action upgrade, const std::string& layout)
{
    // With the option off, init fails before anything is loaded, create gives null and
    // showDescription opens nothing.
    if (!Config::shared()->get<bool>("lab_usepopup")) return false;
    if (!LayerExt::init()) return false;
    _tower = tower;
    _upgrade = std::move(upgrade);
    mlTowersInfo* table = mlTowersInfo::shared();
    // At the tower's top level the page shows that level reached and offers nothing more.
    const int top = laboratory::topLevel(tower);
    const int level = laboratory::shownLevel(tower);
    // At level 2 of 5 the page compares levels 2 and 3. At level 5 of 5 both sides are level 5, so
    // the gains are zero, their texts are empty and their "_vis" macros are "no".
    const int next = std::min(level + 1, top);
    const unsigned at = static_cast<unsigned>(level);
    const unsigned to = static_cast<unsigned>(next);
    const int dmg = table->get_dmg(tower, at), rng = table->get_rng(tower, at),
              rte = table->get_spd(tower, at);
    const int dmgNext = table->get_dmg(tower, to), rngNext = table->get_rng(tower, to),
              rteNext = table->get_spd(tower, to);
    const int price = static_cast<int>(table->getCostLab(tower, to));
    const bool enough = price <= ScoreCounter::shared()->getMoney(ScoreId::gold);
    // These two are set outside the temporary scope below, so they are not tied to its block.
    macros::set("tower_name_localised", Language::shared()->string(tower + "_name"));
    macros::set("tower_levelnext", number(next));
    {
        // The scope has to enclose the load, because the layout is read with these macros in
        // place. The price is given as 0 at the top level, where "upgrade_unavailabled" becomes
        // "yes".
        macros::Temporal scope({
            {"tower_name", tower},
            {"tower_level", number(level)},
            {"tower_dmg", number(dmg)},
            {"tower_rng", number(rng)},
            {"tower_rte", number(rte)},
            {"tower_dmg_inc", increase(dmg, dmgNext)},
            {"tower_rng_inc", increase(rng, rngNext)},
            {"tower_rte_inc", increase(rte, rteNext)},
            {"tower_dmg_vis", yesNo(dmgNext - dmg > 0)},
            {"tower_rng_vis", yesNo(rngNext - rng > 0)},
            {"tower_rte_vis", yesNo(rteNext - rte > 0)},
            {"tower_price", number(level < top ? price : 0)},
            {"upgrade_availabled", yesNo(level < top)},
            {"upgrade_unavailabled", yesNo(level >= top)},
            {"enough_money", yesNo(enough)},
            {"not_enough_money", yesNo(!enough)},
        });
        if (!eng::FileUtils::getInstance()->isFileExist(layout))
            eng::log("TowerDescriptionLayer: layout [%s] is missing", layout.c_str());
        NodeExt::load(layout);
    }
    setDisapparanceOnBackButton();
    return true;
}

MenuCallback TowerDescriptionLayer::get_callback_by_description(const std::string& description)
{
    if (description == "upgrade") return [this](eng::Ref*) { cb_upgrade(); };
    return LayerExt::get_callback_by_description(description);
}

void TowerDescriptionLayer::cb_upgrade()
{
    // The action can close the laboratory and disappearance can take this layer out of the scene;
    // the extra reference keeps the object alive until the method returns.
    IntrusivePtr<TowerDescriptionLayer> keep(this);
    // The action decides whether the window closes: false leaves it open, for example when the
    // shop has opened over it.
    if (_upgrade && _upgrade()) disappearance();
}

// Names the base class explicitly. A plain call to visit() would reach the override below and
// enter the blur branch again.
void TowerDescriptionLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                                         uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

void TowerDescriptionLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                                  uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}

// ---- Laboratory2
// --------------------------------------------------------------------------------------------------

IntrusivePtr<Laboratory2> Laboratory2::create()
{
    auto layer = make_intrusive<Laboratory2>();
    return layer->init() ? layer : nullptr;
}

// The layout is loaded before the items are built, since the path to the scroll menu is one of its
// parameters.
bool Laboratory2::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
        eng::log("Laboratory2: layout [%s] is missing", kLayout);
    NodeExt::load(kLayout);
    setDisapparanceOnBackButton();
    buildItems();
    return true;
}

bool Laboratory2::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // The dialog is used when both the layout and the configuration ask for it; either one can
        // switch it off. The property counts as handled in both cases.
        _useDialog = strToBool(value) && Config::shared()->get<bool>("useDialogs");
        return true;
    }
    return LayerExt::setProperty(name, value);
}

// Loads an item per tower in the order of the tower table. A missing scroll menu or item file is a
// fatal assertion, because the screen cannot work without them.
void Laboratory2::buildItems()
{
    _scroll = dynamic_cast<ScrollMenu*>(getChildByPath(getParamCollection().get("pathto_scroll")));
    ENG_ASSERT_MSG(_scroll, "scroll");
    std::list<std::string> towers;
    mlTowersInfo::shared()->fetch(towers);
    for (const std::string& name : towers)
    {
        IntrusivePtr<LaboratoryTowerItem> item;
        {
            // "towerlevel" is the level to be bought, not the one reached: a tower at level 2 is
            // loaded with 3.
            macros::Temporal scope(
                {{"towername", name}, {"towerlevel", number(laboratory::shownLevel(name) + 1)}});
            item = xmlLoader::load_node<LaboratoryTowerItem>(kItemsDirectory + name + ".xml",
                                                             "laboratorytoweritem");
        }
        ENG_ASSERT_MSG(item, "item");
        // The item looks up its level, price and observer notices by this name, so it must be set
        // before the item enters the scene and fetches.
        item->setName(name);
        // The name is captured by value because the loop variable refers to a list that ends with
        // this function.
        item->setCallback([this, name](eng::Ref*) { showDescription(name); });
        _scroll->addItem(item.ptr());
    }
    // Done once after the loop, when the number of items to lay out is final.
    _scroll->align(_scroll->getAlignedColums());
}

// Hands the purchase to the description as an action, so that window needs no knowledge of the
// laboratory. Without a description the map is not told of the click either.
void Laboratory2::showDescription(const std::string& name)
{
    IntrusivePtr<TowerDescriptionLayer> description = TowerDescriptionLayer::create(
        name, [this, name]() { return upgradeTower(name); }, kDescription);
    if (!description) return;
    if (SmartScene* scene = getSmartScene()) scene->pushLayer(description.ptr(), true);
    MapLayer::dispatchFromMap("lab_clickupgrade");
}

bool Laboratory2::upgradeTower(const std::string& name)
{
    // Tested first because buyLevel answers false both at the top level and with too little gold.
    // Past this line a refusal means that the gold is short.
    if (UserData::shared()->tower_upgradeLevel(name) >= laboratory::topLevel(name)) return true;
    if (laboratory::buyLevel(name)) return true;
    const int next = UserData::shared()->tower_upgradeLevel(name) + 1;
    if (_useDialog)
    {
        eng::log("Laboratory2: the shop dialog [%s] is not built yet",
                 next == 1 ? kDialogUnlock : kDialogUpgrade);
        return false;
    }
    MapLayer* map = MapLayer::running();
    // A true answer means the shop took over, and false is passed on so that the description stays
    // open beneath it.
    if (map && map->openShopFromLaboratory()) return false;
    // Nothing took over: the laboratory closes.
    IntrusivePtr<Laboratory2> keep(this);
    disappearance();
    return true;
}

// Draws through the base class directly, as in TowerDescriptionLayer, to stay clear of the blur
// choice made in visit.
void Laboratory2::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    LayerExt::visit(renderer, transform, flags);
}

void Laboratory2::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                        uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
