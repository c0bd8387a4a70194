#pragma once
// Shared set-up of the widget tests (menu items, scroll menus, scissor, scroller, slider): layouts from the
// widgets fixtures, images and sounds made at run time in a temporary folder searched after them, a 1024 by
// 768 design resolution, a running scene, recorded sounds, and helpers to step the main loop.

#include "ml/Audio/AudioEngine.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/InputInjector.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace widgetstest
{

class Sandbox
{
public:
    Sandbox()
    {
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/widgets/");
        files->setSearchPaths({"", scratch.dir()});
        eng::TextureCache::getInstance()->reset();
        eng::Director::getInstance()->reset();
        _previousResolution = ml::setDesignResolutionProvider([] { return eng::Size(1024.f, 768.f); });

        audio = std::make_shared<eng::RecordingAudioBackend>();
        eng::AudioEngine::setBackend(audio);
        AudioEngine::shared()->soundEnabled(true);
        AudioEngine::shared()->setSoundVolume(1.f);
        write("audio/sound/click.mp3", "RIFF");
        macros::set("sound_button", "audio/sound/click.mp3");
        audio->clearCalls();
    }

    ~Sandbox()
    {
        eng::InputInjector::cancelAllTouches();
        macros::erase("sound_button");
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        eng::TextureCache::getInstance()->reset();
        eng::AudioEngine::setBackend(nullptr);
        eng::FileUtils::getInstance()->resetForTests();
        ml::setDesignResolutionProvider(_previousResolution);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories((scratch.path() / name).parent_path());
        testsupport::writeFile(scratch.path() / name, text);
        return name;
    }

    // A white PNG below the scratch folder; returns its relative name.
    std::string png(const std::string& name, int width, int height)
    {
        std::filesystem::create_directories((scratch.path() / name).parent_path());
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 255);
        eng::writePngFile((scratch.path() / name).string(), width, height, rgba.data());
        return name;
    }

    eng::Scene* runScene()
    {
        eng::Scene* scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        eng::Director::getInstance()->mainLoopStep(0.f);
        return scene;
    }

    // Frames of 1/60 s.
    static void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(1.f / 60.f);
    }
    static void stepSeconds(float seconds) { step(static_cast<int>(seconds * 60.f + 0.5f)); }

    // The files of the effects played so far.
    std::vector<std::string> playedSounds() const
    {
        std::vector<std::string> files;
        for (const auto& call : audio->calls())
            if (call.op == "play") files.push_back(call.file);
        return files;
    }

    testsupport::TempDir scratch;
    std::shared_ptr<eng::RecordingAudioBackend> audio;

private:
    ml::DesignResolutionProvider _previousResolution;
};

} // namespace widgetstest
