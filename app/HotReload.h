#pragma once
// Reloading the content while the game runs (the desktop build's F5, or its file watcher): the XML files
// under the first resource root that changed since the last look are checked, the caches built from content
// are emptied, and the current screen starts again (a battle from its start) with the new content.
//
// A changed file that is not well-formed XML (or was removed) is not taken: its previous text keeps being
// served from a shadow folder searched before everything else, the error is logged and shown on screen, and
// the game goes on with the previous content. Fixing the file and reloading again takes the new text.

#include <functional>
#include <map>
#include <string>
#include <vector>

class HotReload
{
public:
    struct Report
    {
        // Files whose new text is now in use (relative to the resource root).
        std::vector<std::string> reloaded;
        // One line per file kept at its previous text, naming the file and what is wrong.
        std::vector<std::string> errors;
        // Whether the current screen was started again.
        bool restarted = false;
    };

    // Remembers the content as it is now. `restart` starts the current screen again (the default: a running
    // battle restarts its level); `showError` shows a line to the player (the default: a label over the
    // running scene).
    HotReload();
    ~HotReload();
    HotReload(const HotReload&) = delete;
    HotReload& operator=(const HotReload&) = delete;

    void setRestart(std::function<void()> restart) { _restart = std::move(restart); }
    void setShowError(std::function<void(const std::string&)> show) { _showError = std::move(show); }

    // Looks at the files now; with nothing changed nothing happens.
    Report reload();
    // The file watcher: looks every `interval` seconds of `dt`; true when a reload happened.
    bool poll(float dt, float interval = 1.f);

    // Empties every cache built from content (the engine's file lookups, the loader's parsed documents and
    // animations, the unit and tower tables, language strings), so what is read next comes from the files as
    // they are.
    static void invalidateContentCaches();
    // The default restart: a running battle from its start; other screens show new content when opened.
    static void restartCurrentScreen();
    // The default error display: a red label at the top of the running scene, named kErrorLabel.
    static void showOnScreen(const std::string& text);
    static constexpr const char* kErrorLabel = "hotreload_error";

    const std::string& shadowFolder() const { return _shadow; }

private:
    struct Entry
    {
        std::string text;
        long long stamp = 0;
    };
    std::map<std::string, Entry> scan(bool withText) const;
    void keepPrevious(const std::string& name, const std::string& text);
    void dropShadow(const std::string& name);

    std::string _root;
    std::string _shadow;
    std::map<std::string, Entry> _known;
    std::function<void()> _restart;
    std::function<void(const std::string&)> _showError;
    float _sinceLook = 0.f;
};
