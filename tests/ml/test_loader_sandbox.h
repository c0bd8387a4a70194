#pragma once
// Shared set-up of the loader, node-extension and event tests: layouts come from the fixtures folder, files
// made at run time (images, sounds, scratch layouts) from a temporary folder searched after it, the design
// resolution is 1024 by 768, and the director starts and ends empty.

#include "ml/common.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"

#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace mltest
{

class LoaderSandbox
{
public:
    LoaderSandbox()
    {
        auto* files = eng::FileUtils::getInstance();
        files->resetForTests();
        files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/ml/");
        files->setSearchPaths({"", scratch.dir()});
        eng::TextureCache::getInstance()->reset();
        eng::Director::getInstance()->reset();
        _previousResolution = ml::setDesignResolutionProvider([] { return eng::Size(1024.f, 768.f); });
    }

    ~LoaderSandbox()
    {
        eng::Director::getInstance()->reset();
        eng::PoolManager::drain();
        eng::TextureCache::getInstance()->reset();
        eng::FileUtils::getInstance()->resetForTests();
        ml::setDesignResolutionProvider(_previousResolution);
    }

    // A file below the scratch folder (found through the search paths); returns the relative name.
    std::string write(const std::string& name, const std::string& text)
    {
        testsupport::writeFile(scratch.path() / name, text);
        return name;
    }

    // A one-colour PNG below the scratch folder.
    std::string png(const std::string& name, int width, int height)
    {
        std::filesystem::create_directories((scratch.path() / name).parent_path());
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 255);
        eng::writePngFile((scratch.path() / name).string(), width, height, rgba.data());
        return name;
    }

    // Runs a fresh scene and applies the switch; returns it.
    eng::Scene* runScene()
    {
        eng::Scene* scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        eng::Director::getInstance()->mainLoopStep(0.f);
        return scene;
    }

    static void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            eng::Director::getInstance()->mainLoopStep(1.f / 60.f);
    }

    testsupport::TempDir scratch;

private:
    ml::DesignResolutionProvider _previousResolution;
};

// An element parsed from text; the document lives as long as the holder.
struct Xml
{
    explicit Xml(const std::string& text) { ok = static_cast<bool>(doc.load_string(text.c_str())); }
    pugi::xml_node root() const { return doc.document_element(); }
    pugi::xml_document doc;
    bool ok = false;
};

} // namespace mltest
