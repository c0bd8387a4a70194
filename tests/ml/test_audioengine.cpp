/*
 * Drives the shared AudioEngine of the ml layer against a recording backend. Most checks compare
 * two sides: what the wrapper reports (ids, settings, list of effects) and what eng::AudioEngine
 * holds for the same id (state, volume, loop, pan). The wrapper is one shared object, so its state
 * outlives a test; the fixture therefore resets it before each test and detaches hooks, backend
 * and resource root afterwards. Storage stands behind the hooks as a settings store, which lets
 * the tests watch values travel in both directions.
 */
#include "ml/Audio/AudioEngine.h"

#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "ml/macroses.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace
{

const std::string kMenuMusic = "audio/music/menu.mp3";
const std::string kMapMusic = "audio/music/map.mp3";
const std::string kShot = "audio/sound/shot.mp3";
const std::string kHit = "audio/sound/hit.mp3";

// An empty hook detaches the engine from whatever storage was installed. The lambdas made by
// Storage point at a local object, so they have to be gone before the engine next consults them
// after that object's lifetime.
void clearHooks()
{
    AudioEngine::callback_isSoundEnabled(nullptr);
    AudioEngine::callback_isMusicEnabled(nullptr);
    AudioEngine::callback_setSoundEnabled(nullptr);
    AudioEngine::callback_setMusicEnabled(nullptr);
    AudioEngine::callback_getSoundVolume(nullptr);
    AudioEngine::callback_getMusicVolume(nullptr);
    AudioEngine::callback_setSoundVolume(nullptr);
    AudioEngine::callback_setMusicVolume(nullptr);
}

// Settings as the user data store would keep them.
struct Storage
{
    bool sound = true;
    bool music = true;
    float soundVolume = 1.f;
    float musicVolume = 0.3f;

    // Each lambda captures the bare this pointer: the object must neither move nor die while the
    // hooks are in use. Getters read the fields at call time, so a change to a field is seen
    // without installing again.
    void install()
    {
        AudioEngine::callback_isSoundEnabled([this] { return sound; });
        AudioEngine::callback_isMusicEnabled([this] { return music; });
        AudioEngine::callback_setSoundEnabled([this](bool v) { sound = v; });
        AudioEngine::callback_setMusicEnabled([this](bool v) { music = v; });
        AudioEngine::callback_getSoundVolume([this] { return soundVolume; });
        AudioEngine::callback_getMusicVolume([this] { return musicVolume; });
        AudioEngine::callback_setSoundVolume([this](float v) { soundVolume = v; });
        AudioEngine::callback_setMusicVolume([this](float v) { musicVolume = v; });
    }
};

class AudioEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files merely have to exist under the temporary root. Their four bytes are never
        // decoded here, whereas a path with no file behind it is refused before the backend is
        // asked to play.
        for (const std::string& f : {kMenuMusic, kMapMusic, kShot, kHit})
            testsupport::writeFile(_root.path() / f, "RIFF");
        eng::FileUtils::getInstance()->setResourceRoot(_root.dir());
        _backend = std::make_shared<eng::RecordingAudioBackend>();
        eng::AudioEngine::setBackend(_backend);

        // Hooks go first, so that the resetting setters below cannot write into a storage left by
        // an earlier test.
        clearHooks();
        audio = AudioEngine::shared();
        // Stopping also forgets the current music name. Without it, a test that plays the same
        // file as the previous one would be taken for a repeat and start nothing.
        audio->stopMusic();
        audio->stopAllEffects();
        audio->soundEnabled(true);
        audio->musicEnabled(true);
        audio->setSoundVolume(1.f);
        audio->setMusicVolume(0.3f);
        // Clearing comes last, because the reset itself may reach the backend and the tests count
        // "play" calls from zero.
        _backend->clearCalls();
    }

    void TearDown() override
    {
        // Playback ends while the recording backend is still installed; only then is the backend
        // detached.
        audio->stopMusic();
        audio->stopAllEffects();
        clearHooks();
        eng::AudioEngine::setBackend(nullptr);
        eng::FileUtils::getInstance()->resetForTests();
        // One test sets this macro, but erasing it here also covers a test that leaves early
        // through a failed ASSERT.
        macros::erase("music_map");
    }

    eng::RecordingAudioBackend& backend() { return *_backend; }

    AudioEngine* audio = nullptr;

private:
    testsupport::TempDir _root;
    // Shared with the engine; the fixture keeps its own reference so that tests can read the
    // recorded calls and end sounds by hand.
    std::shared_ptr<eng::RecordingAudioBackend> _backend;
};

TEST_F(AudioEngineTest, StoredSettingsAreAppliedAndVolumesFromStorageAreMadeSafe)
{
    struct Case
    {
        const char* what;
        float storedMusic;
        float expectedMusic;
    };
    // Finite values are clamped to the nearer bound, so 5 becomes 1 and -2 becomes 0. NaN has no
    // nearer bound and gets 0.3. The row before it left the volume at 0, so 0.3 is a fixed
    // fallback and not the previous setting.
    const Case cases[] = {
        {"in range", 0.5f, 0.5f},
        {"above 1", 5.f, 1.f},
        {"below 0", -2.f, 0.f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Storage storage;
        storage.sound = false;
        storage.soundVolume = 0.25f;
        storage.musicVolume = c.storedMusic;
        storage.install();

        audio->applyStoredSettings();

        EXPECT_FALSE(audio->isSoundEnabled());
        EXPECT_TRUE(audio->isMusicEnabled());
        EXPECT_FLOAT_EQ(audio->getSoundVolume(), 0.25f);
        EXPECT_FLOAT_EQ(audio->getMusicVolume(), c.expectedMusic);
        // The usable value is written back, so a damaged file heals.
        EXPECT_FLOAT_EQ(storage.musicVolume, c.expectedMusic);
        // The storage of this row dies at the closing brace, so its hooks must be removed before
        // that. The checks above are EXPECT, not ASSERT, which means a failure cannot skip this
        // line.
        clearHooks();
    }
}

TEST_F(AudioEngineTest, WithoutHooksTheLastSettingsAreKept)
{
    // SetUp left no hooks installed, so the values read back below can only come from the engine's
    // own copy.
    audio->setSoundVolume(0.4f);
    audio->setMusicVolume(0.7f);
    audio->soundEnabled(false);
    EXPECT_FLOAT_EQ(audio->getSoundVolume(), 0.4f);
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.7f);
    EXPECT_FALSE(audio->isSoundEnabled());
}

TEST_F(AudioEngineTest, SettersWriteThroughTheHooks)
{
    Storage storage;
    storage.install();
    audio->soundEnabled(false);
    audio->musicEnabled(false);
    audio->setSoundVolume(0.6f);
    audio->setMusicVolume(0.1f);
    EXPECT_FALSE(storage.sound);
    EXPECT_FALSE(storage.music);
    EXPECT_FLOAT_EQ(storage.soundVolume, 0.6f);
    EXPECT_FLOAT_EQ(storage.musicVolume, 0.1f);
    EXPECT_FALSE(audio->isSoundEnabled());
    EXPECT_FALSE(audio->isMusicEnabled());
}

TEST_F(AudioEngineTest, VolumeOutsideTheRangeIsAProgrammingError)
{
    // Both bounds are inclusive. A setter refuses a bad value outright, unlike
    // applyStoredSettings, which repairs one: 1.5 is fatal here, while a stored 5 turns into 1.
    EXPECT_FATAL(audio->setSoundVolume(1.5f), "volume >= 0.f && volume <= 1.f");
    EXPECT_FATAL(audio->setMusicVolume(-0.1f), "volume >= 0.f && volume <= 1.f");
}

TEST_F(AudioEngineTest, DisabledMusicStillStartsSilentlyAndBecomesAudibleWhenEnabled)
{
    audio->musicEnabled(false);
    audio->playMusic(kMenuMusic, true);

    const int id = audio->getMusicId();
    ASSERT_NE(id, AudioEngine::kNoSound);
    EXPECT_EQ(eng::AudioEngine::getState(id), eng::AudioState::Playing);
    EXPECT_TRUE(eng::AudioEngine::isLoop(id));
    // Disabling acts on the volume and not on the playback. The music has a valid id and is
    // running at 0, so enabling it later needs only a volume change and no restart.
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(id), 0.f);

    audio->musicEnabled(true);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(id), 0.3f);
    audio->setMusicVolume(0.8f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(id), 0.8f);
}

TEST_F(AudioEngineTest, TheSameMusicIsNotRestartedEvenAfterItFinished)
{
    audio->playMusic(kMenuMusic, false);
    const int first = audio->getMusicId();
    audio->playMusic(kMenuMusic, false);
    EXPECT_EQ(audio->getMusicId(), first);
    EXPECT_EQ(backend().count("play"), 1u);

    // Ending the sound in the backend invalidates the id but not the remembered name. The repeat
    // check goes by name, so the third request still starts nothing and the play count stays at 1.
    ASSERT_TRUE(backend().finish(first));
    EXPECT_EQ(audio->getMusicId(), AudioEngine::kNoSound);
    audio->playMusic(kMenuMusic, false);
    EXPECT_EQ(backend().count("play"), 1u);
    EXPECT_EQ(audio->getCurrentMusic(), kMenuMusic);
}

TEST_F(AudioEngineTest, NewMusicReplacesThePlayingOne)
{
    audio->playMusic(kMenuMusic, true);
    const int menu = audio->getMusicId();
    // kMusicMap is resolved through this macro when the music is requested, so the macro has to be
    // set first. The current music is then reported as the resolved path.
    macros::set("music_map", kMapMusic);
    audio->playMusic(kMusicMap, true);

    // Unknown is the state of an id the engine no longer holds, which shows that the old music was
    // stopped and not just paused.
    EXPECT_EQ(eng::AudioEngine::getState(menu), eng::AudioState::Unknown);
    const int map = audio->getMusicId();
    ASSERT_NE(map, AudioEngine::kNoSound);
    EXPECT_NE(map, menu);
    EXPECT_EQ(eng::AudioEngine::getFile(map), kMapMusic);
    EXPECT_EQ(audio->getCurrentMusic(), kMapMusic);
}

TEST_F(AudioEngineTest, MissingMusicFileLeavesThePlayingMusicAlone)
{
    audio->playMusic(kMenuMusic, true);
    const int menu = audio->getMusicId();
    audio->playMusic("audio/music/none.mp3", true);

    EXPECT_EQ(audio->getMusicId(), menu);
    EXPECT_EQ(eng::AudioEngine::getState(menu), eng::AudioState::Playing);
    // The requested name is remembered even though its file is missing, so here the name and the
    // playing id belong to different music.
    EXPECT_EQ(audio->getCurrentMusic(), "audio/music/none.mp3");
    EXPECT_EQ(backend().count("play"), 1u);
}

TEST_F(AudioEngineTest, StoppedMusicCanBeStartedAgain)
{
    audio->playMusic(kMenuMusic, true);
    const int first = audio->getMusicId();
    audio->stopMusic();
    EXPECT_EQ(audio->getMusicId(), AudioEngine::kNoSound);
    EXPECT_EQ(eng::AudioEngine::getState(first), eng::AudioState::Unknown);

    audio->playMusic(kMenuMusic, true);
    EXPECT_NE(audio->getMusicId(), AudioEngine::kNoSound);
    // A restart is given a fresh id; one kept from before the stop does not refer to the new
    // playback.
    EXPECT_NE(audio->getMusicId(), first);
}

TEST_F(AudioEngineTest, EffectsPlayAtTheSoundVolumeAndLeaveTheListWhenFinished)
{
    EXPECT_EQ(audio->playEffect("audio/sound/none.mp3"), AudioEngine::kNoSound);
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    EXPECT_EQ(backend().count("play"), 0u);

    audio->setSoundVolume(0.5f);
    const int shot = audio->playEffect(kShot, true, 0.9f, -0.5f);
    const int hit = audio->playEffect2(kHit);
    ASSERT_NE(shot, AudioEngine::kNoSound);
    ASSERT_NE(hit, AudioEngine::kNoSound);
    // The list keeps the order in which the effects were started.
    EXPECT_EQ(audio->getPlayingEffects(), (std::vector<int>{shot, hit}));
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(shot), 0.5f); // the volume argument is not used
    EXPECT_FLOAT_EQ(eng::AudioEngine::getPan(shot), -0.5f);
    EXPECT_TRUE(eng::AudioEngine::isLoop(shot));
    EXPECT_FALSE(eng::AudioEngine::isLoop(hit));

    // Effects that end by themselves drop out of the list, while the looping shot remains until it
    // is stopped explicitly.
    ASSERT_TRUE(backend().finish(hit));
    EXPECT_EQ(audio->getPlayingEffects(), (std::vector<int>{shot}));
    audio->stopEffect(shot);
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    EXPECT_EQ(eng::AudioEngine::getState(shot), eng::AudioState::Unknown);
}

TEST_F(AudioEngineTest, SoundSwitchAndVolumeReachEveryPlayingEffectButNotTheMusic)
{
    audio->playMusic(kMenuMusic, true);
    const int music = audio->getMusicId();
    const int a = audio->playEffect(kShot);
    const int b = audio->playEffect(kHit);

    audio->setSoundVolume(0.6f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(a), 0.6f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(b), 0.6f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(music), 0.3f);

    audio->soundEnabled(false);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(a), 0.f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(b), 0.f);
    // An effect started while sound is off still gets an id and runs at 0. That is why switching
    // sound on can raise it to 0.6 together with the older one.
    const int muted = audio->playEffect(kShot);
    EXPECT_NE(muted, AudioEngine::kNoSound);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(muted), 0.f);

    audio->soundEnabled(true);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(a), 0.6f);
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(muted), 0.6f);
}

TEST_F(AudioEngineTest, PauseAndResumeAllLeaveTheMusicAsItWas)
{
    struct Case
    {
        const char* what;
        bool musicPausedBefore;
    };
    for (const Case& c : {Case{"music playing", false}, Case{"music paused", true}})
    {
        SCOPED_TRACE(c.what);
        // Needed for the second row: the music would otherwise still be playing, and the repeated
        // request would be ignored instead of giving a fresh start.
        audio->stopMusic();
        audio->playMusic(kMenuMusic, true);
        const int music = audio->getMusicId();
        const int effect = audio->playEffect(kShot, true);
        if (c.musicPausedBefore) audio->pauseBackgroundMusic();
        const eng::AudioState musicState =
            c.musicPausedBefore ? eng::AudioState::Paused : eng::AudioState::Playing;

        audio->pauseAllEffects();
        EXPECT_EQ(eng::AudioEngine::getState(effect), eng::AudioState::Paused);
        EXPECT_EQ(eng::AudioEngine::getState(music), musicState);

        // Resuming everything must not wake music that was paused beforehand; in the second row it
        // stays Paused until resumeBackgroundMusic is called.
        audio->resumeAllEffects();
        EXPECT_EQ(eng::AudioEngine::getState(effect), eng::AudioState::Playing);
        EXPECT_EQ(eng::AudioEngine::getState(music), musicState);

        audio->resumeBackgroundMusic();
        EXPECT_EQ(eng::AudioEngine::getState(music), eng::AudioState::Playing);
        audio->stopAllEffects();
    }
}

TEST_F(AudioEngineTest, StopAllEffectsStopsTheListedEffectsOnly)
{
    audio->playMusic(kMenuMusic, true);
    const int music = audio->getMusicId();
    const int a = audio->playEffect(kShot, true);
    const int b = audio->playEffect(kHit, true);
    audio->pauseEffect(b);
    EXPECT_EQ(eng::AudioEngine::getState(b), eng::AudioState::Paused);
    audio->resumeEffect(b);
    EXPECT_EQ(eng::AudioEngine::getState(b), eng::AudioState::Playing);

    audio->stopAllEffects();
    EXPECT_TRUE(audio->getPlayingEffects().empty());
    EXPECT_EQ(eng::AudioEngine::getState(a), eng::AudioState::Unknown);
    EXPECT_EQ(eng::AudioEngine::getState(b), eng::AudioState::Unknown);
    EXPECT_EQ(eng::AudioEngine::getState(music), eng::AudioState::Playing);
}

TEST(AudioNames, EffectNamesAreDirectoryStemAndExtension)
{
    EXPECT_EQ(kSoundGameTowerBuy, "audio/sound/Building.mp3");
    EXPECT_EQ(kSoundGameTowerUpgrade, kSoundGameTowerBuy);
    EXPECT_EQ(kSoundShopShow, "audio/sound/Shop_Open.mp3");
    EXPECT_EQ(kSoundTowerLaserCharge, "audio/sound/laser_charge.mp3");
    // This effect has an empty stem, so only directory and extension remain. The music constant
    // below is macro text instead of a path and is resolved when played.
    EXPECT_EQ(kSoundGameTowerBuyCancel, "audio/sound/.mp3");
    EXPECT_EQ(kMusicGameBattle, "##music_gamebattle##");
}

} // namespace
