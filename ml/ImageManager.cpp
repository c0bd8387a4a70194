/*
 * Keeps atlas frames in one sorted map under prefixed keys, beside a record per atlas file with
 * its name and texture. load_plist fills both; sprite() tries the frame map before treating the
 * name as an image file. Unloading erases the frames by prefix and then the matching records. Both
 * maps hold counted references, so a texture can become unused only after its frames and its
 * record are gone.
 */
#include "ml/ImageManager.h"

#include "engine/Diagnostics.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <vector>

ImageManager::~ImageManager() = default;

namespace
{

const char* const kKeySeparator = "::";

} // namespace

void ImageManager::load_plist(const std::string& plist, const std::string& name)
{
    if (_atlases.count(plist)) return;
    // A private reading: the engine's global frame cache must not learn these frames by their bare names.
    eng::AtlasFrames atlas;
    // A failed read leaves no record, so a later call for the same file tries again.
    if (!eng::SpriteFrameCache::readAtlas(plist, atlas)) return;

    const std::string prefix = (name.empty() ? plist : name) + kKeySeparator;
    for (const auto& [frameName, frame] : atlas.frames())
    {
        const std::string key = prefix + frameName;
        // Checked beforehand because emplace would silently keep the old frame. Two files may
        // share an atlas name as long as their frame names differ.
        ENG_ASSERT_MSG(_frames.count(key) == 0, "0");
        _frames.emplace(key, IntrusivePtr<eng::SpriteFrame>(frame));
    }
    eng::Texture2D* texture = atlas.empty() ? atlas.texture() : atlas.frames().front().second->getTexture();
    _atlases[plist] = Atlas{name.empty() ? plist : name, IntrusivePtr<eng::Texture2D>(texture)};
}

void ImageManager::addUnloadPlist(const std::string& plist)
{
    _reserved.insert(plist);
}

void ImageManager::unloadReservedPlists()
{
    for (const std::string& reserved : _reserved)
    {
        // A reservation names the atlas file; its frames are registered under the atlas's own name, which
        // may differ. Unloading by that name keeps a later load of the same file from meeting its old keys.
        auto it = _atlases.find(reserved);
        // A copy, because unload_plist erases the record that holds the name. A file "a.plist"
        // loaded as "ui" gives "ui"; a reservation of "ui" itself is not a file key and is used as
        // it stands.
        const std::string name = it != _atlases.end() ? it->second.name : reserved;
        unload_plist(name);
        _atlases.erase(reserved);
    }
    _reserved.clear();
    eng::TextureCache::getInstance()->removeUnusedTextures();
}

void ImageManager::unload_plist(const std::string& name)
{
    const std::string prefix = name + kKeySeparator;
    // Holds a count of its own, so the texture outlives the erased frames until forgetAtlas has
    // compared it.
    IntrusivePtr<eng::Texture2D> lastTexture;
    // The map is sorted, so the keys of one atlas lie side by side. The separator is part of the
    // prefix: "ui::" does not match "ui2::a".
    for (auto it = _frames.lower_bound(prefix);
         it != _frames.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    {
        eng::logDebug("unload: [%s]", it->first.c_str());
        lastTexture = it->second->getTexture();
        it = _frames.erase(it);
    }
    forgetAtlas(name, lastTexture.ptr());
}

void ImageManager::forgetAtlas(const std::string& name, const eng::Texture2D* texture)
{
    for (auto it = _atlases.begin(); it != _atlases.end();)
    {
        // The null test matters when no frame was found: without it, records that have no texture
        // would match too.
        const bool match = it->second.name == name || (texture && it->second.texture.ptr() == texture);
        it = match ? _atlases.erase(it) : std::next(it);
    }
}

eng::Texture2D* ImageManager::textureForPLIST(const std::string& plist) const
{
    auto it = _atlases.find(plist);
    if (it == _atlases.end())
    {
        eng::log("texture for plist[%s] not found", plist.c_str());
        return nullptr;
    }
    return it->second.texture.ptr();
}

eng::SpriteFrame* ImageManager::spriteFrame(const std::string& key) const
{
    auto it = _frames.find(key);
    return it == _frames.end() ? nullptr : it->second.ptr();
}

eng::Texture2D* ImageManager::texture(const std::string& file)
{
    eng::TextureCache* cache = eng::TextureCache::getInstance();
    ENG_ASSERT_MSG(cache, "texturecache");
    ENG_ASSERT_MSG(shared()->spriteFrame(file) == nullptr, "shared( ).spriteFrame( texture ) == nullptr");
    return cache->addImage(file);
}

IntrusivePtr<eng::Sprite> ImageManager::sprite(const std::string& name)
{
    IntrusivePtr<eng::Sprite> result;
    if (eng::SpriteFrame* frame = shared()->spriteFrame(name))
        result = eng::Sprite::createWithSpriteFrame(frame);
    else
        result = eng::Sprite::create(name);
    if (!result)
    {
        eng::log("Sprite with resource [%s] not created.", name.c_str());
        ENG_ASSERT_MSG(result, "sprite");
    }
    return result;
}
