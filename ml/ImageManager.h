#pragma once
// The registry of sprite atlases. Frames are registered under "<atlas name>::<frame name>" (the atlas name is
// the atlas file when none is given) and stay until their atlas is unloaded. Sprites and textures of layouts
// are made here, so that a name can be a registered frame or a plain image file.

#include "ml/IntrusivePtr.h"
#include "ml/Singlton.h"

#include <map>
#include <set>
#include <string>

namespace eng
{
class Sprite;
class SpriteFrame;
class Texture2D;
} // namespace eng

class ImageManager : public Singlton<ImageManager>
{
    friend class Singlton<ImageManager>;

public:
    // Registers the frames of an atlas file; nothing happens when that file is registered already. A frame
    // key registered twice is a fatal assertion ("0"). An atlas that cannot be read registers nothing (the
    // reader logs why).
    void load_plist(const std::string& plist, const std::string& name = std::string());
    // Reserves an atlas (its file or its name) for unloadReservedPlists().
    void addUnloadPlist(const std::string& plist);
    // Unloads every reserved atlas, clears the reservations and lets the texture cache drop unused textures.
    void unloadReservedPlists();
    // Releases every frame registered under name + "::" and forgets the atlas they came from.
    void unload_plist(const std::string& name);
    // The texture recorded for an atlas file, or null (logged).
    eng::Texture2D* textureForPLIST(const std::string& plist) const;
    eng::SpriteFrame* spriteFrame(const std::string& key) const;

    bool isPlistLoaded(const std::string& plist) const { return _atlases.count(plist) != 0; }
    size_t getFrameCount() const { return _frames.size(); }
    const std::set<std::string>& getReservedPlists() const { return _reserved; }

    // The texture of an image file from the engine's texture cache. A registered frame key is not a file:
    // asking for one is a fatal assertion.
    static eng::Texture2D* texture(const std::string& file);
    // A sprite of the registered frame with that key, else of the image file. Neither is a fatal assertion
    // ("sprite") after the log line "Sprite with resource [<name>] not created.".
    static IntrusivePtr<eng::Sprite> sprite(const std::string& name);

    // Out of line, so that callers need not see the texture type.
    ~ImageManager();

protected:
    ImageManager() = default;

private:
    struct Atlas
    {
        std::string name; // the prefix its frames are registered under
        IntrusivePtr<eng::Texture2D> texture;
    };

    void forgetAtlas(const std::string& name, const eng::Texture2D* texture);

    std::map<std::string, IntrusivePtr<eng::SpriteFrame>> _frames;
    std::map<std::string, Atlas> _atlases;
    std::set<std::string> _reserved;
};
