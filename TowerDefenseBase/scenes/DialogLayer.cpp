/*
 * Builds a yes/no window from a layout file and hands the choice to a callback. createAndRun goes
 * through create and init, then pushes the layer on the running scene. While the layout is bound,
 * get_callback_by_description ties the two buttons to answer, which runs the stored callback and
 * starts the closing.
 */
#include "TowerDefenseBase/scenes/DialogLayer.h"

#include "ml/SmartScene.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"

IntrusivePtr<DialogLayer> DialogLayer::create(const std::string& layout, Callback callback)
{
    auto dialog = make_intrusive<DialogLayer>();
    if (!dialog->init(layout, std::move(callback))) dialog.reset(nullptr);
    return dialog;
}

IntrusivePtr<DialogLayer> DialogLayer::createAndRun(const std::string& layout, Callback callback)
{
    IntrusivePtr<DialogLayer> dialog = create(layout, std::move(callback));
    if (!dialog) return nullptr;
    // The cast gives null both for no running scene and for a scene of another class, so the
    // assertion below covers the two cases.
    auto* scene = dynamic_cast<SmartScene*>(eng::Director::getInstance()->getRunningScene());
    ENG_ASSERT_MSG(dialog && scene, "dialog && scene");
    scene->pushLayer(dialog.ptr(), true);
    return dialog;
}

DialogLayer::DialogLayer() = default;

DialogLayer::~DialogLayer() = default;

bool DialogLayer::init(const std::string& layout, Callback callback)
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("DialogLayer: layout [%s] is missing; the dialog is not shown", layout.c_str());
        return false;
    }
    _layout = layout;
    _callback = std::move(callback);
    load(layout);
    setDisapparanceOnBackButton();
    return true;
}

MenuCallback DialogLayer::get_callback_by_description(const std::string& description)
{
    if (description == "yes") return [this](eng::Ref*) { answer(true); };
    if (description == "no") return [this](eng::Ref*) { answer(false); };
    return LayerExt::get_callback_by_description(description);
}

void DialogLayer::answer(bool yes)
{
    // The dialog closes on the next step; a second tap before that must not answer again.
    if (_answered) return;
    _answered = true;
    // The callback may drop the last outside reference to this dialog; the local one keeps it
    // alive until disappearance() has returned.
    IntrusivePtr<DialogLayer> keep(this);
    // Moved out first, so whatever the callback captured is released when this method ends, not
    // when the dialog is destroyed.
    Callback callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback(yes);
    disappearance();
}
