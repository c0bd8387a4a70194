/*
 * Reads atlas property lists into AtlasFrames and keeps a global map of frames by name.
 * readAtlas() works out the texture path, loads the texture through the texture cache, checks each
 * entry in readFrame() and adds the good ones to the caller's AtlasFrames.
 * addSpriteFramesWithFile() does this with a temporary AtlasFrames, puts the frames in the map and
 * records their names under the file for removeSpriteFramesFromFile(). Map and AtlasFrames each
 * retain their frames, so neither depends on the other's lifetime.
 */
#include "engine/SpriteFrameCache.h"

#include "engine/Diagnostics.h"
#include "engine/PropertyList.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace eng
{

// --- AtlasFrames ---

AtlasFrames::AtlasFrames(AtlasFrames&& other) noexcept
    : _texture(other._texture), _texturePath(std::move(other._texturePath)), _frames(std::move(other._frames))
{
    // The references moved along with the pointers, so the source must forget them or its
    // destructor would release them a second time.
    other._texture = nullptr;
    other._frames.clear();
}

AtlasFrames& AtlasFrames::operator=(AtlasFrames&& other) noexcept
{
    // Assigning an object to itself would otherwise clear() the frames it is meant to keep.
    if (this != &other)
    {
        clear();
        _texture = other._texture;
        _texturePath = std::move(other._texturePath);
        _frames = std::move(other._frames);
        other._texture = nullptr;
        other._frames.clear();
    }
    return *this;
}

SpriteFrame* AtlasFrames::find(const std::string& name) const
{
    for (const auto& [n, frame] : _frames)
        if (n == name) return frame;
    return nullptr;
}

void AtlasFrames::clear()
{
    for (auto& [name, frame] : _frames)
        frame->release();
    _frames.clear();
    if (_texture) _texture->release();
    _texture = nullptr;
    _texturePath.clear();
}

void AtlasFrames::setTexture(Texture2D* texture, const std::string& path)
{
    // Retaining first keeps the texture alive when the same one is set again.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _texturePath = path;
}

bool AtlasFrames::add(const std::string& name, SpriteFrame* frame)
{
    if (find(name)) return false;
    frame->retain();
    _frames.emplace_back(name, frame);
    return true;
}

// --- reading ---

namespace
{

// The slash is kept, so "a/b/ui.plist" gives "a/b/", and a bare "ui.plist" gives an empty string.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string replaceExtension(const std::string& path, const std::string& ext)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "v1.2/ui" becomes "v1.2/ui.png", not
    // "v1.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string texturePathFor(const std::string& atlasFile, const PlistValue& root)
{
    const PlistValue* named = root.find("texture");
    if (named && named->isString() && !named->asText()->empty())
        return folderOf(atlasFile) + *named->asText();
    return replaceExtension(atlasFile, ".png");
}

// A whole number of pixels, present or with a default.
bool readPixels(const std::string& atlas, const std::string& frameName, const PlistValue& frame,
                const char* key, bool required, float fallback, float& out)
{
    // Only a missing key can take the fallback; a value that is present but bad fails even for an
    // optional key. On failure out is not written.
    const PlistValue* v = frame.find(key);
    if (!v)
    {
        if (required)
        {
            log("SpriteFrameCache: atlas [%s] frame [%s] lacks [%s]", atlas.c_str(), frameName.c_str(), key);
            return false;
        }
        out = fallback;
        return true;
    }
    double d = v->isNumber() ? v->asReal() : NAN;
    // 60.0 passes and 2.5 does not. Infinity equals its own floor, hence the finite test. Negative
    // numbers pass here and are judged in readFrame().
    if (!v->isNumber() || !std::isfinite(d) || d != std::floor(d))
    {
        log("SpriteFrameCache: atlas [%s] frame [%s]: [%s] is not a whole number [%s]", atlas.c_str(),
            frameName.c_str(), key, v->textOr("").c_str());
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

SpriteFrame* readFrame(const std::string& atlas, const std::string& name, const PlistValue& entry,
                       Texture2D* texture)
{
    if (!entry.isDict())
    {
        log("SpriteFrameCache: atlas [%s] frame [%s] is not a dictionary", atlas.c_str(), name.c_str());
        return nullptr;
    }
    float x, y, w, h, trimX, trimY, srcW, srcH;
    if (!readPixels(atlas, name, entry, "x", true, 0, x) ||
        !readPixels(atlas, name, entry, "y", true, 0, y) ||
        !readPixels(atlas, name, entry, "width", true, 0, w) ||
        !readPixels(atlas, name, entry, "height", true, 0, h))
        return nullptr;
    // Read after the first group because w and h are the defaults for the source size.
    if (!readPixels(atlas, name, entry, "trimX", false, 0, trimX) ||
        !readPixels(atlas, name, entry, "trimY", false, 0, trimY) ||
        !readPixels(atlas, name, entry, "sourceWidth", false, w, srcW) ||
        !readPixels(atlas, name, entry, "sourceHeight", false, h, srcH))
        return nullptr;
    bool rotated = false;
    if (const PlistValue* r = entry.find("rotated"))
    {
        if (!r->isBool())
        {
            log("SpriteFrameCache: atlas [%s] frame [%s]: [rotated] must be true or false", atlas.c_str(),
                name.c_str());
            return nullptr;
        }
        rotated = r->asBool();
    }
    if (w <= 0 || h <= 0 || x < 0 || y < 0)
    {
        log("SpriteFrameCache: atlas [%s] frame [%s]: bad rectangle (%g, %g, %g, %g)", atlas.c_str(),
            name.c_str(), x, y, w, h);
        return nullptr;
    }
    // Rotation swaps the space used in the texture. A 60x30 frame at x 90 in a texture 128 wide
    // fits when rotated (90 + 30 = 120) but not otherwise (90 + 60 = 150).
    const float usedW = rotated ? h : w;
    const float usedH = rotated ? w : h;
    if (x + usedW > texture->getPixelsWide() || y + usedH > texture->getPixelsHigh())
    {
        log("SpriteFrameCache: atlas [%s] frame [%s] reaches outside the %dx%d texture", atlas.c_str(),
            name.c_str(), texture->getPixelsWide(), texture->getPixelsHigh());
        return nullptr;
    }
    // Without a source size the original equals the kept part, so a trim above zero is refused:
    // with trimX 2 and width 60, 62 > 60.
    if (trimX < 0 || trimY < 0 || trimX + w > srcW || trimY + h > srcH)
    {
        log("SpriteFrameCache: atlas [%s] frame [%s]: the kept part does not fit the original %gx%g",
            atlas.c_str(), name.c_str(), srcW, srcH);
        return nullptr;
    }
    // Centre of the kept part relative to the centre of the original, y up.
    const Vec2 offset(trimX + w * 0.5f - srcW * 0.5f, srcH * 0.5f - (trimY + h * 0.5f));
    // A 60x30 part at trim (0, 0) of a 64x32 original has offset (0 + 30 - 32, 16 - 15) = (-2, 1),
    // left of and above the centre. The rectangle keeps the displayed width and height even when
    // rotated.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(x, y, w, h), rotated, offset, Size(srcW, srcH));
    return frame;
}

} // namespace

std::string SpriteFrameCache::defaultTexturePath(const std::string& atlasFile)
{
    PlistValue root;
    if (!PropertyList::readDictionary(atlasFile, root)) return std::string();
    return texturePathFor(atlasFile, root);
}

bool SpriteFrameCache::readAtlas(const std::string& atlasFile, AtlasFrames& out)
{
    // Cleared first and filled only after the last failing return, so a false result leaves out
    // empty.
    out.clear();
    PlistValue root;
    if (!PropertyList::readDictionary(atlasFile, root))
    {
        log("SpriteFrameCache: cannot read atlas [%s]", atlasFile.c_str());
        return false;
    }
    const PlistValue* frames = root.find("frames");
    if (!frames || !frames->isDict())
    {
        log("SpriteFrameCache: atlas [%s] has no [frames] dictionary", atlasFile.c_str());
        return false;
    }
    const std::string texturePath = texturePathFor(atlasFile, root);
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture)
    {
        log("SpriteFrameCache: atlas [%s]: cannot load its texture [%s]", atlasFile.c_str(),
            texturePath.c_str());
        return false;
    }
    out.setTexture(texture, texturePath);
    for (const PlistEntry& e : frames->entries())
    {
        SpriteFrame* frame = readFrame(atlasFile, e.key, e.value, texture);
        // A bad entry costs only itself: the result is still true, even with no frame left, and
        // its name stays free for a later entry.
        if (!frame) continue;
        if (!out.add(e.key, frame))
            log("SpriteFrameCache: atlas [%s] names frame [%s] twice; the first is kept", atlasFile.c_str(),
                e.key.c_str());
    }
    return true;
}

// --- global cache ---

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    // Created on first use and not deleted here, so cached frames stay until they are removed or
    // replaced.
    static SpriteFrameCache* instance = new SpriteFrameCache();
    return instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& atlasFile)
{
    if (isSpriteFramesWithFileLoaded(atlasFile)) return true;
    AtlasFrames atlas;
    if (!readAtlas(atlasFile, atlas)) return false;
    // This creates the record even for an atlas without a usable frame, which then counts as
    // loaded. The key is the path as written.
    std::vector<std::string>& names = _framesByFile[atlasFile];
    for (const auto& [name, frame] : atlas.frames())
    {
        addSpriteFrame(frame, name);
        names.push_back(name);
    }
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& atlasFile) const
{
    return _framesByFile.count(atlasFile) != 0;
}

// A frame already stored under the name is replaced. Retaining first covers adding the very frame
// that is stored.
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    if (!frame) return;
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end())
    {
        it->second->release();
        it->second = frame;
    }
    else
        _frames.emplace(name, frame);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    auto it = _frames.find(name);
    return it != _frames.end() ? it->second : nullptr;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& atlasFile)
{
    auto it = _framesByFile.find(atlasFile);
    if (it == _framesByFile.end()) return;
    // The loop changes only _frames, so the name list stays valid until it is erased afterwards.
    // Names already gone are skipped.
    for (const std::string& name : it->second)
        removeSpriteFrameByName(name);
    _framesByFile.erase(it);
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    for (auto it = _frames.begin(); it != _frames.end();)
    {
        // A count of 1 is the cache's own reference. erase() returns the next position, so the
        // iterator is stepped only when a frame is kept.
        if (it->second->getReferenceCount() == 1)
        {
            it->second->release();
            it = _frames.erase(it);
        }
        else
            ++it;
    }
}

void SpriteFrameCache::removeSpriteFrames()
{
    for (auto& [name, frame] : _frames)
        frame->release();
    _frames.clear();
    _framesByFile.clear();
}

} // namespace eng
