// Property lists (atlases, language packs): parsed, written back and read again; also read as an atlas and as
// a language pack through the services that load them.

#include "FuzzSupport.h"

#include "engine/PropertyList.h"
#include "engine/SpriteFrameCache.h"
#include "ml/Language.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::PlistValue value;
    if (eng::PropertyList::parse(text, value, "fuzz.plist"))
    {
        const std::string written = eng::PropertyList::write(value);
        eng::PlistValue again;
        if (!eng::PropertyList::parse(written, again, "written.plist")) __builtin_trap();
        (void)again.asInteger();
        (void)again.asReal();
    }
    fuzz::put("images/fuzz.plist", data, size);
    fuzz::guarded(
        [&]
        {
            auto* frames = eng::SpriteFrameCache::getInstance();
            frames->addSpriteFramesWithFile("images/fuzz.plist");
            frames->removeSpriteFramesFromFile("images/fuzz.plist");
        });
    fuzz::guarded([&] { (void)Language::shared()->loadPack("images/fuzz.plist"); });
    return 0;
}
