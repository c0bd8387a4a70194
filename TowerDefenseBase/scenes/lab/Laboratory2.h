#pragma once
// The laboratory's newer form: one item per tower in a scroll menu, each showing the tower's laboratory level
// and whether its next level can be bought; a tap opens the tower's description with its values now and at
// the next level and the upgrade button.
//
// "ini/laboratory2/layer.xml" (parameter "pathto_scroll": the scroll menu), one item per tower
// "ini/laboratory2/items/<tower>.xml" (a "laboratorytoweritem", macros "towername" and "towerlevel"), and
// "ini/laboratory2/itemDescription.xml" (shown only with "lab_usepopup").

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/MenuItem.h"

#include <functional>
#include <string>

class ScrollMenu;

// One tower's item: its node name is the tower name. Parameters "levelimage1" .. "levelimage5",
// "pathto_icon", "pathto_level", "pathto_iconupgrade", "pathto_iconbuy"; event "onenter".
class LaboratoryTowerItem : public mlMenuItem
{
public:
    static IntrusivePtr<LaboratoryTowerItem> create();
    LaboratoryTowerItem();
    ~LaboratoryTowerItem() override;
    bool init() override;
    void onEnter() override;
    void fetch();
    void onTowerUpgraded(const std::string& name);
};

class TowerDescriptionLayer : public LayerExt, public LayerBlur
{
public:
    using Action = std::function<bool()>;
    // Null unless "lab_usepopup" is on.
    static IntrusivePtr<TowerDescriptionLayer> create(const std::string& tower, Action upgrade,
                                                      const std::string& layout);
    bool init(const std::string& tower, Action upgrade, const std::string& layout);
    using LayerExt::init;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void cb_upgrade();
    const std::string& getTower() const { return _tower; }

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    std::string _tower;
    Action _upgrade;
};

class Laboratory2 : public LayerExt, public LayerBlur
{
public:
    static constexpr const char* kLayout = "ini/laboratory2/layer.xml";
    static constexpr const char* kItemsDirectory = "ini/laboratory2/items/";
    static constexpr const char* kDescription = "ini/laboratory2/itemDescription.xml";
    static constexpr const char* kDialogUnlock = "ini/dialogs/towerunlock.xml";
    static constexpr const char* kDialogUpgrade = "ini/dialogs/towerupgrade.xml";

    static IntrusivePtr<Laboratory2> create();
    bool init() override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;

    // Buys the tower's next level; with too little gold the shop takes over (see the file comment of the
    // map). True when the description that asked may close.
    bool upgradeTower(const std::string& name);
    void showDescription(const std::string& name);
    void buildItems();

    ScrollMenu* getScroll() const { return _scroll; }
    bool getUseDialog() const { return _useDialog; }

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    bool _useDialog = false;
    ScrollMenu* _scroll = nullptr;
};
