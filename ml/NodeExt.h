#pragma once
// Node extension: a mix-in that gives a scene node named actions, named event lists and a parameter
// collection, all filled from its layout file, plus the lookup of menu callbacks by description.
// The concrete node kinds are NodeExt_ (plain node, below), SpriteExt (ml/SpriteExt.h), MenuExt
// (ml/MenuExt.h) and LayerExt (ml/LayerExt.h).

#include "engine/Node.h"
#include "ml/Events.h"
#include "ml/IntrusivePtr.h"
#include "ml/ParamCollection.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class Action;
}

// Menu item and slider callbacks take the sender.
using MenuCallback = std::function<void(eng::Ref* sender)>;

class NodeExt
{
public:
    NodeExt();

    // The scene node this extension is mixed into (null when it is not a node).
    virtual eng::Node* as_node_pointer();
    // An empty callback when the description is not known here.
    virtual MenuCallback get_callback_by_description(const std::string& description);
    virtual ~NodeExt();
    virtual bool init();
    virtual void load(const std::string& directory, const std::string& file);
    virtual void load(const std::string& path);
    virtual void load(const pugi::xml_node& element);
    virtual void onLoaded();
    virtual bool setProperty(int id, const std::string& value);
    virtual bool setProperty(const std::string& name, const std::string& value);
    virtual bool loadXmlEntity(const std::string& name, const pugi::xml_node& element);

    // False (and nothing happens) when there is no list of that name.
    bool runEvent(std::string_view name);
    eng::Action* getAction(const std::string& name) const;
    ParamCollection& getParamCollection() { return _params; }
    const ParamCollection& getParamCollection() const { return _params; }
    eng::Node* getChildByPath(const std::string& path);
    eng::Node* getChildByPath(const std::vector<int>& tags);
    template <class T> T* getChildByPath(const std::string& path)
    {
        return dynamic_cast<T*>(getChildByPath(path));
    }

    // Filled by the loader from the "actions" and "events" elements.
    void loadActions(const pugi::xml_node& element);
    void loadEvents(const pugi::xml_node& element);
    void addAction(const std::string& name, eng::Action* action);
    EventsList* getEventsList(const std::string& name);
    const std::map<std::string, EventsList, std::less<>>& getEvents() const { return _events; }
    const std::map<std::string, IntrusivePtr<eng::Action>>& getActions() const { return _actions; }

protected:
    // Looked up by any text (a name built in a buffer needs no string of its own).
    std::map<std::string, EventsList, std::less<>> _events;
    std::map<std::string, IntrusivePtr<eng::Action>> _actions;
    ParamCollection _params;
};

// Plain node with the extension ("nodeext"). SpriteExt, MenuExt and LayerExt have headers of their own.
class NodeExt_ : public eng::Node, public NodeExt
{
public:
    static IntrusivePtr<NodeExt_> create();
    NodeExt_() = default;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
};
