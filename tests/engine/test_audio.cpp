/*
 * Drives the static AudioEngine against a recording backend, which keeps sound state and a list of
 * calls without needing real audio data. A sound lives from play() until it is stopped or reported
 * finished; after that its id answers Unknown. Ends reported on the main thread take effect at
 * once, while those from another thread, and the automatic ends of silent sounds, wait for
 * MainQueue::runPending(). Tests therefore pump the queue by hand to say when time passes. Engine,
 * queue and file lookup are global, so the fixture sets them up and puts them back around each
 * test.
 */
#include "engine/Audio.h"
#include "engine/FileUtils.h"
#include "engine/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using eng::AudioEngine;
using eng::AudioState;

namespace
{

const char* const kEffect = "audio/sound/build.mp3";
const char* const kMusic = "audio/music/menu.mp3";
// Never written by the fixture, so playing it must fail.
const char* const kMissing = "audio/sound/.mp3";

class AudioTest : public ::testing::Test
{
protected:
    // Files are written before any play() because a sound whose file cannot be found gets
    // INVALID_ID. Their content is a mere placeholder, as only their presence matters here.
    void SetUp() override
    {
        // Names the test's thread as the main one. finish() called from it then runs callbacks
        // directly instead of queueing them.
        eng::MainQueue::setMainThread();
        testsupport::writeFile(root.path() / kEffect, "RIFF");
        testsupport::writeFile(root.path() / kMusic, "RIFF");
        eng::FileUtils::getInstance()->resetForTests();
        eng::FileUtils::getInstance()->setResourceRoot(root.path().string());
        backend = std::make_shared<eng::RecordingAudioBackend>();
        // The fixture keeps a share of the backend, so tests can report ends through it and still
        // inspect it after the engine has let go of it.
        AudioEngine::setBackend(backend);
    }
    // The order matters. Dropping the backend stops its sounds, so ends still in the queue find
    // nothing to finish when it is run. Their callbacks capture locals of the test body, which no
    // longer exist at this point.
    void TearDown() override
    {
        AudioEngine::setBackend(nullptr);
        eng::MainQueue::runPending();
        eng::FileUtils::getInstance()->resetForTests();
    }

    testsupport::TempDir root;
    std::shared_ptr<eng::RecordingAudioBackend> backend;
};

} // namespace

TEST_F(AudioTest, PlayKeepsFileLoopVolumeAndPan)
{
    int id = AudioEngine::play(kMusic, true, 0.25f, -0.5f);
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::Playing);
    EXPECT_EQ(AudioEngine::getFile(id), kMusic);
    EXPECT_TRUE(AudioEngine::isLoop(id));
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.25f);
    EXPECT_FLOAT_EQ(AudioEngine::getPan(id), -0.5f);

    int effect = AudioEngine::play(kEffect);
    EXPECT_FALSE(AudioEngine::isLoop(effect));
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(effect), 1.f);
    EXPECT_FLOAT_EQ(AudioEngine::getPan(effect), 0.f);
    // Active ids are compared as a list, so they must come in the order the sounds were started.
    EXPECT_EQ(backend->activeIds(), (std::vector<int>{id, effect}));
}

TEST_F(AudioTest, AMissingFileAnswersInvalidId)
{
    EXPECT_EQ(AudioEngine::play(kMissing), AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::play("audio/sound/none.mp3", true), AudioEngine::INVALID_ID);
    // A failed play leaves no entry behind, only the failure id as its answer.
    EXPECT_TRUE(backend->activeIds().empty());
    EXPECT_EQ(AudioEngine::getState(AudioEngine::INVALID_ID), AudioState::Unknown);
    // Calls on the failure id are harmless.
    AudioEngine::stop(AudioEngine::INVALID_ID);
    AudioEngine::setVolume(AudioEngine::INVALID_ID, 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(AudioEngine::INVALID_ID), 0.f);
}

TEST_F(AudioTest, IdsAreNeverReused)
{
    int a = AudioEngine::play(kEffect);
    AudioEngine::stop(a);
    int b = AudioEngine::play(kEffect);
    EXPECT_NE(a, b);
    // A fresh backend does not restart the numbering. An id kept from the old one can therefore
    // never point at a sound of the new one.
    AudioEngine::setBackend(std::make_shared<eng::NullAudioBackend>());
    int c = AudioEngine::play(kEffect);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_GT(c, b);
}

TEST_F(AudioTest, PauseResumeAndStopById)
{
    int a = AudioEngine::play(kEffect);
    int b = AudioEngine::play(kMusic, true);
    AudioEngine::pause(a);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::Paused);
    EXPECT_EQ(AudioEngine::getState(b), AudioState::Playing);
    AudioEngine::resume(a);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::Playing);
    // Stopping forgets the sound altogether: the state turns Unknown and the file name empty,
    // where a paused sound keeps its entry.
    AudioEngine::stop(b);
    EXPECT_EQ(AudioEngine::getState(b), AudioState::Unknown);
    EXPECT_EQ(AudioEngine::getFile(b), "");
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getState(a), AudioState::Unknown);
}

TEST_F(AudioTest, PauseAllTouchesOnlyWhatPlaysNowAndResumeAllResumesEverything)
{
    int music = AudioEngine::play(kMusic, true);
    int effect = AudioEngine::play(kEffect);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(music), AudioState::Paused);
    EXPECT_EQ(AudioEngine::getState(effect), AudioState::Paused);
    // Pausing everything is a single action on the sounds that exist, not a mode, so a sound
    // started afterwards plays.
    int later = AudioEngine::play(kEffect);
    EXPECT_EQ(AudioEngine::getState(later), AudioState::Playing);

    // The front end resumes the music after pausing everything; resume-all then takes individual pauses too.
    AudioEngine::resume(music);
    AudioEngine::pause(later);
    AudioEngine::resumeAll();
    // The three got here by different ways: music was resumed by hand, effect was paused with the
    // rest, and later was paused alone.
    for (int id : {music, effect, later})
        EXPECT_EQ(AudioEngine::getState(id), AudioState::Playing) << id;
}

TEST_F(AudioTest, VolumeAndPanAreKeptInRange)
{
    // A value outside the range is moved to the nearest limit and logged, while the limits
    // themselves pass silently. For volume 1.5 becomes 1 and -0.1 becomes 0. NaN needs its own row
    // because every ordered comparison with it is false, so it could slip through a plain limit
    // check; it becomes 0.
    struct Case
    {
        float given;
        float stored;
        bool logged;
    };
    const Case volumes[] = {{0.f, 0.f, false}, {0.7f, 0.7f, false}, {1.f, 1.f, false},
                            {1.5f, 1.f, true}, {-0.1f, 0.f, true},  {std::nanf(""), 0.f, true}};
    int id = AudioEngine::play(kEffect);
    for (const Case& c : volumes)
    {
        SCOPED_TRACE(c.given);
        eng::LogCapture log;
        AudioEngine::setVolume(id, c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), c.stored);
        EXPECT_EQ(log.contains("volume"), c.logged);
    }
    const Case pans[] = {
        {-1.f, -1.f, false}, {0.3f, 0.3f, false}, {1.f, 1.f, false}, {2.f, 1.f, true}, {-3.f, -1.f, true}};
    for (const Case& c : pans)
    {
        SCOPED_TRACE(c.given);
        eng::LogCapture log;
        // Pan is given through play(), so the limits are shown to hold for starting values and not
        // just for setters.
        int p = AudioEngine::play(kEffect, false, 1.f, c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getPan(p), c.stored);
        EXPECT_EQ(log.contains("pan"), c.logged);
    }
}

TEST_F(AudioTest, FinishRunsTheCallbackOnceAndStopNever)
{
    std::vector<std::pair<int, std::string>> finished;
    auto record = [&](int id, const std::string& file) { finished.emplace_back(id, file); };

    int a = AudioEngine::play(kMusic);
    int b = AudioEngine::play(kEffect);
    AudioEngine::setFinishCallback(a, record);
    AudioEngine::setFinishCallback(b, record);

    // Stopped before its end is reported, so finish() finds no such sound, answers false and runs
    // no callback.
    AudioEngine::stop(b);
    EXPECT_FALSE(backend->finish(b));
    EXPECT_TRUE(finished.empty());

    EXPECT_TRUE(backend->finish(a));
    EXPECT_EQ(finished, (std::vector<std::pair<int, std::string>>{{a, kMusic}}));
    EXPECT_EQ(AudioEngine::getState(a), AudioState::Unknown);
    // The first finish removed the sound, so a repeated report changes nothing.
    EXPECT_FALSE(backend->finish(a));
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(AudioTest, ACallbackMayStartTheNextSound)
{
    int first = AudioEngine::play(kMusic);
    int next = AudioEngine::INVALID_ID;
    // The callback runs inside finish(), so play() is entered while the first sound's end is still
    // being handled. The backend must cope with its set of sounds changing at that moment.
    AudioEngine::setFinishCallback(first, [&](int, const std::string&) { next = AudioEngine::play(kMusic); });
    backend->finish(first);
    EXPECT_NE(next, AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::getState(next), AudioState::Playing);
}

TEST_F(AudioTest, AnEndReportedOffTheMainThreadIsDeliveredOnIt)
{
    int id = AudioEngine::play(kEffect);
    // A default thread id matches no running thread, so the final comparison can succeed only if
    // the callback ran.
    std::thread::id calledOn;
    int calls = 0;
    AudioEngine::setFinishCallback(id,
                                   [&](int, const std::string&)
                                   {
                                       calledOn = std::this_thread::get_id();
                                       ++calls;
                                   });
    bool answered = false;
    // join() makes the reported answer visible here and guarantees that the end is already queued
    // before the checks.
    std::thread([&] { answered = backend->finish(id); }).join();
    EXPECT_TRUE(answered);
    // finish() has answered true, but off the main thread it only queues the work. The sound stays
    // Playing and the callback waits until the queue is run.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::Playing);
    eng::MainQueue::runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(AudioEngine::getState(id), AudioState::Unknown);
}

TEST_F(AudioTest, AnEndQueuedBeforeAStopDoesNothing)
{
    int id = AudioEngine::play(kEffect);
    int calls = 0;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    std::thread([&] { backend->finish(id); }).join();
    // The stop falls between the report and its delivery. The queued end has to look at the sound
    // again when it runs, and finds it gone.
    AudioEngine::stop(id);
    eng::MainQueue::runPending();
    EXPECT_EQ(calls, 0);
}

TEST_F(AudioTest, ASilentSoundEndsOnTheNextStepAndALoopPlaysOn)
{
    std::vector<int> finished;
    auto record = [&](int id, const std::string&) { finished.push_back(id); };
    const int once = AudioEngine::play(kEffect);
    const int loop = AudioEngine::play(kMusic, true);
    const int paused = AudioEngine::play(kEffect);
    const int stopped = AudioEngine::play(kEffect);
    for (int id : {once, loop, paused, stopped})
        AudioEngine::setFinishCallback(id, record);
    AudioEngine::pause(paused);
    AudioEngine::stop(stopped);
    // Still playing until the step: a caller sets its callback after play() returns.
    EXPECT_EQ(AudioEngine::getState(once), AudioState::Playing);

    // One step ends just the first sound: the loop has no end, the paused one waits, and the
    // stopped one is already gone.
    eng::MainQueue::runPending();
    EXPECT_EQ(finished, std::vector<int>{once});
    EXPECT_EQ(AudioEngine::getState(once), AudioState::Unknown);
    EXPECT_EQ(AudioEngine::getState(loop), AudioState::Playing);
    EXPECT_EQ(AudioEngine::getState(paused), AudioState::Paused) << "a paused sound does not run out";

    // Resuming makes the sound due again, but it still needs another step of the queue before it
    // ends.
    AudioEngine::resume(paused);
    EXPECT_EQ(AudioEngine::getState(paused), AudioState::Playing);
    eng::MainQueue::runPending();
    EXPECT_EQ(finished, (std::vector<int>{once, paused}));
    EXPECT_EQ(backend->activeIds(), std::vector<int>{loop});

    // Turned off, sounds stay until stopped or finished.
    backend->setEndsAtOnce(false);
    const int kept = AudioEngine::play(kEffect);
    eng::MainQueue::runPending();
    EXPECT_EQ(AudioEngine::getState(kept), AudioState::Playing);
}

TEST_F(AudioTest, APlainBackendNotOwnedBySharedPointerKeepsItsSounds)
{
    // Lives on the stack and is called directly, without the engine. No automatic end arrives for
    // such an object, so running the queue changes nothing and finish() has to be called.
    eng::NullAudioBackend plain;
    const int id = plain.play(kEffect, false, 1.f, 0.f);
    eng::MainQueue::runPending();
    EXPECT_EQ(plain.getState(id), AudioState::Playing);
    EXPECT_TRUE(plain.finish(id));
    EXPECT_EQ(plain.getState(id), AudioState::Unknown);
}

TEST_F(AudioTest, TheRecordingBackendRecordsEveryCall)
{
    int a = AudioEngine::play(kMusic, true, 0.5f, 0.25f);
    AudioEngine::play(kMissing);
    AudioEngine::setVolume(a, 0.f);
    AudioEngine::pause(a);
    AudioEngine::resume(a);
    AudioEngine::pauseAll();
    AudioEngine::resumeAll();
    AudioEngine::stop(a);
    AudioEngine::stopAll();

    const auto& calls = backend->calls();
    std::vector<std::string> ops;
    for (const auto& c : calls)
        ops.push_back(c.op);
    // Failed plays are recorded as well, which is why "play" stands twice and the later indexes
    // are shifted: setVolume is call 2 and stop is call 7.
    EXPECT_EQ(ops, (std::vector<std::string>{"play", "play", "setVolume", "pause", "resume", "pauseAll",
                                             "resumeAll", "stop", "stopAll"}));
    EXPECT_EQ(calls[0].id, a);
    EXPECT_EQ(calls[0].file, kMusic);
    EXPECT_TRUE(calls[0].loop);
    EXPECT_FLOAT_EQ(calls[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(calls[0].pan, 0.25f);
    EXPECT_EQ(calls[1].id, AudioEngine::INVALID_ID);
    EXPECT_EQ(calls[1].file, kMissing);
    EXPECT_EQ(calls[2].id, a);
    EXPECT_FLOAT_EQ(calls[2].volume, 0.f);
    // The record of a stop still names the file, although the sound itself can no longer be asked
    // for it.
    EXPECT_EQ(calls[7].file, kMusic);
    EXPECT_EQ(backend->count("play"), 2u);
    backend->clearCalls();
    EXPECT_TRUE(backend->calls().empty());
}

TEST_F(AudioTest, ReplacingTheBackendStopsTheOldSounds)
{
    int id = AudioEngine::play(kMusic, true);
    // Null selects the default silent backend. The old one receives stopAll first, and the
    // fixture's share keeps it readable for the next two checks.
    AudioEngine::setBackend(nullptr);
    EXPECT_EQ(backend->getState(id), AudioState::Unknown);
    EXPECT_EQ(backend->calls().back().op, "stopAll");
    // The default silent backend works the same way.
    EXPECT_NE(dynamic_cast<eng::NullAudioBackend*>(AudioEngine::getBackend()), nullptr);
    int other = AudioEngine::play(kEffect);
    EXPECT_EQ(AudioEngine::getState(other), AudioState::Playing);
    EXPECT_EQ(AudioEngine::play(kMissing), AudioEngine::INVALID_ID);
}
