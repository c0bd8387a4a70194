/*
 * Holds the rules for buying laboratory levels with gold: the price of the next one, whether it
 * can be bought, the purchase, and a loop that buys for an automatic player. Levels come from
 * UserData, gold from ScoreCounter and prices from mlTowersInfo; nothing is cached here, so each
 * call sees the current state. Both buyLevel and autoBuy rest on canBuy for their checks.
 */
#include "TowerDefenseBase/scenes/lab/LaboratoryUpgrade.h"

#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/support/Achievements.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"

#include "engine/RenderTexture.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include <algorithm>
#include <list>

namespace laboratory
{

int topLevel(const std::string& tower)
{
    return mlTowersInfo::shared()->getLaboratoryTopLevel(tower);
}

int shownLevel(const std::string& tower)
{
    return std::clamp(UserData::shared()->tower_upgradeLevel(tower), 0, topLevel(tower));
}

int nextPrice(const std::string& tower)
{
    const int level = UserData::shared()->tower_upgradeLevel(tower);
    if (level >= topLevel(tower)) return 0;
    return static_cast<int>(mlTowersInfo::shared()->getCostLab(tower, static_cast<unsigned>(level + 1)));
}

bool canBuy(const std::string& tower)
{
    if (!mlTowersInfo::shared()->isExist(tower)) return false;
    if (UserData::shared()->tower_upgradeLevel(tower) >= topLevel(tower)) return false;
    return ScoreCounter::shared()->getMoney(ScoreId::gold) >= nextPrice(tower);
}

bool buyLevel(const std::string& tower)
{
    // At the top level there is nothing to buy: the price is not taken.
    if (!canBuy(tower)) return false;
    UserData* user = UserData::shared();
    // Read before the level is raised, since nextPrice depends on the stored level: going from 1
    // to 2 must cost the price of level 2, not of level 3.
    const int price = nextPrice(tower);
    user->tower_upgradeLevel(tower, std::min(user->tower_upgradeLevel(tower) + 1, topLevel(tower)));
    ScoreCounter::shared()->subMoney(ScoreId::gold, price, true, "laboratory:" + tower);
    Achievements::shared()->process("lab_buyupgrade", 1);
    AudioEngine::shared()->playEffect(kSoundLabUpgrade);
    user->save();
    return true;
}

std::vector<std::string> autoBuy(const std::map<std::string, int>& built)
{
    std::list<std::string> table;
    mlTowersInfo::shared()->fetch(table);
    std::vector<std::string> bought;
    // Each round searches the whole table again, because a purchase changes both the gold and that
    // tower's next price. With 500 gold, A at 200 (then 400) and B at 300, it buys A, then B, and
    // stops at 0 gold.
    for (;;)
    {
        const std::string* best = nullptr;
        int bestPrice = 0;
        int bestCount = 0;
        for (const std::string& tower : table)
        {
            const auto found = built.find(tower);
            if (found == built.end() || found->second <= 0 || !canBuy(tower)) continue;
            const int price = nextPrice(tower);
            if (!best || price < bestPrice || (price == bestPrice && found->second > bestCount))
            {
                best = &tower;
                bestPrice = price;
                bestCount = found->second;
            }
        }
        if (!best || !buyLevel(*best)) break;
        bought.push_back(*best);
    }
    return bought;
}

} // namespace laboratory
