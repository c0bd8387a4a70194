#pragma once
// A hero's portrait button with its health bar and the paid resurrection. The portrait is disabled (and
// dimmed) while its hero is dead; the layout's resurrection menu shows then (with "usedialog"), and its
// "resurrect" button pays the resurrection cost in gold.
//
// Images (game-scene image folder): name + "_2.png" normal, name + "_3.png" selected (the cancel look while
// the hero is selected), name + "_1.png" disabled. Layout parameters "pathto_timer",
// "pathto_resurrectionmenu", "pathto_resurrectioncost"; property "usedialog"; callback "resurrect".

#include "ml/IntrusivePtr.h"
#include "ml/MenuItem.h"

#include <string>

namespace eng
{
class ProgressTimer;
}
class Unit;

class HeroIcon : public mlMenuItem
{
public:
    static constexpr const char* kResurrectDialog = "ini/dialogs/heroresurrect.xml";

    // Null when the icon cannot be built (no health bar in the layout and no bar images).
    static IntrusivePtr<HeroIcon> create(const std::string& heroName, const std::string& layout,
                                         const MenuCallback& callback);
    HeroIcon();
    ~HeroIcon() override;
    bool init(const std::string& heroName, const std::string& layout, const MenuCallback& callback);
    using mlMenuItem::init;
    void onEnter() override;

    // Only once, never null (later calls are ignored).
    void setHero(Unit* hero);
    Unit* getHero() const { return _hero.ptr(); }
    void setEnabled(bool enabled) override;
    void showCancel(bool on);
    void listenHeroHealth(float current, float max);
    // Pays the resurrection in gold and brings the hero back. Short of gold: from the button with "usedialog"
    // the shop dialog opens and the resurrection waits for the return; otherwise nothing happens.
    // True when the hero was resurrected.
    bool resurrect(bool fromButton);

    bool isResurrectionPending() const { return _resurrectionPending; }
    bool getUseDialog() const { return _useDialog; }
    eng::ProgressTimer* getHealthBar() const { return _timer.ptr(); }
    eng::Node* getResurrectionMenu() const { return _resurrectionMenu.ptr(); }
    // The gold a resurrection costs (the hero's resurrection cost; 0 without a hero).
    int getResurrectionCost() const;

    MenuCallback get_callback_by_description(const std::string& description) override;
    bool setProperty(int id, const std::string& value) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using mlMenuItem::setProperty;

protected:
    void updateResurrectionMenu();
    void updateCostText();

    IntrusivePtr<Unit> _hero;
    IntrusivePtr<eng::ProgressTimer> _timer;
    IntrusivePtr<eng::Node> _resurrectionMenu;
    std::string _heroName;
    std::string _imageNormalPath;
    std::string _imageSelectedPath;
    bool _useDialog = false;
    bool _resurrectionPending = false;
};
