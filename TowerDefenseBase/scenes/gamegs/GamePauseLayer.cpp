/*
 * Builds a window from a layout and runs it: the battle's pause window when a scene is given, the
 * settings window when none is. Loading gives the layout the level's price as macros and binds its
 * buttons by description to the cb_ methods; the items found by name are then kept, and the ones a
 * layout lacks stay null. Audio, fullscreen and tutorial buttons change a stored setting and then
 * redraw their switch from it. Leaving goes through one path: _closing is set, fadeexit starts the
 * animation and closeAfterFade removes the window when the fade time is over.
 */
#include "TowerDefenseBase/scenes/gamegs/GamePauseLayer.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/DialogRestartGame.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/scenes/gamegs/ScoreLayer.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/MenuItem.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"
#include "ml/mlSlider.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"

#include <algorithm>

namespace
{

// Relative to _baseScale: the window shrinks from 1.2 times its resting size when it appears and
// grows back to that while fading out.
constexpr float kEnterScale = 1.2f;
// The restart text moves up to make room for the price when the fuel price is shown inside "restart".
constexpr float kRestartTextShift = 14.f;

// Null when the path leads nowhere or to a node that is not a menu item, so every user of a stored
// item checks it first.
eng::MenuItem* findItem(eng::Node* root, const std::string& path)
{
    return dynamic_cast<eng::MenuItem*>(getNodeByPath(root, path));
}

// Sliders work in percent and the audio engine in 0 to 1: 35 becomes 0.35, while 120 is held at 1
// and -5 at 0.
float clampVolume(float percent)
{
    return std::clamp(percent / 100.f, 0.f, 1.f);
}

} // namespace

// A failed init gives an empty pointer, so the caller has to check the result before adding the
// window to anything.
IntrusivePtr<GamePauseLayer> GamePauseLayer::create(GameScene* scene, const std::string& layout,
                                                    bool showScoreLayer, NodeExt* callbackProvider)
{
    auto layer = make_intrusive<GamePauseLayer>();
    if (!layer->init(scene, layout, showScoreLayer, callbackProvider)) layer.reset(nullptr);
    return layer;
}

// Without a scene no price is looked up, cb_restart returns at once and closing the window leaves
// no level. The menu answers the layout's callbacks that this class does not know.
IntrusivePtr<GamePauseLayer> GamePauseLayer::createSettingsWindow(MainGS* menu)
{
    return create(nullptr, MainGS::kSettingsLayout, false, menu);
}

GamePauseLayer::GamePauseLayer() = default;

GamePauseLayer::~GamePauseLayer() = default;

bool GamePauseLayer::init(GameScene* scene, const std::string& layout, bool showScoreLayer,
                          NodeExt* callbackProvider)
{
    if (!MenuExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(layout))
    {
        eng::log("GamePauseLayer: layout [%s] is missing; the window is not shown", layout.c_str());
        return false;
    }
    _scene = scene;
    _callbackProvider = callbackProvider;
    _showScoreLayer = showScoreLayer;

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();
    // With a zero size the anchor has no effect, so the window scales around the middle of the
    // visible area in fadeenter and fadeexit.
    setContentSize(eng::Size::ZERO);
    setPosition(origin.x + visible.width / 2.f, origin.y + visible.height / 2.f);

    // Stays at its defaults without a scene; the cost label below is then filled from those
    // defaults.
    battlewindows::Pay pay;
    macros::Temporal::Pairs values;
    if (_scene)
    {
        const int mode = static_cast<int>(_scene->getLevelMode());
        pay = _scene->services().levelPay(_scene->getLevelIndex(), _scene->getLevelMode());
        // The currency decides which macro carries the price: currency 3 with amount 5 gives
        // costfuel "5" and cost_currency "fuel". Any other currency than 1 or 3 defines neither
        // macro.
        if (pay.currency == 1)
        {
            values.push_back({"costgold", toStr(pay.amount)});
            values.push_back({"cost_currency", "gold"});
        }
        else if (pay.currency == 3)
        {
            values.push_back({"costfuel", toStr(pay.amount)});
            values.push_back({"cost_currency", "fuel"});
        }
        values.push_back({"multiplayer", toStr(mode == 4)});
        values.push_back({"not_multiplayer", toStr(mode != 4)});
    }
    {
        // Both objects live only inside these braces, so the macros and the provider serve this
        // one load and are gone before the items are looked up.
        macros::Temporal macrosDuringLoad(values);
        // The provider answers below this window: the window's own callbacks win.
        xmlLoader::DirectoryBooking provider(_callbackProvider);
        load(layout);
    }

    _resume = findItem(this, "resume");
    _restart = findItem(this, "restart");
    _restartFuel = findItem(this, "restart_fuel");
    _quit = findItem(this, "quit");
    _store = findItem(this, "store");
    const std::string parent = getParamCollection().get("options_parent");
    // Layouts may group the option items under one node: with options_parent "options" the music
    // switch is looked up as "options/music_on", without it as "music_on" directly under the
    // window.
    const std::string prefix = parent.empty() ? std::string() : parent + "/";
    _musicOn = findItem(this, prefix + "music_on");
    _musicOff = findItem(this, prefix + "music_off");
    _soundOn = findItem(this, prefix + "sound_on");
    _soundOff = findItem(this, prefix + "sound_off");
    _fullscreen = findItem(this, prefix + "fullscreen");
    // The fullscreen item may also stand outside the options group.
    if (!_fullscreen) _fullscreen = findItem(this, "fullscreen");
    _tutorials = findItem(this, prefix + "tutorials");
    _musicSlider = dynamic_cast<mlSlider*>(getNodeByPath(this, prefix + "music_volume"));
    _soundSlider = dynamic_cast<mlSlider*>(getNodeByPath(this, prefix + "sound_volume"));

    // The price goes into "restart" when the layout has it, and into "restart_fuel" only when it
    // does not.
    eng::MenuItem* costHolder = _restart ? _restart.ptr() : _restartFuel.ptr();
    if (auto* cost = dynamic_cast<eng::Label*>(getNodeByPath(costHolder, "normal/cost")))
        cost->setString(toStr(pay.amount));

    if (eng::Node* bg = getChildByName("bg"))
    {
        // The background's drawn size decides the fit, and the window is only ever made smaller. A
        // 1200 x 800 background in a visible area of 960 x 640 gives min(1, 0.8, 0.8) = 0.8. A
        // size of zero is skipped because it would divide by zero.
        const eng::Size size(bg->getContentSize().width * bg->getScaleX(),
                             bg->getContentSize().height * bg->getScaleY());
        if (size.width > 0.f && size.height > 0.f)
            _baseScale = std::min({1.f, visible.width / size.width, visible.height / size.height});
    }

    // Two kinds of layout are served. With a single "restart" item the fuel icon and price are
    // revealed inside it; with both items exactly one is visible, chosen by useFuel.
    const bool useFuel = Config::shared()->get<bool>("useFuel");
    if (useFuel && _restart && !_restartFuel)
    {
        if (eng::Node* text = getNodeByPath(_restart.ptr(), "normal/restart_text"))
            text->setPositionY(text->getPositionY() + kRestartTextShift);
        if (eng::Node* icon = getNodeByPath(_restart.ptr(), "normal/icon")) icon->setVisible(true);
        if (eng::Node* cost = getNodeByPath(_restart.ptr(), "normal/cost")) cost->setVisible(true);
    }
    if (_restart && _restartFuel)
    {
        _restart->setVisible(!useFuel);
        _restartFuel->setVisible(useFuel);
    }

    // Has to follow the fit above, because the animation starts from and ends at _baseScale.
    fadeenter();
    updateAudioSwitches();
    updateFullscreenSwitch();
    updateTutorialsSwitch();
    return true;
}

// May run again when the window comes back after something covered it. The buttons that cb_restart
// disabled are then usable again, unless the window is already closing.
void GamePauseLayer::onEnter()
{
    MenuExt::onEnter();
    setKeyboardEnabled(true);
    AudioEngine::shared()->playEffect(kSoundGamePauseOn);
    if (_showScoreLayer && !_closing)
    {
        eng::Scene* running = eng::Director::getInstance()->getRunningScene();
        // Only a bar handed back here is remembered, so fadeexit takes down no bar that this
        // window did not get.
        if (IntrusivePtr<ScoreLayer> bar = ScoreLayer::addToScene(running))
        {
            _scoreLayer = bar;
            _scoreLayerAdded = true;
        }
    }
    if (!_closing) setButtonsEnabled(true);
}

// The back key acts as resume; further presses during the fade are stopped by _closing.
void GamePauseLayer::onKeyReleased(eng::KeyCode key, eng::Event*)
{
    if (key == eng::KeyCode::BACK) cb_resume();
}

// The audio descriptions name the state the item shows, not the one it sets: "music_on" is visible
// while music plays, so pressing it calls cb_music(false). Names not listed here go on to the base
// class.
MenuCallback GamePauseLayer::get_callback_by_description(const std::string& description)
{
    // "close" is the settings window's way out in layouts; it must not reach a provider that would close
    // itself.
    if (description == "resume" || description == "close") return [this](eng::Ref*) { cb_resume(); };
    if (description == "restart") return [this](eng::Ref*) { cb_restart(); };
    if (description == "quit") return [this](eng::Ref*) { cb_quit(); };
    if (description == "music_on") return [this](eng::Ref*) { cb_music(false); };
    if (description == "music_off") return [this](eng::Ref*) { cb_music(true); };
    if (description == "sound_on") return [this](eng::Ref*) { cb_sound(false); };
    if (description == "sound_off") return [this](eng::Ref*) { cb_sound(true); };
    if (description == "fullscreen") return [this](eng::Ref*) { cb_fullscreen(); };
    if (description == "tutorials") return [this](eng::Ref*) { cb_tutorials(); };
    if (description == "sound_volume") return [this](eng::Ref*) { cb_soundVolume(); };
    if (description == "music_volume") return [this](eng::Ref*) { cb_musicVolume(); };
    if (description == "quit_game") return [this](eng::Ref*) { cb_quitGame(); };
    return MenuExt::get_callback_by_description(description);
}

bool GamePauseLayer::setProperty(const std::string& name, const std::string& value)
{
    // Set from the layout; it makes onNotEnought open a dialog instead of a shop.
    if (name == "usedialog")
    {
        _useDialog = strToBool(value);
        return true;
    }
    return MenuExt::setProperty(name, value);
}

// Takes the plain name even when the item was found under options_parent. Null for an unknown name
// and for an item the layout lacks.
eng::MenuItem* GamePauseLayer::getItem(const std::string& name) const
{
    if (name == "resume") return _resume.ptr();
    if (name == "restart") return _restart.ptr();
    if (name == "restart_fuel") return _restartFuel.ptr();
    if (name == "quit") return _quit.ptr();
    if (name == "store") return _store.ptr();
    if (name == "music_on") return _musicOn.ptr();
    if (name == "music_off") return _musicOff.ptr();
    if (name == "sound_on") return _soundOn.ptr();
    if (name == "sound_off") return _soundOff.ptr();
    if (name == "fullscreen") return _fullscreen.ptr();
    if (name == "tutorials") return _tutorials.ptr();
    return nullptr;
}

// Covers only resume and the two restart items; quit and store keep their state, so the player can
// still leave while a restart is being decided.
void GamePauseLayer::setButtonsEnabled(bool enabled)
{
    for (eng::MenuItem* item : {_resume.ptr(), _restart.ptr(), _restartFuel.ptr()})
        if (item) item->setEnabled(enabled);
}

// A "show" event handled by the layout replaces the built-in animation entirely, and then neither
// scale nor opacity is touched here.
void GamePauseLayer::fadeenter()
{
    if (runEvent("show")) return;
    setScale(kEnterScale * _baseScale);
    setOpacity(0);
    runAction(eng::Spawn::create(eng::ScaleTo::create(kFadeDuration, _baseScale),
                                 eng::FadeIn::create(kFadeDuration)));
}

// The score bar goes first, before the early return, so it disappears with either kind of
// animation. A layout's own "hide" animation has kFadeDuration to play, since closeAfterFade
// removes the window after that time.
void GamePauseLayer::fadeexit()
{
    if (_scoreLayerAdded)
    {
        if (_scoreLayer) _scoreLayer->removeFromParent();
        _scoreLayer.reset(nullptr);
        _scoreLayerAdded = false;
    }
    if (runEvent("hide")) return;
    runAction(eng::Spawn::create(eng::ScaleTo::create(kFadeDuration, kEnterScale * _baseScale),
                                 eng::FadeOut::create(kFadeDuration)));
}

// The callback holds a reference, so the window outlives closeLevel and its own removal from the
// parent. Sound effects are resumed only when the battle goes on; when it is left, the scene
// closes the level first and the window is removed after that.
void GamePauseLayer::closeAfterFade(bool popBattle)
{
    IntrusivePtr<GamePauseLayer> keep(this);
    runAction(eng::Sequence::create(eng::DelayTime::create(kFadeDuration),
                                    eng::CallFunc::create(
                                        [keep, popBattle]()
                                        {
                                            if (!popBattle) AudioEngine::shared()->resumeAllEffects();
                                            keep->setEnabled(false);
                                            if (popBattle && keep->_scene) keep->_scene->closeLevel();
                                            keep->removeFromParent();
                                        })));
}

void GamePauseLayer::cb_resume()
{
    if (_closing) return;
    // Nothing here clears this flag again: once set, resume, restart and quit all return at once,
    // so the window is closed a single time.
    _closing = true;
    fadeexit();
    closeAfterFade(false);
}

void GamePauseLayer::cb_restart()
{
    if (_closing || !_scene) return;
    // Disabled before the scene is asked, so a second press cannot start another restart
    // meanwhile.
    setButtonsEnabled(false);
    // The scene may drop the window during the call, and its state is still read afterwards.
    IntrusivePtr<GamePauseLayer> keep(this);
    const bool restarted = _scene->tryRestartLevel(this);
    // A refused restart that opened nothing over the window would leave resume disabled for good.
    if (!restarted && isRunning() && !_closing) setButtonsEnabled(true);
}

// Same path as resume, but closeAfterFade also closes the level when there is a scene.
void GamePauseLayer::cb_quit()
{
    if (_closing) return;
    _closing = true;
    fadeexit();
    setButtonsEnabled(false);
    closeAfterFade(true);
}

void GamePauseLayer::cb_music(bool on)
{
    AudioEngine::shared()->musicEnabled(on);
    updateAudioSwitches();
}

void GamePauseLayer::cb_sound(bool on)
{
    AudioEngine::shared()->soundEnabled(on);
    updateAudioSwitches();
}

void GamePauseLayer::cb_soundVolume()
{
    if (_soundSlider) AudioEngine::shared()->setSoundVolume(clampVolume(_soundSlider->getProgress()));
}

void GamePauseLayer::cb_musicVolume()
{
    if (_musicSlider) AudioEngine::shared()->setMusicVolume(clampVolume(_musicSlider->getProgress()));
}

// Reads everything back from the audio engine, so in each on/off pair just one item is visible.
// The sliders get the reverse of clampVolume's scaling: a volume of 0.35 shows as 35.
void GamePauseLayer::updateAudioSwitches()
{
    AudioEngine* audio = AudioEngine::shared();
    const bool sound = audio->isSoundEnabled();
    const bool music = audio->isMusicEnabled();
    if (_soundOn) _soundOn->setVisible(sound);
    if (_soundOff) _soundOff->setVisible(!sound);
    if (_musicOn) _musicOn->setVisible(music);
    if (_musicOff) _musicOff->setVisible(!music);
    if (_soundSlider) _soundSlider->setProgress(audio->getSoundVolume() * 100.f);
    if (_musicSlider) _musicSlider->setProgress(audio->getMusicVolume() * 100.f);
}

// Flips the stored flag and saves it at once; the item's picture is then chosen from the stored
// value. A layout that does not set use_save_button counts as "no" and gets the dialog.
void GamePauseLayer::cb_fullscreen()
{
    UserData* user = UserData::shared();
    const bool fullscreen = !user->get<bool>(UserDataKey::fullscreen, UserDataDefault::fullscreen);
    user->write(UserDataKey::fullscreen, fullscreen);
    user->save();
    updateFullscreenSwitch();
    // The window mode changes at the next start; without a save button the player is asked to quit now.
    if (!strToBool(getParamCollection().get("use_save_button", "no"))) DialogRestartGame::createAndRun();
}

// The pictures come from the item's own "on" and "off" parameters. A missing one leaves the
// current picture, and an item that is not an mlMenuItem is left alone.
void GamePauseLayer::updateFullscreenSwitch()
{
    auto* item = dynamic_cast<mlMenuItem*>(_fullscreen.ptr());
    if (!item) return;
    const bool fullscreen =
        UserData::shared()->get<bool>(UserDataKey::fullscreen, UserDataDefault::fullscreen);
    const std::string image = item->getParamCollection().get(fullscreen ? "on" : "off");
    if (!image.empty()) item->setImageNormal(image);
}

// Takes effect in the user data immediately, with no dialog and no confirmation.
void GamePauseLayer::cb_tutorials()
{
    UserData* user = UserData::shared();
    user->write(UserDataKey::useTutorial,
                !user->get<bool>(UserDataKey::useTutorial, UserDataDefault::useTutorial));
    user->save();
    updateTutorialsSwitch();
}

void GamePauseLayer::updateTutorialsSwitch()
{
    auto* item = dynamic_cast<mlMenuItem*>(_tutorials.ptr());
    if (!item) return;
    const bool on = UserData::shared()->get<bool>(UserDataKey::useTutorial, UserDataDefault::useTutorial);
    const std::string image = item->getParamCollection().get(on ? "on" : "off");
    if (!image.empty()) item->setImageNormal(image);
}

void GamePauseLayer::cb_quitGame()
{
    SceneUtilities::endApplication();
}

// The layout's usedialog wins over the shops and ignores the kind. Otherwise a shopversion below 2
// opens the first shop, and from 2 on the second shop opens at a page chosen by kind: 3 gives page
// 2, anything else page 1.
void GamePauseLayer::onNotEnought(int kind)
{
    const int page = kind == 3 ? 2 : 1;
    if (_useDialog)
    {
        battlewindows::servicesFor(_scene, this).shopDialog(kNoFuelDialog, 1, 2);
        return;
    }
    if (Config::shared()->get<int>("shopversion") < 2)
        battlewindows::openFirstShop(battlewindows::servicesFor(_scene, this), _scene, false, false, false);
    else
        battlewindows::openSecondShop(battlewindows::servicesFor(_scene, this), _scene, 1, page);
}

// Calls the base class directly: this class's own visit would take the blur branch again while
// blur is on.
void GamePauseLayer::visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                                  uint32_t flags)
{
    MenuExt::visit(renderer, transform, flags);
}

void GamePauseLayer::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                           uint32_t parentFlags)
{
    if (getIsUseBlur())
        visitWithBlur(renderer, parentTransform, parentFlags);
    else
        MenuExt::visit(renderer, parentTransform, parentFlags);
}
