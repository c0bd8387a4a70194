/*
 * Runs the battle's box of bonus items as a state machine: close, open, and wait, where a chosen
 * item waits for a touch on the map. Layout callbacks and touches push events, and process()
 * carries them out, either at once or in the next update. A touch beside the items in the wait
 * state has the board create the unit, and one piece of stock is then taken from UserData. The
 * stock shown on the items follows UserData through an observer, and holding an item pressed
 * brings up its description after a delay.
 */
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/Language.h"
#include "ml/MenuItem.h"
#include "ml/Scroller.h"
#include "ml/SmartScene.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/Touch.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <cstdlib>

IntrusivePtr<BoxMenu> BoxMenu::create(GameLayer* layer, const std::string& layout)
{
    auto menu = make_intrusive<BoxMenu>();
    return menu->init(layer, layout) ? menu : nullptr;
}

BoxMenu::BoxMenu() = default;
BoxMenu::~BoxMenu()
{
    // The observer added in init captures a bare this, while UserData is shared and lives on.
    // Without this removal a later stock change would call into a destroyed box.
    UserData::shared()->observerBonusItemChanged().remove(getObjectId());
}

void BoxMenu::buildMachine()
{
    add_state(state_close).set_string_name("close");
    add_state(state_open).set_string_name("open");
    add_state(state_wait).set_string_name("wait");
    add_event(event_open).set_string_name("open");
    add_event(event_close).set_string_name("close");
    add_event(event_select).set_string_name("select");
    add_event(event_back).set_string_name("back");

    state(state_close).add_onActivateCallBack(FiniteState::CallBack(this, &BoxMenu::onEnterClose));
    state(state_close).add_onDeactivateCallBack(FiniteState::CallBack(this, &BoxMenu::onLeaveClose));
    state(state_open).add_onActivateCallBack(FiniteState::CallBack(this, &BoxMenu::onEnterOpen));
    state(state_wait).add_onActivateCallBack(FiniteState::CallBack(this, &BoxMenu::onEnterWait));

    // The wait state has no transition for select, so going from one chosen item to another takes
    // back first and then select, as onItem does. Close works from both open and wait.
    state(state_close).add_transition(event_open, state_open);
    state(state_open).add_transition(event_close, state_close);
    state(state_open).add_transition(event_select, state_wait);
    state(state_wait).add_transition(event_close, state_close);
    state(state_wait).add_transition(event_back, state_open);
    start(state_close);
}

bool BoxMenu::init(GameLayer* layer, const std::string& layout)
{
    if (!eng::Menu::init()) return false;
    _layer = layer;
    // The machine must stand before openonstart pushes its event further down, and before the
    // first update calls process().
    buildMachine();

    if (eng::FileUtils::getInstance()->isFileExist(layout))
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, layout);
    }
    else
        eng::log("BoxMenu: layout [%s] not found; the box has no items", layout.c_str());
    readItemNames();

    // Items are looked up by name from item1 upwards and the search ends at the first gap: with
    // item1, item2 and item4 in the layout, item4 gets no description handlers. displayCountItems
    // stops in the same way.
    for (int i = 1; i <= kMaxItems; ++i)
    {
        auto* item = dynamic_cast<mlMenuItem*>(getChildByName("item" + toStr(i)));
        if (!item) break;
        item->observerSelected.add(getObjectId(), [this, i]() { startDescription(i); });
        item->observerUnselected.add(getObjectId(), [this, i]() { stopDescription(i); });
    }
    scheduleUpdate();
    displayCountItems();
    // Stock bought or given while the box is covered by a shop or a gift window shows at once.
    UserData::shared()->observerBonusItemChanged().add(getObjectId(), [this](int) { displayCountItems(); });
    // These parameters are read after the layout is loaded, because the layout is what can set
    // them. The open event comes last, so the box opens with its items, counts and flags ready.
    ParamCollection& params = getParamCollection();
    _alwaysOpen = strToBool(params.get("alwaysopen", "false"));
    _autoClose = strToBool(params.get("autoclose", "false"));
    if (strToBool(params.get("openonstart", "false")))
    {
        push_event(event_open);
        process();
    }
    return true;
}

void BoxMenu::readItemNames()
{
    // All slots exist as empty names from the start, so a missing or unreadable file leaves items
    // without names rather than a short list.
    _itemNames.assign(kMaxItems, std::string());
    auto* files = eng::FileUtils::getInstance();
    if (!files->isFileExist(kItemsFile))
    {
        eng::log("BoxMenu: [%s] not found; the box items have no names", kItemsFile);
        return;
    }
    pugi::xml_document doc;
    if (eng::readXmlFile(doc, kItemsFile) != eng::XmlRead::ok)
    {
        eng::log("BoxMenu: [%s] cannot be read", kItemsFile);
        return;
    }
    for (const auto& child : doc.document_element().children())
    {
        if (child.type() != pugi::node_element) continue;
        // Slots count from 1: default="3" names item3 and is stored at index 2. A missing
        // attribute reads as 0 and is skipped below; when two elements share a slot, the later one
        // wins.
        const int slot = child.attribute("default").as_int(0);
        // The box holds items 1 to 10 only.
        if (slot < 1 || slot > kMaxItems)
        {
            eng::log("BoxMenu: [%s]: item [%s] has the slot %d outside 1..%d; skipped", kItemsFile,
                     child.name(), slot, kMaxItems);
            continue;
        }
        _itemNames[static_cast<size_t>(slot - 1)] = child.name();
    }
}

std::string BoxMenu::getItemName(int index) const
{
    // Index 0 stands for no selection and gives an empty name, which createItem treats as nothing
    // to place.
    if (index < 1 || index > static_cast<int>(_itemNames.size())) return std::string();
    return _itemNames[static_cast<size_t>(index - 1)];
}

FiniteState::Tag BoxMenu::getState() const
{
    const FiniteState::State* current = current_state();
    return current ? current->get_name() : FiniteState::kNone;
}

void BoxMenu::onEnter()
{
    eng::Menu::onEnter();
    displayCountItems();
}

// ---- Machine callbacks
// --------------------------------------------------------------------------------------

void BoxMenu::onEnterClose()
{
    runEvent("close");
    dispatchTutorial("boxmenu_did_close");
}

void BoxMenu::onLeaveClose()
{
    // Tied to leaving close rather than entering open, so the opening event and its tutorial step
    // do not run again when the box returns from wait to open.
    runEvent("open");
    dispatchTutorial("boxmenu_did_open");
}

void BoxMenu::onEnterOpen()
{
    runEvent("open2");
    // Every way into open drops the selection, whether the item was placed, tapped again or
    // cancelled by close().
    _selectedItem = 0;
}

void BoxMenu::onEnterWait()
{
    // The event name is built from the selection, so _selectedItem must be set before the select
    // event is processed: 3 runs "item3".
    runEvent("item" + toStr(_selectedItem));
}

void BoxMenu::dispatchTutorial(const std::string& event)
{
    hud::dispatchTutorial(this, event);
}

void BoxMenu::notifyLayer()
{
    if (_layer) _layer->onClickBoxMenu();
}

// ---- Items
// --------------------------------------------------------------------------------------------------

void BoxMenu::displayCountItems()
{
    UserData* user = UserData::shared();
    for (int i = 1; i <= kMaxItems; ++i)
    {
        auto* item = dynamic_cast<mlMenuItem*>(getChildByName("item" + toStr(i)));
        if (!item) break;
        const int count = user->bonusitem_count(i);
        // The count label may sit on the item itself or inside its normal image; an item without
        // either simply shows no number.
        auto* text = dynamic_cast<Text*>(item->getChildByName("count"));
        if (!text && item->getNormalImage())
            text = dynamic_cast<Text*>(item->getNormalImage()->getChildByName("count"));
        // Without dialogs an item with no stock is disabled. With them it stays enabled and shows
        // "+" in place of 0, because tapping it is what opens the shop dialog in onItem.
        if (!_useDialog)
        {
            item->setEnabled(count > 0);
            if (text) text->setString(toStr(count));
        }
        else if (text)
            text->setString(count < 1 ? std::string("+") : toStr(count));
    }
}

void BoxMenu::onItem(int index)
{
    // Holds a reference for the whole call, so that the box outlives any handler below that lets
    // go of it.
    IntrusivePtr<BoxMenu> keep(this);
    if (UserData::shared()->bonusitem_count(index) <= 0)
    {
        if (_useDialog) hud::showShopDialog("ini/dialogs/boxmenu" + toStr(index) + ".xml", 2, 3);
        return;
    }
    // Tapping the chosen item again cancels it: back leads to open, which clears the selection.
    if (index == _selectedItem)
        push_event(event_back);
    else
    {
        _itemJustSelected = true;
        // Back to open first: entering open forgets the selection, so the new one is made after it.
        push_event(event_back);
        process();
        _selectedItem = index;
        push_event(event_select);
        dispatchTutorial("boxmenu_item_did_selected");
    }
    notifyLayer();
    process();
}

bool BoxMenu::isItemSelected() const
{
    // An always open box answers from the current selection. Otherwise the flag is used, which
    // stays set after the item is placed and the box has closed, until a touch reaches the closed
    // box.
    return _alwaysOpen ? _selectedItem != 0 : _itemJustSelected;
}

void BoxMenu::close()
{
    // An always open box only gives up its selection, going from wait to open; another box closes
    // from either state.
    push_event(_alwaysOpen ? event_back : event_close);
    process();
}

bool BoxMenu::createItem(const eng::Vec2& screenPoint)
{
    const std::string name = getItemName(_selectedItem);
    GameBoard* board = _layer ? _layer->getGameBoard() : nullptr;
    IntrusivePtr<Unit> unit;
    if (board && !name.empty())
    {
        // The touch comes in screen coordinates, while the board places units in those of the main
        // layer, which may be moved or scaled.
        const eng::Vec2 mapPoint =
            _layer->getMainLayer() ? _layer->getMainLayer()->convertToNodeSpace(screenPoint) : screenPoint;
        unit = board->createBonusItem(mapPoint, name);
    }
    // No board, no name and a refusal by the board all end here: the forbidden mark is shown at
    // the touch and false is returned, so the stock is untouched and the item stays chosen for
    // another try.
    if (!unit)
    {
        if (GameInterface* hud = _layer ? _layer->getInterface() : nullptr)
            hud->onForbiddenTouch(hud->convertToNodeSpace(screenPoint));
        return false;
    }
    UserData::shared()->bonusitem_sub(_selectedItem, 1);
    displayCountItems();
    return true;
}

// ---- Touches
// ------------------------------------------------------------------------------------------------

bool BoxMenu::onTouchBegan(eng::Touch* touch, eng::Event* event)
{
    IntrusivePtr<BoxMenu> keep(this);
    // A disabled box (a window over the battle) places nothing and closes nothing.
    if (!isEnabled() || !isVisible()) return false;
    const FiniteState::Tag current = getState();
    bool hit = false;
    if (current == state_open)
    {
        hit = eng::Menu::onTouchBegan(touch, event);
        // A touch beside the items closes an autoclose box, but still returns false, as the menu
        // itself did not take it.
        if (!hit && _autoClose && !_alwaysOpen)
        {
            push_event(event_close);
            process();
        }
        if (hit) notifyLayer();
    }
    else if (current == state_wait)
    {
        hit = eng::Menu::onTouchBegan(touch, event);
        // The order matters: a touch on an item goes to the menu and must not place anything on
        // the map behind it. Even after a placement hit stays false.
        if (!hit && createItem(touch->getLocation()))
        {
            // Only autoclose without alwaysopen closes the box after a placement; the other three
            // combinations return to open, ready for the next choice.
            push_event(!_autoClose || _alwaysOpen ? event_back : event_close);
            dispatchTutorial("boxmenu_item_did_created");
            process();
        }
    }
    else
    {
        _itemJustSelected = false;
        hit = eng::Menu::onTouchBegan(touch, event);
        if (hit) notifyLayer();
    }
    return hit;
}

// ---- Description
// --------------------------------------------------------------------------------------------

void BoxMenu::startDescription(int index)
{
    // Pressing an item restarts the timer, and update shows the text once the press has lasted
    // longer than kDescriptionDelay. Letting go earlier resets the item to 0, so a short tap shows
    // nothing.
    _descriptionItem = index;
    _descriptionTimer = 0.f;
    _descriptionShown = false;
}

void BoxMenu::stopDescription(int index)
{
    (void)index;
    _descriptionItem = 0;
    _descriptionTimer = 0.f;
    _descriptionShown = false;
    runEvent("desc_hide");
}

void BoxMenu::showDescription(int index)
{
    _descriptionShown = true;
    runEvent("desc_show");
    eng::Node* desc = getChildByName("desc");
    if (!desc) return;
    const std::string name = getItemName(index);
    Language* language = Language::shared();
    // The text keys are the item's name from the items file with "_desc" and "_name" added.
    if (auto* text = dynamic_cast<Text*>(desc->getChildByName("desc")))
        text->setString(language->string(name + "_desc"));
    if (auto* text = dynamic_cast<Text*>(desc->getChildByName("name")))
        text->setString(language->string(name + "_name"));
}

void BoxMenu::update(float dt)
{
    process();
    // The shown flag keeps desc_show from running again in each frame while the item is still
    // held.
    if (_descriptionItem == 0 || _descriptionShown) return;
    _descriptionTimer += dt;
    if (_descriptionTimer > kDescriptionDelay) showDescription(_descriptionItem);
}

// ---- Layout
// -------------------------------------------------------------------------------------------------

MenuCallback BoxMenu::get_callback_by_description(const std::string& description)
{
    if (description == "open")
        return [this](eng::Ref*)
        {
            push_event(event_open);
            process();
        };
    if (description == "close")
    {
        // Callbacks are made while the layout loads, before init has copied the parameter into
        // _alwaysOpen, so the parameter itself is asked as well. An always open box gets no
        // closing callback from here.
        if (_alwaysOpen || strToBool(getParamCollection().get("alwaysopen", "false")))
            return NodeExt::get_callback_by_description(description);
        return [this](eng::Ref*)
        {
            push_event(event_close);
            process();
        };
    }
    // This must be tested before the "item" prefix below; otherwise "itemshop" would be read as an
    // item whose number parses to 0.
    if (description == "itemshop")
        return [this](eng::Ref*)
        {
            IntrusivePtr<eng::Layer> shop = servicesOf(this).createItemShop();
            eng::Scene* running = eng::Director::getInstance()->getRunningScene();
            auto* scene = dynamic_cast<SmartScene*>(running);
            if (!shop || !scene)
            {
                eng::log("BoxMenu: no item shop to open");
                return;
            }
            scene->pushLayer(shop, true);
        };
    if (description.rfind("shop:", 0) == 0)
    {
        const std::string query = description.substr(5);
        // The query is captured by value because the callback runs long after the description
        // string is gone. The services are asked at the click, not during loading.
        return [this, query](eng::Ref* sender)
        {
            MenuCallback callback = servicesOf(this).shopQuery(query);
            if (callback)
                callback(sender);
            else
                eng::log("BoxMenu: no shop answers [shop:%s]", query.c_str());
        };
    }
    if (description == "openshop2")
        return [this](eng::Ref* sender)
        {
            if (GameScene* scene = _layer ? _layer->getGameScene() : nullptr) scene->openShop2(sender, false);
        };
    // The number after the prefix is the item's index, so "item7" calls onItem(7); a bare "item"
    // is too short and goes to the base class.
    if (description.size() > 4 && description.rfind("item", 0) == 0)
    {
        const int index = std::atoi(description.c_str() + 4);
        return [this, index](eng::Ref*) { onItem(index); };
    }
    return NodeExt::get_callback_by_description(description);
}

bool BoxMenu::setProperty(int id, const std::string& value)
{
    return NodeExt::setProperty(id, value);
}

bool BoxMenu::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // The layout and the configuration must both agree: usedialog="true" with useDialogs off
        // leaves dialogs off, and items without stock are disabled.
        _useDialog = strToBool(value) && Config::shared()->get<bool>("useDialogs");
        return true;
    }
    return NodeExt::setProperty(name, value);
}
