/*
 * Checks how a list of tagged callbacks delivers an event, and what happens when callbacks change
 * the list while it is delivering. Recorded callbacks append their tag and the value to one shared
 * vector, so a single comparison covers order, count and arguments. Outside a delivery, add and
 * remove act at once; inside one they wait until the outermost pushevent has finished. Locking
 * stops deliveries but not changes.
 */
#include "ml/ObServer.h"

#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace
{

// Declared but not defined: it serves as a type argument that sets one kind of list apart from
// another with the same signature.
struct Owner;
using IntList = ObServer<Owner, void(int)>;

class ObServerTest : public ::testing::Test
{
protected:
    // A callback that records its tag and the delivered value.
    IntList::Callback recorder(int tag)
    {
        // The callback writes into the fixture through this, so it must not be called after the
        // fixture is gone.
        return [this, tag](int value) { calls.push_back({tag, value}); };
    }
    // Drops the values, for tests where it matters only who was called and in what order.
    std::vector<int> tagsCalled() const
    {
        std::vector<int> tags;
        for (const auto& c : calls)
            tags.push_back(c.first);
        return tags;
    }

    IntList list;
    std::vector<std::pair<int, int>> calls;
};

TEST_F(ObServerTest, DeliversInAscendingTagOrder)
{
    // Added as 30, 10, 20 so that neither the order of adding nor its reverse could pass for tag
    // order.
    list.add(30, recorder(30));
    list.add(10, recorder(10));
    list.add(20, recorder(20));
    list.pushevent(5);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{10, 5}, {20, 5}, {30, 5}}));
}

TEST_F(ObServerTest, AddingUnderTheSameTagReplacesAndRemoveUnsubscribes)
{
    list.add(1, recorder(1));
    // Records 100 in place of its tag, so the log tells the replacement from the original. It
    // still runs ahead of tag 2, because its place comes from tag 1.
    list.add(1, [this](int v) { calls.push_back({100, v}); });
    list.add(2, recorder(2));
    list.pushevent(0);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{100, 2}));

    calls.clear();
    list.remove(1);
    list.remove(99); // unknown tags are ignored
    list.pushevent(0);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{2}));
}

TEST_F(ObServerTest, CallbackRemovingItselfIsCalledOnceAndNeverAgain)
{
    // The removal waits for the delivery to end, so the function is not destroyed while it is
    // running and the walk goes on to tag 2.
    list.add(1,
             [this](int v)
             {
                 calls.push_back({1, v});
                 list.remove(1);
             });
    list.add(2, recorder(2));
    list.pushevent(1);
    list.pushevent(2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}}));
    EXPECT_FALSE(list.contains(1));
}

// Tag 1 removes tag 2 before the walk gets there, yet tag 2 still receives value 1. Code that
// removes another callback must be ready for one more call to it.
TEST_F(ObServerTest, CallbackRemovedByAnotherDuringDeliveryMayStillRunInThatDelivery)
{
    list.add(1,
             [this](int v)
             {
                 calls.push_back({1, v});
                 list.remove(2);
             });
    list.add(2, recorder(2));
    list.pushevent(1);
    list.pushevent(2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}}));
}

TEST_F(ObServerTest, CallbackAddedDuringDeliveryRunsFromTheNextDelivery)
{
    list.add(5,
             [this](int v)
             {
                 calls.push_back({5, v});
                 list.add(1, recorder(1)); // lower tag: would be reached at once if the walk saw it
                 list.add(9, recorder(9)); // higher tag: likewise
             });
    list.pushevent(1);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{5}));
    calls.clear();
    list.pushevent(2);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{1, 5, 9}));
}

// An addition made during delivery is dropped if its tag is still taken when changes are applied:
// the second event logs 1 again and not 100. Replacing works when add is called outside a
// delivery.
TEST_F(ObServerTest, PendingAdditionDoesNotReplaceAnActiveCallback)
{
    list.add(1,
             [this](int v)
             {
                 calls.push_back({1, v});
                 list.add(1, [this](int w) { calls.push_back({100, w}); });
             });
    list.pushevent(1);
    list.pushevent(2);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{1, 1}));
}

TEST_F(ObServerTest, NestedDeliveryRunsFullyAndChangesWaitForTheOutermost)
{
    int depth = 0;
    list.add(1,
             [&](int v)
             {
                 calls.push_back({1, v});
                 // The nested pushevent calls this same callback again; the depth check lets only
                 // the first call nest, which ends the recursion.
                 if (depth++ == 0)
                 {
                     list.add(3, recorder(3));
                     list.remove(2);
                     list.pushevent(v + 10);
                     // Still inside the outer delivery: nothing applied yet.
                     EXPECT_FALSE(list.contains(3));
                     EXPECT_TRUE(list.contains(2));
                 }
             });
    list.add(2, recorder(2));
    list.pushevent(1);
    // Inner delivery (11) ran both callbacks before the outer one reached tag 2.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {1, 11}, {2, 11}, {2, 1}}));
    EXPECT_TRUE(list.contains(3));
    EXPECT_FALSE(list.contains(2));
}

TEST_F(ObServerTest, LockedListDeliversNothingButStillAppliesChanges)
{
    list.add(1,
             [this](int v)
             {
                 calls.push_back({1, v});
                 list.lock();
                 list.add(2, recorder(2));
                 list.pushevent(50); // locked: delivers nothing, and the change waits for the outer delivery
             });
    list.pushevent(1);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{1}));
    // The change was applied when the outer delivery ended, even though the list was locked by
    // then.
    EXPECT_TRUE(list.contains(2));
    EXPECT_TRUE(list.isLocked());

    calls.clear();
    list.pushevent(2);
    EXPECT_TRUE(calls.empty());

    list.unlock();
    // Callback 1 locks the list whenever it runs, so it is removed before the next event. That
    // leaves tag 2 alone to receive 3.
    list.remove(1);
    list.pushevent(3);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 3}}));
}

// Locks are counted: after two locks and one unlock the list is still closed, and the second
// unlock opens it.
TEST_F(ObServerTest, LocksNest)
{
    list.add(1, recorder(1));
    list.lock();
    list.lock();
    list.unlock();
    list.pushevent(1);
    EXPECT_TRUE(calls.empty());
    list.unlock();
    list.pushevent(2);
    EXPECT_EQ(tagsCalled(), (std::vector<int>{1}));
}

// A refused add leaves nothing stored under the tag. An unlock without a matching lock would take
// the counter below zero.
TEST_F(ObServerTest, EmptyCallbackAndUnbalancedUnlockAreFatal)
{
    EXPECT_FATAL(list.add(1, IntList::Callback()), "function");
    EXPECT_FALSE(list.contains(1));
    EXPECT_FATAL(list.unlock(), "_lockCounter >= 0");
}

// The exception passes through pushevent to the caller. The list must still leave its delivering
// state on the way out, or later changes would wait for a delivery that has already ended.
TEST_F(ObServerTest, CallbackLeavingByExceptionLeavesTheListUsable)
{
    struct Boom
    {
    };
    list.add(1, [](int) { throw Boom(); });
    EXPECT_THROW(list.pushevent(1), Boom);
    // No delivery is running any more: changes apply at once.
    list.remove(1);
    list.add(2, recorder(2));
    EXPECT_FALSE(list.contains(1));
    list.pushevent(4);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 4}}));
}

TEST(ObServer, SeveralArgumentsAndStrings)
{
    ObServer<Owner, void(int, int)> wave;
    ObServer<Owner, void(std::string)> named;
    std::vector<std::string> got;
    wave.add(7, [&](int current, int total)
             { got.push_back(std::to_string(current) + "/" + std::to_string(total)); });
    named.add(7, [&](std::string s) { got.push_back(s); });
    named.add(8, [&](std::string s) { got.push_back(s + "!"); });
    wave.pushevent(2, 10);
    std::string text = "hi";
    // Both callbacks take the string by value, and the second must still get "hi" in full, so the
    // list may not move the argument into the first one.
    named.pushevent(text);
    EXPECT_EQ(got, (std::vector<std::string>{"2/10", "hi", "hi!"}));
}

} // namespace
