/*
 * Implements the scene tree: child ownership, draw order, enter and exit, cascading colour and
 * opacity, and transforms. A parent retains its children, and a child points back without a count.
 * Sorting and local matrices are lazy: changes set a dirty flag and a later read does the work,
 * while displayed colour and opacity are pushed down at once. Actions, callbacks and listeners
 * live in the director's managers with the node as target; onEnter(), onExit(), pause() and
 * resume() keep them in step, resuming them only when the node is both running and not paused.
 */
#include "engine/Node.h"

#include "engine/ActionManager.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/ShaderProgram.h"
#include "engine/Touch.h"

#include <algorithm>

namespace eng
{

namespace
{
// This number, drawn from one counter for all nodes, settles ties between children of equal z.
// Re-adding a child gives it a new one and so puts it last among its equals.
unsigned int nextOrderOfArrival()
{
    static unsigned int next = 0;
    return ++next;
}
Director* director()
{
    return Director::getInstance();
}
} // namespace

Node::Node() = default;

Node* Node::create()
{
    auto* node = new Node();
    node->init();
    return autoreleased(node);
}

Node::~Node()
{
    auto* d = director();
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getScheduler()->unscheduleAllForTarget(this);
    d->getEventDispatcher()->removeEventListenersForTarget(this);
    // A child may outlive its parent if something else retains it, so its back pointer is cleared
    // before the release. No onExit() or cleanup() is sent from here.
    for (Node* child : _children)
    {
        child->_parent = nullptr;
        child->release();
    }
    if (_shaderProgram) _shaderProgram->release();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setPosition(const Vec2& position)
{
    _position = position;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    _anchorPoint = anchor;
    markTransformDirty();
}

void Node::setContentSize(const Size& size)
{
    _contentSize = size;
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY)
{
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setRotation(float degrees)
{
    _rotation = degrees;
    markTransformDirty();
}

void Node::setSkewX(float degrees)
{
    _skewX = degrees;
    markTransformDirty();
}

void Node::setSkewY(float degrees)
{
    _skewY = degrees;
    markTransformDirty();
}

// Marking this node alone is enough: cached matrices are relative to the parent, and world
// transforms are multiplied afresh along the chain.
void Node::markTransformDirty()
{
    _transformDirty = true;
}

bool Node::isVisibleInHierarchy() const
{
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_visible) return false;
    return true;
}

// --- colour and opacity ---

void Node::setOpacity(uint8_t opacity)
{
    _realOpacity = opacity;
    // A parent that does not cascade counts as fully opaque.
    uint8_t parentOpacity = (_parent && _parent->_cascadeOpacityEnabled) ? _parent->_displayedOpacity : 255;
    updateDisplayedOpacity(parentOpacity);
}

// The maths is done in int, so the product cannot overflow, and it rounds down: 128 under a parent
// at 128 gives 16384 / 255 = 64. Children get the displayed value, so fading builds up level by
// level.
void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (_cascadeOpacityEnabled)
        for (Node* child : _children)
            child->updateDisplayedOpacity(_displayedOpacity);
}

// Turning cascading off passes 255 down once, so children return to their own values: a child at
// 200 under a node shown at 128 goes from 100 back to 200.
void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    uint8_t value = enabled ? _displayedOpacity : 255;
    for (Node* child : _children)
        child->updateDisplayedOpacity(value);
}

void Node::setColor(const Color3B& color)
{
    _realColor = color;
    Color3B parentColor =
        (_parent && _parent->_cascadeColorEnabled) ? _parent->_displayedColor : Color3B::WHITE;
    updateDisplayedColor(parentColor);
}

// Works per channel, with white as the neutral parent: 126 under 126 gives 62, and 126 under 255
// stays 126.
void Node::updateDisplayedColor(const Color3B& parentColor)
{
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255);
    if (_cascadeColorEnabled)
        for (Node* child : _children)
            child->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    Color3B value = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* child : _children)
        child->updateDisplayedColor(value);
}

// --- children ---

void Node::setLocalZOrder(int z)
{
    if (_localZOrder == z) return;
    _localZOrder = z;
    // The sort waits for the next ordered read, so several changes in a row cost one sort.
    if (_parent) _parent->_reorderChildDirty = true;
}

void Node::addChild(Node* child)
{
    addChild(child, child ? child->_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder)
{
    ENG_ASSERT(child);
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    ENG_ASSERT(child);
    child->_tag = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    ENG_ASSERT(child);
    child->_name = name;
    insertChild(child, localZOrder);
}

// Links first and enters last: when onEnter() runs, the child is retained, has its parent and
// shows the right colour and opacity. A child added to a node that is not running is entered later
// by that node's own onEnter().
void Node::insertChild(Node* child, int z)
{
    ENG_ASSERT_MSG(child->_parent == nullptr, "child already added. It can't be added again");
    ENG_ASSERT_MSG(child != this, "a node cannot be its own child");
    child->retain();
    child->_localZOrder = z;
    child->_orderOfArrival = nextOrderOfArrival();
    child->_parent = this;
    _children.push_back(child);
    _reorderChildDirty = true;
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    if (_running) child->onEnter();
}

Node* Node::getChildByTag(int tag) const
{
    // Searches the list as it stands, without sorting, so with duplicate tags the result may not
    // be the first in draw order.
    for (Node* child : _children)
        if (child->_tag == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    // An empty name matches nothing, so unnamed nodes cannot be found this way. With duplicates,
    // the sort makes the first in draw order win.
    if (name.empty()) return nullptr;
    sortAllChildren();
    for (Node* child : _children)
        if (child->_name == name) return child;
    return nullptr;
}

// Hands out the live list, so a caller that adds or removes children while looping must copy it
// first.
const std::vector<Node*>& Node::getChildren() const
{
    sortAllChildren();
    return _children;
}

std::vector<Node*>& Node::getChildren()
{
    sortAllChildren();
    return _children;
}

// Sorts by z, then by arrival: (z 0, arrival 5), (0, 3), (-1, 9) become (-1, 9), (0, 3), (0, 5).
void Node::sortAllChildren() const
{
    if (!_reorderChildDirty) return;
    std::stable_sort(_children.begin(), _children.end(),
                     [](const Node* a, const Node* b)
                     {
                         if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
                         return a->_orderOfArrival < b->_orderOfArrival;
                     });
    _reorderChildDirty = false;
}

Scene* Node::getScene() const
{
    // The result is null when the topmost ancestor is not a Scene; a scene returns itself.
    const Node* root = this;
    while (root->_parent)
        root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::detachChild(Node* child, size_t index, bool cleanup)
{
    // Exit and clean-up come before unlinking, so their callbacks still see the parent.
    if (_running) child->onExit();
    if (cleanup) child->cleanup();
    // onExit may have changed the list; find the child again.
    auto it = std::find(_children.begin(), _children.end(), child);
    // A callback has already removed and released the child; a second release would drop a count
    // this list no longer holds.
    if (it == _children.end()) return;
    _children.erase(it);
    child->_parent = nullptr;
    child->release();
    (void)index;
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    std::vector<Node*> children;
    // The list is emptied first, so a child that removes itself in onExit() is not found there and
    // not released twice. Children added meanwhile land in the new list and stay.
    children.swap(_children);
    for (Node* child : children)
    {
        if (_running) child->onExit();
        if (cleanup) child->cleanup();
        child->_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    // Goes through the parent's virtual removeChild(), so a parent with its own pointers to the
    // child can clear them. The parent's release may destroy this node, so callers without a count
    // of their own must not use it afterwards.
    if (_parent) _parent->removeChild(this, cleanup);
}

// --- lifecycle ---

void Node::forEachChildSafely(const std::function<void(Node*)>& visit)
{
    // Over a copy, each child kept alive: a child's enter or exit may add, remove or release siblings.
    sortAllChildren();
    std::vector<Node*> children = _children;
    for (Node* child : children)
        child->retain();
    for (Node* child : children)
    {
        // Skips a child that an earlier sibling's callback has removed or moved elsewhere.
        if (child->_parent == this) visit(child);
        child->release();
    }
}

void Node::onEnter()
{
    // Set before the children are visited, so a child added by a callback during entry is entered
    // by insertChild(), as it is not in the copied list.
    _running = true;
    // A paused node stays paused on entry, but its children still enter.
    if (!_paused)
    {
        director()->getScheduler()->resumeTarget(this);
        director()->getActionManager()->resumeTarget(this);
        director()->getEventDispatcher()->resumeEventListenersForTarget(this);
    }
    forEachChildSafely([](Node* child) { child->onEnter(); });
    if (_onEnterCallback) _onEnterCallback();
}

void Node::onExit()
{
    _running = false;
    director()->getScheduler()->pauseTarget(this);
    director()->getActionManager()->pauseTarget(this);
    director()->getEventDispatcher()->pauseEventListenersForTarget(this);
    forEachChildSafely([](Node* child) { child->onExit(); });
    if (_onExitCallback) _onExitCallback();
}

// Event listeners are left in place here; the destructor removes them.
void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<Node*> children = _children;
    for (Node* child : children)
        child->cleanup();
}

void Node::pause()
{
    _paused = true;
    director()->getScheduler()->pauseTarget(this);
    director()->getActionManager()->pauseTarget(this);
    director()->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume()
{
    _paused = false;
    // Off stage only the flag changes, and the next onEnter() does the resuming.
    if (!_running) return;
    director()->getScheduler()->resumeTarget(this);
    director()->getActionManager()->resumeTarget(this);
    director()->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// --- actions ---

Action* Node::runAction(Action* action)
{
    ENG_ASSERT(action);
    // Off stage or paused, the action is added in the paused state and waits for onEnter() or
    // resume().
    director()->getActionManager()->addAction(action, this, !_running || _paused);
    return action;
}

void Node::stopAllActions()
{
    director()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    director()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    director()->getActionManager()->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag)
{
    director()->getActionManager()->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const
{
    return director()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const
{
    return director()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- scheduling ---

void Node::scheduleUpdate(int priority)
{
    // The lambda holds a bare `this`, so the destructor's unscheduling must stay.
    director()->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, priority,
                                               !_running || _paused);
}

void Node::unscheduleUpdate()
{
    director()->getScheduler()->unscheduleUpdate(this);
}

bool Node::isUpdateScheduled() const
{
    return director()->getScheduler()->isUpdateScheduled(this);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key)
{
    schedule(callback, 0.f, Scheduler::REPEAT_FOREVER, 0.f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    schedule(callback, interval, Scheduler::REPEAT_FOREVER, 0.f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key)
{
    director()->getScheduler()->schedule(callback, this, interval, repeat, delay, !_running || _paused, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    schedule(callback, 0.f, 0, delay, key);
}

void Node::unschedule(const std::string& key)
{
    director()->getScheduler()->unschedule(key, this);
}

void Node::unscheduleAllCallbacks()
{
    director()->getScheduler()->unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const
{
    return director()->getScheduler()->isScheduled(key, this);
}

// --- transforms ---

const AffineTransform& Node::getNodeToParentTransform() const
{
    if (!_transformDirty) return _transform;
    // With the anchor ignored, the position places the (0, 0) corner, and rotation and scale also
    // work about that corner.
    Vec2 anchor = _ignoreAnchorPointForPosition ? Vec2() : getAnchorPointInPoints();
    // Position, then clockwise rotation, skew and scale about the anchor.
    float rad = degToRad(_rotation);
    float cs = std::cos(rad), sn = std::sin(rad);
    AffineTransform rotation{cs, -sn, sn, cs, 0.f, 0.f};
    AffineTransform skew{1.f, std::tan(degToRad(_skewY)), std::tan(degToRad(_skewX)), 1.f, 0.f, 0.f};
    AffineTransform scale{_scaleX, 0.f, 0.f, _scaleY, 0.f, 0.f};
    AffineTransform translate{1.f, 0.f, 0.f, 1.f, _position.x, _position.y};
    AffineTransform toAnchor{1.f, 0.f, 0.f, 1.f, -anchor.x, -anchor.y};
    // The right-most matrix acts first. With anchor (20, 10), scale 2 and position (100, 50), the
    // point (0, 0) goes to (-20, -10), then (-40, -20), then (60, 30), while the anchor itself
    // lands on the position.
    _transform = translate * rotation * skew * scale * toAnchor;
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToWorldTransform() const
{
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->_parent)
        t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // The anchor offset is in node units, so it is taken off after converting here and added
    // before converting in convertToWorldSpaceAR().
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation());
}

Rect Node::getBoundingBox() const
{
    return getNodeToParentTransform().applyRect(Rect(0.f, 0.f, _contentSize.width, _contentSize.height));
}

// --- drawing ---

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags)
{
    if (!_visible) return;
    AffineTransform transform = parentTransform * getNodeToParentTransform();
    // The first loop stops at the first z of 0 or more, so it relies on this sort: children at -1,
    // 0 and 2 draw as -1, this node, 0, 2.
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i)
        _children[i]->visit(renderer, transform, parentFlags);
    draw(renderer, transform, parentFlags);
    for (; i < _children.size(); ++i)
        _children[i]->visit(renderer, transform, parentFlags);
}

void Node::setShaderProgram(ShaderProgram* program)
{
    if (program == _shaderProgram) return;
    // The node holds one count on its program, given back when it is replaced or in the
    // destructor.
    if (program) program->retain();
    if (_shaderProgram) _shaderProgram->release();
    _shaderProgram = program;
}

} // namespace eng
