#pragma once
// Shared set-up of the screen tests: a resource root (the shipped content or a fixture folder) with the
// build's generated placeholder art after it, a scratch folder for files made at run time, a fresh writable
// folder, a headless view of 1136 by 639 design points, and the director, caches, input and hooks left as a
// fresh process has them.

#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/LayerExt.h"

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/InputInjector.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace scenetest
{

inline const eng::Size kDesign{1136.f, 639.f};

// Whether the placeholder art of the build is there (the screens need their button images).
inline bool hasGeneratedArt()
{
#ifdef TD_GENERATED_DIR
    return std::filesystem::exists(std::string(TD_GENERATED_DIR) + "/images/maings/button.png");
#else
    return false;
#endif
}

class SceneSandbox
{
public:
    explicit SceneSandbox(const std::string& root = TD_CONTENT_DIR)
    {
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(root);
#ifdef TD_GENERATED_DIR
        files->addResourceRoot(TD_GENERATED_DIR);
#endif
        files->setSearchPaths({"", scratch.dir()});
        files->setWritablePath(writable.dir());

        auto* director = eng::Director::getInstance();
        director->reset();
        if (!director->getOpenGLView())
            director->setOpenGLView(eng::GLView::createHeadless(eng::Size(1366.f, 768.f)));
        director->getOpenGLView()->setDesignResolutionSize(kDesign.width, kDesign.height,
                                                           eng::ResolutionPolicy::ShowAll);
        eng::TextureCache::getInstance()->reset();
        eng::Application::getInstance()->clearEndRequest();
        eng::Application::getInstance()->clearOpenedUrls();
        Config::shared()->clear();
        UserData::shared()->reload();
        ScoreCounter::shared()->reload();
        clearHooks();
    }

    ~SceneSandbox()
    {
        eng::InputInjector::cancelAllTouches();
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        clearHooks();
        eng::TextureCache::getInstance()->reset();
        Config::shared()->clear();
        eng::Application::getInstance()->clearEndRequest();
        eng::FileUtils::getInstance()->resetForTests();
    }

    static void clearHooks()
    {
        MainGS::setMapSceneFactory(nullptr);
        MainGS::setSettingsFactory(nullptr);
        LoadLevelScene::setBattleSceneFactory(nullptr);
        LoadLevelScene::setOnlineInfoProvider(nullptr);
        LayerLoader::setProgressReporter(nullptr);
        ShareLayer::setShareHandler(nullptr);
    }

    // Runs the scene and applies the switch.
    static eng::Scene* run(eng::Scene* scene)
    {
        eng::Director::getInstance()->runWithScene(scene);
        eng::Director::getInstance()->mainLoopStep(0.f);
        return scene;
    }

    // Frames of 1/60 s covering `seconds`.
    static void step(float seconds)
    {
        const int frames = static_cast<int>(seconds * 60.f + 0.5f);
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(1.f / 60.f);
    }
    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            eng::Director::getInstance()->mainLoopStep(1.f / 60.f);
    }

    static eng::Vec2 worldOf(const eng::Node* node)
    {
        return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                                 : node->getPosition();
    }
    static void tap(const eng::Node* node)
    {
        eng::InputInjector::tap(worldOf(node));
    }

    // A one-colour PNG below the scratch folder; returns the relative name.
    std::string png(const std::string& name, int width, int height)
    {
        std::filesystem::create_directories((scratch.path() / name).parent_path());
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 255);
        eng::writePngFile((scratch.path() / name).string(), width, height, rgba.data());
        return name;
    }
    std::string write(const std::string& name, const std::string& text)
    {
        testsupport::writeFile(scratch.path() / name, text);
        return name;
    }

    testsupport::TempDir scratch;
    testsupport::TempDir writable;
};

// A layer that records its enter and exit notifications.
class RecordingLayer : public LayerExt
{
public:
    static IntrusivePtr<RecordingLayer> create(const std::string& name, std::vector<std::string>* log)
    {
        auto layer = make_intrusive<RecordingLayer>();
        layer->init();
        layer->setName(name);
        layer->_log = log;
        return layer;
    }
    void onEnter() override
    {
        LayerExt::onEnter();
        if (_log) _log->push_back("enter:" + getName());
    }
    void onExit() override
    {
        LayerExt::onExit();
        if (_log) _log->push_back("exit:" + getName());
    }

private:
    std::vector<std::string>* _log = nullptr;
};

} // namespace scenetest
