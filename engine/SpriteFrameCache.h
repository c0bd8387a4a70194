#pragma once
// Sprite atlases: the reader that turns an atlas file into named frames, and the global frame cache.
//
// Atlas file format (our own; a property list as read by engine/PropertyList.h, usually named
// "<stem>.plist"):
//   <plist version="1"><dict>
//     <key>texture</key> <string>ui.png</string>      optional; relative to the atlas file's folder.
//                                                      Default: the atlas path with its extension replaced by
//                                                      ".png" ("images/ui.plist" -> "images/ui.png").
//     <key>frames</key>
//     <dict>
//       <key>button_ok.png</key>                       the frame name (may contain "/" and ".")
//       <dict>
//         <key>x</key><integer>2</integer>              the frame's place in the texture, pixels from the
//         <key>y</key><integer>2</integer>              texture's top-left corner
//         <key>width</key><integer>60</integer>         the kept (trimmed) part's size as displayed
//         <key>height</key><integer>30</integer>
//         <key>rotated</key><true/>                     optional (false): stored turned 90 degrees clockwise,
//         so
//                                                       it covers height x width pixels of the texture
//         <key>trimX</key><integer>2</integer>          optional (0, 0): the kept part's top-left corner
//         within <key>trimY</key><integer>1</integer>          the original image
//         <key>sourceWidth</key><integer>64</integer>   optional (width, height): the original image's size
//         <key>sourceHeight</key><integer>32</integer>
//       </dict>
//       ...
//     </dict>
//   </dict></plist>
// Frames keep the file order. A frame with a missing or bad value, one that reaches outside the texture or
// whose kept part does not fit its original size is logged (naming the atlas and the frame) and left out; a
// frame name met twice keeps the first.
//
// The atlas texture comes from the texture cache (so the pixel format is the cache's default at that moment,
// and removeUnusedTextures drops it once no frame holds it). Reading an atlas touches no frame cache.

#include "engine/Ref.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace eng
{

class SpriteFrame;
class Texture2D;

// The frames of one atlas. Holds a reference to the texture and to every frame while alive.
class AtlasFrames
{
public:
    AtlasFrames() = default;
    AtlasFrames(const AtlasFrames&) = delete;
    AtlasFrames& operator=(const AtlasFrames&) = delete;
    AtlasFrames(AtlasFrames&& other) noexcept;
    AtlasFrames& operator=(AtlasFrames&& other) noexcept;
    ~AtlasFrames() { clear(); }

    Texture2D* texture() const { return _texture; }
    const std::string& texturePath() const { return _texturePath; }
    const std::vector<std::pair<std::string, SpriteFrame*>>& frames() const { return _frames; }
    SpriteFrame* find(const std::string& name) const;
    size_t size() const { return _frames.size(); }
    bool empty() const { return _frames.empty(); }
    void clear();

private:
    void setTexture(Texture2D* texture, const std::string& path);
    // False when the name is taken (the frame is not added).
    bool add(const std::string& name, SpriteFrame* frame);

    Texture2D* _texture = nullptr;
    std::string _texturePath;
    std::vector<std::pair<std::string, SpriteFrame*>> _frames;

    friend class SpriteFrameCache;
};

class SpriteFrameCache
{
public:
    static SpriteFrameCache* getInstance();

    // Reads an atlas into `out` without touching any frame cache. False (with a log line naming the file)
    // when the file is missing or unreadable, has no "frames" dictionary, or its texture cannot be loaded.
    static bool readAtlas(const std::string& atlasFile, AtlasFrames& out);
    // The texture file an atlas names, or the default one; empty when the atlas cannot be read.
    static std::string defaultTexturePath(const std::string& atlasFile);

    // Global cache.
    bool addSpriteFramesWithFile(const std::string& atlasFile);
    bool isSpriteFramesWithFileLoaded(const std::string& atlasFile) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& atlasFile);
    // Drops frames held by nothing but this cache.
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();
    size_t getSpriteFrameCount() const { return _frames.size(); }

private:
    SpriteFrameCache() = default;

    std::map<std::string, SpriteFrame*> _frames;
    std::map<std::string, std::vector<std::string>> _framesByFile;
};

} // namespace eng
