// The unit information table: summaries read from definition files through their template chains.

#include "test_unit_support.h"

#include "engine/Diagnostics.h"

#include <gtest/gtest.h>

using namespace unittest;

namespace
{

using UnitInfoTest = UnitEnvTest;

TEST_F(UnitInfoTest, SummariesFollowTemplates)
{
    mlUnitInfo* table = mlUnitInfo::shared();
    struct Case
    {
        const char* name;
        int layer, type;
        float radius, damage, health, armor, velocity;
    };
    // The tower row differs from the creeps in type and has a radius and a damage; the creeps have
    // a velocity, and the tank armour as well. A field read into the wrong place would therefore
    // show up in at least one row.
    const Case cases[] = {
        {"soldier", 1, 0, 0, 0, 100, 0, 40},
        {"tank", 1, 0, 0, 0, 400, 5, 25},
        {"tesla1", 1, 1, 120, 12, 100, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(table->isUnitExist(c.name));
        const mlUnitInfo::Info& info = table->info(c.name);
        EXPECT_EQ(info.layer, c.layer);
        EXPECT_EQ(info.type, c.type);
        EXPECT_FLOAT_EQ(info.radius, c.radius);
        EXPECT_FLOAT_EQ(info.damage, c.damage);
        EXPECT_FLOAT_EQ(info.health, c.health);
        EXPECT_FLOAT_EQ(info.armor, c.armor);
        EXPECT_FLOAT_EQ(info.velocity, c.velocity);
    }
}

TEST_F(UnitInfoTest, OwnValuesWinOverTheTemplateAndDefaultsApply)
{
    writeContent("ini/units/base_air.xml", "<unit unitlayer=\"sky\" health=\"50\" velocity=\"60\"/>");
    // The file of its own names a template and a health. The health of 70 wins over the template's
    // 50, while the sky layer and the velocity of 60 are inherited.
    writeContent("ini/units/bat.xml", "<unit template=\"ini/units/base_air.xml\" health=\"70\"/>");
    const mlUnitInfo::Info& bat = mlUnitInfo::shared()->info("bat");
    EXPECT_EQ(bat.layer, 2);
    EXPECT_FLOAT_EQ(bat.health, 70.f);
    EXPECT_FLOAT_EQ(bat.velocity, 60.f);
    // No "unittype" anywhere: none.
    EXPECT_EQ(bat.type, 8);

    // The unit itself lives on every layer with an empty "unitlayer"; the table reports earth.
    writeContent("ini/units/ghost.xml", "<unit name=\"ghost\" unitlayer=\"\" unittype=\"other\"/>");
    EXPECT_EQ(mlUnitInfo::shared()->info("ghost").layer, 1);
    EXPECT_EQ(mlUnitInfo::shared()->info("ghost").type, 7);
    // Built from the very same file, so the different layer comes from how the unit reads it and
    // not from the data.
    auto ghost = makeUnit("ghost.xml");
    EXPECT_EQ(ghost->getUnitLayer(), 7);
}

TEST_F(UnitInfoTest, MissingFileGivesTheZeroRecordAndIsNotCached)
{
    mlUnitInfo* table = mlUnitInfo::shared();
    EXPECT_FALSE(table->isUnitExist("dragon"));
    // A missing file gives type 0, while a readable file without a type gives 8. A zero record
    // therefore looks like a real type, and isUnitExist is what tells the two apart.
    const mlUnitInfo::Info& none = table->info("dragon");
    EXPECT_EQ(none.layer, 0);
    EXPECT_EQ(none.type, 0);
    EXPECT_FLOAT_EQ(none.health, 0.f);
    // Once the file is there it is read.
    writeContent("ini/units/dragon.xml", "<unit health=\"900\"/>");
    EXPECT_TRUE(table->isUnitExist("dragon"));
    EXPECT_FLOAT_EQ(table->info("dragon").health, 900.f);
}

TEST_F(UnitInfoTest, EachFileIsReadOnce)
{
    writeContent("ini/units/rock.xml", "<unit health=\"10\"/>");
    EXPECT_FLOAT_EQ(mlUnitInfo::shared()->info("rock").health, 10.f);
    // The changed file is not noticed: a record stays until clear(), which the fixture calls
    // before and after each test.
    writeContent("ini/units/rock.xml", "<unit health=\"20\"/>");
    EXPECT_FLOAT_EQ(mlUnitInfo::shared()->info("rock").health, 10.f);
}

TEST_F(UnitInfoTest, TemplateCycleEnds)
{
    writeContent("ini/units/loop_a.xml", "<unit template=\"ini/units/loop_b.xml\" health=\"5\"/>");
    writeContent("ini/units/loop_b.xml",
                 "<unit template=\"ini/units/loop_a.xml\" velocity=\"7\" radius=\"3\"/>");
    // Reading loop_a takes its own health, then velocity and radius from loop_b, whose template is
    // loop_a again. The chain ends there with a log message, and what was gathered so far is kept.
    eng::LogCapture log;
    const mlUnitInfo::Info& info = mlUnitInfo::shared()->info("loop_a");
    EXPECT_FLOAT_EQ(info.health, 5.f);
    EXPECT_FLOAT_EQ(info.velocity, 7.f);
    EXPECT_FLOAT_EQ(info.radius, 3.f);
    EXPECT_TRUE(log.contains("loop_a.xml"));
}

} // namespace
