/*
 * Checks for the layout file and a stored flag before building the layer, then hides the score
 * node of the running scene, sets the flag and replaces the battle's sounds with the map music.
 * Both ways out pop the scene, and the flag has been set by then.
 */
#include "TowerDefenseBase/scenes/gamegs/FinalLayer.h"

#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"

bool FinalLayer::canBeShown()
{
    return eng::FileUtils::getInstance()->isFileExist(kLayout) &&
           !UserData::shared()->get<bool>(UserDataKey::finalMovieShown, false);
}

IntrusivePtr<FinalLayer> FinalLayer::create()
{
    if (!canBeShown()) return nullptr;
    auto layer = make_intrusive<FinalLayer>();
    // A failed init drops the only reference, so the caller gets null and not a half-built layer.
    if (!layer->init()) layer.reset(nullptr);
    return layer;
}

FinalLayer::FinalLayer() = default;

FinalLayer::~FinalLayer() = default;

bool FinalLayer::init()
{
    // The check is repeated because init can be called without create. It has to run before the
    // flag is written below, or it would refuse this very layer.
    if (!LayerExt::init() || !canBeShown()) return false;
    load(kLayout);
    if (eng::Scene* running = eng::Director::getInstance()->getRunningScene())
        if (eng::Node* scores = running->getChildByName("scores")) scores->setVisible(false);
    UserData::shared()->write(UserDataKey::finalMovieShown, true);
    AudioEngine::shared()->stopAllEffects();
    AudioEngine::shared()->playMusic(kMusicMap, true);
    setKeyboardEnabled(true);
    return true;
}

void FinalLayer::onKeyReleased(eng::KeyCode key, eng::Event*)
{
    if (key != eng::KeyCode::BACK) return;
    UserData::shared()->write(UserDataKey::finalMovieShown, true);
    eng::Director::getInstance()->popScene();
}

MenuCallback FinalLayer::get_callback_by_description(const std::string& description)
{
    if (description == "quit") return [this](eng::Ref*) { cb_quit(); };
    return LayerExt::get_callback_by_description(description);
}

void FinalLayer::cb_quit()
{
    UserData::shared()->save();
    eng::Director::getInstance()->popScene();
}
