/*
 * Passes lifecycle events from a host to the registered delegate and keeps the flags that decide
 * which of them get through. Launch and background state filter repeated calls, and each
 * transition updates its flag before the delegate runs, so a callback that asks sees the new
 * state. URL opening and the end request only record and report here; acting on them is left to
 * the installed handler and to the host.
 */
#include "engine/Application.h"

#include "engine/Diagnostics.h"

#include <cctype>

namespace eng
{

Application* Application::getInstance()
{
    // Allocated once and never deleted, so code that runs during static destruction can still use
    // it.
    static Application* instance = new Application();
    return instance;
}

bool Application::launch()
{
    if (_launched)
    {
        log("Application: launch() called again; ignored");
        return true;
    }
    _launched = true;
    _inBackground = false;
    if (!_delegate)
    {
        log("Application: launch() without a delegate");
        return false;
    }
    return _delegate->onLaunch();
}

void Application::enterBackground()
{
    if (_inBackground) return;
    _inBackground = true;
    if (_delegate) _delegate->onEnterBackground();
}

void Application::enterForeground()
{
    if (!_inBackground) return;
    _inBackground = false;
    if (_delegate) _delegate->onEnterForeground();
}

void Application::memoryWarning()
{
    if (_delegate) _delegate->onMemoryWarning();
}

LanguageType Application::languageFromLocale(const std::string& localeName)
{
    std::string code;
    for (char c : localeName)
    {
        // The language is the leading run of letters: "de_DE.UTF-8" stops at '_' and leaves "de".
        // The cast matters because isalpha() is undefined for negative char values.
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Entry
    {
        const char* code;
        LanguageType language;
    };
    static const Entry table[] = {
        {"en", LanguageType::English}, {"c", LanguageType::English},     {"posix", LanguageType::English},
        {"zh", LanguageType::Chinese}, {"de", LanguageType::German},     {"ru", LanguageType::Russian},
        {"ko", LanguageType::Korean},  {"ja", LanguageType::Japanese},   {"ar", LanguageType::Arabic},
        {"pl", LanguageType::Polish},  {"fr", LanguageType::French},     {"it", LanguageType::Italian},
        {"es", LanguageType::Spanish}, {"pt", LanguageType::Portuguese}, {"nl", LanguageType::Dutch},
        {"tr", LanguageType::Turkish}, {"uk", LanguageType::Ukrainian},
    };
    for (const Entry& e : table)
        if (code == e.code) return e.language;
    return LanguageType::Other;
}

bool Application::openURL(const std::string& url)
{
    log("Application: open URL [%s]", url.c_str());
    _openedUrls.push_back(url);
    // An empty URL is already logged and recorded by now, but still answers false.
    if (url.empty()) return false;
    if (_urlHandler) return _urlHandler(url);
    return true;
}

void Application::end()
{
    if (!_endRequested) log("Application: end requested");
    _endRequested = true;
}

void Application::resetForTests()
{
    _delegate = nullptr;
    _language = LanguageType::English;
    _urlHandler = nullptr;
    _openedUrls.clear();
    _launched = false;
    _inBackground = false;
    _endRequested = false;
}

} // namespace eng
