/*
 * Decodes sound files into cached float samples and mixes the playing voices into interleaved
 * stereo. A play request runs through the loader, which finds or fills the cache, and then adds a
 * voice that shares those samples. The mixer, driven by the device thread or by an explicit call,
 * advances each voice under the mutex and marks those that have run out. It erases nothing itself:
 * it posts their ids to the main queue, where the voice is removed and its finish callback runs.
 * The voice map is shared between threads and needs the mutex, while the cache belongs to the main
 * thread and is touched without it.
 */
#include "engine/render/SdlAudioBackend.h"

#include "engine/FileUtils.h"
#include "engine/MainQueue.h"
#include "engine/render/SoundDecoder.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace eng
{

namespace
{

// A decoded sound at the mixer's rate.
struct Samples
{
    std::vector<float> data; // interleaved
    int channels = 1;        // 1 or 2
    // One frame is one sample per channel, so 6 stored floats are 3 stereo frames or 6 mono ones.
    // The channel count must never be 0.
    size_t frames() const { return data.size() / static_cast<size_t>(channels); }
};

// One playing instance of a sound. Several voices may share the same samples, and the shared
// pointer keeps them alive even after the cache drops its entry.
struct Voice
{
    std::shared_ptr<const Samples> samples;
    std::string file;
    size_t position = 0; // frames played
    bool loop = false;
    float volume = 1.f;
    float pan = 0.f;
    bool paused = false;
    bool finished = false; // played out; waits for the main thread to forget it
    AudioFinishCallback callback;
};

} // namespace

bool isWavData(const unsigned char* data, size_t size)
{
    return sniffSoundFormat(data, size) == SoundFormat::Wav;
}

// Has to be owned by a shared_ptr, because the mixer takes a weak reference to it for the notices
// it posts to the main thread.
struct SdlAudioBackend::Impl : std::enable_shared_from_this<Impl>
{
    Options options;
    int frequency = 48000;
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;

    mutable std::mutex mutex; // guards voices (the audio thread mixes them)
    std::map<int, Voice> voices;

    // Main thread only.
    std::map<std::string, std::shared_ptr<const Samples>> cache; // by full path
    // Total bytes of the entries in the cache. Every insert, eviction and clear has to adjust it,
    // since trimming relies on it alone.
    size_t cacheBytes = 0;
    std::set<std::string> reported;

    // The device is closed before any member is destroyed, because its callback reads the voices
    // and the mutex through a raw pointer to this object.
    ~Impl()
    {
        if (device != 0) SDL_CloseAudioDevice(device); // waits for a running callback
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // SDL gives the length in bytes. A stereo float frame takes 8, so 8192 bytes are 1024 frames.
    static void SDLCALL deviceCallback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<Impl*>(userdata);
        self->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
    }

    // The set remembers each name once reported, so a broken effect that is played again and again
    // logs a single line.
    void reportOnce(const std::string& file, const std::string& why)
    {
        if (reported.insert(file).second)
            MainQueue::logf("SdlAudioBackend: cannot play [%s]: %s", file.c_str(), why.c_str());
    }

    // Returns null when the file cannot be found, read, decoded or converted. Failures are not
    // cached, so the next request tries the file again. The mutex is not taken here, so a long
    // decode does not hold up the mixer.
    std::shared_ptr<const Samples> load(const std::string& file)
    {
        const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
        if (full.empty()) return nullptr;
        auto it = cache.find(full);
        if (it != cache.end()) return it->second;

        std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(file);
        if (bytes.empty())
        {
            reportOnce(file, "the file is empty or unreadable");
            return nullptr;
        }
        DecodedSound decoded;
        std::string error;
        if (!decodeSound(bytes.data(), bytes.size(), decoded, error))
        {
            reportOnce(file, error);
            return nullptr;
        }
        auto samples = std::make_shared<Samples>();
        // Mono stays mono to save memory, as the mixer feeds it to both sides. Any other layout,
        // such as six channels, is converted to two.
        samples->channels = decoded.channels == 1 ? 1 : 2;
        if (!decoded.samples.empty() && !convert(decoded, samples->channels, samples->data, error))
        {
            reportOnce(file, "cannot convert the sound: " + error);
            return nullptr;
        }
        // Keep partial frames out, whatever the converter answered.
        samples->data.resize(samples->frames() * static_cast<size_t>(samples->channels));
        // One second of stereo at 48000 Hz adds 96000 floats, or 384000 bytes.
        cacheBytes += samples->data.size() * sizeof(float);
        cache[full] = samples;
        trimCache(full);
        return samples;
    }

    // The decoded samples at the mixer's rate and channel count. SDL_AudioCVT rather than SDL_AudioStream:
    // the stream of the SDL version the project builds against returns about half the frames when it raises
    // the rate (24 kHz to 48 kHz: 976 frames out of 1000 instead of 2000).
    bool convert(const DecodedSound& in, int channels, std::vector<float>& out, std::string& error) const
    {
        SDL_AudioCVT cvt;
        const int built = SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(in.channels), in.rate,
                                            AUDIO_F32SYS, static_cast<Uint8>(channels), frequency);
        if (built < 0)
        {
            error = SDL_GetError();
            return false;
        }
        // Counts whole frames only, in bytes, so a trailing partial frame never reaches the
        // converter.
        const size_t usable = in.frames() * static_cast<size_t>(in.channels) * sizeof(float);
        if (usable == 0) return true;
        // Zero means that format, rate and channel count already match, so the samples are copied
        // as they are.
        if (built == 0)
        {
            out.assign(in.samples.begin(), in.samples.begin() + static_cast<long>(usable / sizeof(float)));
            return true;
        }
        // SDL converts in place, so the buffer must have room for the largest intermediate result,
        // which is the input size times len_mult.
        std::vector<Uint8> work(usable * static_cast<size_t>(cvt.len_mult));
        std::memcpy(work.data(), in.samples.data(), usable);
        cvt.buf = work.data();
        cvt.len = static_cast<int>(usable);
        if (SDL_ConvertAudio(&cvt) != 0)
        {
            error = SDL_GetError();
            return false;
        }
        // len_cvt is the size of the result in bytes, which may be smaller than the work buffer.
        out.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
        std::memcpy(out.data(), work.data(), out.size() * sizeof(float));
        return true;
    }

    // Drops decoded sounds no voice holds, oldest name first, until the cache fits (the newest always stays).
    void trimCache(const std::string& keep)
    {
        // Walks the entries in path order and stops as soon as the total fits. If the remaining
        // sounds are all in use, the cache stays above its limit.
        for (auto it = cache.begin(); it != cache.end() && cacheBytes > options.cacheBytes;)
        {
            // A use count of 1 means only the cache holds the samples. Voices are added and erased
            // on the main thread, so the count cannot rise during this check.
            if (it->first != keep && it->second.use_count() == 1)
            {
                cacheBytes -= it->second->data.size() * sizeof(float);
                it = cache.erase(it);
            }
            else
                ++it;
        }
    }

    // Adds every active voice into a zeroed buffer. Voices that end are only flagged and collected
    // here, so their memory and callbacks are left to the main thread.
    void mix(float* out, int frames)
    {
        std::fill(out, out + static_cast<size_t>(frames) * 2, 0.f);
        std::vector<int> ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& [id, v] : voices)
            {
                if (v.paused || v.finished) continue;
                const Samples& s = *v.samples;
                const size_t total = s.frames();
                // Panning only lowers the opposite side. With volume 0.8 and pan 0.5, left gets
                // 0.4 and right keeps 0.8.
                const float left = v.volume * (v.pan > 0.f ? 1.f - v.pan : 1.f);
                const float right = v.volume * (v.pan < 0.f ? 1.f + v.pan : 1.f);
                for (int f = 0; f < frames; ++f)
                {
                    if (v.position >= total)
                    {
                        // An empty sound finishes even when looping, since rewinding it would
                        // still leave no frame to read.
                        if (!v.loop || total == 0)
                        {
                            v.finished = true;
                            break;
                        }
                        v.position = 0;
                    }
                    const float* in = &s.data[v.position * static_cast<size_t>(s.channels)];
                    const float l = in[0], r = s.channels == 2 ? in[1] : in[0];
                    out[2 * f] += l * left;
                    out[2 * f + 1] += r * right;
                    ++v.position;
                }
                // A sound that ends exactly with this buffer is over now, not one buffer later.
                if (!v.loop && v.position >= total) v.finished = true;
                // Finished voices are skipped at the top of the loop, so each id is collected only
                // once.
                if (v.finished) ended.push_back(id);
            }
        }
        // Voices add up beyond full scale, for example 0.8 + 0.7 = 1.5, which is cut to 1.
        for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i)
            out[i] = std::clamp(out[i], -1.f, 1.f);
        if (ended.empty()) return;
        // The posted task may run after the backend is gone. A weak reference makes it do nothing
        // then, instead of prolonging the backend's life.
        std::weak_ptr<Impl> weak = weak_from_this();
        for (int id : ended)
            MainQueue::post(
                [weak, id]
                {
                    if (auto self = weak.lock()) self->finishOnMainThread(id);
                });
    }

    void finishOnMainThread(int id)
    {
        // Callback and name are moved out so that the call happens after the lock is released. The
        // mutex is not recursive, and a callback that starts or stops a sound would otherwise
        // deadlock.
        AudioFinishCallback callback;
        std::string file;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = voices.find(id);
            if (it == voices.end() || !it->second.finished) return; // stopped meanwhile
            callback = std::move(it->second.callback);
            file = std::move(it->second.file);
            voices.erase(it);
        }
        if (callback) callback(id, file);
    }

    // Runs f under the lock and passes null for an unknown or played-out id. The result must be a
    // value, not a pointer or reference into the voice, which could change once the lock is
    // released.
    template <typename F> auto withVoice(int id, F f) const -> decltype(f(static_cast<const Voice*>(nullptr)))
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = voices.find(id);
        return f(it == voices.end() || it->second.finished ? nullptr : &it->second);
    }

    // Does nothing for an unknown or played-out id. f runs with the mutex held, so it must not
    // call anything that locks it again.
    template <typename F> void editVoice(int id, F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = voices.find(id);
        if (it != voices.end() && !it->second.finished) f(it->second);
    }
};

std::shared_ptr<SdlAudioBackend> SdlAudioBackend::create(const Options& options)
{
    auto impl = std::make_shared<Impl>();
    impl->options = options;
    impl->frequency = options.frequency > 0 ? options.frequency : 48000;
    if (options.openDevice)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            MainQueue::logf("SdlAudioBackend: no audio (%s); the game stays silent", SDL_GetError());
            return nullptr;
        }
        // Set before the device is opened, so that a failure below still shuts the subsystem down
        // through the destructor.
        impl->subsystem = true;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = impl->frequency;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // The clamp also keeps the value within 16 bits. 1024 frames at 48000 Hz last about 21 ms.
        want.samples = static_cast<Uint16>(std::clamp(options.bufferFrames, 64, 8192));
        want.callback = &Impl::deviceCallback;
        want.userdata = impl.get();
        SDL_AudioSpec have;
        // No changes allowed: SDL converts to the device's own format behind this wavFormat.
        impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (impl->device == 0)
        {
            MainQueue::logf("SdlAudioBackend: cannot open an audio device (%s); the game stays silent",
                            SDL_GetError());
            return nullptr;
        }
        MainQueue::logDebugf("SdlAudioBackend: %s audio at %d Hz", SDL_GetCurrentAudioDriver(), have.freq);
        // SDL opens devices paused, so the callback starts running only here, once the object is
        // fully set up.
        SDL_PauseAudioDevice(impl->device, 0);
    }
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<SdlAudioBackend>(new SdlAudioBackend(std::move(impl)));
}

SdlAudioBackend::SdlAudioBackend(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

SdlAudioBackend::~SdlAudioBackend() = default;

int SdlAudioBackend::play(const std::string& file, bool loop, float volume, float pan)
{
    std::shared_ptr<const Samples> samples = _impl->load(file);
    if (!samples) return AudioEngine::INVALID_ID;
    Voice v;
    v.samples = std::move(samples);
    v.file = file;
    v.loop = loop;
    v.volume = std::clamp(volume, 0.f, 1.f);
    v.pan = std::clamp(pan, -1.f, 1.f);
    const int id = newId();
    // The voice is complete before it enters the map, so the mixer never sees a half-filled one.
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->voices.emplace(id, std::move(v));
    return id;
}

// Erasing the voice discards its callback too. A finish notice already queued for this id then
// finds no voice and returns.
void SdlAudioBackend::stop(int id)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->voices.erase(id);
}

void SdlAudioBackend::pause(int id)
{
    _impl->editVoice(id, [](Voice& v) { v.paused = true; });
}

void SdlAudioBackend::resume(int id)
{
    _impl->editVoice(id, [](Voice& v) { v.paused = false; });
}

void SdlAudioBackend::pauseAll()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (auto& [id, v] : _impl->voices)
        v.paused = true;
}

// Also resumes voices that were paused one by one.
void SdlAudioBackend::resumeAll()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (auto& [id, v] : _impl->voices)
        v.paused = false;
}

void SdlAudioBackend::stopAll()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->voices.clear();
}

void SdlAudioBackend::setVolume(int id, float volume)
{
    _impl->editVoice(id, [volume](Voice& v) { v.volume = std::clamp(volume, 0.f, 1.f); });
}

float SdlAudioBackend::getVolume(int id) const
{
    return _impl->withVoice(id, [](const Voice* v) { return v ? v->volume : 0.f; });
}

AudioState SdlAudioBackend::getState(int id) const
{
    return _impl->withVoice(id,
                            [](const Voice* v)
                            {
                                if (!v) return AudioState::Unknown;
                                return v->paused ? AudioState::Paused : AudioState::Playing;
                            });
}

void SdlAudioBackend::setFinishCallback(int id, AudioFinishCallback callback)
{
    _impl->editVoice(id, [&callback](Voice& v) { v.callback = std::move(callback); });
}

float SdlAudioBackend::getPan(int id) const
{
    return _impl->withVoice(id, [](const Voice* v) { return v ? v->pan : 0.f; });
}

bool SdlAudioBackend::isLoop(int id) const
{
    return _impl->withVoice(id, [](const Voice* v) { return v && v->loop; });
}

std::string SdlAudioBackend::getFile(int id) const
{
    return _impl->withVoice(id, [](const Voice* v) { return v ? v->file : std::string(); });
}

void SdlAudioBackend::mix(float* out, int frames)
{
    // A negative count would turn into a huge size when the buffer is zeroed.
    if (!out || frames <= 0) return;
    if (_impl->device != 0)
    {
        // The device mixes on its own thread; a second mixer would steal its samples.
        SDL_LockAudioDevice(_impl->device);
        // The device lock is taken before the voice mutex, the same order as in SDL's callback, so
        // the two threads cannot deadlock.
        _impl->mix(out, frames);
        SDL_UnlockAudioDevice(_impl->device);
        return;
    }
    _impl->mix(out, frames);
}

bool SdlAudioBackend::hasDevice() const
{
    return _impl->device != 0;
}

int SdlAudioBackend::getFrequency() const
{
    return _impl->frequency;
}

// Resolves the name as the loader does, because the cache is keyed by full path. It never loads
// the file.
size_t SdlAudioBackend::getCachedFrames(const std::string& file) const
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    auto it = _impl->cache.find(full);
    return it == _impl->cache.end() ? 0 : it->second->frames();
}

size_t SdlAudioBackend::getCachedSoundCount() const
{
    return _impl->cache.size();
}

// Playing voices carry on with the samples they hold, and the next play of a file decodes it
// again.
void SdlAudioBackend::clearCache()
{
    _impl->cache.clear();
    _impl->cacheBytes = 0;
}

} // namespace eng
