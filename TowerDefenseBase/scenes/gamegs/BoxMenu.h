#pragma once
// The box of consumable bonus items: a panel that opens and closes, whose items are selected and then placed
// on the map by the next tap. A small state machine drives it:
//   close --open--> open --close--> close; open --select--> wait; wait --close--> close; wait --back--> open.
// Layout: menu items "item1" ... "itemN" (callbacks "item1" ...; each with a text "count"), buttons with the
// callbacks "open" and "close"; optional "itemshop" (the item shop of the game's services), "shop:" + query,
// "openshop2"; optional node "desc" with the texts "desc" and "name". Parameters "alwaysopen", "openonstart",
// "autoclose"; property "usedialog". Events "close", "open", "open2", "item" + N, "desc_show", "desc_hide".

#include "ml/FiniteStateMachine.h"
#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Menu.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{
class Layer;
}
class GameLayer;

class BoxMenu : public eng::Menu, public NodeExt, public FiniteState::Machine
{
public:
    enum StateTag : FiniteState::Tag
    {
        state_close = 0,
        state_open = 1,
        state_wait = 2,
    };
    enum EventTag : FiniteState::Tag
    {
        event_open = 0,
        event_close = 1,
        event_select = 2,
        event_back = 3,
    };
    static constexpr const char* kItemsFile = "ini/bonusitems.xml";
    static constexpr int kMaxItems = 10;
    // Seconds an item is held before its description shows.
    static constexpr float kDescriptionDelay = 0.5f;

    // Null when init fails.
    static IntrusivePtr<BoxMenu> create(GameLayer* layer, const std::string& layout);
    BoxMenu();
    ~BoxMenu() override;
    bool init(GameLayer* layer, const std::string& layout);
    using eng::Menu::init;
    eng::Node* as_node_pointer() override { return this; }
    void onEnter() override;
    void update(float dt) override;

    void close();
    bool isItemSelected() const;
    // Places the selected bonus item at the screen point; true when the board created it.
    bool createItem(const eng::Vec2& screenPoint);
    void displayCountItems();

    // Touches: whether a menu item was hit.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    bool setProperty(int id, const std::string& value) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;

    // ---- For the interface and tests.
    FiniteState::Tag getState() const;
    // 1-based; 0 for none.
    int getSelectedItem() const { return _selectedItem; }
    // The bonus item name of slot i (1-based); empty when none.
    std::string getItemName(int index) const;
    bool isAlwaysOpen() const { return _alwaysOpen; }
    bool getUseDialog() const { return _useDialog; }
    bool isDescriptionShown() const { return _descriptionShown; }
    // Presses the item callback "item" + index (what a tap on the item does).
    void onItem(int index);

protected:
    void buildMachine();
    void onEnterClose();
    void onLeaveClose();
    void onEnterOpen();
    void onEnterWait();
    void readItemNames();
    void startDescription(int index);
    void stopDescription(int index);
    void showDescription(int index);
    void dispatchTutorial(const std::string& event);
    void notifyLayer();

    GameLayer* _layer = nullptr;
    int _selectedItem = 0;
    int _descriptionItem = 0;
    float _descriptionTimer = 0.f;
    bool _descriptionShown = false;
    bool _itemJustSelected = false;
    std::vector<std::string> _itemNames;
    bool _alwaysOpen = false;
    bool _autoClose = false;
    bool _useDialog = false;
};
