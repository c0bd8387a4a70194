// Unit and tower definition files: read by the unit info cache, built as a unit and stepped, and read as a
// tower's level file by the tower table.

#include "FuzzSupport.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "engine/Director.h"
#include "engine/Scene.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start(true);
    // The tower table is well formed and stays the same for every input. Its one tower is named
    // fuzz, like the files written below, so the input is reached through a valid table.
    fuzz::put("ini/fuzz/towers.xml", "<towers digcost=\"5\" default_playable=\"fuzz\"><tower name=\"fuzz\">"
                                     "<cost value=\"1,2,3\"/><costlab value=\"1,2\"/></tower></towers>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::put("ini/units/fuzz.xml", data, size);
    // The same bytes go under both names: the unit is created from fuzz.xml below, and the
    // numbered copy is there for the tower's level.
    fuzz::put("ini/units/fuzz1.xml", data, size);
    fuzz::guarded(
        [&]
        {
            // The name asked for is the same for every input, so without clearing the shared cache
            // could answer with the unit of an earlier input.
            mlUnitInfo::shared()->clear();
            if (mlUnitInfo::shared()->isUnitExist("fuzz")) (void)mlUnitInfo::shared()->info("fuzz");
        });
    fuzz::guarded([&] { mlTowersInfo::shared()->load("ini/fuzz/towers.xml"); });
    fuzz::guarded(
        [&]
        {
            IntrusivePtr<eng::Scene> scene = eng::Scene::create();
            eng::Director::getInstance()->runWithScene(scene.ptr());
            fuzz::step(1);
            IntrusivePtr<Unit> unit = Unit::create(nullptr, "ini/units", "fuzz.xml");
            // A definition that gives no unit ends only this lambda; the scene is still reset
            // below.
            if (!unit) return;
            scene->addChild(unit.ptr());
            // Thirty updates of 1/60 second make half a second of unit time, with one engine frame
            // after each.
            for (int i = 0; i < 30; ++i)
            {
                unit->update(1.f / 60.f);
                fuzz::step(1);
            }
        });
    fuzz::resetScene();
    return 0;
}
