// The tutorial manager on a small table of its own: which event opens and closes which window, how often a
// window shows, the windows that must come first, the player's switch, forced windows, delays, the next
// window of a chain, taps that close, and chains that would reopen themselves without end.

#include "TowerDefenseBase/scenes/Tutorial.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/LayerExt.h"
#include "ml/SmartScene.h"

#include "engine/Director.h"
#include "engine/InputInjector.h"
#include "engine/Scene.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Drives TutorialManager with a small table and a few window files written to a scratch folder,
// and checks after each event which window is up and what its stored counter says. The fixture
// runs a scene whose main layer carries the parent name used in the window files, then creates a
// fresh manager for each test. Tests send events by name through dispatch(), read the window with
// current() and the progress with counter(). Opening or scheduling a window adds one to its
// counter and closing it adds one more, so a count of 2 gives a limit of 4.
constexpr const char* kTable = R"(<tutorials>
    <list>
        <twice filename="ini/tutorial/window.xml" count="2"/>
        <first filename="ini/tutorial/window.xml"/>
        <second filename="ini/tutorial/window.xml" after="first"/>
        <always filename="ini/tutorial/window.xml" forced="yes" count="5"/>
        <chain filename="ini/tutorial/chain.xml"/>
        <late filename="ini/tutorial/window.xml" predelay="2" count="2"/>
        <loose filename="ini/tutorial/loose.xml"/>
        <taps filename="ini/tutorial/taps.xml"/>
        <ask filename="ini/tutorial/ask.xml"/>
        <again filename="ini/tutorial/window.xml" count="100"/>
        <self filename="ini/tutorial/self.xml" count="100"/>
        <skipped filename="ini/tutorial/window.xml" dispatch="no"/>
    </list>
    <events>
        <run>
            <e_twice value="twice"/>
            <e_first value="first"/>
            <e_second value="second"/>
            <e_second value="first"/>
            <e_always value="always"/>
            <e_chain value="chain"/>
            <e_late value="late"/>
            <e_loose value="loose"/>
            <e_taps value="taps"/>
            <e_ask value="ask"/>
            <e_again value="again"/>
            <e_self value="self"/>
            <e_skipped value="skipped"/>
        </run>
        <close>
            <e_close value="twice"/>
            <e_close value="first"/>
            <e_close value="second"/>
            <e_close value="always"/>
            <e_close value="chain"/>
            <e_close value="late"/>
            <e_close value="again"/>
            <e_again value="again"/>
            <e_close value="self"/>
        </close>
    </events>
</tutorials>)";

class TutorialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _sandbox.resources(_sandbox.scratch.dir());
        _sandbox.searchPaths({""});
        _sandbox.headlessView(eng::Size(1136.f, 639.f));
        _sandbox.clearConfig();
        // The table and the window files are written before the manager is created at the end of
        // the setup, because the tests look into its table straight away.
        _sandbox.write("ini/tutorial/tutorials.xml", kTable);
        _sandbox.write("ini/tutorial/window.xml", R"(<tutorial parent="main"/>)");
        _sandbox.write("ini/tutorial/chain.xml", R"(<tutorial parent="main" nexttutorial="second"/>)");
        _sandbox.write("ini/tutorial/loose.xml", R"(<tutorial/>)");
        _sandbox.write("ini/tutorial/taps.xml", R"(<tutorial parent="main" counttapforclose="2"/>)");
        _sandbox.write("ini/tutorial/ask.xml", R"(<tutorial asblockinglayer="yes"/>)");
        _sandbox.write("ini/tutorial/self.xml", R"(<tutorial parent="main" nexttutorial="self"/>)");
        // The layer's name has to match parent="main" in the window files; a window with no parent
        // to attach to behaves like the one in loose.xml.
        _main = LayerExt::create();
        _main->setName("main");
        testsupport::Sandbox::run(SmartScene::create(_main.ptr()).ptr());
        _tutorials = std::make_unique<TutorialManager>();
    }
    void TearDown() override
    {
        // The manager goes first, while the scene its windows are attached to still exists.
        _tutorials.reset();
        testsupport::Sandbox::endScenes();
    }

    std::string current() const
    {
        // No window gives an empty string, so a test can compare names without a null check. A
        // window's name is its tag in the table, not its file, which is why many entries can share
        // window.xml.
        return _tutorials->getCurrent() ? _tutorials->getCurrent()->getName() : std::string();
    }
    static int counter(const std::string& name) { return TutorialManager::counter(name); }
    // Shows the window of the event and closes it with "e_close".
    void showAndClose(const std::string& event)
    {
        ASSERT_TRUE(_tutorials->dispatch(event)) << event;
        ASSERT_TRUE(_tutorials->dispatch("e_close"));
    }

    // Declared first, so it is built before the layer and the manager and destroyed after them.
    testsupport::Sandbox _sandbox;
    IntrusivePtr<LayerExt> _main;
    std::unique_ptr<TutorialManager> _tutorials;
};

TEST_F(TutorialTest, TheTableIsReadWithItsCountsAndConditions)
{
    const auto& list = _tutorials->getTutorials();
    EXPECT_EQ(list.count("skipped"), 0u) << "dispatch=no leaves a tutorial out";
    ASSERT_EQ(list.count("twice"), 1u);
    EXPECT_EQ(list.at("twice").count, 4) << "a showing moves the counter by two";
    // An entry without a count attribute gets one showing, hence a limit of 2.
    EXPECT_EQ(list.at("first").count, 2);
    EXPECT_EQ(list.at("second").after, "first");
    EXPECT_TRUE(list.at("always").forced);
    EXPECT_FLOAT_EQ(list.at("late").predelay, 2.f);
    // The order of these two entries matters: "second" is tried first, and "first" is the fallback
    // while "second" still has to wait.
    const auto runs = _tutorials->getRunTable().equal_range("e_second");
    ASSERT_EQ(std::distance(runs.first, runs.second), 2);
    EXPECT_EQ(runs.first->second, "second") << "entries of one event keep the file's order";
    EXPECT_FALSE(_tutorials->dispatch("e_nothing")) << "an event without entries changes nothing";
    EXPECT_FALSE(_tutorials->open("unknown", true));
}

TEST_F(TutorialTest, AWindowShowsAsOftenAsItsCountSaysThenNeverAgain)
{
    // The counter goes 1, 2 in the first pass and 3, 4 in the second. At 4 it has reached the
    // limit of 2 * 2, so the dispatch after the loop is refused and leaves it at 4.
    for (int showing = 1; showing <= 2; ++showing)
    {
        ASSERT_TRUE(_tutorials->dispatch("e_twice")) << showing;
        EXPECT_EQ(current(), "twice");
        EXPECT_EQ(_tutorials->getCurrent()->getParent(), _main.ptr()) << "it attaches itself";
        EXPECT_EQ(counter("twice"), showing * 2 - 1);
        EXPECT_TRUE(_tutorials->dispatch("e_close"));
        EXPECT_EQ(current(), "");
        EXPECT_EQ(counter("twice"), showing * 2);
    }
    EXPECT_FALSE(_tutorials->dispatch("e_twice"));
    EXPECT_EQ(counter("twice"), 4);
}

TEST_F(TutorialTest, AWindowWaitsForTheOneBeforeItAndAClosingEventMayOpenTheNext)
{
    // "second" needs "first": its event opens "first" instead (the next entry of the same event).
    ASSERT_TRUE(_tutorials->dispatch("e_second"));
    EXPECT_EQ(current(), "first");
    // "e_close" closes "first" and, offered again, opens nothing that may open ("first" is done).
    EXPECT_TRUE(_tutorials->dispatch("e_close"));
    EXPECT_EQ(current(), "");
    EXPECT_EQ(counter("first"), 2);
    // The counter of "first" is now 2, so the condition of "second" holds and its entry, the
    // earlier one, wins.
    ASSERT_TRUE(_tutorials->dispatch("e_second"));
    EXPECT_EQ(current(), "second");
}

TEST_F(TutorialTest, ThePlayersSwitchSilencesAllButForcedWindows)
{
    // With the switch off a refused event must not use up a showing, so the counter stays at 0,
    // while forced="yes" still lets "always" open.
    UserData::shared()->write(UserDataKey::useTutorial, false);
    EXPECT_FALSE(_tutorials->dispatch("e_twice"));
    EXPECT_EQ(counter("twice"), 0);
    ASSERT_TRUE(_tutorials->dispatch("e_always"));
    EXPECT_EQ(current(), "always");

    // Switched off while a window is up: the window goes at the next event, unless it is forced.
    _tutorials->dispatch("e_close");
    UserData::shared()->write(UserDataKey::useTutorial, true);
    ASSERT_TRUE(_tutorials->dispatch("e_twice"));
    UserData::shared()->write(UserDataKey::useTutorial, false);
    // The event has no entries in the table, so only the check of the switch can have removed the
    // window.
    _tutorials->dispatch("e_nothing");
    EXPECT_EQ(current(), "");
    EXPECT_EQ(_main->getChildrenCount(), 0u) << "the window left the screen";
}

TEST_F(TutorialTest, ClosingAWindowOpensItsNextOne)
{
    // Marks "first" as opened and closed (2) without showing it; otherwise "second" would still be
    // waiting and the chain could not open it.
    UserData::shared()->write<int>(UserDataKey::tutorial("first"), 2);
    ASSERT_TRUE(_tutorials->dispatch("e_chain"));
    EXPECT_EQ(_tutorials->getCurrent()->next(), "second");
    ASSERT_TRUE(_tutorials->dispatch("e_close"));
    EXPECT_EQ(current(), "second") << "the next window opens at once";
    EXPECT_EQ(counter("chain"), 2);
}

TEST_F(TutorialTest, AnEventThatClosesAWindowMayOpenItAgain)
{
    ASSERT_TRUE(_tutorials->dispatch("e_again"));
    // "e_again" stands in both the run and the close list. The first dispatch opens the window
    // (1); the second closes it (2) and opens it again (3).
    ASSERT_TRUE(_tutorials->dispatch("e_again"));
    EXPECT_EQ(current(), "again") << "closed and opened again by the same event";
    EXPECT_EQ(counter("again"), 3);
}

TEST_F(TutorialTest, AWindowNamingItselfAsItsNextOneIsNotShownAgainAtOnce)
{
    // A count of 100 leaves plenty of showings, so the limit cannot be what keeps the window shut.
    // The counter ends at 2; an immediate reopening would have made it 3.
    ASSERT_TRUE(_tutorials->dispatch("e_self"));
    EXPECT_TRUE(_tutorials->dispatch("e_close"));
    EXPECT_EQ(current(), "");
    EXPECT_EQ(counter("self"), 2);
}

TEST_F(TutorialTest, ADelayedWindowOpensAfterItsDelayAndItsCountIncludesTheWait)
{
    // Scheduling already counts: 1 when the event arrives, 2 when the window opens, 3 when it
    // closes.
    ASSERT_TRUE(_tutorials->dispatch("e_late"));
    EXPECT_EQ(current(), "") << "nothing before the delay";
    EXPECT_EQ(counter("late"), 1);
    // The predelay is 2 seconds; 1.9 stays just under it and the next 0.2 takes the total to 2.1.
    testsupport::Sandbox::stepSeconds(1.9f);
    EXPECT_EQ(current(), "");
    testsupport::Sandbox::stepSeconds(0.2f);
    EXPECT_EQ(current(), "late");
    EXPECT_EQ(counter("late"), 2);
    ASSERT_TRUE(_tutorials->dispatch("e_close"));
    EXPECT_EQ(counter("late"), 3);
    // "count" 2: the second scheduling reaches the limit, so the second showing never comes.
    EXPECT_TRUE(_tutorials->dispatch("e_late"));
    // Waits well past the 2 second predelay, so an empty screen means the window was refused and
    // is not merely late. The counter went from 3 to 4, which is the limit.
    testsupport::Sandbox::stepSeconds(2.5f);
    EXPECT_EQ(current(), "");
    EXPECT_EQ(counter("late"), 4);
}

TEST_F(TutorialTest, AWindowThatAttachesNowhereGoesAtTheNextEvent)
{
    // loose.xml names no parent and the close list has no entry for "loose", so only the manager's
    // own check at the next event can close it.
    ASSERT_TRUE(_tutorials->dispatch("e_loose"));
    EXPECT_EQ(current(), "loose");
    EXPECT_TRUE(_tutorials->dispatch("e_twice"));
    EXPECT_EQ(current(), "twice") << "the loose one was closed and the event opened the next window";
    EXPECT_EQ(counter("loose"), 2);
}

TEST_F(TutorialTest, TapsCloseAWindowThatCountsThem)
{
    // "taps" has no entry in the close list either; its counttapforclose="2" is the way out, so
    // the first tap must leave it up and the second must close it.
    ASSERT_TRUE(_tutorials->dispatch("e_taps"));
    ASSERT_TRUE(_tutorials->getCurrent()->isListeningTouches());
    EXPECT_EQ(_tutorials->getCurrent()->getTapsToClose(), 2);
    eng::InputInjector::tap(eng::Vec2(100.f, 100.f));
    testsupport::Sandbox::step(1);
    EXPECT_EQ(current(), "taps");
    eng::InputInjector::tap(eng::Vec2(100.f, 100.f));
    testsupport::Sandbox::step(1);
    EXPECT_EQ(current(), "");
    EXPECT_EQ(counter("taps"), 2);
}

TEST_F(TutorialTest, AQuestionWindowStoresThePlayersAnswer)
{
    // ask.xml has no parent but is a blocking layer, which puts it on the running scene instead of
    // leaving it loose.
    ASSERT_TRUE(_tutorials->dispatch("e_ask"));
    Tutorial* window = _tutorials->getCurrent();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParent(), eng::Director::getInstance()->getRunningScene()) << "pushed on the scene";
    MenuCallback no = window->get_callback_by_description("confirm_tutorial_no");
    ASSERT_TRUE(no);
    // Calls the answer's callback directly, with no sender, in place of a press on the button. The
    // window is not touched afterwards, since the answer also closes it.
    no(nullptr);
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::useTutorial, true));
    EXPECT_EQ(current(), "");
}

TEST_F(TutorialTest, ADisabledManagerTakesNoEvent)
{
    // The refused event is not kept for later: after enabling, the same event has to be sent again
    // to open the window.
    _tutorials->setEnabled(false);
    EXPECT_FALSE(_tutorials->dispatch("e_twice"));
    _tutorials->setEnabled(true);
    EXPECT_TRUE(_tutorials->dispatch("e_twice"));
}

} // namespace
