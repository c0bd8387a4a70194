// Unit skills: the medic, events run on a timer, shield and rage counters, the rate parameter, the sniper
// and the active skill a hero starts on a point; how they are built from a definition, how their timers run
// frame by frame, and how they hold their unit.

#include "test_battle_units_support.h"
#include "test_unit_support.h"

#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "engine/Diagnostics.h"

#include <pugixml.hpp>

#include <algorithm>

using namespace boardtest;
using unittest::ProbeUnit;

namespace
{

// A walker of the creep side whose skills the test gives it; "tick" and "tock" lists exist to be traced.
std::string creepWith(const std::string& name, const std::string& skills, const std::string& extra = "",
                      const std::string& type = "creep")
{
    // The skills text goes in as it is, so a test can pass several elements or an unknown one. The
    // machine starts asleep and has no way from "sleep" straight to "stop": a unit has to move
    // first. Tests that need a standing creep therefore call walk() and then stop().
    return "<unit name=\"" + name + "\" unittype=\"" + type +
           "\" unitlayer=\"earth\" health=\"100\" velocity=\"60\" " + extra + R"(>
  <machine_unit start_state="sleep">
    <transitions>
      <sleep move="move"/><sleep die="death"/><move stop="stop"/><move die="death"/>
      <stop move="move"/><stop die="death"/><death stop="sleep"/>
    </transitions>
  </machine_unit>
  <skills>)" +
           skills + R"(</skills>
  <events>
    <e name="tick"><setproperty property="visible" value="yes"/></e>
    <e name="tock"><setproperty property="visible" value="yes"/></e>
  </events>
</unit>)";
}

// A tower-side unit that never moves.
std::string towerWith(const std::string& name, const std::string& skills, const std::string& events = "")
{
    // The machine has no "move" state, so a hold or an order to walk has nothing to act on. The
    // ordinary damage of 5 differs from the sniper's 40, which lets the sniper tests tell which
    // record made a hit.
    return "<unit name=\"" + name + R"(" unittype="tower" unitlayer="earth" health="100" turnonattack="no">
  <effects><positive damage="5"/></effects>
  <machine_unit start_state="sleep"><transitions><sleep die="death"/><death stop="sleep"/></transitions></machine_unit>
  <skills>)" +
           skills + "</skills><events>" + events + "</events></unit>";
}

// Stands in for a hero: records what an active skill asks of it.
class FakeHero : public UnitDesant, public ActiveSkillHero
{
public:
    // Adds a recorder to the list of each named event, after the actions from the definition. The
    // recorders write into `events` of this object, so the order of names there is the order in
    // which the events ran.
    void trace(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            NodeExt::_events[name].push_back(make_intrusive<unittest::EventRecorder>(name, &events));
    }
    void skillExecution(bool executing) override { executions.push_back(executing); }
    // Records the order and accepts it without moving the hero. Its position stays where the test
    // put it, so expected target points can be worked out from that one spot.
    bool moveTo(const eng::Vec2& point) override
    {
        moves.push_back(point);
        return true;
    }
    std::vector<bool> executions;
    std::vector<eng::Vec2> moves;
    std::vector<std::string> events;
};

// Returns the first skill of the wanted kind in the unit's order, or null if it has none. The unit
// keeps ownership, so the pointer is good only while the unit holds that skill.
template <class T> T* firstSkill(Unit* unit)
{
    for (const auto& skill : unit->getSkills())
        if (auto* s = dynamic_cast<T*>(skill.ptr())) return s;
    return nullptr;
}

} // namespace

// Fixture for the unit skills, with two ways to drive them. A unit added to the board of a battle
// is run by step() and stepUntil(), together with its neighbours. A unit kept off the board is
// updated by the test itself, so exact frame counts and frames of no time can be fed in. Both ways
// use units from definitions that the test writes first.
class SkillsTest : public BattleUnitsEnv
{
protected:
    // Builds a unit from a definition that must already be written. With `add` false the unit
    // still knows the board but is not run by it, so the test's own update() calls are not
    // doubled. The check is EXPECT and not ASSERT because an ASSERT cannot be used in a function
    // that returns a value.
    template <class T = ProbeUnit>
    IntrusivePtr<T> probe(GameBoard& board, const std::string& file, const eng::Vec2& at, bool add = true)
    {
        auto unit = make_intrusive<T>();
        EXPECT_TRUE(unit->init(&board, "ini/units", file)) << file;
        unit->setPosition(at);
        // The mover holds a location of its own. Both are set, or the first step of a walk would
        // start from a different place than the node.
        unit->getMover().setLocation(at);
        if (add) board.addUnit(unit);
        return unit;
    }

    // The route starts at the unit's present position, so set that first. move() then changes the
    // state, which needs a "move" transition from the state the unit is in.
    static void walk(Unit* unit, const eng::Vec2& to)
    {
        unit->getMover().setRoute({unit->getPosition(), to});
        unit->move();
    }

    static int count(const std::vector<std::string>& events, const std::string& name)
    {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
};

// ---- Building
// -----------------------------------------------------------------------------------------------

TEST_F(SkillsTest, SkillKindsAreBuiltByTheirTag)
{
    // One node serves every kind here, since attributes a kind does not use do no harm. An unknown
    // tag and a missing unit both give null, which callers have to check before using the result.
    auto unit = make_intrusive<Unit>();
    ASSERT_TRUE(unit->init());
    pugi::xml_document doc;
    doc.load_string(R"(<s onlystate="readyfire" unitskill="archery" unitskilllevel="2"/>)");
    const pugi::xml_node node = doc.first_child();

    EXPECT_TRUE(dynamic_cast<UnitSkillMedic*>(UnitSkill::build("medic", node, unit).ptr()));
    EXPECT_TRUE(
        dynamic_cast<UnitSkillRunTasksByTime*>(UnitSkill::build("runeventsbytime", node, unit).ptr()));
    EXPECT_TRUE(dynamic_cast<UnitSkillCounter*>(UnitSkill::build("skillcounter", node, unit).ptr()));
    EXPECT_TRUE(dynamic_cast<UnitSkillRateParameter*>(UnitSkill::build("rateparameter", node, unit).ptr()));
    EXPECT_TRUE(dynamic_cast<UnitSniper*>(UnitSkill::build("sniper", node, unit).ptr()));
    EXPECT_FALSE(UnitSkill::build("teleport", node, unit));
    // A skill needs its unit.
    EXPECT_FALSE(UnitSkill::build("medic", node, nullptr));

    IntrusivePtr<UnitSkill> skill = UnitSkill::build("rateparameter", node, unit);
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->getUnit(), unit.ptr());
    EXPECT_EQ(skill->getOnlyState(), "readyfire");
    EXPECT_EQ(skill->getNeedUnitSkill(), "archery");
    EXPECT_EQ(skill->getNeedUnitSkillLevel(), 2);
    auto* rate = dynamic_cast<UnitSkillRateParameter*>(skill.ptr());
    // The node has neither attribute, so these are the defaults: a rate of 1, which leaves a value
    // multiplied by it unchanged, and no parameter name.
    EXPECT_FLOAT_EQ(rate->getRate(), 1.f);
    EXPECT_TRUE(rate->getParameter().empty());
    EXPECT_FALSE(skill->execution());
}

TEST_F(SkillsTest, DefinitionAttributesReachTheSkills)
{
    writeContent("ini/units/skilled.xml", creepWith("skilled", R"(
    <medic radius="90" frequence="4" health="15" duration="0.5" maxtargets="2" units="soldier, tank"
           effect_description="type:medic"/>
    <runeventsbytime frequence="2" stopunit="yes" stopduration="1" waitexecution="no" count="3" onlystates="move,stop">
      <eventlist><runevent event="tick"/></eventlist>
      <eventlistonstop><runevent event="tock"/><runevent event="tock"/></eventlistonstop>
    </runeventsbytime>
    <skillcounter damage="3" timeactive="2.5" skilltype="shield" skillvalue="0.4"/>
    <rateparameter rate="1.3" parameter="armor"/>
    <sniper radius="150"/>
    <bogus/>)"));
    Battle battle = start(GameMode::normal);
    IntrusivePtr<ProbeUnit> unit = probe(*battle.board, "skilled.xml", {200.f, 400.f}, false);
    // Six elements are written and five skills come out: the unknown tag is passed over without
    // spoiling the ones beside it.
    ASSERT_EQ(unit->getSkills().size(), 5u);

    auto* medic = firstSkill<UnitSkillMedic>(unit);
    ASSERT_TRUE(medic);
    EXPECT_FLOAT_EQ(medic->getRadius(), 90.f);
    EXPECT_FLOAT_EQ(medic->getFrequence(), 4.f);
    EXPECT_FLOAT_EQ(medic->getHealth(), 15.f);
    EXPECT_FLOAT_EQ(medic->getDuration(), 0.5f);
    EXPECT_EQ(medic->getMaxTargets(), 2);
    EXPECT_EQ(medic->getUnits(), (std::set<std::string>{"soldier", "tank"}));
    EXPECT_EQ(medic->getEffectDescription(), "type:medic");

    auto* timed = firstSkill<UnitSkillRunTasksByTime>(unit);
    ASSERT_TRUE(timed);
    EXPECT_FLOAT_EQ(timed->getFrequence(), 2.f);
    EXPECT_TRUE(timed->getStopUnit());
    EXPECT_FLOAT_EQ(timed->getStopDuration(), 1.f);
    EXPECT_FALSE(timed->getWaitExecution());
    EXPECT_EQ(timed->getCount(), 3);
    EXPECT_EQ(timed->getOnlyStates(), (std::set<std::string>{"move", "stop"}));
    EXPECT_EQ(timed->getEventList().size(), 1u);
    EXPECT_EQ(timed->getStopEventList().size(), 2u);

    auto* counter = firstSkill<UnitSkillCounter>(unit);
    ASSERT_TRUE(counter);
    // A counter is enabled by the presence of its attribute. This element has damage and
    // timeactive, so hits switch it on and time switches it off, while the other two limits stay
    // disabled.
    EXPECT_TRUE(counter->getDamageCounter().enabled);
    EXPECT_FLOAT_EQ(counter->getDamageCounter().left, 3.f);
    EXPECT_FALSE(counter->getTimeCounter().enabled);
    EXPECT_FALSE(counter->getDamageActiveCounter().enabled);
    EXPECT_TRUE(counter->getTimeActiveCounter().enabled);
    EXPECT_FLOAT_EQ(counter->getTimeActiveCounter().maximum, 2.5f);
    EXPECT_EQ(counter->getType(), "shield");
    EXPECT_FLOAT_EQ(counter->getValue(), 0.4f);

    auto* rate = firstSkill<UnitSkillRateParameter>(unit);
    ASSERT_TRUE(rate);
    EXPECT_FLOAT_EQ(rate->getRate(), 1.3f);
    EXPECT_EQ(rate->getParameter(), "armor");

    // Durations absent from the element read as 0.
    auto* sniper = firstSkill<UnitSniper>(unit);
    ASSERT_TRUE(sniper);
    EXPECT_FLOAT_EQ(sniper->getDelay(), 0.f);
    EXPECT_FLOAT_EQ(sniper->getPrepare(), 0.f);
    EXPECT_FLOAT_EQ(sniper->getColling(), 0.f);
    EXPECT_FLOAT_EQ(sniper->getRadius(), 150.f);
    EXPECT_EQ(sniper->getEffect().getOwner(), unit.ptr());
}

// ---- Medic
// --------------------------------------------------------------------------------------------------

TEST_F(SkillsTest, MedicHealsHurtNeighboursOfItsSideUpToMaxTargetsAndStandsWhileItHeals)
{
    // The period is 1 second and a frame is a sixtieth, so the first heal is due after about 60
    // frames; the limit of 70 leaves a little slack. Three hurt creeps stand in range for two
    // heals, which shows where the cycle stops.
    writeContent("ini/units/healer.xml", creepWith("healer", R"(<medic radius="100" frequence="1" health="30"
        duration="0.5" maxtargets="2" effect_description="type:medic"/>)"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> first = standingCreep(board, "soldier", {220.f, 400.f});
    IntrusivePtr<Unit> second = standingCreep(board, "soldier", {180.f, 400.f});
    IntrusivePtr<Unit> third = standingCreep(board, "soldier", {200.f, 420.f});
    IntrusivePtr<Unit> healthy = standingCreep(board, "tank", {210.f, 400.f});
    IntrusivePtr<Unit> far = standingCreep(board, "soldier", {600.f, 400.f});
    // A unit of the other side in range is not the medic's to heal.
    writeContent("ini/units/post.xml", towerWith("post", ""));
    IntrusivePtr<ProbeUnit> tower = probe(board, "post.xml", {205.f, 390.f});
    // The list needs one element type, and a ProbeUnit pointer differs from a Unit pointer, hence
    // the cast for the tower.
    for (Unit* hurt : {first.ptr(), second.ptr(), third.ptr(), far.ptr(), static_cast<Unit*>(tower.ptr())})
        hurt->setCurrentHealth(50.f);

    IntrusivePtr<ProbeUnit> healer = probe(board, "healer.xml", {200.f, 400.f});
    healer->trace({"on_healing"});
    walk(healer, {1000.f, 400.f});
    // At the definition's speed of 60 the healer would be well on its way to the edge of its range
    // when the heal comes. At 10 it covers about 10 units in that second, so the near creeps stay
    // inside the radius of 100.
    healer->getMover().setDefaultVelocity(10.f);
    healer->getMover().setVelocity(10.f);
    auto* medic = firstSkill<UnitSkillMedic>(healer);
    ASSERT_TRUE(medic);

    ASSERT_TRUE(stepUntil([&] { return !healer->events.empty(); }, 70));
    EXPECT_EQ(healer->events, (std::vector<std::string>{"on_healing"}));
    // Board order: the first two hurt creeps in range; a healthy one does not use up a heal.
    EXPECT_FLOAT_EQ(first->getCurrentHealth(), 80.f);
    EXPECT_FLOAT_EQ(second->getCurrentHealth(), 80.f);
    EXPECT_FLOAT_EQ(third->getCurrentHealth(), 50.f);
    EXPECT_FLOAT_EQ(far->getCurrentHealth(), 50.f);
    EXPECT_FLOAT_EQ(tower->getCurrentHealth(), 50.f);
    EXPECT_FLOAT_EQ(healer->getCurrentHealth(), 100.f);

    // Half a second of standing, frame by frame, then on its way again.
    EXPECT_TRUE(medic->execution());
    EXPECT_EQ(healer->current_state_tag(), MachineUnit::state_stop);
    const eng::Vec2 stoodAt = healer->getPosition();
    int held = 0;
    // The limit of 100 ends the loop if the hold never does. The position is compared only while
    // the skill still executes, because the frame that ends the hold may already move the unit.
    // Half a second is 30 frames, give or take rounding.
    while (medic->execution() && held < 100)
    {
        step(1);
        ++held;
        if (medic->execution())
        {
            EXPECT_EQ(healer->getPosition(), stoodAt);
        }
    }
    EXPECT_NEAR(held, 30, 2);
    EXPECT_EQ(healer->current_state_tag(), MachineUnit::state_move);
    step(10);
    EXPECT_GT(healer->getPosition().x, stoodAt.x);
    // The next cycle heals the next ones; a unit is never healed past its maximum.
    ASSERT_TRUE(stepUntil([&] { return healer->events.size() == 2; }, 70));
    // The first creep stood at 80, and 80 + 30 would be 110, so the value of 100 shows the cap at
    // work.
    EXPECT_FLOAT_EQ(first->getCurrentHealth(), 100.f);
}

TEST_F(SkillsTest, MedicWithoutMaxTargetsHealsAllOnceItHasHealedOne)
{
    struct Case
    {
        const char* what;
        bool firstHurt;
        float expectedLast;
    };
    // maxtargets 0: a healthy first creep ends the cycle at once; a hurt first one takes the count below 0,
    // so every further hurt creep is healed too.
    const Case cases[] = {{"healthy first", false, 50.f}, {"hurt first", true, 60.f}};
    // The lead creep is placed first and so comes first in board order, which decides the result.
    // The other two are hurt in both cases: if the lead is healthy they stay at 50, and if it is
    // hurt they each go to 60.
    for (const Case& c : cases)
    {
        writeContent("ini/units/healer.xml",
                     creepWith("healer", R"(<medic radius="100" frequence="0.1" health="10"
            duration="0"/>)"));
        Battle battle = start(GameMode::normal);
        GameBoard& board = *battle.board;
        step(1);
        IntrusivePtr<Unit> lead = standingCreep(board, "soldier", {210.f, 400.f});
        IntrusivePtr<Unit> a = standingCreep(board, "soldier", {190.f, 400.f});
        IntrusivePtr<Unit> b = standingCreep(board, "soldier", {200.f, 410.f});
        if (c.firstHurt) lead->setCurrentHealth(50.f);
        a->setCurrentHealth(50.f);
        b->setCurrentHealth(50.f);
        IntrusivePtr<ProbeUnit> healer = probe(board, "healer.xml", {200.f, 400.f});
        // One cycle: a little more than its period.
        step(8);
        EXPECT_FLOAT_EQ(a->getCurrentHealth(), c.expectedLast) << c.what;
        EXPECT_FLOAT_EQ(b->getCurrentHealth(), c.expectedLast) << c.what;
        // Each case starts a battle of its own, so the director is cleared before the next one;
        // the scene and schedule of this case must not run on into it.
        eng::Director::getInstance()->reset();
    }
}

TEST_F(SkillsTest, MedicHealsOnlyTheNamedUnits)
{
    // Five heals are allowed for two hurt creeps, so the count cannot be what leaves the soldier
    // out; only the list of names can.
    writeContent("ini/units/healer.xml",
                 creepWith("healer", R"(<medic radius="100" frequence="0.1" health="10"
        duration="0" maxtargets="5" units="tank"/>)"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> soldier = standingCreep(board, "soldier", {210.f, 400.f});
    IntrusivePtr<Unit> tank = standingCreep(board, "tank", {190.f, 400.f});
    soldier->setCurrentHealth(50.f);
    tank->setCurrentHealth(50.f);
    probe(board, "healer.xml", {200.f, 400.f});
    step(8);
    EXPECT_FLOAT_EQ(soldier->getCurrentHealth(), 50.f);
    EXPECT_FLOAT_EQ(tank->getCurrentHealth(), 60.f);
}

TEST_F(SkillsTest, MedicTimersRunFrameByFrame)
{
    writeContent("ini/units/healer.xml",
                 creepWith("healer", R"(<medic radius="100" frequence="0.5" health="10"
        duration="2" maxtargets="1"/>)"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> patient = standingCreep(board, "soldier", {210.f, 400.f});
    patient->setCurrentHealth(20.f);
    // The healer is kept off the board and the skill is updated directly, so each loop below
    // counts exactly the time it passes in.
    IntrusivePtr<ProbeUnit> healer = probe(board, "healer.xml", {200.f, 400.f}, false);
    auto* medic = firstSkill<UnitSkillMedic>(healer);
    ASSERT_TRUE(medic);

    // A frame of no time changes nothing and returns.
    for (int i = 0; i < 100; ++i)
        medic->update(0.f, healer);
    EXPECT_FLOAT_EQ(patient->getCurrentHealth(), 20.f);

    int frames = 0;
    while (!medic->execution() && frames < 100)
    {
        medic->update(kFrame, healer);
        ++frames;
    }
    ASSERT_TRUE(medic->execution());
    EXPECT_FLOAT_EQ(patient->getCurrentHealth(), 30.f);
    // Busy for two seconds of frames, healing once; frames of no time in between do not count.
    int busy = 0;
    while (medic->execution() && busy < 1000)
    {
        medic->update(kFrame, healer);
        medic->update(0.f, healer);
        ++busy;
    }
    EXPECT_NEAR(busy, 120, 2);
    EXPECT_FLOAT_EQ(patient->getCurrentHealth(), 30.f);

    // The unit is required on every update, even for a skill that already belongs to one; a null
    // unit is a fatal error and not a skipped frame.
    EXPECT_FATAL(medic->update(kFrame, nullptr), "context");
}

// ---- Events by time
// -----------------------------------------------------------------------------------------

TEST_F(SkillsTest, TimedEventsRunUntilTheCountIsUsedUpAndTheStopListEveryPeriod)
{
    writeContent("ini/units/drummer.xml", creepWith("drummer", R"(<runeventsbytime frequence="1" count="2">
        <eventlist><runevent event="tick"/></eventlist>
        <eventlistonstop><runevent event="tock"/></eventlistonstop>
      </runeventsbytime>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> drummer = probe(*board, "drummer.xml", {100.f, 100.f}, false);
    drummer->trace({"tick", "tock"});
    // 330 frames are 5.5 seconds, half a period away from the fifth and the sixth run, so rounding
    // cannot change the counts. The event list runs in the first two periods and the stop list in
    // all five. "tick" is heard first because the event list comes before the stop list.
    for (int i = 0; i < 330; ++i)
        drummer->update(kFrame);
    EXPECT_EQ(count(drummer->events, "tick"), 2);
    EXPECT_EQ(count(drummer->events, "tock"), 5);
    EXPECT_EQ(drummer->events.front(), "tick");
    drummer->clear();
}

TEST_F(SkillsTest, AHoldLimitedToWalkingUnitsStillSendsTheWalkerOn)
{
    // Only walking units run the list; the unit the hold stopped is not walking, yet it must walk on
    // afterwards.
    writeContent("ini/units/drummer.xml",
                 creepWith("drummer", R"(<runeventsbytime frequence="1" stopunit="yes"
        stopduration="0.5" onlystates="move">
        <eventlist><runevent event="tick"/></eventlist>
      </runeventsbytime>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> walker = probe(*board, "drummer.xml", {100.f, 100.f}, false);
    walker->trace({"tick"});
    walk(walker, {1000.f, 100.f});
    int frames = 0;
    while (walker->events.empty() && frames < 100)
    {
        walker->update(kFrame);
        ++frames;
    }
    ASSERT_EQ(walker->events.size(), 1u);
    EXPECT_EQ(walker->current_state_tag(), MachineUnit::state_stop);
    // The hold of 0.5 seconds takes 30 frames, so 40 reach past its end. The next run is due only
    // after another period of 1 second, so the unit is walking again and not in a second hold.
    for (int i = 0; i < 40; ++i)
        walker->update(kFrame);
    EXPECT_EQ(walker->current_state_tag(), MachineUnit::state_move);
    const float x = walker->getPosition().x;
    walker->update(kFrame);
    EXPECT_GT(walker->getPosition().x, x);
    walker->clear();
}

TEST_F(SkillsTest, TimedEventsWithStopUnitHoldAWalkerAndLeaveOthersAlone)
{
    writeContent("ini/units/drummer.xml",
                 creepWith("drummer", R"(<runeventsbytime frequence="1" stopunit="yes"
        stopduration="0.5">
        <eventlist><runevent event="tick"/></eventlist>
      </runeventsbytime>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();

    // A walker stands from the run until the hold is over, and walks on.
    IntrusivePtr<ProbeUnit> walker = probe(*board, "drummer.xml", {100.f, 100.f}, false);
    walker->trace({"tick"});
    walk(walker, {1000.f, 100.f});
    auto* skill = firstSkill<UnitSkillRunTasksByTime>(walker);
    ASSERT_TRUE(skill);
    int frames = 0;
    while (walker->events.empty() && frames < 100)
    {
        walker->update(kFrame);
        ++frames;
    }
    ASSERT_EQ(walker->events.size(), 1u);
    EXPECT_EQ(walker->current_state_tag(), MachineUnit::state_stop);
    // The definition does not give waitexecution, and the skill still reports that it is executing
    // during the hold: waiting is the default, and "no" has to be written to turn it off.
    EXPECT_TRUE(skill->execution());
    const eng::Vec2 stoodAt = walker->getPosition();
    int held = 0;
    while (skill->execution() && held < 100)
    {
        walker->update(kFrame);
        // Frames of no time neither end the hold nor run the list again.
        walker->update(0.f);
        ++held;
    }
    EXPECT_NEAR(held, 30, 2);
    EXPECT_EQ(walker->events.size(), 1u);
    EXPECT_EQ(walker->current_state_tag(), MachineUnit::state_move);
    walker->update(kFrame);
    EXPECT_GT(walker->getPosition().x, stoodAt.x);

    // A unit that was not walking stays as it was.
    IntrusivePtr<ProbeUnit> sitter = probe(*board, "drummer.xml", {100.f, 100.f}, false);
    sitter->trace({"tick"});
    // 100 frames contain one whole period of 60, so the list runs once. The unit was asleep, and
    // neither the hold nor its end may wake it or put it in "stop".
    for (int i = 0; i < 100; ++i)
        sitter->update(kFrame);
    EXPECT_EQ(sitter->events.size(), 1u);
    EXPECT_EQ(sitter->current_state_tag(), MachineUnit::state_sleep);
    walker->clear();
    sitter->clear();
}

TEST_F(SkillsTest, TimedEventsHonourTheirStatesAndWaitExecution)
{
    writeContent("ini/units/drummer.xml",
                 creepWith("drummer", R"(<runeventsbytime frequence="0.5" stopunit="yes"
        stopduration="1" waitexecution="no" onlystates="stop">
        <eventlist><runevent event="tick"/></eventlist>
      </runeventsbytime>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> unit = probe(*board, "drummer.xml", {100.f, 100.f}, false);
    unit->trace({"tick"});
    auto* skill = firstSkill<UnitSkillRunTasksByTime>(unit);
    // In "sleep" the timer does not run.
    for (int i = 0; i < 60; ++i)
        unit->update(kFrame);
    EXPECT_TRUE(unit->events.empty());
    // A sleeping unit has no transition to "stop", so it walks first and is then stopped.
    walk(unit, {1000.f, 100.f});
    unit->stop();
    ASSERT_EQ(unit->current_state_tag(), MachineUnit::state_stop);
    // 40 frames hold one period of 30 but not two, hence exactly one run.
    for (int i = 0; i < 40; ++i)
        unit->update(kFrame);
    EXPECT_EQ(unit->events.size(), 1u);
    // Without waitexecution the hold never suspends the unit.
    EXPECT_FALSE(skill->execution());
    unit->clear();
}

// ---- Shield and rage
// ----------------------------------------------------------------------------------------

TEST_F(SkillsTest, ShieldAfterThreeHitsCutsAllDamageUntilItSwitchesOff)
{
    writeContent("ini/units/bearer.xml", creepWith("bearer", R"(<skillcounter damage="3" timeactive="2"
        skilltype="shield" skillvalue="0.5"/>)"));
    writeContent("ini/units/hitter.xml", R"(<unit name="hitter" unittype="tower">
  <effects><positive damage="10" fireRate="4" fireTime="10"/></effects>
</unit>)");
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> bearer = probe(*board, "bearer.xml", {100.f, 100.f}, false);
    // The health is raised well above the definition's 100 so that the hits and the burning cannot
    // kill the unit before the last check.
    bearer->setCurrentHealth(1000.f);
    bearer->trace({"skill_activated_shield", "skill_deactivated_shield"});
    IntrusivePtr<ProbeUnit> hitter = probe(*board, "hitter.xml", {0.f, 0.f}, false);
    // The hitter also sets its target on fire. A huge resistance makes that burning too small to
    // notice, so the checks below see the direct damage of 10 alone.
    bearer->getEffect().fireResist = 1e9f;

    for (int hit = 1; hit <= 3; ++hit)
        bearer->applyDamage(hitter);
    // The third hit still lands in full; the shield is on after it.
    EXPECT_FLOAT_EQ(bearer->getCurrentHealth(), 970.f);
    EXPECT_FLOAT_EQ(bearer->getDamageTakenRate(), 0.5f);
    EXPECT_EQ(bearer->events, (std::vector<std::string>{"skill_activated_shield"}));
    // Three hits of 10 leave 970. The shield then takes the fourth at the rate 0.5, so 5 comes off
    // and 965 is left.
    bearer->applyDamage(hitter);
    EXPECT_FLOAT_EQ(bearer->getCurrentHealth(), 965.f);

    // Damage over time is halved too.
    bearer->getEffect().fireResist = 1.f;
    // Burning at 4 a second for half a second is 2, and the shield's rate of 0.5 makes it 1. The
    // half second also counts towards the 2 seconds the shield stays on.
    bearer->getEffect().negative.fire = {5.f, 4.f};
    const float before = bearer->getCurrentHealth();
    bearer->update(0.5f);
    EXPECT_NEAR(bearer->getCurrentHealth(), before - 1.f, 1e-3f);

    // Two seconds on, then off: full damage again.
    for (int i = 0; i < 121; ++i)
        bearer->update(kFrame);
    EXPECT_FLOAT_EQ(bearer->getDamageTakenRate(), 1.f);
    EXPECT_EQ(bearer->events.back(), "skill_deactivated_shield");
    bearer->getEffect().negative.fire = {};
    const float full = bearer->getCurrentHealth();
    bearer->getEffect().fireResist = 1e9f;
    bearer->applyDamage(hitter);
    EXPECT_FLOAT_EQ(bearer->getCurrentHealth(), full - 10.f);
    bearer->clear();
}

TEST_F(SkillsTest, CounterWithOnlyHitsStaysOnForTheRestOfTheUnitsLife)
{
    writeContent("ini/units/bearer.xml", creepWith("bearer", R"(<skillcounter damage="3" skilltype="shield"
        skillvalue="0.3"/>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> bearer = probe(*board, "bearer.xml", {100.f, 100.f}, false);
    // The hitter uses the same definition, which gives no damage. The counter goes up with each
    // hit and not with health lost, so hits of nothing serve as well.
    IntrusivePtr<ProbeUnit> hitter = probe(*board, "bearer.xml", {0.f, 0.f}, false);
    bearer->setCurrentHealth(1e6f);
    auto* counter = firstSkill<UnitSkillCounter>(bearer);
    ASSERT_TRUE(counter);
    bearer->applyDamage(hitter);
    bearer->applyDamage(hitter);
    EXPECT_FALSE(counter->isActive());
    // A hit of no damage counts as a hit.
    bearer->applyDamage(hitter);
    EXPECT_TRUE(counter->isActive());
    // The element has neither timeactive nor damageactive, so nothing can switch the counter off.
    // Fifty more hits and 600 frames, ten seconds, try both ways.
    for (int i = 0; i < 50; ++i)
        bearer->applyDamage(hitter);
    for (int i = 0; i < 600; ++i)
        bearer->update(kFrame);
    EXPECT_TRUE(counter->isActive());
    EXPECT_FLOAT_EQ(bearer->getDamageTakenRate(), 0.3f);
    bearer->clear();
    hitter->clear();
}

TEST_F(SkillsTest, RageByTimeDoublesTheDirectHitsTheUnitDeals)
{
    writeContent("ini/units/berserker.xml", creepWith("berserker", R"(<skillcounter time="1" damageactive="2"
        skilltype="rage" skillvalue="2"/>)",
                                                      R"(turnonattack="no")"));
    writeContent("ini/units/dummy.xml", R"(<unit name="dummy" unittype="desant" health="1000"/>)");
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> berserker = probe(*board, "berserker.xml", {100.f, 100.f}, false);
    berserker->getEffect().damage = 10.f;
    berserker->trace({"skill_activated_rage", "skill_deactivated_rage"});
    IntrusivePtr<ProbeUnit> victim = probe(*board, "dummy.xml", {120.f, 100.f}, false);

    // Before the rage the hit takes 10 and leaves 990. After 61 frames the time limit of 1 second
    // has passed, and the next hit takes 10 x 2, which leaves 970.
    berserker->applyDamageToTarget(victim);
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 990.f);
    for (int i = 0; i < 61; ++i)
        berserker->update(kFrame);
    EXPECT_FLOAT_EQ(berserker->getDamageDealtRate(), 2.f);
    berserker->applyDamageToTarget(victim);
    EXPECT_FLOAT_EQ(victim->getCurrentHealth(), 970.f);
    // Two hits taken while raging switch it off.
    berserker->applyDamage(victim);
    berserker->applyDamage(victim);
    EXPECT_FLOAT_EQ(berserker->getDamageDealtRate(), 1.f);
    EXPECT_EQ(berserker->events,
              (std::vector<std::string>{"skill_activated_rage", "skill_deactivated_rage"}));
    berserker->clear();
}

TEST_F(SkillsTest, CounterKeepsItsHitsAcrossPhases)
{
    writeContent("ini/units/bearer.xml",
                 creepWith("bearer", R"(<skillcounter damage="3" time="1" timeactive="0.5"
        skilltype="shield" skillvalue="0.5"/>)"));
    IntrusivePtr<GameBoard> board = GameBoard::create();
    IntrusivePtr<ProbeUnit> bearer = probe(*board, "bearer.xml", {100.f, 100.f}, false);
    IntrusivePtr<ProbeUnit> hitter = probe(*board, "bearer.xml", {0.f, 0.f}, false);
    bearer->setCurrentHealth(1e6f);
    auto* counter = firstSkill<UnitSkillCounter>(bearer);
    // Two of the three hits are used before time switches the counter on. After 61 frames it is
    // on, and 31 more pass the 0.5 seconds of timeactive. The single hit at the end works only if
    // a change of phase leaves the hit count alone.
    bearer->applyDamage(hitter);
    bearer->applyDamage(hitter);
    // On by time, off by time, and the two hits from before still count: one more switches it on.
    for (int i = 0; i < 61; ++i)
        bearer->update(kFrame);
    ASSERT_TRUE(counter->isActive());
    for (int i = 0; i < 31; ++i)
        bearer->update(kFrame);
    ASSERT_FALSE(counter->isActive());
    bearer->applyDamage(hitter);
    EXPECT_TRUE(counter->isActive());
    bearer->clear();
    hitter->clear();
}

// ---- Sniper
// -------------------------------------------------------------------------------------------------

TEST_F(SkillsTest, SniperWaitsAimsShootsAndCools)
{
    // Each phase has its own length: 60 frames of waiting, 30 of aiming and 30 of cooling. The
    // definition includes an "on_sniping" event, which makes the skill deliver the hit itself
    // instead of firing the ordinary shot.
    writeContent("ini/units/marksman.xml",
                 towerWith("marksman", R"(<sniper delay="1" prepare="0.5" colling="0.5"
        radius="200">
        <aim type="node" name="aim"/>
        <aim_action value="RepeatForever[RotateBy[1,90]]"/>
        <effects><positive damage="40"/></effects>
      </sniper>)",
                           R"(<e name="on_sniping"><setproperty property="visible" value="yes"/></e>)"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> older = standingCreep(board, "soldier", {300.f, 400.f});
    IntrusivePtr<Unit> newer = standingCreep(board, "soldier", {320.f, 400.f});
    IntrusivePtr<Unit> outside = standingCreep(board, "soldier", {800.f, 400.f});
    // From here the two near creeps are about 60 and 63 units away, inside the radius of 200, and
    // the third is about 500 away. The one chosen is not the nearest, so order decides and not
    // distance.
    IntrusivePtr<ProbeUnit> marksman = probe(board, "marksman.xml", {300.f, 340.f});
    marksman->trace({"on_sniping", "on_shoot"});
    auto* sniper = firstSkill<UnitSniper>(marksman);
    ASSERT_TRUE(sniper);

    ASSERT_TRUE(stepUntil([&] { return sniper->getTarget() != nullptr; }, 80));
    // The last creep in range in board order, marked with the aim node.
    EXPECT_EQ(sniper->getTarget(), newer.ptr());
    ASSERT_TRUE(sniper->getAim());
    EXPECT_EQ(sniper->getAim()->getParent(), newer.ptr());
    EXPECT_EQ(sniper->getAim()->getLocalZOrder(), 999);
    EXPECT_EQ(sniper->getAim()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(marksman->events, (std::vector<std::string>{"on_sniping"}));
    EXPECT_TRUE(sniper->execution());

    // Half a second of aiming, then a direct hit with the sniper's own record (no ordinary shot).
    step(28);
    EXPECT_FLOAT_EQ(newer->getCurrentHealth(), 100.f);
    step(4);
    EXPECT_FLOAT_EQ(newer->getCurrentHealth(), 60.f);
    EXPECT_FLOAT_EQ(older->getCurrentHealth(), 100.f);
    EXPECT_EQ(sniper->getPhase(), UnitSniper::cooling);
    EXPECT_EQ(count(marksman->events, "on_shoot"), 0);
    EXPECT_FLOAT_EQ(marksman->getEffect().damage, 5.f);
    // Cooling, then the marker comes off and the sniper waits again.
    step(32);
    EXPECT_EQ(sniper->getPhase(), UnitSniper::waiting);
    EXPECT_EQ(sniper->getTarget(), nullptr);
    // The skill keeps the aim node after taking it off the target, so getAim() is still valid here
    // and only the parent is gone.
    EXPECT_EQ(sniper->getAim()->getParent(), nullptr);
    EXPECT_FALSE(sniper->execution());
    EXPECT_FLOAT_EQ(outside->getCurrentHealth(), 100.f);
}

TEST_F(SkillsTest, SniperWithoutTheSnipingEventFiresTheOrdinaryShotWithItsRecord)
{
    // Without "on_sniping" the shot goes through "on_shoot", yet it must use the sniper's damage:
    // 100 - 40 = 60. The unit's own record has to be back in place afterwards, or its ordinary
    // shots would hit for 40 too.
    writeContent("ini/units/marksman.xml",
                 towerWith("marksman", R"(<sniper delay="0.2" prepare="0.2" colling="0.2"
        radius="200"><effects><positive damage="40"/></effects></sniper>)",
                           R"(<e name="on_shoot"><setproperty property="visible" value="yes"/></e>)"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", {300.f, 400.f});
    IntrusivePtr<ProbeUnit> marksman = probe(board, "marksman.xml", {300.f, 340.f});
    marksman->trace({"on_shoot"});
    ASSERT_TRUE(stepUntil([&] { return !marksman->events.empty(); }, 60));
    EXPECT_FLOAT_EQ(creep->getCurrentHealth(), 60.f);
    EXPECT_FLOAT_EQ(marksman->getEffect().damage, 5.f);
}

TEST_F(SkillsTest, WalkingSniperNeverFiresAndDropsItsTargetWhenItWalks)
{
    // The scout is of type "desant" so that the creep is its enemy. The delay of 0.1 seconds runs
    // out early in the walk, while the prepare time of 1 second leaves room to walk off before the
    // shot.
    writeContent("ini/units/scout.xml", creepWith("scout", R"(<sniper delay="0.1" prepare="1" colling="0.1"
        radius="300"><effects><positive damage="40"/></effects></sniper>)",
                                                  "", "desant"));
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<Unit> creep = standingCreep(board, "soldier", {300.f, 400.f});
    IntrusivePtr<ProbeUnit> scout = probe(board, "scout.xml", {250.f, 400.f});
    auto* sniper = firstSkill<UnitSniper>(scout);
    ASSERT_TRUE(sniper);
    walk(scout, {1000.f, 400.f});
    scout->getMover().setDefaultVelocity(5.f);
    step(30);
    ASSERT_EQ(scout->current_state_tag(), MachineUnit::state_move);
    // The wait is over, so the phase is already aiming, but no target is taken while the unit
    // walks. That is why a target follows within a few frames of stopping, without a second delay.
    EXPECT_EQ(sniper->getPhase(), UnitSniper::aiming);
    EXPECT_EQ(sniper->getTarget(), nullptr);

    // Standing, it takes aim; walking again, it lets go before the shot.
    scout->stop();
    ASSERT_TRUE(stepUntil([&] { return sniper->getTarget() != nullptr; }, 5));
    scout->move();
    step(1);
    EXPECT_EQ(sniper->getTarget(), nullptr);
    EXPECT_EQ(sniper->getPhase(), UnitSniper::waiting);
    // 90 frames are more than the delay and the prepare time together. Even at the definition's
    // speed of 60 the creep would still be in range, so its full health comes from the walking and
    // not from distance.
    step(90);
    EXPECT_FLOAT_EQ(creep->getCurrentHealth(), 100.f);
}

// ---- Active skill
// -------------------------------------------------------------------------------------------

class ActiveSkillTest : public SkillsTest
{
protected:
    // The base set-up runs first, and the hero's definition is then written for the probes of each
    // test. It declares "warcry" and "calm" because the skills built by skill() run those two: the
    // first in the event list, the second in the stop list.
    void SetUp() override
    {
        SkillsTest::SetUp();
        writeContent("ini/units/fakehero.xml",
                     R"(<unit name="fakehero" unittype="hero" unitlayer="earth" health="100">
  <mover><params><allowangles value="0,90,180,270"/><thresold value="46"/></params></mover>
  <machine_unit start_state="sleep">
    <transitions><sleep move="move"/><sleep stop="stop"/><move stop="stop"/><stop move="move"/></transitions>
  </machine_unit>
  <events>
    <e name="warcry"><setproperty property="visible" value="yes"/></e>
    <e name="calm"><setproperty property="visible" value="yes"/></e>
  </events>
</unit>)");
    }

    IntrusivePtr<UnitActiveSkill> skill(Unit* hero, const std::string& attributes)
    {
        // A pugixml node is a handle into its document, so the document is a member and outlives
        // this call. The next call resets it, after which nodes from an earlier call must not be
        // used.
        _doc.reset();
        _doc.load_string(("<createunits " + attributes +
                          "><eventlist><runevent event=\"warcry\"/></eventlist>"
                          "<eventlistonstop><runevent event=\"calm\"/></eventlistonstop></createunits>")
                             .c_str());
        IntrusivePtr<UnitActiveSkill> s = UnitActiveSkill::create(_doc.first_child(), hero);
        EXPECT_TRUE(s);
        return s;
    }

    pugi::xml_document _doc;
};

TEST_F(ActiveSkillTest, StartsOnlyOnTheRoadUnlessMelee)
{
    Battle battle = start(GameMode::normal);
    IntrusivePtr<FakeHero> hero = probe<FakeHero>(*battle.board, "fakehero.xml", {300.f, 400.f});
    hero->setBasePosition(hero->getPosition());
    IntrusivePtr<UnitActiveSkill> ranged = skill(hero, R"(skillname="desant" name="desant")");
    EXPECT_EQ(ranged->getName(), "desant");
    EXPECT_FALSE(ranged->isMelee());
    // The refused start leaves the skill idle, so the same object can be started again with a
    // point on the road. A melee skill takes the far point as well, because it does not act on the
    // point it is given.
    EXPECT_FALSE(ranged->startExecution({300.f, 600.f}));
    EXPECT_FALSE(ranged->execution());
    EXPECT_TRUE(ranged->startExecution({300.f, 420.f}));
    EXPECT_TRUE(ranged->execution());
    EXPECT_EQ(ranged->getTargetPoint(), eng::Vec2(300.f, 420.f));

    IntrusivePtr<UnitActiveSkill> melee = skill(hero, R"(skillname="cry" name="" melee="yes")");
    EXPECT_TRUE(melee->startExecution({300.f, 600.f}));
}

TEST_F(ActiveSkillTest, DropsItsUnitsWithTheCountAndLifetimeOfItsLevel)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<FakeHero> hero = probe<FakeHero>(board, "fakehero.xml", {300.f, 400.f});
    hero->setBasePosition(hero->getPosition());
    hero->trace({"warcry", "calm"});
    // The skill table's "paratroopers" entry at level 1: four units for 18 seconds. The unit dropped has no
    // entry of its own, so the board keeps those values.
    IntrusivePtr<UnitActiveSkill> s =
        skill(hero, R"(skillname="paratroopers" name="desant" stopunit="no" unitskilllevel="1")");
    // Counted once the hero is on the board, so the difference is just the units dropped.
    const size_t before = board.getUnits(1).size();
    ASSERT_TRUE(s->startExecution({320.f, 405.f}));
    // With stopunit="no" there is no hold, so one update runs the event list, drops the units,
    // runs the stop list and ends. The hero is told of both the start and the end within that
    // update.
    s->update(kFrame, hero);
    EXPECT_FALSE(s->execution());
    EXPECT_EQ(board.getUnits(1).size(), before + 4);
    ASSERT_EQ(board.getTimedUnits().size(), 4u);
    EXPECT_FLOAT_EQ(board.getTimedUnits().front().second, 18.f);
    EXPECT_TRUE(dynamic_cast<UnitDesant*>(board.getTimedUnits().front().first.ptr()));
    EXPECT_EQ(hero->events, (std::vector<std::string>{"warcry", "calm"}));
    // Without stopunit the hero is told of the run but not stopped or moved.
    EXPECT_EQ(hero->executions, (std::vector<bool>{true, false}));
    EXPECT_TRUE(hero->moves.empty());
}

TEST_F(ActiveSkillTest, LevelPastTheTableCountsAsUnlisted)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    IntrusivePtr<FakeHero> hero = probe<FakeHero>(board, "fakehero.xml", {300.f, 400.f});
    hero->setBasePosition(hero->getPosition());
    IntrusivePtr<UnitActiveSkill> s =
        skill(hero, R"(skillname="paratroopers" name="desant" stopunit="no" unitskilllevel="7")");
    // The log is captured before the start so that the message about the level is caught. A level
    // without an entry does not cancel the skill: it falls back to one unit and a lifetime of 0.
    eng::LogCapture log;
    ASSERT_TRUE(s->startExecution({320.f, 405.f}));
    s->update(kFrame, hero);
    EXPECT_TRUE(log.contains("no entry for level 7"));
    // One unit, with no lifetime.
    ASSERT_EQ(board.getTimedUnits().size(), 1u);
    EXPECT_FLOAT_EQ(board.getTimedUnits().front().second, 0.f);
}

TEST_F(ActiveSkillTest, MeleeSkillActsBesideTheHeroByItsFacingAndHoldsIt)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    step(1);
    struct Case
    {
        unsigned angle;
        float side;
    };
    // Facing strictly between 90 and 270 degrees turns the offset round.
    const Case cases[] = {{0, 1.f}, {90, 1.f}, {180, -1.f}, {270, 1.f}};
    // The offset 40x5 is added to or taken from the hero's position as a whole. Facing 0, 90 or
    // 270 the point is (340, 405); facing 180 it is (260, 395). The limits 90 and 270 themselves
    // do not turn it.
    for (const Case& c : cases)
    {
        IntrusivePtr<FakeHero> hero = probe<FakeHero>(board, "fakehero.xml", {300.f, 400.f});
        hero->setBasePosition(hero->getPosition());
        hero->getMover().setCurrentAngle(c.angle);
        hero->trace({"warcry", "calm"});
        IntrusivePtr<UnitActiveSkill> s = skill(
            hero, R"(skillname="cry" name="desant" melee="yes" offset="40x5" stopduration="0.5" count="1")");
        // A melee skill replaces the point it is given, so the zero point only fills the argument;
        // the real target is known after the first update.
        ASSERT_TRUE(s->startExecution({0.f, 0.f}));
        s->update(kFrame, hero);
        EXPECT_EQ(s->getTargetPoint(), eng::Vec2(300.f + 40.f * c.side, 400.f + 5.f * c.side)) << c.angle;
        // The hero stands where it is for the hold.
        EXPECT_EQ(hero->executions, (std::vector<bool>{true})) << c.angle;
        ASSERT_EQ(hero->moves.size(), 1u);
        EXPECT_EQ(hero->moves[0], eng::Vec2(300.f, 400.f));
        EXPECT_TRUE(s->execution());
        // Starts at 1 for the update already made above. The hold of 0.5 seconds is 30 frames, and
        // the updates of no time inside the loop must not shorten it.
        int held = 1;
        while (s->execution() && held < 100)
        {
            s->update(kFrame, hero);
            s->update(0.f, hero);
            ++held;
        }
        EXPECT_NEAR(held, 31, 2) << c.angle;
        EXPECT_EQ(hero->executions, (std::vector<bool>{true, false})) << c.angle;
        EXPECT_EQ(hero->events, (std::vector<std::string>{"warcry", "calm"})) << c.angle;

        // The count is used up: a second start runs only the stop list.
        ASSERT_TRUE(s->startExecution({0.f, 0.f}));
        const size_t units = board.getUnits(1).size();
        for (int i = 0; i < 40; ++i)
            s->update(kFrame, hero);
        EXPECT_EQ(board.getUnits(1).size(), units);
        EXPECT_EQ(hero->events.back(), "calm");
    }
    // Each case dropped one troop beside the hero.
    int troops = 0;
    // The cases share one board and their heroes stay on it. FakeHero is itself a UnitDesant, so
    // heroes have to be left out for the four dropped troops to be counted.
    for (const auto& unit : board.getUnits(1))
        if (dynamic_cast<UnitDesant*>(unit.ptr()) && !dynamic_cast<FakeHero*>(unit.ptr())) ++troops;
    EXPECT_EQ(troops, 4);
}
