/*
 * Drives the static Jni registry from both sides: handlers are registered under a class path,
 * method name and signature, found again through a lookup that fills a JniMethodInfo, and then run
 * by the call function that matches their result type. Exports go the other way, from a Java
 * thread into native code, and pass their work to the main thread through MainQueue.
 * Registrations, the activity and the call log are shared static state, so a test has to register
 * what it needs, and the fixture resets Jni on both sides of it.
 */
#include "engine/Jni.h"
#include "engine/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using eng::Jni;
using eng::JniArgs;
using eng::JniMethodInfo;
using eng::JniValue;

namespace
{

const char* const kActivity = "org/example/game/AppActivity";
const char* const kVungle = "com/kelvane/extensions/Vungle";

class JniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread that runs the tests becomes the main thread. The export test relies on this
        // when it compares isMainThread() and getMainThreadId() with what it sees itself.
        eng::MainQueue::setMainThread();
        Jni::reset();
    }
    void TearDown() override
    {
        Jni::reset();
        // Empties the queue so that a leftover task cannot run in a later test. The locals of the
        // test body are already gone here, so a test whose tasks capture locals by reference must
        // run the queue itself before it ends.
        eng::MainQueue::runPending();
    }
};

} // namespace

TEST_F(JniTest, SignaturesParse)
{
    // params and result are compared just for accepted signatures; in the rejected rows they are
    // fillers.
    struct Case
    {
        const char* signature;
        bool ok;
        const char* params;
        char result;
    };
    // The parser shortens a signature to one letter per parameter plus one for the result, with a
    // string written as L. So "(Ljava/lang/String;I)V" gives "LI" and 'V'. Long and array
    // parameters are refused, as is text left over after the result type.
    const Case cases[] = {
        {"()V", true, "", 'V'},
        {"()Z", true, "", 'Z'},
        {"(Ljava/lang/String;I)V", true, "LI", 'V'},
        {"(Ljava/lang/String;Ljava/lang/String;F)V", true, "LLF", 'V'},
        {"(ZCBSIFD)Ljava/lang/String;", true, "ZCBSIFD", 'L'},
        {"", false, "", 0},
        {"V", false, "", 0},
        {"()", false, "", 0},
        {"(I", false, "", 0},
        {"(V)V", false, "", 0}, // void is no argument type
        {"()VV", false, "", 0},
        {"(Landroid/app/Activity;)V", false, "", 0}, // only strings among objects
        {"(J)V", false, "", 0},
        {"([I)V", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signature);
        std::string params;
        char result = 0;
        // A wrong verdict ends the whole table here, since ASSERT leaves the test; the trace above
        // names the signature that caused it.
        ASSERT_EQ(Jni::parseSignature(c.signature, params, result), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(params, c.params);
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST_F(JniTest, StaticLookupMatchesTheExactSignature)
{
    ASSERT_TRUE(Jni::registerStaticMethod(kVungle, "logEvent", "(Ljava/lang/String;I)V",
                                          [](const JniArgs&) { return JniValue(); }));
    struct Case
    {
        const char* classPath;
        const char* method;
        const char* signature;
        bool found;
    };
    // The first row is the registered key. The others each change one part of it: the parameters,
    // the result type, the case of the name, the separators in the class path, or the class.
    const Case cases[] = {
        {kVungle, "logEvent", "(Ljava/lang/String;I)V", true},
        {kVungle, "logEvent", "(Ljava/lang/String;)V", false},
        {kVungle, "logEvent", "(Ljava/lang/String;I)Z", false},
        {kVungle, "logevent", "(Ljava/lang/String;I)V", false},
        {"com.kelvane.extensions.Vungle", "logEvent", "(Ljava/lang/String;I)V", false}, // slashes, not dots
        {kActivity, "logEvent", "(Ljava/lang/String;I)V", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.classPath) + " " + c.method + " " + c.signature);
        JniMethodInfo info;
        // Filled in beforehand so that a miss has to clear the name. With a fresh info the
        // emptiness check below would pass even if the lookup left it untouched.
        info.methodName = "stale";
        EXPECT_EQ(Jni::getStaticMethodInfo(info, c.classPath, c.method, c.signature), c.found);
        if (c.found)
        {
            EXPECT_EQ(info.classPath, c.classPath);
            EXPECT_EQ(info.methodName, c.method);
            EXPECT_EQ(info.signature, c.signature);
            EXPECT_TRUE(info.isStatic);
        }
        else
            EXPECT_TRUE(info.methodName.empty());
    }
    // A static method is not an instance method of the same class.
    JniMethodInfo info;
    EXPECT_FALSE(Jni::getMethodInfo(info, eng::JniObject{kVungle}, "logEvent", "(Ljava/lang/String;I)V"));
}

TEST_F(JniTest, TypedCallsPassArgumentsAndResults)
{
    std::vector<JniArgs> received;
    Jni::registerStaticMethod(kActivity, "logEvent", "(Ljava/lang/String;Ljava/lang/String;F)V",
                              [&](const JniArgs& args)
                              {
                                  // Copies the arguments so that they can still be examined after
                                  // the call has returned.
                                  received.push_back(args);
                                  return JniValue();
                              });
    Jni::registerStaticMethod(kActivity, "hasInternetConnection", "()Z",
                              [](const JniArgs&) { return JniValue(true); });
    // The type asked of std::get must match the signature letter, here int for I; another type
    // would throw instead of converting.
    Jni::registerStaticMethod(kActivity, "count", "(I)I",
                              [](const JniArgs& a) { return JniValue(std::get<int>(a[0]) * 2); });
    Jni::registerStaticMethod(kActivity, "scale", "(F)F",
                              [](const JniArgs& a) { return JniValue(std::get<float>(a[0]) / 2); });
    Jni::registerStaticMethod(kActivity, "name", "(Z)Ljava/lang/String;",
                              [](const JniArgs& a)
                              { return JniValue(std::string(std::get<bool>(a[0]) ? "y" : "n")); });

    JniMethodInfo info;
    ASSERT_TRUE(
        Jni::getStaticMethodInfo(info, kActivity, "logEvent", "(Ljava/lang/String;Ljava/lang/String;F)V"));
    // The values carry their exact types: std::string for the two L parameters and a float literal
    // for F. A bare string literal is a pointer, which some variant conversion rules turn into
    // bool.
    Jni::callVoidMethod(info, {std::string("level"), std::string("win"), 2.5f});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::get<std::string>(received[0][0]), "level");
    EXPECT_EQ(std::get<std::string>(received[0][1]), "win");
    EXPECT_FLOAT_EQ(std::get<float>(received[0][2]), 2.5f);

    // The same info is used again; a successful lookup overwrites what the previous one stored.
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "hasInternetConnection", "()Z"));
    EXPECT_TRUE(Jni::callBooleanMethod(info));
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "count", "(I)I"));
    EXPECT_EQ(Jni::callIntMethod(info, {21}), 42);
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "scale", "(F)F"));
    EXPECT_FLOAT_EQ(Jni::callFloatMethod(info, {3.f}), 1.5f);
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "name", "(Z)Ljava/lang/String;"));
    EXPECT_EQ(Jni::callStringMethod(info, {false}), "n");

    // A copy of the log, in call order. Five lookups and five calls were made and five entries are
    // expected, so lookups leave no trace in it.
    auto calls = Jni::calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].methodName, "logEvent");
    EXPECT_EQ(calls[0].args.size(), 3u);
    EXPECT_EQ(calls[1].methodName, "hasInternetConnection");
    EXPECT_EQ(calls[1].signature, "()Z");
    Jni::clearCalls();
    EXPECT_TRUE(Jni::calls().empty());
}

TEST_F(JniTest, CallsThatDoNotFitTheSignatureAreFatal)
{
    Jni::registerStaticMethod(kActivity, "openStorePage", "()V", [](const JniArgs&) { return JniValue(); });
    Jni::registerStaticMethod(kActivity, "share", "(Ljava/lang/String;I)V",
                              [](const JniArgs&) { return JniValue(); });
    // Declares a boolean result but returns an int. Registration cannot see what the handler will
    // return, so the mismatch shows up when it is called.
    Jni::registerStaticMethod(kActivity, "broken", "()Z", [](const JniArgs&) { return JniValue(1); });

    // Stands for a lookup that failed or was skipped: calling through an empty info is fatal, so
    // callers have to check the lookup's result first.
    JniMethodInfo none;
    EXPECT_FATAL(Jni::callVoidMethod(none), "not found");

    JniMethodInfo info;
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "share", "(Ljava/lang/String;I)V"));
    // Three ways to miss "(Ljava/lang/String;I)V": one argument too few, the right types in the
    // wrong order, and a float where an int is declared. Numbers are not converted to fit.
    EXPECT_FATAL(Jni::callVoidMethod(info, {std::string("x")}), "arguments");
    EXPECT_FATAL(Jni::callVoidMethod(info, {1, std::string("x")}), "arguments");
    EXPECT_FATAL(Jni::callVoidMethod(info, {std::string("x"), 1.f}), "arguments");

    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "openStorePage", "()V"));
    // Here the caller is at fault, asking for a boolean from a method declared V. In the "broken"
    // case below the caller agrees with the signature and the handler does not, which gives a
    // different message.
    EXPECT_FATAL(Jni::callBooleanMethod(info), "result type");

    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "broken", "()Z"));
    EXPECT_FATAL(Jni::callBooleanMethod(info), "returned");
}

TEST_F(JniTest, BadRegistrationsAreRefusedAndLogged)
{
    eng::LogCapture log;
    // A usable handler, so that the first three refusals can be due to nothing but the signature,
    // the class path or the method name. The fourth passes an empty function instead.
    auto fn = [](const JniArgs&) { return JniValue(); };
    EXPECT_FALSE(Jni::registerStaticMethod(kActivity, "m", "(Landroid/app/Activity;)V", fn));
    EXPECT_FALSE(Jni::registerStaticMethod("", "m", "()V", fn));
    EXPECT_FALSE(Jni::registerStaticMethod(kActivity, "", "()V", fn));
    EXPECT_FALSE(Jni::registerStaticMethod(kActivity, "m", "()V", eng::JniFunction()));
    EXPECT_EQ(log.count("Jni: cannot register"), 4u);
    JniMethodInfo info;
    // A refused registration must leave no entry behind, or a later call would reach an empty
    // function.
    EXPECT_FALSE(Jni::getStaticMethodInfo(info, kActivity, "m", "()V"));
}

TEST_F(JniTest, ActivityMethodsAreFoundThroughTheActivityObject)
{
    std::vector<std::string> links;
    Jni::registerInstanceMethod(kActivity, "openLink", "(Ljava/lang/String;)V",
                                [&](const JniArgs& a)
                                {
                                    links.push_back(std::get<std::string>(a[0]));
                                    return JniValue();
                                });
    Jni::registerInstanceMethod(kActivity, "checkIsAppInstalled", "(Z)V",
                                [](const JniArgs&) { return JniValue(); });

    JniMethodInfo info;
    // Before setActivity() the activity is a null object, and a lookup through it simply fails
    // instead of being fatal.
    EXPECT_FALSE(Jni::getMethodInfo(info, Jni::getActivity(), "openLink", "(Ljava/lang/String;)V"))
        << "no activity handed over yet";
    // The object carries its class path, and that is what the instance lookup matches against.
    Jni::setActivity(eng::JniObject{kActivity});
    ASSERT_TRUE(Jni::getMethodInfo(info, Jni::getActivity(), "openLink", "(Ljava/lang/String;)V"));
    EXPECT_FALSE(info.isStatic);
    Jni::callVoidMethod(info, {std::string("https://example.org")});
    EXPECT_EQ(links, (std::vector<std::string>{"https://example.org"}));

    EXPECT_TRUE(Jni::getMethodInfo(info, Jni::getActivity(), "checkIsAppInstalled", "(Z)V"));
    // The name alone is not enough: a different parameter list misses just like a name that was
    // not registered.
    EXPECT_FALSE(Jni::getMethodInfo(info, Jni::getActivity(), "checkIsAppInstalled", "()V"));
    EXPECT_FALSE(Jni::getMethodInfo(info, Jni::getActivity(), "showHeyzapVideoAds", "()V"));
    JniMethodInfo asStatic;
    EXPECT_FALSE(Jni::getStaticMethodInfo(asStatic, kActivity, "openLink", "(Ljava/lang/String;)V"));
}

TEST_F(JniTest, ExportsRunOnJavaThreadsAndHandWorkToTheMainThread)
{
    std::vector<std::string> mainThreadWork;
    std::vector<bool> ranOnMain;
    Jni::registerExport(kActivity, "nativeEngageAnswer", "(Ljava/lang/String;Ljava/lang/String;)V",
                        [&](const JniArgs& a)
                        {
                            // Records which thread the handler runs on. The vectors need no lock
                            // because runOnJavaThread() finishes its work before it returns, so
                            // the two calls below do not overlap.
                            ranOnMain.push_back(Jni::isMainThread());
                            std::string text =
                                std::get<std::string>(a[0]) + "=" + std::get<std::string>(a[1]);
                            // The text is captured by value because the handler's local is gone by
                            // the time the queue runs; the vector is captured by reference because
                            // it outlives runPending() below.
                            eng::MainQueue::post([&mainThreadWork, text] { mainThreadWork.push_back(text); });
                            return JniValue();
                        });

    Jni::runOnJavaThread(
        []
        {
            EXPECT_TRUE(Jni::callExport(kActivity, "nativeEngageAnswer",
                                        "(Ljava/lang/String;Ljava/lang/String;)V",
                                        {std::string("use_Ogury"), std::string("true")}));
        });
    Jni::runOnJavaThread(
        []
        {
            EXPECT_TRUE(Jni::callExport(kActivity, "nativeEngageAnswer",
                                        "(Ljava/lang/String;Ljava/lang/String;)V",
                                        {std::string("ads_video"), std::string("none")}));
        });
    EXPECT_EQ(ranOnMain, (std::vector<bool>{false, false}));
    // Posting must not run the task on the Java thread. Nothing arrives until the main thread runs
    // the queue, and then the tasks come in the order they were posted.
    EXPECT_TRUE(mainThreadWork.empty());
    eng::MainQueue::runPending();
    EXPECT_EQ(mainThreadWork, (std::vector<std::string>{"use_Ogury=true", "ads_video=none"}));
    EXPECT_EQ(Jni::getMainThreadId(), std::this_thread::get_id());
}

TEST_F(JniTest, ExportResultsAndMisses)
{
    Jni::registerExport(kActivity, "isReady", "()Z", [](const JniArgs&) { return JniValue(true); });
    JniValue result;
    // The return value tells whether the export was found; what the export returned comes back
    // through the optional last argument.
    ASSERT_TRUE(Jni::callExport(kActivity, "isReady", "()Z", {}, &result));
    EXPECT_TRUE(std::get<bool>(result));

    eng::LogCapture log;
    // One miss by signature and one by name. A missing export is logged and reported as false,
    // whereas calling a method through an empty info is fatal.
    EXPECT_FALSE(Jni::callExport(kActivity, "isReady", "()V"));
    EXPECT_FALSE(Jni::callExport(kActivity, "initJNIBridge", "()V"));
    EXPECT_EQ(log.count("not found"), 2u);
}

TEST_F(JniTest, ManyJavaThreadsAtOnce)
{
    // Atomic because the handler may run on several threads at once.
    std::atomic<int> calls{0};
    Jni::registerExport(kActivity, "tick", "(I)V",
                        [&](const JniArgs&)
                        {
                            ++calls;
                            return JniValue();
                        });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 100; ++i)
                    Jni::callExport(kActivity, "tick", "(I)V", {t * 1000 + i});
            });
    // The joins must come before the counts are read, and before the vector goes away: destroying
    // a thread that is still joinable ends the program.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(calls.load(), 400);
    // 4 threads times 100 calls. Export calls are logged too, and no entry may be lost when
    // threads add to the log together.
    EXPECT_EQ(Jni::calls().size(), 400u);
}

TEST_F(JniTest, AFailureOnAJavaThreadReachesTheCaller)
{
    // An exception that leaves a thread's own function ends the program, so runOnJavaThread() has
    // to carry it over and throw it again in the caller.
    EXPECT_THROW(Jni::runOnJavaThread([] { throw std::runtime_error("java side failed"); }),
                 std::runtime_error);
}

TEST_F(JniTest, ResetForgetsEverything)
{
    Jni::registerStaticMethod(kActivity, "a", "()V", [](const JniArgs&) { return JniValue(); });
    Jni::setActivity(eng::JniObject{kActivity});
    JniMethodInfo info;
    ASSERT_TRUE(Jni::getStaticMethodInfo(info, kActivity, "a", "()V"));
    // Puts an entry in the call log, so that the last check proves the log was emptied and not
    // just unused.
    Jni::callVoidMethod(info);
    Jni::reset();
    EXPECT_FALSE(Jni::getStaticMethodInfo(info, kActivity, "a", "()V"));
    EXPECT_TRUE(Jni::getActivity().isNull());
    EXPECT_TRUE(Jni::calls().empty());
}
