// The tower table: prices per level, sell values, display values derived from the level files, and the
// playable and purchased flags kept in the user data.

#include "test_unit_support.h"

#include "TowerDefenseBase/game/tower.h"
#include "engine/Diagnostics.h"
#include "ml/Config.h"
#include "ml/Language.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace unittest;

namespace
{

// The table, the Config and the user data are shared objects, so what one test changes would be
// seen by the next. The fixture fixes the top of the display scale at 10, which the expected
// display values below rely on, and undoes this afterwards. Each test loads the table it needs
// before checking anything.
class TowersInfoTest : public UnitEnvTest
{
protected:
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        // Read before the next line overwrites it, since TearDown has no other source for the
        // former value.
        _savedTop = Config::shared()->get("towerparameter_maxvalue");
        Config::shared()->set("towerparameter_maxvalue", "10");
        table = mlTowersInfo::shared();
    }

    // The setting goes back before the reload, so the shared table is rebuilt under the former
    // scale and no longer holds a test's towers. The base class is torn down last, after the table
    // has read its files.
    void TearDown() override
    {
        Config::shared()->set("towerparameter_maxvalue", _savedTop);
        table->load("ini/towers.xml");
        UnitEnvTest::TearDown();
    }

    // A tower level file with the values the table reads.
    void writeLevel(const std::string& name, int level, const std::string& rootExtra, float radius,
                    float damage, int volume, float delay, float charging)
    {
        // The level number is part of the file name, as in ini/units/archer1.xml, and rootExtra
        // goes unchanged into the root tag. Together, volume, delay and charging give the time of
        // one volley: 2 shots x 0.25 + 1.5 = 2 seconds for archer level 3, which is 0.5 volleys
        // per second.
        writeContent("ini/units/" + name + std::to_string(level) + ".xml",
                     "<unit name=\"" + name + "\" unittype=\"tower\" " + rootExtra + " radius=\"" +
                         std::to_string(radius) + "\"><effects><positive damage=\"" + std::to_string(damage) +
                         "\"/></effects><machine_unit><params><state_readyfire charge_volume=\"" +
                         std::to_string(volume) + "\" delay=\"" + std::to_string(delay) +
                         "\"/><state_charging duration=\"" + std::to_string(charging) +
                         "\"/></params></machine_unit></unit>");
    }

    // Three towers in the file order cannon, mage, archer.
    void writeTable(const std::string& rootAttributes = "digcost=\"30\" default_playable=\"archer,cannon\"")
    {
        // Only the first level's file carries maxlevel. The archer's 40 at level 3 is the highest
        // damage in this table, so it is the divisor for the displayed damage of all three towers.
        writeLevel("archer", 1, "maxlevel=\"3\"", 100, 10, 1, 1, 0);
        writeLevel("archer", 2, "", 110, 20, 1, 1, 0);
        writeLevel("archer", 3, "", 120, 40, 2, 0.25f, 1.5f);
        // With a delay of 0 the volley time comes from charging alone, 2 seconds. The radius of
        // 160 at level 2 is the longest range in the table.
        writeLevel("cannon", 1, "maxlevel=\"2\"", 150, 5, 1, 0, 2);
        writeLevel("cannon", 2, "", 160, 30, 1, 0, 2);
        // The mage takes its attack and its machine from a template, and its level count too.
        writeContent("ini/units/mage_base.xml",
                     "<unit maxlevel=\"2\" radius=\"999\"><effects><positive damage=\"4\" fireRate=\"3\" "
                     "fireTime=\"2\"/></effects><machine_unit><params><state_readyfire charge_volume=\"1\" "
                     "delay=\"0.5\"/><state_charging duration=\"0.5\"/></params></machine_unit></unit>");
        writeContent("ini/units/mage1.xml",
                     "<unit template=\"ini/units/mage_base.xml\" name=\"mage\" radius=\"90\"/>");
        // An effects block of its own replaces the template's block as a whole. If the two were
        // merged, fireRate and fireTime would add 3 x 2 = 6 to the 20, and the displayed damage
        // would be 6 instead of 5.
        writeContent("ini/units/mage2.xml",
                     "<unit template=\"ini/units/mage_base.xml\" name=\"mage\" radius=\"95\">"
                     "<effects><positive damage=\"20\"/></effects></unit>");
        // Prices are comma lists in which the first entry belongs to level 1. The
        // laboratory_upgrade node stands between two towers on purpose: it must not be taken for a
        // tower or disturb their order. Only the cannon has a minlevel and a coin price, so the
        // unlock and purchase checks turn on it.
        writeContent(
            "ini/towers_test.xml",
            "<towers " + rootAttributes +
                ">"
                "<tower name=\"cannon\"><sell value=\"0.4\"/><minlevel value=\"3\"/><price value=\"300\"/>"
                "<cost value=\"90,140\"/><costlab value=\"60,130\"/></tower>"
                "<tower name=\"mage\"><sell value=\"0.5\"/><cost value=\"80,120\"/>"
                "<laboratories_params dmg=\"7\" rng=\"3\" spd=\"9\"/></tower>"
                "<laboratory_upgrade value=\"1,2\"/>"
                "<tower name=\"archer\"><sell value=\"0.5\"/><cost value=\"100,150,200\"/>"
                "<costlab value=\"50,120,250,500,900\"/></tower>"
                "</towers>");
    }

    // Points to the shared instance and is not owned here. It stays the same object from test to
    // test, and load replaces its content.
    mlTowersInfo* table = nullptr;

private:
    std::string _savedTop;
};

TEST_F(TowersInfoTest, FixtureTable)
{
    table->load("ini/towers.xml");
    ASSERT_TRUE(table->isExist("tesla"));
    EXPECT_EQ(table->getCostFotDig(), 50);
    const unsigned costs[] = {120, 180, 260};
    for (unsigned level = 1; level <= 3; ++level)
    {
        EXPECT_EQ(table->getCost("tesla", level), costs[level - 1]);
        EXPECT_EQ(table->getSellCost("tesla", level), costs[level - 1] / 2);
    }
    // The list holds three prices; a level beyond it costs 999, not 0, so it never looks free.
    EXPECT_EQ(table->getCost("tesla", 4), 999u);
    EXPECT_EQ(table->getCostLab("tesla", 5), 900u);
    EXPECT_EQ(table->getCostLab("tesla", 6), 999u);
    EXPECT_EQ(table->get_coin_price("tesla"), -1);
    EXPECT_EQ(table->get_dmg_forlab("tesla"), 6);
    EXPECT_EQ(table->get_rng_forlab("tesla"), 5);
    EXPECT_EQ(table->get_spd_forlab("tesla"), 4);
    EXPECT_EQ(table->get_desc("tesla", 1), Language::shared()->string("tower_tesla_desc"));
    EXPECT_EQ(table->getLaboratoryUpgrade(), (std::vector<float>{1.f, 1.1f, 1.2f, 1.3f, 1.4f}));
    // Raw values of the three level files: damage with its damage over time, radius.
    EXPECT_FLOAT_EQ(table->radiusInPixels("tesla", 1), 120.f);
    EXPECT_FLOAT_EQ(table->radiusInPixels("tesla", 3), 140.f);
    EXPECT_LT(table->get_dmg("tesla", 1), table->get_dmg("tesla", 2));
    EXPECT_LT(table->get_dmg("tesla", 2), table->get_dmg("tesla", 3));
    // Direct damage 26 plus 10 x 2.5 over time makes 51. The check is a lower bound because
    // another tower in the same file may be stronger.
    EXPECT_GE(table->getMaxDamage(), 26.f + 10.f * 2.5f);
    EXPECT_GE(table->getMaxRange(), 140.f);
    EXPECT_TRUE(table->get_playable("tesla"));
}

// Two cases are kept apart: an unknown tower costs 0, while a known tower at a level without a
// price costs 999.
TEST_F(TowersInfoTest, UnknownTowersAndLevelsGiveNeutralValues)
{
    table->load("ini/towers.xml");
    EXPECT_FALSE(table->isExist("catapult"));
    EXPECT_EQ(table->getCost("catapult", 1), 0u);
    EXPECT_EQ(table->getCostLab("catapult", 1), 0u);
    EXPECT_EQ(table->getSellCost("catapult", 1), 0u);
    // The refund must not be worked out from the 999 that getCost gives for this level, so it is
    // 0.
    EXPECT_EQ(table->getSellCost("tesla", 4), 0u);
    // Levels count from 1. Level 0 has to be caught before it is turned into a list index, where
    // it would become -1.
    EXPECT_EQ(table->getSellCost("tesla", 0), 0u);
    EXPECT_EQ(table->get_dmg("catapult", 1), 0);
    EXPECT_EQ(table->get_dmg("tesla", 0), 0);
    EXPECT_EQ(table->get_rng("tesla", 4), 0);
    EXPECT_EQ(table->get_spd("tesla", 4), 0);
    EXPECT_EQ(table->get_dmg_forlab("catapult"), 0);
    EXPECT_TRUE(table->get_desc("catapult", 1).empty());
    EXPECT_FLOAT_EQ(table->radiusInPixels("catapult", 1), 0.f);
    EXPECT_FLOAT_EQ(table->radiusInPixels("tesla", 4), 0.f);
    EXPECT_EQ(table->get_coin_price("catapult"), -1);
    EXPECT_FALSE(table->get_playable("catapult"));
    EXPECT_FALSE(table->set_playable("catapult", true));
}

TEST_F(TowersInfoTest, SellRefundsThePriceOfTheCurrentLevelOnly)
{
    writeTable();
    table->load("ini/towers_test.xml");
    // Half of the 200 paid for level 3. Refunding all the levels together would give (100 + 150 +
    // 200) x 0.5 = 225.
    EXPECT_EQ(table->getSellCost("archer", 3), 100u);
    EXPECT_EQ(table->getSellCost("archer", 2), 75u);
    // 140 x 0.4 = 56.
    EXPECT_EQ(table->getSellCost("cannon", 2), 56u);
    EXPECT_EQ(table->getCost("cannon", 3), 999u);
    EXPECT_EQ(table->getCostFotDig(), 30);
}

// A displayed value is raw / maximum x (top - 1) + 1 with the fraction cut off, so the strongest
// tower shows 10 and none shows less than 1. Archer level 1 gives 10 / 40 x 9 + 1 = 3.25, shown as
// 3.
TEST_F(TowersInfoTest, DisplayScaleFromTheStrongestTower)
{
    writeTable();
    table->load("ini/towers_test.xml");
    // Raw damage: archer 10 / 20 / 40, cannon 5 / 30, mage 4 + 3 x 2 = 10 (template) / 20 + 0 (own effects).
    EXPECT_FLOAT_EQ(table->getMaxDamage(), 40.f);
    // The template's radius of 999 must not enter the maximum either, or every displayed range
    // would shrink.
    EXPECT_FLOAT_EQ(table->getMaxRange(), 160.f);
    EXPECT_EQ(table->get_dmg("archer", 3), 10);
    EXPECT_EQ(table->get_dmg("archer", 1), 3); // 10 / 40 x 9 + 1
    EXPECT_EQ(table->get_dmg("mage", 1), 3);
    // The exact result is 5.5, so this line tells cutting off from rounding, which would show 6.
    EXPECT_EQ(table->get_dmg("mage", 2), 5); // 20 / 40 x 9 + 1
    EXPECT_EQ(table->get_rng("cannon", 2), 10);
    EXPECT_EQ(table->get_rng("archer", 1), 6); // 100 / 160 x 9 + 1
    // The mage's radius is its own, never the template's.
    EXPECT_FLOAT_EQ(table->radiusInPixels("mage", 1), 90.f);
    EXPECT_FLOAT_EQ(table->radiusInPixels("mage", 2), 95.f);
    // The level count of 2 comes from the template, so level 3 does not exist and shows 0.
    EXPECT_EQ(table->get_dmg("mage", 3), 0);
    // Speeds in volleys per second: archer 1, 1, 1 / 2; cannon 0.5; mage 1.
    EXPECT_FLOAT_EQ(table->getMaxSpeed(), 1.f);
    EXPECT_EQ(table->get_spd("archer", 1), 10);
    EXPECT_EQ(table->get_spd("archer", 3), 5); // 0.5 / 1 x 9 + 1
    EXPECT_EQ(table->get_spd("cannon", 1), 5);
    // The laboratory values are passed on as written in the table file, without the display scale.
    EXPECT_EQ(table->get_spd_forlab("mage"), 9);
    EXPECT_EQ(table->getLaboratoryUpgrade(), (std::vector<float>{1.f, 2.f}));
}

TEST_F(TowersInfoTest, ScaleWithoutRangeOrAllZeroValuesStaysDefined)
{
    writeTable();
    // With a top of 1 the factor (top - 1) is 0 and even the strongest tower shows 40 / 40 x 0 + 1
    // = 1. The radius in pixels is a raw value and stays 110.
    Config::shared()->set("towerparameter_maxvalue", "1");
    table->load("ini/towers_test.xml");
    EXPECT_EQ(table->get_dmg("archer", 3), 1);
    EXPECT_FLOAT_EQ(table->radiusInPixels("archer", 2), 110.f);

    Config::shared()->set("towerparameter_maxvalue", "10");
    // The only tower has no damage, so the maximum is 0 too. The division 0 / 0 must not reach the
    // result, which is the lowest display value, 1. Its range is its own maximum and shows 10.
    writeLevel("pacifist", 1, "maxlevel=\"1\"", 80, 0, 1, 1, 0);
    writeContent("ini/towers_zero.xml",
                 "<towers><tower name=\"pacifist\"><cost value=\"10\"/></tower></towers>");
    table->load("ini/towers_zero.xml");
    EXPECT_EQ(table->get_dmg("pacifist", 1), 1);
    EXPECT_EQ(table->get_rng("pacifist", 1), 10);
}

TEST_F(TowersInfoTest, OrderAndPlayableFlags)
{
    writeTable();
    table->load("ini/towers_test.xml");
    // Gives the archer and the mage laboratory level 1 and leaves the cannon at 0. Without this
    // the mage could not be chosen further down, because set_playable refuses a tower at level 0.
    table->checkAvailabledTowers();
    std::list<std::string> all;
    table->fetch(all);
    EXPECT_EQ(all, (std::list<std::string>{"cannon", "mage", "archer"}));

    // The limit is the number of names in default_playable, not the number of towers in the table.
    EXPECT_EQ(table->get_playable_count_max(), 2u);
    EXPECT_EQ(table->get_playable_count(), 2u);
    EXPECT_TRUE(table->get_playable("archer"));
    EXPECT_TRUE(table->get_playable("cannon"));
    EXPECT_FALSE(table->get_playable("mage"));
    std::vector<std::string> playable;
    table->fetch_playable_tower_names(playable);
    // This is not the file order, in which the cannon comes before the archer.
    EXPECT_EQ(playable, (std::vector<std::string>{"archer", "cannon"}));
    EXPECT_EQ(table->get_playable_tower_name(0), "archer");
    EXPECT_EQ(table->get_playable_tower_name(1), "cannon");
    EXPECT_EQ(table->get_playable_tower_name(2), "");

    // The maximum is reached; a third tower waits until one is cleared.
    EXPECT_FALSE(table->set_playable("mage", true));
    EXPECT_TRUE(table->set_playable("archer", false));
    EXPECT_TRUE(table->set_playable("mage", true));
    // The fallback passed in is the opposite of the expected value in both lines, so a flag that
    // was never stored fails the check.
    EXPECT_TRUE(UserData::shared()->get<bool>("tower_playable_mage", false));
    EXPECT_FALSE(UserData::shared()->get<bool>("tower_playable_archer", true));
    EXPECT_TRUE(table->get_playable("mage", true));
    // Positions close up once a tower is cleared: the cannon moves from 1 to 0.
    EXPECT_EQ(table->get_playable_tower_name(0), "cannon");
    EXPECT_EQ(table->get_playable_tower_name(1), "mage");

    // A tower still locked in the laboratory cannot be chosen, even with room.
    EXPECT_TRUE(table->set_playable("cannon", false));
    EXPECT_EQ(UserData::shared()->tower_upgradeLevel("cannon"), 0);
    EXPECT_FALSE(table->set_playable("cannon", true));

    // The stored flags survive a reload of the table.
    table->load("ini/towers_test.xml");
    // The defaults in the file say the reverse for both towers, so applying them again on load
    // would fail here.
    EXPECT_TRUE(table->get_playable("mage"));
    EXPECT_FALSE(table->get_playable("archer"));
}

TEST_F(TowersInfoTest, WithoutDefaultListEveryTowerCounts)
{
    writeTable("digcost=\"30\"");
    table->load("ini/towers_test.xml");
    EXPECT_EQ(table->get_playable_count_max(), 3u);
    EXPECT_EQ(table->get_playable_count(), 3u);
}

TEST_F(TowersInfoTest, UnlockByCampaignAndPurchase)
{
    writeTable();
    table->load("ini/towers_test.xml");
    UserData* store = UserData::shared();
    table->checkAvailabledTowers();
    EXPECT_EQ(store->tower_upgradeLevel("archer"), 1);
    EXPECT_EQ(store->tower_upgradeLevel("mage"), 1);
    EXPECT_EQ(store->tower_upgradeLevel("cannon"), 0);
    // Exactly the cannon's minlevel of 3, so reaching the number is enough.
    store->level_setCountPassed(3);
    // Raised before the second check so that the check has something it could wrongly set back to
    // 1.
    store->tower_upgradeLevel("archer", 3);
    table->checkAvailabledTowers();
    EXPECT_EQ(store->tower_upgradeLevel("cannon"), 1);
    // A level reached in the laboratory is never lowered.
    EXPECT_EQ(store->tower_upgradeLevel("archer"), 3);

    EXPECT_EQ(table->get_coin_price("cannon"), 300);
    EXPECT_FALSE(table->get_purchased("cannon"));
    // The archer has no coin price and counts as purchased without a call to set_purchased.
    EXPECT_TRUE(table->get_purchased("archer"));
    table->set_purchased("cannon");
    EXPECT_TRUE(table->get_purchased("cannon"));
}

TEST_F(TowersInfoTest, LevelFileWithoutRadiusOrSpeedIsRefused)
{
    writeLevel("broken", 1, "maxlevel=\"1\"", 0, 10, 1, 1, 0);
    writeContent("ini/towers_bad.xml",
                 "<towers><tower name=\"broken\"><cost value=\"10\"/></tower></towers>");
    {
        // The capture ends with this block, so the later one starts with no messages from this
        // load.
        eng::LogCapture log;
        EXPECT_FATAL(table->load("ini/towers_bad.xml"), "radius > 0");
        EXPECT_TRUE(log.contains("ini/units/broken1.xml"));
    }
    // Overwrites the same file with a valid radius and a charge volume of 0, so that the load gets
    // past the radius check and stops at the speed.
    writeLevel("broken", 1, "maxlevel=\"1\"", 50, 10, 0, 1, 0);
    EXPECT_FATAL(table->load("ini/towers_bad.xml"), "speed > 0");
    // No level file exists for this tower. Its radius is then missing and the same check stops the
    // load, while the log names the file that was expected.
    writeContent("ini/towers_missing.xml",
                 "<towers><tower name=\"ghost\"><cost value=\"10\"/></tower></towers>");
    eng::LogCapture log;
    EXPECT_FATAL(table->load("ini/towers_missing.xml"), "radius > 0");
    EXPECT_TRUE(log.contains("ini/units/ghost1.xml"));
}

TEST_F(TowersInfoTest, MissingTableLeavesNoTowers)
{
    eng::LogCapture log;
    // A missing table file is logged but is not fatal, unlike a missing level file. Towers from an
    // earlier load must be gone as well.
    table->load("ini/no_towers_here.xml");
    EXPECT_TRUE(log.contains("ini/no_towers_here.xml"));
    std::list<std::string> all;
    table->fetch(all);
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(table->getCostFotDig(), 0);
    EXPECT_EQ(table->get_playable_count_max(), 0u);
}

TEST_F(TowersInfoTest, BadPriceIsLoggedAndBlocksThatLevel)
{
    writeTable();
    writeContent("ini/towers_price.xml",
                 "<towers><tower name=\"archer\"><cost value=\"100,abc,200\"/></tower></towers>");
    eng::LogCapture log;
    table->load("ini/towers_price.xml");
    // The unreadable entry keeps its place in the list. If it were dropped, 200 would slide down
    // to level 2 and level 3 would have no price.
    EXPECT_EQ(table->getCost("archer", 1), 100u);
    EXPECT_EQ(table->getCost("archer", 2), 999u);
    EXPECT_EQ(table->getCost("archer", 3), 200u);
    EXPECT_TRUE(log.contains("abc"));
}

} // namespace
