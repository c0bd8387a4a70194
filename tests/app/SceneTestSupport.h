#pragma once
// Shared set-up of the screen tests, on the test sandbox: a resource root (the shipped content or a fixture
// folder) with the build's generated placeholder art after it, the scratch folder for files made at run time,
// a headless view of 1136 by 639 design points, an empty configuration, and the game's services for the
// scenes the test builds.

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LayerLoader.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/LayerExt.h"
#include "ml/SmartScene.h"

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

#include "support/Sandbox.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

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

// Whether the node and every parent of it are visible.
inline bool shown(const eng::Node* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The node's position in the world (where a tap on it lands).
inline eng::Vec2 worldOf(const eng::Node* node)
{
    return node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                             : node->getPosition();
}

// Whether `what` can be tapped: it exists and is shown; a test failure saying which when not.
inline bool tappable(const eng::Node* node, const std::string& what)
{
    if (!node)
    {
        ADD_FAILURE() << what << " does not exist";
        return false;
    }
    if (!shown(node))
    {
        ADD_FAILURE() << what << " is not shown";
        return false;
    }
    return true;
}

// The gift window that comes at some waves covers the battle: a player takes the gift.
inline void takeGift()
{
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    auto* gift = scene ? dynamic_cast<NodeExt*>(scene->getChildByName("usersgift")) : nullptr;
    eng::Node* take = gift ? gift->getChildByPath("menu/get") : nullptr;
    if (!take || !take->getParent()) return;
    testsupport::Sandbox::step(30);
    eng::InputInjector::tap(worldOf(take));
    testsupport::Sandbox::step(30);
}

// A fresh process on a device: the shipped content with the generated art behind it, an empty writable
// folder, then the shipped configuration, language pack and tables as start-up reads them. False when the
// shipped configuration cannot be read.
inline bool startWithShippedContent(testsupport::Sandbox& sandbox)
{
    sandbox.resources(TD_CONTENT_DIR);
    sandbox.addGeneratedArt();
    sandbox.searchPaths({""});
    sandbox.clearConfig();
    if (!Config::shared()->loadFile(Config::kFile)) return false;
    Language::shared()->load();
    mlTowersInfo::shared()->load("ini/towers.xml");
    Achievements::shared()->load();
    return true;
}

class SceneSandbox
{
public:
    explicit SceneSandbox(const std::string& root = TD_CONTENT_DIR)
    {
        sandbox.resources(root);
        sandbox.addGeneratedArt();
        sandbox.searchPaths({"", scratch.dir()});
        sandbox.headlessView(kDesign);
        sandbox.clearConfig();
    }

    // Runs the scene and applies the switch.
    static eng::Scene* run(eng::Scene* scene) { return testsupport::Sandbox::run(scene); }

    // Frames of 1/60 s covering `seconds`.
    static void step(float seconds) { testsupport::Sandbox::stepSeconds(seconds); }
    static void frames(int count) { testsupport::Sandbox::step(count); }

    static eng::Vec2 worldOf(const eng::Node* node) { return scenetest::worldOf(node); }
    static void tap(const eng::Node* node) { eng::InputInjector::tap(worldOf(node)); }

    // A one-colour PNG below the scratch folder; returns the relative name.
    std::string png(const std::string& name, int width, int height)
    {
        return sandbox.png(name, width, height);
    }
    std::string write(const std::string& name, const std::string& text) { return sandbox.write(name, text); }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& scratch = sandbox.scratch;
    testsupport::TempDir& writable = sandbox.writable;
    // The services the scenes of the test get: none built but what the test sets in their hooks.
    std::shared_ptr<testservices::BareTestServices> services = testservices::none();
};

// A plain scene with a layer stack that holds the test's services, as the game's scenes do.
class ServicedScene : public SmartScene, public GameServicesHolder
{
public:
    static IntrusivePtr<SmartScene> create(eng::Layer* main, std::shared_ptr<GameServices> services)
    {
        auto scene = make_intrusive<ServicedScene>();
        scene->_services = std::move(services);
        if (!scene->init(main)) return nullptr;
        return IntrusivePtr<SmartScene>(scene.ptr());
    }
    GameServices* heldServices() const override { return _services.get(); }

private:
    std::shared_ptr<GameServices> _services;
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
