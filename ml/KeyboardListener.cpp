/*
 * Passes key presses and releases on to observers and lets a released key click a menu item of the
 * running scene. One engine listener feeds onKeyPressed and onKeyReleased. Hotkeys come from XML
 * files, and each entry remembers its file, so a file can be reloaded or unloaded as a whole. Item
 * paths are kept as text and looked up at the moment of release, so hotkeys can be loaded before
 * their scene is running.
 */
#include "ml/KeyboardListener.h"

#include "ml/IntrusivePtr.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>

namespace
{

// Above every scene-graph listener: a screen's own key handling comes first.
constexpr int kListenerPriority = 1;

// The nearest menu holding the item (a scroll menu keeps its items one level down) must take input.
bool menuEnabled(const eng::Node* item)
{
    for (const eng::Node* node = item->getParent(); node; node = node->getParent())
        if (auto* menu = dynamic_cast<const eng::Menu*>(node)) return menu->isEnabled();
    // An item with no menu above it has nothing to block it, so it counts as enabled.
    return true;
}

} // namespace

KeyboardListener::~KeyboardListener()
{
    // The director may already be gone at process exit; the listener is only released.
    if (_listener) _listener->release();
}

void KeyboardListener::onCreate()
{
    ensureListening();
}

void KeyboardListener::ensureListening()
{
    if (!_listener)
    {
        _listener = eng::EventListenerKeyboard::create();
        _listener->retain();
        _listener->onKeyPressed = [this](eng::KeyCode key, eng::Event*) { onKeyPressed(key); };
        _listener->onKeyReleased = [this](eng::KeyCode key, eng::Event*) { onKeyReleased(key); };
    }
    // Tested on each call, not just after creation, so a listener that has lost its registration
    // is added again without registering a live one twice.
    if (!_listener->isRegistered())
        eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
            _listener, kListenerPriority);
}

void KeyboardListener::onKeyPressed(eng::KeyCode key)
{
    observerKeyPressed.pushevent(key);
}

void KeyboardListener::onKeyReleased(eng::KeyCode key)
{
    observerKeyReleased.pushevent(key);
    runHotkey(key);
}

size_t KeyboardListener::loadHotkeys(const std::string& file)
{
    ensureListening();
    // Loading a file again replaces its hotkeys instead of doubling them. As this comes before the
    // read, a failed reload leaves the file with none.
    unloadHotkeys(file);
    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    const eng::XmlRead read = eng::readXmlFile(doc, file, nullptr, quietMissing);
    if (read == eng::XmlRead::missing)
    {
        eng::log("KeyboardListener: hotkey file [%s] is missing or empty; no hotkeys from it", file.c_str());
        return 0;
    }
    if (read != eng::XmlRead::ok)
    {
        eng::log("KeyboardListener: hotkey file [%s] is not valid XML; no hotkeys from it", file.c_str());
        return 0;
    }
    size_t count = 0;
    for (pugi::xml_node entry = doc.document_element().first_child(); entry; entry = entry.next_sibling())
    {
        if (entry.type() != pugi::node_element) continue;
        const std::string name = entry.attribute("key").as_string();
        const std::string path = entry.attribute("path").as_string();
        const eng::KeyCode key = eng::keyCodeFromName(name);
        // A missing attribute reads as an empty string, so it ends up here too. One bad entry does
        // not stop the rest of the file.
        if (key == eng::KeyCode::NONE || path.empty())
        {
            eng::log("KeyboardListener: hotkey file [%s]: entry with key [%s] and path [%s] is skipped (%s)",
                     file.c_str(), name.c_str(), path.c_str(),
                     key == eng::KeyCode::NONE ? "unknown key name" : "no path");
            continue;
        }
        _hotkeys.push_back({file, key, path});
        ++count;
    }
    return count;
}

void KeyboardListener::unloadHotkeys(const std::string& file)
{
    // remove_if keeps the order of the remaining hotkeys, which decides who goes first in
    // runHotkey.
    _hotkeys.erase(std::remove_if(_hotkeys.begin(), _hotkeys.end(),
                                  [&file](const Hotkey& hotkey) { return hotkey.file == file; }),
                   _hotkeys.end());
}

bool KeyboardListener::runHotkey(eng::KeyCode key)
{
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    // A copy: the click may load or unload hotkeys.
    const std::vector<Hotkey> hotkeys = _hotkeys;
    // Hotkeys are tried in load order and the first clickable item wins. If two entries share a
    // key and the first one's item is hidden or not in this scene, the second is clicked.
    for (const Hotkey& hotkey : hotkeys)
    {
        if (hotkey.key != key) continue;
        auto* item = dynamic_cast<eng::MenuItem*>(getNodeByPath(scene, hotkey.path));
        if (!item || !item->isEnabled() || !item->isRunning() || !item->isVisibleInHierarchy()) continue;
        if (!menuEnabled(item)) continue;
        // The click may take the item out of the scene; this count keeps it alive until activate()
        // has returned.
        IntrusivePtr<eng::MenuItem> keep(item);
        item->activate();
        return true;
    }
    return false;
}
