#pragma once
// The process-wide texture cache: one texture per image file, keyed by the file's full path.
//
// - A missing or undecodable file gives null and the log line "TextureCache: cannot load image [<file>]"; the
//   headless build reports exactly the files the windowed build does, since both go through the same lookup
//   and header check.
// - Asynchronous requests complete on a later main-loop step: the director's frame hook runs the requests
// made
//   before it, in request order, on the main thread (requests made by a completion wait for the next step).
//   The callback gets null for a file that cannot be loaded, so a loader can advance past it. A texture
//   already in the cache still completes on the next step, never inside the request.
// - "Unused" means held by nothing but the cache (reference count 1); removeUnusedTextures drops those.
// - The default pixel format is stored on every texture made after it is set.

#include "engine/Texture2D.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng
{

class TextureCache
{
public:
    static TextureCache* getInstance();

    // The cached texture for the file, loading it on first use. The cache holds it; callers retain to keep
    // it.
    Texture2D* addImage(const std::string& file);
    // Puts a texture made elsewhere under a key (a later addImage of that key answers it). Replaces nothing:
    // when the key is taken, the cached texture is answered.
    Texture2D* addTexture(Texture2D* texture, const std::string& key);

    void addImageAsync(const std::string& file, std::function<void(Texture2D*)> callback);
    // Drops every pending request for the file; their callbacks never run.
    void unbindImageAsync(const std::string& file);
    void unbindAllImageAsync();
    size_t getPendingAsyncCount() const;
    // The frame hook: completes every request made before this call. Public so hosts without a director can
    // pump it.
    void processAsyncRequests();

    // The cached texture for a file name (as given to addImage) or full path; null when not cached.
    Texture2D* getTextureForKey(const std::string& key) const;
    bool hasTexture(const Texture2D* texture) const;
    size_t getTextureCount() const { return _textures.size(); }

    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();

    void setDefaultPixelFormat(Texture2D::PixelFormat format) { _defaultFormat = format; }
    Texture2D::PixelFormat getDefaultPixelFormat() const { return _defaultFormat; }

    // One line per cached texture (key, size, format, references), for debugging overlays and logs.
    std::string getCachedTextureInfo() const;

    // Fresh-process state (tests): no textures, no pending requests, RGBA8888.
    void reset();

private:
    TextureCache();
    std::string keyFor(const std::string& file) const;

    struct Request
    {
        uint64_t id = 0;
        std::string file;
        std::string key;
        std::function<void(Texture2D*)> callback;
        bool cancelled = false;
    };

    std::map<std::string, Texture2D*> _textures;
    std::vector<Request> _pending;
    std::vector<Request> _running; // the batch being completed now (cancellable from inside a callback)
    uint64_t _nextRequestId = 1;
    Texture2D::PixelFormat _defaultFormat = Texture2D::PixelFormat::RGBA8888;
};

} // namespace eng
