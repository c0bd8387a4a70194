/*
 * Exercises Factory by booking small reference-counted classes under text keys and building
 * objects back from those keys. The classes cover the creation styles a booking has to accept:
 * create() returning an owning pointer, and create() returning an autoreleased raw pointer, with
 * or without a pointer argument. Fixture tests get a Factory of their own, so they can reuse the
 * same keys, while the last test works on the process-wide instance.
 */
#include "ml/ObjectFactory.h"

#include "support/TestSupport.h"

namespace
{

// A game-style class: create() returns an owning pointer, null when init fails.
class Widget : public eng::Ref
{
public:
    static IntrusivePtr<Widget> create()
    {
        auto w = make_intrusive<Widget>();
        // init() runs on a constructed object, so failure is reported by dropping the only
        // reference: the caller gets null instead of a half-ready widget.
        if (!w->init()) w.reset(nullptr);
        return w;
    }
    bool init() { return !failInit; }
    static inline bool failInit = false;
};

class OtherWidget : public eng::Ref
{
public:
    static IntrusivePtr<OtherWidget> create() { return make_intrusive<OtherWidget>(); }
};

// An engine-style class: create() hands out an autoreleased raw pointer.
class EngineThing : public eng::Ref
{
public:
    static EngineThing* create() { return eng::autoreleased(new EngineThing()); }
};

// An engine-style class whose creation function needs a pointer argument.
class Holder : public eng::Ref
{
public:
    static Holder* create(EngineThing* thing)
    {
        auto* h = eng::autoreleased(new Holder());
        h->createdWithNull = thing == nullptr;
        return h;
    }
    bool createdWithNull = false;
};

class FactoryTest : public ::testing::Test
{
protected:
    // failInit is static, so without this reset the value set by FailedInitYieldsNull would carry
    // over into later tests.
    void SetUp() override { Widget::failInit = false; }
    void TearDown() override { eng::PoolManager::drain(); }
    Factory factory;
};

TEST_F(FactoryTest, BuildsAFreshObjectPerCall)
{
    factory.book<Widget>("test_widget");
    IntrusivePtr<eng::Ref> a = factory.build("test_widget");
    IntrusivePtr<eng::Ref> b = factory.build("test_widget");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both objects are still held here, so the difference can't come from one reusing the other's
    // freed memory.
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<Widget*>(a.ptr()), nullptr);
    // The result is the only owner: the factory keeps no reference to what it builds.
    EXPECT_EQ(a->getReferenceCount(), 1u);
}

TEST_F(FactoryTest, EngineCreationResultEndsOwnedByTheResult)
{
    factory.book<EngineThing>("test_thing");
    IntrusivePtr<EngineThing> thing = factory.build<EngineThing>("test_thing");
    ASSERT_NE(thing, nullptr);
    // The pool gives up its reference here. A result holding only a borrowed pointer would now
    // dangle; the count of 1 shows that it took a reference of its own.
    eng::PoolManager::drain();
    EXPECT_EQ(thing->getReferenceCount(), 1u);
}

TEST_F(FactoryTest, PointerVariantPassesANullArgument)
{
    factory.book_pointer<Holder>("test_holder");
    IntrusivePtr<Holder> holder = factory.build<Holder>("test_holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->createdWithNull);
}

TEST_F(FactoryTest, TypedBuildChecksTheType)
{
    factory.book<Widget>("test_widget");
    EXPECT_NE(factory.build<Widget>("test_widget"), nullptr);
    EXPECT_NE(factory.build<eng::Ref>("test_widget"), nullptr);
    EXPECT_EQ(factory.build<OtherWidget>("test_widget"), nullptr);
}

TEST_F(FactoryTest, FailedInitYieldsNull)
{
    factory.book<Widget>("test_widget");
    Widget::failInit = true;
    EXPECT_EQ(factory.build("test_widget"), nullptr);
}

TEST_F(FactoryTest, UnknownKeyIsLoggedAndYieldsNullEmptyKeyIsSilent)
{
    eng::LogCapture log;
    EXPECT_EQ(factory.build(""), nullptr);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(factory.build("never_booked"), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Class with key [never_booked] not registred");

    EXPECT_EQ(factory.build<Widget>("also_unknown"), nullptr);
    EXPECT_EQ(log.count("Class with key [also_unknown] not registred"), 1u);
}

TEST_F(FactoryTest, BookingAKeyTwiceIsFatal)
{
    factory.book<Widget>("test_widget");
    EXPECT_FATAL(factory.book<OtherWidget>("test_widget"), "m_objects.find(key) == m_objects.end()");
    // Both booking functions share one set of keys, so a key booked with book() is taken for
    // book_pointer() too.
    EXPECT_FATAL(factory.book_pointer<Holder>("test_widget"), "m_objects.find(key) == m_objects.end()");
    // The first booking stands.
    EXPECT_NE(factory.build<Widget>("test_widget"), nullptr);
}

TEST(FactoryService, SharedInstanceKeepsItsBookings)
{
    Factory* f = Factory::shared();
    EXPECT_EQ(f, Factory::shared());
    // A second booking of the same key would be fatal.
    if (!f->isBooked("test_shared_other")) // the process-wide factory outlives a single run of this test
        f->book<OtherWidget>("test_shared_other");
    EXPECT_TRUE(Factory::shared()->isBooked("test_shared_other"));
    EXPECT_NE(Factory::shared()->build<OtherWidget>("test_shared_other"), nullptr);
}

} // namespace
