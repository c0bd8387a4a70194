#pragma once
// The node loader: builds scene-graph nodes from XML layout files. Nodes are created by type name through the
// factory, attributes are applied as properties (ml/loadxml/xmlProperties.h), children are built recursively,
// and nodes with the node extension receive their named actions, event lists and other entities.
//
// The loader removes the attributes of an element as it applies them, so an element is applied only once.
// Missing files build nothing and apply nothing, without a message; an unparsable one is logged once, when it
// is parsed, as "file:line:column: error: not XML: ...".
//
// Files are parsed once and kept (see loadDocument): a battle builds the same units, bullets and templates
// hundreds of times. Every load works on its own copy of the parsed document.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include <memory>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
class xml_document;
} // namespace pugi
namespace eng
{
class Action;
class Node;
} // namespace eng
class EventBase;
class ParamCollection;
struct Strech;

namespace xmlLoader
{

// Builds the node described by the file's top element; null when no node could be made.
IntrusivePtr<eng::Node> load_node(const std::string& path, const std::string& type = std::string(),
                                  int depth = 0);
IntrusivePtr<eng::Node> load_node(const pugi::xml_node& element, const std::string& type = std::string(),
                                  int depth = 0);
template <class T>
IntrusivePtr<T> load_node(const std::string& path, const std::string& type = std::string(), int depth = 0)
{
    IntrusivePtr<eng::Node> node = load_node(path, type, depth);
    return IntrusivePtr<T>(dynamic_cast<T*>(node.ptr()));
}

// Applies a description to an existing node (node extensions load their own layout this way).
void load(eng::Node* node, const std::string& path, int depth = 0);
void load(eng::Node* node, const pugi::xml_node& element, int depth = 0);

// A child of `parent` for a "node" element: found by "path" or "name", or built from "template" or "type".
IntrusivePtr<eng::Node> getorbuild_node(eng::Node* parent, const pugi::xml_node& element, int depth = 0);
void load_children(eng::Node* node, const pugi::xml_node& element, int depth = 0);
void load_scrollmenu_items(eng::Node* node, const pugi::xml_node& element, int depth = 0);
void load_nonscissor_children(eng::Node* node, const pugi::xml_node& element, int depth = 0);

// The action language, e.g. "Sequence[DelayTime[1],Hide[]]"; null for an unknown name.
IntrusivePtr<eng::Action> load_action(const std::string& text);
// The element's attribute "value".
IntrusivePtr<eng::Action> load_action(const pugi::xml_node& element);
// The file's top element.
IntrusivePtr<eng::Action> load_action_from_file(const std::string& path);

// One event: the element name is the factory key, attributes are parameters, children go to the event.
IntrusivePtr<EventBase> load_event(const pugi::xml_node& element);

// Each child: key = attribute "name" (or the element name), value = attribute "value" (or the text).
void load_paramcollection(ParamCollection& collection, const std::string& path);
void load_paramcollection(ParamCollection& collection, const pugi::xml_node& element);

// The directory stack: node extensions whose layouts are being applied, newest last. Menu callbacks are
// resolved against it, newest first. A booked extension's node is retained while it is on the stack.
void bookDirectory(NodeExt* directory);
void unbookDirectory(NodeExt* directory);
const std::vector<NodeExt*>& getDirectories();
// Books a directory for the lifetime of a scope (null books nothing).
class DirectoryBooking
{
public:
    explicit DirectoryBooking(NodeExt* directory);
    ~DirectoryBooking();
    DirectoryBooking(const DirectoryBooking&) = delete;
    DirectoryBooking& operator=(const DirectoryBooking&) = delete;

private:
    NodeExt* _directory;
};
// The first non-empty answer of the directory stack, newest first; empty when nobody knows the description.
MenuCallback resolveCallback(const std::string& description);

// Scroll menus are widgets above the loader; the scroll menu class installs this adapter at start-up so
// that "items" and "children_nonscissor" can reach it. Without an adapter no node counts as a scroll menu.
class ScrollMenuAdapter
{
public:
    virtual ~ScrollMenuAdapter() = default;
    virtual bool isScrollMenu(eng::Node* node) = 0;
    // The menu's item of that name, or null.
    virtual eng::Node* getItemByName(eng::Node* menu, const std::string& name) = 0;
    // A new item without a callback, added to the menu.
    virtual eng::Node* push(eng::Node* menu, const std::string& imageN, const std::string& imageS,
                            const std::string& imageD, const std::string& text, const std::string& font) = 0;
    // Re-aligns the items with the menu's configured column count.
    virtual void align(eng::Node* menu) = 0;
    // Adds a child drawn without clipping.
    virtual void addChildNotScissor(eng::Node* menu, eng::Node* child) = 0;
};
void setScrollMenuAdapter(std::unique_ptr<ScrollMenuAdapter> adapter);
ScrollMenuAdapter* getScrollMenuAdapter();

// Fills `doc` with a copy of the file's parsed document, the file found through FileUtils. The first call for
// a file reads and parses it; later calls copy what was parsed. False, with `doc` empty, when the file is
// missing or is not well-formed XML; `error` (when given) then holds the parser's description, or stays
// empty for a missing file, and `fullPath` (when given) the path found. The documents are dropped whenever
// FileUtils empties its lookup cache (search paths or roots changed, a file written through it,
// purgeCachedEntries) and by purgeDocumentCache().
bool loadDocument(const std::string& path, pugi::xml_document& doc, std::string* fullPath = nullptr,
                  std::string* error = nullptr);
// Drops every parsed document (a content reload).
void purgeDocumentCache();
size_t documentCacheSize();

// Built animations ("Animate") are kept for the whole run; tests may empty the cache.
void clearAnimationCache();
size_t animationCacheSize();

} // namespace xmlLoader

// Node paths: segments split at "/"; ".." is the parent, "." (or an empty inner segment) stays, a leading "/"
// starts at the root's scene (the running scene when the root is in none), anything else is a child name.
// Null as soon as a step fails.
eng::Node* getNodeByPath(eng::Node* root, const std::string& path);
eng::Node* getNodeByTagsPath(eng::Node* root, const std::vector<int>& tags);
// The names from the outermost ancestor down to the node, each followed by "/".
std::string getNodeFullPath(const eng::Node* node);

// Fits the node's scales into the stretch box (nothing happens for a zero content size or box). A `Text`
// also keeps the stretch so it can re-fit when its string changes.
void strechNode(eng::Node* node, const Strech& strech);
