/*
 * Checks IntrusivePtr from the outside, by reading the count an object reports and by noticing
 * when its destructor runs. The destructor adds one to an int owned by the test, so a count
 * dropped too early shows as a 1 where 0 is expected, and a leak shows as a 0. An object made with
 * plain new starts with a count of one that the caller must release, while make_intrusive returns
 * a pointer holding the only count.
 */
#include "ml/IntrusivePtr.h"

#include "support/TestSupport.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// Counts its own destruction so that tests can see exactly when the last count goes.
class Tracked : public eng::Ref
{
public:
    explicit Tracked(int* destroyed = nullptr) : _destroyed(destroyed) {}
    ~Tracked() override
    {
        if (_destroyed) ++*_destroyed;
    }

    // Destroyed after the destructor body has run, so a dying parent is counted first and only
    // then gives up its count on the child.
    IntrusivePtr<Tracked> child;

private:
    // Not owned and may be null; the int has to outlive the object, which writes to it while being
    // destroyed.
    int* _destroyed;
};

class Derived : public Tracked
{
public:
    using Tracked::Tracked;
};

TEST(IntrusivePtr, EmptyByDefault)
{
    IntrusivePtr<Tracked> p;
    EXPECT_EQ(p.ptr(), nullptr);
    EXPECT_TRUE(p == nullptr);
    EXPECT_FALSE(p);
}

TEST(IntrusivePtr, RawCopyAndConvertingConstructionEachTakeOneCount)
{
    int destroyed = 0;
    Tracked* raw = new Derived(&destroyed);
    {
        IntrusivePtr<Tracked> a(raw);
        EXPECT_EQ(raw->getReferenceCount(), 2u);
        IntrusivePtr<Tracked> b(a);
        EXPECT_EQ(raw->getReferenceCount(), 3u);

        // The downcast is valid because the object really was created as a Derived. This pointer
        // brings the count to 4 and the converted copy below brings it to 5.
        IntrusivePtr<Derived> d(static_cast<Derived*>(raw));
        IntrusivePtr<Tracked> converted(d);
        EXPECT_EQ(raw->getReferenceCount(), 5u);
        EXPECT_TRUE(converted == a);
    }
    // The four pointers of the block are gone, 5 - 4 = 1, which leaves the count that came with
    // new.
    EXPECT_EQ(raw->getReferenceCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    raw->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(IntrusivePtr, MoveStealsWithoutTouchingTheCount)
{
    auto a = make_intrusive<Tracked>();
    Tracked* raw = a.ptr();
    IntrusivePtr<Tracked> b(std::move(a));
    EXPECT_EQ(a.ptr(), nullptr);
    EXPECT_EQ(b.ptr(), raw);
    EXPECT_EQ(raw->getReferenceCount(), 1u);
}

TEST(IntrusivePtr, MakeIntrusiveLeavesTheResultAsOnlyOwner)
{
    int destroyed = 0;
    {
        auto p = make_intrusive<Tracked>(&destroyed);
        EXPECT_EQ(p->getReferenceCount(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(IntrusivePtr, ResetWithTheHeldPointerChangesNoCount)
{
    auto p = make_intrusive<Tracked>();
    Tracked* raw = p.ptr();
    // The count is 1 here, so a reset that released before checking or retaining would destroy the
    // object it is about to hold.
    p.reset(raw);
    EXPECT_EQ(raw->getReferenceCount(), 1u);
    p = raw;
    EXPECT_EQ(raw->getReferenceCount(), 1u);
    p = p;
    EXPECT_EQ(raw->getReferenceCount(), 1u);

    IntrusivePtr<Tracked> empty;
    empty.reset(nullptr);
    EXPECT_EQ(empty.ptr(), nullptr);
}

TEST(IntrusivePtr, AssignmentReleasesTheOldObject)
{
    int destroyedA = 0;
    int destroyedB = 0;
    auto p = make_intrusive<Tracked>(&destroyedA);
    auto q = make_intrusive<Tracked>(&destroyedB);
    p = q;
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(q->getReferenceCount(), 2u);
    p = nullptr;
    EXPECT_EQ(q->getReferenceCount(), 1u);
    EXPECT_EQ(destroyedB, 0);
}

TEST(IntrusivePtr, AssigningAnObjectKeptAliveOnlyByTheOldOneIsSafe)
{
    int destroyedParent = 0;
    int destroyedChild = 0;
    auto p = make_intrusive<Tracked>(&destroyedParent);
    p->child = make_intrusive<Tracked>(&destroyedChild);
    // Taken before the assignment, since p->child can no longer be reached through p afterwards.
    Tracked* child = p->child.ptr();

    // The parent is the child's only owner; releasing the parent first would free the child too early.
    p = p->child;
    EXPECT_EQ(destroyedParent, 1);
    EXPECT_EQ(destroyedChild, 0);
    EXPECT_EQ(p.ptr(), child);
    // The child gains a count from p and loses the one held by the destroyed parent: 1 + 1 - 1 =
    // 1.
    EXPECT_EQ(child->getReferenceCount(), 1u);
}

TEST(IntrusivePtr, ComparesRawPointers)
{
    auto a = make_intrusive<Tracked>();
    auto b = make_intrusive<Tracked>();
    IntrusivePtr<Tracked> a2 = a;
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a != a2);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == a.ptr());
    EXPECT_TRUE(a != b.ptr());
    EXPECT_TRUE(a.ptr() == a);
    EXPECT_TRUE(a != nullptr);
    EXPECT_TRUE(nullptr != a);
    Tracked* raw = a;
    EXPECT_EQ(raw, a.ptr());

    // Across a class and its base.
    IntrusivePtr<Derived> d = make_intrusive<Derived>();
    IntrusivePtr<Tracked> base = d;
    EXPECT_TRUE(base == d);
    EXPECT_TRUE(d == base);
    EXPECT_TRUE(d != a);
    EXPECT_TRUE(base == d.ptr());
    base = a;
    EXPECT_FALSE(base == d);
}

TEST(IntrusivePtr, UsableAsAnOrderedKey)
{
    auto a = make_intrusive<Tracked>();
    auto b = make_intrusive<Tracked>();
    std::set<IntrusivePtr<Tracked>> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(a), 1u);
    std::map<IntrusivePtr<Tracked>, int> map;
    map[b] = 2;
    EXPECT_EQ(map.at(b), 2);
    // One count each for b, the set's element and the map's key; the temporary copies in the
    // initializer list are already gone.
    EXPECT_EQ(b->getReferenceCount(), 3u);
}

TEST(IntrusivePtr, ConstPointerReachesAMutableObject)
{
    // The const belongs to the pointer, not to the object it points to, so the child can still be
    // assigned.
    const IntrusivePtr<Tracked> p = make_intrusive<Tracked>();
    p->child = make_intrusive<Tracked>();
    EXPECT_NE((*p).child, nullptr);
}

TEST(IntrusivePtr, CopiesInContainersHoldCounts)
{
    int destroyed = 0;
    std::vector<IntrusivePtr<Tracked>> list;
    {
        auto p = make_intrusive<Tracked>(&destroyed);
        for (int i = 0; i < 10; ++i)
            list.push_back(p);
        EXPECT_EQ(p->getReferenceCount(), 11u);
    }
    // Drops nine of the ten copies; p went out of scope above, so the remaining element is the
    // only owner.
    list.resize(1);
    EXPECT_EQ(list[0]->getReferenceCount(), 1u);
    list.clear();
    EXPECT_EQ(destroyed, 1);
}

TEST(IntrusivePtr, DereferencingNullIsFatalAndNamesTheOperator)
{
    IntrusivePtr<Tracked> p;
    const IntrusivePtr<Tracked>& cp = p;
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"->", [&] { (void)p->getReferenceCount(); }},
        {"*", [&] { (void)(*p).getReferenceCount(); }},
        {"const ->", [&] { (void)cp->getReferenceCount(); }},
        {"const *", [&] { (void)(*cp).getReferenceCount(); }},
    };
    for (const auto& [name, call] : cases)
    {
        SCOPED_TRACE(name);
        testsupport::AssertTrap trap;
        // Without this flag, a call that returned normally would skip the catch block and the case
        // would pass unnoticed.
        bool raised = false;
        try
        {
            call();
        }
        catch (const eng::FatalAssertion& e)
        {
            raised = true;
            EXPECT_EQ(e.condition, "_ptr");
            // The same text is expected in all four cases, including the const ones and those
            // written with *.
            EXPECT_EQ(e.function, "TRef* IntrusivePtr<TRef>::operator->()");
        }
        EXPECT_TRUE(raised);
    }
}

} // namespace
