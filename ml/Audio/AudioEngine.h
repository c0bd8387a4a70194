#pragma once
// The game's sound front end over the engine's player (eng::AudioEngine): one music channel and any number of
// effects, both following the player's settings (on/off and volume per channel). The settings live outside
// (the user data store); eight process-wide hooks connect them, and without a hook a built-in answer is used.
//
// Names go through the layout macros first, so music names are written as "##music_map##" and resolved by the
// table that start-up fills from "ini/sounds.xml".

#include "ml/Singlton.h"

#include <functional>
#include <string>
#include <vector>

// Directories and extensions of the sound files.
inline const std::string kPathSound = "audio/sound/";
inline const std::string kPathMusic = "audio/music/";
inline const std::string kSoundsEXT = ".mp3";
inline const std::string kMusicEXT = ".mp3";

// Music: macros resolved when played.
inline const std::string kMusicMainMenu = "##music_mainmenu##";
inline const std::string kMusicMap = "##music_map##";
inline const std::string kMusicGamePeace = "##music_gamepeace##";
inline const std::string kMusicGameBattle = "##music_gamebattle##";
inline const std::string kMusicVictory = "##music_victory##";
inline const std::string kMusicDefeat = "##music_defeat##";

// Effects.
inline const std::string kSoundGameTowerBuy = kPathSound + "Building" + kSoundsEXT;
inline const std::string kSoundGameTowerUpgrade = kPathSound + "Building" + kSoundsEXT;
inline const std::string kSoundGameTowerPlaceActivate = kPathSound + "Clearing" + kSoundsEXT;
inline const std::string kSoundGameTowerPlaceSelect = kPathSound + "Click_2" + kSoundsEXT;
inline const std::string kSoundGameWaveIcon = kPathSound + "Click" + kSoundsEXT;
inline const std::string kSoundShopShow = kPathSound + "Shop_Open" + kSoundsEXT;
inline const std::string kSoundShopHide = kPathSound + "Shop_Close" + kSoundsEXT;
inline const std::string kSoundShopPurchase = kPathSound + "Buying" + kSoundsEXT;
inline const std::string kSoundLabUpgrade = kPathSound + "Upgrade_01" + kSoundsEXT;
inline const std::string kSoundRouletteTick = kPathSound + "rouletteTick" + kSoundsEXT;
inline const std::string kSoundTada = kPathSound + "Tada" + kSoundsEXT;
inline const std::string kSoundGamePauseOn = kPathSound + "game_pause_on" + kSoundsEXT;
inline const std::string kSoundGamePauseOff = kPathSound + "game_pause_off" + kSoundsEXT;
// Has no stem of its own: the directory followed directly by the extension.
inline const std::string kSoundGameTowerBuyCancel = kPathSound + kSoundsEXT;
inline const std::string kSoundGameTowerSelling = kPathSound + "game_tower_selling" + kSoundsEXT;
inline const std::string kSoundGameTowerUpgradeCancel = kPathSound + "game_tower_upgrade_cancel" + kSoundsEXT;
inline const std::string kSoundGameMoneyAdd = kPathSound + "game_money_add" + kSoundsEXT;
inline const std::string kSoundGameCrystalAdd = kPathSound + "game_crystal_add" + kSoundsEXT;
inline const std::string kSoundGameFinishSuccess = kPathSound + "game_win" + kSoundsEXT;
inline const std::string kSoundGameFinishFailed = kPathSound + "game_fail" + kSoundsEXT;
inline const std::string kSoundStatisticAppearance = kPathSound + "statistic_appearance" + kSoundsEXT;
inline const std::string kSoundAppearanceText = kPathSound + "appearance_text" + kSoundsEXT;
inline const std::string kSoundAppearanceImage = kPathSound + "appearance_image" + kSoundsEXT;
inline const std::string kSoundGameStart = kPathSound + "game_start" + kSoundsEXT;
inline const std::string kSoundTowerAckAckShoot = kPathSound + "ackack_shoot" + kSoundsEXT;
inline const std::string kSoundTowerAckAckBulletHit = kPathSound + "ackack_bullet_hit" + kSoundsEXT;
inline const std::string kSoundTowerFlaregunShoot = kPathSound + "flaregun_shoot" + kSoundsEXT;
inline const std::string kSoundTowerFlaregunRacketHit = kPathSound + "flaregun_racket_hit" + kSoundsEXT;
inline const std::string kSoundTowerFlaregunCocking = kPathSound + "flaregun_cocking" + kSoundsEXT;
inline const std::string kSoundTowerFlaregunRelax = kPathSound + "flaregun_relax" + kSoundsEXT;
inline const std::string kSoundTowerFiregunShoot = kPathSound + "firegun_shoot" + kSoundsEXT;
inline const std::string kSoundTowerTeslaShoot = kPathSound + "tesla_shoot" + kSoundsEXT;
inline const std::string kSoundTowerTeslaRelax = kPathSound + "tesla_relax" + kSoundsEXT;
inline const std::string kSoundTowerLaserShoot = kPathSound + "laser_shoot" + kSoundsEXT;
inline const std::string kSoundTowerLaserCharge = kPathSound + "laser_charge" + kSoundsEXT;
inline const std::string kSoundTowerLaserCocking = kPathSound + "laser_cocking" + kSoundsEXT;
inline const std::string kSoundTowerLaserRelax = kPathSound + "laser_relax" + kSoundsEXT;
inline const std::string kSoundTowerNitrogenShoot = kPathSound + "nitrogen_shoot" + kSoundsEXT;
inline const std::string kSoundTowerHowitzerShoot = kPathSound + "howitzer_shoot" + kSoundsEXT;
inline const std::string kSoundGameFastModeOn = kPathSound + "game_fastmode_on" + kSoundsEXT;
inline const std::string kSoundGameFastModeOff = kPathSound + "game_fastmode_off" + kSoundsEXT;
inline const std::string kSoundGameSelectTower = kPathSound + "game_select_tower" + kSoundsEXT;
inline const std::string kSoundGarageUpgradeYes = kPathSound + "garage_upgrade_yes" + kSoundsEXT;
inline const std::string kSoundGarageUpgradeCancel = kPathSound + "garage_upgrade_cancel" + kSoundsEXT;

class AudioEngine : public Singlton<AudioEngine>
{
    friend class Singlton<AudioEngine>;

public:
    static constexpr int kNoSound = -1;

    // Storage hooks; an empty function puts the built-in answer back.
    static void callback_isSoundEnabled(std::function<bool()> hook);
    static void callback_isMusicEnabled(std::function<bool()> hook);
    static void callback_setSoundEnabled(std::function<void(bool)> hook);
    static void callback_setMusicEnabled(std::function<void(bool)> hook);
    static void callback_getSoundVolume(std::function<float()> hook);
    static void callback_getMusicVolume(std::function<float()> hook);
    static void callback_setSoundVolume(std::function<void(float)> hook);
    static void callback_setMusicVolume(std::function<void(float)> hook);

    void onCreate() override;
    // Reads the stored on/off switches and volumes and applies them (done once at creation; start-up may call
    // it again after installing the hooks).
    void applyStoredSettings();

    // Plays the music unless that same name is already the current music (playing, paused or finished).
    // A missing file changes the current name and leaves whatever plays alone.
    void playMusic(const std::string& name, bool loop = true);
    // Id of the new effect, or kNoSound when the file does not exist. The volume argument is kept for the
    // callers' sake; effects always play at the sound volume. pan: -1 left ... 1 right.
    int playEffect(const std::string& name, bool loop = false, float volume = 1.f, float pan = 0.f);
    int playEffect2(const std::string& name) { return playEffect(name, false); }
    void stopEffect(int id);
    void pauseEffect(int id);
    void resumeEffect(int id);
    void stopMusic();
    void stopAllEffects();
    // Pause or resume every sound but leave the music as it was.
    void pauseAllEffects();
    void resumeAllEffects();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();

    void soundEnabled(bool enabled);
    void musicEnabled(bool enabled);
    bool isSoundEnabled() const { return _soundEnabled; }
    bool isMusicEnabled() const { return _musicEnabled; }
    // v in [0, 1]; stored through the save hook and applied at once (0 while the channel is off).
    void setSoundVolume(float volume);
    void setMusicVolume(float volume);
    // The stored volume (the load hook), or the last one set when no hook is installed. A stored value
    // outside [0, 1] is clamped; one that is not a number gives the default.
    float getSoundVolume() const;
    float getMusicVolume() const;

    const std::string& getCurrentMusic() const { return _currentMusic; }
    int getMusicId() const { return _musicId; }
    const std::vector<int>& getPlayingEffects() const { return _effects; }

protected:
    AudioEngine() = default;

private:
    void applySoundVolume(float volume);
    void applyMusicVolume(float volume);
    void removeEffect(int id);

    std::string _currentMusic;
    bool _soundEnabled = true;
    bool _musicEnabled = true;
    std::vector<int> _effects;
    int _musicId = kNoSound;
    // The volumes last set, answered when no load hook is installed.
    float _soundVolume = 1.f;
    float _musicVolume = 0.3f;
};
