/*
 * Keeps a pool of sounds by id and ends them without any audio output, behind a static facade that
 * clamps its arguments and forwards to the installed backend. A sound that does not loop is ended
 * through the main queue: play() posts the end, the posted step checks that the sound still exists
 * and is not paused, and the finish callback runs last. The pool has no lock, so an end reported
 * from another thread is posted as well. The recording variant notes each operation that changes
 * the pool and then lets the silent backend do the work.
 */
#include "engine/Audio.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/MainQueue.h"

#include <atomic>
#include <cmath>

namespace eng
{

int AudioBackend::newId()
{
    // Counting starts at 1, so an id cannot equal INVALID_ID (-1). The counter is atomic, so
    // concurrent callers still get different ids.
    static std::atomic<int> next{1};
    return next.fetch_add(1);
}

// ---- NullAudioBackend

int NullAudioBackend::play(const std::string& file, bool loop, float volume, float pan)
{
    if (!FileUtils::getInstance()->isFileExist(file)) return AudioEngine::INVALID_ID;
    int id = newId();
    Sound& s = _sounds[id];
    s.file = file;
    s.loop = loop;
    s.volume = volume;
    s.pan = pan;
    // The end is posted rather than run here, so the caller receives the id and can attach a
    // finish callback before the sound is gone.
    if (!loop && _endsAtOnce) endOnNextStep(id);
    return id;
}

void NullAudioBackend::endOnNextStep(int id)
{
    // The queued task holds only a weak pointer: it neither keeps a replaced backend alive nor
    // touches a destroyed one. The pointer is already expired when no shared_ptr owns this object,
    // and then nothing is queued.
    std::weak_ptr<NullAudioBackend> self = weak_from_this();
    if (self.expired()) return;
    MainQueue::post(
        [self, id]
        {
            if (auto backend = self.lock()) backend->endNow(id);
        });
}

void NullAudioBackend::endNow(int id)
{
    auto it = _sounds.find(id);
    if (it == _sounds.end()) return; // stopped or finished meanwhile
    if (it->second.state == AudioState::Paused)
    {
        // The sound stays in the pool with its end noted; resumeSound() queues that end again.
        it->second.endDue = true;
        return;
    }
    finishOnMainThread(id);
}

void NullAudioBackend::resumeSound(int id, Sound& sound)
{
    sound.state = AudioState::Playing;
    if (!sound.endDue) return;
    // Cleared before posting, so a second resume does not queue the end twice. If the sound is
    // paused again before the queued step, endNow() sets the flag anew.
    sound.endDue = false;
    endOnNextStep(id);
}

void NullAudioBackend::stop(int id)
{
    _sounds.erase(id);
}

void NullAudioBackend::pause(int id)
{
    auto it = _sounds.find(id);
    if (it != _sounds.end()) it->second.state = AudioState::Paused;
}

void NullAudioBackend::resume(int id)
{
    auto it = _sounds.find(id);
    if (it != _sounds.end()) resumeSound(id, it->second);
}

void NullAudioBackend::pauseAll()
{
    for (auto& [id, s] : _sounds)
        s.state = AudioState::Paused;
}

void NullAudioBackend::resumeAll()
{
    // resumeSound() leaves the map's entries in place and only queues due ends, so iterating here
    // stays valid.
    for (auto& [id, s] : _sounds)
        resumeSound(id, s);
}

void NullAudioBackend::stopAll()
{
    _sounds.clear();
}

void NullAudioBackend::setVolume(int id, float volume)
{
    auto it = _sounds.find(id);
    if (it != _sounds.end()) it->second.volume = volume;
}

float NullAudioBackend::getVolume(int id) const
{
    auto it = _sounds.find(id);
    return it == _sounds.end() ? 0.f : it->second.volume;
}

AudioState NullAudioBackend::getState(int id) const
{
    auto it = _sounds.find(id);
    return it == _sounds.end() ? AudioState::Unknown : it->second.state;
}

void NullAudioBackend::setFinishCallback(int id, AudioFinishCallback callback)
{
    auto it = _sounds.find(id);
    if (it != _sounds.end()) it->second.callback = std::move(callback);
}

float NullAudioBackend::getPan(int id) const
{
    auto it = _sounds.find(id);
    return it == _sounds.end() ? 0.f : it->second.pan;
}

bool NullAudioBackend::isLoop(int id) const
{
    auto it = _sounds.find(id);
    return it != _sounds.end() && it->second.loop;
}

std::string NullAudioBackend::getFile(int id) const
{
    auto it = _sounds.find(id);
    return it == _sounds.end() ? std::string() : it->second.file;
}

bool NullAudioBackend::finish(int id)
{
    if (MainQueue::isMainThread())
    {
        if (_sounds.find(id) == _sounds.end()) return false;
        finishOnMainThread(id);
        return true;
    }
    // Off the main thread the pool is not even read, so an unknown id cannot be detected: true
    // means only that the end was handed over.
    std::weak_ptr<NullAudioBackend> self = weak_from_this();
    if (self.expired())
    {
        MainQueue::logf(
            "NullAudioBackend: finish(%d) off the main thread needs a backend owned by a shared_ptr", id);
        return false;
    }
    MainQueue::post(
        [self, id]
        {
            if (auto backend = self.lock()) backend->finishOnMainThread(id);
        });
    return true;
}

void NullAudioBackend::finishOnMainThread(int id)
{
    auto it = _sounds.find(id);
    if (it == _sounds.end()) return; // stopped meanwhile
    // Callback and file name are moved out and the entry erased before the call. The callback may
    // therefore play or stop sounds freely, and asking for this id's state inside it gives
    // Unknown. Calling through the map entry would break if the callback stopped its own sound.
    AudioFinishCallback callback = std::move(it->second.callback);
    std::string file = std::move(it->second.file);
    _sounds.erase(it);
    if (callback) callback(id, file);
}

std::vector<int> NullAudioBackend::activeIds() const
{
    std::vector<int> ids;
    ids.reserve(_sounds.size());
    // The map iterates by ascending id and ids only grow, which makes this play order.
    for (const auto& [id, s] : _sounds)
        ids.push_back(id);
    return ids;
}

// ---- RecordingAudioBackend

int RecordingAudioBackend::play(const std::string& file, bool loop, float volume, float pan)
{
    // Playing comes first because the record needs the resulting id. A failed play is recorded
    // too, with INVALID_ID.
    int id = NullAudioBackend::play(file, loop, volume, pan);
    _calls.push_back({"play", id, file, loop, volume, pan});
    return id;
}

void RecordingAudioBackend::stop(int id)
{
    // Recorded before the sound is erased; afterwards the getters would give only their defaults
    // for an unknown id. An unknown id is still recorded, with those defaults.
    _calls.push_back({"stop", id, getFile(id), isLoop(id), getVolume(id), getPan(id)});
    NullAudioBackend::stop(id);
}

void RecordingAudioBackend::pause(int id)
{
    _calls.push_back({"pause", id, getFile(id), isLoop(id), getVolume(id), getPan(id)});
    NullAudioBackend::pause(id);
}

void RecordingAudioBackend::resume(int id)
{
    _calls.push_back({"resume", id, getFile(id), isLoop(id), getVolume(id), getPan(id)});
    NullAudioBackend::resume(id);
}

void RecordingAudioBackend::pauseAll()
{
    _calls.push_back({"pauseAll", AudioEngine::INVALID_ID, {}, false, 0.f, 0.f});
    NullAudioBackend::pauseAll();
}

void RecordingAudioBackend::resumeAll()
{
    _calls.push_back({"resumeAll", AudioEngine::INVALID_ID, {}, false, 0.f, 0.f});
    NullAudioBackend::resumeAll();
}

void RecordingAudioBackend::stopAll()
{
    _calls.push_back({"stopAll", AudioEngine::INVALID_ID, {}, false, 0.f, 0.f});
    NullAudioBackend::stopAll();
}

void RecordingAudioBackend::setVolume(int id, float volume)
{
    // The record holds the requested volume, not the one being replaced.
    _calls.push_back({"setVolume", id, getFile(id), isLoop(id), volume, getPan(id)});
    NullAudioBackend::setVolume(id, volume);
}

size_t RecordingAudioBackend::count(const std::string& op) const
{
    size_t n = 0;
    for (const Call& c : _calls)
        if (c.op == op) ++n;
    return n;
}

// ---- AudioEngine

namespace
{

std::shared_ptr<AudioBackend>& backendSlot()
{
    static std::shared_ptr<AudioBackend>* slot =
        new std::shared_ptr<AudioBackend>(std::make_shared<NullAudioBackend>());
    return *slot;
}

float clampChecked(float value, float lo, float hi, const char* what, int id)
{
    // NaN needs its own test: both range comparisons below are false for it, so it would pass
    // through unchanged.
    if (std::isnan(value))
    {
        log("AudioEngine: %s of sound %d is not a number; 0 used", what, id);
        return 0.f;
    }
    if (value < lo || value > hi)
    {
        // A volume of 1.5 becomes 1 and a pan of -3 becomes -1; infinities end at the nearer bound
        // in the same way.
        float clamped = value < lo ? lo : hi;
        log("AudioEngine: %s %.3f of sound %d is outside [%.0f, %.0f]; %.0f used", what, value, id, lo, hi,
            clamped);
        return clamped;
    }
    return value;
}

} // namespace

int AudioEngine::play(const std::string& file, bool loop, float volume, float pan)
{
    // No id exists before the backend answers, so messages about these two arguments name
    // INVALID_ID.
    volume = clampChecked(volume, 0.f, 1.f, "volume", INVALID_ID);
    pan = clampChecked(pan, -1.f, 1.f, "pan", INVALID_ID);
    return backendSlot()->play(file, loop, volume, pan);
}

void AudioEngine::stop(int id)
{
    backendSlot()->stop(id);
}
void AudioEngine::pause(int id)
{
    backendSlot()->pause(id);
}
void AudioEngine::resume(int id)
{
    backendSlot()->resume(id);
}
void AudioEngine::pauseAll()
{
    backendSlot()->pauseAll();
}
void AudioEngine::resumeAll()
{
    backendSlot()->resumeAll();
}
void AudioEngine::stopAll()
{
    backendSlot()->stopAll();
}

void AudioEngine::setVolume(int id, float volume)
{
    backendSlot()->setVolume(id, clampChecked(volume, 0.f, 1.f, "volume", id));
}

float AudioEngine::getVolume(int id)
{
    return backendSlot()->getVolume(id);
}
AudioState AudioEngine::getState(int id)
{
    return backendSlot()->getState(id);
}

void AudioEngine::setFinishCallback(int id, AudioFinishCallback callback)
{
    backendSlot()->setFinishCallback(id, std::move(callback));
}

float AudioEngine::getPan(int id)
{
    return backendSlot()->getPan(id);
}
bool AudioEngine::isLoop(int id)
{
    return backendSlot()->isLoop(id);
}
std::string AudioEngine::getFile(int id)
{
    return backendSlot()->getFile(id);
}

void AudioEngine::setBackend(std::shared_ptr<AudioBackend> backend)
{
    if (!backend) backend = std::make_shared<NullAudioBackend>();
    std::shared_ptr<AudioBackend>& slot = backendSlot();
    // Installing the current backend again must not stop its sounds. Otherwise the old backend is
    // silenced while the slot still owns it, since the assignment may destroy it.
    if (slot == backend) return;
    slot->stopAll();
    slot = std::move(backend);
}

AudioBackend* AudioEngine::getBackend()
{
    return backendSlot().get();
}

} // namespace eng
