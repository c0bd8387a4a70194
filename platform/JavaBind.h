#pragma once
// One static call into the app's Java side: a package, a class, a method name and a printf-like argument
// format ("%s%d" means a string and an int) become a class path, a method signature and a lookup.
//
// Format tokens run from one "%" to the next: "%b" boolean, "%d" int, "%f" float, "%c" char, "%s" string.
// Each call looks the method up with its result type appended ("V" for the void calls, "Z" for bool_call)
// and logs the lookup; a method that is not found is not called and bool_call answers false.

#include "engine/Jni.h"

#include <string>

class JavaBind
{
public:
    JavaBind(const std::string& package, const std::string& className, const std::string& method,
             const std::string& format);

    void call();
    void call(const std::string& value);
    void call(const std::string& text, int value);
    void call(const std::string& first, const std::string& second, float value);
    bool bool_call();

    // "com/kelvane/extensions/Vungle" for the package "com.kelvane.extensions" and the class "Vungle".
    const std::string& getClassPath() const { return _classPath; }
    const std::string& getMethodName() const { return _method; }
    // "(" + the type of every token + ")"; a token outside the table makes the signature unusable, so the
    // lookup fails.
    const std::string& getArgumentSignature() const { return _signature; }

    static std::string classPath(const std::string& package, const std::string& className);
    static std::string argumentSignature(const std::string& format);

private:
    bool find(const char* resultType);
    void callVoid(const eng::JniArgs& args);

    std::string _classPath;
    std::string _method;
    std::string _signature;
    eng::JniMethodInfo _info;
};
