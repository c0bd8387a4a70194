// The battle and progression tables, each fed the same input: hero levels, the tower table, fuel,
// achievements, the configuration, the starter bonus items and the hotkeys.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreByTime.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Config.h"
#include "ml/KeyboardListener.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    return 0;
}

// One input serves as all seven files, and the files are written before any loader runs, so each
// loader meets the same bytes under the path it reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* file : {"ini/herolevels.xml", "ini/towers.xml", "ini/fuel.xml", "ini/achievements.xml",
                             "ini/config.xml", "ini/bonusitems.xml", "ini/hotkeys.xml"})
        fuzz::put(file, data, size);
    fuzz::guarded([] { HeroExp::shared()->load(); });
    // The loaders work on shared objects that live on from input to input, so what one input
    // loaded is still in place when the next one is read over it.
    fuzz::guarded([] { mlTowersInfo::shared()->load("ini/towers.xml"); });
    fuzz::guarded([] { ScoreByTime::shared()->reload(); });
    fuzz::guarded([] { Achievements::shared()->load(); });
    fuzz::guarded(
        []
        {
            // The configuration is cleared first so that the two reads below see values from this
            // input and not keys kept from an earlier one.
            Config::shared()->clear();
            Config::shared()->loadFile(Config::kFile);
            (void)Config::shared()->get<float>("isometricValue");
            (void)Config::shared()->get<int>("heroesCount");
        });
    fuzz::guarded(
        []
        {
            // The flag is written again for every input, so the check starts from the same stored
            // value whatever the runs before it left in the user data.
            UserData::shared()->write<bool>(UserDataKey::bonusItemDefaultGetted, true);
            checkDefaultBonusesItems();
        });
    fuzz::guarded([] { (void)KeyboardListener::shared()->loadHotkeys("ini/hotkeys.xml"); });
    return 0;
}
