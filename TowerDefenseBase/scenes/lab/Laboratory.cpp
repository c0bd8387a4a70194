/*
 * Lists the towers, one row each, and lets the player upgrade them, buy them and choose which are
 * playable. init loads the layout and builds a row for every tower in mlTowersInfo;
 * get_callback_by_description then turns layout strings into calls of the cb_ methods. Tower state
 * is kept outside the layer, so after a change the set and show methods read it again and rewrite
 * the row's nodes. An upgrade takes two steps: cb_upgrade previews the next level, then cb_confirm
 * buys it or cb_cancel restores the row. _mode decides which menu the rows offer.
 */
#include "TowerDefenseBase/scenes/lab/Laboratory.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/lab/Laboratory2.h"
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"
#include "TowerDefenseBase/scenes/map/MapLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/ScrollMenu.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <list>

namespace
{

// Opacity out of 255, about a quarter, for the rows that are not selected.
constexpr uint8_t kDimmed = 64;

std::string number(int value)
{
    return std::to_string(value);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length test is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

void show(eng::Node* node, bool visible)
{
    // Null is accepted, so a row layout may omit parts without each caller testing for them.
    if (node) node->setVisible(visible);
}

void setText(eng::Node* node, const std::string& text)
{
    // A missing node and a node that is not a label are both skipped, since the cast gives null
    // for either.
    if (auto* label = dynamic_cast<eng::Label*>(node)) label->setString(text);
}

// A level stored above the tower's top counts as the top.
int labLevel(const std::string& name)
{
    return laboratory::shownLevel(name);
}

} // namespace

IntrusivePtr<Laboratory> Laboratory::create()
{
    auto layer = make_intrusive<Laboratory>();
    return layer->init() ? layer : nullptr;
}

bool Laboratory::init()
{
    if (!LayerExt::init()) return false;
    const std::string layout = std::string(kDirectory) + "/" + kLayout;
    // A missing layout is only logged here; building carries on.
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
        eng::log("Laboratory: layout [%s] is missing", layout.c_str());
    NodeExt::load(kDirectory, kLayout);
    _imagesPath = getParamCollection().get("laboratory_images_path");
    // Applies only when the layout gives no position of its own. A background 1000 wide on a view
    // of 1250 gets a scale of 1.25; a wider one is left alone. Only the width is stretched, and
    // the layer is then centred horizontally.
    if (!getParamCollection().isExist("position"))
        if (eng::Node* bg = getChildByPath("bg"))
        {
            const float width = bg->getContentSize().width;
            const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
            if (width > 0.f && width < visible.width) _bgScale = visible.width / width;
            bg->setScaleX(bg->getScaleX() * _bgScale);
            setPositionX((visible.width - getContentSize().width) / 2.f);
        }
    // The scroll menu is optional. Without it the rows become direct children of the layer, which
    // is why the row lookups below test _menu.
    _menu = dynamic_cast<ScrollMenu*>(getChildByPath("container"));
    _holder = _menu ? static_cast<eng::Node*>(_menu) : static_cast<eng::Node*>(this);
    std::list<std::string> towers;
    mlTowersInfo::shared()->fetch(towers);
    for (const std::string& name : towers)
        buildItem(name);
    // Aligned once, after every row has been added.
    if (_menu) _menu->align(_menu->getAlignedColums());
    // Has to follow the rows, because it can switch to the "select" mode and that rewrites each
    // existing row.
    updatePlayableCount();
    setDisapparanceOnBackButton();
    return true;
}

void Laboratory::onEnter()
{
    // Read before the base call, which may change the flag. The entrance plays on the first entry
    // only, not when the layer is entered again.
    const bool first = _firstEnter;
    LayerExt::onEnter();
    if (first) fadeenter();
}

void Laboratory::buildItem(const std::string& name)
{
    IntrusivePtr<eng::Node> row;
    {
        // The inner block limits the macro and the directory booking to this one load, so the next
        // row starts with its own tower name.
        macros::Temporal scope({{"tower_name", name}});
        xmlLoader::DirectoryBooking booking(this);
        row = xmlLoader::load_node(kItem);
    }
    if (!row)
    {
        eng::log("Laboratory: [%s] builds no row for [%s]", kItem, name.c_str());
        return;
    }
    // The name is the key by which item finds the row. It has to be set, and the row added, before
    // refresh looks up its parts.
    row->setName(name);
    if (_menu)
        _menu->addItem(row.ptr());
    else
        addChild(row.ptr());
    refresh(name);
}

eng::Node* Laboratory::item(const std::string& name)
{
    eng::Node* row = _menu ? _menu->getItemByName(name) : getChildByName(name);
    // Callers must pass the name of a tower whose row was built.
    ENG_ASSERT_MSG(row, "item");
    return row;
}

eng::Node* Laboratory::part(const std::string& name, const std::string& path)
{
    // Every path is relative to the row's main node: "menu" becomes "conteiner/main/menu". The
    // spelling has to match the node name in the layout.
    return getNodeByPath(item(name), "conteiner/main/" + path);
}

void Laboratory::refresh(const std::string& name)
{
    // Resets all rows before this one is rewritten from stored values. During init the later rows
    // do not exist yet, and the reset skips them.
    normalStateForAllItemExcept("");
    setIndicator(name, false);
    setCost(name);
    setParam(name, false);
    setIcon(name, false);
    setPlayable(name);
    // A price below 1 means the tower is not sold, so the purchase menu is hidden just as it is
    // after buying.
    const bool forSale = mlTowersInfo::shared()->get_coin_price(name) >= 1;
    const bool bought = mlTowersInfo::shared()->get_purchased(name);
    show(part(name, "menu_purchase"), forSale && !bought);
    if (forSale && !bought)
        setText(part(name, "menu_purchase/coin"), number(mlTowersInfo::shared()->get_coin_price(name)));
    if (eng::Node* menu = part(name, "menu")) menu->setVisible(labLevel(name) < laboratory::topLevel(name));
}

void Laboratory::setIndicator(const std::string& name, bool next)
{
    // The preview adds one level but stops at the top. At level 2 of 5 with next set, marks 1 to 3
    // light up and the text reads "3/5".
    const int level = std::min(labLevel(name) + (next ? 1 : 0), laboratory::topLevel(name));
    eng::Node* indicator = part(name, "indicator");
    if (!indicator) return;
    for (int k = 1; k <= laboratory::kMaxLevel; ++k)
        show(indicator->getChildByName(number(k)), k <= level);
    setText(indicator->getChildByName("text"), number(level) + "/" + number(laboratory::topLevel(name)));
}

void Laboratory::setCost(const std::string& name)
{
    // One value goes to both the upgrade and the confirm menu, so the two cannot show different
    // prices.
    const std::string price = number(laboratory::nextPrice(name));
    setText(part(name, "menu/upgrade/normal/cost"), price);
    setText(part(name, "menu_confirm/cost"), price);
}

void Laboratory::setParam(const std::string& name, bool next)
{
    mlTowersInfo* table = mlTowersInfo::shared();
    // Same rule as in setIndicator: a preview at the top level shows the current figures.
    const unsigned level =
        static_cast<unsigned>(std::min(labLevel(name) + (next ? 1 : 0), laboratory::topLevel(name)));
    Language* texts = Language::shared();
    setText(part(name, "params/attack"),
            texts->string("laboratory_tower_attack") + " " + number(table->get_dmg(name, level)));
    setText(part(name, "params/range"),
            texts->string("laboratory_tower_range") + " " + number(table->get_rng(name, level)));
    setText(part(name, "params/speed"),
            texts->string("laboratory_tower_speed") + " " + number(table->get_spd(name, level)));
}

void Laboratory::setIcon(const std::string& name, bool next)
{
    // Level 0 counts as locked. The lock is hidden during a preview, when "icon2" is shown
    // instead.
    const bool locked = labLevel(name) == 0;
    show(part(name, "icon_locked"), locked && !next);
    show(part(name, "icon2"), next);
    if (auto* icon = dynamic_cast<eng::Sprite*>(part(name, "icon")))
    {
        const std::string image = _imagesPath + "icons/" + name + ".png";
        // The picture may be a file of its own or a frame already known to the image manager. If
        // it is neither, the icon from the layout stays.
        if (eng::FileUtils::getInstance()->isFileExist(image) || ImageManager::shared()->spriteFrame(image))
            icon->setSpriteFrame(ImageManager::sprite(image)->getSpriteFrame());
    }
}

void Laboratory::setPlayable(const std::string& name)
{
    const bool playable = mlTowersInfo::shared()->get_playable(name, true);
    // The two buttons are shown as opposites, so the row offers only the change that is possible
    // now.
    show(part(name, "playable"), playable);
    show(part(name, "menu_playable/turn_on"), !playable);
    show(part(name, "menu_playable/turn_off"), playable);
}

void Laboratory::updatePlayableCount()
{
    mlTowersInfo* table = mlTowersInfo::shared();
    const unsigned count = table->get_playable_count();
    const unsigned max = table->get_playable_count_max();
    setText(getChildByPath("menu_select/playable_count_text"),
            number(static_cast<int>(count)) + "/" + number(static_cast<int>(max)));
    // Until exactly the maximum number is chosen, menus directly under the layer are disabled. The
    // scroll menu is left out of this, since the player needs its rows to change the choice.
    const bool full = count == max;
    for (eng::Node* child : getChildren())
        if (auto* menu = dynamic_cast<eng::Menu*>(child))
            if (menu != static_cast<eng::Node*>(_menu)) menu->setEnabled(full);
    // Forces the choice while the count is off. Reaching the maximum does not switch the mode
    // back. cb_mode does not call this method, so there is no loop.
    if (!full && _mode != "select") cb_mode("select");
}

void Laboratory::selectTower(const std::string& name)
{
    std::list<std::string> towers;
    mlTowersInfo::shared()->fetch(towers);
    for (const std::string& tower : towers)
    {
        eng::Node* row = item(tower);
        // Lets the row's opacity reach its children; otherwise the row's contents would not dim
        // with it.
        row->setCascadeOpacityEnabled(true);
        // An empty name selects nothing and brings every row back to full opacity.
        row->setOpacity(name.empty() || tower == name ? 255 : kDimmed);
    }
    normalStateForAllItemExcept(name);
}

void Laboratory::normalStateForAllItemExcept(const std::string& name)
{
    std::list<std::string> towers;
    mlTowersInfo::shared()->fetch(towers);
    for (const std::string& tower : towers)
    {
        // An empty name matches no tower, so passing "" resets every row.
        if (tower == name) continue;
        // Looked up directly rather than through item, whose assertion would fire for a tower
        // without a row.
        if (!(_menu ? _menu->getItemByName(tower) : getChildByName(tower))) continue;
        // In "select" mode a row offers the playable switch, otherwise the upgrade menu if a level
        // is left. Confirm and info boxes are closed in both.
        const bool select = _mode == "select";
        show(part(tower, "menu"), !select && labLevel(tower) < laboratory::topLevel(tower));
        show(part(tower, "menu_confirm"), false);
        show(part(tower, "menu_playable"), select);
        show(part(tower, "menu_info"), false);
    }
}

void Laboratory::showConfirmMenu(const std::string& name, bool visible)
{
    // Upgrade and confirm menus replace each other. At the top level hiding the confirm menu does
    // not bring the upgrade menu back.
    show(part(name, "menu"), !visible && labLevel(name) < laboratory::topLevel(name));
    show(part(name, "menu_confirm"), visible);
}

void Laboratory::switchInfoBox(const std::string& name, bool visible)
{
    eng::Node* box = part(name, "menu_info");
    show(box, visible);
    if (!box) return;
    // Holding exactly the price counts as enough. The message is chosen on each call, so it
    // follows the current gold.
    const bool enough = ScoreCounter::shared()->getMoney(ScoreId::gold) >= laboratory::nextPrice(name);
    show(box->getChildByName("info"), enough);
    show(box->getChildByName("info_no_money"), !enough);
}

void Laboratory::cb_mode(const std::string& mode)
{
    // Stored first, because the reset below reads it.
    _mode = mode;
    normalStateForAllItemExcept("");
}

void Laboratory::cb_playable(const std::string& name, bool value)
{
    // The table changes first, since the two calls after it read from it.
    mlTowersInfo::shared()->set_playable(name, value);
    setPlayable(name);
    updatePlayableCount();
}

void Laboratory::cb_purchase(const std::string& name)
{
    const int price = mlTowersInfo::shared()->get_coin_price(name);
    // Keeps a tower that is not for sale or already bought from being charged, even if the
    // callback still arrives.
    if (price < 1 || mlTowersInfo::shared()->get_purchased(name)) return;
    ScoreCounter* scores = ScoreCounter::shared();
    if (scores->getMoney(ScoreId::gold) < price)
    {
        // Too little gold leads to the shop and leaves the tower unbought; the player has to press
        // again afterwards.
        if (MapLayer* map = MapLayer::running()) map->openShopFromLaboratory();
        return;
    }
    scores->subMoney(ScoreId::gold, price, true, "laboratory");
    mlTowersInfo::shared()->set_purchased(name);
    // Saved after both the payment and the purchase mark, so that the two are stored together.
    UserData::shared()->save();
    refresh(name);
}

void Laboratory::cb_select(const std::string& name)
{
    selectTower(name);
}

void Laboratory::cb_upgrade(const std::string& name)
{
    if (labLevel(name) >= laboratory::topLevel(name)) return;
    // The row is selected before the preview is drawn: the others dim and close their menus, then
    // this row shows the next level. Nothing is paid yet.
    selectTower(name);
    showConfirmMenu(name, true);
    setParam(name, true);
    setIcon(name, true);
    setIndicator(name, true);
    MapLayer::dispatchFromMap("lab_clickupgrade");
}

bool Laboratory::upgradeTower(const std::string& name)
{
    // The row is redrawn only after a successful purchase; a refusal leaves it as it was.
    if (!laboratory::buyLevel(name)) return false;
    refresh(name);
    return true;
}

void Laboratory::cb_confirm(const std::string& name)
{
    // Three outcomes: the level is bought, the shop opens and the confirm menu stays up, or, with
    // no map running or no shop opened, the upgrade is cancelled. In each case the figures and
    // icon return to the stored level and the map event is sent.
    if (laboratory::canBuy(name))
    {
        selectTower("");
        showConfirmMenu(name, false);
        upgradeTower(name);
        normalStateForAllItemExcept("");
    }
    else if (MapLayer* map = MapLayer::running(); !(map && map->openShopFromLaboratory()))
        cb_cancel(name);
    setParam(name, false);
    setIcon(name, false);
    MapLayer::dispatchFromMap("lab_clickconfirm");
}

bool Laboratory::cb_confirmAndCloseDescription(const std::string& name)
{
    cb_confirm(name);
    // True is returned whether or not a level was bought.
    return true;
}

void Laboratory::cb_cancel(const std::string& name)
{
    // Takes back everything cb_upgrade put on show: dimming, confirm menu, indicator, figures and
    // icon.
    selectTower("");
    showConfirmMenu(name, false);
    normalStateForAllItemExcept("");
    setIndicator(name, false);
    setParam(name, false);
    setIcon(name, false);
}

void Laboratory::cb_info(const std::string& name)
{
    // The callback holds a plain pointer to this layer, so the laboratory has to outlive the
    // description.
    IntrusivePtr<TowerDescriptionLayer> description = TowerDescriptionLayer::create(
        name, [this, name]() { return cb_confirmAndCloseDescription(name); }, kDescription);
    if (description)
    {
        if (SmartScene* scene = getSmartScene()) scene->pushLayer(description.ptr(), true);
        return;
    }
    // Used when no description layer can be built. Selecting leaves this row's own box untouched,
    // so the test below sees its state from before the press and a second press closes it.
    selectTower(name);
    eng::Node* box = part(name, "menu_info");
    switchInfoBox(name, !(box && box->isVisible()));
}

void Laboratory::cb_close()
{
    if (_closing) return;
    _closing = true;
    fadeexit();
    IntrusivePtr<Laboratory> self(this);
    // The wait equals the slide's duration, so the layer is removed when the slide ends. The
    // captured reference keeps it alive until then.
    runAction(eng::Sequence::create(eng::DelayTime::create(kFadeDuration),
                                    eng::CallFunc::create([self]() { self->removeFromParent(); })));
}

void Laboratory::fadeenter()
{
    // The built-in slide is used only when the layout has no such event. It starts one screen
    // height lower: with a height of 640, a layer meant for y = 0 starts at -640.
    if (!runEvent("appearance"))
    {
        const float height = eng::Director::getInstance()->getVisibleSize().height;
        const eng::Vec2 to = getPosition();
        setPosition(to.x, to.y - height);
        runAction(eng::EaseBackOut::create(eng::MoveTo::create(kFadeDuration, to)));
    }
    AudioEngine::shared()->playEffect(kSoundShopShow);
}

void Laboratory::fadeexit()
{
    if (!runEvent("disappearance"))
    {
        const float height = eng::Director::getInstance()->getVisibleSize().height;
        // Mirrors the entrance, moving down by one screen height from wherever the layer is.
        runAction(eng::EaseBackIn::create(eng::MoveBy::create(kFadeDuration, eng::Vec2(0.f, -height))));
    }
    AudioEngine::shared()->playEffect(kSoundShopHide);
}

MenuCallback Laboratory::get_callback_by_description(const std::string& description)
{
    if (description == "close" || description == "disappearance") return [this](eng::Ref*) { cb_close(); };
    if (startsWith(description, "mode:"))
    {
        const std::string mode = description.substr(5);
        return [this, mode](eng::Ref*) { cb_mode(mode); };
    }
    if (startsWith(description, "playable:"))
    {
        const std::string rest = description.substr(9);
        // "playable:archer:yes" gives the name "archer" and true; any ending other than "yes"
        // gives false. Searching from the right allows a colon inside the name. With no colon the
        // whole rest is the name and the value is false.
        const size_t colon = rest.rfind(':');
        const std::string name = rest.substr(0, colon);
        const bool value = colon != std::string::npos && rest.substr(colon + 1) == "yes";
        return [this, name, value](eng::Ref*) { cb_playable(name, value); };
    }
    struct Named
    {
        const char* prefix;
        void (Laboratory::*call)(const std::string&);
    };
    // To add a command of the form "prefix:name", add a line here; the text after the prefix is
    // passed as the tower name. Strings that match nothing go to the base class.
    static const Named named[] = {
        {"purchase:", &Laboratory::cb_purchase}, {"select:", &Laboratory::cb_select},
        {"info:", &Laboratory::cb_info},         {"upgrade:", &Laboratory::cb_upgrade},
        {"confirm:", &Laboratory::cb_confirm},   {"cancel:", &Laboratory::cb_cancel},
    };
    for (const Named& n : named)
        if (startsWith(description, n.prefix))
        {
            const std::string name = description.substr(std::string(n.prefix).size());
            auto call = n.call;
            return [this, name, call](eng::Ref*)
            {
                // Holds the layer until the handler returns, even if the handler leads to its
                // removal.
                IntrusivePtr<Laboratory> keep(this);
                (this->*call)(name);
            };
        }
    return LayerExt::get_callback_by_description(description);
}

void Laboratory::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    // Calls the base visit directly, so the content can be drawn without going through the blur
    // test in visit again.
    LayerExt::visit(renderer, transform, flags);
}

void Laboratory::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                       uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        LayerExt::visit(renderer, parentTransform, parentFlags);
}
