/*
 * Gathers the process-wide services a battle works with into one set of references, so the board
 * is handed them at construction and doesn't look them up itself.
 */
#include "TowerDefenseBase/game/BattleContext.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"

// The references follow the member order of the struct, since the braces fill it by position; the
// services must outlive the returned context.
BattleContext BattleContext::fromSingletons()
{
    return BattleContext{*UserData::shared(),     *ScoreCounter::shared(), *mlTowersInfo::shared(),
                         *Achievements::shared(), *AudioEngine::shared(),  *mlUnitInfo::shared(),
                         *HeroExp::shared()};
}
