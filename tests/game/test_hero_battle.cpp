// A whole battle with a hero, headless on the hero fixture level: the hero is sent along the road toward the
// creeps, holds its point and fights them hand to hand, dies under their blows, comes back after its death
// delay, and gains the level's experience when the battle is over. Replayed with one seed, the battle ends
// in the same state.

#include "test_hero_support.h"

using namespace boardtest;
using namespace herotest;

namespace
{

constexpr int kMaxFrames = 60 * 120;

struct HeroBattleLog
{
    int frames = 0;
    int deathFrame = -1;
    int backFrame = -1;
    int deaths = 0;
    float lowestWhileDead = 1e9f;
    bool fought = false;
    int creepsKilled = 0;
    uint64_t hash = 0;
};

} // namespace

class HeroBattleTest : public HeroEnv
{
protected:
    HeroBattleLog play(Battle& battle)
    {
        HeroBattleLog log;
        battle = startHeroLevel();
        Hero* hero = heroOf(battle);
        EXPECT_TRUE(hero);
        if (!hero) return log;
        GameBoard& board = *battle.board;
        // Toward the creeps' side of the road.
        board.moveHero(hero, {150.f, 405.f});
        battle.board->callWave(0.f, 0.f);

        bool dead = false;
        while (!board.isGameFinished() && log.frames < kMaxFrames)
        {
            step(1);
            ++log.frames;
            for (const auto& creep : board.getUnits(0))
                if (creep->getCurrentDamager() == hero) log.fought = true;
            const bool nowDead = state(*hero) == MachineUnit::state_death;
            if (nowDead) log.lowestWhileDead = std::min(log.lowestWhileDead, hero->getCurrentHealth());
            if (nowDead && !dead)
            {
                ++log.deaths;
                if (log.deathFrame < 0) log.deathFrame = log.frames;
            }
            if (!nowDead && dead && log.backFrame < 0) log.backFrame = log.frames;
            dead = nowDead;
        }
        log.creepsKilled = board.getFinishParams().creepsKilled;
        log.hash = board.stateHash();
        return log;
    }
};

TEST_F(HeroBattleTest, TheHeroFightsDiesComesBackAndGainsExperience)
{
    Battle battle;
    const HeroBattleLog log = play(battle);
    ASSERT_TRUE(battle.board);
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    EXPECT_TRUE(battle.board->isGameFinished());

    // It walked to its new point and fought the creeps that came there.
    EXPECT_TRUE(log.fought);
    EXPECT_GE(log.creepsKilled, 1);
    // It died and was dead for its 3 seconds, with no health of its own meanwhile.
    ASSERT_GE(log.deaths, 1);
    ASSERT_GT(log.backFrame, log.deathFrame);
    EXPECT_NEAR(log.backFrame - log.deathFrame, 180, 3);
    EXPECT_FLOAT_EQ(log.lowestWhileDead, 0.f);
    EXPECT_NE(hero->current_state_tag(), MachineUnit::state_death);
    // The finished level (index 4) gives 200 experience: level 2 of the fixture table.
    EXPECT_FLOAT_EQ(HeroExp::shared()->getEXP("hero1"), 200.f);
    EXPECT_FLOAT_EQ(UserData::shared()->get<float>("hero_exphero1"), 200.f);
    EXPECT_EQ(static_cast<int>(HeroExp::shared()->getLevel(200.f)), 2);
}

TEST_F(HeroBattleTest, TheSameSeedReplaysTheSameBattle)
{
    Battle first;
    srand48(77);
    const HeroBattleLog a = play(first);
    first = Battle();
    eng::Director::getInstance()->reset();
    // The first battle's experience would give the hero a higher level.
    HeroExp::shared()->setEXP("hero1", 0.f, false);

    Battle second;
    srand48(77);
    const HeroBattleLog b = play(second);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.deathFrame, b.deathFrame);
    EXPECT_EQ(a.backFrame, b.backFrame);
    EXPECT_EQ(a.creepsKilled, b.creepsKilled);
    EXPECT_EQ(a.hash, b.hash);
}
