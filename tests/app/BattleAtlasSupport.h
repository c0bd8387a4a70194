#pragma once
// The atlases every battle has: those of the loading screen's "game" group (the shot effects, the skill
// buttons), registered as the loading screen registers them, for tests that build a battle without it.

#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "ml/ImageManager.h"

#include "engine/FileUtils.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace battletest
{

// The (file, name) pairs registered; empty when the layout cannot be read.
inline std::vector<std::pair<std::string, std::string>> registerGameAtlases()
{
    std::vector<std::pair<std::string, std::string>> registered;
    const std::string full = eng::FileUtils::getInstance()->fullPathForFilename(LoadLevelScene::kLayout);
    pugi::xml_document doc;
    if (full.empty() || !doc.load_file(full.c_str())) return registered;
    const pugi::xml_node game =
        doc.document_element().child("resources").find_child_by_attribute("group", "name", "game");
    for (const pugi::xml_node atlas : game.children("a"))
    {
        const std::string path = atlas.attribute("path").as_string();
        const std::string name = atlas.attribute("name").as_string();
        ImageManager::shared()->load_plist(path, name);
        registered.emplace_back(path, name);
    }
    return registered;
}

inline void unregisterGameAtlases(const std::vector<std::pair<std::string, std::string>>& registered)
{
    for (const auto& atlas : registered)
        ImageManager::shared()->unload_plist(atlas.second.empty() ? atlas.first : atlas.second);
}

} // namespace battletest
