// The SDL mixer: decoding WAV, MP3 and Ogg data under any name, mixing with volume and pan, looping, pause
// and stop, finish callbacks on the main thread, a real (dummy-driver) device, and every shipped sound
// decoded.

#include "engine/render/SdlAudioBackend.h"
#include "engine/render/SoundDecoder.h"

#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using eng::AudioEngine;
using eng::AudioState;
using eng::SdlAudioBackend;

namespace
{

// A PCM WAV file: `frames` frames of 16-bit samples, every frame holding `values` (one per channel).
std::string wav(int rate, const std::vector<int16_t>& values, int frames)
{
    const uint16_t channels = static_cast<uint16_t>(values.size());
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * channels * 2;
    std::string out;
    auto u16 = [&](uint16_t v) { out.push_back(char(v & 0xFF)), out.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out += "data";
    u32(dataBytes);
    for (int f = 0; f < frames; ++f)
        for (int16_t v : values)
            u16(static_cast<uint16_t>(v));
    return out;
}

constexpr int kRate = 48000;
// Half of the 32768 full scale. Being a power of two it converts without rounding, so the tests
// can compare levels with EXPECT_FLOAT_EQ.
constexpr int16_t kHalf = 16384; // 0.5 after conversion to float

// A mixer without a device over a resource root of test sounds; the test drives it with mix().
class SdlMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files()->resetForTests();
        files()->setResourceRoot(root.path().string());
        put("audio/sound/half.mp3", wav(kRate, {kHalf}, 1000));          // WAV data under an .mp3 name
        put("audio/sound/stereo.wav", wav(kRate, {kHalf, -kHalf}, 500)); // left +0.5, right -0.5
        put("audio/sound/slow.mp3", wav(kRate / 2, {kHalf}, 1000));      // resampled to twice the frames
        put("audio/sound/empty.wav", wav(kRate, {kHalf}, 0));
        put("audio/sound/id3.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x00junk", 14));
        put("audio/sound/text.mp3", "not a sound at all");
        SdlAudioBackend::Options o;
        o.openDevice = false;
        o.frequency = kRate;
        mixer = SdlAudioBackend::create(o);
        ASSERT_NE(mixer, nullptr);
    }
    void TearDown() override
    {
        mixer.reset();
        eng::MainQueue::runPending(); // finish hand-offs of a dropped mixer are ignored
        files()->resetForTests();
    }

    static eng::FileUtils* files() { return eng::FileUtils::getInstance(); }
    void put(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFile(root.path() / name, bytes);
    }

    // Mixes `frames` frames and answers them (interleaved stereo).
    std::vector<float> run(int frames)
    {
        // The fill value 99 lies outside the clipped range, so a sample that mix() failed to write
        // shows up in the comparisons. Frame f has its left sample at 2 * f and its right one at 2
        // * f + 1.
        std::vector<float> out(static_cast<size_t>(frames) * 2, 99.f);
        mixer->mix(out.data(), frames);
        return out;
    }

    testsupport::TempDir root;
    std::shared_ptr<SdlAudioBackend> mixer;
};

} // namespace

TEST(SdlAudioFormat, RecognisesWavByItsHeaderOnly)
{
    const std::string good = wav(8000, {0}, 1);
    EXPECT_TRUE(eng::isWavData(reinterpret_cast<const unsigned char*>(good.data()), good.size()));
    // In turn: too short to hold a form type, a RIFF file of another form, an MP3 tag, and a real
    // header cut one byte before the end of "WAVE", which closes at byte 12.
    const std::string bad[] = {"RIFF", "RIFF....AVI LIST", "ID3\x03", std::string(good.data(), 11)};
    for (const std::string& b : bad)
        EXPECT_FALSE(eng::isWavData(reinterpret_cast<const unsigned char*>(b.data()), b.size())) << b;
}

TEST_F(SdlMixerTest, PlaysWavDataUnderAnMp3NameToItsEndThenFinishesOnTheMainThread)
{
    int calls = 0;
    int finishedId = -1;
    std::string finishedFile;
    const int id = mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    mixer->setFinishCallback(id,
                             [&](int i, const std::string& f) { ++calls, finishedId = i, finishedFile = f; });
    EXPECT_EQ(mixer->getState(id), AudioState::Playing);
    EXPECT_EQ(mixer->getFile(id), "audio/sound/half.mp3");
    EXPECT_EQ(mixer->getCachedFrames("audio/sound/half.mp3"), 1000u);

    std::vector<float> a = run(600);
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    EXPECT_FLOAT_EQ(a[1], 0.5f);
    EXPECT_FLOAT_EQ(a[2 * 599 + 1], 0.5f);
    eng::MainQueue::runPending();
    EXPECT_EQ(calls, 0);

    std::vector<float> b = run(600); // 400 frames of sound, then silence
    EXPECT_FLOAT_EQ(b[2 * 399], 0.5f);
    EXPECT_FLOAT_EQ(b[2 * 400], 0.f);
    EXPECT_FLOAT_EQ(b[2 * 599 + 1], 0.f);
    EXPECT_EQ(calls, 0) << "the callback waits for the main loop";
    eng::MainQueue::runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(finishedId, id);
    EXPECT_EQ(finishedFile, "audio/sound/half.mp3");
    EXPECT_EQ(mixer->getState(id), AudioState::Unknown);
    run(100);
    eng::MainQueue::runPending();
    EXPECT_EQ(calls, 1);
}

TEST_F(SdlMixerTest, VolumeAndPanSetTheGainOfEachSide)
{
    struct Case
    {
        float volume, pan, left, right;
    };
    const Case cases[] = {
        {1.f, 0.f, 0.5f, 0.5f},   {0.5f, 0.f, 0.25f, 0.25f},    {1.f, -1.f, 0.5f, 0.f}, {1.f, 1.f, 0.f, 0.5f},
        {1.f, 0.5f, 0.25f, 0.5f}, {0.5f, -0.5f, 0.25f, 0.125f}, {0.f, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        const int id = mixer->play("audio/sound/half.mp3", false, c.volume, c.pan);
        EXPECT_FLOAT_EQ(mixer->getVolume(id), c.volume);
        EXPECT_FLOAT_EQ(mixer->getPan(id), c.pan);
        std::vector<float> out = run(10);
        EXPECT_NEAR(out[10], c.left, 1e-6);
        EXPECT_NEAR(out[11], c.right, 1e-6);
        mixer->stop(id);
    }
    // A stereo source keeps its sides; the pan balances them.
    const int id = mixer->play("audio/sound/stereo.wav", false, 1.f, 0.5f);
    std::vector<float> out = run(4);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    // A later volume change applies from the next frames on.
    mixer->setVolume(id, 0.2f);
    out = run(4);
    EXPECT_FLOAT_EQ(out[1], -0.1f);
}

TEST_F(SdlMixerTest, SoundsAddUpAndTheSumIsClipped)
{
    mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    mixer->play("audio/sound/half.mp3", false, 0.5f, 0.f);
    // 0.5 plus 0.5 * 0.5 is 0.75. The third sound below brings the sum to 1.25, which is cut to 1.
    std::vector<float> out = run(2);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    out = run(2);
    EXPECT_FLOAT_EQ(out[0], 1.f);
    EXPECT_EQ(mixer->getCachedSoundCount(), 1u) << "one decoded copy serves every play";
}

TEST_F(SdlMixerTest, ALoopingSoundNeverFinishes)
{
    bool finished = false;
    const int id = mixer->play("audio/sound/half.mp3", true, 1.f, 0.f);
    mixer->setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    EXPECT_TRUE(mixer->isLoop(id));
    // Five blocks of 777 are 3885 frames, so the 1000-frame sound wraps three times, each time
    // inside a block. A gap or an end at a wrap would leave silence in the last frame of a later
    // block.
    for (int i = 0; i < 5; ++i)
    {
        std::vector<float> out = run(777);
        EXPECT_FLOAT_EQ(out[2 * 776], 0.5f);
    }
    eng::MainQueue::runPending();
    EXPECT_FALSE(finished);
    EXPECT_EQ(mixer->getState(id), AudioState::Playing);
}

TEST_F(SdlMixerTest, PauseResumeAndStop)
{
    bool finished = false;
    // Opposite hard pans give each sound a channel to itself, so one mixed buffer shows separately
    // whether `a` and `b` are heard.
    const int a = mixer->play("audio/sound/half.mp3", true, 1.f, -1.f); // left only
    const int b = mixer->play("audio/sound/half.mp3", false, 1.f, 1.f); // right only
    mixer->setFinishCallback(b, [&](int, const std::string&) { finished = true; });

    mixer->pause(a);
    EXPECT_EQ(mixer->getState(a), AudioState::Paused);
    // These ten frames advance `b` to 990 remaining, while `a` is paused and still at its first
    // frame.
    std::vector<float> out = run(10);
    EXPECT_FLOAT_EQ(out[0], 0.f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);

    // Pause all pauses what plays now; a sound started afterwards plays.
    mixer->pauseAll();
    const int c = mixer->play("audio/sound/stereo.wav", false, 1.f, 0.f);
    // `b` is paused here; if it still played, the right side would be -0.5 + 0.5 = 0 instead of
    // -0.5.
    out = run(10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_EQ(mixer->getState(b), AudioState::Paused);
    mixer->stop(c);

    // Resume all also resumes a sound paused on its own; a paused sound kept its place.
    mixer->resumeAll();
    EXPECT_EQ(mixer->getState(a), AudioState::Playing);
    // One frame more than `b` has left: its last sound is frame 989 and frame 990 is silent on the
    // right. `a` has all its frames ahead and still fills the left.
    out = run(991);
    EXPECT_FLOAT_EQ(out[2 * 990], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 989 + 1], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 990 + 1], 0.f) << "b had 990 frames left";

    // Stop forgets the sound without its callback.
    const int d = mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    mixer->setFinishCallback(d, [&](int, const std::string&) { finished = true; });
    // `b` ended in the run above and its finish may be waiting. It is delivered first and the flag
    // cleared, so that only the callback of `d` could set it again.
    eng::MainQueue::runPending();
    finished = false;
    mixer->stop(d);
    EXPECT_EQ(mixer->getState(d), AudioState::Unknown);
    // Twice the length of `d`, so had it kept playing it would have ended and posted its finish.
    run(2000);
    eng::MainQueue::runPending();
    EXPECT_FALSE(finished);

    mixer->stopAll();
    EXPECT_EQ(mixer->getState(a), AudioState::Unknown);
    // `a` was still looping on the left, so silence in the left sample shows that stopAll()
    // reached it.
    out = run(4);
    EXPECT_FLOAT_EQ(out[0], 0.f);
}

TEST_F(SdlMixerTest, ResamplesToTheMixerRate)
{
    const int id = mixer->play("audio/sound/slow.mp3", false, 1.f, 0.f);
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    const size_t frames = mixer->getCachedFrames("audio/sound/slow.mp3");
    // 1000 frames at 24000 become about 2000 at 48000. The margin of 20 leaves room for frames
    // gained or lost at the ends of the resampler.
    EXPECT_NEAR(static_cast<double>(frames), 2000.0, 20.0);
    std::vector<float> out = run(2000);
    // Frame 1000 is the middle of the converted sound, away from the edges where a filter has too
    // few neighbours.
    EXPECT_NEAR(out[2 * 1000], 0.5f, 0.02f); // a steady level stays steady through the resampler
}

TEST_F(SdlMixerTest, FilesThatCannotPlayAnswerInvalidIdAndAreLoggedOnceByName)
{
    struct Case
    {
        const char* file;
        const char* logged; // empty: no line
    };
    const Case cases[] = {
        {"audio/sound/none.mp3", ""},
        {"audio/sound/.mp3", ""},
        {"audio/sound/id3.mp3", "bad MP3 data"},
        {"audio/sound/text.mp3", "not a sound this build decodes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        eng::LogCapture log;
        EXPECT_EQ(mixer->play(c.file, false, 1.f, 0.f), AudioEngine::INVALID_ID);
        EXPECT_EQ(mixer->play(c.file, true, 1.f, 0.f), AudioEngine::INVALID_ID);
        if (*c.logged)
        {
            EXPECT_EQ(log.count(c.file), 1u);
            EXPECT_TRUE(log.contains(c.logged));
        }
        else
            EXPECT_TRUE(log.lines().empty());
    }
    // An empty sound plays out at once.
    bool finished = false;
    const int id = mixer->play("audio/sound/empty.wav", false, 1.f, 0.f);
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    mixer->setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    run(8);
    eng::MainQueue::runPending();
    EXPECT_TRUE(finished);
}

TEST_F(SdlMixerTest, IdsAreNewForEveryPlay)
{
    const int a = mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    const int b = mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    mixer->stop(a);
    const int c = mixer->play("audio/sound/half.mp3", false, 1.f, 0.f);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

#ifdef TD_GENERATED_DIR
// Every sound the manifest makes, decoded as the game decodes it: real MP3 data, as long as the manifest says
// (a tone's "dur", a tune's notes x beat x repeat), and not silence.
TEST(ShippedSounds, EveryGeneratedSoundDecodesToItsLengthAndIsAudible)
{
    const std::string manifest = testsupport::readFile(std::string(TD_CONTENT_DIR) + "/art/manifest.txt");
    ASSERT_FALSE(manifest.empty());
    std::istringstream lines(manifest);
    std::string line;
    size_t checked = 0;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string kind, path, word;
        words >> kind >> path;
        if (kind != "sound" && kind != "music") continue;
        double duration = 0.18, beat = 0.25;
        int notes = 8, repeat = 2;
        while (words >> word)
        {
            const size_t eq = word.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            if (key == "dur") duration = std::stod(value);
            if (key == "beat") beat = std::stod(value);
            if (key == "repeat") repeat = std::stoi(value);
            if (key == "notes") notes = static_cast<int>(std::count(value.begin(), value.end(), ',')) + 1;
        }
        if (kind == "music") duration = notes * beat * repeat;
        SCOPED_TRACE(path);
        const std::string bytes = testsupport::readFile(std::string(TD_GENERATED_DIR) + "/" + path);
        ASSERT_FALSE(bytes.empty());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(eng::sniffSoundFormat(data, bytes.size()), eng::SoundFormat::Mp3);
        eng::DecodedSound sound;
        std::string error;
        ASSERT_TRUE(eng::decodeSound(data, bytes.size(), sound, error)) << error;
        EXPECT_EQ(sound.channels, 1);
        ASSERT_GT(sound.rate, 0);
        // The encoder's delay and padding are taken off again, so the length is the synthesised one to within
        // a few milliseconds (music may also end on a release tail of its last note).
        const double seconds = static_cast<double>(sound.frames()) / sound.rate;
        EXPECT_NEAR(seconds, duration, kind == "music" ? 0.25 : 0.01);
        double energy = 0.0;
        float peak = 0.f;
        for (float v : sound.samples)
        {
            energy += static_cast<double>(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(std::sqrt(energy / static_cast<double>(std::max<size_t>(1, sound.samples.size()))), 0.02)
            << "not silence";
        EXPECT_LE(peak, 1.01f);
        ++checked;
    }
    EXPECT_GE(checked, 40u);
}

// The generated MP3 files through the mixer itself, as the game plays them.
TEST_F(SdlMixerTest, TheGeneratedSoundsPlayThroughTheMixer)
{
    files()->setResourceRoot(root.path().string());
    files()->addResourceRoot(TD_GENERATED_DIR);
    for (const char* name :
         {"audio/sound/Click.mp3", "audio/music/mainmenu.mp3", "audio/sound/howitzer_shoot.mp3"})
    {
        SCOPED_TRACE(name);
        const int id = mixer->play(name, false, 1.f, 0.f);
        ASSERT_NE(id, AudioEngine::INVALID_ID);
        EXPECT_GT(mixer->getCachedFrames(name), 1000u);
        std::vector<float> out = run(2000);
        float peak = 0.f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << "audible";
        mixer->stop(id);
    }
}
#endif

// The real device path through SDL's dummy driver, which consumes sound in real time without a sound card.
TEST(SdlAudioDevice, ADummyDevicePlaysASoundToItsEnd)
{
    testsupport::TempDir root;
    auto* files = eng::FileUtils::getInstance();
    files->resetForTests();
    files->setResourceRoot(root.path().string());
    testsupport::writeFile(root.path() / "audio/sound/short.mp3", wav(22050, {kHalf}, 2205)); // 0.1 s

    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // The value is copied because setenv() may invalidate the pointer from getenv(). The pointer
    // itself is afterwards tested for null alone, which keeps an unset variable apart from an
    // empty one.
    const std::string saved = previous ? previous : "";
    // SDL picks its driver when audio is initialised, so the variable has to be set before
    // create() and can be put back straight after it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioBackend::Options o;
    o.bufferFrames = 512;
    auto backend = SdlAudioBackend::create(o);
    // Restored ahead of the assertions, since a fatal one returns from the test and would leave
    // the dummy driver set for later tests.
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->hasDevice());

    // A plain bool is enough: the callback runs inside runPending() on this thread, not on the
    // thread that feeds the device.
    bool finished = false;
    const int id = backend->play("audio/sound/short.mp3", false, 1.f, 0.f);
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    backend->setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    // Generous bound: only a stuck device fails this, not a slow machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The sleep lets the device consume sound; runPending() then delivers the finish if there is
    // one. Without that call the flag would stay false until the bound is reached.
    while (!finished && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        eng::MainQueue::runPending();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(backend->getState(id), AudioState::Unknown);

    // Installed as the engine's backend it serves the facade.
    AudioEngine::setBackend(backend);
    // Looping keeps the 0.1 s sound from ending between play() and the checks, as the device runs
    // in real time.
    const int loop = AudioEngine::play("audio/sound/short.mp3", true, 0.5f, 0.f);
    EXPECT_EQ(AudioEngine::getState(loop), AudioState::Playing);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(loop), 0.5f);
    // The local pointer still holds the backend, so its state can be asked after the engine has
    // let go of it. Clearing it also keeps later tests from playing through this backend.
    AudioEngine::setBackend(nullptr); // stops it
    EXPECT_EQ(backend->getState(loop), AudioState::Unknown);
    backend.reset();
    files->resetForTests();
}
