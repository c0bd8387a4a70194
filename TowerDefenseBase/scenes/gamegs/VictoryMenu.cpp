/*
 * Builds the result window from its layout, wires the buttons and hands the player's choice back
 * to the game scene. create runs init, which loads the layout, finds nodes by name, fills in
 * price, star and gold, and fits the window to the screen. Button, back key and layout description
 * all end in cb_close or cb_restart, and both test _closing, so only one of them takes effect.
 * Closing has two steps: cb_close starts a short delay, then finishClose picks the next screen.
 */
#include "TowerDefenseBase/scenes/gamegs/VictoryMenu.h"

#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/FinalLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/ActionText.h"
#include "ml/Config.h"
#include "ml/SmartScene.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"

#include <algorithm>

namespace
{

constexpr float kRestartTextShift = 14.f;

eng::Scene* runningScene()
{
    return eng::Director::getInstance()->getRunningScene();
}

} // namespace

// A failed init drops the half-built menu, so a caller has to test the result before using it.
IntrusivePtr<VictoryMenu> VictoryMenu::create(GameScene* scene, bool victory, int gold, int stars)
{
    auto menu = make_intrusive<VictoryMenu>();
    if (!menu->init(scene, victory, gold, stars)) menu.reset(nullptr);
    return menu;
}

VictoryMenu::VictoryMenu() = default;

VictoryMenu::~VictoryMenu() = default;

bool VictoryMenu::init(GameScene* scene, bool victory, int gold, int stars)
{
    if (!LayerExt::init()) return false;
    _scene = scene;
    _victory = victory;
    _gold = gold;
    _stars = stars;

    const std::string layout = std::string(kFolder) + "/" + (victory ? "victory.xml" : "defeat.xml");
    // Tested before load, so a missing file makes creation fail instead of leaving an empty window
    // over the battle.
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("VictoryMenu: layout [%s] is missing; the result window is not shown", layout.c_str());
        return false;
    }
    setKeyboardEnabled(true);
    load(layout);

    eng::Node* menu = getChildByName("menu");
    // The cast gives null for an absent node or one of another type. Each result is tested before
    // use, so a layout may leave out any of the three buttons.
    auto* close = dynamic_cast<eng::MenuItem*>(getNodeByPath(menu, "close"));
    auto* restart = dynamic_cast<eng::MenuItem*>(getNodeByPath(menu, "restart"));
    auto* restartFuel = dynamic_cast<eng::MenuItem*>(getNodeByPath(menu, "restart_fuel"));
    if (close) close->setCallback([this](eng::Ref*) { cb_close(); });
    for (eng::MenuItem* item : {restart, restartFuel})
        if (item) item->setCallback([this](eng::Ref*) { cb_restart(); });

    // The same levelPay call is made in cb_restart, so the price on the button and the price
    // tested come from one source. Without a scene the default Pay is shown.
    battlewindows::Pay pay;
    if (_scene) pay = _scene->services().levelPay(_scene->getLevelIndex(), _scene->getLevelMode());
    if (auto* cost = dynamic_cast<eng::Label*>(getNodeByPath(restart ? restart : restartFuel, "normal/cost")))
        cost->setString(toStr(pay.amount));

    // Only the node for the exact number is switched on: 2 stars show "star2" and leave "star1" as
    // the layout has it.
    if (eng::Node* star = getChildByName("star" + toStr(stars))) star->setVisible(true);
    if (auto* score = dynamic_cast<eng::Label*>(getChildByPath("score/value")))
    {
        score->setString("0");
        // A clone is run, which leaves the layout's own action unused and free to run again.
        if (eng::Action* animation = getAction("score_animation"))
            score->runAction(animation->clone());
        else
            score->runAction(ActionText::create(kCountDuration, static_cast<float>(gold)));
    }

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Size size = getContentSize();
    // Shrinks a window that is too large but never enlarges one, because 1 is among the
    // candidates. A 1200x800 window on a 960x640 view gets min(1, 0.8, 0.8) = 0.8. The size test
    // prevents a division by zero.
    if (size.width > 0.f && size.height > 0.f)
        setScale(std::min({1.f, visible.width / size.width, visible.height / size.height}));
    runEvent("run");
    ScoreLayer::addToScene(runningScene());

    const bool useFuel = Config::shared()->get<bool>("useFuel");
    // A layout with a single restart button is adapted to fuel: its text moves up and the icon and
    // cost appear.
    if (useFuel && restart && !restartFuel)
    {
        if (eng::Node* text = getNodeByPath(restart, "normal/restart_text"))
            text->setPositionY(text->getPositionY() + kRestartTextShift);
        if (eng::Node* icon = getNodeByPath(restart, "normal/icon")) icon->setVisible(true);
        if (eng::Node* cost = getNodeByPath(restart, "normal/cost")) cost->setVisible(true);
    }
    // With both buttons in the layout exactly one stays visible, chosen by the setting.
    if (restart && restartFuel)
    {
        restart->setVisible(!useFuel);
        restartFuel->setVisible(useFuel);
    }
    return true;
}

void VictoryMenu::onKeyReleased(eng::KeyCode key, eng::Event*)
{
    if (key == eng::KeyCode::BACK) cb_close();
}

MenuCallback VictoryMenu::get_callback_by_description(const std::string& description)
{
    if (description == "close") return [this](eng::Ref*) { cb_close(); };
    if (description == "restart" || description == "restart_fuel") return [this](eng::Ref*) { cb_restart(); };
    return LayerExt::get_callback_by_description(description);
}

void VictoryMenu::removeScoreLayer()
{
    ScoreLayer::removeFromScene(_scene ? _scene : runningScene());
}

void VictoryMenu::cb_restart()
{
    if (_closing || !_scene) return;
    // The price is checked in its own currency: a gold-priced level must not restart into negative gold.
    const battlewindows::Pay pay =
        _scene->services().levelPay(_scene->getLevelIndex(), _scene->getLevelMode());
    // A currency or amount of 0 or less means a free restart. With a price of 50, holding 30 opens
    // the shop and holding 50 restarts. The early return leaves _closing unset, so the buttons
    // still work afterwards. Nothing is subtracted here.
    if (pay.currency > 0 && pay.amount > 0 && ScoreCounter::shared()->getMoney(pay.currency) < pay.amount)
    {
        battlewindows::openFirstShop(_scene->services(), _scene, false, false, false);
        return;
    }
    _closing = true;
    // Holds a reference until the method returns, even if restarting the level releases this
    // window.
    IntrusivePtr<VictoryMenu> keep(this);
    removeScoreLayer();
    _scene->restartLevel();
}

void VictoryMenu::cb_close()
{
    if (_closing) return;
    _closing = true;
    removeScoreLayer();
    IntrusivePtr<VictoryMenu> keep(this);
    // The lambda owns a reference, so finishClose has a live object to run on after the delay.
    runAction(eng::Sequence::create(eng::DelayTime::create(kCloseDelay),
                                    eng::CallFunc::create([keep]() { keep->finishClose(); })));
}

void VictoryMenu::finishClose()
{
    const int locations = UserData::shared()->get<int>(UserDataKey::locationsCount, 0);
    // Level indices count from 0: with 30 locations the last level is 29, and 29 + 1 = 30. The
    // default count of 0 matches no index from 0 up. If the final layer cannot be created, the
    // level closes as usual.
    if (_victory && _scene && _scene->getLevelIndex() + 1 == locations)
    {
        if (IntrusivePtr<FinalLayer> final = FinalLayer::create())
        {
            _scene->pushLayer(final.ptr(), true);
            return;
        }
    }
    if (_scene)
        _scene->closeLevel();
    else
        eng::Director::getInstance()->popScene();
}
