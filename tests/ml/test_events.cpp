// Declarative events: every event kind executed against a small tree, their parameters and failures.

#include "test_loader_sandbox.h"

#include "ml/Audio/AudioEngine.h"
#include "ml/Events.h"
#include "ml/NodeExt.h"
#include "ml/ObjectFactory.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Diagnostics.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using mltest::LoaderSandbox;
using mltest::Xml;

// Records the properties it is given by name.
class RecordingExt : public NodeExt_
{
public:
    static IntrusivePtr<RecordingExt> create()
    {
        auto node = make_intrusive<RecordingExt>();
        node->init();
        return node;
    }
    using NodeExt::setProperty;
    // Answers true for any name, so each property given by name counts as accepted. The using line
    // above keeps the inherited overloads visible, which this override would otherwise hide.
    bool setProperty(const std::string& name, const std::string& value) override
    {
        byName.push_back(name + "=" + value);
        return true;
    }
    // Entries have the form name=value, in the order of the calls.
    std::vector<std::string> byName;
};

class EventsTest : public ::testing::Test
{
protected:
    // The order matters: the class must be booked and the macro set before the tree that relies on
    // them is loaded. The lookups at the end stop a test early if the tree does not have the
    // expected shape.
    void SetUp() override
    {
        // The factory is shared by the tests of one process, so the class is booked only the first
        // time.
        if (!Factory::shared()->isBooked("test_recording_ext"))
            Factory::shared()->book<RecordingExt>("test_recording_ext");
        macros::set("ev_pos", "7x8");
        scene = sandbox.runScene();
        root = xmlLoader::load_node<NodeExt_>("events/tree.xml");
        ASSERT_TRUE(root);
        scene->addChild(root.ptr());
        child = root->getChildByName("child");
        ASSERT_NE(child, nullptr);
        leaf = child->getChildByName("leaf");
        ASSERT_NE(leaf, nullptr);
    }
    // Macros are global, so this one is taken out again to keep it from reaching other tests.
    void TearDown() override { macros::erase("ev_pos"); }

    // Declared first and so destroyed last, after the nodes held by root.
    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
    eng::Scene* scene = nullptr;
    IntrusivePtr<NodeExt_> root;
    // child and leaf are borrowed pointers into the tree and are valid as long as their parents
    // hold them.
    eng::Node* child = nullptr;
    eng::Node* leaf = nullptr;
};

// The tag links a running copy to its prototype: running copies the action together with its tag,
// and stopping looks the copy up on the target by that tag. Two prototypes with the same tag would
// stop each other's copies, hence the check that they differ.
TEST_F(EventsTest, RunAndStopActionPrototypesOnTheTarget)
{
    eng::Action* move = root->getAction("move");
    ASSERT_NE(move, nullptr);
    ASSERT_NE(move->getTag(), eng::Action::INVALID_TAG) << "prototypes get a tag of their own";
    EXPECT_NE(move->getTag(), root->getAction("spin")->getTag());

    EXPECT_TRUE(root->runEvent("run"));
    eng::Action* running = child->getActionByTag(move->getTag());
    ASSERT_NE(running, nullptr);
    EXPECT_NE(running, move) << "a copy runs, never the prototype";
    // Sixty steps make one second, so 30 steps are half a second, in which the node has moved 30
    // units.
    sandbox.step(30);
    EXPECT_NEAR(child->getPositionX(), 30.f, 1e-3);

    EXPECT_TRUE(root->runEvent("stop"));
    EXPECT_EQ(child->getActionByTag(move->getTag()), nullptr);
    // The same number of steps again; without the stop the node would have moved on.
    sandbox.step(30);
    EXPECT_NEAR(child->getPositionX(), 30.f, 1e-3) << "stopped halfway";
    EXPECT_TRUE(root->runEvent("stop")) << "stopping what does not run does nothing";

    // The generic "action" event with a state.
    root->runEvent("run_spin");
    EXPECT_EQ(child->getNumberOfRunningActions(), 1u);
    sandbox.step(60);
    EXPECT_NEAR(child->getRotation(), 90.f, 1e-3);
    root->runEvent("stop_by_state");
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);

    // Running twice runs two copies.
    root->runEvent("run");
    root->runEvent("run");
    EXPECT_EQ(child->getNumberOfRunningActions(), 2u);
}

// runEvent() tells whether a list of that name exists, not whether its events succeeded. A missing
// target or action is therefore logged and still yields true, and only the unknown list yields
// false.
TEST_F(EventsTest, MissingTargetOrActionIsLogged)
{
    eng::LogCapture log;
    EXPECT_TRUE(root->runEvent("missing_target"));
    EXPECT_TRUE(log.contains("EventAction::execute: cannot find target. context: [root], path: [nobody]"));
    EXPECT_TRUE(root->runEvent("missing_action"));
    EXPECT_TRUE(
        log.contains("EventAction::execute: cannot find action. context: [root], action name: [nothing]"));
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(root->runEvent("no_such_list"));

    // Both missing: both are reported.
    log.clear();
    // The event is built by hand and executed directly, so the log holds its lines alone. The
    // whole list is compared, which also fixes the order: target first, then action.
    IntrusivePtr<EventAction> event = EventAction::create();
    event->setParam("action", "nothing_either");
    event->setParam("target", "nobody_either");
    event->execute(root.ptr());
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "EventAction::execute: cannot find target. context: [root], path: [nobody_either]",
            "EventAction::execute: cannot find action. context: [root], action name: [nothing_either]"}));
}

TEST_F(EventsTest, StopAllActionsNeedsItsTarget)
{
    root->runEvent("run");
    root->runEvent("run_spin");
    ASSERT_EQ(child->getNumberOfRunningActions(), 2u);
    root->runEvent("stopall");
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    // Unlike the run and stop events, which log a missing target, this one treats it as fatal.
    EXPECT_FATAL(root->runEvent("stopall_missing"), "target");
}

// The leaf's name serves as the signal: the inner event changes it to "pinged" when it is reached.
TEST_F(EventsTest, RunEventOnlyReachesExtensions)
{
    EXPECT_TRUE(root->runEvent("runevent"));
    EXPECT_EQ(leaf->getName(), "pinged");
    // The name is put back so that the second half can show that nothing changed it.
    leaf->setName("leaf");
    EXPECT_TRUE(root->runEvent("runevent_plain")) << "the leaf has no extension: nothing happens";
    EXPECT_EQ(leaf->getName(), "leaf");
}

TEST_F(EventsTest, SetPropertyByIdThenByName)
{
    EXPECT_TRUE(root->runEvent("set_by_tags"));
    EXPECT_EQ(leaf->getPosition(), eng::Vec2(7, 8)) << "targettags 5,9 walk child tags";

    // The tree has to create child as the recording class; otherwise there is nothing to record
    // the name.
    auto* recording = dynamic_cast<RecordingExt*>(child);
    ASSERT_NE(recording, nullptr);
    // Dropping earlier entries leaves only what the event itself sets.
    recording->byName.clear();
    EXPECT_TRUE(root->runEvent("set_by_name"));
    // The macro is already replaced by its value when the property is set.
    EXPECT_EQ(recording->byName, std::vector<std::string>{"ev_custom=7x8"});
}

// The list holds two events, and each leaves a different trace on the leaf: one hides it, the
// other sets its opacity to 10. Both traces together show that the second list did not replace the
// first.
TEST_F(EventsTest, ListsWithTheSameNameConcatenateInDocumentOrder)
{
    ASSERT_NE(root->getEventsList("show"), nullptr);
    EXPECT_EQ(root->getEventsList("show")->size(), 2u);
    root->runEvent("show");
    EXPECT_FALSE(leaf->isVisible());
    EXPECT_EQ(leaf->getOpacity(), 10);
}

TEST_F(EventsTest, CreateNodeAddsAnInlinePrototypeOnce)
{
    root->runEvent("create");
    root->runEvent("create");
    eng::Node* made = child->getChildByName("made");
    ASSERT_NE(made, nullptr);
    // Looking up by name finds only one node, so the children are counted to rule out a duplicate.
    size_t count = 0;
    for (eng::Node* n : child->getChildren())
        count += n->getName() == "made";
    EXPECT_EQ(count, 1u) << "still attached: the second run does nothing";
    EXPECT_EQ(made->getPosition(), eng::Vec2(101, 82)) << "context (100,50) + own (0,30) + offset (1,2)";
    // The z order is the extra order of 100 minus the final y of 82, that is 18, so a node lower
    // on the screen is drawn in front.
    EXPECT_EQ(made->getLocalZOrder(), 100 - 82);

    // From a file: a new node every time.
    root->runEvent("create_from_file");
    root->runEvent("create_from_file");
    count = 0;
    for (eng::Node* n : child->getChildren())
        if (n->getName() == "from_file")
        {
            ++count;
            EXPECT_EQ(n->getPosition(), eng::Vec2(103, 54));
            // No extra z order is given here, so only the negated y of 54 remains.
            EXPECT_EQ(n->getLocalZOrder(), -54);
        }
    EXPECT_EQ(count, 2u);

    // Removed, the prototype can be added again.
    made->removeFromParent();
    root->runEvent("create");
    EXPECT_NE(child->getChildByName("made"), nullptr);
}

// Each row names an event kind, a parameter and the text it reads as before anything is set.
// Values come back formatted: floats with two decimals, flags as yes or no.
TEST_F(EventsTest, ParametersStartAtTheirDefaults)
{
    struct Case
    {
        IntrusivePtr<EventBase> event;
        const char* param;
        const char* value;
    } cases[] = {
        {EventAction::create(), "state", "run"},
        {EventRunAction::create(), "state", "run"},
        {EventStopAction::create(), "state", "stop"},
        {EventAction::create(), "action", ""},
        {EventRunEvent::create(), "event", ""},
        {EventSetProperty::create(), "property", ""},
        {EventPlaySound::create(), "looped", "no"},
        {EventPlaySound::create(), "predelay", "0.00"},
        {EventPlaySound::create(), "duration", "0.00"},
        {EventPlaySound::create(), "panoram", "0.00"},
        {EventCreateNode::create(), "additionalzorder", "0"},
        {EventCreateNode::create(), "posinfo_offset", "0.00x0.00"},
        {EventCreateNode::create(), "posinfo_method", "0"},
        {EventStopAllAction::create(), "target", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.param);
        ASSERT_TRUE(c.event);
        EXPECT_EQ(c.event->getParam(c.param), c.value);
        EXPECT_TRUE(c.event->getTagsToTarget().empty());
    }
    // -1 stands for no sound played so far.
    EXPECT_EQ(EventPlaySound::create()->getEffectId(), -1);

    // "posinfo_method" takes any value: there is one method.
    IntrusivePtr<EventCreateNode> create = EventCreateNode::create();
    create->setParam("posinfo_method", "7");
    EXPECT_EQ(create->getParam("posinfo_method"), "0");
}

// The round trip keeps the value but not the spelling: "1x2" is stored as numbers and read back as
// "1.00x2.00", and "-0.5" as "-0.50".
TEST_F(EventsTest, ParametersRoundTripAndBadOnesFail)
{
    Xml xml(R"(<e><createnode additionalzorder="3" posinfo_offset="1x2" target="a/b" targettags="1,2"/>
                  <playsound sound="s" looped="yes" predelay="0.5" duration="2" panoram="-0.5"/>
                  <setproperty property="pos" value="1x1"/>
                  <runevent event="show"/></e>)");
    auto first = xml.root().first_child();
    IntrusivePtr<EventBase> create = xmlLoader::load_event(first);
    EXPECT_EQ(create->getParam("additionalzorder"), "3");
    EXPECT_EQ(create->getParam("posinfo_offset"), "1.00x2.00");
    EXPECT_EQ(create->getPathToTarget(), "a/b");
    // The comma-separated text is split into numbers for walking the tree and joined again when
    // read as a parameter.
    EXPECT_EQ(create->getTagsToTarget(), (std::vector<int>{1, 2}));
    EXPECT_EQ(create->getParam("targettags"), "1,2");

    IntrusivePtr<EventBase> sound = xmlLoader::load_event(first.next_sibling());
    EXPECT_EQ(sound->getParam("looped"), "yes");
    EXPECT_EQ(sound->getParam("panoram"), "-0.50");
    EXPECT_EQ(sound->getParam("duration"), "2.00");

    IntrusivePtr<EventBase> set = xmlLoader::load_event(first.next_sibling().next_sibling());
    EXPECT_EQ(set->getParam("property"), "pos");
    EXPECT_EQ(set->getParam("value"), "1x1");

    // Failures.
    IntrusivePtr<EventAction> action = EventAction::create();
    // A bad state is refused as soon as it is set, not when the event runs.
    EXPECT_FATAL(action->setParam("state", "pause"), "_state == \"run\" || _state == \"stop\"");
    EXPECT_FATAL(action->execute(nullptr), "context");
    IntrusivePtr<EventPlaySound> play = EventPlaySound::create();
    EXPECT_FATAL(play->setParam("panoram", "1.5"), "_panoram >= -1 && _panoram <= 1");
    play->setParam("looped", "yes");
    // This rule spans two parameters that may be set in either order, so it can only be checked on
    // execution. Here looped is set while the duration is still 0.
    EXPECT_FATAL(play->execute(root.ptr()), "_looped ? _duration > 0 : true");

    // The list of message boxes is global, so it is emptied before the entries are counted.
    eng::messageBoxes().clear();
    // An unknown attribute is reported in a message box and loading goes on, while an unknown
    // event kind below is fatal.
    Xml unknown(R"(<runaction action="a" colour="red"/>)");
    xmlLoader::load_event(unknown.root());
    ASSERT_EQ(eng::messageBoxes().size(), 1u);
    EXPECT_EQ(eng::messageBoxes()[0].text, "unknown param :colour");
    EXPECT_EQ(eng::messageBoxes()[0].title, "EventBase");

    Xml bad(R"(<no_such_event_kind/>)");
    EXPECT_FATAL(xmlLoader::load_event(bad.root()), "event");
}

// --- sounds
// --------------------------------------------------------------------------------------------------

class PlaySoundTest : public ::testing::Test
{
protected:
    // The recording backend notes calls instead of playing, so the file's content does not matter.
    // The file itself must exist, because a missing one is not played at all.
    void SetUp() override
    {
        backend = std::make_shared<eng::RecordingAudioBackend>();
        eng::AudioEngine::setBackend(backend);
        sandbox.write("audio/sound/ding.mp3", "not really audio");
        sandbox.runScene();
        context = NodeExt_::create();
    }
    // The backend is set on a shared engine, so it is detached again after each test.
    void TearDown() override { eng::AudioEngine::setBackend(nullptr); }

    // The document lives only inside this function, so the returned event must hold its parameters
    // itself.
    IntrusivePtr<EventBase> sound(const std::string& attributes)
    {
        Xml xml("<playsound sound=\"audio/sound/ding.mp3\" " + attributes + "/>");
        return xmlLoader::load_event(xml.root());
    }

    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
    std::shared_ptr<eng::RecordingAudioBackend> backend;
    IntrusivePtr<NodeExt_> context;
};

TEST_F(PlaySoundTest, PlaysAtOnceWithoutPredelay)
{
    IntrusivePtr<EventBase> event = sound("panoram=\"0.5\"");
    // The tests compare with this starting count, not with a fixed number, to see whether the
    // event holds a reference to itself.
    const unsigned count = event->getReferenceCount();
    event->execute(context.ptr());
    ASSERT_EQ(backend->count("play"), 1u);
    EXPECT_EQ(backend->calls()[0].file, "audio/sound/ding.mp3");
    EXPECT_FALSE(backend->calls()[0].loop);
    EXPECT_FLOAT_EQ(backend->calls()[0].pan, 0.5f);
    EXPECT_EQ(event->getReferenceCount(), count) << "nothing pending, nothing held";
    EXPECT_EQ(backend->count("stop"), 0u);
}

TEST_F(PlaySoundTest, LoopedSoundStopsAfterItsDurationAndHoldsItselfUntilThen)
{
    IntrusivePtr<EventBase> event = sound("looped=\"yes\" duration=\"2\"");
    auto* play = dynamic_cast<EventPlaySound*>(event.ptr());
    const unsigned count = event->getReferenceCount();
    event->execute(context.ptr());
    ASSERT_EQ(backend->count("play"), 1u);
    EXPECT_TRUE(backend->calls()[0].loop);
    const int id = play->getEffectId();
    EXPECT_NE(id, -1);
    EXPECT_EQ(event->getReferenceCount(), count + 1) << "held while the stop is scheduled";
    // The schedule key ends in the object's id, which keeps the keys of different events apart.
    EXPECT_TRUE(eng::Director::getInstance()->getScheduler()->isScheduled(
        "EventPlaySound::stop" + std::to_string(event->getObjectId()), event.ptr()));

    // At 60 steps a second, 2 s are 120 steps: nothing may stop at step 119, and the next one must
    // do it.
    sandbox.step(119);
    EXPECT_EQ(backend->count("stop"), 0u);
    sandbox.step(1);
    ASSERT_EQ(backend->count("stop"), 1u);
    EXPECT_EQ(backend->calls().back().id, id);
    EXPECT_EQ(event->getReferenceCount(), count) << "released after the stop";
}

// Executing again while a play is pending neither schedules a second one nor takes another
// reference; a surplus reference would never be given back.
TEST_F(PlaySoundTest, PredelayPostponesThePlayOnce)
{
    IntrusivePtr<EventBase> event = sound("predelay=\"1\"");
    const unsigned count = event->getReferenceCount();
    event->execute(context.ptr());
    event->execute(context.ptr());
    EXPECT_EQ(backend->count("play"), 0u);
    EXPECT_EQ(event->getReferenceCount(), count + 1) << "one pending play, one reference";
    EXPECT_TRUE(eng::Director::getInstance()->getScheduler()->isScheduled(
        "EventPlaySound::play" + std::to_string(event->getObjectId()), event.ptr()));
    sandbox.step(59);
    EXPECT_EQ(backend->count("play"), 0u);
    sandbox.step(1);
    EXPECT_EQ(backend->count("play"), 1u) << "scheduled once although executed twice";
    EXPECT_EQ(event->getReferenceCount(), count);
}

TEST_F(PlaySoundTest, APendingEventOutlivesItsList)
{
    IntrusivePtr<EventBase> event = sound("predelay=\"0.5\" looped=\"yes\" duration=\"0.5\"");
    // A plain pointer, so that looking at the count does not add to it. It must not be used once
    // the stop has run, since the event is gone by then.
    eng::Ref* raw = event.ptr();
    event->execute(context.ptr());
    event.reset(nullptr);
    EXPECT_EQ(raw->getReferenceCount(), 1u) << "only its own reference keeps it";
    // 0.5 s of predelay are 30 steps, then 0.5 s of looping another 30. The event passes from the
    // pending play to the pending stop without being released in between.
    sandbox.step(30);
    EXPECT_EQ(backend->count("play"), 1u);
    sandbox.step(30);
    EXPECT_EQ(backend->count("stop"), 1u) << "and it deletes itself after the stop";
}

// An event tracks one effect id, so starting again must first stop the running loop, or that loop
// could no longer be stopped. The calls are play, stop, play.
TEST_F(PlaySoundTest, ALoopStartedAgainEndsThePreviousLoop)
{
    IntrusivePtr<EventBase> event = sound("looped=\"yes\" duration=\"1\"");
    const unsigned count = event->getReferenceCount();
    event->execute(context.ptr());
    const int first = backend->calls()[0].id;
    sandbox.step(30);
    event->execute(context.ptr());
    ASSERT_EQ(backend->count("play"), 2u);
    ASSERT_EQ(backend->count("stop"), 1u);
    EXPECT_EQ(backend->calls()[1].op, "stop");
    EXPECT_EQ(backend->calls()[1].id, first);
    // The restart takes over the pending stop and its reference instead of adding a second one.
    EXPECT_EQ(event->getReferenceCount(), count + 1);
    // The second loop gets its full 60 steps. If the first loop's timer were still alive, it would
    // end the new loop after 30.
    sandbox.step(60);
    EXPECT_EQ(backend->count("stop"), 2u);
    EXPECT_EQ(event->getReferenceCount(), count);
}

// When nothing was played there is nothing to stop, so no stop may be scheduled and no reference
// kept, even though the event is looped.
TEST_F(PlaySoundTest, AMissingFilePlaysNothing)
{
    Xml xml(R"(<playsound sound="audio/sound/missing.mp3" looped="yes" duration="1"/>)");
    IntrusivePtr<EventBase> event = xmlLoader::load_event(xml.root());
    const unsigned count = event->getReferenceCount();
    event->execute(context.ptr());
    EXPECT_EQ(backend->count("play"), 0u);
    sandbox.step(60);
    EXPECT_EQ(backend->count("stop"), 0u);
    EXPECT_EQ(event->getReferenceCount(), count);
}

} // namespace
