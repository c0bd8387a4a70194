/*
 * Books the home base only if its key is still free, then has the skills booked.
 */
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"

#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/UnitHomebase.h"
#include "ml/ObjectFactory.h"

void bookBattleUnitClasses(Factory& factory)
{
    if (!factory.isBooked("homebase")) factory.book<UnitHomebase>("homebase");
    bookUnitSkills();
}
