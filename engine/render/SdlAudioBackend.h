#pragma once
// Sound output through SDL2's own audio device: a small mixer for music and effects behind eng::AudioBackend.
//
// - Files are read through FileUtils, decoded once (engine/render/SoundDecoder.h: WAV, MP3 and Ogg Vorbis,
//   recognised by their data, not their names) and converted with SDL_AudioCVT to 32-bit float at the mixer's
//   rate (then cached), keeping mono sources mono and mixing everything else down to stereo. A file that does
//   not decode answers INVALID_ID with one log line naming the file and the reason.
// - Volume is a gain (0..1); pan is a balance (-1 left only, 0 both sides at full gain, 1 right only).
// - A sound that plays out by itself is handed to the main thread through MainQueue, where its finish
// callback
//   runs and its id is forgotten. stop() never runs the callback; looping sounds never finish.
// - The mixer runs on SDL's audio thread; every member here is for the main thread.

#include "engine/Audio.h"

#include <cstddef>
#include <memory>
#include <string>

namespace eng
{

class SdlAudioBackend : public AudioBackend
{
public:
    struct Options
    {
        int frequency = 48000;   // the mixer's rate (the device's when one is opened)
        int bufferFrames = 1024; // device buffer, in frames
        // False: no device; the mixer runs only when mix() is called (tests, offline rendering).
        bool openDevice = true;
        // Decoded sounds that no voice uses are dropped once the cache holds more than this.
        size_t cacheBytes = 64u << 20;
    };

    // Starts SDL's audio subsystem and opens the default output device. Null, with a log line giving SDL's
    // reason, when no device can be opened (the caller keeps the silent backend). SDL_AUDIODRIVER=dummy gives
    // a device that consumes sound in real time without a sound card.
    static std::shared_ptr<SdlAudioBackend> create(const Options& options);
    static std::shared_ptr<SdlAudioBackend> create() { return create(Options()); }
    ~SdlAudioBackend() override;

    int play(const std::string& file, bool loop, float volume, float pan) override;
    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    void setVolume(int id, float volume) override;
    float getVolume(int id) const override;
    AudioState getState(int id) const override;
    void setFinishCallback(int id, AudioFinishCallback callback) override;
    float getPan(int id) const override;
    bool isLoop(int id) const override;
    std::string getFile(int id) const override;

    // Mixes the next `frames` frames into `out` (interleaved stereo float, overwritten), as the device
    // callback does. With a device open the device calls it; without one, whoever drives the mixer does.
    void mix(float* out, int frames);

    bool hasDevice() const;
    int getFrequency() const;
    // Frames a decoded file lasts at the mixer's rate; 0 when it is not cached.
    size_t getCachedFrames(const std::string& file) const;
    size_t getCachedSoundCount() const;
    void clearCache();

    struct Impl;

private:
    explicit SdlAudioBackend(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> _impl;
};

// True when the data starts like a WAV file ("RIFF" .... "WAVE").
bool isWavData(const unsigned char* data, size_t size);

} // namespace eng
