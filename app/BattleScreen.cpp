/*
 * Connects the battle to the application: one function installs the scene factory and the popup
 * maker, the other opens a level by pushing its loading scene. Installation comes first, because
 * the loading scene goes on to build the battle.
 */
#include "app/BattleScreen.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "platform/NewPopupWindow.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"

void installBattleScreen()
{
    GameScene::installBattleFactory();
    GameLayer::setPopupFactory(
        [](const std::string& text, const std::string& first, const std::string& second,
           NewPopupWindowProtocol* delegate) -> IntrusivePtr<eng::Layer>
        {
            NewPopupWindow* window = NewPopupWindow::createWindowWithTextAndTwoButton(text, first, second);
            if (!window) return nullptr;
            // Takes a reference before show(), so the popup has an owner while it is displayed and
            // returned. The delegate is also set before show(), so it is there for the first
            // button press.
            IntrusivePtr<eng::Layer> held(window);
            window->setDelegate(delegate);
            window->show();
            return held;
        });
}

bool openBattle(int levelIndex, GameMode mode)
{
    IntrusivePtr<LoadLevelScene> loading = LoadLevelScene::create(levelIndex, mode, false);
    if (!loading)
    {
        eng::log("openBattle: the loading scene of level %d cannot be made", levelIndex);
        return false;
    }
    eng::Director::getInstance()->pushScene(loading);
    return true;
}
