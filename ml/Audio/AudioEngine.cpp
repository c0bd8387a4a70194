/*
 * Keeps one music track and a list of running effects on top of eng::AudioEngine, which does the
 * playing. Settings are read and saved through optional hooks shared by the whole process; without
 * a hook the object's own fields serve. Switching sound or music off sets the volume of what is
 * playing to 0 instead of stopping it, so the chosen volume survives. Finish callbacks drop the
 * ids of sounds that have ended, which keeps later volume changes to live ones.
 */
#include "ml/Audio/AudioEngine.h"

#include "engine/Audio.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "ml/macroses.h"

#include <algorithm>
#include <cmath>

namespace
{

// The two defaults replace a stored volume that is NaN or infinite; a finite one out of range is
// clamped instead.
constexpr float kDefaultSoundVolume = 1.f;
constexpr float kDefaultMusicVolume = 0.3f;

// Each hook may be empty and is tested before it is called.
struct Hooks
{
    std::function<bool()> isSoundEnabled;
    std::function<bool()> isMusicEnabled;
    std::function<void(bool)> setSoundEnabled;
    std::function<void(bool)> setMusicEnabled;
    std::function<float()> getSoundVolume;
    std::function<float()> getMusicVolume;
    std::function<void(float)> setSoundVolume;
    std::function<void(float)> setMusicVolume;
};

// Built on first use, so hooks can be registered before any AudioEngine object exists.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

// Stored volumes come from a file the player can edit: keep them usable instead of tripping the range check.
float sanitizeVolume(float stored, float fallback)
{
    // This has to come first, because std::clamp hands NaN back unchanged. Finite values are cut
    // to the range: 1.7 becomes 1, -0.2 becomes 0.
    if (!std::isfinite(stored)) return fallback;
    return std::clamp(stored, 0.f, 1.f);
}

// Volumes given by code are checked, not clamped; NaN fails both comparisons and so trips the
// assertion too.
void checkVolume(float volume)
{
    ENG_ASSERT_MSG(volume >= 0.f && volume <= 1.f, "volume >= 0.f && volume <= 1.f");
}

} // namespace

// Registering a hook, here and below, only stores it. Sounds already playing keep their volume
// until applyStoredSettings() or a setter runs.
void AudioEngine::callback_isSoundEnabled(std::function<bool()> hook)
{
    hooks().isSoundEnabled = std::move(hook);
}
void AudioEngine::callback_isMusicEnabled(std::function<bool()> hook)
{
    hooks().isMusicEnabled = std::move(hook);
}
void AudioEngine::callback_setSoundEnabled(std::function<void(bool)> hook)
{
    hooks().setSoundEnabled = std::move(hook);
}
void AudioEngine::callback_setMusicEnabled(std::function<void(bool)> hook)
{
    hooks().setMusicEnabled = std::move(hook);
}
void AudioEngine::callback_getSoundVolume(std::function<float()> hook)
{
    hooks().getSoundVolume = std::move(hook);
}
void AudioEngine::callback_getMusicVolume(std::function<float()> hook)
{
    hooks().getMusicVolume = std::move(hook);
}
void AudioEngine::callback_setSoundVolume(std::function<void(float)> hook)
{
    hooks().setSoundVolume = std::move(hook);
}
void AudioEngine::callback_setMusicVolume(std::function<void(float)> hook)
{
    hooks().setMusicVolume = std::move(hook);
}

void AudioEngine::onCreate()
{
    applyStoredSettings();
}

// The flags go first because applying a volume depends on them. Each value read is also written
// back through its set hook, so a stored volume of 1.7 is saved again as 1.
void AudioEngine::applyStoredSettings()
{
    const Hooks& h = hooks();
    soundEnabled(h.isSoundEnabled ? h.isSoundEnabled() : true);
    musicEnabled(h.isMusicEnabled ? h.isMusicEnabled() : true);
    setSoundVolume(getSoundVolume());
    setMusicVolume(getMusicVolume());
}

// A hook's answer takes precedence over the field, so a change in the stored settings is seen at
// the next call.
float AudioEngine::getSoundVolume() const
{
    const Hooks& h = hooks();
    return h.getSoundVolume ? sanitizeVolume(h.getSoundVolume(), kDefaultSoundVolume) : _soundVolume;
}

float AudioEngine::getMusicVolume() const
{
    const Hooks& h = hooks();
    return h.getMusicVolume ? sanitizeVolume(h.getMusicVolume(), kDefaultMusicVolume) : _musicVolume;
}

// Effects that are playing fall silent or become audible at once; none is stopped or restarted.
void AudioEngine::soundEnabled(bool enabled)
{
    _soundEnabled = enabled;
    if (hooks().setSoundEnabled) hooks().setSoundEnabled(enabled);
    applySoundVolume(getSoundVolume());
}

void AudioEngine::musicEnabled(bool enabled)
{
    _musicEnabled = enabled;
    if (hooks().setMusicEnabled) hooks().setMusicEnabled(enabled);
    applyMusicVolume(getMusicVolume());
}

// The volume is remembered and saved even while sound is off, when 0 is what actually gets
// applied.
void AudioEngine::setSoundVolume(float volume)
{
    checkVolume(volume);
    _soundVolume = volume;
    if (hooks().setSoundVolume) hooks().setSoundVolume(volume);
    applySoundVolume(volume);
}

void AudioEngine::setMusicVolume(float volume)
{
    checkVolume(volume);
    _musicVolume = volume;
    if (hooks().setMusicVolume) hooks().setMusicVolume(volume);
    applyMusicVolume(volume);
}

// Reaches only effects still in the list; new ones get their volume in playEffect.
void AudioEngine::applySoundVolume(float volume)
{
    const float applied = _soundEnabled ? volume : 0.f;
    for (int id : _effects)
        eng::AudioEngine::setVolume(id, applied);
}

void AudioEngine::applyMusicVolume(float volume)
{
    if (_musicId != kNoSound) eng::AudioEngine::setVolume(_musicId, _musicEnabled ? volume : 0.f);
}

void AudioEngine::playMusic(const std::string& name, bool loop)
{
    const std::string file = macros::parse(name);
    // Asking for the current track again does not restart it. A track that ended by itself still
    // counts as current until stopMusic() clears the name.
    if (file == _currentMusic) return;
    _currentMusic = file;
    if (!eng::FileUtils::getInstance()->isFileExist(file)) return;

    // The old track is stopped before the new one starts, so the two never overlap.
    if (_musicId != kNoSound) eng::AudioEngine::stop(_musicId);
    // Disabled music still plays, silently, so that switching it on is heard at once.
    const float volume = _musicEnabled ? getMusicVolume() : 0.f;
    _musicId = eng::AudioEngine::play(file, loop, volume);
    if (_musicId == eng::AudioEngine::INVALID_ID)
    {
        _musicId = kNoSound;
        return;
    }
    eng::AudioEngine::setFinishCallback(_musicId,
                                        [this](int id, const std::string&)
                                        {
                                            // Compared by id so that a late callback from an
                                            // earlier track cannot clear the id of the one now
                                            // playing.
                                            if (_musicId == id) _musicId = kNoSound;
                                        });
}

// The volume argument is ignored: effects share the one sound volume. The pan is cut to -1..1. The
// id returned is what the stop, pause and resume methods take.
int AudioEngine::playEffect(const std::string& name, bool loop, float /*volume*/, float pan)
{
    const std::string file = macros::parse(name);
    if (!eng::FileUtils::getInstance()->isFileExist(file)) return kNoSound;

    // With sound off the effect still starts, silently, and is listed, so that switching sound on
    // makes it audible.
    const float volume = _soundEnabled ? getSoundVolume() : 0.f;
    const int id = eng::AudioEngine::play(file, loop, volume, std::clamp(pan, -1.f, 1.f));
    if (id == eng::AudioEngine::INVALID_ID) return kNoSound;
    _effects.push_back(id);
    // The callback captures this, so the object must outlive the effects it started.
    eng::AudioEngine::setFinishCallback(id,
                                        [this](int finished, const std::string&) { removeEffect(finished); });
    return id;
}

// An id that is not in the list is ignored, so removing the same effect twice is harmless.
void AudioEngine::removeEffect(int id)
{
    _effects.erase(std::remove(_effects.begin(), _effects.end(), id), _effects.end());
}

// kNoSound is accepted, so the result of a failed playEffect can be passed straight in.
void AudioEngine::stopEffect(int id)
{
    if (id == kNoSound) return;
    eng::AudioEngine::stop(id);
    removeEffect(id);
}

void AudioEngine::pauseEffect(int id)
{
    if (id != kNoSound) eng::AudioEngine::pause(id);
}

void AudioEngine::resumeEffect(int id)
{
    if (id != kNoSound) eng::AudioEngine::resume(id);
}

void AudioEngine::stopMusic()
{
    if (_musicId != kNoSound) eng::AudioEngine::stop(_musicId);
    _musicId = kNoSound;
    // Nothing is current any more: the same music asked for again starts afresh.
    _currentMusic.clear();
}

void AudioEngine::stopAllEffects()
{
    // The ids are moved to a local list first, so the loop stays valid even if stopping a sound
    // leads back to removeEffect. The clear() is there because a moved-from vector has no
    // guaranteed content.
    const std::vector<int> effects = std::move(_effects);
    _effects.clear();
    for (int id : effects)
        eng::AudioEngine::stop(id);
}

void AudioEngine::pauseAllEffects()
{
    // pauseAll() also pauses the music, so its state is read beforehand and it is resumed only if
    // it was playing. Music that was already paused stays paused.
    const bool musicPlaying =
        _musicId != kNoSound && eng::AudioEngine::getState(_musicId) == eng::AudioState::Playing;
    eng::AudioEngine::pauseAll();
    if (musicPlaying) eng::AudioEngine::resume(_musicId);
}

void AudioEngine::resumeAllEffects()
{
    // The mirror case: resumeAll() would also wake music that was paused on its own, so that is
    // paused again.
    const bool musicPaused =
        _musicId != kNoSound && eng::AudioEngine::getState(_musicId) == eng::AudioState::Paused;
    eng::AudioEngine::resumeAll();
    if (musicPaused) eng::AudioEngine::pause(_musicId);
}

void AudioEngine::pauseBackgroundMusic()
{
    if (_musicId != kNoSound) eng::AudioEngine::pause(_musicId);
}

void AudioEngine::resumeBackgroundMusic()
{
    if (_musicId != kNoSound) eng::AudioEngine::resume(_musicId);
}
