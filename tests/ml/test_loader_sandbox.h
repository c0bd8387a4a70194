#pragma once
// Shared set-up of the loader, node-extension and event tests, on the test sandbox: layouts come from the
// fixtures folder, files made at run time (images, sounds, scratch layouts) from the scratch folder searched
// after it, and the design resolution is 1024 by 768.

#include "ml/common.h"

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"

#include "support/Sandbox.h"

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
        sandbox.resources(std::string(TD_FIXTURES_DIR) + "/ml/");
        sandbox.searchPaths({"", scratch.dir()});
        sandbox.designResolution(eng::Size(1024.f, 768.f));
    }

    // A file below the scratch folder (found through the search paths); returns the relative name.
    std::string write(const std::string& name, const std::string& text) { return sandbox.write(name, text); }

    // A one-colour PNG below the scratch folder.
    std::string png(const std::string& name, int width, int height)
    {
        return sandbox.png(name, width, height);
    }

    // Runs a fresh scene and applies the switch; returns it.
    eng::Scene* runScene() { return testsupport::Sandbox::run(eng::Scene::create()); }

    static void step(int frames = 1) { testsupport::Sandbox::step(frames); }

    testsupport::Sandbox sandbox;
    testsupport::TempDir& scratch = sandbox.scratch;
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
