/*
 * Carries out actions that a layout describes as data: starting and stopping animations, raising
 * other events, setting properties, playing sounds and adding nodes. An event is first filled by
 * setParam() and loadXmlEntity(), where a class handles its own names and passes other parameters
 * down to EventBase. execute() then finds its node through getTarget(), starting from the context,
 * and acts on it; the sound event needs no target. Events keep their parameters between runs, so
 * one object can be executed many times. The sound event also carries state from one run to the
 * next: its effect id and its scheduled calls.
 */
#include "ml/Events.h"

#include "ml/Audio/AudioEngine.h"
#include "ml/NodeExt.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

#include <pugixml.hpp>

namespace
{

// Shared by the create() methods. An event whose init() fails is dropped, and the caller gets a
// null pointer.
template <class T> IntrusivePtr<T> createEvent()
{
    auto event = make_intrusive<T>();
    if (!event->init()) event.reset(nullptr);
    return event;
}

// Writes the form that setParam() splits again: tags 3 and 7 give "3,7".
std::string joinTags(const std::vector<int>& tags)
{
    std::string text;
    for (size_t i = 0; i < tags.size(); ++i)
        text += (i ? "," : "") + toStr(tags[i]);
    return text;
}

// Used for log lines, so a missing context or node gives an empty name instead of failing.
std::string contextName(NodeExt* context)
{
    eng::Node* node = context ? context->as_node_pointer() : nullptr;
    return node ? node->getName() : std::string();
}

eng::Scheduler* scheduler()
{
    return eng::Director::getInstance()->getScheduler();
}

} // namespace

// EventBase

EventBase::~EventBase() = default;

// End of the chain of setParam() overrides: a name that gets here and is not common to all events
// is reported. A new tag list replaces the earlier one.
void EventBase::setParam(const std::string& name, const std::string& value)
{
    if (name == "target")
        setPathToTarget(value);
    else if (name == "targettags")
    {
        std::vector<int> tags;
        for (const std::string& tag : split(value, ','))
            tags.push_back(strToInt(tag));
        setTagsToTarget(tags);
    }
    else
        eng::messageBox("unknown param :" + name, "EventBase");
}

// Pure virtual in the class but still given a body, which the overrides call for the common names.
// An unknown name gives an empty string here, while setParam() reports it.
std::string EventBase::getParam(const std::string& name)
{
    if (name == "target") return _targetPath;
    if (name == "targettags") return joinTags(_targetTags);
    return std::string();
}

// Child elements are ignored by default; EventCreateNode overrides this to read its node or file.
void EventBase::loadXmlEntity(const std::string& name, const pugi::xml_node& element) {}

// Tags hide a path that is also set. The result can be null, so callers check it before use.
eng::Node* EventBase::getTarget(NodeExt* context)
{
    eng::Node* node = context ? context->as_node_pointer() : nullptr;
    if (!_targetTags.empty()) return getNodeByTagsPath(node, _targetTags);
    if (!_targetPath.empty()) return getNodeByPath(node, _targetPath);
    return node;
}

const std::vector<int>& EventBase::getTagsToTarget() const
{
    return _targetTags;
}

void EventBase::setTagsToTarget(const std::vector<int>& tags)
{
    _targetTags = tags;
}

const std::string& EventBase::getPathToTarget() const
{
    return _targetPath;
}

void EventBase::setPathToTarget(const std::string& path)
{
    _targetPath = path;
}

// EventsList

void EventsList::execute(NodeExt* context) const
{
    // The copied pointers hold references too, so an event taken out of the list during the walk
    // stays alive and still runs in this pass.
    const std::vector<IntrusivePtr<EventBase>> events = *this;
    for (const auto& event : events)
        if (event) event->execute(context);
}

// EventAction

IntrusivePtr<EventAction> EventAction::create()
{
    return createEvent<EventAction>();
}
IntrusivePtr<EventRunAction> EventRunAction::create()
{
    return createEvent<EventRunAction>();
}
IntrusivePtr<EventStopAction> EventStopAction::create()
{
    return createEvent<EventStopAction>();
}

void EventAction::execute(NodeExt* context)
{
    ENG_ASSERT_MSG(context, "context");
    eng::Action* action = context->getAction(_actionName);
    eng::Node* target = getTarget(context);
    // Both are reported when both are missing: one look at the log shows everything wrong with the entry.
    if (!target)
        eng::log("EventAction::execute: cannot find target. context: [%s], path: [%s]",
                 contextName(context).c_str(), _targetPath.c_str());
    if (!action)
        eng::log("EventAction::execute: cannot find action. context: [%s], action name: [%s]",
                 contextName(context).c_str(), _actionName.c_str());
    if (!target || !action) return;
    if (_state == "run")
    {
        // The context's action is only a prototype: each run starts a clone, so the same action
        // can run on several nodes at once. The clone is given the prototype's tag because the
        // stop branch knows the running action by that tag alone.
        eng::Action* copy = action->clone();
        copy->setTag(action->getTag());
        target->runAction(copy);
    }
    else
        target->stopActionByTag(action->getTag());
}

void EventAction::setParam(const std::string& name, const std::string& value)
{
    if (name == "action")
        _actionName = value;
    else if (name == "state")
    {
        // execute() compares with "run" only, and the other accepted state takes the stop branch.
        _state = value;
        ENG_ASSERT_MSG(_state == "run" || _state == "stop", "_state == \"run\" || _state == \"stop\"");
    }
    else
        EventBase::setParam(name, value);
}

std::string EventAction::getParam(const std::string& name)
{
    if (name == "action") return _actionName;
    if (name == "state") return _state;
    return EventBase::getParam(name);
}

// EventStopAllAction

IntrusivePtr<EventStopAllAction> EventStopAllAction::create()
{
    return createEvent<EventStopAllAction>();
}

void EventStopAllAction::execute(NodeExt* context)
{
    eng::Node* target = getTarget(context);
    // A missing target is an assertion here, while EventAction logs it and goes on.
    ENG_ASSERT_MSG(target, "target");
    target->stopAllActions();
}

// Only forwards, but is required because the base declares the method pure virtual.
std::string EventStopAllAction::getParam(const std::string& name)
{
    return EventBase::getParam(name);
}

// EventRunEvent

IntrusivePtr<EventRunEvent> EventRunEvent::create()
{
    return createEvent<EventRunEvent>();
}

void EventRunEvent::execute(NodeExt* context)
{
    // dynamic_cast gives null both for a null target and for a node that is no NodeExt, so either
    // case is skipped without a message.
    if (auto* ext = dynamic_cast<NodeExt*>(getTarget(context))) ext->runEvent(_eventName);
}

void EventRunEvent::setParam(const std::string& name, const std::string& value)
{
    if (name == "event")
        _eventName = value;
    else
        EventBase::setParam(name, value);
}

std::string EventRunEvent::getParam(const std::string& name)
{
    return name == "event" ? _eventName : EventBase::getParam(name);
}

// EventSetProperty

IntrusivePtr<EventSetProperty> EventSetProperty::create()
{
    return createEvent<EventSetProperty>();
}

void EventSetProperty::execute(NodeExt* context)
{
    eng::Node* target = getTarget(context);
    if (!target)
    {
        eng::log("EventSetProperty::execute: cannot find target. context: [%s], path: [%s]",
                 contextName(context).c_str(), _targetPath.c_str());
        return;
    }
    // The loader tries first, with the property's number and the text as given. If it declines, a
    // target that is a NodeExt gets the property by name, with macros in the value expanded.
    if (!xmlLoader::setProperty(target, _property, _value))
        if (auto* ext = dynamic_cast<NodeExt*>(target))
            ext->setProperty(_propertyName, macros::parse(_value));
}

void EventSetProperty::setParam(const std::string& name, const std::string& value)
{
    if (name == "property")
    {
        // Both forms are kept: the number for the loader, the name for the NodeExt fallback and
        // for getParam().
        _propertyName = value;
        _property = xmlLoader::strToPropertyType(value);
    }
    else if (name == "value")
        _value = value;
    else
        EventBase::setParam(name, value);
}

std::string EventSetProperty::getParam(const std::string& name)
{
    if (name == "property") return _propertyName;
    if (name == "value") return _value;
    return EventBase::getParam(name);
}

// EventPlaySound

IntrusivePtr<EventPlaySound> EventPlaySound::create()
{
    return createEvent<EventPlaySound>();
}

// The scheduled lambdas capture a bare this, so a call left behind would run on a destroyed
// object.
EventPlaySound::~EventPlaySound()
{
    // Normally nothing is left: a scheduled call holds a reference. This covers a scheduler reset.
    scheduler()->unschedule(playKey(), this);
    scheduler()->unschedule(stopKey(), this);
}

// The object id tells instances apart, and the separate play and stop keys let a pending play be
// checked without regard to a pending stop.
std::string EventPlaySound::playKey() const
{
    return "EventPlaySound::play" + toStr(getObjectId());
}

std::string EventPlaySound::stopKey() const
{
    return "EventPlaySound::stop" + toStr(getObjectId());
}

// Without a delay the sound starts inside this call. With one, further calls during the wait are
// ignored, so a single play is pending at a time. A looped sound needs a positive duration because
// only the scheduled stop() ends it.
void EventPlaySound::execute(NodeExt* context)
{
    ENG_ASSERT_MSG(_looped ? _duration > 0 : true, "_looped ? _duration > 0 : true");
    if (_predelay == 0.f)
    {
        // play() ends with release(), so the direct call needs a reference of its own just like
        // the scheduled one.
        retain();
        play(0.f);
    }
    else if (!scheduler()->isScheduled(playKey(), this))
    {
        // One reference per pending call: released by play().
        retain();
        scheduler()->schedule([this](float dt) { play(dt); }, this, 0.f, 0, _predelay, false, playKey());
    }
}

// Gives back the reference taken by execute() and, for a loop, takes another for the pending
// stop(). For a looped event held only by its list, the count goes 1, 2 in execute(), 3 here, 2 at
// the end and 1 after stop().
void EventPlaySound::play(float dt)
{
    if (_looped && _effectID != -1 && scheduler()->isScheduled(stopKey(), this))
    {
        // Started again while the previous loop still runs: that loop ends now, or it would never be stopped.
        AudioEngine::shared()->stopEffect(_effectID);
        // No retain() in this branch: the reference taken for the previous loop's stop is still
        // held and serves the new loop.
        _effectID = -1;
    }
    else if (_looped)
        retain(); // held until stop()

    _effectID = AudioEngine::shared()->playEffect(_sound, _looped, 1.f, _panoram);
    if (_looped)
        scheduler()->schedule([this](float dt) { stop(dt); }, this, 0.f, 0, _duration, false, stopKey());
    // Keep this last: it may drop the final reference and destroy the event, after which no member
    // may be touched.
    release();
}

void EventPlaySound::stop(float dt)
{
    // The id is -1 when the sound file did not exist, and then there is nothing to stop.
    if (_effectID != -1) AudioEngine::shared()->stopEffect(_effectID);
    _effectID = -1;
    // Last for the same reason as in play().
    release();
}

void EventPlaySound::setParam(const std::string& name, const std::string& value)
{
    if (name == "sound")
        _sound = value;
    else if (name == "looped")
        _looped = strToBool(value);
    else if (name == "predelay")
        _predelay = strToFloat(value);
    else if (name == "duration")
        _duration = strToFloat(value);
    else if (name == "panoram")
    {
        _panoram = strToFloat(value);
        ENG_ASSERT_MSG(_panoram >= -1 && _panoram <= 1, "_panoram >= -1 && _panoram <= 1");
    }
    else
        EventBase::setParam(name, value);
}

std::string EventPlaySound::getParam(const std::string& name)
{
    if (name == "sound") return _sound;
    if (name == "looped") return toStr(_looped);
    if (name == "predelay") return toStr(_predelay);
    if (name == "duration") return toStr(_duration);
    if (name == "panoram") return toStr(_panoram);
    return EventBase::getParam(name);
}

// EventCreateNode

IntrusivePtr<EventCreateNode> EventCreateNode::create()
{
    return createEvent<EventCreateNode>();
}

EventCreateNode::~EventCreateNode() = default;

void EventCreateNode::execute(NodeExt* context)
{
    // An inline prototype wins over a file. It is one single node, so while it still has a parent
    // another execute() adds nothing; a node loaded from the file is new each time. The local
    // pointer keeps such a node alive until the target takes it.
    IntrusivePtr<eng::Node> node = _nodePrototype;
    if (!node && !_filePath.empty()) node = xmlLoader::load_node(_filePath);
    eng::Node* target = getTarget(context);
    if (!target || !node || node->getParent()) return;

    target->addChild(node.ptr());
    if (_positionInfo.method == 0)
    {
        eng::Node* contextNode = context ? context->as_node_pointer() : nullptr;
        const eng::Vec2 base = contextNode ? contextNode->getPosition() : eng::Vec2::ZERO;
        // With the context at (100, 50), the node's own position (0, 10) and an offset of (5, -5),
        // the node lands at (105, 55). The z-order is computed from this final position, so it
        // must be set afterwards: an additional order of 200 gives 200 - 55 = 145.
        node->setPosition(base + node->getPosition() +
                          eng::Vec2(_positionInfo.offsetX, _positionInfo.offsetY));
    }
    // Lower nodes are drawn in front.
    node->setLocalZOrder(floatToInt(static_cast<float>(_additionalZOrder) - node->getPositionY()));
}

void EventCreateNode::setParam(const std::string& name, const std::string& value)
{
    if (name == "additionalzorder")
        _additionalZOrder = strToInt(value);
    else if (name == "posinfo_offset")
    {
        const eng::Vec2 offset = strToPoint(value);
        _positionInfo.offsetX = offset.x;
        _positionInfo.offsetY = offset.y;
    }
    else if (name == "posinfo_method")
        _positionInfo.method = 0; // the only method
    else
        EventBase::setParam(name, value);
}

// The prototype and the file path cannot be read back here, since they come in through
// loadXmlEntity().
std::string EventCreateNode::getParam(const std::string& name)
{
    if (name == "additionalzorder") return toStr(_additionalZOrder);
    if (name == "posinfo_offset") return pointToStr(eng::Vec2(_positionInfo.offsetX, _positionInfo.offsetY));
    if (name == "posinfo_method") return toStr(_positionInfo.method);
    return EventBase::getParam(name);
}

// An inline node is built now, once, while a path is only remembered and its file loaded on each
// execute(). A missing "file" attribute leaves the path empty, which execute() takes as no file.
void EventCreateNode::loadXmlEntity(const std::string& name, const pugi::xml_node& element)
{
    if (name == "node")
        _nodePrototype = xmlLoader::load_node(element);
    else if (name == "path")
        _filePath = element.attribute("file").as_string();
}
