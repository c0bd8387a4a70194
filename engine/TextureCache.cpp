/*
 * Keeps loaded textures in a map that owns one reference per entry, so an entry's removal is
 * paired with a release. A file name is resolved to a full path, looked up, and only on a miss
 * read and turned into a texture. Asynchronous requests wait in _pending until the frame hook
 * moves them as a batch to _running and loads them through the same addImage(). There is no
 * locking, so calls belong on one thread.
 */
#include "engine/TextureCache.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageData.h"

#include <cstdio>

namespace eng
{

TextureCache* TextureCache::getInstance()
{
    // Never deleted, so the `this` captured by the frame hook stays valid for the whole run.
    static TextureCache* instance = new TextureCache();
    return instance;
}

TextureCache::TextureCache()
{
    Director::getInstance()->addFrameHook([this] { processAsyncRequests(); });
}

std::string TextureCache::keyFor(const std::string& file) const
{
    // Callers take an empty result to mean that no file was found.
    return FileUtils::getInstance()->fullPathForFilename(file);
}

Texture2D* TextureCache::addImage(const std::string& file)
{
    if (file.empty())
    {
        log("TextureCache: cannot load image [%s]", file.c_str());
        return nullptr;
    }
    const std::string key = keyFor(file);
    if (key.empty())
    {
        // A texture put under this name by addTexture needs no file.
        if (Texture2D* cached = getTextureForKey(file)) return cached;
        log("TextureCache: cannot load image [%s]", file.c_str());
        return nullptr;
    }
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;

    std::vector<unsigned char> bytes = FileUtils::getInstance()->getDataFromFile(key);
    // Empty data never reaches the decoder, which is why the decoder's error is logged below only
    // when there were bytes.
    Texture2D* texture =
        bytes.empty() ? nullptr
                      : Texture2D::createWithImageData(bytes.data(), bytes.size(), _defaultFormat, key);
    // Failures are not remembered: the next request for the file tries again and logs again.
    if (!texture)
    {
        log("TextureCache: cannot load image [%s]", file.c_str());
        if (!bytes.empty()) log("TextureCache: [%s]: %s", key.c_str(), lastImageError().c_str());
        return nullptr;
    }
    // The map's own reference; the factory's result is autoreleased and would not last without it.
    texture->retain();
    _textures.emplace(key, texture);
    return texture;
}

Texture2D* TextureCache::addTexture(Texture2D* texture, const std::string& key)
{
    if (!texture || key.empty()) return nullptr;
    if (Texture2D* cached = getTextureForKey(key)) return cached;
    const std::string full = keyFor(key);
    texture->retain();
    // A name that resolves to a file is stored under its full path, where addImage() looks first;
    // otherwise the plain name is used, which addImage() tries when no path is found.
    _textures.emplace(full.empty() ? key : full, texture);
    return texture;
}

void TextureCache::addImageAsync(const std::string& file, std::function<void(Texture2D*)> callback)
{
    Request request;
    request.id = _nextRequestId++;
    request.file = file;
    // Resolved now for matching in unbindImageAsync(); the load itself starts from the file name.
    request.key = keyFor(file);
    request.callback = std::move(callback);
    _pending.push_back(std::move(request));
}

void TextureCache::unbindImageAsync(const std::string& file)
{
    const std::string key = keyFor(file);
    // Two spellings of one file match through the key. Empty keys are excluded, or cancelling one
    // missing file would cancel the others.
    auto matches = [&](const Request& r) { return r.file == file || (!key.empty() && r.key == key); };
    for (Request& r : _pending)
        if (matches(r)) r.cancelled = true;
    // Marked instead of erased, because processAsyncRequests() may be walking this vector by
    // index.
    for (Request& r : _running)
        if (matches(r)) r.cancelled = true;
}

void TextureCache::unbindAllImageAsync()
{
    for (Request& r : _pending)
        r.cancelled = true;
    for (Request& r : _running)
        r.cancelled = true;
}

size_t TextureCache::getPendingAsyncCount() const
{
    size_t n = 0;
    for (const Request& r : _pending)
        n += r.cancelled ? 0 : 1;
    // Finished requests are marked cancelled as well, so inside the second callback of a batch of
    // three this part counts 1.
    for (const Request& r : _running)
        n += r.cancelled ? 0 : 1;
    return n;
}

void TextureCache::processAsyncRequests()
{
    if (_pending.empty() || !_running.empty())
        return; // nothing to do, or re-entered from a callback that pumps the loop itself
    // Leaves _pending empty, so requests made by callbacks gather there for a later call and never
    // grow the batch being walked.
    _running.swap(_pending);
    for (size_t i = 0; i < _running.size(); ++i)
    {
        if (_running[i].cancelled) continue;
        Texture2D* texture = addImage(_running[i].file);
        // Taken out before the call: the callback may request or cancel more.
        auto callback = std::move(_running[i].callback);
        // Marked before the callback runs, so getPendingAsyncCount() no longer includes this
        // request.
        _running[i].cancelled = true;
        if (callback) callback(texture);
    }
    _running.clear();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    if (key.empty()) return nullptr;
    // The key as given comes first: it finds full paths and names that addTexture() stored without
    // a file.
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    const std::string full = keyFor(key);
    if (full.empty()) return nullptr;
    it = _textures.find(full);
    return it != _textures.end() ? it->second : nullptr;
}

bool TextureCache::hasTexture(const Texture2D* texture) const
{
    // Compares pointers without following the argument; the cost grows with the cache size.
    for (const auto& [key, t] : _textures)
        if (t == texture) return true;
    return false;
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();)
    {
        // A texture stored under two keys has at least two references, so it is kept here.
        if (it->second->getReferenceCount() == 1)
        {
            it->second->release();
            it = _textures.erase(it);
        }
        else
            ++it;
    }
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture) return;
    // Scans to the end, since one texture may sit under several keys, each with its own reference.
    // The argument is only compared, so it may already be destroyed after the last release.
    for (auto it = _textures.begin(); it != _textures.end();)
    {
        if (it->second == texture)
        {
            it->second->release();
            it = _textures.erase(it);
        }
        else
            ++it;
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    // Removes the texture under its other keys too, not just this one.
    if (Texture2D* texture = getTextureForKey(key)) removeTexture(texture);
}

void TextureCache::removeAllTextures()
{
    std::map<std::string, Texture2D*> textures;
    // Emptied before releasing, so a release hook that asks the cache finds no dying textures and
    // cannot disturb the loop.
    textures.swap(_textures);
    for (auto& [key, texture] : textures)
        texture->release();
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string info;
    char line[64];
    for (const auto& [key, t] : _textures)
    {
        std::snprintf(line, sizeof(line), "%dx%d %s refs %u ", t->getPixelsWide(), t->getPixelsHigh(),
                      pixelFormatName(t->getPixelFormat()), t->getReferenceCount());
        info += line;
        // Appended outside the 64-byte buffer, so a long path is not cut off.
        info += key;
        info += '\n';
    }
    return info;
}

void TextureCache::reset()
{
    _pending.clear();
    // The batch is cancelled but not cleared, because reset() may be called from a callback while
    // the loop still indexes it.
    for (Request& r : _running)
        r.cancelled = true;
    removeAllTextures();
    _defaultFormat = Texture2D::PixelFormat::RGBA8888;
}

} // namespace eng
