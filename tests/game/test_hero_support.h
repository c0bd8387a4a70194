#pragma once
// Shared by the hero tests: the battle environment with the hero and battle unit classes booked, the hero
// table read from the fixtures, and the hero fixture
// level (one road, a hero-only bridge down from its middle, the heroes' base point beside the road).

#include "test_board_support.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"
#include "TowerDefenseBase/game/unit/Hero.h"
#include "TowerDefenseBase/support/GameEvents.h"

namespace herotest
{

inline constexpr int kHeroLevel = 4;
inline const eng::Vec2 kBasePoint{300.f, 410.f};

class HeroEnv : public boardtest::BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        bookHeroAndEventClasses(*Factory::shared());
        bookBattleUnitClasses(*Factory::shared());
        setConfig("useHero", "yes");
        setConfig("heroesCount", "2");
        GameBoard::heroesOnLevel = {0};
        HeroExp::shared()->load();
    }

    void TearDown() override
    {
        BattleEnv::TearDown();
        // The next test's hero table is read from its own resources.
        HeroExp::shared()->load();
    }

    // The hero fixture level with its one hero standing at the base point.
    boardtest::Battle startHeroLevel()
    {
        boardtest::Battle battle = start(GameMode::normal, kHeroLevel);
        step(1);
        return battle;
    }

    static Hero* heroOf(const boardtest::Battle& battle)
    {
        const auto& heroes = battle.board->getHeroes();
        return heroes.empty() ? nullptr : dynamic_cast<Hero*>(heroes.front().ptr());
    }

    // Puts the hero somewhere without walking (tests of the path finding).
    static void placeAt(Hero& hero, const eng::Vec2& position)
    {
        hero.getMover().setLocation(position);
        hero.setPosition(position);
    }

    static int state(const Unit& unit) { return unit.current_state_tag(); }
};

} // namespace herotest
