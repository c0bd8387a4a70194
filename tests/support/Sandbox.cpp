/*
 * Puts the process-wide singletons a test touches into a known start state and puts them back
 * afterwards. The constructor saves the texture decoding switch and the configuration and then
 * calls reset(); the destructor ends the scenes, restores what was saved and calls reset() again.
 * In between, the helpers change those same singletons directly, so two sandboxes alive at once
 * would overwrite each other's state. TD_SANDBOX_LEVEL decides at compile time how many layers
 * take part. Time moves for the scenes when a test drives the director's main loop through the
 * stepping helpers.
 */
#include "support/Sandbox.h"

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/InputInjector.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#ifndef TD_SANDBOX_LEVEL
// At 0 just the engine part is compiled; 1 adds the framework's singletons, 2 the game's on top of
// those.
#define TD_SANDBOX_LEVEL 0
#endif

#if TD_SANDBOX_LEVEL >= 1
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/common.h"
#include "ml/macroses.h"
#endif

#if TD_SANDBOX_LEVEL >= 2
#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#endif

#include <cstdlib>
#include <filesystem>

namespace testsupport
{

Sandbox::Sandbox()
{
    _decodePixels = eng::Texture2D::isDecodePixels();
#if TD_SANDBOX_LEVEL >= 1
    // Copied by value, so later changes to the live configuration cannot reach the saved map.
    // reset() leaves the configuration alone: a test starts with the values found here.
    for (const auto& [key, value] : Config::shared()->values())
        _config[key] = value;
    _configSaved = true;
#endif
    reset();
}

Sandbox::~Sandbox()
{
    // The scenes go first, while everything they read is still as the test left it.
    endScenes();
#if TD_SANDBOX_LEVEL >= 1
    // Without a call to designResolution() the saved provider is an empty function, and installing
    // it would replace a provider that was never changed.
    if (_resolutionSet) ml::setDesignResolutionProvider(_previousResolution);
    Config* config = Config::shared();
    // Cleared first because setting the saved values alone would leave behind the keys the test
    // added.
    config->clear();
    for (const auto& [key, value] : _config)
        config->set(key, value);
#endif
    // The writable folder still exists here: the TempDir members are destroyed after this body has
    // run.
    reset();
    eng::Texture2D::setDecodePixels(_decodePixels);
    // The files of the next test are its own: nothing points into this test's folders any more.
    eng::FileUtils::getInstance()->resetForTests();
}

void Sandbox::reset()
{
    // ---- Engine.
    eng::InputInjector::cancelAllTouches();
    auto* director = eng::Director::getInstance();
    director->reset();
    director->getScheduler()->unscheduleAll();
    director->getScheduler()->setTimeScale(1.f);
    director->getEventDispatcher()->setEnabled(true);
    // The pool is drained before the sprite frames go and once more after it, so that objects
    // waiting there let go of their references before the texture cache is reset.
    eng::PoolManager::drain();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::PoolManager::drain();
    eng::TextureCache::getInstance()->reset();
    eng::Application::getInstance()->clearEndRequest();
    eng::Application::getInstance()->clearOpenedUrls();
    eng::messageBoxes().clear();
    eng::Clock::reset();
    // Comes after the clock's own reset, so the pinned value is the one that stays.
    eng::Clock::setMonotonicOverride(kMonotonicSeconds);
    auto* files = eng::FileUtils::getInstance();
    files->resetForTests();
    files->setWritablePath(writable.dir());
    // Removes the entries and keeps the folder itself, whose path the file utilities have just
    // been given.
    for (const auto& entry : std::filesystem::directory_iterator(writable.path()))
        std::filesystem::remove_all(entry.path());
    // Seeds the drand48() family; rand() and the generators of the standard library keep their own
    // state.
    srand48(kSeed);

#if TD_SANDBOX_LEVEL >= 1
    // ---- Framework.
    macros::clear();
    DebugIDs::shared()->setTestModeActive(false);
    // The callbacks go before the values below are set, so that setting them cannot call into
    // functions a test installed.
    AudioEngine::callback_isSoundEnabled(nullptr);
    AudioEngine::callback_isMusicEnabled(nullptr);
    AudioEngine::callback_setSoundEnabled(nullptr);
    AudioEngine::callback_setMusicEnabled(nullptr);
    AudioEngine::callback_getSoundVolume(nullptr);
    AudioEngine::callback_getMusicVolume(nullptr);
    AudioEngine::callback_setSoundVolume(nullptr);
    AudioEngine::callback_setMusicVolume(nullptr);
    AudioEngine* audio = AudioEngine::shared();
    audio->soundEnabled(true);
    audio->musicEnabled(true);
    audio->setSoundVolume(1.f);
    audio->setMusicVolume(0.3f);
#endif

#if TD_SANDBOX_LEVEL >= 2
    // ---- Game: an empty store in the empty writable folder, counters read from it.
    UserData::shared()->reload();
    ScoreCounter::shared()->reload();
    mlUnitInfo::shared()->clear();
    GameBoard::heroesOnLevel.clear();
    resetIsometricValue();
#endif
}

// ---- Files
// --------------------------------------------------------------------------------------------------

void Sandbox::resources(const std::string& root, const std::vector<std::string>& moreRoots)
{
    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(root);
    for (const std::string& more : moreRoots)
        files->addResourceRoot(more);
}

void Sandbox::addResources(const std::string& root)
{
    eng::FileUtils::getInstance()->addResourceRoot(root);
}

// Does nothing in a program built without TD_GENERATED_DIR, so a test may call it either way.
void Sandbox::addGeneratedArt()
{
#ifdef TD_GENERATED_DIR
    eng::FileUtils::getInstance()->addResourceRoot(TD_GENERATED_DIR);
#endif
}

void Sandbox::searchPaths(const std::vector<std::string>& paths)
{
    eng::FileUtils::getInstance()->setSearchPaths(paths);
}

// The result is relative to the scratch folder, so the engine finds the file by it once
// scratch.dir() is among the roots or search paths.
std::string Sandbox::write(const std::string& relative, const std::string& text)
{
    writeFile(scratch.path() / relative, text);
    return relative;
}

std::string Sandbox::png(const std::string& relative, int width, int height, eng::Color4B fill)
{
    eng::ImageData image;
    image.width = width;
    image.height = height;
    // Four bytes a pixel: 2 x 3 pixels give 24 bytes, filled at offsets 0, 4, ... 20. The cast
    // comes first so that the product is computed in size_t.
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        image.pixels[i] = fill.r;
        image.pixels[i + 1] = fill.g;
        image.pixels[i + 2] = fill.b;
        image.pixels[i + 3] = fill.a;
    }
    std::vector<unsigned char> bytes;
    // An EXPECT, because gtest's ASSERT macros return without a value and this method returns a
    // string.
    EXPECT_TRUE(eng::encodePng(image, bytes)) << relative;
    // Built from the iterator range, so zero bytes inside the PNG do not end the string early.
    return write(relative, std::string(bytes.begin(), bytes.end()));
}

// ---- Clocks, randomness, view
// -------------------------------------------------------------------------------

void Sandbox::pinWallClock(std::time_t now, long utcOffset)
{
    eng::Clock::setUtcOffsetOverride(utcOffset);
    eng::Clock::setNowOverride(now);
}

void Sandbox::seed(long value)
{
    srand48(value);
}

void Sandbox::headlessView(const eng::Size& design, const eng::Size& frame)
{
    auto* director = eng::Director::getInstance();
    // On a later call the existing view stays and `frame` is ignored; just the design size
    // changes.
    if (!director->getOpenGLView()) director->setOpenGLView(eng::GLView::createHeadless(frame));
    director->getOpenGLView()->setDesignResolutionSize(design.width, design.height,
                                                       eng::ResolutionPolicy::ShowAll);
}

// ---- Framework
// ----------------------------------------------------------------------------------------------

#if TD_SANDBOX_LEVEL >= 1
void Sandbox::config(const std::string& key, const std::string& value)
{
    Config::shared()->set(key, value);
}

void Sandbox::configs(const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values)
        config(key, value);
}

void Sandbox::clearConfig()
{
    Config::shared()->clear();
}

void Sandbox::macro(const std::string& key, const std::string& value)
{
    macros::set(key, value);
}

void Sandbox::designResolution(const eng::Size& size)
{
    ml::DesignResolutionProvider previous = ml::setDesignResolutionProvider([size] { return size; });
    // Only the first call saves what it replaced. After sizes A and B the second `previous` is the
    // provider of A, and saving it would bring A back at the end instead of the original.
    if (!_resolutionSet) _previousResolution = std::move(previous);
    _resolutionSet = true;
}
#endif

#if TD_SANDBOX_LEVEL >= 2
void Sandbox::loadTables()
{
    mlTowersInfo::shared()->load("ini/towers.xml");
    Achievements::shared()->load();
    HeroExp::shared()->load();
}
#endif

// ---- Stepping
// -----------------------------------------------------------------------------------------------

void Sandbox::endScenes()
{
    // Touches are cancelled while the scenes that may be tracking them still exist; the drain at
    // the end frees what is left in the pool.
    eng::InputInjector::cancelAllTouches();
    eng::Director::getInstance()->reset();
    eng::PoolManager::drain();
}

eng::Scene* Sandbox::run(eng::Scene* scene)
{
    eng::Director::getInstance()->runWithScene(scene);
    // A step of zero seconds takes the scene through the loop once without any time passing for
    // it.
    eng::Director::getInstance()->mainLoopStep(0.f);
    return scene;
}

void Sandbox::step(int frames)
{
    for (int i = 0; i < frames; ++i)
        eng::Director::getInstance()->mainLoopStep(kFrame);
}

void Sandbox::stepSeconds(float seconds)
{
    // Rounds to the nearest frame: 0.25 s gives 15 frames, 0.01 s gives 0.6 and so 1, and 0.005 s
    // gives 0.3 and so none.
    step(static_cast<int>(seconds * 60.f + 0.5f));
}

bool Sandbox::stepUntil(const std::function<bool()>& condition, int maxFrames)
{
    // The condition is tested before each step, so one that already holds costs no frame. The test
    // after the loop covers the last step: with maxFrames 3 there are up to 3 steps and 4 tests.
    for (int i = 0; i < maxFrames; ++i)
    {
        if (condition()) return true;
        eng::Director::getInstance()->mainLoopStep(kFrame);
    }
    return condition();
}

} // namespace testsupport
