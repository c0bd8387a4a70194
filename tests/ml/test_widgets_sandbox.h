#pragma once
// Shared set-up of the widget tests (menu items, scroll menus, scissor, scroller, slider), on the test
// sandbox: layouts from the widgets fixtures, images and sounds made at run time in the scratch folder
// searched after them, a 1024 by 768 design resolution, recorded sounds, and helpers to step the main loop.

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

#include "support/Sandbox.h"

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
        sandbox.resources(std::string(TD_FIXTURES_DIR) + "/widgets/");
        sandbox.searchPaths({"", scratch.dir()});
        sandbox.designResolution(eng::Size(1024.f, 768.f));

        audio = std::make_shared<eng::RecordingAudioBackend>();
        eng::AudioEngine::setBackend(audio);
        AudioEngine::shared()->soundEnabled(true);
        AudioEngine::shared()->setSoundVolume(1.f);
        write("audio/sound/click.mp3", "RIFF");
        sandbox.macro("sound_button", "audio/sound/click.mp3");
        audio->clearCalls();
    }

    ~Sandbox() { eng::AudioEngine::setBackend(nullptr); }

    std::string write(const std::string& name, const std::string& text) { return sandbox.write(name, text); }

    // A white PNG below the scratch folder; returns its relative name.
    std::string png(const std::string& name, int width, int height)
    {
        return sandbox.png(name, width, height);
    }

    eng::Scene* runScene() { return testsupport::Sandbox::run(eng::Scene::create()); }

    // Frames of 1/60 s.
    static void step(int frames = 1) { testsupport::Sandbox::step(frames); }
    static void stepSeconds(float seconds) { testsupport::Sandbox::stepSeconds(seconds); }

    // The files of the effects played so far.
    std::vector<std::string> playedSounds() const
    {
        std::vector<std::string> files;
        for (const auto& call : audio->calls())
            if (call.op == "play") files.push_back(call.file);
        return files;
    }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& scratch = sandbox.scratch;
    std::shared_ptr<eng::RecordingAudioBackend> audio;
};

} // namespace widgetstest
