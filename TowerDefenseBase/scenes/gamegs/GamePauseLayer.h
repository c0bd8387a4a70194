#pragma once
// The pause window over a battle (and, without a battle scene, the settings window of the menus): resume,
// restart, quit, the music and sound switches with their volume sliders, and the full-screen switch.
//
// It is a menu, so its buttons are its direct children; the switches and sliders may sit in a sub-node named
// by the parameter "options_parent" (make it a "menuext" so its buttons take touches). It sits at the screen
// centre with zero content size. Entry and exit run the layout's "show"/"hide" events, or a scale-and-fade of
// 0.2 s without them.

#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/MenuExt.h"

#include <string>

namespace eng
{
class MenuItem;
}
class mlSlider;
class MainGS;
class ScoreLayer;

class GamePauseLayer : public MenuExt, public LayerBlur, public RestartRequester
{
public:
    static constexpr float kFadeDuration = 0.2f;
    static constexpr const char* kBattleLayout = "ini/gamescene/pause.xml";
    static constexpr const char* kOnlineLayout = "ini/gamescene/online_pause.xml";
    static constexpr const char* kNoFuelDialog = "ini/dialogs/nofuel.xml";

    // Null when the layout cannot be loaded. `scene` may be null (settings opened from a menu); then
    // `callbackProvider` (may be null) answers the callbacks this window does not know.
    static IntrusivePtr<GamePauseLayer> create(GameScene* scene, const std::string& layout,
                                               bool showScoreLayer = true,
                                               NodeExt* callbackProvider = nullptr);

    // The main menu's settings window: this window built from the menu's settings layout, with the menu
    // answering the callbacks the window does not know (the game's services build it for the menu).
    static IntrusivePtr<GamePauseLayer> createSettingsWindow(MainGS* menu);

    GamePauseLayer();
    ~GamePauseLayer() override;
    virtual bool init(GameScene* scene, const std::string& layout, bool showScoreLayer,
                      NodeExt* callbackProvider);
    using MenuExt::init;

    void onEnter() override;
    void onKeyReleased(eng::KeyCode key, eng::Event* event) override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using MenuExt::setProperty;

    // The battle scene's restart check found too little money of `kind` (3 the level's pay, 1 the online
    // bet).
    void onNotEnought(int kind) override;

    // Layout callbacks.
    void cb_resume();
    void cb_restart();
    void cb_quit();
    // `on`: the switch the player pressed turns the channel on.
    void cb_music(bool on);
    void cb_sound(bool on);
    void cb_fullscreen();
    // Tutorials on or off (the player's "usetutorial"); forced tutorials are shown either way.
    void cb_tutorials();
    void cb_soundVolume();
    void cb_musicVolume();
    void cb_quitGame();

    // Shows the switch that matches each channel and puts the current volumes on the sliders.
    void updateAudioSwitches();
    void updateFullscreenSwitch();
    void updateTutorialsSwitch();
    void fadeenter();
    void fadeexit();

    // Blurred drawing while covered.
    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

    GameScene* getGameScene() const { return _scene; }
    float getBaseScale() const { return _baseScale; }
    bool getUseDialog() const { return _useDialog; }
    bool isScoreLayerAdded() const { return _scoreLayerAdded; }
    eng::MenuItem* getItem(const std::string& name) const;
    mlSlider* getSoundSlider() const { return _soundSlider.ptr(); }
    mlSlider* getMusicSlider() const { return _musicSlider.ptr(); }

private:
    void setButtonsEnabled(bool enabled);
    void closeAfterFade(bool popBattle);

    GameScene* _scene = nullptr;
    NodeExt* _callbackProvider = nullptr;
    IntrusivePtr<eng::MenuItem> _resume;
    IntrusivePtr<eng::MenuItem> _restart;
    IntrusivePtr<eng::MenuItem> _restartFuel;
    IntrusivePtr<eng::MenuItem> _quit;
    IntrusivePtr<eng::MenuItem> _store;
    IntrusivePtr<eng::MenuItem> _musicOn;
    IntrusivePtr<eng::MenuItem> _musicOff;
    IntrusivePtr<eng::MenuItem> _soundOn;
    IntrusivePtr<eng::MenuItem> _soundOff;
    IntrusivePtr<eng::MenuItem> _fullscreen;
    IntrusivePtr<eng::MenuItem> _tutorials;
    IntrusivePtr<mlSlider> _soundSlider;
    IntrusivePtr<mlSlider> _musicSlider;
    IntrusivePtr<ScoreLayer> _scoreLayer;
    bool _showScoreLayer = false;
    float _baseScale = 1.f;
    bool _useDialog = false;
    bool _scoreLayerAdded = false;
    bool _closing = false;
};
