/*
 * Shows a fixed-layout question over whatever scene is running and acts on the answer itself,
 * without a caller's callback. createAndRun builds the layer through create and init, then
 * attaches it in the way the scene allows. The layout's buttons reach cb_yes and cb_no through
 * get_callback_by_description.
 */
#include "TowerDefenseBase/scenes/DialogRestartGame.h"

#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "ml/SmartScene.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"

IntrusivePtr<DialogRestartGame> DialogRestartGame::create()
{
    auto dialog = make_intrusive<DialogRestartGame>();
    if (!dialog->init()) dialog.reset(nullptr);
    return dialog;
}

IntrusivePtr<DialogRestartGame> DialogRestartGame::createAndRun()
{
    IntrusivePtr<DialogRestartGame> dialog = create();
    if (!dialog) return nullptr;
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    // Tested before the cast, because a null result of the cast below must mean only a scene of
    // another class. The dialog just built is released on this return.
    if (!running)
    {
        eng::log("DialogRestartGame: no running scene; the question is not shown");
        return nullptr;
    }
    // Only a SmartScene has a layer stack to push on. In another scene the question becomes a
    // plain child, with the high order 999 to draw it above its siblings.
    if (auto* smart = dynamic_cast<SmartScene*>(running))
        smart->pushLayer(dialog.ptr(), true);
    else
        running->addChild(dialog.ptr(), 999);
    return dialog;
}

DialogRestartGame::DialogRestartGame() = default;

DialogRestartGame::~DialogRestartGame() = default;

bool DialogRestartGame::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("DialogRestartGame: layout [%s] is missing; the question is not shown", kLayout);
        return false;
    }
    load(kLayout);
    return true;
}

MenuCallback DialogRestartGame::get_callback_by_description(const std::string& description)
{
    // Descriptions other than these two fall through to the base class, so the layout can still
    // use the callbacks LayerExt knows.
    if (description == "yes") return [this](eng::Ref*) { cb_yes(); };
    if (description == "no") return [this](eng::Ref*) { cb_no(); };
    return LayerExt::get_callback_by_description(description);
}

void DialogRestartGame::cb_yes()
{
    SceneUtilities::endApplication();
}

void DialogRestartGame::cb_no()
{
    // On the next action step: the pressed button is still handling its touch.
    runAction(eng::CallFunc::create([this]() { removeFromParent(); }));
}
