// The action language: names, arguments, nesting, blanks, macros and the "Animate" frames syntax with its
// cache.

#include "test_loader_sandbox.h"

#include "ml/ActionText.h"
#include "ml/ImageManager.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Animation.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace
{

using mltest::LoaderSandbox;

// Feeds action texts to xmlLoader::load_action and judges the result in one of three ways: by
// type, by duration, or by the state of a node after a number of frame steps. The animation cache
// and the image manager are shared beyond one test, so SetUp empties the cache and TearDown also
// unloads the "fx" atlas that registerAtlas() adds. A test that loads another atlas has to unload
// it itself.
class ActionLanguageTest : public ::testing::Test
{
protected:
    // The cache tests compare the cache size with exact counts such as 1, so entries left by an
    // earlier test would break them.
    void SetUp() override { xmlLoader::clearAnimationCache(); }
    void TearDown() override
    {
        xmlLoader::clearAnimationCache();
        // Runs after every test of the fixture, also those that never called registerAtlas(), so
        // it relies on unload_plist accepting a name that is not loaded.
        ImageManager::shared()->unload_plist("fx");
    }

    // Gives -1 when the action has no duration: an endless action such as RepeatForever, or an
    // empty pointer, since dynamic_cast of null is null. Instant actions have a real duration of
    // 0, so 0 could not serve as the mark. A text that fails to load thus shows up as a wrong
    // number in the comparison.
    static float duration(const IntrusivePtr<eng::Action>& action)
    {
        auto* finite = dynamic_cast<eng::FiniteTimeAction*>(action.ptr());
        return finite ? finite->getDuration() : -1.f;
    }

    // An atlas "fx" with the frames boom1.png ... boom3.png, registered in the image manager.
    void registerAtlas()
    {
        // Three cells of 10x10 side by side: boom1 at x 0, boom2 at x 10 and boom3 at x 20, which
        // ends exactly at the width of 30.
        sandbox.png("images/fx.png", 30, 10);
        std::string frames;
        for (int i = 1; i <= 3; ++i)
            frames += "<key>boom" + std::to_string(i) + ".png</key><dict><key>x</key><integer>" +
                      std::to_string((i - 1) * 10) +
                      "</integer><key>y</key><integer>0</integer><key>width</key><integer>10</integer>"
                      "<key>height</key><integer>10</integer></dict>";
        sandbox.write("images/fx.plist", "<plist version=\"1\"><dict><key>frames</key><dict>" + frames +
                                             "</dict></dict></plist>");
        // The second argument becomes the prefix of the frame names: boom3.png of this atlas is
        // found as "fx::boom3.png". Both the image and the plist have to be written before this
        // call.
        ImageManager::shared()->load_plist("images/fx.plist", "fx");
        // An ASSERT in a helper leaves only the helper, not the test that called it. The caller
        // goes on and fails at its own frame checks.
        ASSERT_NE(ImageManager::shared()->spriteFrame("fx::boom3.png"), nullptr);
    }

    // Members are destroyed in reverse order, and only after TearDown, so the sandbox still exists
    // while the atlas is being unloaded.
    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
};

// Usable both as a direct check and, as is<eng::Spawn>, as a value for the Check fields below. It
// is false for an empty pointer, so it also covers a failed load. A class derived from T passes
// too, so it does not prove the exact type.
template <class T> bool is(const IntrusivePtr<eng::Action>& action)
{
    return dynamic_cast<T*>(action.ptr()) != nullptr;
}

// The durations show how the wrappers combine their children: Sequence adds 1 + 2 = 3, Spawn takes
// the longer of 1 and 2, Repeat multiplies 1 by 3, and the eases keep the inner 1. RepeatForever
// is not a finite action, so duration() gives -1 for it.
TEST_F(ActionLanguageTest, EveryNameBuildsItsAction)
{
    using Check = std::function<bool(const IntrusivePtr<eng::Action>&)>;
    struct Case
    {
        const char* text;
        Check type;
        float duration;
    } cases[] = {
        {"Sequence[DelayTime[1],DelayTime[2]]", is<eng::Sequence>, 3.f},
        {"Spawn[DelayTime[1],DelayTime[2]]", is<eng::Spawn>, 2.f},
        {"DelayTime[1.5]", is<eng::DelayTime>, 1.5f},
        {"ScaleTo[1,2,3]", is<eng::ScaleTo>, 1.f},
        {"ScaleBy[1,2,3]", is<eng::ScaleBy>, 1.f},
        {"SkewTo[1,10,20]", is<eng::SkewTo>, 1.f},
        {"SkewBy[1,10,20]", is<eng::SkewBy>, 1.f},
        {"MoveTo[1,10,20]", is<eng::MoveTo>, 1.f},
        {"MoveBy[1,10,20]", is<eng::MoveBy>, 1.f},
        {"RotateTo[1,90]", is<eng::RotateTo>, 1.f},
        {"RotateBy[1,90]", is<eng::RotateBy>, 1.f},
        {"JumpTo[1,10,20,30,2]", is<eng::JumpTo>, 1.f},
        {"JumpBy[1,10,20,30,2]", is<eng::JumpBy>, 1.f},
        {"Blink[1,3]", is<eng::Blink>, 1.f},
        {"FadeTo[1,128]", is<eng::FadeTo>, 1.f},
        {"FadeIn[1]", is<eng::FadeIn>, 1.f},
        {"FadeOut[1]", is<eng::FadeOut>, 1.f},
        {"TintTo[1,255,0,0]", is<eng::TintTo>, 1.f},
        {"TintBy[1,-10,20,-30]", is<eng::TintBy>, 1.f},
        {"Text[1,500,+,$]", is<ActionText>, 1.f},
        {"RepeatForever[RotateBy[1,90]]", is<eng::RepeatForever>, -1.f},
        {"Repeat[DelayTime[1],3]", is<eng::Repeat>, 3.f},
        {"EaseIn[DelayTime[1],2]", is<eng::EaseIn>, 1.f},
        {"EaseOut[DelayTime[1],2]", is<eng::EaseOut>, 1.f},
        {"EaseInOut[DelayTime[1],2]", is<eng::EaseInOut>, 1.f},
        {"BounceIn[DelayTime[1]]", is<eng::EaseBounceIn>, 1.f},
        {"BounceOut[DelayTime[1]]", is<eng::EaseBounceOut>, 1.f},
        {"BounceInOut[DelayTime[1]]", is<eng::EaseBounceInOut>, 1.f},
        {"BackIn[DelayTime[1]]", is<eng::EaseBackIn>, 1.f},
        {"BackOut[DelayTime[1]]", is<eng::EaseBackOut>, 1.f},
        {"BackInOut[DelayTime[1]]", is<eng::EaseBackInOut>, 1.f},
        {"SineIn[DelayTime[1]]", is<eng::EaseSineIn>, 1.f},
        {"SineOut[DelayTime[1]]", is<eng::EaseSineOut>, 1.f},
        {"SineInOut[DelayTime[1]]", is<eng::EaseSineInOut>, 1.f},
        {"Bezier[DelayTime[1],0,0.5,0.5,1]", is<eng::EaseBezier>, 1.f},
        {"RemoveSelf[]", is<eng::RemoveSelf>, 0.f},
        {"Show[]", is<eng::Show>, 0.f},
        {"Hide[]", is<eng::Hide>, 0.f},
    };
    for (const Case& c : cases)
    {
        // All cases fail on the same source lines, so the trace is what tells which text was at
        // fault.
        SCOPED_TRACE(c.text);
        IntrusivePtr<eng::Action> action = xmlLoader::load_action(c.text);
        // Has to be an ASSERT: the failure message of the next check dereferences the action.
        ASSERT_TRUE(action);
        EXPECT_TRUE(c.type(action)) << typeid(*action).name();
        EXPECT_FLOAT_EQ(duration(action), c.duration);
    }
}

// Each argument lands in its place: every action is played on a node and the node's state is checked.
TEST_F(ActionLanguageTest, ArgumentsLandInTheirPlaces)
{
    eng::Scene* scene = sandbox.runScene();
    using Play = std::function<void(eng::Node*)>;
    // An empty setup, written as nullptr, means the case starts from the node as created. The
    // check itself steps the frames, so it can look at the node halfway through the action as well
    // as at the end.
    struct Case
    {
        const char* text;
        Play setup;
        Play check; // runs with the action already started
    } cases[] = {
        {"ScaleTo[1,2,3]", nullptr,
         [](eng::Node* n)
         {
             // Sixty steps make one second, as the blanks test below shows with its 59 + 1. The
             // extra step takes a one-second action past its end, where rounding in the summed
             // frame times no longer matters.
             LoaderSandbox::step(61);
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 3.f);
         }},
        {"ScaleBy[1,2,3]", [](eng::Node* n) { n->setScale(2.f); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             // The "By" form multiplies the starting scale: 2 * 2 = 4 and 2 * 3 = 6. Treated as
             // "To" it would end at 2 and 3.
             EXPECT_FLOAT_EQ(n->getScaleX(), 4.f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 6.f);
         }},
        {"SkewTo[1,10,20]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_FLOAT_EQ(n->getSkewX(), 10.f);
             EXPECT_FLOAT_EQ(n->getSkewY(), 20.f);
         }},
        {"SkewBy[1,10,20]", [](eng::Node* n) { n->setSkewX(5.f); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             // Skew is added to the start, not multiplied: 5 + 10 = 15 and 0 + 20 = 20.
             EXPECT_FLOAT_EQ(n->getSkewX(), 15.f);
             EXPECT_FLOAT_EQ(n->getSkewY(), 20.f);
         }},
        {"MoveTo[1,10,20]", [](eng::Node* n) { n->setPosition(eng::Vec2(5, 5)); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             // The start of (5, 5) must leave no trace here, while MoveBy below adds to the same
             // start and ends at (15, 25).
             EXPECT_EQ(n->getPosition(), eng::Vec2(10, 20));
         }},
        {"MoveBy[1,10,20]", [](eng::Node* n) { n->setPosition(eng::Vec2(5, 5)); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_EQ(n->getPosition(), eng::Vec2(15, 25));
         }},
        {"RotateTo[1,90]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_FLOAT_EQ(n->getRotation(), 90.f);
         }},
        {"RotateBy[1,90]", [](eng::Node* n) { n->setRotation(10.f); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_FLOAT_EQ(n->getRotation(), 100.f);
         }},
        {"JumpTo[1,10,20,30,2]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(15);
             // Two hops in one second last 30 steps each, so step 15 is the top of the first. The
             // height is the hop's 30 plus a quarter of the straight rise to 20, which is 5.
             EXPECT_NEAR(n->getPositionY(), 35.f, 1.f) << "the top of the first of two hops 30 high";
             // 15 + 46 = 61 steps, one past the end, where the hop height is back to nothing and
             // only the target remains.
             LoaderSandbox::step(46);
             EXPECT_EQ(n->getPosition(), eng::Vec2(10, 20));
         }},
        {"JumpBy[1,10,20,30,2]", [](eng::Node* n) { n->setPosition(eng::Vec2(5, 5)); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(15);
             // The same curve as for JumpTo, raised by the starting y: 5 + 5 + 30 = 40.
             EXPECT_NEAR(n->getPositionY(), 40.f, 1.f);
             LoaderSandbox::step(46);
             EXPECT_EQ(n->getPosition(), eng::Vec2(15, 25));
         }},
        {"Blink[1,3]", nullptr,
         [](eng::Node* n)
         {
             // Three blinks in 60 steps take 20 steps each, hidden for the first 10 and shown for
             // the next 10. Step 6 falls into the hidden half and step 6 + 9 = 15 into the shown
             // one.
             LoaderSandbox::step(6);
             EXPECT_FALSE(n->isVisible()) << "first half of the first of three blinks";
             LoaderSandbox::step(9);
             EXPECT_TRUE(n->isVisible()) << "second half of the first blink";
             LoaderSandbox::step(46);
             EXPECT_TRUE(n->isVisible());
         }},
        {"FadeTo[1,128]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_EQ(n->getOpacity(), 128);
         }},
        {"FadeOut[1]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_EQ(n->getOpacity(), 0);
         }},
        {"TintTo[1,10,20,30]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_EQ(n->getColor(), eng::Color3B(10, 20, 30));
         }},
        {"TintBy[1,-10,20,-30]", [](eng::Node* n) { n->setColor(eng::Color3B(100, 100, 100)); },
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             // The changes are signed and apply to each channel: 100 - 10, 100 + 20 and 100 - 30.
             EXPECT_EQ(n->getColor(), eng::Color3B(90, 120, 70));
         }},
        {"Repeat[MoveBy[0.5,10,0],3]", nullptr,
         [](eng::Node* n)
         {
             // Three runs of 0.5 seconds are 90 steps, plus one to get past the end. Each run
             // moves on from where the last one stopped, which gives 3 * 10 = 30.
             LoaderSandbox::step(91);
             EXPECT_EQ(n->getPosition(), eng::Vec2(30, 0));
         }},
        {"Text[1,500,+,$]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             // The label starts with "100", so this also shows that the final text is the target
             // with its prefix and suffix, not a sum with the old number. The cast cannot fail, as
             // the loop below plays every case on a label.
             EXPECT_EQ(dynamic_cast<eng::Label*>(n)->getString(), "+500$");
         }},
        {"Text[1,7]", nullptr,
         [](eng::Node* n)
         {
             LoaderSandbox::step(61);
             EXPECT_EQ(dynamic_cast<eng::Label*>(n)->getString(), "7") << "prefix and suffix are optional";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A label serves all cases because the Text actions need one, while the others use only
        // what a plain node has. A new one for each case keeps the changes of one action out of
        // the next.
        eng::Label* node = eng::Label::create();
        node->setString("100");
        scene->addChild(node);
        // Has to come before runAction, since the "By" actions work from the state the node has
        // when they start.
        if (c.setup) c.setup(node);
        IntrusivePtr<eng::Action> action = xmlLoader::load_action(c.text);
        ASSERT_TRUE(action);
        node->runAction(action.ptr());
        c.check(node);
        // Takes the node out of the scene so that the steps of later cases do not touch it.
        // Nothing here holds a reference of its own, so the pointer must not be used after this.
        node->removeFromParent();
    }
}

TEST_F(ActionLanguageTest, UnknownNamesAndTextsWithoutBracketsYieldNothing)
{
    // Covers an unknown name, a name without brackets, empty text, brackets without a name, wrong
    // letter case, an ease around an instant action, and wrappers whose only child is unknown. The
    // last two must give nothing at all, not a wrapper with no content.
    for (const char* text : {"NoSuchAction[1]", "DelayTime", "", "[1]", "delaytime[1]", "EaseIn[Hide[],2]",
                             "RepeatForever[NoSuch[1]]", "Sequence[NoSuch[1]]"})
    {
        SCOPED_TRACE(text);
        // The result is an empty pointer and no fatal assertion, unlike an Animate without frames,
        // which is tested further down.
        EXPECT_FALSE(xmlLoader::load_action(text));
    }
}

TEST_F(ActionLanguageTest, BlanksAnywhereAreIgnored)
{
    eng::Scene* scene = sandbox.runScene();
    // The second text puts blanks, a tab and line breaks even between a name and its bracket and
    // before a closing bracket. Both texts must give the same sequence.
    for (const char* text :
         {"Sequence[DelayTime[1],Hide[]]", " Sequence [ DelayTime [ 1 ] ,\n\tHide [ ] ] \r\n"})
    {
        SCOPED_TRACE(text);
        IntrusivePtr<eng::Action> action = xmlLoader::load_action(text);
        ASSERT_TRUE(is<eng::Sequence>(action));
        EXPECT_FLOAT_EQ(duration(action), 1.f);

        eng::Node* node = eng::Node::create();
        scene->addChild(node);
        node->runAction(action.ptr());
        // After 59 of 60 steps the delay is still running. The next step ends it, and the instant
        // Hide takes effect within that same step.
        sandbox.step(59);
        EXPECT_TRUE(node->isVisible()) << "still delaying";
        sandbox.step(1);
        EXPECT_FALSE(node->isVisible()) << "hidden after one second";
    }
}

TEST_F(ActionLanguageTest, ArgumentsAreNumbersRangesMacrosOrNestedActions)
{
    // The macros hold while this object lives. One stands for a number and the other for a whole
    // nested action, so a macro may take the place of any kind of argument: 0.5 + 0.5 gives the 1
    // second below.
    macros::Temporal macro({{"act_duration", "2.5"}, {"act_inner", "DelayTime[0.5]"}});
    EXPECT_FLOAT_EQ(duration(xmlLoader::load_action("DelayTime[##act_duration##]")), 2.5f);
    EXPECT_FLOAT_EQ(duration(xmlLoader::load_action("Sequence[##act_inner##,##act_inner##]")), 1.f);

    // A range picks its value at load time, so the text is loaded anew in each pass. Only the
    // bounds are checked, both included, not that the values differ.
    for (int i = 0; i < 20; ++i)
    {
        const float d = duration(xmlLoader::load_action("DelayTime[1..2]"));
        EXPECT_GE(d, 1.f);
        EXPECT_LE(d, 2.f);
    }

    // Finite-time arguments only: a repeat-forever is dropped from a sequence.
    EXPECT_FLOAT_EQ(duration(xmlLoader::load_action("Sequence[RepeatForever[RotateBy[1,90]],DelayTime[2]]")),
                    2.f);
    // The endless action turns a 5 second rotation, so a result of 5 would mean that its content
    // had been counted instead of dropped.
    EXPECT_FLOAT_EQ(duration(xmlLoader::load_action("Spawn[DelayTime[1],RepeatForever[RotateBy[5,90]]]")),
                    1.f);
    // Deep nesting.
    EXPECT_FLOAT_EQ(duration(xmlLoader::load_action(
                        "Sequence[Spawn[EaseIn[MoveBy[1,1,1],2],DelayTime[3]],Repeat[Hide[],2]]")),
                    3.f);
    // Missing numbers read as zero.
    IntrusivePtr<eng::Action> move = xmlLoader::load_action("MoveBy[1]");
    ASSERT_TRUE(move);
    eng::Scene* scene = sandbox.runScene();
    eng::Node* node = eng::Node::create();
    scene->addChild(node);
    node->runAction(move.ptr());
    sandbox.step(60);
    // The duration of 1 is given but x and y are not, so the node must still be at the origin
    // after the full second.
    EXPECT_EQ(node->getPosition(), eng::Vec2::ZERO);
}

TEST_F(ActionLanguageTest, AnimateWithoutFramesIsTheFramesAssertionNeverAnException)
{
    for (const char* text : {"Animate[1,]", "Animate[1,folder:images/units/]", "Animate[1,[]]",
                             "Animate[1,[folder:]]", "Animate[1,x]"})
    {
        SCOPED_TRACE(text);
        // Here "0" is the condition text of the assertion, which means one that fails whenever it
        // is reached. The texts have no frames part, an empty one, a folder without a list, or a
        // word with no known key.
        EXPECT_FATAL(xmlLoader::load_action(text), "0");
    }
}

TEST_F(ActionLanguageTest, AnIndexRangeOfEndlessFramesIsCut)
{
    registerAtlas();
    // Has to exist before the load, as the message is written while the text is being parsed.
    eng::LogCapture log;
    IntrusivePtr<eng::Action> action =
        xmlLoader::load_action("Animate[1,[folder:fx::,indexes:boom.png,1:2000000000]]");
    // The cut still gives an Animate, only one without frames. The numbers are padded to the
    // length of the range's end, here ten digits, so even index 1 misses boom1.png.
    auto* animate = dynamic_cast<eng::Animate*>(action.ptr());
    ASSERT_NE(animate, nullptr);
    // Ten-digit names ("boom0000000001.png") match no registered frame.
    EXPECT_TRUE(animate->getAnimation()->getFrames().empty());
    EXPECT_TRUE(log.contains("Animate: indexes [1:2000000000] name more than 10000 frames"));
}

TEST_F(ActionLanguageTest, AnimateWithIndexesUsesRegisteredFramesOnly)
{
    registerAtlas();
    // Each index goes in front of the extension and the folder in front of the name: "fx::",
    // "boom.png" and 2 give "fx::boom2.png". Both ends of 1:4 count, so four names are tried.
    IntrusivePtr<eng::Action> action =
        xmlLoader::load_action("Animate[0.5,[folder:fx::,indexes:boom.png,1:4]]");
    auto* animate = dynamic_cast<eng::Animate*>(action.ptr());
    ASSERT_NE(animate, nullptr);
    const auto& frames = animate->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 3u) << "boom4.png is not a registered frame";
    EXPECT_EQ(frames[0], ImageManager::shared()->spriteFrame("fx::boom1.png"));
    EXPECT_EQ(frames[2], ImageManager::shared()->spriteFrame("fx::boom3.png"));
    // The 0.5 seconds are shared among the three frames found, not the four named, so a missing
    // frame does not shorten the animation.
    EXPECT_FLOAT_EQ(animate->getAnimation()->getDelayPerUnit(), 0.5f / 3.f);
    EXPECT_EQ(animate->getAnimation()->getLoops(), 1u);

    // Descending ranges and single numbers, in the order given.
    action = xmlLoader::load_action("Animate[0.3,[folder:fx::,indexes:boom.png,3:2,1]]");
    // Assigning to action may free the previous animation, so the reference "frames" from above
    // must not be read from here on. The range 3:2 counts down, which gives the order 3, 2, 1.
    animate = dynamic_cast<eng::Animate*>(action.ptr());
    ASSERT_NE(animate, nullptr);
    ASSERT_EQ(animate->getAnimation()->getFrames().size(), 3u);
    EXPECT_EQ(animate->getAnimation()->getFrames()[0], ImageManager::shared()->spriteFrame("fx::boom3.png"));
    EXPECT_EQ(animate->getAnimation()->getFrames()[2], ImageManager::shared()->spriteFrame("fx::boom1.png"));

    // "indexes:" right after the opening bracket, with no folder: the names are used as they stand.
    action = xmlLoader::load_action("Animate[0.2,[indexes:fx::boom.png,2]]");
    animate = dynamic_cast<eng::Animate*>(action.ptr());
    ASSERT_NE(animate, nullptr);
    ASSERT_EQ(animate->getAnimation()->getFrames().size(), 1u);
    EXPECT_EQ(animate->getAnimation()->getFrames()[0], ImageManager::shared()->spriteFrame("fx::boom2.png"));

    // The list needs a name and at least one number, hence two entries. The next text has neither
    // "frames:" nor "indexes:" and ends in the same assertion as an empty list.
    EXPECT_FATAL(xmlLoader::load_action("Animate[1,[indexes:boom.png]]"), "list.size() >= 2");
    EXPECT_FATAL(xmlLoader::load_action("Animate[1,[boom1.png,boom2.png]]"), "0");
}

TEST_F(ActionLanguageTest, IndexesArePaddedToTheLongestNumber)
{
    sandbox.png("images/pad.png", 120, 10);
    std::string frames;
    for (int i = 1; i <= 10; ++i)
    {
        char name[32];
        // Writes the number with two digits, pad01 to pad10, which is the form the loader has to
        // build by itself from 1:10.
        std::snprintf(name, sizeof name, "pad%02d.png", i);
        frames += std::string("<key>") + name + "</key><dict><key>x</key><integer>" +
                  std::to_string((i - 1) * 10) +
                  "</integer><key>y</key><integer>0</integer><key>width</key><integer>10</integer>"
                  "<key>height</key><integer>10</integer></dict>";
    }
    sandbox.write("images/pad.plist",
                  "<plist version=\"1\"><dict><key>frames</key><dict>" + frames + "</dict></dict></plist>");
    ImageManager::shared()->load_plist("images/pad.plist", "pad");

    // The longest number, 10, has two digits, so 1 is looked up as "01". In the atlas test above
    // the numbers up to 4 have one digit and get no padding.
    IntrusivePtr<eng::Action> action =
        xmlLoader::load_action("Animate[1,[folder:pad::,indexes:pad.png,1:10]]");
    auto* animate = dynamic_cast<eng::Animate*>(action.ptr());
    ASSERT_NE(animate, nullptr);
    ASSERT_EQ(animate->getAnimation()->getFrames().size(), 10u) << "pad01.png ... pad10.png";
    EXPECT_EQ(animate->getAnimation()->getFrames()[0], ImageManager::shared()->spriteFrame("pad::pad01.png"));
    // TearDown unloads only "fx", so this atlas has to be removed here.
    ImageManager::shared()->unload_plist("pad");
}

TEST_F(ActionLanguageTest, AnimateWithFramesLoadsWholeImagesAndCachesTheFrames)
{
    sandbox.png("images/anim/a.png", 8, 8);
    sandbox.png("images/anim/b.png", 8, 8);
    // The names after "frames:" are files, each with the folder put in front. The repeated a.png
    // must stay in the list as a third frame.
    const std::string text = "Animate[1,[folder:images/anim/,frames:a.png,b.png,a.png]]";
    IntrusivePtr<eng::Action> first = xmlLoader::load_action(text);
    auto* animate = dynamic_cast<eng::Animate*>(first.ptr());
    ASSERT_NE(animate, nullptr);
    ASSERT_EQ(animate->getAnimation()->getFrames().size(), 3u);
    EXPECT_EQ(animate->getAnimation()->getFrames()[0]->getTexture()->getContentSize(), eng::Size(8, 8));
    EXPECT_FLOAT_EQ(animate->getAnimation()->getDelayPerUnit(), 1.f / 3.f);
    // One entry for the whole frames text, not one for each image.
    EXPECT_EQ(xmlLoader::animationCacheSize(), 1u);

    // The cache gives each use a copy of its own, with its own timing.
    IntrusivePtr<eng::Action> second =
        xmlLoader::load_action("Animate[2,[folder:images/anim/,frames:a.png,b.png,a.png]]");
    auto* again = dynamic_cast<eng::Animate*>(second.ptr());
    ASSERT_NE(again, nullptr);
    // Separate animation objects are what lets the two actions keep different timing: 1/3 second a
    // frame in the first and 2/3 in the second. The frames inside them are shared.
    EXPECT_NE(again->getAnimation(), animate->getAnimation());
    EXPECT_EQ(again->getAnimation()->getFrames(), animate->getAnimation()->getFrames()) << "the same frames";
    EXPECT_FLOAT_EQ(again->getAnimation()->getDelayPerUnit(), 2.f / 3.f);
    // Still one entry, since the two texts differ only in the duration, which is not part of what
    // the cache looks up.
    EXPECT_EQ(xmlLoader::animationCacheSize(), 1u);

    // Unbracketed, the rest of the argument list is the frames text.
    IntrusivePtr<eng::Action> loose =
        xmlLoader::load_action("Animate[1,folder:images/anim/,frames:a.png,b.png]");
    // Checked first because the next line uses the cast result without a test. The comma between
    // the two file names must not end the list, or only one frame would be found.
    ASSERT_TRUE(is<eng::Animate>(loose));
    EXPECT_EQ(dynamic_cast<eng::Animate*>(loose.ptr())->getAnimation()->getFrames().size(), 2u);

    // An animation with no frames is not cached.
    const size_t cached = xmlLoader::animationCacheSize();
    // The missing image is reported in the log, which the last check of this block reads, and the
    // cache size is compared with the count taken just before the load.
    eng::LogCapture log;
    IntrusivePtr<eng::Action> empty = xmlLoader::load_action("Animate[1,[frames:images/anim/missing.png]]");
    EXPECT_EQ(xmlLoader::animationCacheSize(), cached);
    EXPECT_TRUE(log.contains("images/anim/missing.png"));

    // Played on a sprite, the frames show in turn.
    eng::Scene* scene = sandbox.runScene();
    eng::Sprite* sprite = eng::Sprite::create();
    scene->addChild(sprite);
    sprite->runAction(first.ptr());
    // Three frames share one second, 20 steps each, so step 30 is the middle of the second frame,
    // index 1. "animate" is still valid here because "first" owns the action.
    sandbox.step(30);
    EXPECT_TRUE(sprite->isFrameDisplayed(animate->getAnimation()->getFrames()[1]));
}

} // namespace
