/*
 * Builds a menu button from a layout or from plain images and ties it to a unit's health. init has
 * to run first, because it finds or makes the bar and looks up the menu; setHero then registers a
 * health observer. Each health notice goes through listenHeroHealth into the bar, the enabled
 * state and the opacity, and setEnabled in turn refreshes the resurrection menu. resurrect either
 * charges the gold or leaves a pending flag, which onEnter settles when the button enters a scene
 * again.
 */
#include "TowerDefenseBase/scenes/gamegs/HeroIcon.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/MachineUnit.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/HudSupport.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace
{

// About half of the 255 that listenHeroHealth sets for a living hero.
constexpr uint8_t kDeadOpacity = 128;
constexpr const char* kResurrectReason = "Hero_resurrect";

} // namespace

IntrusivePtr<HeroIcon> HeroIcon::create(const std::string& heroName, const std::string& layout,
                                        const MenuCallback& callback)
{
    auto icon = make_intrusive<HeroIcon>();
    return icon->init(heroName, layout, callback) ? icon : nullptr;
}

HeroIcon::HeroIcon() = default;

HeroIcon::~HeroIcon()
{
    // The observer's lambda captures this, so it must be gone before the icon is. _hero is an
    // owning pointer, which keeps the unit reachable here.
    if (_hero) _hero->observerHealth().remove(getObjectId());
}

bool HeroIcon::init(const std::string& heroName, const std::string& layout, const MenuCallback& callback)
{
    if (!mlMenuItem::init()) return false;
    _heroName = heroName;
    setCallback(callback);
    if (!layout.empty())
    {
        if (eng::FileUtils::getInstance()->isFileExist(layout))
        {
            xmlLoader::DirectoryBooking booking(this);
            xmlLoader::load(this, layout);
        }
        else
            eng::log("HeroIcon: layout [%s] not found; the icon is built from its images", layout.c_str());
    }

    // The images are set after the layout was loaded, so these names replace images the layout may
    // have set. For "hero1" the normal image is the folder plus "hero1_2.png".
    const std::string folder = hud::imageFolder();
    _imageNormalPath = folder + heroName + "_2" + ".png";
    _imageSelectedPath = folder + heroName + "_3" + ".png";
    setImageNormal(_imageNormalPath);
    setImageSelected(_imageSelectedPath);
    setImageDisabled(folder + heroName + "_1" + ".png");

    const std::string timerPath = getParamCollection().get("pathto_timer", "timer");
    _timer = dynamic_cast<eng::ProgressTimer*>(getChildByPath(timerPath));
    if (!_timer)
    {
        // Fallback when the layout has no progress timer at that path. Both images are checked
        // before a node is made, so a failed init leaves no half-built bar behind.
        const std::string background = folder + "hero_progressbar2" + ".png";
        const std::string bar = folder + "hero_progressbar1" + ".png";
        if (!hud::imageExists(background) || !hud::imageExists(bar))
        {
            eng::log("HeroIcon: [%s] has no health bar [%s] and its images [%s], [%s] are missing; no icon",
                     heroName.c_str(), timerPath.c_str(), background.c_str(), bar.c_str());
            return false;
        }
        IntrusivePtr<eng::Node> holder = eng::Node::create();
        holder->setName(timerPath);
        IntrusivePtr<eng::Sprite> back = ImageManager::sprite(background);
        holder->addChild(back);
        _timer = eng::ProgressTimer::create(ImageManager::sprite(bar));
        _timer->setType(eng::ProgressTimer::Type::BAR);
        // A midpoint at the left edge and a change rate along x alone make the bar grow from left
        // to right at full height.
        _timer->setMidpoint(eng::Vec2(0.f, 0.5f));
        _timer->setBarChangeRate(eng::Vec2(1.f, 0.f));
        _timer->setPercentage(0.f);
        holder->addChild(_timer, 1);
        const float barHeight = _timer->getContentSize().height;
        // Centred on the button and below its lower edge: a bar 10 high puts the holder at y = -7.
        holder->setPosition(eng::Vec2(getContentSize().width / 2.f, -0.7f * barHeight));
        addChild(holder, 1);
    }

    // A "usedialog" read from the layout arrives while this pointer is still null and changes
    // nothing visible, so the menu's visibility is worked out again at the end of init.
    _resurrectionMenu =
        getChildByPath(getParamCollection().get("pathto_resurrectionmenu", "resurrectionmenu"));
    updateCostText();
    updateResurrectionMenu();
    return true;
}

void HeroIcon::updateCostText()
{
    // Layouts without a cost text are allowed. The label is written during init, while resurrect
    // reads the price again when it charges.
    const std::string path = getParamCollection().get("pathto_resurrectioncost", "resurrectioncost");
    if (auto* text = dynamic_cast<Text*>(getChildByPath(path))) text->setString(toStr(getResurrectionCost()));
}

int HeroIcon::getResurrectionCost() const
{
    return HeroExp::shared()->getCostResurrection();
}

// resurrect(false) clears the pending flag on each of its paths: paid, hero not dead, or still
// short of gold. One return therefore gives one attempt and cannot open the dialog again.
void HeroIcon::onEnter()
{
    mlMenuItem::onEnter();
    // Back from the shop: pay now only if the gold suffices.
    if (_resurrectionPending) resurrect(false);
}

void HeroIcon::setHero(Unit* hero)
{
    // The destructor removes one observer from one unit, so a second hero must not replace the
    // first.
    if (_hero || !hero) return;
    _hero = hero;
    hero->observerHealth().add(getObjectId(),
                               [this](float current, float max) { listenHeroHealth(current, max); });
}

void HeroIcon::listenHeroHealth(float current, float max)
{
    // 30 of 120 health gives 25 percent; a maximum of zero gives an empty bar instead of a
    // division by zero.
    if (_timer) _timer->setPercentage(max > 0.f ? current / max * 100.f : 0.f);
    // The state tag decides, not the health value, and resurrect uses the same test, so the icon
    // and the payment agree on what dead means.
    const bool dead = _hero && _hero->current_state_tag() == MachineUnit::state_death;
    setEnabled(!dead);
    setOpacity(dead ? kDeadOpacity : 255);
}

void HeroIcon::setEnabled(bool enabled)
{
    mlMenuItem::setEnabled(enabled);
    updateResurrectionMenu();
}

void HeroIcon::updateResurrectionMenu()
{
    if (_resurrectionMenu) _resurrectionMenu->setVisible(!isEnabled() && _useDialog);
}

void HeroIcon::showCancel(bool on)
{
    if (_hero) _hero->runEvent(on ? "onselect" : "ondeselect");
    setImageNormal(on ? _imageSelectedPath : _imageNormalPath);
}

bool HeroIcon::resurrect(bool fromButton)
{
    // Gold is only spent on a hero that lies dead.
    if (!_hero || _hero->current_state_tag() != MachineUnit::state_death)
    {
        _resurrectionPending = false;
        return false;
    }
    const int cost = getResurrectionCost();
    ScoreCounter* counters = ScoreCounter::shared();
    if (counters->getMoney(ScoreId::gold) < cost)
    {
        if (fromButton && _useDialog)
        {
            // Set before the dialog opens, so that the next onEnter retries the payment. With a
            // cost of 50 and 30 gold, the button takes this path and nothing is charged.
            _resurrectionPending = true;
            hud::showShopDialog(kResurrectDialog, 2, 1);
        }
        else
            _resurrectionPending = false;
        return false;
    }
    // The balance was compared with this same cost above, so the subtraction cannot take it below
    // zero.
    counters->subMoney(ScoreId::gold, cost, true, kResurrectReason);
    _hero->dieStateFinish();
    _resurrectionPending = false;
    return true;
}

MenuCallback HeroIcon::get_callback_by_description(const std::string& description)
{
    if (description == "resurrect") return [this](eng::Ref*) { resurrect(true); };
    return mlMenuItem::get_callback_by_description(description);
}

bool HeroIcon::setProperty(int id, const std::string& value)
{
    return mlMenuItem::setProperty(id, value);
}

bool HeroIcon::setProperty(const std::string& name, const std::string& value)
{
    if (name == "usedialog")
    {
        // Both the layout and the configuration must allow dialogs; either one alone keeps the
        // menu hidden and the shop offer off.
        _useDialog = strToBool(value) && Config::shared()->get<bool>("useDialogs");
        updateResurrectionMenu();
        return true;
    }
    return mlMenuItem::setProperty(name, value);
}
