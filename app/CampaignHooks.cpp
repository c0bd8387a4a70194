/*
 * Lets the battle use the campaign's price and reward table through callbacks placed in
 * GameScene's hooks and the battle windows' services. Level starts and results flow into
 * LevelParams; gold, tickets, prices and maximum stars are read back. The callbacks capture the
 * LevelParams pointer, so that object must outlive them.
 */
#include "app/CampaignHooks.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/BattleWindowsServices.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "TowerDefenseBase/support/LevelParams.h"

namespace
{

int modeNumber(GameMode mode)
{
    return static_cast<int>(mode);
}

} // namespace

void installLevelParamsHooks()
{
    LevelParams* params = LevelParams::shared();
    GameScene::Hooks& hooks = GameScene::hooks();
    hooks.levelStarted = [params](int level, GameMode mode)
    { params->onLevelStarted(level, modeNumber(mode)); };
    hooks.levelFinished = [params](int level, GameMode mode, const FinishLevelParams& result)
    { params->onLevelFinished(level, result.stars, modeNumber(mode)); };
    hooks.levelFinishedSurvival = [params](int level, GameMode mode, const FinishLevelParams& result)
    { params->onLevelFinishedSurvival(level, result.wavesFinished, modeNumber(mode)); };
    hooks.awardGold = [params](int level, int stars, GameMode mode)
    { return params->getAwardGold(level, stars, modeNumber(mode)); };
    hooks.awardTickets = [params](int level, GameMode mode)
    { return params->getTickets(level, modeNumber(mode)); };
    hooks.levelPay = [params](int level, GameMode mode)
    {
        // Preset to a free start, so the outcome is defined even if the call leaves them
        // untouched.
        int type = LevelParams::kFree;
        int amount = 0;
        params->getPayForLevel(level, modeNumber(mode), type, amount);
        // The battle's windows know a free start as currency 0.
        GameScene::Pay pay;
        // A priced type with amount 0 also counts as free and returns the default Pay.
        if (type != LevelParams::kFree && amount > 0)
        {
            pay.currency = type;
            pay.amount = amount;
        }
        return pay;
    };

    // Works on a copy and sets it back whole, so services installed earlier are kept and only
    // maxStars changes.
    BattleWindowsServices services = battlewindows::services();
    services.maxStars = [params](int level, int mode) { return params->getMaxStars(level, mode); };
    battlewindows::setServices(std::move(services));
}
