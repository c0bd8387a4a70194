/*
 * Keeps the registered listeners and delivers touch, keyboard, mouse and custom events to them.
 * Registration stores a node or a fixed priority and stamps the listener with a fresh number;
 * dispatchEvent() then routes by event type to a method that collects retained picks in delivery
 * order and tests each again just before calling it. Handlers may therefore add, remove or pause
 * listeners in the middle of a dispatch. One-by-one touch listeners also hold claims that tie the
 * later phases of a touch to the listener that accepted its start. Disabling the dispatcher
 * silences input events but not custom ones.
 */
#include "engine/EventDispatcher.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Touch.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace eng
{

// --- listeners ---

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    return autoreleased(new EventListenerTouchOneByOne());
}

EventListenerTouchOneByOne::~EventListenerTouchOneByOne()
{
    unclaimAll();
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const
{
    // Only the callbacks and settings are copied. Registration, node and claimed touches stay with
    // the original, so the copy can be registered separately.
    auto* copy = create();
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->_swallowTouches = _swallowTouches;
    copy->setEnabled(isEnabled());
    return copy;
}

bool EventListenerTouchOneByOne::hasClaimed(const Touch* touch) const
{
    return std::find(_claimedTouches.begin(), _claimedTouches.end(), touch) != _claimedTouches.end();
}

void EventListenerTouchOneByOne::claim(Touch* touch)
{
    // One list entry stands for one reference, so claiming the same touch twice must not retain it
    // twice.
    if (hasClaimed(touch)) return;
    touch->retain();
    _claimedTouches.push_back(touch);
}

void EventListenerTouchOneByOne::unclaim(const Touch* touch)
{
    auto it = std::find(_claimedTouches.begin(), _claimedTouches.end(), touch);
    if (it == _claimedTouches.end()) return;
    Touch* t = *it;
    // Erase before releasing, so the list never holds a pointer to a touch that the release may
    // have destroyed.
    _claimedTouches.erase(it);
    t->release();
}

void EventListenerTouchOneByOne::unclaimAll()
{
    // The list is emptied before any release, so code reached from a touch's destruction finds no
    // stale claims.
    std::vector<Touch*> touches;
    touches.swap(_claimedTouches);
    for (Touch* t : touches)
        t->release();
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    return autoreleased(new EventListenerTouchAllAtOnce());
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() const
{
    auto* copy = create();
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    copy->setEnabled(isEnabled());
    return copy;
}

EventListenerKeyboard* EventListenerKeyboard::create()
{
    return autoreleased(new EventListenerKeyboard());
}

EventListenerKeyboard* EventListenerKeyboard::clone() const
{
    auto* copy = create();
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    copy->setEnabled(isEnabled());
    return copy;
}

EventListenerMouse* EventListenerMouse::create()
{
    return autoreleased(new EventListenerMouse());
}

EventListenerMouse* EventListenerMouse::clone() const
{
    auto* copy = create();
    copy->onMouseDown = onMouseDown;
    copy->onMouseUp = onMouseUp;
    copy->onMouseMove = onMouseMove;
    copy->onMouseScroll = onMouseScroll;
    copy->setEnabled(isEnabled());
    return copy;
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback)
{
    return autoreleased(new EventListenerCustom(eventName, std::move(callback)));
}

EventListenerCustom* EventListenerCustom::clone() const
{
    auto* copy = create(_eventName, _callback);
    copy->setEnabled(isEnabled());
    return copy;
}

// --- dispatcher ---

namespace
{

// One listener picked for one dispatch, with the registration it was picked under: a listener removed (and
// perhaps registered again) during the dispatch no longer matches and is skipped.
struct Pick
{
    EventListener* listener;
    unsigned long long registration;
};

} // namespace

struct EventDispatcher::Impl
{
    // Holds one reference per entry, taken in add() and given back in remove().
    std::vector<EventListener*> listeners; // registration order
    // Index of the scene-graph listeners by node, without references of its own. A node's entry is
    // erased with its last listener, so the mere presence of a key means the node has listeners.
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode;
    // Goes up with each registration and is not reset on removal. A listener picked as number 7,
    // then removed and added again as number 12, fails the comparison in alive() and waits for the
    // next event.
    unsigned long long nextRegistration = 0;

    // The caller must have set _node and _fixedPriority already, because the node decides whether
    // the listener enters the index.
    void add(EventListener* listener)
    {
        listener->retain();
        listener->_registered = true;
        listener->_registration = ++nextRegistration;
        listeners.push_back(listener);
        if (listener->_node) byNode[listener->_node].push_back(listener);
    }

    void remove(EventListener* listener)
    {
        auto it = std::find(listeners.begin(), listeners.end(), listener);
        if (it == listeners.end()) return;
        listeners.erase(it);
        // The index entry has to go while _node is still known; the field is cleared just below.
        if (listener->_node)
        {
            auto n = byNode.find(listener->_node);
            if (n != byNode.end())
            {
                auto& v = n->second;
                v.erase(std::remove(v.begin(), v.end(), listener), v.end());
                if (v.empty()) byNode.erase(n);
            }
        }
        listener->_registered = false;
        listener->_node = nullptr;
        listener->_paused = false;
        if (listener->_type == EventListener::Type::TOUCH_ONE_BY_ONE)
            static_cast<EventListenerTouchOneByOne*>(listener)->unclaimAll();
        // Released last, since this may be the final reference and the listener's fields are used
        // up to here.
        listener->release();
    }

    template <class Pred> void removeIf(Pred pred)
    {
        // Matches are gathered first because remove() erases from the list this loop walks.
        std::vector<EventListener*> doomed;
        for (EventListener* l : listeners)
            if (pred(l)) doomed.push_back(l);
        for (EventListener* l : doomed)
            remove(l);
    }

    static bool alive(const Pick& pick)
    {
        const EventListener* l = pick.listener;
        // Registration first: a removed listener may have lost its node already.
        if (!l->_registered || l->_registration != pick.registration) return false;
        // Enabled belongs to the listener itself, while paused is set and cleared through its
        // node; either one blocks delivery.
        if (!l->_enabled || l->_paused) return false;
        return l->_node == nullptr || l->_node->isRunning();
    }

    // Position of every node that has listeners in the running scene's drawing order (later = drawn on top).
    void drawingOrder(const Node* node, std::unordered_map<const Node*, size_t>& order, size_t& counter) const
    {
        // The node's own children, not an override that presents another node's children.
        const std::vector<Node*>& children = node->Node::getChildren();
        // Walks children with negative local z, then the node, then the others, relying on the
        // child list being sorted by local z. A node with children at z -1 and 0 gives the first
        // child 0, itself 1 and the second child 2.
        size_t i = 0;
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            drawingOrder(children[i], order, counter);
        // Nodes without listeners still advance the counter but are not stored, which keeps the
        // map small.
        if (byNode.count(node)) order[node] = counter;
        ++counter;
        for (; i < children.size(); ++i)
            drawingOrder(children[i], order, counter);
    }

    // The listeners that hear an event of `type` (and `name` for custom events), in delivery order, retained.
    std::vector<Pick> collect(EventListener::Type type, const std::string* name) const
    {
        // Delivery runs through negative fixed priorities, then scene-graph listeners, then
        // positive fixed priorities. Zero cannot occur among fixed listeners because registration
        // and setPriority() assert against it.
        std::vector<EventListener*> below, graph, above;
        for (EventListener* l : listeners)
        {
            if (l->_type != type) continue;
            // The cast is valid because a name is passed only together with the custom type.
            if (name && static_cast<EventListenerCustom*>(l)->_eventName != *name) continue;
            if (!alive(Pick{l, l->_registration})) continue;
            if (l->_node)
                graph.push_back(l);
            else if (l->_fixedPriority < 0)
                below.push_back(l);
            else
                above.push_back(l);
        }
        auto byPriority = [](const EventListener* a, const EventListener* b)
        { return a->_fixedPriority < b->_fixedPriority; };
        // Lower numbers go first, so -5 precedes -1 and 1 precedes 3. The stable sort keeps equal
        // priorities in registration order.
        std::stable_sort(below.begin(), below.end(), byPriority);
        std::stable_sort(above.begin(), above.end(), byPriority);

        if (!graph.empty())
        {
            std::unordered_map<const Node*, size_t> order;
            size_t counter = 0;
            if (const Scene* scene = Director::getInstance()->getRunningScene())
                drawingOrder(scene, order, counter);
            // Drops listeners whose node was not reached from the running scene, or all
            // scene-graph ones if no scene is running. The sort below depends on this, as
            // order.at() throws for an absent node.
            graph.erase(std::remove_if(graph.begin(), graph.end(),
                                       [&](const EventListener* l) { return order.count(l->_node) == 0; }),
                        graph.end());
            std::stable_sort(graph.begin(), graph.end(),
                             [&](const EventListener* a, const EventListener* b)
                             {
                                 // Front to back: the higher global z hears the event first, and
                                 // with equal global z the node drawn later does. Two listeners on
                                 // one node compare equal and keep their registration order.
                                 float za = a->_node->getGlobalZOrder(), zb = b->_node->getGlobalZOrder();
                                 if (za != zb) return za > zb;
                                 return order.at(a->_node) > order.at(b->_node);
                             });
        }

        std::vector<Pick> picks;
        picks.reserve(below.size() + graph.size() + above.size());
        for (auto* group : {&below, &graph, &above})
            for (EventListener* l : *group)
            {
                // The reference keeps the listener's memory valid when a handler removes it during
                // the dispatch, so alive() can still read its fields. Each collect() must be
                // paired with releaseAll().
                l->retain();
                picks.push_back(Pick{l, l->_registration});
            }
        return picks;
    }

    static void releaseAll(std::vector<Pick>& picks)
    {
        for (Pick& p : picks)
            p.listener->release();
        picks.clear();
    }

    // Forgets ended touches in every claim list, so no listener keeps a touch that is over.
    void forgetTouches(const std::vector<Touch*>& touches)
    {
        // Needed besides the unclaim in dispatchTouch(), because a claiming listener may not hear
        // the end of a touch: it may be paused, the event may be stopped or swallowed earlier, or
        // the dispatcher may be disabled.
        for (EventListener* l : listeners)
            if (l->_type == EventListener::Type::TOUCH_ONE_BY_ONE)
                for (Touch* t : touches)
                    static_cast<EventListenerTouchOneByOne*>(l)->unclaim(t);
    }

    static void setTarget(Event* event, Node* node) { event->_currentTarget = node; }

    void dispatchTouch(EventTouch* event, bool deliver);
    void dispatchKeyboard(EventKeyboard* event);
    void dispatchMouse(EventMouse* event);
    void dispatchCustom(EventCustom* event);
};

// Delivers in two passes: each touch goes separately through the one-by-one listeners, then the
// touches nobody swallowed go as a group to the all-at-once listeners. With deliver false no
// handler runs, but ended and cancelled touches are still removed from the claim lists.
void EventDispatcher::Impl::dispatchTouch(EventTouch* event, bool deliver)
{
    using Code = EventTouch::EventCode;
    const Code code = event->getEventCode();
    // Hold the touches: a handler may end the program's interest in them (and so their last reference).
    std::vector<Touch*> touches = event->getTouches();
    for (Touch* t : touches)
        t->retain();

    if (deliver)
    {
        // Both sets are picked before any handler runs, so a listener added by a handler waits for the next
        // event.
        std::vector<Pick> single = collect(EventListener::Type::TOUCH_ONE_BY_ONE, nullptr);
        std::vector<Pick> all = collect(EventListener::Type::TOUCH_ALL_AT_ONCE, nullptr);
        std::vector<Touch*> remaining = touches;
        for (Touch* touch : touches)
        {
            if (event->isStopped()) break;
            for (const Pick& pick : single)
            {
                // An earlier handler in this same dispatch may have removed, disabled or paused
                // this listener.
                if (!alive(pick)) continue;
                auto* l = static_cast<EventListenerTouchOneByOne*>(pick.listener);
                setTarget(event, l->_node);
                bool claimed = false;
                if (code == Code::BEGAN)
                {
                    if (l->onTouchBegan && l->onTouchBegan(touch, event))
                    {
                        claimed = true;
                        // The handler may have removed its own listener. Claiming then would leave
                        // a claim behind after remove() had already cleared the list.
                        if (l->_registered && l->_registration == pick.registration) l->claim(touch);
                    }
                }
                else if (l->hasClaimed(touch))
                {
                    // Moves, ends and cancels reach only listeners that accepted the start of this
                    // touch.
                    claimed = true;
                    // The claim is dropped even if no callback is set for this phase. The touch
                    // survives through the reference taken above, and the local flag still lets
                    // the swallow test below apply.
                    if (code == Code::ENDED || code == Code::CANCELLED) l->unclaim(touch);
                    auto& callback = code == Code::MOVED   ? l->onTouchMoved
                                     : code == Code::ENDED ? l->onTouchEnded
                                                           : l->onTouchCancelled;
                    if (callback)
                    {
                        auto call = callback; // the handler may replace the listener's callbacks
                        call(touch, event);
                    }
                }
                if (claimed && l->_swallowTouches)
                {
                    // With touches 1 and 2 down, a listener that claims and swallows 1 hides it
                    // from the listeners after it, and the group pass gets only 2. A claim without
                    // swallowing lets the touch travel on and stay in the group.
                    remaining.erase(std::remove(remaining.begin(), remaining.end(), touch), remaining.end());
                    break;
                }
                if (event->isStopped()) break;
            }
        }
        releaseAll(single);

        // Stopping the event in the first pass cancels the group pass as well.
        if (!event->isStopped() && !remaining.empty())
        {
            if (!all.empty())
            {
                // The group pass needs its own event, because the original still lists the
                // swallowed touches. Stopping this one ends the pass without marking the original
                // as stopped.
                EventTouch rest(code, remaining);
                for (const Pick& pick : all)
                {
                    if (!alive(pick)) continue;
                    auto* l = static_cast<EventListenerTouchAllAtOnce*>(pick.listener);
                    setTarget(&rest, l->_node);
                    auto& callback = code == Code::BEGAN   ? l->onTouchesBegan
                                     : code == Code::MOVED ? l->onTouchesMoved
                                     : code == Code::ENDED ? l->onTouchesEnded
                                                           : l->onTouchesCancelled;
                    if (callback)
                    {
                        // Called through a copy for the same reason as in the first pass:
                        // assigning a new callback from inside the handler would destroy the
                        // function being run.
                        auto call = callback;
                        call(rest.getTouches(), &rest);
                    }
                    if (rest.isStopped()) break;
                }
            }
        }
        releaseAll(all);
        setTarget(event, nullptr);
    }

    // Comes after both passes, since hasClaimed() must still find the claims while the ended
    // touches are being delivered.
    if (code == Code::ENDED || code == Code::CANCELLED) forgetTouches(touches);
    for (Touch* t : touches)
        t->release();
}

void EventDispatcher::Impl::dispatchKeyboard(EventKeyboard* event)
{
    std::vector<Pick> picks = collect(EventListener::Type::KEYBOARD, nullptr);
    for (const Pick& pick : picks)
    {
        if (!alive(pick)) continue;
        auto* l = static_cast<EventListenerKeyboard*>(pick.listener);
        setTarget(event, l->_node);
        // A listener may set just one of the two callbacks; the empty one is skipped.
        auto& callback = event->isPressed() ? l->onKeyPressed : l->onKeyReleased;
        if (callback)
        {
            auto call = callback;
            call(event->getKeyCode(), event);
        }
    }
    setTarget(event, nullptr);
    releaseAll(picks);
}

void EventDispatcher::Impl::dispatchMouse(EventMouse* event)
{
    using MT = EventMouse::MouseEventType;
    std::vector<Pick> picks = collect(EventListener::Type::MOUSE, nullptr);
    for (const Pick& pick : picks)
    {
        if (!alive(pick)) continue;
        auto* l = static_cast<EventListenerMouse*>(pick.listener);
        setTarget(event, l->_node);
        MT type = event->getMouseEventType();
        // The last branch takes whatever is not a press, release or move, which leaves scrolling.
        auto& callback = type == MT::DOWN   ? l->onMouseDown
                         : type == MT::UP   ? l->onMouseUp
                         : type == MT::MOVE ? l->onMouseMove
                                            : l->onMouseScroll;
        if (callback)
        {
            auto call = callback;
            call(event);
        }
        if (event->isStopped()) break;
    }
    setTarget(event, nullptr);
    releaseAll(picks);
}

void EventDispatcher::Impl::dispatchCustom(EventCustom* event)
{
    std::vector<Pick> picks = collect(EventListener::Type::CUSTOM, &event->getEventName());
    for (const Pick& pick : picks)
    {
        if (!alive(pick)) continue;
        auto* l = static_cast<EventListenerCustom*>(pick.listener);
        setTarget(event, l->_node);
        // There is no test for an empty callback here, so it must be set at registration; calling
        // an empty std::function throws.
        auto call = l->_callback;
        call(event);
        if (event->isStopped()) break;
    }
    setTarget(event, nullptr);
    releaseAll(picks);
}

EventDispatcher::EventDispatcher() : _impl(std::make_unique<Impl>()) {}

EventDispatcher::~EventDispatcher()
{
    // Goes through remove() so that listeners still referenced elsewhere are marked unregistered
    // and lose their node and claims.
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    ENG_ASSERT(listener && node);
    ENG_ASSERT_MSG(!listener->_registered, "the listener is already registered");
    ENG_ASSERT_MSG(listener->checkAvailable(), "the listener lacks its required callback");
    // The node is stored as a plain pointer and is not retained, so its listeners must be removed
    // before it is destroyed.
    listener->_node = node;
    listener->_fixedPriority = 0;
    // A listener added to a node that is not running yet starts paused and hears nothing until
    // resumeEventListenersForTarget() reaches that node.
    listener->_paused = !node->isRunning() || node->isPaused();
    _impl->add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    ENG_ASSERT(listener);
    ENG_ASSERT_MSG(fixedPriority != 0, "fixed priority 0 is reserved for scene-graph listeners");
    ENG_ASSERT_MSG(!listener->_registered, "the listener is already registered");
    ENG_ASSERT_MSG(listener->checkAvailable(), "the listener lacks its required callback");
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_paused = false;
    _impl->add(listener);
}

EventListenerCustom*
EventDispatcher::addCustomEventListener(const std::string& eventName,
                                        const std::function<void(EventCustom*)>& callback)
{
    auto* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 puts the callback after negative priorities and scene-graph listeners. The
    // dispatcher's reference keeps the returned listener alive until it is removed.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (listener && listener->_registered) _impl->remove(listener);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type)
{
    _impl->removeIf([type](const EventListener* l) { return l->getType() == type; });
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName)
{
    _impl->removeIf(
        [&](const EventListener* l)
        {
            return l->getType() == EventListener::Type::CUSTOM &&
                   static_cast<const EventListenerCustom*>(l)->getEventName() == eventName;
        });
}

void EventDispatcher::removeAllEventListeners()
{
    _impl->removeIf([](const EventListener*) { return true; });
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority)
{
    // Scene-graph listeners are ordered by drawing, so a priority for them is ignored.
    if (!listener || !listener->_registered || listener->_node) return;
    ENG_ASSERT_MSG(fixedPriority != 0, "fixed priority 0 is reserved for scene-graph listeners");
    // Nothing needs sorting here because collect() sorts for each event; a dispatch already under
    // way keeps its order.
    listener->_fixedPriority = fixedPriority;
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) return;
    // Affects only listeners registered on the node at this moment; fixed-priority ones are not in
    // the index and go on hearing events.
    auto it = _impl->byNode.find(target);
    if (it != _impl->byNode.end())
        for (EventListener* l : it->second)
            l->_paused = true;
    if (recursive)
        for (Node* child : target->Node::getChildren())
            pauseEventListenersForTarget(child, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) return;
    // Pauses do not nest: one resume undoes any number of them. A resumed listener still hears
    // nothing while its node is not running, as alive() checks that too.
    auto it = _impl->byNode.find(target);
    if (it != _impl->byNode.end())
        for (EventListener* l : it->second)
            l->_paused = false;
    if (recursive)
        for (Node* child : target->Node::getChildren())
            resumeEventListenersForTarget(child, true);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) return;
    auto it = _impl->byNode.find(target);
    if (it != _impl->byNode.end())
    {
        // Iterates over a copy, because remove() shrinks the indexed list and erases the map entry
        // with the last listener, which would invalidate the iterator.
        std::vector<EventListener*> doomed = it->second;
        for (EventListener* l : doomed)
            _impl->remove(l);
    }
    if (recursive)
        for (Node* child : target->Node::getChildren())
            removeEventListenersForTarget(child, true);
}

void EventDispatcher::dispatchEvent(Event* event)
{
    if (!event) return;
    // The dispatcher may be reached again from a handler; keep it alive for the whole event.
    retain();
    switch (event->getType())
    {
    case Event::Type::TOUCH:
        // Called even when disabled, with the flag passed on, so that claims on finished touches
        // are still cleared.
        _impl->dispatchTouch(static_cast<EventTouch*>(event), _enabled);
        break;
    case Event::Type::KEYBOARD:
        if (_enabled) _impl->dispatchKeyboard(static_cast<EventKeyboard*>(event));
        break;
    case Event::Type::MOUSE:
        if (_enabled) _impl->dispatchMouse(static_cast<EventMouse*>(event));
        break;
    case Event::Type::CUSTOM:
        // Custom events ignore the enabled flag.
        _impl->dispatchCustom(static_cast<EventCustom*>(event));
        break;
    }
    release();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData)
{
    // The event lives on the stack and delivery is finished before this returns, so userData needs
    // to stay valid only for the length of the call.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

size_t EventDispatcher::getListenerCount() const
{
    // Paused and disabled listeners are counted too.
    return _impl->listeners.size();
}

size_t EventDispatcher::getListenerCount(EventListener::Type type) const
{
    return static_cast<size_t>(std::count_if(_impl->listeners.begin(), _impl->listeners.end(),
                                             [type](const EventListener* l)
                                             { return l->getType() == type; }));
}

bool EventDispatcher::hasListenersForTarget(const Node* target) const
{
    return _impl->byNode.count(target) != 0;
}

} // namespace eng
