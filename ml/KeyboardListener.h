#pragma once
// The process-wide keyboard service: observer lists for key presses and releases, and menu hotkeys.
//
// One engine keyboard listener (fixed priority, so it hears keys whatever scene runs) feeds both lists; every
// subscriber hears every key. A callback answers whether it used the key; the lists do not stop on that
// answer, it is there for the subscriber's own bookkeeping.
//
// Hotkeys click menu items by key. A hotkey file (for example "ini/hotkeys.xml") reads
//     <hotkeys>
//         <hotkey key="SPACE" path="/gamelayer/interface/menu/pause"/>
//     </hotkeys>
// with a key name as eng::keyCodeFromName knows it and a node path (ml/loadxml/xmlLoader.h) from the running
// scene. When such a key is released, the item found at the path is activated if it is a menu item that is
// enabled, running and visible with all its ancestors, and its menu (when it sits in one) is enabled. Hotkeys
// of one file are loaded and unloaded together; loading a file again replaces its hotkeys.

#include "ml/ObServer.h"
#include "ml/Singlton.h"

#include "engine/KeyCode.h"

#include <string>
#include <vector>

namespace eng
{
class EventListenerKeyboard;
}

class KeyboardListener : public Singlton<KeyboardListener>
{
    friend class Singlton<KeyboardListener>;

public:
    using Observer = ObServer<KeyboardListener, bool(eng::KeyCode)>;

    Observer observerKeyPressed;
    Observer observerKeyReleased;

    void onCreate() override;
    // Puts the engine listener back if the dispatcher dropped it (start-up code and tests that empty the
    // dispatcher call it).
    void ensureListening();

    // Returns how many hotkeys the file gave. A missing file or a bad entry is logged with the file's name.
    size_t loadHotkeys(const std::string& file);
    void unloadHotkeys(const std::string& file);
    void clearHotkeys() { _hotkeys.clear(); }
    size_t getHotkeysCount() const { return _hotkeys.size(); }
    // Activates the item bound to the key; answers whether one was activated.
    bool runHotkey(eng::KeyCode key);

    // What the engine listener calls; tests may call it directly.
    void onKeyPressed(eng::KeyCode key);
    void onKeyReleased(eng::KeyCode key);

protected:
    KeyboardListener() = default;
    ~KeyboardListener();

private:
    struct Hotkey
    {
        std::string file;
        eng::KeyCode key = eng::KeyCode::NONE;
        std::string path;
    };

    std::vector<Hotkey> _hotkeys;
    eng::EventListenerKeyboard* _listener = nullptr;
};
