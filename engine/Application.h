#pragma once
// The application object: lifecycle callbacks, device language, URLs and the end request.
//
// Hosts (the desktop executable, headless tools, tests) call launch(), enterBackground() and
// enterForeground(); the game's shell receives them through an ApplicationDelegate. Nothing here kills the
// process: end() is a request that the host's main loop reads.

#include <functional>
#include <string>
#include <vector>

namespace eng
{

enum class LanguageType
{
    English,
    Chinese,
    German,
    Russian,
    Korean,
    Japanese,
    Arabic,
    Polish,
    French,
    Italian,
    Spanish,
    Portuguese,
    Dutch,
    Turkish,
    Ukrainian,
    Other,
};

// The game's application shell implements this.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    // Returns false when start-up failed; the host then ends.
    virtual bool onLaunch() = 0;
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;
    virtual void onMemoryWarning() {}
};

class Application
{
public:
    static Application* getInstance();

    // Not owned. The delegate must outlive its registration (set nullptr before destroying it).
    void setDelegate(ApplicationDelegate* delegate) { _delegate = delegate; }
    ApplicationDelegate* getDelegate() const { return _delegate; }

    // Lifecycle, forwarded to the delegate. Background and foreground calls are edge-triggered: a second
    // background call while already in the background is ignored, and so is a foreground call while in front
    // (a window may report minimise and focus loss for the same change).
    bool launch();
    void enterBackground();
    void enterForeground();
    void memoryWarning();
    bool isLaunched() const { return _launched; }
    bool isInBackground() const { return _inBackground; }

    // Device language. English until a host or a test sets it.
    LanguageType getCurrentLanguage() const { return _language; }
    void setCurrentLanguage(LanguageType language) { _language = language; }
    // Maps a POSIX locale name ("de_DE.UTF-8", "pt_BR", "C") to a language; unknown names give Other,
    // "C" and "POSIX" give English.
    static LanguageType languageFromLocale(const std::string& localeName);

    // Every URL is logged and recorded; the handler (installed by a desktop host) hands it to the system.
    using UrlHandler = std::function<bool(const std::string& url)>;
    bool openURL(const std::string& url);
    void setUrlHandler(UrlHandler handler) { _urlHandler = std::move(handler); }
    const std::vector<std::string>& getOpenedUrls() const { return _openedUrls; }
    void clearOpenedUrls() { _openedUrls.clear(); }

    // The end request: the host stops its loop when it sees it.
    void end();
    bool isEndRequested() const { return _endRequested; }
    void clearEndRequest() { _endRequested = false; }

    std::string getPlatformName() const { return "desktop"; }

    // Back to the state of a fresh process (tests): no delegate, English, nothing recorded.
    void resetForTests();

private:
    Application() = default;

    ApplicationDelegate* _delegate = nullptr;
    LanguageType _language = LanguageType::English;
    UrlHandler _urlHandler;
    std::vector<std::string> _openedUrls;
    bool _launched = false;
    bool _inBackground = false;
    bool _endRequested = false;
};

} // namespace eng
