#pragma once
// Stand-in for the Java bridge of a phone build: a registry of "Java" methods that the platform layer's
// desktop stand-ins fill, looked up by class path (with slashes), method name and exact signature.
//
// Signatures use the Java VM notation: "(Ljava/lang/String;I)V", "()Z". Argument types Z (bool), B, C, S, I
// (int), F, D (float) and Ljava/lang/String; (string) are supported; results V, Z, B, C, S, I, F, D or a
// string. A registration with any other signature is refused with a log line.
//
// Registration, lookup and calls may happen on any thread (the Java side calls exports on its own threads);
// the registry is locked only while it is read or changed, never while a method runs.

#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace eng
{

using JniValue = std::variant<std::monostate, std::string, int, float, bool>;
using JniArgs = std::vector<JniValue>;
using JniFunction = std::function<JniValue(const JniArgs& args)>;

// An object reference of the stand-in: only its class matters.
struct JniObject
{
    std::string classPath;
    bool isNull() const { return classPath.empty(); }
};

struct JniMethodInfo
{
    std::string classPath;
    std::string methodName;
    std::string signature;
    bool isStatic = true;
    JniFunction function;
};

class Jni
{
public:
    // Static methods of a class.
    static bool registerStaticMethod(const std::string& classPath, const std::string& method,
                                     const std::string& signature, JniFunction function);
    // Instance methods, looked up through an object of that class (the activity).
    static bool registerInstanceMethod(const std::string& classPath, const std::string& method,
                                       const std::string& signature, JniFunction function);
    // Native exports: functions the "Java side" calls into the game, possibly from its own threads.
    static bool registerExport(const std::string& classPath, const std::string& method,
                               const std::string& signature, JniFunction function);

    // Found: fills info and answers true. Not found: answers false and leaves info empty.
    static bool getStaticMethodInfo(JniMethodInfo& info, const std::string& classPath,
                                    const std::string& method, const std::string& signature);
    static bool getMethodInfo(JniMethodInfo& info, const JniObject& object, const std::string& method,
                              const std::string& signature);

    // Typed calls through a found method. Arguments must match the signature's parameter list and the result
    // type must match the call (a void call accepts any method); a mismatch is a fatal assertion, as a wrong
    // call into a real VM would be undefined.
    static void callVoidMethod(const JniMethodInfo& info, const JniArgs& args = {});
    static bool callBooleanMethod(const JniMethodInfo& info, const JniArgs& args = {});
    static int callIntMethod(const JniMethodInfo& info, const JniArgs& args = {});
    static float callFloatMethod(const JniMethodInfo& info, const JniArgs& args = {});
    static std::string callStringMethod(const JniMethodInfo& info, const JniArgs& args = {});

    // Calls an export; false when none is registered under that exact signature.
    static bool callExport(const std::string& classPath, const std::string& method,
                           const std::string& signature, const JniArgs& args = {},
                           JniValue* result = nullptr);
    // Runs `work` on a fresh thread and waits for it, as a Java thread calling into the library would.
    static void runOnJavaThread(const std::function<void()>& work);

    // The activity object that the phone's activity hands over at start; its class holds the instance
    // methods.
    static void setActivity(const JniObject& activity);
    static JniObject getActivity();

    static std::thread::id getMainThreadId();
    static bool isMainThread();

    // Every call made through the typed helpers and callExport, oldest first (tests).
    struct CallRecord
    {
        std::string classPath;
        std::string methodName;
        std::string signature;
        JniArgs args;
    };
    static std::vector<CallRecord> calls();
    static void clearCalls();

    // Parses a signature into parameter and result type codes ('L' stands for a string); false when the
    // signature is malformed or uses an unsupported type.
    static bool parseSignature(const std::string& signature, std::string& params, char& result);

    // Removes every registration, the activity and the call record (tests).
    static void reset();
};

} // namespace eng
