// The user data file as a damaged or hand-edited disk would hand it over: loaded (with its backup), read by
// the game's readers, written, saved and loaded again. A value reported saved must read back.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"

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
    fuzz::start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first half is the file, the second its backup (an unreadable file falls back to it).
    const std::string path = fuzz::writable() + UserData::kFileName;
    const size_t half = size / 2;
    writeFile(path, data, half);
    writeFile(path + ".bak", data + half, size - half);

    UserData* store = UserData::shared();
    fuzz::guarded(
        [&]
        {
            store->reload();
            (void)store->level_getCountPassed();
            for (int level = 0; level < 6; ++level)
                (void)store->level_getScoresByIndex(level);
            (void)store->tower_upgradeLevel("gun");
            (void)store->bonusitem_count(1);
            (void)store->hero_getSelected();
            (void)store->get<float>("fuzz_float", 0.f);
            (void)store->get<uint64_t>("fuzz_u64", 0);
            (void)store->get<bool>("fuzz_bool", false);
            ScoreCounter::shared()->reload();
            ScoreByTime::shared()->reload();
            HeroExp::shared()->load();
            Achievements::shared()->load();

            // A won level is recorded as the game records it (the stored count may be anything).
            store->level_complite(3);
            store->bonusitem_add(1, 1);
            store->write<int>("fuzz_marker", 4242);
            if (store->save())
            {
                store->reload();
                if (store->get<int>("fuzz_marker", 0) != 4242) __builtin_trap();
            }
        });
    std::remove((path + ".bak").c_str());
    return 0;
}
