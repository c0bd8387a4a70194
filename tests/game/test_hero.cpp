// The hero on the fixture board: road path finding (one road, a change of road, refusals), the point it
// holds, regeneration, death and resurrection as its icon sees them, skill levels deciding which skill
// elements stay, and active skills freezing it while they run.

#include "test_hero_support.h"

#include "TowerDefenseBase/game/unit/Skills.h"
#include "ml/loadxml/xmlLoader.h"

#include <cmath>

using namespace boardtest;
using namespace herotest;

namespace
{

// Records what the hero's health observers are told.
struct HealthLog
{
    std::vector<float> current;
    std::vector<float> maximum;
    void attach(Unit& unit, int tag)
    {
        unit.observerHealth().add(tag,
                                  [this](float c, float m)
                                  {
                                      current.push_back(c);
                                      maximum.push_back(m);
                                  });
    }
};

std::vector<std::string> activeSkillNames(const Hero& hero)
{
    std::vector<std::string> names;
    for (const auto& skill : hero.getActiveSkills())
        names.push_back(skill->getName());
    return names;
}

// A hero without a death duration.
const char* kInstantHero = R"(<unit name="hero2" unittype="hero" unitlayer="earth" allowtargets="earth"
      radius="100" health="80" velocity="80" skill="hero2_meteor">
  <machine_unit start_state="sleep">
    <params><state_death duration="0"/></params>
    <transitions>
      <sleep move="move"/><sleep die="death"/><move stop="stop"/><move die="death"/>
      <stop move="move"/><stop die="death"/><stop live="stop"/><death stop="stop"/>
    </transitions>
  </machine_unit>
</unit>)";

} // namespace

class HeroTest : public HeroEnv
{
};

TEST_F(HeroTest, TheHeroStandsOnItsBasePointAtTheStart)
{
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->getName(), "hero1");
    EXPECT_EQ(hero->getType(), UnitType::hero);
    EXPECT_EQ(hero->getGameBoard(), battle.board.ptr());
    EXPECT_EQ(hero->getPosition(), kBasePoint);
    EXPECT_EQ(hero->getBasePosition(), kBasePoint);
    EXPECT_EQ(state(*hero), MachineUnit::state_stop);
    // Level from the stored experience (none: level 1); no skill level bought, so no skill element with a
    // requirement is left, and neither active skill.
    EXPECT_EQ(hero->getLevel(), 1u);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 150.f);
    EXPECT_TRUE(hero->getActiveSkills().empty());
    EXPECT_EQ(hero->getSkills().size(), 1u);
    EXPECT_FLOAT_EQ(hero->getRegeneration(), 4.f);
    EXPECT_FLOAT_EQ(hero->getHandRadius(), 60.f);
    EXPECT_EQ(hero->getSkill(), "");
}

TEST_F(HeroTest, AHeroWhoseBasePointIsOffTheRoadsHoldsItAnyway)
{
    writeContent("ini/maps/map4.xml", R"(<level><normal healths="3"/>
      <routes><route name="0"><main><p x="0" y="400"/><p x="1000" y="400"/></main></route></routes>
      <decorations><base_point x="300" y="520"/></decorations>
    </level>)");
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    step(120);
    EXPECT_EQ(hero->getPosition(), eng::Vec2(300.f, 520.f));
    EXPECT_EQ(hero->getBasePosition(), eng::Vec2(300.f, 520.f));
    // From there it can still be sent onto the road (the start may lie up to 200 from it).
    EXPECT_TRUE(hero->moveTo({600.f, 400.f}));
}

TEST_F(HeroTest, MoveOrdersFollowTheRoads)
{
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    struct Case
    {
        const char* what;
        eng::Vec2 from;
        eng::Vec2 to;
        std::vector<eng::Vec2> route; // empty: refused
    };
    const Case cases[] = {
        {"along the road, through its lane point",
         {300.f, 410.f},
         {800.f, 410.f},
         {{300.f, 410.f}, {500.f, 400.f}, {800.f, 410.f}}},
        {"back along the road: the lane point behind is left out",
         {300.f, 410.f},
         {100.f, 400.f},
         {{300.f, 410.f}, {100.f, 400.f}}},
        {"onto the bridge, turning at the junction",
         {300.f, 380.f},
         {500.f, 600.f},
         {{300.f, 380.f}, {500.f, 400.f}, {500.f, 600.f}}},
        {"onto the bridge from the other side of the lane: the turn is sharper than 90 degrees",
         {300.f, 420.f},
         {500.f, 600.f},
         {{300.f, 420.f}, {500.f, 600.f}}},
        {"back from the bridge onto the road",
         {500.f, 600.f},
         {200.f, 395.f},
         {{500.f, 600.f}, {500.f, 400.f}, {200.f, 395.f}}},
        {"60 off every road", {300.f, 410.f}, {300.f, 460.f}, {}},
        {"beside the road's end", {300.f, 410.f}, {1100.f, 400.f}, {}},
        {"far from any road", {300.f, 410.f}, {800.f, 700.f}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        placeAt(*hero, c.from);
        hero->setBasePosition(c.from);
        hero->getMover().setRoute({c.from});
        hero->stop();
        const bool moved = hero->moveTo(c.to);
        EXPECT_EQ(moved, !c.route.empty());
        if (moved)
        {
            EXPECT_EQ(hero->getMover().getRoute(), c.route);
            EXPECT_EQ(hero->getBasePosition(), c.to);
            EXPECT_EQ(state(*hero), MachineUnit::state_move);
        }
        else
        {
            // The hero stays and keeps its point.
            EXPECT_EQ(hero->getPosition(), c.from);
            EXPECT_EQ(hero->getBasePosition(), c.from);
            EXPECT_EQ(state(*hero), MachineUnit::state_stop);
        }
    }
}

TEST_F(HeroTest, RoadChecksNeedBothEndsNearTheMainLane)
{
    Battle battle = startHeroLevel();
    const TripleRoute& road = battle.board->getCreepsRoutes()[0];
    struct Case
    {
        eng::Vec2 from;
        eng::Vec2 to;
        bool wide;
        std::vector<eng::Vec2> points;
    };
    const Case cases[] = {
        // Nearest lane points 1 and 2: from 1 toward 2, without 2.
        {{300.f, 410.f}, {800.f, 400.f}, false, {{500.f, 400.f}}},
        // The same nearest point for both: that one point.
        {{450.f, 400.f}, {520.f, 390.f}, false, {{500.f, 400.f}}},
        // Walking the whole lane backwards.
        {{1000.f, 400.f}, {10.f, 400.f}, false, {{1024.f, 400.f}, {500.f, 400.f}}},
        // A start 120 off the lane counts only when wide; the end must always be within 50.
        {{300.f, 520.f}, {800.f, 400.f}, true, {{500.f, 400.f}}},
        {{300.f, 520.f}, {800.f, 400.f}, false, {}},
        {{300.f, 400.f}, {800.f, 460.f}, true, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<eng::Vec2> out{{-1.f, -1.f}};
        const bool found = Hero::checkRoute(road, c.from, c.to, out, c.wide);
        EXPECT_EQ(found, !c.points.empty());
        std::vector<eng::Vec2> expected{{-1.f, -1.f}};
        expected.insert(expected.end(), c.points.begin(), c.points.end());
        // Points are appended to what the list held.
        EXPECT_EQ(out, expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST_F(HeroTest, AWalkEndsOnTheNewPointWhichTheHeroThenHolds)
{
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    battle.board->moveHero(hero, {800.f, 410.f});
    ASSERT_EQ(state(*hero), MachineUnit::state_move);
    // 200 + 300 at 80 per second.
    EXPECT_TRUE(stepUntil([&] { return state(*hero) == MachineUnit::state_stop; }, 60 * 8));
    EXPECT_NEAR(hero->getPosition().x, 800.f, 2.f);
    EXPECT_NEAR(hero->getPosition().y, 410.f, 2.f);
    EXPECT_EQ(hero->getBasePosition(), eng::Vec2(800.f, 410.f));
    // A refused order changes nothing.
    battle.board->moveHero(hero, {800.f, 700.f});
    EXPECT_EQ(state(*hero), MachineUnit::state_stop);
    EXPECT_EQ(hero->getBasePosition(), eng::Vec2(800.f, 410.f));
}

TEST_F(HeroTest, StandingRegeneratesUpToFullHealth)
{
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    hero->setCurrentHealth(100.f);
    step(150); // 2.5 s at 4 per second
    EXPECT_NEAR(hero->getCurrentHealth(), 110.f, 1e-2f);
    hero->setCurrentHealth(148.f);
    step(150);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 150.f);

    // Walking, only the extra regeneration runs, for its time.
    hero->setProperty("extraRegenerationValue", "20");
    hero->setProperty("extraRegenerationTime", "1");
    hero->setCurrentHealth(50.f);
    ASSERT_TRUE(hero->moveTo({800.f, 410.f}));
    step(60);
    EXPECT_NEAR(hero->getCurrentHealth(), 70.f, 0.5f);
    step(60);
    EXPECT_NEAR(hero->getCurrentHealth(), 70.f, 0.5f);
    EXPECT_FLOAT_EQ(hero->getExtraRegenerationValue(), 0.f);
    EXPECT_EQ(state(*hero), MachineUnit::state_move);
}

TEST_F(HeroTest, ADeadHeroRefillsOnItsIconAndComesBackAfterItsDelay)
{
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    HealthLog icon;
    icon.attach(*hero, 1);
    // A killing hit (standing regeneration cannot lift it back above 0).
    hero->setCurrentHealth(-10.f);
    step(1);
    ASSERT_EQ(state(*hero), MachineUnit::state_death);
    EXPECT_EQ(std::count(battle.board->getDeathUnits().begin(), battle.board->getDeathUnits().end(), hero),
              1);
    // No extra regeneration while dead.
    hero->setProperty("extraRegenerationValue", "20");
    hero->setProperty("extraRegenerationTime", "10");
    step(1);
    EXPECT_FLOAT_EQ(hero->getExtraRegenerationValue(), 0.f);
    EXPECT_FLOAT_EQ(hero->getExtraRegenerationTime(), 0.f);

    // Half way through the 3 seconds: the icon shows half health, the hero has none.
    step(89);
    EXPECT_NEAR(icon.current.back(), 75.f, 0.5f);
    EXPECT_FLOAT_EQ(icon.maximum.back(), 150.f);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 0.f);
    EXPECT_EQ(std::count(battle.board->getUnits(1).begin(), battle.board->getUnits(1).end(), hero), 0);

    // Back with full health, on its side again, standing.
    EXPECT_TRUE(stepUntil([&] { return state(*hero) != MachineUnit::state_death; }, 100));
    step(2);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 150.f);
    EXPECT_EQ(state(*hero), MachineUnit::state_stop);
    EXPECT_EQ(std::count(battle.board->getUnits(1).begin(), battle.board->getUnits(1).end(), hero), 1);
    EXPECT_TRUE(battle.board->getDeathUnits().empty());
    // The icon sees health again as it changes.
    hero->setCurrentHealth(120.f);
    EXPECT_FLOAT_EQ(icon.current.back(), 120.f);

    // The icon can bring it back at once.
    hero->setCurrentHealth(-10.f);
    step(10);
    ASSERT_EQ(state(*hero), MachineUnit::state_death);
    hero->dieStateFinish();
    step(3);
    EXPECT_EQ(state(*hero), MachineUnit::state_stop);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 150.f);
}

TEST_F(HeroTest, AHeroWithoutDeathDurationShowsFullHealth)
{
    writeContent("ini/units/hero/hero2.xml", kInstantHero);
    GameBoard::heroesOnLevel = {1};
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->getSkill(), "hero2_meteor");
    HealthLog icon;
    icon.attach(*hero, 1);
    hero->setCurrentHealth(-1.f);
    step(4);
    EXPECT_EQ(state(*hero), MachineUnit::state_stop);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), 80.f);
    for (float value : icon.current)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_FLOAT_EQ(*std::max_element(icon.current.begin(), icon.current.end()), 80.f);
}

TEST_F(HeroTest, SkillLevelsChooseTheSkillElementsAndTheirRates)
{
    Battle battle = startHeroLevel();
    auto load = [&]
    {
        IntrusivePtr<Hero> hero = xmlLoader::load_node<Hero>("ini/units/hero/hero1.xml", "hero");
        EXPECT_TRUE(hero);
        hero->setGameBoard(battle.board);
        return hero;
    };
    struct Case
    {
        std::vector<unsigned> levels;
        float health;
        float damage;
        float armor;
    };
    // Skill 0 has one health element per level (1.2 and 1.5); skill 1 doubles the damage and triples the
    // armour at level 1 only.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 150.f, 20.f, 2.f},
        {{1, 0, 0, 0, 0}, 180.f, 20.f, 2.f},
        {{2, 1, 0, 0, 0}, 225.f, 40.f, 6.f},
        {{3, 2, 0, 0, 0}, 150.f, 20.f, 2.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        IntrusivePtr<Hero> hero = load();
        hero->initSkills(c.levels, 4);
        EXPECT_EQ(hero->getLevel(), 4u);
        EXPECT_FLOAT_EQ(hero->getHealth(), c.health);
        EXPECT_FLOAT_EQ(hero->getDefaultHealth(), c.health);
        EXPECT_FLOAT_EQ(hero->getCurrentHealth(), c.health);
        EXPECT_FLOAT_EQ(hero->getEffect().damage, c.damage);
        EXPECT_FLOAT_EQ(hero->getEffect().armor, c.armor);
    }

    // Active skills follow the stored levels, whatever levels are passed; the level follows the stored
    // experience when none is given.
    HeroExp::shared()->setSkills("hero1", {0, 0, 1, 0, 0});
    HeroExp::shared()->setEXP("hero1", 300.f, false);
    IntrusivePtr<Hero> hero = load();
    hero->initSkills({0, 0, 0, 1, 0}, -1);
    EXPECT_EQ(hero->getLevel(), 3u);
    EXPECT_EQ(activeSkillNames(*hero), std::vector<std::string>{"events/trooper"});
    hero = load();
    hero->initSkills({}, -1);
    EXPECT_EQ(activeSkillNames(*hero), std::vector<std::string>{"events/trooper"});

    // A requirement beyond the hero's skills drops the element and says so.
    eng::LogCapture log;
    hero = load();
    hero->initSkills({2}, 1);
    EXPECT_FLOAT_EQ(hero->getHealth(), 225.f);
    EXPECT_FLOAT_EQ(hero->getEffect().damage, 20.f);
    EXPECT_TRUE(log.contains("names skill [1], the hero has 1 skills"));
}

TEST_F(HeroTest, AnActiveSkillTellsItsExecutionAndCallsItsUnits)
{
    HeroExp::shared()->setSkills("hero1", {0, 0, 1, 1, 0});
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    ASSERT_EQ(activeSkillNames(*hero), (std::vector<std::string>{"events/trooper", "hero1_warcry"}));
    std::vector<bool> told;
    hero->observerOnChangeExecution().add(1, [&](bool executing) { told.push_back(executing); });

    UnitActiveSkill* guards = hero->getActiveSkills()[0];
    // Off the road the skill does not start.
    EXPECT_FALSE(guards->startExecution({300.f, 700.f}));
    EXPECT_TRUE(guards->startExecution({600.f, 400.f}));
    step(1);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    int troopers = 0;
    for (const auto& unit : battle.board->getUnits(1))
        troopers += unit->getName() == "trooper" ? 1 : 0;
    EXPECT_EQ(troopers, 1);
}

TEST_F(HeroTest, AMeleeSkillHitsAroundTheHeroAndFreezesItWhileItRuns)
{
    HeroExp::shared()->setSkills("hero1", {0, 0, 0, 1, 0});
    Battle battle = startHeroLevel();
    Hero* hero = heroOf(battle);
    ASSERT_TRUE(hero);
    ASSERT_EQ(activeSkillNames(*hero), std::vector<std::string>{"hero1_warcry"});
    IntrusivePtr<Unit> nearCreep =
        battle.board->createCreep("soldier", battle.board->getCreepsRoutes()[0].main, {360.f, 400.f});
    IntrusivePtr<Unit> farCreep =
        battle.board->createCreep("soldier", battle.board->getCreepsRoutes()[0].main, {700.f, 400.f});
    ASSERT_TRUE(nearCreep && farCreep);
    hero->setCurrentHealth(100.f);

    ASSERT_TRUE(hero->getActiveSkills()[0]->startExecution({0.f, 0.f}));
    step(1);
    EXPECT_FLOAT_EQ(nearCreep->getCurrentHealth(), 40.f);
    EXPECT_FLOAT_EQ(farCreep->getCurrentHealth(), 100.f);
    // Nothing left near its point to fight, so after the skill the hero stands (and regenerates).
    nearCreep->setCurrentHealth(-1.f);
    // Held for half a second: no regeneration while standing frozen.
    const float frozen = hero->getCurrentHealth();
    step(20);
    EXPECT_FLOAT_EQ(hero->getCurrentHealth(), frozen);
    step(40);
    EXPECT_GT(hero->getCurrentHealth(), frozen);
    EXPECT_FALSE(hero->getActiveSkills()[0]->execution());
}
