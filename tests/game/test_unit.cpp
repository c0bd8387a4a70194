// The unit model: definition loading and its defaults, hits with armour and damage rates, effects on the
// unit (slows, damage over time), health, health states, facing and the shot with a borrowed record.

#include "test_unit_support.h"

#include "TowerDefenseBase/game/unit/Bullet.h"

#include "TowerDefenseBase/game/unit/UnitSkill.h"
#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace unittest;

namespace
{

// Remembers every damage amount the unit reports to its skills.
class DamageSkill : public UnitSkill
{
public:
    // Empty because the recorder has no work per frame, so stepping the unit leaves the recorded
    // amounts alone.
    void update(float dt, Unit* unit) override {}
    // Zero amounts are stored too, which lets a test tell "told of a hit that did nothing" from
    // "not told at all".
    void onDamage(float amount) override { amounts.push_back(amount); }
    std::vector<float> amounts;
};

// Reports "shield" or "rage" as a counter skill does.
class RateSkill : public UnitSkill, public UnitSkillRateSource
{
public:
    // The type text doubles as the suffix of the unit's events: a skill of type "shield" gives
    // skill_activated_shield and skill_deactivated_shield. The value is handed out unchanged as
    // the damage rate.
    RateSkill(std::string type, float value) : _type(std::move(type)), _value(value) {}
    void update(float dt, Unit* unit) override {}
    float getValue() const override { return _value; }
    const std::string& getType() const override { return _type; }

private:
    std::string _type;
    float _value;
};

// Fixture for tests that need a board which writes down hits and kills. It supplies two small
// definitions: "blank" names nothing but itself, so all its other values are defaults, and "dummy"
// has 100 health and velocity 40, so that damage and slow factors can be read straight from the
// results.
class UnitTest : public UnitEnvTest
{
protected:
    // The base environment comes up first and goes down last, so the board and the written
    // definitions live entirely inside it.
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        board = make_intrusive<RecordingBoard>();
        writeContent("ini/units/blank.xml", "<unit name=\"blank\"/>");
        writeContent("ini/units/dummy.xml", "<unit name=\"dummy\" health=\"100\" velocity=\"40\"/>");
    }

    // An attacker whose effect record is set up by the caller.
    IntrusivePtr<ProbeUnit> attacker(float damage)
    {
        // The blank definition leaves damage at 0 and the rates and resistances neutral, so
        // whatever the caller puts into the effect record is all that a hit carries. Damage is
        // written straight into the record, past the definition loader.
        auto unit = makeUnit("blank.xml", board.ptr());
        unit->getEffect().damage = damage;
        return unit;
    }

    // The fixture's reference to the board is dropped before the base environment is taken down,
    // the reverse of the order in SetUp.
    void TearDown() override
    {
        board.reset(nullptr);
        UnitEnvTest::TearDown();
    }

    // Units are given the raw pointer, so this reference keeps the board alive while the test body
    // runs. Tests that need real spawning hide it with a local GameBoard of the same name.
    IntrusivePtr<RecordingBoard> board;
};

TEST(UnitVocabulary, TypeAndLayerTexts)
{
    const std::pair<const char*, UnitType> types[] = {
        {"creep", UnitType::creep}, {"tower", UnitType::tower},     {"desant", UnitType::desant},
        {"hero", UnitType::hero},   {"airbomb", UnitType::airbomb}, {"unstoppable", UnitType::unstoppable},
        {"skill", UnitType::skill}, {"other", UnitType::other},     {"none", UnitType::none},
    };
    // Each pair is checked in both directions, so a type whose text is changed on one side alone
    // fails here.
    for (const auto& [text, type] : types)
    {
        EXPECT_EQ(strToUnitType(text), type) << text;
        EXPECT_EQ(unitTypeToStr(type), text);
    }
    // Matching is case sensitive, and text that is not recognised, the empty string included,
    // becomes none instead of the creep type that a definition without the key gets.
    EXPECT_EQ(strToUnitType("Creep"), UnitType::none);
    EXPECT_EQ(strToUnitType(""), UnitType::none);

    // Layers are bits, so "any" is 1 + 2 + 4 = 7. Unknown or empty text falls back to earth, 1,
    // unlike unit types, where it gives none.
    const std::pair<const char*, int> layers[] = {
        {"earth", 1}, {"sky", 2}, {"sea", 4}, {"any", 7}, {"water", 1}, {"", 1},
    };
    for (const auto& [text, layer] : layers)
        EXPECT_EQ(strToUnitLayer(text), layer) << text;
}

TEST_F(UnitTest, CreepDefinitionWithTemplate)
{
    // Stores level 2 under the name "soldier". The unit finds it by its own name, which is why
    // getMaxLevelForLevel gives 2 further down, while the tank, with nothing stored, gives 0.
    UserData::shared()->tower_upgradeLevel("soldier", 2);
    auto soldier = makeUnit("soldier.xml");
    EXPECT_EQ(soldier->getName(), "soldier");
    EXPECT_EQ(soldier->getType(), UnitType::creep);
    EXPECT_EQ(soldier->getUnitLayer(), kUnitLayerEarth);
    EXPECT_EQ(soldier->getAllowTargets(), kUnitLayerEarth);
    EXPECT_EQ(soldier->getMaxTargets(), 1);
    EXPECT_FLOAT_EQ(soldier->getHealth(), 100.f);
    EXPECT_FLOAT_EQ(soldier->getDefaultHealth(), 100.f);
    EXPECT_FLOAT_EQ(soldier->getCurrentHealth(), 100.f);
    EXPECT_FLOAT_EQ(soldier->getMover().getVelocity(), 40.f);
    EXPECT_FLOAT_EQ(soldier->getMover().getDefaultVelocity(), 40.f);
    EXPECT_EQ(soldier->getMover().getAllowAngles(), (std::vector<unsigned>{0, 90, 180, 270}));
    // With four directions 90 degrees apart, half the gap is 45, so 46 lets neighbouring windows
    // just overlap and leaves no angle without a direction.
    EXPECT_EQ(soldier->getMover().getAngleThresold(), 46u);
    EXPECT_EQ(soldier->getLifeCost(), 1);
    EXPECT_EQ(soldier->getHealthStates(), (std::vector<float>{66.f, 33.f}));
    EXPECT_FALSE(soldier->getTurnOnAttack());
    EXPECT_FLOAT_EQ(soldier->getDeathDuration(), 0.5f);
    EXPECT_EQ(soldier->current_state_tag(), MachineUnit::state_sleep);
    EXPECT_EQ(soldier->getMaxLevelForLevel(), 2u);

    const Unit::Extra& extra = soldier->extra();
    EXPECT_EQ(extra.getPositionFire(), eng::Vec2(0, 22));
    EXPECT_FLOAT_EQ(extra.getScaleFire(), 1.f);
    EXPECT_EQ(extra.getPositionElectro(), eng::Vec2(0, 20));
    EXPECT_EQ(extra.getSizeElectro(), "small");
    EXPECT_FLOAT_EQ(extra.getScaleElectro(), 1.f);
    EXPECT_FLOAT_EQ(extra.getScaleFreezing(), 0.5f);
    EXPECT_EQ(soldier->getParamCollection().get("head"), "0x34");
    ASSERT_NE(soldier->getChildByName("skin"), nullptr);

    // The bar is made along with the unit and attached as its child, but it stays hidden while
    // health is full.
    IndicatorNode* bar = soldier->getHealthIndicator();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getName(), "health_indicator");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->getParent(), soldier.ptr());

    auto tank = makeUnit("tank.xml");
    EXPECT_FLOAT_EQ(tank->getEffect().armor, 5.f);
    EXPECT_FLOAT_EQ(tank->getEffect().fireResist, 2.f);
    EXPECT_FLOAT_EQ(tank->getEffect().electroResist, 2.f);
    EXPECT_FLOAT_EQ(tank->getEffect().iceResist, 1.f);
    EXPECT_EQ(tank->getLifeCost(), 2);
    // A laboratory level that was never written is 0.
    EXPECT_EQ(tank->getMaxLevelForLevel(), 0u);
}

TEST_F(UnitTest, MissingAttributesKeepTheirDefaults)
{
    auto unit = makeUnit("blank.xml");
    EXPECT_FLOAT_EQ(unit->getRadius(), 0.f);
    // Health defaults to 1 rather than 0, and current health follows it, so a unit without the key
    // does not start out dead.
    EXPECT_FLOAT_EQ(unit->getHealth(), 1.f);
    EXPECT_FLOAT_EQ(unit->getCurrentHealth(), 1.f);
    EXPECT_FLOAT_EQ(unit->getRate(), 1.f);
    EXPECT_EQ(unit->getMaxTargets(), 1);
    EXPECT_EQ(unit->getAllowTargets(), kUnitLayerAny);
    EXPECT_EQ(unit->getUnitLayer(), kUnitLayerEarth);
    EXPECT_EQ(unit->getType(), UnitType::creep);
    EXPECT_EQ(unit->getExtraTargetType(), UnitType::none);
    EXPECT_TRUE(unit->getTurnOnAttack());
    EXPECT_EQ(unit->getLevel(), 1u);
    EXPECT_EQ(unit->getMaxLevel(), 1u);
    EXPECT_EQ(unit->getCost(), 0u);
    // -1 means that no facing has been chosen yet. It differs from all real angles, so the first
    // facing counts as a change even when it is 0.
    EXPECT_EQ(unit->getDirection(), -1);
    EXPECT_TRUE(unit->getIsComputeDamage());
    EXPECT_TRUE(unit->getIsShowHealthIndicator());
    EXPECT_FALSE(unit->getDamageBySector());
    EXPECT_TRUE(unit->getBullet().empty());
    EXPECT_FLOAT_EQ(unit->getDamageTakenRate(), 1.f);
    EXPECT_FLOAT_EQ(unit->getDamageDealtRate(), 1.f);
    // The record belongs to its unit from the start. Amounts begin at 0 and factors at 1, so an
    // untouched record neither hurts, slows nor resists.
    const mlEffect& e = unit->getEffect();
    EXPECT_EQ(e.getOwner(), unit.ptr());
    EXPECT_FLOAT_EQ(e.damage, 0.f);
    EXPECT_FLOAT_EQ(e.velocityRate, 1.f);
    // Without an "effects" element the slow time keeps its construction value.
    EXPECT_FLOAT_EQ(e.velocityTime, 1.f);
    EXPECT_FLOAT_EQ(e.fireResist, 1.f);
    EXPECT_FLOAT_EQ(e.negative.velocityMoveRate, 1.f);

    // The root gives damage 10 and slow time 4, so the zeros checked below can come from nothing
    // but the empty effects element, which is applied after the root keys. The slow time ends at 0
    // here, not at its construction value of 1.
    writeContent("ini/units/fx.xml", "<unit name=\"fx\" damage=\"10\" velocityTime=\"4\"><effects/></unit>");
    auto fx = makeUnit("fx.xml");
    // An "effects" element assigns every field, also those root keys gave before.
    EXPECT_FLOAT_EQ(fx->getEffect().damage, 0.f);
    EXPECT_FLOAT_EQ(fx->getEffect().velocityTime, 0.f);
}

TEST_F(UnitTest, RootKeys)
{
    // One definition that uses many root keys at once. Some values are odd on purpose: an empty
    // layer, an unknown type, a repeated bullet angle and health states in rising order.
    writeContent(
        "ini/units/keys.xml",
        "<unit name=\"keys\" unitlayer=\"\" allowtargets=\"sky,sea\" unittype=\"bogus\" "
        "bullet_params=\"0,10,5x6|90,20,1x2|0,30,7x8\" allowmenu=\"no\" extraTargetType=\"tower\" "
        "healthstates=\"50,75\" maxlevel=\"3\" lifecost=\"4\" exp=\"2.5\" additionalzorder=\"7\" "
        "damagebysector=\"yes\" sectorangle=\"45\" radius=\"90\" maxtargets=\"2\" turnonattack=\"no\" "
        "bullet=\"ini/units/bullets/gun_bullet.xml\" velocityRate=\"0.4\" velocityTime=\"2\" damage=\"9\" "
        "linetrap=\"ini/units/traps/spike.xml\" linetrap_segment_size=\"40\" "
        "effect_on_shoot=\"type:fire\" health=\"80\"/>");
    auto unit = makeUnit("keys.xml");
    // An empty unitlayer attribute means all layers, although strToUnitLayer gives earth for an
    // empty string and a missing attribute gives earth as well.
    EXPECT_EQ(unit->getUnitLayer(), kUnitLayerAny);
    EXPECT_EQ(unit->getAllowTargets(), kUnitLayerSky | kUnitLayerSea);
    // An unknown type text replaces the default creep with none. It is not treated as a bad value
    // that leaves the default in place.
    EXPECT_EQ(unit->getType(), UnitType::none);
    // Each entry reads angle, rotation, offset, and the angle is the key. Of the three entries two
    // use angle 0, so two remain, and the later one wins: rotation 30 with offset 7x8, not 10 with
    // 5x6.
    ASSERT_EQ(unit->getBulletParams().size(), 2u);
    const Unit::BulletParams& zero = unit->getBulletParams().at(0.f);
    EXPECT_FLOAT_EQ(zero.rotation, 30.f);
    EXPECT_EQ(zero.offset, eng::Vec2(7, 8));
    EXPECT_FLOAT_EQ(unit->getBulletParams().at(90.f).rotation, 20.f);
    // The allowmenu attribute ends up in the parameter collection under another key, "showmenu",
    // so code that reads it must ask for that one.
    EXPECT_EQ(unit->getParamCollection().get("showmenu"), "no");
    EXPECT_EQ(unit->getExtraTargetType(), UnitType::tower);
    // States are kept from high to low whatever order the file uses. The state index counts down
    // through the thresholds and relies on this order.
    EXPECT_EQ(unit->getHealthStates(), (std::vector<float>{75.f, 50.f}));
    EXPECT_EQ(unit->getMaxLevel(), 3u);
    EXPECT_EQ(unit->getLifeCost(), 4);
    EXPECT_FLOAT_EQ(unit->getExp(), 2.5f);
    EXPECT_EQ(unit->getAdditionalZOrder(), 7);
    EXPECT_TRUE(unit->getDamageBySector());
    EXPECT_FLOAT_EQ(unit->getDamageBySectorAngle(), 45.f);
    EXPECT_FLOAT_EQ(unit->getRadius(), 90.f);
    EXPECT_EQ(unit->getMaxTargets(), 2);
    EXPECT_FALSE(unit->getTurnOnAttack());
    EXPECT_EQ(unit->getBullet(), "ini/units/bullets/gun_bullet.xml");
    EXPECT_EQ(unit->getLineTrap(), "ini/units/traps/spike.xml");
    EXPECT_FLOAT_EQ(unit->getLineTrapSegmentSize(), 40.f);
    EXPECT_FLOAT_EQ(unit->getEffect().velocityRate, 0.4f);
    EXPECT_FLOAT_EQ(unit->getEffect().velocityTime, 2.f);
    EXPECT_FLOAT_EQ(unit->getEffect().damage, 9.f);
    EXPECT_EQ(unit->getEffectOnShoot(), "type:fire");
    // Setting health also fills current health, so the unit starts at 80 and not at the default of
    // 1.
    EXPECT_FLOAT_EQ(unit->getCurrentHealth(), 80.f);
    // The generic node loader's keys stay its own.
    EXPECT_FALSE(unit->setProperty("no_such_key", "1"));
}

TEST_F(UnitTest, BadValuesAreLoggedAndKeepTheDefault)
{
    // Good and bad values are mixed inside the same element, and even inside the same list, to
    // show that a refused value costs just itself.
    writeContent("ini/units/bad.xml",
                 "<unit name=\"bad\" health=\"lots\" radius=\"12\" maxtargets=\"-2\" "
                 "healthstates=\"50,x\" bullet_params=\"0,ten,1x1|90,5,2x2\">"
                 "<effects><positive fireResist=\"0\" damage=\"much\" armor=\"3\"/></effects>"
                 "</unit>");
    // The capture has to exist before the unit is loaded, since the messages are written during
    // loading.
    eng::LogCapture log;
    auto unit = makeUnit("bad.xml");
    EXPECT_FLOAT_EQ(unit->getHealth(), 1.f);
    EXPECT_FLOAT_EQ(unit->getCurrentHealth(), 1.f);
    EXPECT_FLOAT_EQ(unit->getRadius(), 12.f);
    EXPECT_EQ(unit->getMaxTargets(), 1);
    // A list drops its unreadable entry and keeps the rest: "50,x" leaves 50, and in bullet_params
    // the entry for angle 90 survives the broken one for angle 0.
    EXPECT_EQ(unit->getHealthStates(), (std::vector<float>{50.f}));
    EXPECT_EQ(unit->getBulletParams().size(), 1u);
    // A resistance of 0 is a readable number but is refused all the same. Burn rates are divided
    // by the resistance, so it must not be 0, and the neutral 1 stays.
    EXPECT_FLOAT_EQ(unit->getEffect().fireResist, 1.f);
    EXPECT_FLOAT_EQ(unit->getEffect().damage, 0.f);
    EXPECT_FLOAT_EQ(unit->getEffect().armor, 3.f);

    // File, key and value must all stand in one log line. Searching the whole log for them
    // separately would let a message about one key pass for another.
    const auto named = [&log](const std::string& key, const std::string& value)
    {
        for (const std::string& line : log.lines())
            if (line.find("ini/units/bad.xml") != std::string::npos &&
                line.find("[" + key + "]") != std::string::npos &&
                line.find("[" + value + "]") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(named("health", "lots"));
    EXPECT_TRUE(named("maxtargets", "-2"));
    EXPECT_TRUE(named("healthstates", "x"));
    EXPECT_TRUE(named("bullet_params", "0,ten,1x1"));
    EXPECT_TRUE(named("fireResist", "0"));
    EXPECT_TRUE(named("damage", "much"));
}

TEST_F(UnitTest, AMissingOrBrokenDefinitionIsRefusedWithItsFile)
{
    eng::LogCapture log;
    writeContent("ini/units/broken.xml", "<unit name=\"broken\" health=\"5\">\n<effects>\n");
    auto unit = make_intrusive<ProbeUnit>();
    // init is called directly because its result is what matters here: a definition that cannot be
    // read makes it return false, without a fatal stop.
    EXPECT_FALSE(unit->init(nullptr, "ini/units", "nosuch.xml"));
    EXPECT_FALSE(make_intrusive<ProbeUnit>()->init(nullptr, "ini/units", "broken.xml"));
    EXPECT_TRUE(log.contains("ini/units/broken.xml:2:10: error: not XML"));
    // A missing file leaves two lines, one from the file lookup and one from the unit, and both
    // carry the full path so that the culprit can be found.
    EXPECT_TRUE(log.contains("ini/units/nosuch.xml: error: file not found"));
    EXPECT_TRUE(log.contains("ini/units/nosuch.xml: error: Unit: cannot read the definition"));
}

TEST_F(UnitTest, HealthMustBeAboveZero)
{
    // Covers a negative whole number, exactly zero and a negative fraction, so the limit is
    // strict: 0 itself is refused.
    for (const char* text : {"-5", "0", "-0.5"})
    {
        SCOPED_TRACE(text);
        // A fresh capture for each value keeps a message from an earlier round from satisfying the
        // check.
        eng::LogCapture log;
        auto unit = makeUnit("blank.xml");
        ASSERT_TRUE(unit);
        // A valid 40 goes in first. Still reading 40 afterwards shows that a refused value keeps
        // the last good one and does not fall back to the default of 1.
        unit->setProperty("health", "40");
        unit->setProperty("health", text);
        EXPECT_FLOAT_EQ(unit->getHealth(), 40.f);
        EXPECT_TRUE(log.contains(std::string("health [") + text + "] must be above 0"));
    }
}

TEST_F(UnitTest, IdsCountUpProgramWide)
{
    auto a = makeUnit("blank.xml");
    auto b = makeUnit("blank.xml");
    // The counter is shared by all units of the process, so the actual numbers depend on what ran
    // before. The test therefore compares the two ids with each other and assumes no fixed start.
    EXPECT_GT(a->getId(), 0);
    EXPECT_EQ(b->getId(), a->getId() + 1);
    EXPECT_EQ(Unit::lastId(), b->getId());
}

// ---- Hits

struct HitCase
{
    // The expected amount is max(0, damage - armour) * multiplier * takenRate * dealtRate. Armour
    // comes off before any factor is applied.
    float damage, armor, multiplier, takenRate, dealtRate, expected;
};

TEST_F(UnitTest, HitAmountWithArmourAndRates)
{
    // The cases with armour 2 pin down that order. With dealt rate 2 the result is (10 - 2) * 2 =
    // 16, whereas doubling first would give 10 * 2 - 2 = 18. Two cases end at 0: damage below the
    // armour and damage equal to it.
    const HitCase cases[] = {
        {10, 0, 1, 1, 1, 10},   {10, 4, 1, 1, 1, 6},  {3, 5, 1, 1, 1, 0},      {10, 0, 0.5f, 1, 1, 5},
        {10, 2, 1, 0.5f, 1, 4}, {10, 2, 1, 1, 2, 16}, {10, 2, 2, 0.5f, 2, 16}, {5, 5, 1, 1, 1, 0},
    };
    for (const HitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "damage " << c.damage << " armour " << c.armor << " x" << c.multiplier << " taken "
                     << c.takenRate << " dealt " << c.dealtRate);
        // The board is shared by all the cases, so its hit list is emptied before each one. Kills
        // are not cleared because no case may cause one: the largest hit is 16 out of 100.
        board->hits.clear();
        auto shooter = attacker(c.damage);
        shooter->setDamageDealtRate(c.dealtRate);
        auto victim = makeUnit("dummy.xml", board.ptr());
        victim->getEffect().armor = c.armor;
        victim->setDamageTakenRate(c.takenRate);

        victim->applyDamage(shooter.ptr(), c.multiplier);
        EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 100.f - c.expected);
        // The attacker is remembered even when armour swallows the whole hit.
        EXPECT_EQ(victim->getCurrentDamager(), shooter.ptr());
        // A hit that comes to 0 is reported neither to the board nor to the unit's own damage
        // record, so listeners there can count on an amount above 0.
        if (c.expected != 0.f)
        {
            ASSERT_EQ(board->hits.size(), 1u);
            EXPECT_EQ(board->hits[0].damager, shooter.ptr());
            EXPECT_EQ(board->hits[0].victim, victim.ptr());
            EXPECT_FLOAT_EQ(board->hits[0].amount, c.expected);
            EXPECT_EQ(victim->damages, std::vector<float>{c.expected});
        }
        else
        {
            EXPECT_TRUE(board->hits.empty());
            EXPECT_TRUE(victim->damages.empty());
        }
        EXPECT_TRUE(board->kills.empty());
    }
}

TEST_F(UnitTest, HitBelowArmourStillCarriesEffectsAndTellsSkills)
{
    // Damage 3 against armour 5 leaves nothing, so whatever changes on the victim below comes from
    // the effects that travel with the hit.
    auto shooter = attacker(3);
    shooter->getEffect().velocityRate = 0.5f;
    shooter->getEffect().velocityTime = 2.f;
    shooter->getEffect().iceRate = 4.f;
    shooter->getEffect().iceTime = 1.f;
    auto victim = makeUnit("dummy.xml", board.ptr());
    victim->getEffect().armor = 5;
    auto skill = make_intrusive<DamageSkill>();
    victim->getSkills().push_back(skill);

    victim->applyDamage(shooter.ptr());
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 100.f);
    EXPECT_TRUE(board->hits.empty());
    // Skills are told of the hit with amount 0, while the board above hears nothing. A skill that
    // counts hits must look at the amount if empty ones should not count.
    EXPECT_EQ(skill->amounts, std::vector<float>{0.f});
    EXPECT_FLOAT_EQ(victim->getEffect().negative.velocityMoveRate, 0.5f);
    EXPECT_FLOAT_EQ(victim->getEffect().negative.velocityMoveTimeLeft, 2.f);
    EXPECT_FLOAT_EQ(victim->getEffect().negative.ice.rate, 4.f);
    // The victim's ice resistance is the neutral 1, so the rate stays 4 and the total is 4 per
    // second for 1 second.
    EXPECT_FLOAT_EQ(victim->getEffect().negative.iceTotal, 4.f);
}

TEST_F(UnitTest, KillIsReportedOnEveryHitAtOrBelowZero)
{
    auto shooter = attacker(10);
    auto victim = makeUnit("dummy.xml", board.ptr());
    // Health runs 15, 5, -5, -15. The first hit leaves the unit alive, the second kills it, and
    // the third is reported as a kill again.
    victim->setCurrentHealth(15);
    victim->applyDamage(shooter.ptr());
    EXPECT_TRUE(board->kills.empty());
    victim->applyDamage(shooter.ptr());
    ASSERT_EQ(board->kills.size(), 1u);
    EXPECT_EQ(board->kills[0].first, shooter.ptr());
    EXPECT_EQ(board->kills[0].second, victim.ptr());
    // Health is not cut off at 0; the overshoot is kept.
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), -5.f);
    victim->applyDamage(shooter.ptr());
    // The unit does not filter repeated kills, so whoever handles the report must cope with
    // getting the same victim twice, for example when paying rewards.
    EXPECT_EQ(board->kills.size(), 2u);
}

TEST_F(UnitTest, NullTargetOrTooManyTargetsIsAProgrammingError)
{
    auto unit = makeUnit("dummy.xml");
    EXPECT_FATAL(unit->applyDamageToTarget(nullptr), "target");
    // The dummy definition sets no maxtargets, so the limit is the default of 1 and a list of two
    // breaks the precondition.
    Unit::Targets two{makeUnit("dummy.xml"), makeUnit("dummy.xml")};
    EXPECT_FATAL(unit->capture_targets(two), "targets.size() <= _maxTargets");
}

// ---- Effects over time

TEST_F(UnitTest, FireDamageOverTimeWithResistance)
{
    // With no direct damage, all health lost in this test comes from the burn.
    auto shooter = attacker(0);
    shooter->getEffect().fireRate = 10.f;
    shooter->getEffect().fireTime = 2.f;
    auto victim = makeUnit("dummy.xml", board.ptr());
    victim->getEffect().fireResist = 2.f;

    victim->applyDamage(shooter.ptr());
    // This is a reference into the live record, so the later checks through it see the values as
    // each update leaves them.
    const mlEffect::Negative& n = victim->getEffect().negative;
    // Resistance divides the rate and leaves the time alone: 10 / 2 = 5 per second for 2 seconds,
    // a total of 10.
    EXPECT_FLOAT_EQ(n.fire.rate, 5.f);
    EXPECT_FLOAT_EQ(n.fire.time, 2.f);
    EXPECT_FLOAT_EQ(n.fireTotal, 10.f);

    victim->update(0.1f);
    EXPECT_NEAR(victim->getCurrentHealth(), 99.5f, 1e-4);
    ASSERT_EQ(victim->damages.size(), 1u);
    EXPECT_NEAR(victim->damages[0], 0.5f, 1e-4);
    // The board hears of hits only, not of damage over time.
    EXPECT_TRUE(board->hits.empty());

    // Together with the first update this makes 19 frames of 0.1 s: 19 * 0.5 = 9.5 health lost and
    // 2 - 1.9 = 0.1 s left.
    step(victim.ptr(), 18, 0.1f);
    EXPECT_NEAR(victim->getCurrentHealth(), 90.5f, 1e-3);
    EXPECT_NEAR(n.fire.time, 0.1f, 1e-4);
    // A frame longer than the time left deals only what remains of it (0.03 s of 0.07 s).
    victim->update(0.07f);
    // The frame's time is taken off first, 0.1 - 0.07 = 0.03, and the damage is the rate times the
    // smaller of frame and rest: 5 * 0.03 = 0.15, from 90.5 down to 90.35.
    EXPECT_NEAR(victim->getCurrentHealth(), 90.35f, 1e-3);
    // The total does not count down as the burn goes on. It keeps the full 10 until the time runs
    // out.
    EXPECT_FLOAT_EQ(n.fireTotal, 10.f);
    // The time is over: the total is forgotten and nothing more burns.
    victim->update(0.1f);
    EXPECT_FLOAT_EQ(n.fire.time, 0.f);
    EXPECT_FLOAT_EQ(n.fireTotal, 0.f);
    // Counted after the burn has ended. An equal count later shows that a finished effect does not
    // even report a damage of 0.
    const size_t ticks = victim->damages.size();
    victim->update(0.1f);
    EXPECT_NEAR(victim->getCurrentHealth(), 90.35f, 1e-3);
    EXPECT_EQ(victim->damages.size(), ticks);
}

TEST_F(UnitTest, SameKindEffectsTakeTheLongestTimeAndStrongestRate)
{
    // One attacker has the longer time and the other the stronger rate, so taking either effect
    // whole would fail the checks below.
    auto weak = attacker(0);
    weak->getEffect().electroRate = 2.f;
    weak->getEffect().electroTime = 4.f;
    auto strong = attacker(0);
    strong->getEffect().electroRate = 6.f;
    strong->getEffect().electroTime = 1.f;
    auto victim = makeUnit("dummy.xml", board.ptr());

    victim->applyDamage(weak.ptr());
    victim->applyDamage(strong.ptr());
    const mlEffect::Negative& n = victim->getEffect().negative;
    EXPECT_FLOAT_EQ(n.electro.rate, 6.f);
    EXPECT_FLOAT_EQ(n.electro.time, 4.f);
    // The total adds up what each effect would deal alone, 2 * 4 + 6 * 1 = 14. It is not the
    // merged rate times the merged time, which would be 6 * 4 = 24.
    EXPECT_FLOAT_EQ(n.electroTotal, 14.f);
    // 6 per second for the longer of the two times (each frame burns what is left after it).
    step(victim.ptr(), 250);
    // Because time is taken off before the damage is worked out, the last frame deals nothing, and
    // a full burn comes out one frame short of rate times time.
    EXPECT_NEAR(victim->getCurrentHealth(), 100.f - 6.f * (4.f - kFrame), 1e-2);
}

TEST_F(UnitTest, TwoSlowsAndTheRememberedFactor)
{
    // The strong slow is the shorter one, 3 s against 5 s, so that the merged result, factor 0.5
    // for 5 s, matches neither of the two.
    auto strong = attacker(0);
    strong->getEffect().velocityRate = 0.5f;
    strong->getEffect().velocityTime = 3.f;
    auto weak = attacker(0);
    weak->getEffect().velocityRate = 0.8f;
    weak->getEffect().velocityTime = 5.f;
    auto victim = makeUnit("dummy.xml", board.ptr());
    Mover& mover = victim->getMover();

    victim->applyDamage(strong.ptr());
    victim->applyDamage(weak.ptr());
    victim->update(kFrame);
    // Velocity is the default times the factor: 40 * 0.5 = 20. The slow reaches the mover in
    // update, so one frame has to pass after the hits.
    EXPECT_FLOAT_EQ(mover.getVelocity(), 20.f);
    // The lower factor holds for the longer time.
    step(victim.ptr(), 4 * 60);
    // These frames outlast the strong slow's own 3 s but not the 5 s of the weak one, and the 70
    // that follow go past the end of both.
    EXPECT_FLOAT_EQ(mover.getVelocity(), 20.f);
    step(victim.ptr(), 70);
    EXPECT_FLOAT_EQ(mover.getVelocity(), 40.f);

    // A new weaker slow slows by the strongest factor ever received.
    auto faint = attacker(0);
    faint->getEffect().velocityRate = 0.9f;
    faint->getEffect().velocityTime = 1.f;
    victim->applyDamage(faint.ptr());
    victim->update(kFrame);
    // On its own the new slow would give 40 * 0.9 = 36. The end of a slow restores the velocity
    // but leaves the stored factor at 0.5, and a later slow can lower that factor but not raise
    // it.
    EXPECT_FLOAT_EQ(mover.getVelocity(), 20.f);
    step(victim.ptr(), 61);
    EXPECT_FLOAT_EQ(mover.getVelocity(), 40.f);
}

TEST_F(UnitTest, ShieldHalvesAllDamageRageDoublesOnlyHits)
{
    auto victim = makeUnit("dummy.xml", board.ptr());
    auto shield = make_intrusive<RateSkill>("shield", 0.5f);
    // Events have to be traced before the skill is switched on, or the activation would be missed.
    victim->trace({"skill_activated_shield", "skill_deactivated_shield"});
    victim->skillActivated(shield.ptr());
    EXPECT_FLOAT_EQ(victim->getDamageTakenRate(), 0.5f);

    auto burner = attacker(10);
    burner->getEffect().fireRate = 10.f;
    burner->getEffect().fireTime = 1.f;
    victim->applyDamage(burner.ptr());
    // The direct hit is 10 * 0.5 = 5.
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 95.f);
    step(victim.ptr(), 70);
    // The shield also halves the burn while it runs, 5 per second instead of 10, for 1 s less the
    // one frame that deals nothing. It is switched off after the burn is over, so the whole burn
    // is covered.
    EXPECT_NEAR(victim->getCurrentHealth(), 95.f - 0.5f * 10.f * (1.f - kFrame), 1e-2);
    victim->skillDeactivated(shield.ptr());
    EXPECT_FLOAT_EQ(victim->getDamageTakenRate(), 1.f);
    EXPECT_EQ(victim->events,
              (std::vector<std::string>{"skill_activated_shield", "skill_deactivated_shield"}));

    auto rage = make_intrusive<RateSkill>("rage", 2.f);
    burner->skillActivated(rage.ptr());
    EXPECT_FLOAT_EQ(burner->getDamageDealtRate(), 2.f);
    auto second = makeUnit("dummy.xml", board.ptr());
    // The hit is 10 * 2 = 20, but the burn it carries stays at 10 per second. The dealt rate
    // scales the direct amount and is not written into the effects.
    second->applyDamage(burner.ptr());
    EXPECT_FLOAT_EQ(second->getCurrentHealth(), 80.f);
    step(second.ptr(), 70);
    EXPECT_NEAR(second->getCurrentHealth(), 80.f - 10.f * (1.f - kFrame), 1e-2);
    burner->skillDeactivated(rage.ptr());
    EXPECT_FLOAT_EQ(burner->getDamageDealtRate(), 1.f);

    // A skill that is no counter changes nothing.
    auto other = make_intrusive<DamageSkill>();
    // DamageSkill is not a UnitSkillRateSource, so there is no rate to take from it, and the 1
    // restored when the shield ended stays.
    victim->skillActivated(other.ptr());
    EXPECT_FLOAT_EQ(victim->getDamageTakenRate(), 1.f);
}

TEST_F(UnitTest, NoComputeDamageFreezesEffects)
{
    auto burner = attacker(0);
    burner->getEffect().fireRate = 10.f;
    burner->getEffect().fireTime = 1.f;
    auto victim = makeUnit("dummy.xml", board.ptr());
    victim->applyDamage(burner.ptr());
    // Switched off after the burn has been received. The effect stays on the unit, but its time
    // does not run down either, so it is paused and not cancelled.
    victim->setIsComputeDamage(false);
    step(victim.ptr(), 30);
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 100.f);
    EXPECT_FLOAT_EQ(victim->getEffect().negative.fire.time, 1.f);
}

// ---- Health

TEST_F(UnitTest, HealthBarAndObservers)
{
    auto unit = makeUnit("dummy.xml");
    std::vector<std::pair<float, float>> seen;
    unit->observerHealth().add(1, [&seen](float current, float full) { seen.emplace_back(current, full); });
    IndicatorNode* bar = unit->getHealthIndicator();

    // The bar shows just between the two ends: it is visible at 50 of 100, and hidden when full
    // and when health is below zero.
    unit->setCurrentHealth(50);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FLOAT_EQ(bar->getProgress(), 0.5f);
    unit->setCurrentHealth(100);
    EXPECT_FALSE(bar->isVisible());
    unit->setCurrentHealth(-5);
    EXPECT_FALSE(bar->isVisible());
    // Progress is held at 0 while the health itself stays at -5, so observers get the raw value
    // and have to limit it themselves if they draw it.
    EXPECT_FLOAT_EQ(bar->getProgress(), 0.f);
    EXPECT_FLOAT_EQ(unit->getCurrentHealth(), -5.f);
    EXPECT_EQ(seen, (std::vector<std::pair<float, float>>{{50, 100}, {100, 100}, {-5, 100}}));

    // The rate multiplies the definition's 100 to a full health of 200 and also refills the unit,
    // here from -5 to 200. Calling it on a damaged unit therefore heals it.
    unit->setRate(2);
    EXPECT_FLOAT_EQ(unit->getHealth(), 200.f);
    EXPECT_FLOAT_EQ(unit->getCurrentHealth(), 200.f);
    EXPECT_EQ(seen.back(), std::make_pair(200.f, 200.f));
    unit->setCurrentHealth(150);
    EXPECT_TRUE(bar->isVisible());
    // The bar measures against the scaled health: 150 / 200 = 0.75.
    EXPECT_FLOAT_EQ(bar->getProgress(), 0.75f);
}

TEST_F(UnitTest, HealthStatesRunOnCrossing)
{
    writeContent("ini/units/boss.xml", "<unit name=\"boss\" health=\"100\" healthstates=\"75,50,25\"/>");
    auto boss = makeUnit("boss.xml");
    boss->trace({"state0", "state1", "state2", "state3"});
    // The state is the number of thresholds that health has dropped below: 60 is under 75 alone,
    // so state1, while 20 is under all three, so state3. A jump runs the event of the state it
    // lands in and skips those between, and healing goes back up the same way.
    const std::pair<float, const char*> steps[] = {
        {60, "state1"}, {20, "state3"}, {60, "state1"}, {100, "state0"}};
    for (const auto& [health, event] : steps)
    {
        boss->events.clear();
        boss->setCurrentHealth(health);
        EXPECT_EQ(boss->events, std::vector<std::string>{event}) << health;
    }
    boss->events.clear();
    // From 100 to 90 no threshold is crossed, so the state stays 0 and no event runs.
    boss->setCurrentHealth(90);
    EXPECT_TRUE(boss->events.empty());

    // The thresholds are written in rising order here. Health 10 is below both, and index 2 shows
    // that sorting keeps the counting right.
    writeContent("ini/units/two.xml", "<unit name=\"two\" health=\"100\" healthstates=\"50,75\"/>");
    auto two = makeUnit("two.xml");
    two->trace({"state0", "state1", "state2"});
    two->setCurrentHealth(10);
    EXPECT_EQ(two->events, std::vector<std::string>{"state2"});
    EXPECT_EQ(two->getHealthStateIndex(), 2);
}

// ---- Facing, drawing order and routes

TEST_F(UnitTest, FacingEventsAndDrawingOrder)
{
    auto soldier = makeUnit("soldier.xml");
    soldier->trace({"on_rotate0", "on_rotate90", "on_rotate180", "on_rotate270"});
    soldier->getMover().setLocation(eng::Vec2(100, 0));
    // The unit had no facing before, so turning to 0 is reported as a change.
    EXPECT_EQ(soldier->events, std::vector<std::string>{"on_rotate0"});
    soldier->events.clear();
    // Up the screen: -90 degrees clockwise from the x axis, the 270 window.
    soldier->getMover().setRoute({eng::Vec2(100, 100), eng::Vec2(100, 300)});
    // Setting a route puts the unit on its first point and turns it towards the second at once,
    // before any update.
    EXPECT_EQ(soldier->getDirection(), 270);
    EXPECT_EQ(soldier->events, std::vector<std::string>{"on_rotate270"});
    EXPECT_EQ(soldier->getPosition(), eng::Vec2(100, 100));
    // On the ground the drawing order is minus y, so a unit lower on the screen is drawn over one
    // further up.
    EXPECT_EQ(soldier->getLocalZOrder(), -100);
    EXPECT_FLOAT_EQ(soldier->getChildByName("skin")->getRotation(), 270.f);

    // A creep standing still does not turn.
    soldier->getMover().setVelocity(0);
    soldier->events.clear();
    // This step goes to the right and would face 0 if the creep were moving. Staying at 270 shows
    // that the change of place alone does not turn it.
    soldier->getMover().setLocation(eng::Vec2(200, 100));
    EXPECT_EQ(soldier->getDirection(), 270);
    EXPECT_TRUE(soldier->events.empty());

    writeContent(
        "ini/units/bird.xml",
        "<unit name=\"bird\" unitlayer=\"sky\" unittype=\"tower\" additionalzorder=\"5\">"
        "<mover><params><allowangles value=\"0,180\"/><thresold value=\"90\"/></params></mover></unit>");
    auto bird = makeUnit("bird.xml");
    bird->trace({"on_rotate0", "on_rotate180"});
    bird->getMover().setLocation(eng::Vec2(-50, 400));
    // By the ground rule y 400 with the extra 5 would give -395. A sky unit lands at 9005 instead,
    // well above the ground units.
    EXPECT_EQ(bird->getLocalZOrder(), 9005);
    // Seen from (0, 0) the point lies at about 263 degrees clockwise. That is 83 away from 180 and
    // 97 away from 0, so just the window of 180 holds it.
    EXPECT_EQ(bird->events, std::vector<std::string>{"on_rotate180"});
}

TEST_F(UnitTest, TurnFacesTheFirstTargetWithoutMoving)
{
    auto tower = makeUnit("tesla1.xml");
    tower->setPosition(eng::Vec2(100, 100));
    // The mover keeps a location of its own, so it is set to the same point as the node.
    tower->getMover().setLocation(eng::Vec2(100, 100));
    auto creep = makeUnit("dummy.xml");
    creep->setPosition(eng::Vec2(300, 100));
    tower->capture_targets({creep});
    tower->turn(kFrame);
    EXPECT_EQ(tower->getDirection(), 0);
    // Straight below the tower, which is 90 because angles grow clockwise from the x axis.
    creep->setPosition(eng::Vec2(100, -200));
    tower->turn(kFrame);
    EXPECT_EQ(tower->getDirection(), 90);
    // Turning must leave the tower where it stands, although facing is handled by the mover that
    // also moves units.
    EXPECT_EQ(tower->getPosition(), eng::Vec2(100, 100));
}

TEST_F(UnitTest, MoveByRouteJoinsWhereTheUnitStands)
{
    auto unit = makeUnit("dummy.xml");
    unit->setPosition(eng::Vec2(50, 0));
    // The nearest point is (40, 0), 10 away. The unit's own place stands in for it and the points
    // before it are dropped, so the unit neither jumps nor walks back.
    unit->moveByRoute({eng::Vec2(0, 0), eng::Vec2(40, 0), eng::Vec2(100, 0), eng::Vec2(200, 0)});
    EXPECT_EQ(unit->getMover().getRoute(),
              (std::vector<eng::Vec2>{eng::Vec2(50, 0), eng::Vec2(100, 0), eng::Vec2(200, 0)}));
    // Equally near points: the first one wins.
    unit->setPosition(eng::Vec2(50, 0));
    unit->moveByRoute({eng::Vec2(0, 0), eng::Vec2(100, 0), eng::Vec2(300, 0)});
    // Both (0, 0) and (100, 0) are 50 away. Had the second one won, it would have been replaced,
    // and the route would go from (50, 0) straight to (300, 0).
    EXPECT_EQ(unit->getMover().getRoute(),
              (std::vector<eng::Vec2>{eng::Vec2(50, 0), eng::Vec2(100, 0), eng::Vec2(300, 0)}));
}

// ---- Shots

TEST_F(UnitTest, ForceShootBorrowsTheRecordAndPutsItBack)
{
    // The sniper's own damage is 1 and the borrowed record has 30, so the health lost tells which
    // record was used.
    auto sniper = attacker(1);
    auto kept = makeUnit("dummy.xml", board.ptr());
    sniper->setProperty("maxtargets", "2");
    sniper->capture_targets({kept});
    auto target = makeUnit("dummy.xml", board.ptr());
    mlEffect borrowed;
    borrowed.damage = 30;

    sniper->forceShoot(target.ptr(), borrowed, true);
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 70.f);
    // The captured target is set aside for the forced shot, so it takes no damage.
    EXPECT_FLOAT_EQ(kept->getCurrentHealth(), 100.f);
    // After the shot the unit has its own damage, ownership of its record and its earlier target
    // back. If any of these stayed swapped, the next ordinary shot would use the wrong record or
    // hit the wrong unit.
    EXPECT_FLOAT_EQ(sniper->getEffect().damage, 1.f);
    EXPECT_EQ(sniper->getEffect().getOwner(), sniper.ptr());
    ASSERT_EQ(sniper->getTargets().size(), 1u);
    EXPECT_EQ(sniper->getTargets()[0], kept);

    // Without "all" the ordinary shot runs: events, then the hit.
    sniper->trace({"on_shoot", "on_shoot0"});
    sniper->forceShoot(target.ptr(), borrowed, false);
    // The borrowed record is used on this path too: 70 - 30 = 40.
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 40.f);
    EXPECT_EQ(sniper->events, (std::vector<std::string>{"on_shoot", "on_shoot0"}));
}

TEST_F(UnitTest, ShotThatNamesABulletSpawnsItAtTheFacingsLaunchPoint)
{
    writeContent("ini/units/gunner.xml", "<unit name=\"gunner\" bullet=\"ini/units/shell.xml\" "
                                         "bullet_params=\"90,45,10x20\"><mover><params><allowangles "
                                         "value=\"0,90\"/><thresold value=\"46\"/></params></mover></unit>");
    writeContent("ini/units/shell.xml", "<unit name=\"shell\" unittype=\"skill\"/>");
    // Hides the fixture's recording board, because the spawned bullets have to be found among the
    // units of a real one.
    IntrusivePtr<GameBoard> board = make_intrusive<GameBoard>();
    auto gunner = makeUnit("gunner.xml", board.ptr());
    gunner->setPosition(eng::Vec2(100, 100));
    // The current angle is the key into bullet_params. The definition has an entry for 90 and none
    // for 0, which gives one shot with launch parameters and one without.
    gunner->getMover().setCurrentAngle(90);
    auto target = makeUnit("dummy.xml", board.ptr());
    gunner->capture_targets({target});
    gunner->on_shoot(0);
    gunner->getMover().setCurrentAngle(0);
    gunner->on_shoot(1);

    std::vector<Bullet*> shots;
    // The gunner and the target may be on the board as well, so the cast picks out the bullets.
    for (const auto& unit : board->getUnits(1))
        if (auto* bullet = dynamic_cast<Bullet*>(unit.ptr())) shots.push_back(bullet);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0]->getName(), "shell");
    EXPECT_EQ(shots[0]->getBase(), gunner.ptr());
    EXPECT_EQ(shots[0]->getTarget(), target.ptr());
    EXPECT_FLOAT_EQ(shots[0]->getRotation(), 45.f);
    // The offset is added to the shooter's position: (100 + 10, 100 + 20).
    EXPECT_EQ(shots[0]->getPosition(), eng::Vec2(110, 120));
    // An angle without parameters fires from the unit itself without rotation.
    EXPECT_FLOAT_EQ(shots[1]->getRotation(), 0.f);
    EXPECT_EQ(shots[1]->getPosition(), eng::Vec2(100, 100));
    // A bullet shot does not hit directly.
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 100.f);
}

TEST_F(UnitTest, LineTrapWithoutSegmentSizeLaysNothing)
{
    // The warning is given once per unit name, so every run uses a new name.
    const std::string name = "spiker" + std::to_string(Unit::lastId());
    // The same file is written anew each time with a fresh unit name inside. It names a line trap
    // but gives no segment size.
    writeContent("ini/units/spiker.xml",
                 "<unit name=\"" + name + "\" linetrap=\"ini/units/spike.xml\" damage=\"50\"/>");
    IntrusivePtr<GameBoard> board = make_intrusive<GameBoard>();
    eng::LogCapture log;
    auto spiker = makeUnit("spiker.xml", board.ptr());
    auto target = makeUnit("dummy.xml", board.ptr());
    spiker->capture_targets({target});
    spiker->on_shoot(0);
    EXPECT_TRUE(board->getUnits(1).empty());
    EXPECT_TRUE(log.contains("linetrap_segment_size"));
    // The unit has 50 damage, yet the target keeps full health: a shot with a line trap does not
    // turn into a direct hit when no trap can be laid.
    EXPECT_FLOAT_EQ(target->getCurrentHealth(), 100.f);
}

TEST_F(UnitTest, PushEventCallbackIsHandledAtTheNextUpdate)
{
    auto soldier = makeUnit("soldier.xml");
    // The text after the colon names the event. Asking for the callback does nothing to the unit
    // yet; calling it puts the event in the queue.
    MenuCallback die = soldier->get_callback_by_description("push_event:die");
    ASSERT_TRUE(die);
    die(nullptr);
    // Still asleep, because events are taken from the queue in update. A menu can thus fire the
    // callback at any moment without changing the state in the middle of other work.
    EXPECT_EQ(soldier->current_state_tag(), MachineUnit::state_sleep);
    soldier->update(kFrame);
    EXPECT_EQ(soldier->current_state_tag(), MachineUnit::state_death);

    MenuCallback unknown = soldier->get_callback_by_description("push_event:fly");
    ASSERT_TRUE(unknown);
    // An unknown event name still yields a callback that can be called, but it adds nothing to the
    // queue. An unknown prefix, as checked last, yields an empty callback that must be tested
    // before use.
    const size_t queued = soldier->queued_events();
    unknown(nullptr);
    EXPECT_EQ(soldier->queued_events(), queued);
    EXPECT_FALSE(soldier->get_callback_by_description("something_else"));
}

TEST_F(UnitTest, ClearDropsTargetsSkillsAndBar)
{
    auto tower = makeUnit("tesla1.xml");
    auto creep = makeUnit("dummy.xml");
    tower->capture_targets({creep});
    // Capturing a target takes the tower out of sleep at once, without an update, so the return to
    // sleep after clear is a real change.
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_cocking);
    tower->setCurrentDamager(creep.ptr());
    tower->getSkills().push_back(make_intrusive<DamageSkill>());
    tower->clear();
    EXPECT_TRUE(tower->getTargets().empty());
    EXPECT_EQ(tower->getCurrentDamager(), nullptr);
    EXPECT_TRUE(tower->getSkills().empty());
    // The bar goes as well, both the pointer and the child node, so code that may run after clear
    // has to check getHealthIndicator for null.
    EXPECT_EQ(tower->getHealthIndicator(), nullptr);
    EXPECT_EQ(tower->getChildByName("health_indicator"), nullptr);
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_sleep);
    EXPECT_EQ(tower->getMachineTarget(), nullptr);
}

TEST_F(UnitTest, SkillPassCanSuspendTheUnit)
{
    auto burner = attacker(0);
    burner->getEffect().fireRate = 10.f;
    burner->getEffect().fireTime = 1.f;
    auto victim = makeUnit("dummy.xml", board.ptr());
    victim->applyDamage(burner.ptr());
    // Set after the hit, so the victim already carries the burn when the board begins to suspend
    // it.
    board->suspend = true;
    step(victim.ptr(), 10);
    // The board is still asked in every frame while it suspends the unit, which is how it can
    // release it again.
    EXPECT_EQ(board->skillPasses, 10);
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 100.f);
    board->suspend = false;
    victim->update(0.1f);
    // Once released, the burn goes on from the next frame: 10 * 0.1 = 1.
    EXPECT_NEAR(victim->getCurrentHealth(), 99.f, 1e-4);
}

} // namespace
