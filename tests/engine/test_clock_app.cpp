/*
 * Exercises the two process-wide services the engine asks about its surroundings: Clock for time
 * and Application for lifecycle, language and links. Clock's wall, monotonic and processor times
 * can each be replaced by a fixed value or moved forward, and reset() returns all of them to the
 * real sources. Application passes lifecycle changes to a delegate and keeps requests such as
 * end() as state that the host reads. Both hold their state beyond a single test, so each fixture
 * resets its service afterwards.
 */
#include "engine/Application.h"
#include "engine/Clock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using eng::Application;
using eng::Clock;
using eng::LanguageType;

namespace
{

class ClockTest : public ::testing::Test
{
protected:
    // Overrides are static and would otherwise leak into the next test, including sources that
    // refer to locals of a finished one.
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST_F(ClockTest, NowFollowsTheOverrideAndComesBackOnReset)
{
    Clock::setNowOverride(1000);
    EXPECT_EQ(Clock::now(), 1000);
    Clock::advanceNow(130);
    EXPECT_EQ(Clock::now(), 1130);
    Clock::reset();
    // The real time cannot be known exactly, so the reading is held between two taken directly
    // before and after it.
    std::time_t before = std::time(nullptr);
    std::time_t now = Clock::now();
    std::time_t after = std::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(ClockTest, LocalFieldsUnderAFixedOffset)
{
    struct Case
    {
        // Seconds to add to UTC: 3600 turns 10:30 into 11:30, and minus eleven hours goes back
        // past midnight to 23:30 on the 4th, which also lowers yday and wday.
        long offset;
        std::time_t t;
        // Counted as in the C library's tm: years from 1900, months and days of the year from 0,
        // weekdays from Sunday as 0. The 5th of March 2024 is day 31 + 29 + 5 = 65 of the year, so
        // its yday is 64.
        int year, mon, mday, hour, min, sec, yday, wday;
    };
    // 2024-03-05 10:30:15 UTC is 1709634615; 2024 is a leap year, the 5th of March a Tuesday.
    const Case cases[] = {
        {0, 1709634615, 124, 2, 5, 10, 30, 15, 64, 2},
        {3600, 1709634615, 124, 2, 5, 11, 30, 15, 64, 2},
        {-11 * 3600, 1709634615, 124, 2, 4, 23, 30, 15, 63, 1},
        {0, 1735689599, 124, 11, 31, 23, 59, 59, 365, 2}, // last second of 2024
        {0, 1735689600, 125, 0, 1, 0, 0, 0, 0, 3},        // first second of 2025
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.t) + " offset " + std::to_string(c.offset));
        Clock::setUtcOffsetOverride(c.offset);
        eng::LocalTime lt = Clock::localTime(c.t);
        EXPECT_EQ(lt.year, c.year);
        EXPECT_EQ(lt.mon, c.mon);
        EXPECT_EQ(lt.mday, c.mday);
        EXPECT_EQ(lt.hour, c.hour);
        EXPECT_EQ(lt.min, c.min);
        EXPECT_EQ(lt.sec, c.sec);
        EXPECT_EQ(lt.yday, c.yday);
        EXPECT_EQ(lt.wday, c.wday);
    }
}

TEST_F(ClockTest, MakeTimeInvertsLocalTimeAndDrivesNow)
{
    for (long offset : {0L, 7200L, -18000L})
    {
        SCOPED_TRACE(offset);
        Clock::setUtcOffsetOverride(offset);
        // Takes the full year but a month counted from 0, whereas localTime() gives the year from
        // 1900. So 2023 goes in and 123 comes back, while month 6 stays 6.
        std::time_t t = Clock::makeTime(2023, 6, 3, 8, 15, 42); // 3rd of July 2023
        Clock::setNowOverride(t);
        eng::LocalTime lt = Clock::localTime();
        EXPECT_EQ(lt.year, 123);
        EXPECT_EQ(lt.mon, 6);
        EXPECT_EQ(lt.mday, 3);
        EXPECT_EQ(lt.hour, 8);
        EXPECT_EQ(lt.min, 15);
        EXPECT_EQ(lt.sec, 42);
        // Two days of 86400 seconds under a fixed offset move the 3rd to the 5th, with no change
        // of summer time to disturb the sum.
        Clock::advanceNow(2 * 86400);
        EXPECT_EQ(Clock::localTime().mday, 5);
    }
    // In the machine's own zone the round trip holds as well.
    Clock::reset();
    eng::LocalTime lt = Clock::localTime(Clock::makeTime(2022, 10, 20, 12, 0, 0));
    EXPECT_EQ(lt.year, 122);
    EXPECT_EQ(lt.mon, 10);
    EXPECT_EQ(lt.mday, 20);
    EXPECT_EQ(lt.hour, 12);
}

TEST_F(ClockTest, MonotonicOverrides)
{
    Clock::setMonotonicOverride(5.0);
    EXPECT_DOUBLE_EQ(Clock::monotonicSeconds(), 5.0);
    Clock::advanceMonotonic(0.06);
    EXPECT_DOUBLE_EQ(Clock::monotonicSeconds(), 5.06);

    // A source lets time move between two reads inside one call of the code under test.
    double t = 1.0;
    // The source is called once for each read, giving 1.0 + 0.5 = 1.5 and then 2.0. It holds a
    // reference to t, so it must be reset before t goes out of scope.
    Clock::setMonotonicOverride([&t] { return t += 0.5; });
    EXPECT_DOUBLE_EQ(Clock::monotonicSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(Clock::monotonicSeconds(), 2.0);

    Clock::reset();
    double a = Clock::monotonicSeconds();
    double b = Clock::monotonicSeconds();
    // Equality is allowed, as two quick reads may fall on the same tick.
    EXPECT_LE(a, b);
}

TEST_F(ClockTest, ProcessorClockCountsMicroseconds)
{
    Clock::setProcessorClockOverride(2500000);
    EXPECT_EQ(Clock::processorClock(), 2500000);
    Clock::advanceProcessorClock(1000000);
    EXPECT_EQ(Clock::processorClock(), 3500000);
    std::int64_t ticks = 0;
    Clock::setProcessorClockOverride([&ticks] { return ticks += 10; });
    EXPECT_EQ(Clock::processorClock(), 10);

    Clock::reset();
    // std::clock() counts in units of CLOCKS_PER_SEC, so the bounds are scaled to microseconds
    // before comparing. With 1000 ticks a second, one tick would be worth 1000 microseconds.
    const double scale = 1e6 / static_cast<double>(CLOCKS_PER_SEC);
    std::clock_t before = std::clock();
    std::int64_t ours = Clock::processorClock();
    std::clock_t after = std::clock();
    EXPECT_GE(ours, static_cast<std::int64_t>(before * scale));
    EXPECT_LE(ours, static_cast<std::int64_t>(after * scale));
}

// ---- Application

namespace
{

// Notes each callback in order of arrival, so one comparison covers both order and number.
// launchResult lets a test choose what onLaunch() answers.
struct RecordingDelegate : eng::ApplicationDelegate
{
    std::vector<std::string> calls;
    bool launchResult = true;
    bool onLaunch() override
    {
        calls.push_back("launch");
        return launchResult;
    }
    void onEnterBackground() override { calls.push_back("background"); }
    void onEnterForeground() override { calls.push_back("foreground"); }
    void onMemoryWarning() override { calls.push_back("memory"); }
};

class ApplicationTest : public ::testing::Test
{
protected:
    // The application is a singleton. Resetting before and after also makes it forget its
    // delegate, which in these tests is a local object that dies with the test body.
    void SetUp() override { app()->resetForTests(); }
    void TearDown() override { app()->resetForTests(); }
    static Application* app() { return Application::getInstance(); }
};

} // namespace

TEST_F(ApplicationTest, LifecycleReachesTheDelegateOncePerChange)
{
    RecordingDelegate delegate;
    app()->setDelegate(&delegate);
    EXPECT_TRUE(app()->launch());
    EXPECT_TRUE(app()->isLaunched());
    app()->enterForeground(); // already in front: nothing
    app()->enterBackground();
    app()->enterBackground(); // minimise and focus loss for the same change
    EXPECT_TRUE(app()->isInBackground());
    app()->enterForeground();
    app()->memoryWarning();
    // Six calls after setDelegate() leave four entries: the first enterForeground() and the second
    // enterBackground() change no state and are not passed on.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"launch", "background", "foreground", "memory"}));
    EXPECT_FALSE(app()->isInBackground());
}

TEST_F(ApplicationTest, LaunchReportsFailure)
{
    RecordingDelegate delegate;
    delegate.launchResult = false;
    app()->setDelegate(&delegate);
    EXPECT_FALSE(app()->launch());

    // Drops the failing delegate, so the next launch fails for another reason: there is none at
    // all, and that is logged.
    app()->resetForTests();
    eng::LogCapture log;
    EXPECT_FALSE(app()->launch());
    EXPECT_TRUE(log.contains("without a delegate"));
}

TEST_F(ApplicationTest, DeviceLanguageIsEnglishUntilSet)
{
    EXPECT_EQ(app()->getCurrentLanguage(), LanguageType::English);
    app()->setCurrentLanguage(LanguageType::French);
    EXPECT_EQ(app()->getCurrentLanguage(), LanguageType::French);
}

TEST_F(ApplicationTest, LanguageFromLocaleNames)
{
    // The language part decides, in either letter case, and country and encoding are ignored. "C"
    // and "POSIX" count as English, while an unlisted language or an empty name gives Other.
    const std::pair<const char*, LanguageType> cases[] = {
        {"en_US.UTF-8", LanguageType::English}, {"C", LanguageType::English},
        {"POSIX", LanguageType::English},       {"zh_CN.UTF-8", LanguageType::Chinese},
        {"de_DE", LanguageType::German},        {"ru_RU.KOI8-R", LanguageType::Russian},
        {"ko_KR", LanguageType::Korean},        {"ja_JP", LanguageType::Japanese},
        {"ar_EG", LanguageType::Arabic},        {"pl_PL", LanguageType::Polish},
        {"fr_FR", LanguageType::French},        {"FR", LanguageType::French},
        {"sv_SE", LanguageType::Other},         {"", LanguageType::Other},
        {"C.UTF-8", LanguageType::English},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Application::languageFromLocale(name), expected) << name;
}

TEST_F(ApplicationTest, OpenUrlIsLoggedRecordedAndHandedToTheHost)
{
    eng::LogCapture log;
    // With no handler set the request counts as done. Once there is one, its answer is passed
    // back, so the second call returns false though the address is still recorded.
    EXPECT_TRUE(app()->openURL("mailto:someone@example.org"));
    std::vector<std::string> handed;
    app()->setUrlHandler(
        [&](const std::string& url)
        {
            handed.push_back(url);
            return false;
        });
    EXPECT_FALSE(app()->openURL("https://example.org/privacy"));
    EXPECT_EQ(app()->getOpenedUrls(),
              (std::vector<std::string>{"mailto:someone@example.org", "https://example.org/privacy"}));
    EXPECT_EQ(handed, (std::vector<std::string>{"https://example.org/privacy"}));
    EXPECT_TRUE(log.contains("mailto:someone@example.org"));
    // An empty address is refused before it reaches the handler, so the number handed over stays
    // at one.
    EXPECT_FALSE(app()->openURL(""));
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(ApplicationTest, EndIsARequestAndThePlatformIsDesktop)
{
    EXPECT_FALSE(app()->isEndRequested());
    // Only raises a flag and returns; the process goes on until its host looks at the flag.
    // Clearing it withdraws the request.
    app()->end();
    EXPECT_TRUE(app()->isEndRequested());
    app()->clearEndRequest();
    EXPECT_FALSE(app()->isEndRequested());
    EXPECT_EQ(app()->getPlatformName(), "desktop");
}
