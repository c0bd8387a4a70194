/*
 * Checks the state machine: tags and text names, transition tables, the event queue, callbacks and
 * set-up from XML. push_event() only queues; process() takes the queued batch, asks the current
 * state's process() for a target tag, and on a usable answer makes the target current, then runs
 * the old state's deactivation callbacks and the new state's activation callbacks. Walker and
 * RecordingMachine bind their own methods as callbacks and write down what ran, so the tests can
 * compare call order. States and events must be added before their tags are used, because an
 * unknown tag is fatal.
 */
#include "ml/FiniteStateMachine.h"
#include "ml/MachineExt.h"

#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

using FiniteState::CallBack;
using FiniteState::CallBackUpdate;
using FiniteState::Machine;
using FiniteState::State;
using FiniteState::Tag;

namespace
{

enum : Tag
{
    kIdle = 1,
    kWalk = 2,
    kDead = 3,
};
// Event tags are indexes into a state's transition table, so the gap between 2 and 5 shows up
// there as -1 entries. Their numbers overlap with the state tags, which is harmless because the
// two are looked up separately.
enum : Tag
{
    kMove = 1,
    kStop = 2,
    kDie = 5,
};

// Something a game object derives from before its machine, so that the machine is not at offset 0 and the
// bound member pointers need their this-adjustment.
struct Payload
{
    virtual ~Payload() = default;
    double weight = 1.0;
};

// Records every callback together with the state that was current when it ran.
class Walker : public Payload, public Machine
{
public:
    // Sets up states, events and callbacks but no transitions; each test adds the ones it needs.
    // The callbacks are bound to this very object. The states come first because state(tag) is
    // fatal for a tag that has not been added.
    Walker()
    {
        add_state(kIdle, CallBack(this, &Walker::enterIdle)).set_string_name("idle");
        add_state(kWalk, CallBack(this, &Walker::enterWalk)).set_string_name("walk");
        add_state(kDead, CallBack(this, &Walker::enterDead)).set_string_name("dead");
        add_event(kMove).set_string_name("move");
        add_event(kStop).set_string_name("stop");
        add_event(kDie).set_string_name("die");
        state(kIdle).add_onDeactivateCallBack(CallBack(this, &Walker::leaveIdle));
        state(kWalk).add_onDeactivateCallBack(CallBack(this, &Walker::leaveWalk));
        state(kWalk).set_updateCallback(CallBackUpdate(this, &Walker::walking));
    }

    void enterIdle() { note("enter idle"); }
    void leaveIdle() { note("leave idle"); }
    void enterWalk() { note("enter walk"); }
    void leaveWalk() { note("leave walk"); }
    virtual void enterDead() { note("enter dead"); }
    void walking(float dt)
    {
        walked += dt;
        note("walking");
    }

    // Appends the text, "@" and the current state's tag. During start(kIdle) the activation
    // callback therefore logs "enter idle@1", since idle is already current when it runs. The null
    // check covers a machine that has not been started.
    void note(const std::string& what)
    {
        const Tag current = current_state() ? current_state()->get_name() : FiniteState::kNone;
        log.push_back(what + "@" + std::to_string(current));
    }

    std::vector<std::string> log;
    float walked = 0.f;
};

// Overrides a bound virtual member: the binding through the base must still reach the override.
class Zombie : public Walker
{
public:
    void enterDead() override { note("rise again"); }
};

// Gives kNone for a machine that was never started, so callers can compare tags without checking
// current_state() for null.
Tag currentTag(const Machine& m)
{
    return m.current_state() ? m.current_state()->get_name() : FiniteState::kNone;
}

class FsmTest : public ::testing::Test
{
protected:
    // The table shared by the tests that use w: idle goes to walk on move, walk goes to idle on
    // stop, and both go to dead on die. Dead has no way out. Machines that a test declares for
    // itself do not get these transitions.
    void SetUp() override
    {
        w.state(kIdle).add_transition(kMove, kWalk);
        w.state(kWalk).add_transition(kStop, kIdle);
        w.state(kWalk).add_transition(kDie, kDead);
        w.state(kIdle).add_transition(kDie, kDead);
    }
    Walker w;
};

TEST_F(FsmTest, StartEntersWithoutLeavingAnything)
{
    EXPECT_EQ(w.current_state(), nullptr);
    w.start(kIdle);
    EXPECT_EQ(currentTag(w), kIdle);
    // There was no earlier state, so no deactivation entry precedes this one.
    EXPECT_EQ(w.log, (std::vector<std::string>{"enter idle@1"}));
}

TEST_F(FsmTest, SwitchMakesNewStateCurrentBeforeLeavingTheOld)
{
    w.start(kIdle);
    w.log.clear();
    w.push_event(kMove);
    w.process();
    EXPECT_EQ(currentTag(w), kWalk);
    // The old state's deactivation already sees the new state as current; activation follows.
    EXPECT_EQ(w.log, (std::vector<std::string>{"leave idle@2", "enter walk@2"}));
}

TEST_F(FsmTest, EventsWaitInTheQueueUntilProcess)
{
    w.start(kIdle);
    w.push_event(kMove);
    w.push_event(kStop);
    EXPECT_EQ(w.queued_events(), 2u);
    // Idle does answer move, so staying in idle shows that pushing alone never switches.
    EXPECT_EQ(currentTag(w), kIdle);
    w.process();
    EXPECT_EQ(w.queued_events(), 0u);
}

TEST_F(FsmTest, OneBatchPassesThroughSeveralStatesAndDropsUnansweredEvents)
{
    w.start(kIdle);
    w.log.clear();
    // idle: stop has no transition (dropped); move -> walk; move again unanswered in walk; die -> dead.
    w.push_event(kStop);
    w.push_event(kMove);
    w.push_event(kMove);
    w.push_event(kDie);
    w.process();
    EXPECT_EQ(currentTag(w), kDead);
    // Both entries of a switch carry the target's tag: 2 for idle to walk, then 3 for walk to
    // dead. The dropped stop and the second move leave no trace in the log.
    EXPECT_EQ(w.log,
              (std::vector<std::string>{"leave idle@2", "enter walk@2", "leave walk@3", "enter dead@3"}));
}

TEST_F(FsmTest, StartOnTheCurrentStateLeavesAndEntersItAgain)
{
    w.start(kWalk);
    w.log.clear();
    // Starting the state that is already current is not skipped: its deactivation callbacks run,
    // then its activation callbacks.
    w.start(kWalk);
    EXPECT_EQ(w.log, (std::vector<std::string>{"leave walk@2", "enter walk@2"}));
}

TEST_F(FsmTest, EventPushedFromActivationWaitsForTheNextProcess)
{
    struct Bouncer : Walker
    {
        void bounce() { push_event(kStop); }
    } b;
    b.state(kIdle).add_transition(kMove, kWalk);
    b.state(kWalk).add_transition(kStop, kIdle);
    // Added after the callback from Walker's constructor, so bounce() runs once "enter walk" is
    // logged. Its stop arrives while process() is still handling move.
    b.state(kWalk).add_onActivateCallBack(CallBack(&b, &Bouncer::bounce));
    b.start(kIdle);
    b.push_event(kMove);
    b.process();
    EXPECT_EQ(currentTag(b), kWalk);
    // Walk would answer stop with idle, so both the state and the count of 1 show that the running
    // batch did not pick up the new event. The second process() does.
    EXPECT_EQ(b.queued_events(), 1u);
    b.process();
    EXPECT_EQ(currentTag(b), kIdle);
}

TEST_F(FsmTest, NestedProcessFromACallbackHandlesOnlyTheNewEvents)
{
    // A callback that pushes and processes at once (as a unit's move() does) must not replay the outer batch.
    struct Eager : Walker
    {
        void stopNow()
        {
            push_event(kStop);
            process();
        }
    } e;
    e.state(kIdle).add_transition(kMove, kWalk);
    e.state(kWalk).add_transition(kStop, kIdle);
    e.state(kWalk).add_onActivateCallBack(CallBack(&e, &Eager::stopNow));
    e.start(kIdle);
    e.log.clear();
    e.push_event(kMove);
    e.process();
    EXPECT_EQ(currentTag(e), kIdle);
    // The first two entries belong to the outer move, the last two to the stop handled inside the
    // walk activation callback. A replayed move would have led from idle back into walk and added
    // more entries.
    EXPECT_EQ(e.log,
              (std::vector<std::string>{"leave idle@2", "enter walk@2", "leave walk@1", "enter idle@1"}));
    EXPECT_EQ(e.queued_events(), 0u);
}

TEST_F(FsmTest, ANestedBatchLeavesTheRestOfTheOuterBatchInItsOrder)
{
    // Entering walk stops at once through a nested process; the outer batch's next event then meets idle.
    struct Eager : Walker
    {
        void stopNow()
        {
            push_event(kStop);
            process();
        }
    } e;
    e.state(kIdle).add_transition(kMove, kWalk);
    e.state(kWalk).add_transition(kStop, kIdle);
    // Only idle answers die here. If the outer batch's die were handled while walk is still
    // current, it would be dropped and the machine would not end in dead.
    e.state(kIdle).add_transition(kDie, kDead);
    e.state(kWalk).add_onActivateCallBack(CallBack(&e, &Eager::stopNow));
    e.start(kIdle);
    e.log.clear();
    e.process();
    EXPECT_TRUE(e.log.empty()) << "nothing queued, nothing runs";

    // Several rounds on one machine show that a nested batch leaves nothing behind that changes
    // the next one. From the second round on, start(kIdle) leaves dead, which has no deactivation
    // callback, and the log is cleared afterwards anyway.
    for (int round = 0; round < 3; ++round)
    {
        e.start(kIdle);
        e.log.clear();
        e.push_event(kMove);
        e.push_event(kDie);
        e.process();
        EXPECT_EQ(currentTag(e), kDead) << round;
        // Move leads to walk, the nested stop leads back to idle, and only then does the outer die
        // lead from idle to dead. The order of the tags is therefore 2, 2, 1, 1, 3, 3.
        EXPECT_EQ(e.log, (std::vector<std::string>{"leave idle@2", "enter walk@2", "leave walk@1",
                                                   "enter idle@1", "leave idle@3", "enter dead@3"}))
            << round;
        EXPECT_EQ(e.queued_events(), 0u);
    }
}

TEST_F(FsmTest, ABatchCutShortByAFailingCallbackLeavesNothingBehind)
{
    struct Fragile : Walker
    {
        void failOnce()
        {
            if (failed) return;
            // Set before the assertion, because nothing after the assertion runs; a later entry
            // into walk would then pass.
            failed = true;
            ENG_ASSERT_MSG(false, "walk failed");
        }
        bool failed = false;
    } f;
    f.state(kIdle).add_transition(kMove, kWalk);
    f.state(kWalk).add_transition(kStop, kIdle);
    f.state(kWalk).add_onActivateCallBack(CallBack(&f, &Fragile::failOnce));
    f.start(kIdle);
    f.push_event(kMove);
    f.push_event(kStop);
    EXPECT_FATAL(f.process(), "walk failed");

    // The events of the broken batch are gone; the next batch is handled as usual.
    f.log.clear();
    // The switch to walk had already happened when its activation callback failed, so walk is
    // current and this stop leads to idle.
    f.push_event(kStop);
    f.process();
    EXPECT_EQ(currentTag(f), kIdle);
    EXPECT_EQ(f.log, (std::vector<std::string>{"leave walk@1", "enter idle@1"}));
    EXPECT_EQ(f.queued_events(), 0u);
}

// add_transition() reports whether the transition was stored. Walk already answers stop with idle,
// so the attempt to send it to dead is refused and the old target stays.
TEST_F(FsmTest, FirstTransitionAddedWins)
{
    EXPECT_FALSE(w.state(kWalk).add_transition(kStop, kDead));
    EXPECT_TRUE(w.state(kDead).add_transition(kStop, kIdle));
    EXPECT_EQ(w.state(kWalk).process(kStop), kIdle);
    // The table grows with -1 entries up to the event's tag.
    EXPECT_EQ(w.state(kWalk).transitions(), (std::vector<Tag>{-1, -1, kIdle, -1, -1, kDead}));
    // Three ways to get no answer: tag 3 lies within the table but holds -1, tag 99 lies beyond
    // its six entries, and -1 is no index at all.
    EXPECT_EQ(w.state(kWalk).process(3), FiniteState::kNone);
    EXPECT_EQ(w.state(kWalk).process(99), FiniteState::kNone);
    EXPECT_EQ(w.state(kWalk).process(-1), FiniteState::kNone);
}

// After the set-up the child's table is {-1, 2}, that of state 2 is {3, -1, -1, 4} and that of
// state 4 is {-1, -1, 4}. Events 0 and 1 lie within the child's table and are settled there, even
// by -1. Events 2 and 3 lie beyond it and go to state 2, the first parent, whose -1 for event 2 is
// final although state 4 would answer 4.
TEST_F(FsmTest, ParentAnswersOnlyEventsBeyondTheTable)
{
    Machine m;
    for (Tag t : {1, 2, 3, 4})
        m.add_state(t);
    for (Tag e : {0, 1, 2, 3})
        m.add_event(e);
    State& child = m.state(1);
    m.state(2).add_transition(0, 3);
    m.state(2).add_transition(3, 4);
    m.state(4).add_transition(2, 4);
    child.add_transition(1, 2);
    child.inherit_transitions(2);
    child.inherit_transitions(4);

    struct Case
    {
        Tag event;
        Tag expected;
        const char* why;
    };
    const Case cases[] = {
        {1, 2, "own entry"},
        {0, -1, "within the table, -1 entry: no fallback"},
        {3, 4, "beyond the table: first parent"},
        {2, -1, "first parent has -1: the second parent is not asked"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(child.process(c.event), c.expected) << c.why;
}

TEST_F(FsmTest, UpdateCallsTheUpdateCallbackWithTheFrameTime)
{
    w.start(kWalk);
    w.log.clear();
    // update() is called on the state directly; no event or process() is involved. The two frame
    // times add up to 0.75, and the later checks expect that sum to stay unchanged.
    w.current_state()->update(0.25f);
    w.current_state()->update(0.5f);
    EXPECT_FLOAT_EQ(w.walked, 0.75f);
    EXPECT_EQ(w.log.size(), 2u);
    // A state without an update callback does nothing.
    w.state(kIdle).update(1.f);
    EXPECT_FLOAT_EQ(w.walked, 0.75f);
    // Replacing with an invalid callback disables it.
    w.state(kWalk).set_updateCallback(CallBackUpdate::null);
    w.state(kWalk).update(1.f);
    EXPECT_FLOAT_EQ(w.walked, 0.75f);
}

TEST_F(FsmTest, InvalidCallbacksAreIgnored)
{
    EXPECT_FALSE(CallBack::null.is_valid());
    // A callback needs both an object and a method to be valid. The casts give the null pointers a
    // type from which the template arguments can be deduced.
    EXPECT_FALSE(CallBack(static_cast<Walker*>(nullptr), &Walker::enterIdle).is_valid());
    EXPECT_FALSE(CallBack(&w, static_cast<void (Walker::*)()>(nullptr)).is_valid());
    EXPECT_TRUE(CallBack(&w, &Walker::enterIdle).is_valid());
    CallBack::null(); // does nothing

    // State 9 gets an invalid callback through each of its three entry points. Entering and
    // leaving it must add nothing to the log, so only idle's own activation remains.
    State& s = w.add_state(9, CallBack::null);
    s.add_onActivateCallBack(CallBack::null);
    s.add_onDeactivateCallBack(CallBack(static_cast<Walker*>(nullptr), &Walker::leaveIdle));
    w.start(9);
    w.start(kIdle);
    EXPECT_EQ(w.log, (std::vector<std::string>{"enter idle@1"}));
}

TEST_F(FsmTest, CallbacksRunInOrderAndCanBeCleared)
{
    // The walk methods serve only as second callbacks here, which is why their entries carry
    // idle's tag. Callbacks of one kind run in the order they were added, with the constructor's
    // first.
    w.state(kIdle).add_onActivateCallBack(CallBack(&w, &Walker::enterWalk));
    w.state(kIdle).add_onDeactivateCallBack(CallBack(&w, &Walker::leaveWalk));
    w.start(kIdle);
    w.start(kIdle);
    EXPECT_EQ(w.log, (std::vector<std::string>{"enter idle@1", "enter walk@1", "leave idle@1", "leave walk@1",
                                               "enter idle@1", "enter walk@1"}));
    w.log.clear();
    // Clearing removes the callbacks bound in the constructor along with those added by this test.
    w.state(kIdle).clear_onActivateCallBack();
    w.state(kIdle).clear_onDeactivateCallBack();
    w.start(kIdle);
    EXPECT_TRUE(w.log.empty());
}

TEST_F(FsmTest, BoundVirtualMemberReachesTheOverride)
{
    // The binding was made in Walker's constructor with &Walker::enterDead. A pointer to a virtual
    // member is resolved when it is called, so the finished object's override runs.
    Zombie z;
    z.state(kIdle).add_transition(kDie, kDead);
    z.start(kIdle);
    z.push_event(kDie);
    z.process();
    EXPECT_EQ(z.log.back(), "rise again@3");
}

TEST_F(FsmTest, DerivedStateClassDecidesItsOwnTransitions)
{
    // Replaces the table lookup: no transition is added in this test, yet the machine follows the
    // answer of process(). The inherited constructors let add_state<Stubborn>() build it like a
    // plain State.
    struct Stubborn : State
    {
        using State::State;
        Tag process(Tag) const override { return kDead; }
    };
    Machine m;
    m.add_state<Stubborn>(7);
    m.add_state(kDead);
    m.add_event(kMove);
    m.start(7);
    m.push_event(kMove);
    m.process();
    EXPECT_EQ(currentTag(m), kDead);
}

TEST_F(FsmTest, AnswerWithoutStateChangesNothing)
{
    struct Wishful : State
    {
        using State::State;
        // No state has tag 42. An unknown target is fatal in start() and add_transition(), but as
        // an answer from process() it is ignored and the current state stays.
        Tag process(Tag) const override { return 42; }
    };
    Machine m;
    m.add_state<Wishful>(1);
    m.add_event(0);
    m.start(1);
    m.push_event(0);
    m.process();
    EXPECT_EQ(currentTag(m), 1);
}

TEST_F(FsmTest, EventsBeforeTheFirstStartAreDroppedSafely)
{
    w.push_event(kMove);
    // With no current state there is nobody to ask, yet the batch is still used up: the move does
    // not wait for a later start().
    w.process();
    EXPECT_EQ(w.current_state(), nullptr);
    EXPECT_EQ(w.queued_events(), 0u);
}

TEST_F(FsmTest, TextNamesFindTheFirstAndUnknownOnesGiveTheDummy)
{
    EXPECT_EQ(&w.state("walk"), &w.state(kWalk));
    EXPECT_EQ(&w.event("die"), &w.event(kDie));
    EXPECT_TRUE(w.is_exist_state("dead"));
    EXPECT_TRUE(w.is_exist_state(kDead));
    EXPECT_TRUE(w.is_exist_event("stop"));
    EXPECT_TRUE(w.is_exist_event(kStop));
    EXPECT_FALSE(w.is_exist_state("fly"));
    EXPECT_FALSE(w.is_exist_state(8));
    EXPECT_FALSE(w.is_exist_event("jump"));
    EXPECT_FALSE(w.is_exist_event(3));

    // An unknown text name gives the dummy, whereas an unknown tag passed to state() or event() is
    // fatal. Code that looks up by text can test the result with is_dummy().
    State& ds = w.state("fly");
    FiniteState::Event& de = w.event("jump");
    EXPECT_EQ(ds.get_name(), -1);
    EXPECT_EQ(ds.get_string_name(), "dummy");
    EXPECT_EQ(de.get_name(), -1);
    EXPECT_EQ(de.get_string_name(), "dummy");
    EXPECT_TRUE(Machine::is_dummy(ds));
    EXPECT_TRUE(Machine::is_dummy(de));
    // The dummy is shared and never takes a transition.
    Walker other;
    EXPECT_EQ(&other.state("fly"), &ds);
    // A transition stored here would show up in each machine that meets an unknown name.
    EXPECT_FALSE(ds.add_transition(kMove, kWalk));
    EXPECT_EQ(ds.process(kMove), FiniteState::kNone);
}

TEST_F(FsmTest, RenamingToAnOwnNameIsAllowed)
{
    // The name is already in use, but by this very object, so the check for taken names must not
    // fire.
    w.state(kWalk).set_name(kWalk);
    w.state(kWalk).set_string_name("walk");
    w.event(kDie).set_name(kDie);
    w.event(kDie).set_string_name("die");
    // Lookup by tag follows the new tag at once, while the text name still finds the same state.
    w.state(kWalk).set_name(20);
    EXPECT_TRUE(w.is_exist_state(20));
    EXPECT_FALSE(w.is_exist_state(kWalk));
    EXPECT_EQ(w.state("walk").get_name(), 20);
}

// Each case triggers one broken precondition and names the text of the condition that has to stop
// it. These strings repeat the assertions' source text, spaces included, so rewording a condition
// in the machine means changing it here too.
TEST(FsmFailures, ProgrammingErrorsStopWithTheConditionText)
{
    struct Case
    {
        const char* what;
        void (*run)(Walker&);
        const char* text;
    };
    const Case cases[] = {
        {"add_state twice", [](Walker& w) { w.add_state(kIdle); },
         "_isvalid( _state( nameState ) ) == false"},
        {"add_event twice", [](Walker& w) { w.add_event(kMove); },
         "_isvalid( _event( nameEvent ) ) == false"},
        {"state by unknown tag", [](Walker& w) { w.state(77); }, "_isvalid( i )"},
        {"event by unknown tag", [](Walker& w) { w.event(77); }, "_isvalid( i )"},
        {"push unknown event", [](Walker& w) { w.push_event(77); }, "_isvalid( i )"},
        {"start unknown state", [](Walker& w) { w.start(77); }, "_isvalid( i )"},
        {"transition on unknown event", [](Walker& w) { w.state(kIdle).add_transition(77, kWalk); },
         "_isvalid( i )"},
        {"transition to unknown state", [](Walker& w) { w.state(kIdle).add_transition(kMove, 77); },
         "_isvalid( i )"},
        {"state tag taken", [](Walker& w) { w.state(kIdle).set_name(kWalk); },
         "_machine.is_exist_state( name ) == false"},
        {"state text taken", [](Walker& w) { w.state(kIdle).set_string_name("walk"); },
         "_machine.is_exist_state( name ) == false"},
        {"event tag taken", [](Walker& w) { w.event(kMove).set_name(kStop); },
         "_machine.is_exist_event( name ) == false"},
        {"event text taken", [](Walker& w) { w.event(kMove).set_string_name("die"); },
         "_machine.is_exist_event( name ) == false"},
        {"negative event tag", [](Walker& w) { w.add_event(-1); }, "name >= 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh machine per case, so whatever a stopped call left behind can't affect the next
        // one.
        Walker w;
        EXPECT_FATAL(c.run(w), c.text);
    }
}

// ---- XML set-up

class RecordingMachine : public MachineExt
{
public:
    RecordingMachine()
    {
        add_state(kIdle, CallBack(this, &RecordingMachine::entered)).set_string_name("idle");
        add_state(kWalk, CallBack(this, &RecordingMachine::entered)).set_string_name("walk");
        add_state(kDead, CallBack(this, &RecordingMachine::entered)).set_string_name("dead");
        add_event(kMove).set_string_name("move");
        add_event(kStop).set_string_name("stop");
        add_event(kDie).set_string_name("die");
    }
    void load_params(const pugi::xml_node& node) override
    {
        sections.push_back(std::string("params:") + node.attribute("speed").as_string());
    }
    void load_other(const pugi::xml_node& node) override { sections.push_back(node.name()); }
    // The target is current before its activation callbacks run, so current_state() is not null
    // here, even on the first start.
    void entered() { entries.push_back(current_state()->get_string_name()); }

    std::vector<std::string> sections;
    std::vector<std::string> entries;
};

pugi::xml_document loadFixture(const std::string& name)
{
    pugi::xml_document doc;
    const std::string path = std::string(TD_FIXTURES_DIR) + "/fsm/" + name;
    // ASSERT_TRUE can't be used in a function that returns a value. After a failure the test goes
    // on with an empty document and the path appears in the message.
    EXPECT_TRUE(doc.load_file(path.c_str())) << path;
    return doc;
}

TEST(MachineExtTest, LoadsTransitionsHooksAndStartState)
{
    pugi::xml_document doc = loadFixture("walker.xml");
    RecordingMachine m;
    // Created before load(), whose messages are checked further down.
    eng::LogCapture capture;
    m.load(doc.child("machine_unit"));

    // Hooks in document order; "transitions" is not handed to them.
    EXPECT_EQ(m.sections, (std::vector<std::string>{"params:3", "sounds", "params:5"}));
    EXPECT_EQ(m.entries, (std::vector<std::string>{"idle"}));
    EXPECT_EQ(m.current_state()->get_string_name(), "idle");

    struct Case
    {
        Tag state;
        Tag event;
        Tag expected;
        const char* why;
    };
    const Case cases[] = {
        {kIdle, kMove, kWalk, "first attribute is the transition"},
        {kIdle, kDie, kDead, "one transition per element"},
        {kWalk, kStop, kIdle, "first definition wins over walk stop=dead"},
        {kWalk, kDie, kDead, "second element for the same source"},
        {kDead, kStop, -1, "unknown target state makes the transition void"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.state(c.state).process(c.event), c.expected) << c.why;
    // The further attribute "ignored" of <idle> did not add idle -> dead on some event named "ignored".
    EXPECT_EQ(m.state(kIdle).transitions(), (std::vector<Tag>{-1, kWalk, -1, -1, -1, kDead}));

    // Unknown names are content errors: logged, never fatal.
    EXPECT_TRUE(capture.contains("[flying]"));
    EXPECT_TRUE(capture.contains("jump"));
    EXPECT_TRUE(capture.contains("nowhere"));
    EXPECT_TRUE(capture.contains("names no event"));

    // The transitions read from XML now drive the machine: move leads from idle to walk.
    m.push_event(kMove);
    m.process();
    EXPECT_EQ(m.current_state()->get_string_name(), "walk");
}

TEST(MachineExtTest, UnknownStartStateIsLoggedAndKeepsTheCurrentState)
{
    pugi::xml_document doc = loadFixture("bad_start.xml");
    RecordingMachine m;
    // Gives the machine a current state that a failed start would visibly disturb; the entry this
    // makes is cleared before loading.
    m.start(kDead);
    m.entries.clear();
    eng::LogCapture capture;
    m.load(doc.child("machine_unit"));
    EXPECT_EQ(m.current_state()->get_name(), kDead);
    EXPECT_TRUE(m.entries.empty());
    EXPECT_TRUE(capture.contains("swimming"));
    // The bad start state does not stop the rest of the set-up: the file's transitions are in
    // place.
    EXPECT_EQ(m.state(kIdle).process(kMove), kWalk);
}

TEST(MachineExtTest, EmptyOrMissingStartStateDoesNotStart)
{
    // A missing attribute and an empty one are treated alike: no state is entered, and without
    // child elements no hook is called.
    for (const char* text : {"<m/>", "<m start_state=\"\"/>"})
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text));
        RecordingMachine m;
        m.load(doc.first_child());
        EXPECT_EQ(m.current_state(), nullptr) << text;
        EXPECT_TRUE(m.sections.empty());
    }
}

} // namespace
