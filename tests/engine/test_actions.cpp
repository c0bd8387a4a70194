/*
 * Checks how actions change a node over time when the director's action manager is advanced by
 * hand. The fixture owns one running node; steps() counts and sends the updates, and record()
 * builds call actions that log a text with the number of the step they ran in, so tests can assert
 * order and timing together. At 60 steps a second, durations turn into step counts: 0.1 s is 6
 * steps and 0.25 s is 15. Derived fixtures add tables of cases or a sprite with four frames.
 * Created objects start with a reference held by the pool, so tests that watch destruction must
 * drain it first.
 */
#include "engine/ActionManager.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace eng;

namespace
{

constexpr float kStep = 1.f / 60.f;

// A running node stepped through the director's action manager, one fixed step at a time.
class ActionTest : public ::testing::Test
{
protected:
    // The node has to be entered, because actions on a node that is not running start paused.
    // Draining the pool then leaves the fixture's own retain as the node's reference, so the
    // release in TearDown can destroy it.
    void SetUp() override
    {
        node = Node::create();
        node->retain();
        node->onEnter();
        PoolManager::drain();
    }

    // Undoes SetUp in reverse: leave the running state, drop the actions, then give up the
    // fixture's reference. The final check fails a test whose actions are still registered for the
    // node.
    void TearDown() override
    {
        node->onExit();
        node->cleanup();
        node->release();
        PoolManager::drain();
        EXPECT_EQ(manager()->getNumberOfRunningActionsInTarget(node), 0u);
    }

    static ActionManager* manager() { return Director::getInstance()->getActionManager(); }

    // Sends n updates of dt seconds each. Tests pass a dt of their own to land on or jump over
    // action boundaries.
    void steps(int n, float dt = kStep)
    {
        for (int i = 0; i < n; ++i)
        {
            // Counted before the update, so callbacks inside the first update see 1, and "b@6"
            // means the sixth step.
            ++stepIndex;
            manager()->update(dt);
        }
    }

    // The step number is read when the callback runs, not when the action is made. The callback
    // captures the fixture, so the action must not run after the test has ended.
    CallFunc* record(const std::string& text)
    {
        return CallFunc::create([this, text] { calls.push_back(text + "@" + std::to_string(stepIndex)); });
    }

    Node* node = nullptr;
    // Steps sent since the test began; it is not reset between several calls of steps().
    int stepIndex = 0;
    // Log of the recorded callbacks in the order they ran, as "text@step".
    std::vector<std::string> calls;
};

// The default tolerance absorbs the rounding of many small float steps. Tests that need an exact
// landing compare with EXPECT_EQ instead.
void expectNear(const Vec2& actual, const Vec2& expected, float eps = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

} // namespace

// --- timing of interval actions ---

TEST_F(ActionTest, OneSecondActionFinishesOnTheSixtiethStep)
{
    auto* move = node->runAction(MoveBy::create(1.f, Vec2(60.f, 0.f)));
    EXPECT_EQ(node->getPosition(), Vec2::ZERO); // nothing happens before the first step
    steps(30);
    expectNear(node->getPosition(), Vec2(30.f, 0.f));
    // 59 of 60 steps have passed, so the action must still be registered; this catches an end that
    // comes one step early through rounding.
    steps(29);
    EXPECT_FALSE(move->isDone());
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    steps(1);
    // Compared exactly: the last step has to land on the target value, not merely close to it. In
    // that same step the manager drops the finished action.
    EXPECT_EQ(node->getPosition(), Vec2(60.f, 0.f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ZeroDurationCompletesOnItsFirstStep)
{
    // A zero duration must not lead to a division by zero or to an action that never ends; the
    // full offset is applied in one step.
    node->runAction(MoveBy::create(0.f, Vec2(5.f, 5.f)));
    node->runAction(DelayTime::create(0.f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    steps(1);
    EXPECT_EQ(node->getPosition(), Vec2(5.f, 5.f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ElapsedTracksStepsAndIsExtensible)
{
    // A custom interval action only overrides update(t), as framework actions do.
    struct Recorder : ActionInterval
    {
        // Follows the pattern of create() functions: construct, initialise the duration, then hand
        // the reference to the pool. The recorded values go to a vector owned by the test.
        static Recorder* create(float d, std::vector<float>* out)
        {
            auto* r = new Recorder();
            r->initWithDuration(d);
            r->out = out;
            return autoreleased(r);
        }
        // Built from the duration and the output pointer alone, so a clone starts with no elapsed
        // time and writes to the same vector.
        Recorder* clone() const override { return create(_duration, out); }
        void update(float t) override { out->push_back(t); }
        std::vector<float>* out = nullptr;
    };
    std::vector<float> ts;
    // 0.05 s is three steps of 1/60 s, so update() should receive 1/3, 2/3 and 1.
    auto* rec = node->runAction(Recorder::create(0.05f, &ts));
    steps(1);
    EXPECT_NEAR(static_cast<Recorder*>(rec)->getElapsed(), kStep, 1e-6);
    // Two of these five steps finish the action and the other three must add nothing, which is why
    // the vector is expected to hold three values and not six.
    steps(5);
    ASSERT_EQ(ts.size(), 3u);
    EXPECT_NEAR(ts[0], 1.f / 3.f, 1e-5);
    EXPECT_NEAR(ts[1], 2.f / 3.f, 1e-5);
    // The final progress value has to be exactly 1; end states that are compared exactly elsewhere
    // depend on it.
    EXPECT_EQ(ts[2], 1.f);
}

// --- sequence and spawn ---

TEST_F(ActionTest, SequenceDurationIsTheSumAndChildrenStartWhenReached)
{
    // The MoveTo must take its start when it is reached, at (10, 0), not when the sequence starts
    // at the origin. The last MoveBy then adds to (10, 20) and ends at (11, 21).
    auto* seq =
        Sequence::create(MoveBy::create(0.5f, Vec2(10.f, 0.f)), MoveTo::create(0.25f, Vec2(10.f, 20.f)),
                         MoveBy::create(0.25f, Vec2(1.f, 1.f)));
    EXPECT_FLOAT_EQ(seq->getDuration(), 1.f);
    node->runAction(seq);
    steps(30);
    expectNear(node->getPosition(), Vec2(10.f, 0.f));
    steps(15);
    expectNear(node->getPosition(), Vec2(10.f, 20.f));
    steps(15);
    expectNear(node->getPosition(), Vec2(11.f, 21.f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceSkipsNullEntries)
{
    // Null entries are dropped, leaving one child and its 0.5 s. An empty list still gives a
    // usable sequence of zero duration that finishes on its first step.
    auto* seq = Sequence::create({nullptr, DelayTime::create(0.5f), nullptr});
    ASSERT_EQ(seq->getActions().size(), 1u);
    EXPECT_FLOAT_EQ(seq->getDuration(), 0.5f);
    auto* empty = Sequence::create(std::vector<FiniteTimeAction*>{});
    EXPECT_FLOAT_EQ(empty->getDuration(), 0.f);
    node->runAction(empty);
    steps(1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallActionsRunInOrderAtTheirPlace)
{
    // Times to steps: "a" is due at 0 and runs on step 1, "b" and "c" are due at 0.1 s on step 6,
    // and "d" at 0.2 s on step 12. Calls due at the same time keep their order in the sequence,
    // and the remaining steps show that nothing runs twice.
    node->runAction(Sequence::create(record("a"), DelayTime::create(0.1f), record("b"), record("c"),
                                     DelayTime::create(0.1f), record("d")));
    steps(20);
    EXPECT_EQ(calls, (std::vector<std::string>{"a@1", "b@6", "c@6", "d@12"}));
}

TEST_F(ActionTest, OneLargeStepRunsEveryPassedChildOnceInOrder)
{
    node->runAction(Sequence::create(record("a"), DelayTime::create(0.1f), record("b"),
                                     MoveBy::create(0.2f, Vec2(7.f, 0.f)), record("c")));
    // One step of 5 s passes the whole 0.3 s sequence. Children that were jumped over must still
    // start and finish in order, so the move applies its full offset before "c" runs.
    steps(1, 5.f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a@1", "b@1", "c@1"}));
    EXPECT_EQ(node->getPosition(), Vec2(7.f, 0.f));
}

TEST_F(ActionTest, SpawnRunsChildrenTogetherForTheLongestDuration)
{
    // The three children last 1 s, 0.5 s and 0 s. The longest sets the duration, while the scale
    // is already complete after 30 steps and the call runs on step 1.
    auto* spawn =
        Spawn::create(MoveBy::create(1.f, Vec2(60.f, 0.f)), ScaleTo::create(0.5f, 2.f), record("now"));
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.f);
    node->runAction(spawn);
    steps(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"now@1"}));
    steps(29);
    EXPECT_FLOAT_EQ(node->getScale(), 2.f);
    expectNear(node->getPosition(), Vec2(30.f, 0.f));
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2(60.f, 0.f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// --- repeat ---

struct RepeatStepCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold no
    // spaces.
    const char* name;
    float dt;
    // Chosen so that steps times dt covers the 1.5 s of the three repetitions, for example 16 *
    // 0.1 = 1.6 s.
    int steps;
};

class RepeatBoundaryTest : public ActionTest, public ::testing::WithParamInterface<RepeatStepCase>
{
};

// The body has an instant action at each end because these are the easiest to lose or run twice
// where one repetition meets the next. The counts must be the same for all step sizes in the
// table.
TEST_P(RepeatBoundaryTest, EachInstantActionRunsExactlyOncePerRepetition)
{
    int first = 0, last = 0;
    // One pass lasts 0.25 + 0.25 = 0.5 s and moves by 1, so three passes last 1.5 s and end at x =
    // 3. The callbacks hold references to the local counters, which works because the repeat
    // finishes inside this test.
    auto* body = Sequence::create(CallFunc::create([&] { ++first; }), DelayTime::create(0.25f),
                                  MoveBy::create(0.25f, Vec2(1.f, 0.f)), CallFunc::create([&] { ++last; }));
    auto* repeat = Repeat::create(body, 3);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 1.5f);
    node->runAction(repeat);
    steps(GetParam().steps, GetParam().dt);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
    EXPECT_NEAR(node->getPositionX(), 3.f, 1e-4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The step sizes cover different ways to meet a boundary: many steps inside each child, steps that
// end exactly on the 0.25 s borders, steps that cross them in between, and a single step over all
// three repetitions.
INSTANTIATE_TEST_SUITE_P(StepSizes, RepeatBoundaryTest,
                         ::testing::Values(RepeatStepCase{"fixed_steps", kStep, 100},
                                           RepeatStepCase{"steps_on_boundaries", 0.25f, 6},
                                           RepeatStepCase{"odd_steps", 0.1f, 16},
                                           RepeatStepCase{"one_huge_step", 10.f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionTest, RepeatCountsRepetitionsOnTheStepTheyEnd)
{
    // The call sits at the end of a 0.5 s body, so it belongs to steps 30 and 60, not to the step
    // after. The ten steps beyond the end would show a third run.
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.5f), record("r")), 2));
    steps(70);
    EXPECT_EQ(calls, (std::vector<std::string>{"r@30", "r@60"}));
}

TEST_F(ActionTest, RepeatOfAnInstantActionRunsAllOnTheFirstStep)
{
    // With a body of zero duration all repetitions are due at time 0, so the three calls share
    // step 1 and the repeat is then finished.
    node->runAction(Repeat::create(record("x"), 3));
    steps(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"x@1", "x@1", "x@1"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverIsNotFiniteAndKeepsRepeating)
{
    auto* forever =
        RepeatForever::create(Sequence::create(MoveBy::create(0.5f, Vec2(1.f, 0.f)), record("lap")));
    EXPECT_FALSE(forever->isFiniteTime());
    EXPECT_TRUE(Sequence::create(DelayTime::create(1.f))->isFiniteTime());
    node->runAction(forever);
    // 180 steps are 3 s, or six laps of 0.5 s. The sixth lap ends exactly on the last step and
    // must already be counted, while the action itself stays registered.
    steps(180);
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back(), "lap@180");
    EXPECT_NEAR(node->getPositionX(), 6.f, 1e-4);
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatForeverOfAnInstantRunsOncePerStep)
{
    // A body of zero duration never uses up any of the step's time, so catching up as for short
    // bodies would loop without end. The rule is therefore one run per step.
    node->runAction(RepeatForever::create(record("tick")));
    steps(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"tick@1", "tick@2", "tick@3"}));
}

TEST_F(ActionTest, RepeatForeverOfAShortActionCatchesUpWithinAStep)
{
    int laps = 0;
    // A step of 1/60 s holds about 3.33 laps of 0.005 s. The unused time has to be carried into
    // the next lap and the next step: 60 steps make 1 s and exactly 200 laps, whereas dropping the
    // rest at each step would give only 180.
    node->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.005f), CallFunc::create([&] { ++laps; }))));
    steps(60);
    EXPECT_EQ(laps, 200);
}

TEST_F(ActionTest, RepeatCreationWithoutActionIsNull)
{
    // Declared before the calls so that it captures the messages they log. Creation without a body
    // reports the problem and returns null, which a caller has to expect.
    LogCapture log;
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(log.contains("no action to repeat"));
}

// --- movement ---

TEST_F(ActionTest, ConcurrentMoveByActionsAddUp)
{
    node->setPosition(100.f, 100.f);
    // Each move must add its own change per step instead of writing an absolute position, or the
    // last one to run would overwrite the others. The sum is 100 + 10 + 5 = 115 and 100 - 20 + 5 =
    // 85.
    node->runAction(MoveBy::create(0.5f, Vec2(10.f, 0.f)));
    node->runAction(MoveBy::create(1.f, Vec2(0.f, -20.f)));
    node->runAction(MoveBy::create(0.25f, Vec2(5.f, 5.f)));
    steps(60);
    expectNear(node->getPosition(), Vec2(115.f, 85.f));
}

TEST_F(ActionTest, MoveByKeepsPositionChangesMadeMeanwhile)
{
    node->runAction(MoveBy::create(1.f, Vec2(10.f, 0.f)));
    steps(30);
    // Moves the node from outside halfway through. The running action has to build on the new
    // position, so the 50 in y survives next to the full 10 in x.
    node->setPosition(node->getPosition() + Vec2(0.f, 50.f));
    steps(30);
    expectNear(node->getPosition(), Vec2(10.f, 50.f));
}

TEST_F(ActionTest, ShakeOfMovesByWithZeroNetDisplacementReturnsHome)
{
    node->setPosition(3.f, 4.f);
    // The loop adds eight moves of (4, -2) and seven of (-4, 2); the extra one after it makes the
    // pairs even, so the net offset is zero. All 16 moves last 0.8 s and fit in the 60 steps.
    std::vector<FiniteTimeAction*> moves;
    for (int i = 0; i < 15; ++i)
        moves.push_back(MoveBy::create(0.05f, i % 2 == 0 ? Vec2(4.f, -2.f) : Vec2(-4.f, 2.f)));
    moves.push_back(MoveBy::create(0.05f, Vec2(-4.f, 2.f)));
    node->runAction(Sequence::create(moves));
    node->runAction(MoveBy::create(0.2f, Vec2(100.f, 0.f))); // a unit walking meanwhile
    steps(60);
    // The start (3, 4) plus the walk of 100 in x; nothing of the shake may remain.
    expectNear(node->getPosition(), Vec2(103.f, 4.f));
}

TEST_F(ActionTest, MoveToAndJumpToLandExactly)
{
    node->setPosition(-7.f, 3.f);
    // 0.3 s is 18 steps and 0.5 s is 30, so each check falls on the step where its action ends.
    // Both actions take an absolute target and must hit it without rounding error.
    node->runAction(Sequence::create(MoveTo::create(0.3f, Vec2(12.5f, -4.25f)),
                                     JumpTo::create(0.5f, Vec2(1.f, 2.f), 30.f, 2)));
    steps(18);
    EXPECT_EQ(node->getPosition(), Vec2(12.5f, -4.25f));
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2(1.f, 2.f));
}

TEST_F(ActionTest, JumpByHopsToTheHeightAndLands)
{
    // Two hops in 60 steps give 30 steps a hop: the top of the first is at step 15 (i == 14) and
    // the landing at step 30 (i == 29).
    node->runAction(JumpBy::create(1.f, Vec2(60.f, 0.f), 20.f, 2));
    float highest = 0.f;
    for (int i = 0; i < 60; ++i)
    {
        steps(1);
        highest = std::max(highest, node->getPositionY());
        if (i == 29)
        {
            EXPECT_NEAR(node->getPositionY(), 0.f, 1e-3); // between the two hops
        }
        if (i == 14)
        {
            EXPECT_NEAR(node->getPositionY(), 20.f, 1e-3); // top of the first hop
        }
    }
    // The highest point over the whole jump, so neither hop may rise above the given height.
    EXPECT_NEAR(highest, 20.f, 1e-3);
    expectNear(node->getPosition(), Vec2(60.f, 0.f), 1e-4f);
}

// --- rotation ---

struct RotateCase
{
    float from;
    float to;
    // Worked out along the shorter way: from 0 to 270 is a turn of -90, so half of it is -45.
    float halfway; // rotation after half the time
};

class RotateToTest : public ActionTest, public ::testing::WithParamInterface<RotateCase>
{
};

TEST_P(RotateToTest, TurnsTheShortestWayAndEndsOnTheAngle)
{
    const RotateCase& rc = GetParam();
    node->setRotation(rc.from);
    node->runAction(RotateTo::create(1.f, rc.to));
    steps(30);
    // Compare modulo whole turns: the start may be shifted by multiples of 360.
    float diff = std::remainder(node->getRotation() - rc.halfway, 360.f);
    // The remainder lies between -180 and 180, so a rotation of 360 and an expected 0 compare as
    // equal. From 350 to 10 the halfway value may be either of them.
    EXPECT_NEAR(diff, 0.f, 1e-3) << "halfway rotation " << node->getRotation();
    steps(30);
    // The end must be the requested number itself, such as -540, and not an equal angle brought
    // into another range.
    EXPECT_EQ(node->getRotation(), rc.to);
}

// The table includes turns across 0 in both directions, a start of several whole turns, no turn at
// all, and exact half turns. A half turn has two equally short ways, and these cases fix the
// positive one: 0 to 180 passes 90, and so does 0 to -540, which is the same direction as 180.
INSTANTIATE_TEST_SUITE_P(Cases, RotateToTest,
                         ::testing::Values(RotateCase{0.f, 90.f, 45.f}, RotateCase{0.f, 270.f, -45.f},
                                           RotateCase{350.f, 10.f, 0.f}, RotateCase{10.f, 350.f, 0.f},
                                           RotateCase{720.f, 10.f, 5.f}, RotateCase{-90.f, 90.f, 0.f},
                                           RotateCase{0.f, 180.f, 90.f}, RotateCase{30.f, 30.f, 30.f},
                                           RotateCase{0.f, -540.f, 90.f}));

// --- property actions: start, halfway and end values ---

struct PropertyCase
{
    const char* name;
    // Sets the start state before the action is run, since the action is expected to read its
    // start from the node.
    std::function<void(Node*)> setup;
    // A factory rather than a ready action: it is called in the test body, after SetUp has drained
    // the pool, so the action has not lost its pool reference before it is run.
    std::function<FiniteTimeAction*()> make; // all last one second
    std::function<void(Node*)> halfway;
    std::function<void(Node*)> end;
};

class PropertyActionTest : public ActionTest, public ::testing::WithParamInterface<PropertyCase>
{
};

// The same 30 + 30 steps serve all cases, so a new case must last one second or its halfway and
// end checks fall at the wrong time.
TEST_P(PropertyActionTest, InterpolatesFromTheStartingState)
{
    const PropertyCase& pc = GetParam();
    pc.setup(node);
    node->runAction(pc.make());
    steps(30);
    pc.halfway(node);
    steps(30);
    pc.end(node);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Halfway values lie midway between start and end: scaling 2 by 1.5 ends at 3 and passes 2.5, and
// a turn from 10 by 360 passes 190 and ends at 370 without being wrapped. Fading in from 0 to 255
// passes 127.5, which must be rounded to 128. For the clamped tint, the green channel goes from
// 200 through 250 to 300, held at 255, and blue from 50 through 0 to -50, held at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyActionTest,
    ::testing::Values(
        PropertyCase{"scale_to_uniform", [](Node* n) { n->setScale(2.f); },
                     [] { return ScaleTo::create(1.f, 0.f); },
                     [](Node* n)
                     {
                         EXPECT_NEAR(n->getScaleX(), 1.f, 1e-4);
                         EXPECT_NEAR(n->getScaleY(), 1.f, 1e-4);
                     },
                     [](Node* n)
                     {
                         EXPECT_EQ(n->getScaleX(), 0.f);
                         EXPECT_EQ(n->getScaleY(), 0.f);
                     }},
        PropertyCase{"scale_to_xy", [](Node* n) { n->setScale(1.f); },
                     [] { return ScaleTo::create(1.f, 0.8f, 1.2f); },
                     [](Node* n)
                     {
                         EXPECT_NEAR(n->getScaleX(), 0.9f, 1e-4);
                         EXPECT_NEAR(n->getScaleY(), 1.1f, 1e-4);
                     },
                     [](Node* n)
                     {
                         EXPECT_FLOAT_EQ(n->getScaleX(), 0.8f);
                         EXPECT_FLOAT_EQ(n->getScaleY(), 1.2f);
                     }},
        PropertyCase{"scale_by_multiplies", [](Node* n) { n->setScale(2.f, 4.f); },
                     [] { return ScaleBy::create(1.f, 1.5f); },
                     [](Node* n)
                     {
                         EXPECT_NEAR(n->getScaleX(), 2.5f, 1e-4);
                         EXPECT_NEAR(n->getScaleY(), 5.f, 1e-4);
                     },
                     [](Node* n)
                     {
                         EXPECT_FLOAT_EQ(n->getScaleX(), 3.f);
                         EXPECT_FLOAT_EQ(n->getScaleY(), 6.f);
                     }},
        PropertyCase{"rotate_by_full_turn", [](Node* n) { n->setRotation(10.f); },
                     [] { return RotateBy::create(1.f, 360.f); },
                     [](Node* n) { EXPECT_NEAR(n->getRotation(), 190.f, 1e-3); },
                     [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 370.f); }},
        PropertyCase{"skew_to", [](Node* n) { n->setSkewX(10.f); },
                     [] { return SkewTo::create(1.f, 30.f, -20.f); },
                     [](Node* n)
                     {
                         EXPECT_NEAR(n->getSkewX(), 20.f, 1e-3);
                         EXPECT_NEAR(n->getSkewY(), -10.f, 1e-3);
                     },
                     [](Node* n)
                     {
                         EXPECT_FLOAT_EQ(n->getSkewX(), 30.f);
                         EXPECT_FLOAT_EQ(n->getSkewY(), -20.f);
                     }},
        PropertyCase{"skew_by", [](Node* n) { n->setSkewY(5.f); },
                     [] { return SkewBy::create(1.f, 10.f, 10.f); },
                     [](Node* n)
                     {
                         EXPECT_NEAR(n->getSkewX(), 5.f, 1e-3);
                         EXPECT_NEAR(n->getSkewY(), 10.f, 1e-3);
                     },
                     [](Node* n)
                     {
                         EXPECT_FLOAT_EQ(n->getSkewX(), 10.f);
                         EXPECT_FLOAT_EQ(n->getSkewY(), 15.f);
                     }},
        PropertyCase{"fade_to", [](Node* n) { n->setOpacity(255); }, [] { return FadeTo::create(1.f, 55); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 155); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 55); }},
        PropertyCase{"fade_in", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(1.f); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 128); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        PropertyCase{"fade_out", [](Node* n) { n->setOpacity(200); }, [] { return FadeOut::create(1.f); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 100); },
                     [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        PropertyCase{"tint_to", [](Node* n) { n->setColor(Color3B(0, 100, 255)); },
                     [] { return TintTo::create(1.f, 200, 100, 55); },
                     [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(100, 100, 155)); },
                     [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(200, 100, 55)); }},
        PropertyCase{"tint_by_clamps", [](Node* n) { n->setColor(Color3B(100, 200, 50)); },
                     [] { return TintBy::create(1.f, -40, 100, -100); },
                     [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(80, 250, 0)); },
                     [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(60, 255, 0)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- visibility ---

TEST_F(ActionTest, BlinkTogglesAndRestoresTheOriginalVisibility)
{
    node->runAction(Blink::create(1.f, 2));
    int changes = 0;
    bool last = node->isVisible();
    // Stops one step before the end, so that restoring the original visibility on step 60 is
    // checked separately and not counted as a toggle.
    for (int i = 0; i < 59; ++i)
    {
        steps(1);
        if (node->isVisible() != last) ++changes;
        last = node->isVisible();
    }
    EXPECT_EQ(changes, 4); // hidden, shown, hidden, shown
    steps(1);
    EXPECT_TRUE(node->isVisible());
}

TEST_F(ActionTest, StoppedBlinkRestoresAnInvisibleNode)
{
    node->setVisible(false);
    // Four blinks in 1 s give slices of 15 steps, hidden first and shown from the middle on; step
    // 10 lies past the middle at 7.5.
    auto* blink = node->runAction(Blink::create(1.f, 4));
    steps(10); // in the shown half of the first slice
    EXPECT_TRUE(node->isVisible());
    // Stopping early must put back the visibility found at the start. Without that, the node would
    // stay visible although it was hidden before the blink.
    node->stopAction(blink);
    EXPECT_FALSE(node->isVisible());
}

TEST_F(ActionTest, InstantActionsRunAloneTakeEffectOnTheNextStep)
{
    node->runAction(Hide::create());
    EXPECT_TRUE(node->isVisible());
    steps(1);
    EXPECT_FALSE(node->isVisible());
    node->runAction(Show::create());
    steps(1);
    EXPECT_TRUE(node->isVisible());
    // Three toggles on one node all run in the same step. An odd number turns visible into hidden,
    // so a lost or doubled toggle would show.
    node->runAction(ToggleVisibility::create());
    node->runAction(ToggleVisibility::create());
    node->runAction(ToggleVisibility::create());
    steps(1);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallActionRunAloneRunsOnTheNextStepNotAtOnce)
{
    node->runAction(record("call"));
    EXPECT_TRUE(calls.empty());
    // The second step proves that the call is not repeated; the log must hold the single entry
    // from step 1.
    steps(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"call@1"}));
}

// --- the manager: tags, stopping, pausing, mutation inside a step ---

TEST_F(ActionTest, TagsFindAndStopActions)
{
    // Two actions share tag 291 so that lookup and stopping by tag can be told apart from stopping
    // all of that tag. Both take the action added first, so after one stop the lookup finds the
    // second.
    auto* a = DelayTime::create(1.f);
    a->setTag(291);
    auto* b = MoveBy::create(1.f, Vec2(1.f, 0.f));
    b->setTag(291);
    auto* c = DelayTime::create(1.f);
    c->setTag(18);
    node->runAction(a);
    node->runAction(b);
    node->runAction(c);
    EXPECT_EQ(node->getActionByTag(291), a);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    node->stopActionByTag(291); // only the first
    EXPECT_EQ(node->getActionByTag(291), b);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    node->stopAllActionsByTag(18);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // The value that marks an untagged action is refused as a search key, instead of matching some
    // action without a tag.
    EXPECT_FATAL(node->getActionByTag(Action::INVALID_TAG), "Invalid tag");
}

TEST_F(ActionTest, RunningTheSameInstanceTwiceIsFatal)
{
    auto* a = DelayTime::create(1.f);
    node->runAction(a);
    // An action holds the state of a single run, so the same instance cannot be run again while it
    // is active; the message points the caller to clone().
    EXPECT_FATAL(node->runAction(a), "clone");
}

TEST_F(ActionTest, PausedTargetsDoNotAdvance)
{
    // Not retained: it lives on the pool's reference, which is enough because the pool is not
    // drained before TearDown.
    Node* idle = Node::create(); // not running: its actions start paused
    idle->runAction(MoveBy::create(0.5f, Vec2(10.f, 0.f)));
    EXPECT_TRUE(manager()->isTargetPaused(idle));
    node->runAction(MoveBy::create(0.5f, Vec2(10.f, 0.f)));
    node->pause();
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    EXPECT_EQ(idle->getPosition(), Vec2::ZERO);
    node->resume();
    idle->onEnter();
    // After 30 paused steps, 30 active ones complete the 0.5 s move exactly. Had time passed
    // during the pause, the moves would have ended at once on resuming.
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2(10.f, 0.f));
    EXPECT_EQ(idle->getPosition(), Vec2(10.f, 0.f));
    idle->onExit();
}

TEST_F(ActionTest, ActionsRunDuringAStepStartOnTheNextStep)
{
    // The inner action is added to the same target while the manager is stepping that target. It
    // has to wait for the next step, so an action that starts itself again cannot keep one step
    // from ending.
    node->runAction(CallFunc::create(
        [this]
        {
            calls.push_back("outer@" + std::to_string(stepIndex));
            node->runAction(record("inner"));
        }));
    steps(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer@1", "inner@2"}));
}

TEST_F(ActionTest, CallActionMayStopOtherActionsAndStartNewOnes)
{
    auto* mover = MoveBy::create(1.f, Vec2(60.f, 0.f));
    // Added before the sequence, so it is stepped first in each update. On step 15 it moves to x =
    // 15 and only then does the callback stop it; in the other order x would end at 14.
    node->runAction(mover);
    node->runAction(Sequence::create(DelayTime::create(0.25f),
                                     CallFunc::create(
                                         [this, mover]
                                         {
                                             node->stopAction(mover);
                                             node->runAction(MoveBy::create(0.25f, Vec2(0.f, 10.f)));
                                         }),
                                     record("after")));
    steps(60);
    expectNear(node->getPosition(), Vec2(15.f, 10.f));
    // The sequence must go on after its callback changed the action list: "after" is due at the
    // same time and still runs on step 15. The move started there begins one step later and adds
    // 10 in y.
    EXPECT_EQ(calls, (std::vector<std::string>{"after@15"}));
}

TEST_F(ActionTest, CallActionStoppingItsOwnSequenceEndsIt)
{
    node->runAction(
        Sequence::create(record("a"), CallFunc::create([this] { node->stopAllActions(); }), record("b")));
    steps(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a@1"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RemoveSelfInsideAStepDestroysTheTargetSafely)
{
    // Tracks the lifetime of the callback: once the local pointer is reset, the copy captured by
    // the action is the last owner, so the weak pointer expires when the action is destroyed.
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> watch = alive;
    Node* child = Node::create();
    node->addChild(child); // the parent holds the only count once the pool drains
    PoolManager::drain();
    // The removal comes after 0.1 s, on step 6. The call behind it is due in that same step and
    // must not run, since its node has left the tree.
    child->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                      CallFunc::create([this, alive] { calls.push_back("after removal"); })));
    child->runAction(MoveBy::create(1.f, Vec2(1.f, 1.f)));
    alive.reset();
    // Runs on the parent and ends on step 12, after the child is gone, to show that the manager
    // still steps other targets correctly.
    node->runAction(Sequence::create(DelayTime::create(0.2f), record("parent")));
    steps(15);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"parent@12"}));
    // The actions were created after the earlier drain, so the pool still holds references to
    // them; they must go before the expiry can be checked.
    PoolManager::drain();
    EXPECT_TRUE(watch.expired()); // the child's actions were released with it
}

TEST_F(ActionTest, CallActionRemovingItsNodeFromTheParentWhileOthersRun)
{
    struct Probe : Node
    {
        // Reports destruction through a flag outside the node, which the test can read after the
        // node's memory is gone.
        ~Probe() override { *destroyed = true; }
        bool* destroyed = nullptr;
    };
    bool destroyed = false;
    auto* first = new Probe();
    first->destroyed = &destroyed;
    autoreleased(first);
    Node* second = Node::create();
    node->addChild(first);
    node->addChild(second);
    // Takes away the pool's references, leaving the parent as the owner of both nodes, so that
    // removal from the parent can lead to destruction.
    PoolManager::drain();
    bool aliveAfterRemoval = false;
    first->runAction(CallFunc::create(
        [first, &destroyed, &aliveAfterRemoval]
        {
            first->removeFromParent();      // drops the parent's count, the last one besides the manager's
            aliveAfterRemoval = !destroyed; // the node lives on until its actions' step is over
            // Writes to the node after its removal, which is valid only while something still
            // holds a reference to it.
            first->setTag(99);
        }));
    // A second target behind the removed one: 0.1 s is 6 steps, the first of them being the step
    // in which the other node dies. Skipping it in that step would leave this move short of x = 6.
    second->runAction(MoveBy::create(0.1f, Vec2(6.f, 0.f)));
    steps(1);
    EXPECT_TRUE(aliveAfterRemoval);
    EXPECT_TRUE(destroyed);
    steps(5);
    EXPECT_EQ(node->getChildrenCount(), 1u);
    EXPECT_EQ(second->getPosition(), Vec2(6.f, 0.f));
}

TEST_F(ActionTest, DestroyingANodeReleasesItsActions)
{
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> watch = alive;
    Node* temp = Node::create();
    // An action without an end, so only the destruction of its node can release it. The callback
    // does nothing; its capture serves to observe the lifetime.
    temp->runAction(RepeatForever::create(CallFunc::create([alive] {})));
    alive.reset();
    EXPECT_FALSE(watch.expired());
    // Registered actions must not keep their node alive: with the pool's reference gone, the node
    // is destroyed and its action with it.
    PoolManager::drain(); // destroys the node, never run
    EXPECT_TRUE(watch.expired());
}

// --- clones ---

TEST_F(ActionTest, CloneIsADeepCopyWithTheTag)
{
    auto* proto = Sequence::create(MoveBy::create(0.5f, Vec2(10.f, 0.f)), Hide::create());
    proto->setTag(42);
    proto->retain();
    Node* other = Node::create();
    other->onEnter();
    auto* copy = proto->clone();
    EXPECT_NE(copy, proto);
    EXPECT_EQ(copy->getTag(), 42);
    EXPECT_FLOAT_EQ(copy->getDuration(), 0.5f);
    ASSERT_EQ(copy->getActions().size(), 2u);
    // The child actions must be separate objects too, as they carry progress of their own; sharing
    // them would let two running copies disturb each other.
    EXPECT_NE(copy->getActions()[0], proto->getActions()[0]);
    node->runAction(copy);
    steps(15);
    // Started 15 steps after the first copy so that the two overlap at different progress. After
    // 45 and 30 steps both have completed their 30-step move and the hide after it.
    other->runAction(proto->clone());
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2(10.f, 0.f));
    EXPECT_EQ(other->getPosition(), Vec2(10.f, 0.f));
    EXPECT_FALSE(node->isVisible());
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(proto->getTarget(), nullptr); // the prototype never ran
    other->onExit();
    proto->release();
}

TEST_F(ActionTest, EveryActionKindClonesWithItsParameters)
{
    // One instance for each kind of action listed; a new kind needs an entry here to be covered.
    // The parameters differ from simple defaults where a kind takes any.
    std::vector<Action*> protos = {DelayTime::create(0.5f),
                                   MoveBy::create(0.5f, Vec2(1.f, 2.f)),
                                   MoveTo::create(0.5f, Vec2(3.f, 4.f)),
                                   JumpBy::create(0.5f, Vec2(1.f, 0.f), 3.f, 2),
                                   JumpTo::create(0.5f, Vec2(1.f, 0.f), 3.f, 2),
                                   ScaleTo::create(0.5f, 2.f, 3.f),
                                   ScaleBy::create(0.5f, 2.f),
                                   RotateTo::create(0.5f, 90.f),
                                   RotateBy::create(0.5f, 90.f),
                                   SkewTo::create(0.5f, 1.f, 2.f),
                                   SkewBy::create(0.5f, 1.f, 2.f),
                                   Blink::create(0.5f, 3),
                                   FadeTo::create(0.5f, 7),
                                   FadeIn::create(0.5f),
                                   FadeOut::create(0.5f),
                                   TintTo::create(0.5f, 1, 2, 3),
                                   TintBy::create(0.5f, -1, 2, -3),
                                   ProgressTo::create(0.5f, 50.f),
                                   ProgressFromTo::create(0.5f, 10.f, 50.f),
                                   Show::create(),
                                   Hide::create(),
                                   ToggleVisibility::create(),
                                   RemoveSelf::create(false),
                                   CallFunc::create([] {}),
                                   Repeat::create(DelayTime::create(0.25f), 2),
                                   Spawn::create(DelayTime::create(0.5f)),
                                   RepeatForever::create(DelayTime::create(0.5f))};
    for (Action* proto : protos)
    {
        proto->setTag(5);
        Action* copy = proto->clone();
        // Compares the types of the objects, not of the pointers, so a class that inherits clone()
        // from its base and returns the base type is caught.
        EXPECT_EQ(typeid(*copy), typeid(*proto));
        EXPECT_EQ(copy->getTag(), 5);
        EXPECT_EQ(copy->isFiniteTime(), proto->isFiniteTime());
        // Only kinds derived from FiniteTimeAction have a duration to compare, so others are
        // passed over.
        if (auto* finite = dynamic_cast<FiniteTimeAction*>(proto))
        {
            EXPECT_FLOAT_EQ(static_cast<FiniteTimeAction*>(copy)->getDuration(), finite->getDuration())
                << typeid(*proto).name();
        }
    }
}

TEST_F(ActionTest, ClonedMovesActTheSame)
{
    // Same parameters, same effect: run prototype copies on fresh nodes and compare the resulting state.
    std::vector<FiniteTimeAction*> protos = {
        MoveTo::create(0.5f, Vec2(3.f, 4.f)), JumpBy::create(0.5f, Vec2(1.f, 5.f), 3.f, 2),
        TintBy::create(0.5f, -10, 20, -30), ScaleBy::create(0.5f, 2.f, 3.f), RotateTo::create(0.5f, -90.f)};
    for (FiniteTimeAction* proto : protos)
    {
        Node* x = Node::create();
        Node* y = Node::create();
        x->onEnter();
        y->onEnter();
        x->runAction(proto);
        // The clone is taken after the prototype was started on the other node, so it must copy
        // the parameters and nothing of the run in progress.
        y->runAction(proto->clone());
        // 20 of 30 steps: the comparison is made two thirds of the way, where a wrong duration or
        // path shows as well as a wrong target.
        steps(20);
        EXPECT_EQ(x->getPosition(), y->getPosition());
        EXPECT_EQ(x->getColor(), y->getColor());
        EXPECT_EQ(x->getScaleY(), y->getScaleY());
        EXPECT_EQ(x->getRotation(), y->getRotation());
        x->onExit();
        y->onExit();
        x->stopAllActions();
        y->stopAllActions();
    }
}

// --- frame animation ---

class AnimateTest : public ActionTest
{
protected:
    // The base set-up comes first, since it drains the pool; the texture, frames and sprite are
    // made afterwards and retained for the whole test.
    void SetUp() override
    {
        ActionTest::SetUp();
        texture = Texture2D::createEmpty(8, 8);
        texture->retain();
        for (int i = 0; i < 4; ++i)
        {
            // Four frames of 2 x 2 side by side at x = 0, 2, 4 and 6, so each can be told apart by
            // its rectangle on the shared texture.
            frames.push_back(SpriteFrame::createWithTexture(texture, Rect(i * 2.f, 0.f, 2.f, 2.f)));
            frames.back()->retain();
        }
        // Starts on the fourth frame, which the animations here do not use, so showing it again
        // can only come from restoring the original.
        sprite = Sprite::createWithSpriteFrame(frames[3]);
        sprite->retain();
        sprite->onEnter();
    }

    // Releases the sprite before the frames and texture it shows, and calls the base last, whose
    // drain drops the references the pool still holds.
    void TearDown() override
    {
        sprite->onExit();
        sprite->cleanup();
        sprite->release();
        for (SpriteFrame* f : frames)
            f->release();
        texture->release();
        ActionTest::TearDown();
    }

    // Index of the frame the sprite displays, or -1 if it is none of the four.
    int shownFrame() const
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (sprite->isFrameDisplayed(frames[i])) return static_cast<int>(i);
        return -1;
    }

    Texture2D* texture = nullptr;
    std::vector<SpriteFrame*> frames;
    Sprite* sprite = nullptr;
};

TEST_F(AnimateTest, AnimationDurationAndClone)
{
    // The null entry is dropped, so the duration is 3 frames * 0.1 s * 2 loops = 0.6 s.
    auto* animation = Animation::create({frames[0], nullptr, frames[1], frames[2]}, 0.1f, 2);
    EXPECT_EQ(animation->getFrames().size(), 3u);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.6f);
    auto* copy = animation->clone();
    EXPECT_NE(copy, animation);
    EXPECT_EQ(copy->getFrames(), animation->getFrames());
    EXPECT_EQ(copy->getLoops(), 2u);
    EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.1f);
    // Zero loops are raised to one, so an animation with frames does not end up with no duration.
    EXPECT_EQ(Animation::create({frames[0]}, 0.1f, 0)->getLoops(), 1u);
}

TEST_F(AnimateTest, ShowsEachFrameForItsDelayOverAllLoops)
{
    auto* animate = Animate::create(Animation::create({frames[0], frames[1], frames[2]}, 0.1f, 2));
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.6f);
    sprite->runAction(animate);
    std::vector<int> seen;
    for (int i = 0; i < 36; ++i)
    {
        steps(1);
        // Stores a frame only when it changes, which reduces 36 steps to the order of frames. A
        // flicker or a skipped frame would alter the list.
        if (seen.empty() || seen.back() != shownFrame()) seen.push_back(shownFrame());
        if (i == 5)
        {
            EXPECT_EQ(shownFrame(), 1); // the frame boundary at 0.1 s shows the next frame
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(shownFrame(), 2); // stays on the last frame
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameOnlyWhenAsked)
{
    auto* keep = Animate::create(Animation::create({frames[0], frames[1]}, 0.1f));
    EXPECT_FALSE(keep->isRestoreOriginalFrame());
    sprite->runAction(keep);
    steps(12);
    EXPECT_EQ(shownFrame(), 1);

    // Puts back the unused frame, so the second animation starts from an original that differs
    // from its own frames.
    sprite->setSpriteFrame(frames[3]);
    auto* restore = Animate::create(Animation::create({frames[0], frames[1]}, 0.1f));
    restore->setRestoreOriginalFrame(true);
    // Runs the clone, not the action that was configured, to prove that the restore flag is copied
    // and has its effect. One loop of two frames is 12 steps, so the original returns on the last
    // of them.
    auto* copy = restore->clone();
    EXPECT_TRUE(copy->isRestoreOriginalFrame());
    sprite->runAction(copy);
    steps(3);
    EXPECT_EQ(shownFrame(), 0);
    steps(9);
    EXPECT_EQ(shownFrame(), 3);
}

TEST_F(AnimateTest, LoopingForeverAndOnANonSprite)
{
    sprite->runAction(
        RepeatForever::create(Animate::create(Animation::create({frames[0], frames[1]}, 0.5f))));
    steps(90); // 1.5 s: second frame of the second loop
    EXPECT_EQ(shownFrame(), 1);
    // Reaches 2.0 s, exactly the start of the third loop, where the first frame must already show.
    steps(30);
    EXPECT_EQ(shownFrame(), 0);

    LogCapture log;
    // A plain node cannot show frames; the action is expected to log this and leave the test
    // running.
    node->runAction(Animate::create(Animation::create({frames[0]}, 0.1f)));
    steps(10);
    EXPECT_TRUE(log.contains("not a sprite"));
    EXPECT_EQ(Animate::create(nullptr), nullptr);
}

// --- progress ---

TEST_F(ActionTest, ProgressActionsDriveAProgressTimer)
{
    auto* timer = ProgressTimer::create();
    timer->retain();
    timer->onEnter();
    timer->setPercentage(20.f);
    // ProgressTo starts from the current 20, so it passes 40 halfway to 60. ProgressFromTo ignores
    // the current value and starts from its own 0.
    timer->runAction(
        Sequence::create(ProgressTo::create(0.5f, 60.f), ProgressFromTo::create(0.5f, 0.f, 100.f)));
    steps(15);
    EXPECT_NEAR(timer->getPercentage(), 40.f, 1e-3);
    steps(14);
    // One step before the end: 40 per cent over 30 steps is about 1.33 a step, so the value is 60
    // - 1.33 = 58.67.
    EXPECT_NEAR(timer->getPercentage(), 60.f - 40.f / 30.f, 1e-3);
    steps(1); // the first ends and the second starts at the same time: its start value shows
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0.f);
    steps(15);
    EXPECT_NEAR(timer->getPercentage(), 50.f, 1e-3);
    steps(15);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100.f);
    timer->onExit();
    timer->release();

    LogCapture log;
    node->runAction(ProgressTo::create(0.1f, 50.f));
    steps(6);
    EXPECT_TRUE(log.contains("not a progress timer"));
}
