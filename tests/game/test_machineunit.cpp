// The unit behaviour machine: state and event vocabulary, the "params" element, the firing step with its
// volley timing, and the tower and creep archetypes of the battle content driven frame by frame.

#include "test_unit_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>

using namespace unittest;

namespace
{

// A machine that records its shots with the time they happened.
class ShotMachine : public MachineUnit
{
public:
    // The index counts within one volley, and the time is the machine's clock as advanced by
    // tick().
    void on_shoot(unsigned index) override { shots.emplace_back(index, now); }
    void tick(float dt)
    {
        // The clock moves before the machine does, so a shot fired during the first frame is
        // stamped with kFrame and not with 0.
        now += dt;
        update(dt);
    }

    float now = 0.f;
    // Pairs of shot index and time, in firing order. Nothing empties the list, so tests compare
    // its size between frames.
    std::vector<std::pair<unsigned, float>> shots;
};

// The document is returned whole because the nodes handed to load() and load_params() are only
// handles into it. Callers keep it in a named variable until loading is done.
pugi::xml_document parse(const char* text)
{
    pugi::xml_document doc;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so only compiles in a
    // function returning void. After a parse failure the test goes on with whatever was parsed.
    EXPECT_TRUE(doc.load_string(text)) << text;
    return doc;
}

// readyfire shoots until its charges run out, charging refills them.
const char* kVolleyMachine = R"(
<machine_unit start_state="readyfire">
  <params>
    <state_readyfire charge_volume="3" delay="0.5" havetarget="no"/>
    <state_charging duration="1"/>
  </params>
  <transitions>
    <readyfire charge="charging"/>
    <charging ready="readyfire"/>
  </transitions>
</machine_unit>)";

// Units made through this fixture are remembered in `made` and cleared at the end, which breaks
// the references between a tower and its targets. Tests read the outcome from the board's `hits`
// and from the traced events of a unit.
class MachineUnitTest : public UnitEnvTest
{
protected:
    void SetUp() override
    {
        UnitEnvTest::SetUp();
        board = make_intrusive<RecordingBoard>();
    }
    void TearDown() override
    {
        // A tower holds its targets and a hit creep holds its last damager: the board clears every unit
        // that leaves the battle, so the units made here are cleared the same way.
        for (const IntrusivePtr<ProbeUnit>& unit : made)
            unit->clear();
        // The units are dropped first, then the board they were made on, and the base class tears
        // down its environment last.
        made.clear();
        board.reset(nullptr);
        UnitEnvTest::TearDown();
    }

    // Hides the base class function of the same name so that no unit escapes the cleanup in
    // TearDown(). `previous` is the unit being upgraded, or null for a fresh one.
    IntrusivePtr<ProbeUnit> makeUnit(const std::string& file, GameBoard* onBoard,
                                     const Unit* previous = nullptr)
    {
        // The qualified name is needed: a plain makeUnit() would call this function again without
        // end.
        IntrusivePtr<ProbeUnit> unit = UnitEnvTest::makeUnit(file, onBoard, previous);
        made.push_back(unit);
        return unit;
    }

    // Frames until the unit's machine is in the state (at most `limit`); -1 when it never gets there.
    static int framesUntil(Unit* unit, int state, int limit)
    {
        for (int i = 1; i <= limit; ++i)
        {
            // The update comes before the check, so the result is at least 1 and the state before
            // the call is not looked at. A unit already in the wanted state yields 1 if it is
            // still there after one frame. Only this unit is updated, so creeps and other towers
            // stand still meanwhile.
            unit->update(kFrame);
            if (unit->current_state_tag() == state) return i;
        }
        return -1;
    }

    IntrusivePtr<RecordingBoard> board;
    std::vector<IntrusivePtr<ProbeUnit>> made;
};

// Pins the numbers and names in both directions. States and events are numbered apart although
// they share words: "sleep" is state 2 but event 6, "move" is state 8 but event 7, so a tag of one
// kind must not be passed where the other is expected.
TEST(MachineUnitVocabulary, StatesEventsAndStart)
{
    MachineUnit machine;
    ASSERT_TRUE(machine.init());
    const std::pair<int, const char*> states[] = {
        {1, "enter"},    {2, "sleep"},      {3, "cocking"}, {4, "relaxation"}, {5, "readyfire"},
        {6, "charging"}, {7, "waittarget"}, {8, "move"},    {9, "stop"},       {10, "death"},
    };
    for (const auto& [tag, name] : states)
    {
        EXPECT_EQ(machine.state(tag).get_string_name(), name);
        EXPECT_EQ(machine.state(std::string(name)).get_name(), tag);
        EXPECT_EQ(MachineUnit::state_tag_by_name(name), tag);
    }
    EXPECT_EQ(MachineUnit::state_tag_by_name("die"), -1) << "an event's name is no state";
    EXPECT_EQ(MachineUnit::state_tag_by_name(""), -1);
    const std::pair<int, const char*> events[] = {
        {1, "seetarget"}, {2, "ready"}, {3, "charge"}, {4, "notarget"}, {5, "relax"},
        {6, "sleep"},     {7, "move"},  {8, "stop"},   {9, "die"},
    };
    for (const auto& [tag, name] : events)
    {
        EXPECT_EQ(machine.event(tag).get_string_name(), name);
        EXPECT_EQ(machine.event(std::string(name)).get_name(), tag);
    }
    // With no start state loaded, init() alone leaves the machine in sleep.
    EXPECT_EQ(machine.current_state_tag(), MachineUnit::state_sleep);
    EXPECT_EQ(machine.current_state_name(), "sleep");
    EXPECT_EQ(MachineUnit().current_state_name(), "") << "before the first start";
    EXPECT_EQ(machine.get_target(), nullptr);
}

TEST(MachineUnitParams, ReadAndDefaults)
{
    MachineUnit machine;
    machine.init();
    auto doc = parse(R"(<params>
        <state_readyfire charge_volume="4" delay="0.25" havetarget="no"/>
        <state_waittarget duration="1.5"/><state_cocking duration="0.3"/><state_charging duration="2"/>
        <state_relaxation duration="0.7"/><state_death duration="0.9"/><state_enter duration="0.4"/>
      </params>)");
    machine.load_params(doc.first_child());
    EXPECT_EQ(machine.getChargeVolume(), 4);
    // Loading the parameters also fills the charges up to the volume, so a machine that starts in
    // readyfire can shoot without charging first.
    EXPECT_EQ(machine.getChargesLeft(), 4);
    EXPECT_FLOAT_EQ(machine.getFireReadyDelay(), 0.25f);
    EXPECT_FALSE(machine.getHaveTarget());
    EXPECT_FLOAT_EQ(machine.getWaitTargetDuration(), 1.5f);
    EXPECT_FLOAT_EQ(machine.getCockingDuration(), 0.3f);
    EXPECT_FLOAT_EQ(machine.getChargingDuration(), 2.f);
    EXPECT_FLOAT_EQ(machine.getRelaxationDuration(), 0.7f);
    EXPECT_FLOAT_EQ(machine.getDeathDuration(), 0.9f);
    EXPECT_FLOAT_EQ(machine.getEnterDuration(), 0.4f);

    // Missing children behave as children without attributes.
    auto empty = parse("<params/>");
    // The same machine is loaded a second time on purpose: values from the first load must be
    // overwritten, not kept. The charge volume goes from 4 to 0 and the charges left go with it.
    machine.load_params(empty.first_child());
    EXPECT_EQ(machine.getChargeVolume(), 0);
    EXPECT_EQ(machine.getChargesLeft(), 0);
    EXPECT_FLOAT_EQ(machine.getFireReadyDelay(), 0.f);
    // The one default that is not zero or false: without the attribute a machine needs a target to
    // fire. The first load had switched this off, so the second one has visibly turned it back on.
    EXPECT_TRUE(machine.getHaveTarget());
    EXPECT_FLOAT_EQ(machine.getWaitTargetDuration(), 0.f);
    EXPECT_FLOAT_EQ(machine.getDeathDuration(), 0.f);
}

TEST(MachineUnitFiring, VolleyTimingAndRecharge)
{
    ShotMachine machine;
    machine.init();
    auto doc = parse(kVolleyMachine);
    machine.load(doc.first_child());
    ASSERT_EQ(machine.current_state_tag(), MachineUnit::state_readyfire);

    // Four seconds reach past the first shot of the second volley, which is due about 2.5 s after
    // the first shot of all.
    while (machine.now < 4.f)
        machine.tick(kFrame);
    ASSERT_GE(machine.shots.size(), 4u);
    const float first = machine.shots[0].second;
    // The first shot needs no delay: it falls in the very first update, when the clock shows one
    // frame.
    EXPECT_NEAR(first, kFrame, 1e-4);
    const float expected[] = {0.f, 0.5f, 1.0f};
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(machine.shots[i].first, i);
        // Shots can only happen on frame boundaries, so a delay of 0.5 s may be seen a frame or so
        // late.
        EXPECT_NEAR(machine.shots[i].second - first, expected[i], 2 * kFrame) << i;
    }
    // At 1.5 s the volley is out: "charge", one second of charging, "ready", and a new volley from index 0.
    EXPECT_EQ(machine.shots[3].first, 0u);
    // The allowance is wider than within a volley, because the way here leads through two state
    // changes as well as the timed waits.
    EXPECT_NEAR(machine.shots[3].second - first, 2.5f, 3 * kFrame);
}

TEST(MachineUnitFiring, OneShotPerFrameAfterALongFrame)
{
    ShotMachine machine;
    machine.init();
    auto doc = parse(kVolleyMachine);
    machine.load(doc.first_child());

    // Two seconds cover the due times of all three shots (0, 0.5 and 1.0 s), yet a single update
    // fires just one of them. A long frame therefore delays shots but loses none.
    machine.tick(2.f);
    ASSERT_EQ(machine.shots.size(), 1u);
    // The timer lags behind; the rest of the volley follows frame by frame.
    machine.tick(kFrame);
    machine.tick(kFrame);
    ASSERT_EQ(machine.shots.size(), 3u);
    EXPECT_EQ(machine.shots[1].first, 1u);
    EXPECT_EQ(machine.shots[2].first, 2u);
    machine.tick(kFrame);
    EXPECT_EQ(machine.shots.size(), 3u);
    // The volley is used up after the third update. The fourth adds no shot, and by the fifth the
    // machine has gone over to charging.
    machine.tick(kFrame);
    EXPECT_EQ(machine.current_state_tag(), MachineUnit::state_charging);
}

// A volume of 0 must not lock the machine up: it still goes round between readyfire and charging,
// with nothing to fire.
TEST(MachineUnitFiring, ChargeVolumeZeroNeverShoots)
{
    ShotMachine machine;
    machine.init();
    auto doc = parse(R"(<machine_unit start_state="readyfire">
        <params><state_readyfire charge_volume="0" delay="0.5" havetarget="no"/>
                <state_charging duration="0.2"/></params>
        <transitions><readyfire charge="charging"/><charging ready="readyfire"/></transitions>
      </machine_unit>)");
    machine.load(doc.first_child());
    int charges = 0;
    int last = machine.current_state_tag();
    while (machine.now < 5.f)
    {
        machine.tick(kFrame);
        // Counts entries into charging, not frames spent there, by comparing with the state after
        // the previous frame. One stay of 0.2 s lasts about 12 frames and must count once.
        if (machine.current_state_tag() == MachineUnit::state_charging && last != MachineUnit::state_charging)
            ++charges;
        last = machine.current_state_tag();
    }
    EXPECT_TRUE(machine.shots.empty());
    // The bound also shows that an empty volley does not sit out the delay. With 0.5 s of delay
    // and 0.2 s of charging per round, 5 s would hold only about 7 rounds.
    EXPECT_GT(charges, 10);
}

TEST_F(MachineUnitTest, FiringWithoutTargetNeedsHaveTargetOff)
{
    writeContent("ini/units/volley.xml",
                 std::string("<unit name=\"volley\" damage=\"10\">") + kVolleyMachine + "</unit>");
    auto unit = makeUnit("volley.xml", board.ptr());
    unit->trace({"on_shoot", "on_shoot0", "on_shoot0_byangle-1", "on_shoot_byangle-1"});
    unit->update(kFrame);
    // One shot sends four events in this order, from the plain name to those carrying the shot
    // index and the direction. The direction reads -1 for this unit, which has no target.
    EXPECT_EQ(unit->events, (std::vector<std::string>{"on_shoot", "on_shoot0", "on_shoot0_byangle-1",
                                                      "on_shoot_byangle-1"}));
    // The unit has damage 10, but without a target the shot produces events only and no hit on the
    // board.
    EXPECT_TRUE(board->hits.empty());

    // With havetarget set, a unit in readyfire without a target asks for another state every frame.
    writeContent("ini/units/needy.xml", R"(<unit name="needy">
        <machine_unit start_state="readyfire">
          <params><state_readyfire charge_volume="2" delay="0.5"/><state_waittarget duration="10"/></params>
          <transitions><readyfire notarget="waittarget"/></transitions>
        </machine_unit></unit>)");
    auto needy = makeUnit("needy.xml", board.ptr());
    needy->trace({"on_shoot"});
    needy->update(kFrame);
    // The first update only queues "notarget"; the state changes when the second update handles
    // the queue. Code that reacts to a lost target has to allow for this frame.
    EXPECT_EQ(needy->queued_events(), 1u);
    needy->update(kFrame);
    EXPECT_EQ(needy->current_state_tag(), MachineUnit::state_waittarget);
    EXPECT_TRUE(needy->events.empty());
    // Asking for another state costs nothing: both charges are still there for when a target turns
    // up.
    EXPECT_EQ(needy->getChargesLeft(), 2);
}

TEST_F(MachineUnitTest, TowerWaitsAimsFiresAtItsRateAndRelaxes)
{
    // The direction the tower looks in while waiting is drawn at random, so the seed keeps runs
    // repeatable.
    srand48(11);
    auto tower = makeUnit("tesla1.xml", board.ptr());
    auto creep = makeUnit("soldier.xml", board.ptr());
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_sleep);
    EXPECT_EQ(tower->getMaxTargets(), 3);

    tower->capture_targets({creep});
    // Handing over targets changes the state inside the call, without waiting for an update.
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_cocking);
    EXPECT_EQ(tower->getMachineTarget(), creep.ptr());

    // Cocking 0.3 s, then a hit on the first frame in readyfire, then one hit per delay + charging (1.5 s).
    std::vector<int> hitFrames;
    // Five seconds are 300 frames. With hits near frames 19, 109 and 199 there is room for the
    // three that are compared below.
    for (int frame = 1; frame <= 60 * 5; ++frame)
    {
        const size_t before = board->hits.size();
        tower->update(kFrame);
        creep->update(kFrame);
        // Notes the frame once, however many hits it brought, so the gaps between entries are gaps
        // between volleys.
        if (board->hits.size() != before) hitFrames.push_back(frame);
    }
    ASSERT_GE(hitFrames.size(), 3u);
    // Cocking takes 0.3 s, which is 18 frames, and the hit lands on the frame after. The gaps that
    // follow are 1.5 s, or 90 frames.
    EXPECT_NEAR(hitFrames[0], 18 + 1, 2);
    EXPECT_NEAR(hitFrames[1] - hitFrames[0], 90, 3);
    EXPECT_NEAR(hitFrames[2] - hitFrames[1], 90, 3);
    EXPECT_EQ(board->hits[0].damager, tower.ptr());
    EXPECT_FLOAT_EQ(board->hits[0].amount, 12.f);
    // Each hit also leaves electric damage over time on the creep.
    EXPECT_LT(creep->getCurrentHealth(), 100.f - 12.f * hitFrames.size());

    // The target is lost: look around (waittarget, 1 s), relax (0.5 s), sleep.
    ASSERT_EQ(framesUntil(tower.ptr(), MachineUnit::state_readyfire, 120) >= 0, true);
    tower->trace({"on_waittarget", "on_waittarget_0.00", "on_waittarget_90.00", "on_waittarget_180.00",
                  "on_waittarget_270.00", "on_relaxation", "on_sleep"});
    tower->capture_targets({});
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_waittarget);
    // Entering the state sends the plain event and one with the chosen angle. Which of the four
    // angles it is depends on the random draw, so only the start and the ".00" ending are checked.
    ASSERT_EQ(tower->events.size(), 2u);
    EXPECT_EQ(tower->events[0], "on_waittarget");
    EXPECT_EQ(tower->events[1].rfind("on_waittarget_", 0), 0u);
    EXPECT_EQ(tower->events[1].substr(tower->events[1].size() - 3), ".00");
    const int waited = framesUntil(tower.ptr(), MachineUnit::state_relaxation, 200);
    // One second is 60 frames, plus one for the change of state.
    EXPECT_NEAR(waited, 61, 2);
    const int relaxed = framesUntil(tower.ptr(), MachineUnit::state_sleep, 200);
    EXPECT_NEAR(relaxed, 30, 2);
    EXPECT_EQ(tower->events.back(), "on_sleep");

    // A new target wakes the tower: it aims again first.
    tower->capture_targets({creep});
    EXPECT_EQ(tower->current_state_tag(), MachineUnit::state_cocking);
}

TEST_F(MachineUnitTest, TowerFacesItsTargetExceptWhileMoving)
{
    auto tower = makeUnit("tesla1.xml", board.ptr());
    tower->setPosition(eng::Vec2(200, 200));
    auto creep = makeUnit("soldier.xml", board.ptr());
    creep->setPosition(eng::Vec2(200, 400));
    tower->capture_targets({creep});
    tower->update(kFrame);
    // The creep is straight above the tower, as y grows upwards, and angles run clockwise from the
    // right: down is 90 and up is 270. The tower turns during update().
    EXPECT_EQ(tower->getDirection(), 270);
}

// An upgraded tower carries on where the old one stood instead of starting asleep. State, timer
// and remaining charges come from the old unit, while the charge volume and the damage are its
// own.
TEST_F(MachineUnitTest, UpgradeTakesOverStateTimerAndCharges)
{
    auto old = makeUnit("tesla2.xml", board.ptr());
    auto creep = makeUnit("soldier.xml", board.ptr());
    old->capture_targets({creep});
    ASSERT_GE(framesUntil(old.ptr(), MachineUnit::state_readyfire, 60), 0);
    // In the middle of the volley: one of two charges fired.
    old->update(kFrame);
    ASSERT_EQ(old->getChargesLeft(), 1);
    // One more frame lets the timer run on, so the comparison below is not made at the very moment
    // of a shot.
    old->update(kFrame);

    auto next = makeUnit("tesla3.xml", board.ptr(), old.ptr());
    EXPECT_EQ(next->current_state_tag(), MachineUnit::state_readyfire);
    EXPECT_FLOAT_EQ(next->getTimer(), old->getTimer());
    EXPECT_EQ(next->getChargesLeft(), 1);
    // The volume is the new tower's 3, although just 1 charge is left. The larger volume takes
    // effect only at the next recharge.
    EXPECT_EQ(next->getChargeVolume(), 3);

    // The volley goes on with the taken-over charge, then recharges to the new volume and fires at once.
    next->capture_targets({creep});
    const size_t hits = board->hits.size();
    ASSERT_GE(framesUntil(next.ptr(), MachineUnit::state_charging, 60), 0);
    // Exactly one hit before charging: the charge taken over from the old tower, fired with the
    // new tower's damage of 26.
    EXPECT_EQ(board->hits.size(), hits + 1);
    EXPECT_FLOAT_EQ(board->hits.back().amount, 26.f);
    ASSERT_GE(framesUntil(next.ptr(), MachineUnit::state_readyfire, 120), 0);
    // The volley was refilled to 3 and its first shot falls in the same frame that brings
    // readyfire, which leaves 2 charges and one more hit.
    EXPECT_EQ(next->getChargesLeft(), 2);
    EXPECT_EQ(board->hits.size(), hits + 2);
}

TEST_F(MachineUnitTest, CreepWalksStopsAtTheEndAndDies)
{
    auto creep = makeUnit("soldier.xml", board.ptr());
    creep->trace({"on_move", "on_stop", "on_die", "on_die_finish"});
    creep->getMover().setRoute({eng::Vec2(100, 100), eng::Vec2(300, 100)});
    creep->move();
    EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_move);
    EXPECT_EQ(creep->events, std::vector<std::string>{"on_move"});
    // The flag must be down while walking, since it is checked again after the stop.
    EXPECT_FALSE(creep->getMoveFinished());

    creep->update(1.f);
    // One second at 40 points per second takes the creep from x = 100 to 140. The remaining 160
    // points need 4 s, which gives the 240 frames below.
    EXPECT_NEAR(creep->getPositionX(), 140.f, 1e-3);
    // 200 points at 40 per second across the screen.
    const int frames = framesUntil(creep.ptr(), MachineUnit::state_stop, 400);
    EXPECT_NEAR(frames, 240, 2);
    EXPECT_TRUE(creep->getMoveFinished());
    // A creep that has stopped reports -1 instead of keeping the angle it walked at.
    EXPECT_EQ(creep->getDirection(), -1);
    EXPECT_EQ(creep->events.back(), "on_stop");

    // The board's death handling: "stop", then "die".
    creep->stop();
    creep->die();
    EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_death);
    // die() itself brings the health down to 0; nothing in this test has damaged the creep.
    EXPECT_FLOAT_EQ(creep->getCurrentHealth(), 0.f);
    EXPECT_EQ(creep->events.back(), "on_die");
    EXPECT_EQ(creep->getChildByName("skin")->isVisible(), false);
    const int dying = framesUntil(creep.ptr(), MachineUnit::state_sleep, 100);
    EXPECT_NEAR(dying, 31, 2);
    EXPECT_EQ(creep->events.back(), "on_die_finish");
    // The check above looks only at the last event. Counting makes sure the end of death was not
    // announced twice, as it hands the unit over to the board.
    EXPECT_EQ(std::count(creep->events.begin(), creep->events.end(), "on_die_finish"), 1);
}

TEST_F(MachineUnitTest, DeathEndsThroughTheBoardPipeline)
{
    auto creep = makeUnit("soldier.xml", board.ptr());
    board->addUnit(creep.ptr());
    creep->setCurrentHealth(0);
    // preDeath() puts the unit on the death list and starts its death state in one call. The unit
    // is then updated directly and the board never is, so the list can only be emptied from the
    // unit's side.
    board->preDeath(creep.ptr());
    ASSERT_EQ(board->getDeathUnits().size(), 1u);
    EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_death);
    ASSERT_GE(framesUntil(creep.ptr(), MachineUnit::state_sleep, 100), 0);
    // on_die_finish handed the unit to the board, which let it go.
    EXPECT_TRUE(board->getDeathUnits().empty());
}

TEST_F(MachineUnitTest, WalkingWithoutRouteStopsAtOnce)
{
    auto creep = makeUnit("soldier.xml", board.ptr());
    creep->move();
    // No update is run: with nothing to walk, the stop already happens within move().
    EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_stop);
}

TEST_F(MachineUnitTest, EnterStateIsTimedThenStops)
{
    writeContent("ini/units/spawnling.xml", R"(<unit template="ini/units/creep_base.xml" name="spawnling"
        health="30" velocity="70">
        <machine_unit start_state="enter">
          <params><state_enter duration="0.4"/><state_death duration="0.3"/></params>
          <transitions><enter stop="move"/></transitions>
        </machine_unit>
        <events><enter name="on_enter"><setproperty target="skin" property="opacity" value="128"/></enter></events>
      </unit>)");
    auto unit = makeUnit("spawnling.xml", board.ptr());
    // The start state is entered while the unit is being made, so its event has already set the
    // opacity to 128 here.
    EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_enter);
    EXPECT_EQ(unit->getChildByName("skin")->getOpacity(), 128);
    // The route has to be there before the enter state ends. Without one the unit would fall
    // straight through move into stop, and the wait below would miss it.
    unit->getMover().setRoute({eng::Vec2(0, 100), eng::Vec2(500, 100)});
    const int frames = framesUntil(unit.ptr(), MachineUnit::state_move, 100);
    // The end of the timed state raises "stop", which this unit maps to move. 0.4 s are 24 frames,
    // plus one for the change.
    EXPECT_NEAR(frames, 25, 2);
}

TEST_F(MachineUnitTest, DieStateFinishEndsDeathAtOnce)
{
    writeContent("ini/units/slowdeath.xml", R"(<unit name="slowdeath" health="10">
        <machine_unit><params><state_death duration="5"/></params>
          <transitions><sleep die="death"/><death stop="sleep"/></transitions></machine_unit></unit>)");
    auto unit = makeUnit("slowdeath.xml", board.ptr());
    unit->die();
    ASSERT_EQ(unit->current_state_tag(), MachineUnit::state_death);
    unit->update(kFrame);
    // With a death of 5 s, or 300 frames, one frame cannot end it. That leaves dieStateFinish() as
    // the cause of what follows.
    EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_death);
    unit->dieStateFinish();
    // The call does not change the state by itself: the unit leaves death on the second update
    // after it.
    EXPECT_EQ(framesUntil(unit.ptr(), MachineUnit::state_sleep, 3), 2);
}

// Each bad transition is skipped and logged on its own, and the good one after them still works.
// The first names an unknown event, the second an unknown state.
TEST_F(MachineUnitTest, UnknownNamesInTransitionsAreIgnored)
{
    writeContent("ini/units/typo.xml", R"(<unit name="typo">
        <machine_unit><transitions><sleep fly="move"/><sleep move="moving"/><sleep move="move"/></transitions>
        </machine_unit></unit>)");
    // The capture must exist before the unit is made, because the names are checked while its file
    // is loaded.
    eng::LogCapture log;
    auto unit = makeUnit("typo.xml", board.ptr());
    unit->getMover().setRoute({eng::Vec2(0, 0), eng::Vec2(10, 0)});
    unit->move();
    EXPECT_EQ(unit->current_state_tag(), MachineUnit::state_move);
    EXPECT_TRUE(log.contains("fly"));
    EXPECT_TRUE(log.contains("moving"));
}

} // namespace
