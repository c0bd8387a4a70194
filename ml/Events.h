#pragma once
// Declarative events: small objects built from a layout's "events" element (element name = factory key,
// attributes = parameters) and executed in order against a node extension, the context.

#include "ml/IntrusivePtr.h"

#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}
namespace eng
{
class Node;
}
class NodeExt;

class EventBase : public eng::Ref
{
public:
    ~EventBase() override;
    virtual void execute(NodeExt* context) = 0;
    // "target" and "targettags" are common to all events; anything else unknown is a content error.
    virtual void setParam(const std::string& name, const std::string& value);
    virtual std::string getParam(const std::string& name) = 0;
    virtual void loadXmlEntity(const std::string& name, const pugi::xml_node& element);
    // Tags first, then the path, else the context's own node.
    virtual eng::Node* getTarget(NodeExt* context);
    virtual const std::vector<int>& getTagsToTarget() const;
    virtual void setTagsToTarget(const std::vector<int>& tags);
    virtual const std::string& getPathToTarget() const;
    virtual void setPathToTarget(const std::string& path);

protected:
    EventBase() = default;

    std::vector<int> _targetTags;
    std::string _targetPath;
};

// Events run in list order with one context. The list is walked over a copy, so an event may change the list
// it belongs to (or drop the last reference to its owner) without breaking the walk.
class EventsList : public std::vector<IntrusivePtr<EventBase>>
{
public:
    void execute(NodeExt* context) const;
};

// Runs or stops an action prototype of the context on the target.
class EventAction : public EventBase
{
public:
    static IntrusivePtr<EventAction> create();
    bool init() { return true; }
    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _actionName;
    std::string _state = "run";
};

class EventRunAction : public EventAction
{
public:
    static IntrusivePtr<EventRunAction> create();
    EventRunAction() { _state = "run"; }
};

class EventStopAction : public EventAction
{
public:
    static IntrusivePtr<EventStopAction> create();
    EventStopAction() { _state = "stop"; }
};

class EventStopAllAction : public EventBase
{
public:
    static IntrusivePtr<EventStopAllAction> create();
    bool init() { return true; }
    void execute(NodeExt* context) override;
    std::string getParam(const std::string& name) override;
};

class EventRunEvent : public EventBase
{
public:
    static IntrusivePtr<EventRunEvent> create();
    bool init() { return true; }
    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    std::string _eventName;
};

class EventSetProperty : public EventBase
{
public:
    static IntrusivePtr<EventSetProperty> create();
    bool init() { return true; }
    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

protected:
    int _property = 0;
    std::string _propertyName;
    std::string _value;
};

// Plays an effect through the audio engine, optionally after a delay and, when looped, for a duration.
// While a play or a stop is scheduled the event holds one extra reference on itself, so it outlives the
// node that owns its list until the scheduled call has run.
class EventPlaySound : public EventBase
{
public:
    static IntrusivePtr<EventPlaySound> create();
    bool init() { return true; }
    ~EventPlaySound() override;
    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;

    int getEffectId() const { return _effectID; }

protected:
    void play(float dt);
    void stop(float dt);
    std::string playKey() const;
    std::string stopKey() const;

    std::string _sound;
    int _effectID = -1;
    bool _looped = false;
    float _predelay = 0.f;
    float _duration = 0.f;
    float _panoram = 0.f;
};

// Adds a node (an inline prototype, or a fresh one from a layout file each time) to the target.
class EventCreateNode : public EventBase
{
public:
    static IntrusivePtr<EventCreateNode> create();
    bool init() { return true; }
    ~EventCreateNode() override;
    void execute(NodeExt* context) override;
    void setParam(const std::string& name, const std::string& value) override;
    std::string getParam(const std::string& name) override;
    void loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;

protected:
    struct PositionInfo
    {
        float offsetX = 0.f;
        float offsetY = 0.f;
        int method = 0;
    };
    PositionInfo _positionInfo;
    IntrusivePtr<eng::Node> _nodePrototype;
    std::string _filePath;
    int _additionalZOrder = 0;
};
