#pragma once
// Sound playback behind a replaceable backend.
//
// One pool holds music and effects alike; every play gives a new id (ids are never reused in a run) or
// AudioEngine::INVALID_ID. Rules every backend keeps:
// - a file that FileUtils cannot find answers INVALID_ID;
// - a finish callback runs on the main thread when a sound ends by itself, never on stop();
// - pauseAll() pauses what plays now; sounds started later play normally. resumeAll() resumes every paused
//   sound, also those paused one by one;
// - volume is kept in [0, 1] and pan in [-1, 1] (-1 left, 1 right); the facade clamps and logs outside
// values. The default backend is silent (NullAudioBackend); the windowed build installs one that makes sound.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

enum class AudioState
{
    Unknown, // no such id: never played, stopped or finished
    Playing,
    Paused,
};

using AudioFinishCallback = std::function<void(int id, const std::string& file)>;

class AudioBackend
{
public:
    virtual ~AudioBackend() = default;
    virtual int play(const std::string& file, bool loop, float volume, float pan) = 0;
    virtual void stop(int id) = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void stopAll() = 0;
    virtual void setVolume(int id, float volume) = 0;
    virtual float getVolume(int id) const = 0;
    virtual AudioState getState(int id) const = 0;
    virtual void setFinishCallback(int id, AudioFinishCallback callback) = 0;
    virtual float getPan(int id) const = 0;
    virtual bool isLoop(int id) const = 0;
    virtual std::string getFile(int id) const = 0;

protected:
    // Ids come from one counter for the whole run, whichever backend asks.
    static int newId();
};

// Keeps ids, files, state, volume, pan and callbacks without making a sound. A silent sound has no length:
// one that does not loop ends on the next main-loop step (its finish callback runs then, as a real backend's
// would when the samples run out), so a long headless session keeps only its loops. A sound paused before
// its end comes ends once it is resumed. finish() ends a sound at any time. The end on the next step needs
// the backend to be owned by a shared_ptr (as AudioEngine holds it); a backend that is not, or one with
// setEndsAtOnce(false), keeps its sounds until they are stopped or finished.
class NullAudioBackend : public AudioBackend, public std::enable_shared_from_this<NullAudioBackend>
{
public:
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

    // Ends a sound as if it had played out: it leaves the pool and its callback runs. Returns false for an
    // unknown id. Called off the main thread (as a real mixer would), the end is handed to the main thread
    // and runs in its next main-loop step; that needs the backend to be owned by a shared_ptr, and the answer
    // is then true.
    bool finish(int id);
    // Ids of the sounds in the pool, in play order.
    std::vector<int> activeIds() const;
    // Whether sounds that do not loop end on the next main-loop step (the default); tests that look at a
    // playing sound across steps turn it off.
    void setEndsAtOnce(bool endsAtOnce) { _endsAtOnce = endsAtOnce; }
    bool getEndsAtOnce() const { return _endsAtOnce; }

protected:
    struct Sound
    {
        std::string file;
        bool loop = false;
        float volume = 1.f;
        float pan = 0.f;
        AudioState state = AudioState::Playing;
        AudioFinishCallback callback;
        // Its end came while it was paused: it ends when resumed.
        bool endDue = false;
    };
    std::map<int, Sound> _sounds;

private:
    void finishOnMainThread(int id);
    // Hands the sound's end to the next main-loop step.
    void endOnNextStep(int id);
    void endNow(int id);
    void resumeSound(int id, Sound& sound);

    bool _endsAtOnce = true;
};

// A null backend that also records every call, for tests of code that plays sounds.
class RecordingAudioBackend : public NullAudioBackend
{
public:
    struct Call
    {
        std::string op; // "play", "stop", "pause", "resume", "pauseAll", "resumeAll", "stopAll", "setVolume"
        int id = -1;    // the id given, or for "play" the id answered
        std::string file;
        bool loop = false;
        float volume = 0.f;
        float pan = 0.f;
    };

    int play(const std::string& file, bool loop, float volume, float pan) override;
    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void pauseAll() override;
    void resumeAll() override;
    void stopAll() override;
    void setVolume(int id, float volume) override;

    const std::vector<Call>& calls() const { return _calls; }
    size_t count(const std::string& op) const;
    void clearCalls() { _calls.clear(); }

private:
    std::vector<Call> _calls;
};

// Static front door over the installed backend. Main thread only.
class AudioEngine
{
public:
    static constexpr int INVALID_ID = -1;

    static int play(const std::string& file, bool loop = false, float volume = 1.f, float pan = 0.f);
    static void stop(int id);
    static void pause(int id);
    static void resume(int id);
    static void pauseAll();
    static void resumeAll();
    static void stopAll();
    static void setVolume(int id, float volume);
    static float getVolume(int id);
    static AudioState getState(int id);
    static void setFinishCallback(int id, AudioFinishCallback callback);
    static float getPan(int id);
    static bool isLoop(int id);
    static std::string getFile(int id);

    // Installs a backend; nullptr puts a fresh silent one back. Sounds of the previous backend are stopped.
    static void setBackend(std::shared_ptr<AudioBackend> backend);
    static AudioBackend* getBackend();
};

} // namespace eng
