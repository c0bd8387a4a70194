// The saved state file ("r2d2_data") as a damaged disk would hand it over: read by the coder and the saved
// state (with its backup), decoded under every kind, saved and read again. A value reported saved must read
// back.

#include "FuzzSupport.h"

#include "TowerDefenseBase/utilities/GameState.h"
#include "TowerDefenseBase/utilities/StateCoder.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::guarded(
        [&]
        {
            StateCoder coder;
            if (!coder.parseJSONContent(text)) return;
            for (const char* key : {"countWatchAds", "lastTime", "isFirstStart", "x", ""})
            {
                (void)coder.decodeIntForKey(key);
                (void)coder.decodeDoubleForKey(key);
                (void)coder.decodeStringForKey(key);
                (void)coder.decodeBoolForKey(key);
                (void)coder.decodeCharArrayForKey(key);
            }
        });

    const std::string path = fuzz::writable() + GameState::kFileName;
    const size_t half = size / 2;
    writeFile(path, data, half);
    writeFile(path + ".bak", data + half, size - half);
    fuzz::guarded(
        [&]
        {
            GameState* state = GameState::sharedGameState();
            state->reload();
            (void)state->getLastTime();
            (void)state->getIsFirstStart();
            state->incrementCountWatchAds();
            const int count = state->getCountWatchAds();
            const int lastTime = state->getLastTime();
            if (state->save())
            {
                // The advert count starts again when the stored time lies on another day.
                state->reload();
                if (state->getLastTime() != lastTime) __builtin_trap();
                if (state->getCountWatchAds() != count && state->getCountWatchAds() != 0) __builtin_trap();
            }
        });
    std::remove((path + ".bak").c_str());
    return 0;
}
