#include "ml/NodeExt.h"

#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

namespace
{

// Prototype tags live in their own range, away from the small fixed tags that code gives its own actions
// (291, 18, 1, ...), so stopping a layout action by tag never stops a code action and vice versa.
constexpr int kPrototypeTagBase = 1 << 30;

int prototypeTag(const eng::Action* action)
{
    return kPrototypeTagBase | (action->getObjectId() & (kPrototypeTagBase - 1));
}

} // namespace

NodeExt::NodeExt() = default;

NodeExt::~NodeExt() = default;

eng::Node* NodeExt::as_node_pointer()
{
    return dynamic_cast<eng::Node*>(this);
}

MenuCallback NodeExt::get_callback_by_description(const std::string& description)
{
    return MenuCallback();
}

bool NodeExt::init()
{
    return true;
}

void NodeExt::load(const std::string& directory, const std::string& file)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    load(path + file);
}

void NodeExt::load(const std::string& path)
{
    if (path.empty()) return;
    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    eng::readXmlFile(doc, path, nullptr, quietMissing);
    eng::ContentScope scope(path);
    load(doc.document_element());
}

void NodeExt::load(const pugi::xml_node& element)
{
    eng::Node* node = as_node_pointer();
    // The node may be held only by the caller's raw pointer; keep it alive through its own callbacks.
    IntrusivePtr<eng::Node> keep(node);
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(node, element);
    }
    onLoaded();
}

void NodeExt::onLoaded()
{
    eng::Node* node = as_node_pointer();
    if (!node) return;
    // A copy: a child's onLoaded may add or remove siblings.
    const std::vector<eng::Node*> children = node->getChildren();
    for (eng::Node* child : children)
        if (auto* ext = dynamic_cast<NodeExt*>(child)) ext->onLoaded();
}

bool NodeExt::setProperty(int id, const std::string& value)
{
    return false;
}

bool NodeExt::setProperty(const std::string& name, const std::string& value)
{
    return false;
}

bool NodeExt::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name == "paramcollection")
    {
        xmlLoader::load_paramcollection(_params, element);
        return true;
    }
    return false;
}

bool NodeExt::runEvent(std::string_view name)
{
    auto it = _events.find(name);
    if (it == _events.end()) return false;
    // The list runs over a copy and the node is kept alive, so an event may remove this node or change its
    // lists while the rest of the list still runs.
    IntrusivePtr<eng::Node> keep(as_node_pointer());
    it->second.execute(this);
    return true;
}

eng::Action* NodeExt::getAction(const std::string& name) const
{
    auto it = _actions.find(name);
    return it == _actions.end() ? nullptr : it->second.ptr();
}

eng::Node* NodeExt::getChildByPath(const std::string& path)
{
    eng::Node* node = as_node_pointer();
    return node ? getNodeByPath(node, path) : nullptr;
}

eng::Node* NodeExt::getChildByPath(const std::vector<int>& tags)
{
    eng::Node* node = as_node_pointer();
    return node ? getNodeByTagsPath(node, tags) : nullptr;
}

void NodeExt::addAction(const std::string& name, eng::Action* action)
{
    ENG_ASSERT_MSG(action, "action");
    // "stop" finds the running copy by the prototype's tag, so every prototype needs a tag of its own.
    action->setTag(prototypeTag(action));
    _actions[name] = action;
}

void NodeExt::loadActions(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element) continue;
        const std::string name = child.attribute("name").as_string();
        IntrusivePtr<eng::Action> action = xmlLoader::load_action(child);
        if (!action)
            eng::log("NodeExt: cannot build action [%s] from [%s]", name.c_str(),
                     child.attribute("value").as_string());
        ENG_ASSERT_MSG(action, "action");
        addAction(name, action.ptr());
    }
}

void NodeExt::loadEvents(const pugi::xml_node& element)
{
    for (pugi::xml_node block = element.first_child(); block; block = block.next_sibling())
    {
        if (block.type() != pugi::node_element) continue;
        EventsList& list = _events[macros::parse(block.attribute("name").as_string())];
        for (pugi::xml_node event = block.first_child(); event; event = event.next_sibling())
            if (event.type() == pugi::node_element) list.push_back(xmlLoader::load_event(event));
    }
}

EventsList* NodeExt::getEventsList(const std::string& name)
{
    auto it = _events.find(name);
    return it == _events.end() ? nullptr : &it->second;
}

IntrusivePtr<NodeExt_> NodeExt_::create()
{
    auto node = make_intrusive<NodeExt_>();
    if (!node->init()) node.reset(nullptr);
    return node;
}

bool NodeExt_::init()
{
    return eng::Node::init() && NodeExt::init();
}
