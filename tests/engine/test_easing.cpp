/*
 * Checks the tween curves first as plain functions, then through the action wrappers that apply
 * them to a moving node. One table of curves feeds the parameterised tests for end values, known
 * points and clamping, and also a loop over the symmetric curves. A second table pairs a wrapper
 * factory with the curve it has to follow: the wrapper runs on a node while the shared action
 * manager is stepped by hand, and the node's x position is compared with the curve. The fixture
 * enters the node before a test body runs and drains the pool after releasing it.
 */
#include "engine/ActionManager.h"
#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace eng;

namespace
{

// Sixty steps make one second, so a 1 s action ends on step 60 and a 0.5 s action on step 30.
constexpr float kStep = 1.f / 60.f;

struct Curve
{
    const char* name;
    std::function<float(float)> f;
    std::vector<std::pair<float, float>> known; // (t, f(t)) worked out by hand from the formulas
    bool symmetric;                             // in-out curves: f(1 - t) = 1 - f(t)
};

// The table is a function-local static, built on first use, so the suite instantiation can read it
// during static initialisation without depending on the order of globals.
const std::vector<Curve>& curves()
{
    using namespace tween;
    // Some values traced: easeOut is t^(1/rate), so rate 2 at 0.25 gives sqrt(0.25) = 0.5.
    // bounceIn is 1 - bounceOut(1 - t), so at 0.5 it gives 1 - 0.765625 = 0.234375. The S-curve
    // bezier at 0.25 sums 3·0.25·0.5625·0.2 + 3·0.0625·0.75·0.8 + 0.015625 = 0.2125.
    static const std::vector<Curve> all = {
        {"rate_in_2", [](float t) { return easeIn(t, 2.f); }, {{0.5f, 0.25f}, {0.1f, 0.01f}}, false},
        {"rate_in_3", [](float t) { return easeIn(t, 3.f); }, {{0.5f, 0.125f}}, false},
        {"rate_out_2", [](float t) { return easeOut(t, 2.f); }, {{0.5f, 0.70710678f}, {0.25f, 0.5f}}, false},
        {"rate_in_out_2",
         [](float t) { return easeInOut(t, 2.f); },
         {{0.5f, 0.5f}, {0.25f, 0.125f}, {0.75f, 0.875f}},
         true},
        {"sine_in", sineIn, {{0.5f, 0.29289322f}}, false},
        {"sine_out", sineOut, {{0.5f, 0.70710678f}}, false},
        {"sine_in_out", sineInOut, {{0.5f, 0.5f}, {0.25f, 0.14644661f}}, true},
        {"back_in", backIn, {{0.5f, -0.0876975f}}, false},
        {"back_out", backOut, {{0.5f, 1.0876975f}}, false},
        {"back_in_out", backInOut, {{0.5f, 0.5f}, {0.25f, -0.0996818f}}, true},
        {"bounce_out", bounceOut, {{0.5f, 0.765625f}, {1.f / 2.75f, 1.f}, {0.8f, 0.94f}}, false},
        {"bounce_in", bounceIn, {{0.5f, 0.234375f}, {1.f - 1.f / 2.75f, 0.f}}, false},
        {"bounce_in_out", bounceInOut, {{0.5f, 0.5f}, {0.25f, 0.1171875f}}, true},
        {"elastic_in", [](float t) { return elasticIn(t, 0.3f); }, {{0.5f, -0.015625f}}, false},
        {"elastic_out", [](float t) { return elasticOut(t, 0.3f); }, {{0.5f, 1.015625f}}, false},
        {"elastic_out_0_8", [](float t) { return elasticOut(t, 0.8f); }, {{0.5f, 1.0220971f}}, false},
        {"elastic_in_out", [](float t) { return elasticInOut(t, 0.3f); }, {{0.5f, 0.5f}}, true},
        {"bezier_s_curve",
         [](float t) { return bezier(t, 0.f, 0.2f, 0.8f, 1.f); },
         {{0.5f, 0.5f}, {0.25f, 0.2125f}},
         true},
        {"bezier_fast_start",
         [](float t) { return bezier(t, 0.f, 1.f, 1.f, 1.f); },
         {{0.25f, 0.578125f}},
         false},
    };
    return all;
}

// Each TEST_P on this class runs once per row of curves(), so a new curve is covered by adding a
// row.
class EasingCurveTest : public ::testing::TestWithParam<Curve>
{
};

} // namespace

// Equality is exact on purpose: an action finishing at t = 1 has to leave its target on the end
// value, without a rounding residue.
TEST_P(EasingCurveTest, EndpointsAreExact)
{
    const Curve& c = GetParam();
    EXPECT_EQ(c.f(0.f), 0.f);
    EXPECT_EQ(c.f(1.f), 1.f);
}

TEST_P(EasingCurveTest, KnownPoints)
{
    const Curve& c = GetParam();
    // The expected values are rounded decimals, such as 0.70710678 for sqrt(0.5), hence a
    // tolerance instead of equality.
    for (auto [t, expected] : c.known)
        EXPECT_NEAR(c.f(t), expected, 1e-5) << "at t=" << t;
}

TEST(EasingCurves, InOutCurvesArePointSymmetric)
{
    // Counts the curves really tested, so that a lost flag in the table fails the test instead of
    // quietly skipping a curve. Adding a symmetric row means raising the 6 below.
    int checked = 0;
    for (const Curve& c : curves())
    {
        if (!c.symmetric) continue;
        ++checked;
        // Samples below 0.5 are enough, as each is compared with its mirror point. For
        // rate_in_out_2, f(0.2) = 0.08 and f(0.8) = 0.92.
        for (float t : {0.05f, 0.2f, 0.33f, 0.45f})
            EXPECT_NEAR(c.f(1.f - t), 1.f - c.f(t), 1e-5) << c.name << " at t=" << t;
    }
    EXPECT_EQ(checked, 6);
}

TEST_P(EasingCurveTest, OutsideTheUnitRangeClampsWithoutNaN)
{
    const Curve& c = GetParam();
    // NaN never compares equal, so these checks also catch a NaN result, which a fractional power
    // of a negative t would give.
    EXPECT_EQ(c.f(-0.5f), c.f(0.f));
    EXPECT_EQ(c.f(1.5f), c.f(1.f));
}

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Curves, EasingCurveTest, ::testing::ValuesIn(curves()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EasingCurves, RateShapesAndBezierControlValues)
{
    for (float t : {0.1f, 0.4f, 0.8f})
    {
        EXPECT_LT(tween::easeIn(t, 2.f), t);
        EXPECT_GT(tween::easeOut(t, 2.f), t);
        EXPECT_NEAR(tween::easeIn(t, 1.f), t, 1e-6); // rate 1 is linear
        // Control values at thirds make the cubic collapse to t itself.
        EXPECT_NEAR(tween::bezier(t, 0.f, 1.f / 3.f, 2.f / 3.f, 1.f), t, 1e-6);
    }
    // The first and last control values are the curve's ends, in argument order p0..p3.
    EXPECT_FLOAT_EQ(tween::bezier(0.f, 0.1f, 0.f, 0.f, 0.9f), 0.1f);
    EXPECT_FLOAT_EQ(tween::bezier(1.f, 0.1f, 0.f, 0.f, 0.9f), 0.9f);
    EXPECT_NEAR(tween::bezier(0.5f, 0.f, 1.f, 0.f, 0.f), 0.375f, 1e-6); // only p1 weighs: 3·0.5·0.25
    // A shorter elastic period oscillates faster: more sign changes of f(t) − 1.
    auto crossings = [](float period)
    {
        // Counts how often the curve passes its end value, by comparing the sign of neighbouring
        // samples 0.01 apart.
        int n = 0;
        float prev = tween::elasticOut(0.01f, period) - 1.f;
        // Stops at 0.99, because at t = 1 the difference is exactly zero and could be counted as
        // one more change.
        for (int i = 2; i < 100; ++i)
        {
            float cur = tween::elasticOut(i / 100.f, period) - 1.f;
            if ((cur > 0.f) != (prev > 0.f)) ++n;
            prev = cur;
        }
        return n;
    };
    EXPECT_GT(crossings(0.3f), crossings(0.8f));
}

// --- the wrappers on a running node ---

namespace
{

class EaseActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        node = Node::create();
        // The fixture's own reference keeps the node alive until TearDown gives it back.
        node->retain();
        node->onEnter();
    }
    void TearDown() override
    {
        node->onExit();
        node->cleanup();
        // Released only after onExit and cleanup, which still need the node; the drain then
        // empties the pool before the next test.
        node->release();
        PoolManager::drain();
    }
    // Advances the shared action manager directly with a fixed step, so results don't depend on
    // real time.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Director::getInstance()->getActionManager()->update(kStep);
    }
    Node* node = nullptr;
};

// wrap and curve must be given the same rate, period or control values, or the comparison fails
// for the wrong reason.
struct WrapperCase
{
    const char* name;
    std::function<ActionEase*(ActionInterval*)> wrap;
    std::function<float(float)> curve;
};

// EaseActionTest is a plain Test fixture, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class EaseWrapperTest : public EaseActionTest, public ::testing::WithParamInterface<WrapperCase>
{
};

} // namespace

TEST_P(EaseWrapperTest, MovesAlongTheCurveAndLandsOnTheEnd)
{
    const WrapperCase& wc = GetParam();
    // A move of 100 along x makes the position a direct reading of the curve: a curve value of
    // 0.25 shows as x = 25.
    ActionEase* ease = wc.wrap(MoveBy::create(1.f, Vec2(100.f, 0.f)));
    ASSERT_NE(ease, nullptr);
    EXPECT_FLOAT_EQ(ease->getDuration(), 1.f);
    node->runAction(ease);
    // The first update already counts as a full step, so step i matches t = i/60. The last step is
    // left out because it is checked for exact equality below.
    for (int i = 1; i <= 59; ++i)
    {
        steps(1);
        ASSERT_NEAR(node->getPositionX(), 100.f * wc.curve(i / 60.f), 1e-3) << "step " << i;
    }
    // The step that completes the duration must both land on the end and remove the action.
    steps(1);
    EXPECT_EQ(node->getPositionX(), 100.f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_P(EaseWrapperTest, CloneKeepsTheCurveAndCopiesTheInnerAction)
{
    const WrapperCase& wc = GetParam();
    ActionEase* ease = wc.wrap(MoveBy::create(1.f, Vec2(100.f, 0.f)));
    ease->setTag(3);
    ActionEase* copy = ease->clone();
    // clone() returns the base pointer type, so the dynamic type is compared to show that the
    // wrapper class survived.
    EXPECT_EQ(typeid(*copy), typeid(*ease));
    EXPECT_EQ(copy->getTag(), 3);
    // A shared inner action would let two running copies disturb each other's progress.
    EXPECT_NE(copy->getInnerAction(), ease->getInnerAction());
    EXPECT_EQ(typeid(*copy->getInnerAction()), typeid(MoveBy));
    // Equal results at inner points show that the rate, period or control values were copied too.
    for (float t : {0.f, 0.3f, 0.5f, 0.9f, 1.f})
        EXPECT_EQ(copy->ease(t), ease->ease(t));
}

// The parameters differ between rows to show that arguments reach the curve; elastic_out_default
// passes none and is held against a period of 0.3.
INSTANTIATE_TEST_SUITE_P(
    Wrappers, EaseWrapperTest,
    ::testing::Values(
        WrapperCase{"ease_in", [](ActionInterval* a) { return EaseIn::create(a, 2.f); },
                    [](float t) { return tween::easeIn(t, 2.f); }},
        WrapperCase{"ease_out", [](ActionInterval* a) { return EaseOut::create(a, 3.f); },
                    [](float t) { return tween::easeOut(t, 3.f); }},
        WrapperCase{"ease_in_out", [](ActionInterval* a) { return EaseInOut::create(a, 2.f); },
                    [](float t) { return tween::easeInOut(t, 2.f); }},
        WrapperCase{"sine_in", [](ActionInterval* a) { return EaseSineIn::create(a); }, tween::sineIn},
        WrapperCase{"sine_out", [](ActionInterval* a) { return EaseSineOut::create(a); }, tween::sineOut},
        WrapperCase{"sine_in_out", [](ActionInterval* a) { return EaseSineInOut::create(a); },
                    tween::sineInOut},
        WrapperCase{"back_in", [](ActionInterval* a) { return EaseBackIn::create(a); }, tween::backIn},
        WrapperCase{"back_out", [](ActionInterval* a) { return EaseBackOut::create(a); }, tween::backOut},
        WrapperCase{"back_in_out", [](ActionInterval* a) { return EaseBackInOut::create(a); },
                    tween::backInOut},
        WrapperCase{"bounce_in", [](ActionInterval* a) { return EaseBounceIn::create(a); }, tween::bounceIn},
        WrapperCase{"bounce_out", [](ActionInterval* a) { return EaseBounceOut::create(a); },
                    tween::bounceOut},
        WrapperCase{"bounce_in_out", [](ActionInterval* a) { return EaseBounceInOut::create(a); },
                    tween::bounceInOut},
        WrapperCase{"elastic_in", [](ActionInterval* a) { return EaseElasticIn::create(a, 0.8f); },
                    [](float t) { return tween::elasticIn(t, 0.8f); }},
        WrapperCase{"elastic_out_default", [](ActionInterval* a) { return EaseElasticOut::create(a); },
                    [](float t) { return tween::elasticOut(t, 0.3f); }},
        WrapperCase{"elastic_in_out", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.5f); },
                    [](float t) { return tween::elasticInOut(t, 0.5f); }},
        WrapperCase{"bezier", [](ActionInterval* a) { return EaseBezier::create(a, 0.f, 0.9f, 0.1f, 1.f); },
                    [](float t) { return tween::bezier(t, 0.f, 0.9f, 0.1f, 1.f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EaseActionTest, BackOutOvershootsThenSettles)
{
    node->runAction(EaseBackOut::create(MoveBy::create(1.f, Vec2(100.f, 0.f))));
    // The curve is above its end at half time: 1.0876975 puts the node near x = 108.77 at step 30,
    // well over the limit of 105.
    float highest = 0.f;
    for (int i = 0; i < 60; ++i)
    {
        steps(1);
        highest = std::max(highest, node->getPositionX());
    }
    EXPECT_GT(highest, 105.f);
    EXPECT_EQ(node->getPositionX(), 100.f);
}

TEST_F(EaseActionTest, EasedSequenceFinishesItsLastCallExactlyOnce)
{
    int calls = 0;
    node->runAction(EaseInOut::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(10.f, 0.f)), CallFunc::create([&] { ++calls; })), 2.f));
    // The 30 steps cover the whole 0.5 s, so the call sits at the very end of the eased range,
    // where it could be missed or repeated.
    steps(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPositionX(), 10.f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(EaseActionTest, StoppingTheWrapperStopsTheInnerAction)
{
    // Starting hidden tells a real restore apart from merely showing the node.
    node->setVisible(false);
    auto* ease = node->runAction(EaseSineIn::create(Blink::create(1.f, 3)));
    // Only a third of the second has passed, so the wrapper is still running when it is stopped.
    steps(20);
    node->stopAction(ease);
    EXPECT_FALSE(node->isVisible()); // the blink restored the original visibility
}

TEST(EaseCreation, WithoutActionIsNullAndLogged)
{
    LogCapture log;
    EXPECT_EQ(EaseIn::create(nullptr, 2.f), nullptr);
    EXPECT_EQ(EaseBounceOut::create(nullptr), nullptr);
    EXPECT_EQ(EaseBezier::create(nullptr, 0.f, 0.f, 1.f, 1.f), nullptr);
    EXPECT_TRUE(log.contains("EaseBounceOut: no action to ease"));
    EXPECT_EQ(EaseElasticOut::create(DelayTime::create(1.f))->getPeriod(), EaseElastic::DEFAULT_PERIOD);
    // This test has no fixture, so it drains the pool itself.
    PoolManager::drain();
}
