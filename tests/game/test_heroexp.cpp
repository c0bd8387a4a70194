// The hero table: levels from experience, experience and skill points kept in the user data, the
// achievements of passed levels, heroes given after passed campaign levels, the trial queue, and what a
// damaged user data file or short tables do.

#include "test_board_support.h"

#include "TowerDefenseBase/game/HeroExp.h"

using namespace boardtest;

namespace
{

int progress(const std::string& name)
{
    return Achievements::shared()->info(name).progress;
}

// Counts the hero achievement events.
const char* kAchievements = R"(<achievements>
  <achievement name="ach_l2" event="herolevel_2" value="100"/>
  <achievement name="ach_l3" event="herolevel_3" value="100"/>
  <achievement name="ach_l4" event="herolevel_4" value="100"/>
  <achievement name="ach_l5" event="herolevel_5" value="100"/>
  <achievement name="ach_open" event="heroes_open" value="100"/>
</achievements>)";

} // namespace

class HeroExpTest : public BattleEnv
{
protected:
    void SetUp() override
    {
        BattleEnv::SetUp();
        setConfig("heroesCount", "2");
        writeContent("ini/achievements.xml", kAchievements);
        Achievements::shared()->load();
        table().load();
    }

    void TearDown() override
    {
        BattleEnv::TearDown();
        HeroExp::shared()->load();
    }

    static HeroExp& table() { return *HeroExp::shared(); }
    static UserData& data() { return *UserData::shared(); }
};

TEST_F(HeroExpTest, LevelIsFractionalBetweenThresholds)
{
    writeContent("ini/herolevels.xml", R"(<t><exp><e exp="0"/><e exp="100"/><e exp="300"/></exp></t>)");
    table().load();
    struct Case
    {
        float exp;
        float level;
    };
    const Case cases[] = {{0.f, 1.f},      {50.f, 1.5f}, {100.f, 2.f}, {150.f, 2.25f},
                          {299.f, 2.995f}, {300.f, 3.f}, {1000.f, 3.f}};
    for (const Case& c : cases)
        EXPECT_NEAR(table().getLevel(c.exp), c.level, 1e-4f) << "exp " << c.exp;
    EXPECT_EQ(table().getMaxLevel(), 3u);

    // Equal thresholds give whole levels; a table without thresholds gives level 0.
    writeContent("ini/herolevels.xml", R"(<t><exp><e exp="0"/><e exp="100"/><e exp="100"/></exp></t>)");
    table().load();
    EXPECT_FLOAT_EQ(table().getLevel(100.f), 3.f);
    writeContent("ini/herolevels.xml", "<t/>");
    table().load();
    EXPECT_FLOAT_EQ(table().getLevel(500.f), 0.f);
}

TEST_F(HeroExpTest, TablesAnswerByIndexAndZeroPastTheirEnds)
{
    EXPECT_EQ(table().getCostResurrection(), 25);
    EXPECT_EQ(table().getMaxLevel(), 5u);
    EXPECT_FLOAT_EQ(table().getHeroLevelExtValue(3), 600.f);
    EXPECT_FLOAT_EQ(table().getHeroLevelExtValue(5), 0.f);
    EXPECT_FLOAT_EQ(table().getExpOnLevelFinished(0), 50.f);
    EXPECT_FLOAT_EQ(table().getExpOnLevelFinished(4), 200.f);
    EXPECT_FLOAT_EQ(table().getExpOnLevelFinished(5), 0.f);
    EXPECT_FLOAT_EQ(table().getCostLevelup(1), 20.f);
    EXPECT_FATAL(table().getCostLevelup(5), "level < _costLevelup.size()");
    EXPECT_EQ(table().getLevelForUnlockHero("hero2"), 2u);
    EXPECT_EQ(table().getLevelForUnlockHero("hero9"), 0u);
    EXPECT_EQ(table().getNonPurchasableHeroesCount(), 2u);
}

TEST_F(HeroExpTest, ExperienceIsStoredAndEachPassedLevelReportedOnce)
{
    // Reaching its 150 starting experience when the table was read took hero2 to level 2.
    EXPECT_EQ(progress("ach_l2"), 1);
    table().setEXP("hero1", 50.f, true);
    EXPECT_FLOAT_EQ(table().getEXP("hero1"), 50.f);
    EXPECT_FLOAT_EQ(data().get<float>("hero_exphero1"), 50.f);
    EXPECT_EQ(progress("ach_l2"), 1);

    // Level 1 to level 4 reports levels 2, 3 and 4.
    table().setEXP("hero1", 700.f, true);
    EXPECT_EQ(progress("ach_l2"), 2);
    EXPECT_EQ(progress("ach_l3"), 1);
    EXPECT_EQ(progress("ach_l4"), 1);
    EXPECT_EQ(progress("ach_l5"), 0);
    // Past the last threshold: stored as given; the top level is not reported.
    table().setEXP("hero1", 5000.f, true);
    EXPECT_FLOAT_EQ(table().getEXP("hero1"), 5000.f);
    EXPECT_EQ(progress("ach_l4"), 1);
    EXPECT_EQ(progress("ach_l5"), 0);

    // A level whose flag is set is not reported; without achievements nothing is.
    data().write<bool>("herolevel_3hero2", true);
    table().setEXP("hero2", 0.f, false);
    table().setEXP("hero2", 400.f, true);
    EXPECT_EQ(progress("ach_l2"), 3);
    EXPECT_EQ(progress("ach_l3"), 1);
    table().setEXP("hero2", 0.f, false);
    table().setEXP("hero2", 400.f, false);
    EXPECT_EQ(progress("ach_l2"), 3);

    EXPECT_FATAL(table().setEXP("hero1", -1.f, true), "(exp >= 0) && (exp <= 10E+10)");
    EXPECT_FATAL(table().setEXP("hero1", 2e11f, true), "(exp >= 0) && (exp <= 10E+10)");
}

TEST_F(HeroExpTest, LoadingMergesTheFileWithTheStoredProgress)
{
    data().write<float>("hero_exphero1", 120.f);
    data().write<float>("hero_exphero2", 90.f);
    data().write<int>("hero_pointshero10", 2);
    data().write<int>("hero_pointshero22", 1);
    data().write<bool>("HeroTestDriveCountLaunchedhero2", true);
    setConfig("heroesCount", "3");
    table().load();

    // The larger of stored and file experience wins.
    EXPECT_FLOAT_EQ(table().getEXP("hero1"), 120.f);
    EXPECT_FLOAT_EQ(table().getEXP("hero2"), 150.f);
    std::vector<unsigned> skills;
    table().skills("hero1", skills);
    EXPECT_EQ(skills, (std::vector<unsigned>{2, 0, 0, 0, 0}));
    table().skills("hero2", skills);
    EXPECT_EQ(skills, (std::vector<unsigned>{0, 0, 1}));
    // A configured hero the file does not describe has the default five skills.
    table().skills("hero3", skills);
    EXPECT_EQ(skills.size(), 5u);
    EXPECT_EQ(table().getSkillsCount(1), 3u);
    EXPECT_EQ(table().getSkillsCount(2), 5u);
    // hero2 has been tried already.
    EXPECT_EQ(table().getHeroOnTestDrive(), "hero1");
    table().popHeroOnTestDrive();
    EXPECT_EQ(table().getHeroOnTestDrive(), "");
    table().popHeroOnTestDrive();
    // hero1 is given after 0 passed levels.
    EXPECT_TRUE(table().isHeroAvailabled("hero1"));
    EXPECT_FALSE(table().isHeroAvailabled("hero2"));
}

TEST_F(HeroExpTest, SkillPointsComeFromLevelsAndAreSpentOnSkills)
{
    table().setEXP("hero1", 300.f, false); // level 3
    table().setSkills("hero1", {1, 1, 0, 0, 0});
    EXPECT_EQ(table().skillPoints("hero1"), 1);
    EXPECT_EQ(data().get<int>("hero_pointshero11"), 1);
    EXPECT_EQ(data().get<int>("hero_pointshero12"), 0);

    // An unknown hero gets an entry and five zeros; level 1 already gives one point.
    std::vector<unsigned> skills{7};
    table().skills("hero8", skills);
    EXPECT_EQ(skills, (std::vector<unsigned>(5, 0)));
    EXPECT_EQ(table().skillPoints("hero8"), 1);
}

TEST_F(HeroExpTest, DamagedStoredValuesAreKeptInRange)
{
    // Values of a damaged user data file never stop the game: they are read into range and logged once.
    data().write<float>("hero_exphero1", -40.f);
    data().write<float>("hero_exphero2", 3e11f);
    data().write<int>("hero_pointshero20", -3);
    eng::LogCapture log;
    table().load();
    EXPECT_FLOAT_EQ(table().getEXP("hero1"), 0.f);
    EXPECT_FLOAT_EQ(table().getEXP("hero2"), HeroExp::kMaxExp);
    std::vector<unsigned> skills;
    table().skills("hero2", skills);
    EXPECT_EQ(skills[0], 0u);
    EXPECT_TRUE(log.contains("hero2] skill 0 is negative"));

    // More spent than earned: no points, one line.
    data().write<float>("hero_exphero1", 0.f);
    table().setSkills("hero1", {3, 3, 0, 0, 0});
    log.clear();
    EXPECT_EQ(table().skillPoints("hero1"), 0);
    EXPECT_EQ(table().skillPoints("hero1"), 0);
    EXPECT_EQ(log.count("more than its level gives"), 1u);
}

TEST_F(HeroExpTest, HeroesAreGivenOnceAfterEnoughPassedLevels)
{
    EXPECT_EQ(progress("ach_open"), 1); // hero1 at the first load
    data().level_setCountPassed(1);
    table().checkUnlockedHeroes();
    EXPECT_FALSE(table().isHeroAvailabled("hero2"));
    data().level_setCountPassed(2);
    table().checkUnlockedHeroes();
    EXPECT_TRUE(table().isHeroAvailabled("hero2"));
    EXPECT_EQ(progress("ach_open"), 2);
    table().checkUnlockedHeroes();
    table().heroBought("hero2");
    EXPECT_EQ(progress("ach_open"), 2);
    // Bought in a shop.
    table().heroBought("hero5");
    EXPECT_TRUE(table().isHeroAvailabled("hero5"));
    EXPECT_EQ(progress("ach_open"), 3);
}

TEST_F(HeroExpTest, ThresholdsAndPricesOutOfRangeAreClampedWithTheirLine)
{
    writeContent("ini/herolevels.xml",
                 "<t>\n<exp><e exp=\"0\"/>\n<e exp=\"1e40\"/><e exp=\"nan\"/></exp>\n"
                 "<upgradecost><e exp=\"1e10\"/><e exp=\"-3\"/><e exp=\"inf\"/></upgradecost></t>");
    eng::LogCapture log;
    table().load();
    EXPECT_TRUE(log.contains("ini/herolevels.xml:3: error: exp: exp [1e40] is outside"));
    EXPECT_TRUE(log.contains("ini/herolevels.xml:3: error: exp: exp [nan] is outside"));
    EXPECT_TRUE(log.contains("ini/herolevels.xml:4: error: upgradecost: exp [1e10] is outside"));
    EXPECT_TRUE(log.contains("ini/herolevels.xml:4: error: upgradecost: exp [-3] is outside"));
    EXPECT_EQ(table().getMaxLevel(), 3u);
    EXPECT_FLOAT_EQ(table().getHeroLevelExtValue(1), HeroExp::kMaxExp);
    EXPECT_FLOAT_EQ(table().getHeroLevelExtValue(2), 0.f);
    EXPECT_FLOAT_EQ(table().getCostLevelup(0), 4294967295.f);
    EXPECT_FLOAT_EQ(table().getCostLevelup(1), 0.f);
    EXPECT_FLOAT_EQ(table().getCostLevelup(2), 4294967295.f);
}

TEST_F(HeroExpTest, ASkillCountPastAnyTableIsCutWithItsLine)
{
    writeContent("ini/herolevels.xml",
                 "<t><exp><e exp=\"0\"/></exp>\n<heroesparams>\n"
                 "<hero name=\"hero1\" skillscount=\"51111111111111\"/></heroesparams></t>");
    eng::LogCapture log;
    table().load();
    EXPECT_TRUE(
        log.contains("ini/herolevels.xml:3: error: hero [hero1]: skillscount [51111111111111] is above 64"));
    EXPECT_EQ(table().getSkillsCount(0), HeroExp::kMaxSkillsCount);
}

TEST_F(HeroExpTest, AMissingFileLeavesAnEmptyTableAndSaysSo)
{
    eng::LogCapture log;
    table().load("ini/nosuchfile.xml");
    EXPECT_TRUE(log.contains("ini/nosuchfile.xml"));
    EXPECT_EQ(table().getMaxLevel(), 0u);
    EXPECT_EQ(table().getCostResurrection(), 0);
    EXPECT_EQ(table().getHeroOnTestDrive(), "");
    std::vector<unsigned> skills;
    table().skills("hero1", skills);
    EXPECT_EQ(skills.size(), 5u);
}

TEST_F(HeroExpTest, TheShippedTableHasWhatTheHeroScreensNeed)
{
    auto* files = eng::FileUtils::getInstance();
    files->setResourceRoot(std::string(TD_CONTENT_DIR) + "/");
    files->setSearchPaths({""});
    setConfig("heroesCount", "3");
    table().load();
    // The trial puts the hero at level 15; each level has a price.
    ASSERT_EQ(table().getMaxLevel(), 15u);
    EXPECT_FLOAT_EQ(table().getHeroLevelExtValue(14), 9200.f);
    for (unsigned level = 0; level < table().getMaxLevel(); ++level)
        EXPECT_GT(table().getCostLevelup(level), 0.f);
    for (unsigned level = 1; level < table().getMaxLevel(); ++level)
        EXPECT_GT(table().getHeroLevelExtValue(level), table().getHeroLevelExtValue(level - 1));
    EXPECT_EQ(table().getCostResurrection(), 50);
    EXPECT_EQ(table().getLevelForUnlockHero("hero3"), 3u);
    EXPECT_EQ(table().getHeroOnTestDrive(), "hero3");
    EXPECT_TRUE(table().isHeroAvailabled("hero1"));
}
