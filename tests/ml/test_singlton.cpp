/*
 * Checks that the singleton base gives one instance per derived class and calls the overridable
 * hook once, on an object that is already constructed.
 */
#include "ml/Singlton.h"

#include <gtest/gtest.h>

namespace
{

class CountingService : public Singlton<CountingService>
{
public:
    void onCreate() override
    {
        // The hook saves the 7 it finds before it writes 42, which lets the test prove that the
        // member initialisers ran first.
        ++onCreateCalls;
        valueSeenByHook = value;
        value = 42;
    }

    static inline int onCreateCalls = 0;
    int valueSeenByHook = -1;
    int value = 7;

private:
    // The constructor is private, so the base needs friendship to build the instance.
    friend class Singlton<CountingService>;
    CountingService() = default;
};

class PlainService : public Singlton<PlainService>
{
public:
    int value = 3;
};

TEST(Singlton, OneInstanceWithTheHookRunOnceAfterConstruction)
{
    CountingService* first = CountingService::shared();
    EXPECT_EQ(CountingService::onCreateCalls, 1);
    // The hook ran on the constructed instance and its changes stay.
    EXPECT_EQ(first->valueSeenByHook, 7);
    EXPECT_NE(first->value, 7);

    first->value = 5;
    CountingService* again = CountingService::shared();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->value, 5);
    EXPECT_EQ(CountingService::onCreateCalls, 1);
}

TEST(Singlton, DefaultHookDoesNothing)
{
    EXPECT_EQ(PlainService::shared()->value, 3);
    EXPECT_EQ(PlainService::shared(), PlainService::shared());
}

} // namespace
