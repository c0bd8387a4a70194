/*
 * Keeps a process-wide table of callable functions and runs them after checking arguments against
 * a signature string. Registration goes through add(), which refuses malformed signatures; lookup
 * goes through find(), which hands out a copy of the function. Typed calls and exports then meet
 * in invoke(), which checks, records and runs the call. One mutex guards the table, the activity
 * and the call record, and it is released before a registered function runs, so such a function
 * may itself use this class.
 */
#include "engine/Jni.h"

#include "engine/Diagnostics.h"
#include "engine/MainQueue.h"

#include <exception>
#include <map>
#include <mutex>
#include <tuple>

namespace eng
{

namespace
{

// Part of the lookup key, so a static method, an instance method and an export may share class,
// name and signature without replacing one another.
enum class Kind
{
    Static,
    Instance,
    Export,
};

using Key = std::tuple<Kind, std::string, std::string, std::string>;

// The mutex covers the three fields below it; hold it for each read or write of them.
struct Registry
{
    std::mutex mutex;
    std::map<Key, JniFunction> methods;
    JniObject activity;
    std::vector<Jni::CallRecord> calls;
};

Registry& registry()
{
    // Allocated once and not deleted, so threads still running during program exit do not find it
    // destroyed.
    static Registry* r = new Registry();
    return *r;
}

// The record keeps the latest calls only, so a long session does not grow it without bound.
constexpr size_t kMaxRecords = 4096;

void record(const std::string& classPath, const std::string& method, const std::string& signature,
            const JniArgs& args)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Dropping half at once keeps the costly shift of a vector's front rare: at 4096 entries the
    // oldest 2048 go, and the new call makes 2049.
    if (r.calls.size() >= kMaxRecords) r.calls.erase(r.calls.begin(), r.calls.begin() + kMaxRecords / 2);
    r.calls.push_back({classPath, method, signature, args});
}

const char* kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::Static:
        return "static method";
    case Kind::Instance:
        return "instance method";
    case Kind::Export:
        return "export";
    }
    return "";
}

// Registering the same kind, class, name and signature again replaces the earlier function. Checks
// and logging happen before the lock is taken.
bool add(Kind kind, const std::string& classPath, const std::string& method, const std::string& signature,
         JniFunction function)
{
    std::string params;
    char result = 0;
    // The parse is run only for its verdict; the type codes are worked out again at each call.
    if (classPath.empty() || method.empty() || !function || !Jni::parseSignature(signature, params, result))
    {
        MainQueue::logf("Jni: cannot register %s [%s.%s %s]: %s", kindName(kind), classPath.c_str(),
                        method.c_str(), signature.c_str(),
                        function ? "bad class, name or signature" : "no function");
        return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.methods[Key{kind, classPath, method, signature}] = std::move(function);
    return true;
}

// Returns a copy, so the caller can run it without the lock and a later reset or replacement does
// not pull it away. An empty function means not found.
JniFunction find(Kind kind, const std::string& classPath, const std::string& method,
                 const std::string& signature)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.methods.find(Key{kind, classPath, method, signature});
    return it == r.methods.end() ? JniFunction() : it->second;
}

bool argMatches(char code, const JniValue& value)
{
    switch (code)
    {
    case 'Z':
        return std::holds_alternative<bool>(value);
    case 'B':
    case 'C':
    case 'S':
    case 'I':
        return std::holds_alternative<int>(value);
    case 'F':
    case 'D':
        return std::holds_alternative<float>(value);
    case 'L':
        return std::holds_alternative<std::string>(value);
    }
    return false;
}

bool argsMatch(const std::string& params, const JniArgs& args)
{
    // The count is compared first, which also keeps params[i] within range below.
    if (params.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (!argMatches(params[i], args[i])) return false;
    return true;
}

// Checks the call against the signature and runs it; `expected` is the result code the caller needs (0: any).
JniValue invoke(const JniMethodInfo& info, const JniArgs& args, char expected)
{
    ENG_ASSERT_MSG(static_cast<bool>(info.function), "JNI call through a method that was not found");
    std::string params;
    char result = 0;
    bool parsed = Jni::parseSignature(info.signature, params, result);
    ENG_ASSERT_MSG(parsed, "JNI call with a malformed signature");
    ENG_ASSERT_MSG(argsMatch(params, args), "JNI call arguments do not match the signature");
    if (expected != 0)
    {
        // The narrower integer codes are accepted where an int is wanted, and D where a float is,
        // because the values are held that way. For example, "()S" can be called through
        // callIntMethod(), but "()V" cannot.
        bool sameKind = result == expected ||
                        (expected == 'I' && (result == 'B' || result == 'C' || result == 'S')) ||
                        (expected == 'F' && result == 'D');
        ENG_ASSERT_MSG(sameKind, "JNI call result type does not match the signature");
    }
    // Recorded before running, so a call that throws is still listed and calls nested inside it
    // come after it.
    record(info.classPath, info.methodName, info.signature, args);
    return info.function(args);
}

// invoke() checks only what the signature promises; this checks what the function really returned.
// The result is copied out while the temporary value still exists.
template <class T> T resultAs(const JniValue& value)
{
    const T* typed = std::get_if<T>(&value);
    ENG_ASSERT_MSG(typed != nullptr, "JNI method returned a value of another type than its signature");
    return *typed;
}

} // namespace

bool Jni::parseSignature(const std::string& signature, std::string& params, char& result)
{
    static const std::string kString = "Ljava/lang/String;";
    params.clear();
    result = 0;
    if (signature.empty() || signature[0] != '(') return false;
    size_t i = 1;
    // Reads one type at i and moves past it; on failure i stays put. Arrays, long (J) and classes
    // other than String are refused.
    auto readType = [&](bool allowVoid, char& code)
    {
        if (i >= signature.size()) return false;
        char c = signature[i];
        if (c == 'Z' || c == 'B' || c == 'C' || c == 'S' || c == 'I' || c == 'F' || c == 'D' ||
            (allowVoid && c == 'V'))
        {
            code = c;
            ++i;
            return true;
        }
        if (signature.compare(i, kString.size(), kString) == 0)
        {
            code = 'L';
            i += kString.size();
            return true;
        }
        return false;
    };
    while (i < signature.size() && signature[i] != ')')
    {
        char code = 0;
        if (!readType(false, code)) return false;
        params += code;
    }
    if (i >= signature.size()) return false;
    ++i; // ')'
    char code = 0;
    // V is allowed only here, so "(V)V" fails. The length check refuses trailing text such as
    // "()VI".
    if (!readType(true, code) || i != signature.size()) return false;
    result = code;
    return true;
}

bool Jni::registerStaticMethod(const std::string& classPath, const std::string& method,
                               const std::string& signature, JniFunction function)
{
    return add(Kind::Static, classPath, method, signature, std::move(function));
}

bool Jni::registerInstanceMethod(const std::string& classPath, const std::string& method,
                                 const std::string& signature, JniFunction function)
{
    return add(Kind::Instance, classPath, method, signature, std::move(function));
}

bool Jni::registerExport(const std::string& classPath, const std::string& method,
                         const std::string& signature, JniFunction function)
{
    return add(Kind::Export, classPath, method, signature, std::move(function));
}

bool Jni::getStaticMethodInfo(JniMethodInfo& info, const std::string& classPath, const std::string& method,
                              const std::string& signature)
{
    // Cleared first, so a failed lookup cannot leave an earlier method callable. For that reason,
    // do not pass strings that live inside info itself.
    info = JniMethodInfo();
    JniFunction function = find(Kind::Static, classPath, method, signature);
    if (!function) return false;
    info = JniMethodInfo{classPath, method, signature, true, std::move(function)};
    return true;
}

// Looks under the object's exact class path; there is no search through parent classes. A null
// object simply counts as not found.
bool Jni::getMethodInfo(JniMethodInfo& info, const JniObject& object, const std::string& method,
                        const std::string& signature)
{
    info = JniMethodInfo();
    if (object.isNull()) return false;
    JniFunction function = find(Kind::Instance, object.classPath, method, signature);
    if (!function) return false;
    info = JniMethodInfo{object.classPath, method, signature, false, std::move(function)};
    return true;
}

// Passing 0 skips the result check, and whatever the function returns is dropped.
void Jni::callVoidMethod(const JniMethodInfo& info, const JniArgs& args)
{
    invoke(info, args, 0);
}

bool Jni::callBooleanMethod(const JniMethodInfo& info, const JniArgs& args)
{
    return resultAs<bool>(invoke(info, args, 'Z'));
}

int Jni::callIntMethod(const JniMethodInfo& info, const JniArgs& args)
{
    return resultAs<int>(invoke(info, args, 'I'));
}

float Jni::callFloatMethod(const JniMethodInfo& info, const JniArgs& args)
{
    return resultAs<float>(invoke(info, args, 'F'));
}

std::string Jni::callStringMethod(const JniMethodInfo& info, const JniArgs& args)
{
    return resultAs<std::string>(invoke(info, args, 'L'));
}

// Unlike the typed calls, this hands back the value as the function returned it, without comparing
// it with the signature's result type. When nothing is registered, *result is left untouched.
bool Jni::callExport(const std::string& classPath, const std::string& method, const std::string& signature,
                     const JniArgs& args, JniValue* result)
{
    JniFunction function = find(Kind::Export, classPath, method, signature);
    if (!function)
    {
        MainQueue::logf("Jni: export [%s.%s %s] not found", classPath.c_str(), method.c_str(),
                        signature.c_str());
        return false;
    }
    JniMethodInfo info{classPath, method, signature, true, std::move(function)};
    JniValue value = invoke(info, args, 0);
    if (result) *result = std::move(value);
    return true;
}

// An exception leaving a thread's function would end the program, so it is caught there and thrown
// again on the calling thread after the join. The caller is blocked meanwhile, so work must not
// wait for anything that thread has yet to do.
void Jni::runOnJavaThread(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread thread(
        [&]
        {
            try
            {
                work();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        });
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

void Jni::setActivity(const JniObject& activity)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.activity = activity;
}

JniObject Jni::getActivity()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.activity;
}

std::thread::id Jni::getMainThreadId()
{
    return MainQueue::mainThreadId();
}
bool Jni::isMainThread()
{
    return MainQueue::isMainThread();
}

// Returns a snapshot; calls made afterwards do not appear in it.
std::vector<Jni::CallRecord> Jni::calls()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.calls;
}

void Jni::clearCalls()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.clear();
}

// A JniMethodInfo obtained earlier keeps its own copy of the function and can still be called
// after this.
void Jni::reset()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.methods.clear();
    r.activity = JniObject();
    r.calls.clear();
}

} // namespace eng
