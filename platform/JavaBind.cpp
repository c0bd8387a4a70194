/*
 * Builds the class path and the argument signature once, in the constructor, and keeps them; the
 * Java method itself is looked up again for every call. The call overloads all go through
 * callVoid, which asks find for a method with the result "V", while bool_call asks for "Z". find
 * fills _info, so it has to succeed before _info is handed on to the JNI layer.
 */
#include "platform/JavaBind.h"

#include "engine/MainQueue.h"

#include <algorithm>
#include <map>

namespace
{

const std::map<std::string, std::string>& tokenTypes()
{
    static const std::map<std::string, std::string> table = {
        {"%b", "Z"}, {"%d", "I"}, {"%f", "F"}, {"%c", "C"}, {"%s", "Ljava/lang/String;"}, {"void", "V"},
    };
    return table;
}

} // namespace

// An empty package gives the bare class name, without a leading slash.
std::string JavaBind::classPath(const std::string& package, const std::string& className)
{
    std::string path = package.empty() ? className : package + "." + className;
    std::replace(path.begin(), path.end(), '.', '/');
    return path;
}

// Cuts the format at each "%" and appends the Java type of each piece: "%s%d" is cut at 0 and 2
// into "%s" and "%d" and gives "(Ljava/lang/String;I)". An empty format gives "()". Text after a
// token counts as part of it, so "%d," is not found in the table.
std::string JavaBind::argumentSignature(const std::string& format)
{
    std::string signature = "(";
    size_t at = format.find('%');
    while (at != std::string::npos)
    {
        const size_t next = format.find('%', at + 1);
        const std::string token =
            format.substr(at, next == std::string::npos ? std::string::npos : next - at);
        auto it = tokenTypes().find(token);
        // "void" is a result type only, never an argument.
        if (it == tokenTypes().end() || it->second == "V")
        {
            eng::MainQueue::logf("JavaBind: format token [%s] of [%s] is not known", token.c_str(),
                                 format.c_str());
            // With the result type appended this becomes "(?V", which is no valid JNI signature,
            // so find fails and the method is not called with the wrong arguments.
            return "(?";
        }
        signature += it->second;
        at = next;
    }
    return signature + ")";
}

JavaBind::JavaBind(const std::string& package, const std::string& className, const std::string& method,
                   const std::string& format)
    : _classPath(classPath(package, className)), _method(method), _signature(argumentSignature(format))
{
}

bool JavaBind::find(const char* resultType)
{
    const std::string signature = _signature + resultType;
    const bool found = eng::Jni::getStaticMethodInfo(_info, _classPath, _method, signature);
    // A found method is developer chatter; a missing one is worth a warning.
    const char* format = "JavaBind: find method [ %s \n\t\t %s %s ] %s";
    if (found)
        eng::MainQueue::logDebugf(format, _classPath.c_str(), signature.c_str(), _method.c_str(), "exist");
    else
        eng::MainQueue::logf(format, _classPath.c_str(), signature.c_str(), _method.c_str(), "not found");
    return found;
}

void JavaBind::callVoid(const eng::JniArgs& args)
{
    if (!find("V")) return;
    eng::Jni::callVoidMethod(_info, args);
}

void JavaBind::call()
{
    callVoid({});
}

void JavaBind::call(const std::string& value)
{
    callVoid({value});
}

void JavaBind::call(const std::string& text, int value)
{
    callVoid({text, value});
}

void JavaBind::call(const std::string& first, const std::string& second, float value)
{
    callVoid({first, second, value});
}

bool JavaBind::bool_call()
{
    if (!find("Z")) return false;
    return eng::Jni::callBooleanMethod(_info, {});
}
