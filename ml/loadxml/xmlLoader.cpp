/*
 * Turns XML layout elements into scene nodes and applies further elements to nodes that already
 * exist. The node functions that take a path get a private copy of the parsed document from
 * loadDocument and pass its top element to the overload that takes an element. That overload
 * defines macros, resolves a template, sets properties and walks the child elements, which recurse
 * through getorbuild_node and load. An xml_node is only a handle, so attributes removed on the way
 * vanish from the caller's document too, even through a const reference. Macros, the directory
 * stack, the scroll menu adapter and the nesting counter are shared between loads.
 */
#include "ml/loadxml/xmlLoader.h"

#include "ml/Events.h"
#include "ml/NodeExt.h"
#include "ml/ObjectFactory.h"
#include "ml/ParamCollection.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace xmlLoader
{

namespace
{

// A template chain that names itself would nest file loads without end; real layouts stay far below this.
constexpr int kMaxNestedFiles = 16;
// Number of layout files open in the current chain of loads. Counts 0 to 15 let another file in
// and 16 refuses it, so a chain reaches sixteen files at most.
int g_nestedFiles = 0;

// Counts one file for the lifetime of a scope, so early returns and exceptions restore the counter
// too. It is created only after the document has opened, so a missing file adds nothing.
struct NestedFile
{
    NestedFile() { ++g_nestedFiles; }
    ~NestedFile() { --g_nestedFiles; }
};

// Asked before the file is opened, so a refused path is neither looked up nor parsed. The caller
// then returns just as it does for a missing file.
bool tooDeep(const std::string& path)
{
    if (g_nestedFiles < kMaxNestedFiles) return false;
    eng::log("xmlLoader: layout files nested deeper than %d (a template cycle?), not loading [%s]",
             kMaxNestedFiles, path.c_str());
    return true;
}

// A parsed file: the document when it parsed, else the parser's description.
struct ParsedFile
{
    std::unique_ptr<pugi::xml_document> doc;
    std::string error;
};

// The mutex covers the map and the generation together. A stored document may be read only while
// the mutex is held, because a purge or a new generation destroys it.
struct DocumentCache
{
    std::mutex mutex;
    // Keyed by the full path found, so that the same file reached by two names is parsed once.
    std::unordered_map<std::string, ParsedFile> files;
    // The FileUtils generation the entries were parsed under. A different value at the next
    // loadDocument empties the map.
    unsigned long generation = 0;
};

// Allocated once and never deleted, so the reference stays valid even while other statics are
// being destroyed at exit.
DocumentCache& documentCache()
{
    static DocumentCache* cache = new DocumentCache();
    return *cache;
}

// Reads a layout file; a missing file gives an empty document silently (callers probe optional layouts),
// an unparsable one is logged with its line and column when it is first parsed.
bool openDocument(const std::string& path, pugi::xml_document& doc)
{
    return loadDocument(path, doc);
}

// The set remembers each printed line for the whole run, so a layout built hundreds of times gives
// its warning once.
void logOnce(const std::string& line)
{
    static std::set<std::string> logged;
    if (logged.insert(line).second) eng::logLine(line);
}

// Prepends names while climbing and stops at the document node, which is not an element. For an
// icon inside children inside node the path grows as icon, children/icon, node/children/icon.
std::string elementPath(const pugi::xml_node& element)
{
    std::string path;
    for (pugi::xml_node e = element; e && e.type() == pugi::node_element; e = e.parent())
        path = path.empty() ? std::string(e.name()) : std::string(e.name()) + "/" + path;
    return path;
}

// Takes the attribute off the element so that the property loop in load does not pass it to
// setProperty. A second call on the same element does nothing, which lets getorbuild_node and the
// load after it both call this.
void defineMacros(pugi::xml_node& element)
{
    pugi::xml_attribute attribute = element.attribute("macroses");
    if (!attribute) return;
    const ParamCollection pairs(attribute.as_string());
    for (const auto& [name, value] : pairs)
        macros::set(name, value);
    element.remove_attribute(attribute);
}

// One booking. The node pointer is stored at booking time so that the later release goes to
// exactly the node that was retained.
struct Directory
{
    NodeExt* ext;
    eng::Node* node;
};

std::vector<Directory>& directoryStack()
{
    static std::vector<Directory> stack;
    return stack;
}

// The extensions of directoryStack in the same order: index i in both belongs to the same booking,
// so the two must be pushed and erased together. getDirectories hands out a reference to this
// list.
std::vector<NodeExt*>& directoryList()
{
    static std::vector<NodeExt*> list;
    return list;
}

std::unique_ptr<ScrollMenuAdapter>& scrollMenuAdapter()
{
    static std::unique_ptr<ScrollMenuAdapter> adapter;
    return adapter;
}

bool isScrollMenu(eng::Node* node)
{
    auto& adapter = scrollMenuAdapter();
    return adapter && node && adapter->isScrollMenu(node);
}

// Handles the child elements in document order, so a macroses block affects the siblings after it
// and not those before. A name without a branch of its own is offered to the extension; if that
// declines, or the node has no extension, the element's path is logged once.
void loadChildElements(eng::Node* node, NodeExt* ext, pugi::xml_node& element, int depth)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        const std::string name = child.name();
        if (name == "children")
            load_children(node, child, depth);
        else if (name == "items")
        {
            ENG_ASSERT_MSG(isScrollMenu(node), "scrollmenu");
            load_scrollmenu_items(node, child, depth);
        }
        else if (name == "children_nonscissor")
        {
            ENG_ASSERT_MSG(isScrollMenu(node), "scrollmenu");
            load_nonscissor_children(node, child, depth);
        }
        else if (name == "actions")
        {
            ENG_ASSERT_MSG(ext, "nodeext");
            ext->loadActions(child);
        }
        else if (name == "events")
        {
            ENG_ASSERT_MSG(ext, "nodeext");
            ext->loadEvents(child);
        }
        else if (name == "macroses")
        {
            for (pugi::xml_node macro = child.first_child(); macro; macro = macro.next_sibling())
                if (macro.type() == pugi::node_element)
                    macros::set(macro.attribute("name").as_string(), macro.attribute("value").as_string());
        }
        else if (!(ext && ext->loadXmlEntity(name, child)))
            logOnce("xml node will not reading. path=[" + elementPath(child) + "]");
    }
}

} // namespace

// The outputs are cleared first, so a failed call leaves nothing from an earlier one. The found
// path is stored before parsing, so the caller gets it for a broken file as well.
bool loadDocument(const std::string& path, pugi::xml_document& doc, std::string* fullPath, std::string* error)
{
    doc.reset();
    if (fullPath) fullPath->clear();
    if (error) error->clear();
    if (path.empty()) return false;
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(path);
    if (fullPath) *fullPath = full;
    if (full.empty()) return false;

    DocumentCache& cache = documentCache();
    // Held from the lookup to the final copy. Two threads asking for the same new file therefore
    // parse it once, and no purge can destroy the document while it is being copied.
    std::lock_guard<std::mutex> lock(cache.mutex);
    const unsigned long generation = files->cacheGeneration();
    if (cache.generation != generation)
    {
        cache.files.clear();
        cache.generation = generation;
    }
    auto it = cache.files.find(full);
    if (it == cache.files.end())
    {
        // One error policy for content: a broken file is logged once, with its line and column.
        ParsedFile parsed;
        parsed.doc = std::make_unique<pugi::xml_document>();
        std::ifstream in(full, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        eng::XmlError parseError;
        // A failed parse is stored too, with a null document and the message kept. Later calls
        // return that error without reading or logging again until the cache is emptied.
        if (eng::parseXml(*parsed.doc, text.str(), path, &parseError) != eng::XmlRead::ok)
        {
            parsed.error = parseError.message;
            parsed.doc.reset();
        }
        it = cache.files.emplace(full, std::move(parsed)).first;
    }
    if (!it->second.doc)
    {
        if (error) *error = it->second.error;
        return false;
    }
    // A copy: loading removes attributes from the elements it applies.
    doc.reset(*it->second.doc);
    return true;
}

// Documents already handed out are copies, so loads in progress are not affected.
void purgeDocumentCache()
{
    DocumentCache& cache = documentCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.files.clear();
}

size_t documentCacheSize()
{
    DocumentCache& cache = documentCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.files.size();
}

DirectoryBooking::DirectoryBooking(NodeExt* directory) : _directory(directory)
{
    if (_directory) bookDirectory(_directory);
}

DirectoryBooking::~DirectoryBooking()
{
    if (_directory) unbookDirectory(_directory);
}

void setScrollMenuAdapter(std::unique_ptr<ScrollMenuAdapter> adapter)
{
    scrollMenuAdapter() = std::move(adapter);
}
ScrollMenuAdapter* getScrollMenuAdapter()
{
    return scrollMenuAdapter().get();
}

// The document is local and lives until the whole tree below it has been built; the element passed
// on is a handle into it.
IntrusivePtr<eng::Node> load_node(const std::string& path, const std::string& type, int depth)
{
    if (tooDeep(path)) return nullptr;
    pugi::xml_document doc;
    if (!openDocument(path, doc)) return nullptr;
    NestedFile nested;
    eng::ContentScope scope(path);
    return load_node(doc.document_element(), type, depth);
}

// A type passed in wins over the element's own attribute. When both are empty and there is a
// template, the template file's type decides.
IntrusivePtr<eng::Node> load_node(const pugi::xml_node& source, const std::string& type, int depth)
{
    pugi::xml_node element = source;
    if (!element) return nullptr;
    defineMacros(element);

    const std::string nodeType = type.empty() ? std::string(element.attribute("type").as_string()) : type;
    const std::string templateFile = macros::parse(element.attribute("template").as_string());

    IntrusivePtr<eng::Node> node;
    if (!templateFile.empty())
    {
        // The element's own type overrides the template's; then the element is applied over the template.
        node = load_node(templateFile, nodeType, depth + 1);
        // Without this, the load below would find the attribute and apply the template file a
        // second time.
        element.remove_attribute("template");
        if (node) load(node.ptr(), element, depth + 1);
    }
    else
    {
        node = Factory::shared()->build<eng::Node>(nodeType);
        if (node) load(node.ptr(), element, depth);
    }

    // Only the outermost call announces completion. With a template at depth 0, the template is
    // built at depth 1 without onLoaded, the element is applied over it, and then onLoaded runs
    // once on the finished node.
    if (depth == 0 && node)
        if (auto* ext = dynamic_cast<NodeExt*>(node.ptr())) ext->onLoaded();
    return node;
}

void load(eng::Node* node, const std::string& path, int depth)
{
    if (!node || tooDeep(path)) return;
    pugi::xml_document doc;
    if (!openDocument(path, doc)) return;
    NestedFile nested;
    eng::ContentScope scope(path);
    load(node, doc.document_element(), depth);
}

// The order is template, attributes, child elements. If the template gives x as 10 and the element
// gives 20, the 20 is set last.
void load(eng::Node* node, const pugi::xml_node& source, int depth)
{
    pugi::xml_node element = source;
    if (!node || !element) return;

    const std::string templateFile = element.attribute("template").as_string();
    defineMacros(element);
    if (!templateFile.empty()) load(node, templateFile, depth + 1);

    // Keep the node alive while its own properties and children run (a callback may drop its last owner).
    IntrusivePtr<eng::Node> keep(node);
    auto* ext = dynamic_cast<NodeExt*>(node);
    // Declared after the owning pointer and so destroyed before it: the extension is unbooked
    // while the node is still held. The template above was applied outside this booking, because
    // its own load books the extension itself.
    DirectoryBooking booking(ext);

    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        setProperty(node, attribute.name(), attribute.value());
    // A separate pass, because removing the current attribute inside the loop above would break
    // the step to the next one. The child elements are then read from an element without
    // attributes.
    while (pugi::xml_attribute attribute = element.first_attribute())
        element.remove_attribute(attribute);

    loadChildElements(node, ext, element, depth);
}

// Tries path, then name, then template, then type; a path that leads nowhere falls through to the
// name. The element's remaining attributes are not applied here, so the caller must follow with
// load.
IntrusivePtr<eng::Node> getorbuild_node(eng::Node* parent, const pugi::xml_node& source, int depth)
{
    pugi::xml_node element = source;
    // The element's own macros come before anything else is read: its template name may use them.
    defineMacros(element);
    const std::string type = element.attribute("type").as_string();
    const std::string name = element.attribute("name").as_string();
    const std::string path = element.attribute("path").as_string();
    const std::string templateFile = macros::parse(element.attribute("template").as_string());

    IntrusivePtr<eng::Node> node;
    if (!path.empty()) node = getNodeByPath(parent, path);
    if (!node && !name.empty() && parent) node = parent->getChildByName(name);
    if (node && !templateFile.empty())
    {
        load(node.ptr(), templateFile, depth + 1);
        // Applied once here: left on the element, the element's own load would apply it a second time.
        element.remove_attribute("template");
    }
    if (!node && !templateFile.empty())
    {
        // If the template cannot be built, the type is tried next. The depth starts again at 0, so
        // an extension built here gets onLoaded before the caller applies the child's own
        // attributes.
        node = load_node(templateFile);
        element.remove_attribute("template");
    }
    if (!node) node = Factory::shared()->build<eng::Node>(type);
    if (!node)
    {
        eng::log("xmlLoader: getorbuild_node");
        eng::log("name: [%s]", name.c_str());
        eng::log("type: [%s]", type.c_str());
        eng::log("path: [%s]", path.c_str());
        eng::log("template: [%s]", templateFile.c_str());
    }
    return node;
}

void load_children(eng::Node* node, const pugi::xml_node& element, int depth)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element || std::string(child.name()) != "node") continue;
        IntrusivePtr<eng::Node> built = getorbuild_node(node, child, depth + 1);
        ENG_ASSERT_MSG(built, "child");
        load(built.ptr(), child, depth + 1);
        // Attached only after load, so the z-order set by the attributes is already known to
        // addChild. A node found by path or name that has a parent stays where it is.
        if (!built->getParent()) node->addChild(built.ptr(), built->getLocalZOrder());
    }
}

// Each child element is an item, whatever its name. An existing item with the same name is updated
// in place; otherwise a new one is pushed from the image, text and font attributes. Either way the
// whole element is then applied to it.
void load_scrollmenu_items(eng::Node* node, const pugi::xml_node& element, int depth)
{
    ENG_ASSERT_MSG(isScrollMenu(node), "scrollmenu");
    ScrollMenuAdapter* adapter = scrollMenuAdapter().get();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        auto read = [&child](const char* attribute)
        { return macros::parse(child.attribute(attribute).as_string()); };
        const std::string name = read("name");
        IntrusivePtr<eng::Node> item(name.empty() ? nullptr : adapter->getItemByName(node, name));
        if (!item)
            item = adapter->push(node, read("imageN"), read("imageS"), read("imageD"), read("text"),
                                 read("font"));
        if (item) load(item.ptr(), child, depth + 1);
    }
    // Done once after the loop, when every item has been added and its properties are set.
    adapter->align(node);
}

// Follows the same steps as load_children and differs only in how a new node is attached.
void load_nonscissor_children(eng::Node* node, const pugi::xml_node& element, int depth)
{
    ENG_ASSERT_MSG(isScrollMenu(node), "scrollmenu");
    ScrollMenuAdapter* adapter = scrollMenuAdapter().get();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element || std::string(child.name()) != "node") continue;
        IntrusivePtr<eng::Node> built = getorbuild_node(node, child, depth + 1);
        ENG_ASSERT_MSG(built, "child");
        load(built.ptr(), child, depth + 1);
        // A node found inside the menu already has its place; only new ones go to the unclipped layer.
        if (!built->getParent()) adapter->addChildNotScissor(node, built.ptr());
    }
}

IntrusivePtr<eng::Action> load_action(const pugi::xml_node& element)
{
    return load_action(std::string(element.attribute("value").as_string()));
}

// The document may go away on return, since the element overload first copies the action text into
// a string.
IntrusivePtr<eng::Action> load_action_from_file(const std::string& path)
{
    pugi::xml_document doc;
    if (!openDocument(path, doc)) return nullptr;
    eng::ContentScope scope(path);
    return load_action(doc.document_element());
}

// All parameters are set before the child elements are passed on, so the event can rely on them
// there. Macros in the values are expanded now, so changing a macro later does not alter this
// event.
IntrusivePtr<EventBase> load_event(const pugi::xml_node& element)
{
    IntrusivePtr<EventBase> event = Factory::shared()->build<EventBase>(element.name());
    ENG_ASSERT_MSG(event, "event");
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        event->setParam(attribute.name(), macros::parse(attribute.value()));
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) event->loadXmlEntity(child.name(), child);
    return event;
}

void load_paramcollection(ParamCollection& collection, const std::string& path)
{
    pugi::xml_document doc;
    if (!openDocument(path, doc)) return;
    eng::ContentScope scope(path);
    load_paramcollection(collection, doc.document_element());
}

// An element speed with the text 5 gives speed = 5; one with name hp and value 10 gives hp = 10.
// An empty attribute counts as a missing one, so an empty value is replaced by the text.
void load_paramcollection(ParamCollection& collection, const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        std::string key = child.attribute("name").as_string();
        if (key.empty()) key = child.name();
        std::string value = child.attribute("value").as_string();
        if (value.empty()) value = child.text().as_string();
        collection.set(key, value, true);
    }
}

// Each call needs one matching unbookDirectory, which releases the node retained here. An
// extension without a node is booked all the same.
void bookDirectory(NodeExt* directory)
{
    if (!directory) return;
    eng::Node* node = directory->as_node_pointer();
    if (node) node->retain();
    directoryStack().push_back({directory, node});
    directoryList().push_back(directory);
}

// Searches from the top. With A, B, A booked, unbooking A removes index 2 and leaves index 0. An
// extension that is not booked changes nothing.
void unbookDirectory(NodeExt* directory)
{
    auto& stack = directoryStack();
    for (size_t i = stack.size(); i-- > 0;)
    {
        if (stack[i].ext != directory) continue;
        eng::Node* node = stack[i].node;
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
        directoryList().erase(directoryList().begin() + static_cast<std::ptrdiff_t>(i));
        // Comes last because the release may destroy the node and its extension; by then this
        // booking is gone from both lists.
        if (node) node->release();
        return;
    }
}

const std::vector<NodeExt*>& getDirectories()
{
    return directoryList();
}

// Going newest first lets the innermost layout answer before the layouts around it.
MenuCallback resolveCallback(const std::string& description)
{
    // A copy: an answer may itself load a layout and so change the stack.
    const std::vector<NodeExt*> directories = directoryList();
    for (size_t i = directories.size(); i-- > 0;)
    {
        MenuCallback callback = directories[i]->get_callback_by_description(description);
        if (callback) return callback;
    }
    return MenuCallback();
}

} // namespace xmlLoader

// For "/hud/../menu" the first segment is empty, so the walk goes to the scene, its child hud,
// back to the scene, and then to menu. A null root works only with a leading slash.
eng::Node* getNodeByPath(eng::Node* root, const std::string& path)
{
    const std::vector<std::string> segments = split(path, '/');
    eng::Node* node = root;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const std::string& segment = segments[i];
        // The size check keeps an empty path from counting as absolute; it returns the root
        // itself.
        if (i == 0 && segment.empty() && segments.size() > 1)
        {
            eng::Node* scene = root ? root->getScene() : nullptr;
            node = scene ? scene : eng::Director::getInstance()->getRunningScene();
        }
        else if (!node)
            return nullptr;
        else if (segment == "..")
            node = node->getParent();
        else if (segment == "." || segment.empty())
            continue;
        else
            node = node->getChildByName(segment);
        if (!node) return nullptr;
    }
    return node;
}

// Goes down one level for each tag. An empty list returns the root.
eng::Node* getNodeByTagsPath(eng::Node* root, const std::vector<int>& tags)
{
    eng::Node* node = root;
    for (int tag : tags)
    {
        if (!node) return nullptr;
        node = node->getChildByTag(tag);
    }
    return node;
}

// An icon in hud in main gives "main/hud/icon/", and null gives an empty string.
std::string getNodeFullPath(const eng::Node* node)
{
    std::string path;
    for (const eng::Node* n = node; n; n = n->getParent())
        path = n->getName() + "/" + path;
    return path;
}

// strechScale takes the current scales by reference, and its result tells whether to set them. A
// Text is given the stretch even when no scale was set.
void strechNode(eng::Node* node, const Strech& strech)
{
    if (!node) return;
    float scaleX = node->getScaleX();
    float scaleY = node->getScaleY();
    if (strechScale(strech, node->getContentSize(), scaleX, scaleY)) node->setScale(scaleX, scaleY);
    if (auto* text = dynamic_cast<Text*>(node)) text->setStretch(strech);
}
