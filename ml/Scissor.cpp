/*
 * Splits a node's children between the node itself and a content container, and clips only the
 * container when drawing. init() creates the container once the base is set up; from then on the
 * addChild overloads and getChildren() work on it, while calls qualified with T:: and the
 * _children field reach the node's real list. visit() draws the real list and the node first, then
 * the container inside a pushed scissor box.
 */
#include "ml/Scissor.h"

#include "engine/Diagnostics.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Renderer.h"

#include <climits>
#include <cmath>

template <class T> Scissor<T>::Scissor()
{
    // Fading the layer fades the clipped content too.
    this->_cascadeOpacityEnabled = true;
}

template <class T> Scissor<T>::~Scissor()
{
    // Gives back the reference taken in init(); the pointer is still null if init() never ran.
    if (_conteiner) _conteiner->release();
}

template <class T> bool Scissor<T>::init()
{
    // The base's own set-up must not reach a container that does not exist yet.
    _addToContainer = false;
    const bool ok = T::init();
    // Runs even when T::init() failed, so the methods that assert on the container can be used
    // after init() either way. A repeated init() keeps the container and its content.
    if (!_conteiner)
    {
        _conteiner = eng::Node::create();
        _conteiner->retain();
        _conteiner->setName("container");
        _conteiner->setCascadeOpacityEnabled(true);
        _conteiner->setCascadeColorEnabled(true);
        _conteiner->setContentSize(_frame.size);
        // Last in the real child order, as it is drawn last: touch priority follows the drawing.
        T::addChild(_conteiner, INT_MAX);
    }
    _addToContainer = true;
    return ok;
}

template <class T> void Scissor<T>::setScissorRect(const eng::Rect& rect)
{
    ENG_ASSERT_MSG(rect.size.width >= 0, "_frame.size.width >= 0");
    ENG_ASSERT_MSG(rect.size.height >= 0, "_frame.size.height >= 0");
    _frame = rect;
    // Only the size goes to the container. The origin stays in _frame and is applied by clipBox()
    // and checkTouchInScissorArea(). Before init() the rectangle is just stored, and init() passes
    // the size on.
    if (_conteiner) _conteiner->setContentSize(_frame.size);
}

template <class T> void Scissor<T>::addChild(eng::Node* child)
{
    addChild(child, child ? child->getLocalZOrder() : 0);
}

template <class T> void Scissor<T>::addChild(eng::Node* child, int localZOrder)
{
    // The flag is on before init() too, while the container is still null, so adding content that
    // early trips the assert below.
    if (!_addToContainer)
    {
        T::addChild(child, localZOrder);
        return;
    }
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    _conteiner->addChild(child, localZOrder);
}

template <class T> void Scissor<T>::addChild(eng::Node* child, int localZOrder, int tag)
{
    if (!_addToContainer)
    {
        T::addChild(child, localZOrder, tag);
        return;
    }
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    _conteiner->addChild(child, localZOrder, tag);
}

template <class T> void Scissor<T>::addChild(eng::Node* child, int localZOrder, const std::string& name)
{
    if (!_addToContainer)
    {
        T::addChild(child, localZOrder, name);
        return;
    }
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    _conteiner->addChild(child, localZOrder, name);
}

template <class T> void Scissor<T>::addChildNotScissor(eng::Node* child)
{
    addChildNotScissor(child, child ? child->getLocalZOrder() : 0);
}

template <class T> void Scissor<T>::addChildNotScissor(eng::Node* child, int localZOrder)
{
    // The qualified call goes past the overrides, so the flag has no say here.
    T::addChild(child, localZOrder);
}

template <class T> void Scissor<T>::removeChild(eng::Node* child, bool cleanup)
{
    // The parent tells which list holds the child; whatever is not content goes to the base.
    if (child && _conteiner && child->getParent() == _conteiner)
        _conteiner->removeChild(child, cleanup);
    else
        T::removeChild(child, cleanup);
}

template <class T> void Scissor<T>::removeAllChildrenWithCleanup(bool cleanup)
{
    if (!_conteiner)
    {
        T::removeAllChildrenWithCleanup(cleanup);
        return;
    }
    _conteiner->removeAllChildrenWithCleanup(cleanup);
    // A copy, because T::removeChild changes _children while the loop runs.
    const std::vector<eng::Node*> own = this->_children;
    for (eng::Node* child : own)
        if (child != _conteiner) T::removeChild(child, cleanup);
}

template <class T> const std::vector<eng::Node*>& Scissor<T>::getChildren() const
{
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    // In a const method _conteiner is still a pointer to a non-const node; the cast picks the
    // const overload.
    return static_cast<const eng::Node*>(_conteiner)->getChildren();
}

template <class T> std::vector<eng::Node*>& Scissor<T>::getChildren()
{
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    return _conteiner->getChildren();
}

template <class T> bool Scissor<T>::checkTouchInScissorArea(const eng::Vec2& p) const
{
    ENG_ASSERT_MSG(_conteiner, "_conteiner");
    // The container's box starts at the layer's origin, not the frame's, so the point is shifted
    // instead. With a frame at (100, 50) sized 200 x 100, p (150, 80) becomes (50, 30) and is
    // inside; p (100, 80) becomes (0, 30), on the edge, and is outside.
    const eng::Vec2 q = p - _frame.origin;
    const eng::Rect box = _conteiner->getBoundingBox();
    const bool inside =
        q.x > box.getMinX() && q.x < box.getMaxX() && q.y > box.getMinY() && q.y < box.getMaxY();
    return inside && _conteiner->isVisibleInHierarchy();
}

template <class T> bool Scissor<T>::check_null_rotate() const
{
    for (const eng::Node* node = this; node; node = node->getParent())
        if (node->getRotation() != 0.f) return false;
    return true;
}

template <class T> eng::Rect Scissor<T>::clipBox(const eng::AffineTransform& transform) const
{
    eng::Vec2 origin = transform.apply(_frame.origin);
    // A size has no place of its own, so it takes the linear part without the translation.
    eng::Vec2 size = transform.applyLinear(eng::Vec2(_frame.size.width, _frame.size.height));
    // A mirrored ancestor turns the box over; the clip box is the same area.
    if (size.x < 0)
    {
        // With x scaled by -1 and then moved by 300, a frame from 10 to 110 gives origin 290 and
        // width -100, which becomes origin 190 and width 100.
        origin.x += size.x;
        size.x = -size.x;
    }
    if (size.y < 0)
    {
        origin.y += size.y;
        size.y = -size.y;
    }
    return eng::Rect(origin.x, origin.y, size.x, size.y);
}

template <class T> void Scissor<T>::updateDisplayedOpacity(uint8_t parentOpacity)
{
    this->_displayedOpacity = static_cast<uint8_t>(this->_realOpacity * parentOpacity / 255);
    // The qualified call avoids the override, which would leave out the container and the
    // unclipped children.
    for (eng::Node* child : eng::Node::getChildren())
        child->updateDisplayedOpacity(this->_displayedOpacity);
}

template <class T>
void Scissor<T>::visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
                       uint32_t parentFlags)
{
    if (!this->_visible) return;
    const eng::AffineTransform transform = parentTransform * this->getNodeToParentTransform();
    // Sorted before the copy is taken: the split at z-order 0 below relies on that order.
    this->sortAllChildren();

    // A copy: drawing must not be disturbed by a child that changes the tree.
    const std::vector<eng::Node*> own = this->_children;
    size_t i = 0;
    // Children with a negative order go behind the node's own drawing, the others in front of it.
    // Both loops skip the container, which is visited last.
    for (; i < own.size() && own[i]->getLocalZOrder() < 0; ++i)
        if (own[i] != _conteiner) own[i]->visit(renderer, transform, parentFlags);
    this->draw(renderer, transform, parentFlags);
    for (; i < own.size(); ++i)
        if (own[i] != _conteiner) own[i]->visit(renderer, transform, parentFlags);

    if (!_conteiner) return;
    if (!_clippingEnabled || !renderer)
    {
        _conteiner->visit(renderer, transform, parentFlags);
        return;
    }
    // The clip box is an upright rectangle, so it can match the frame only without rotation.
    ENG_ASSERT_MSG(check_null_rotate(), "check_null_rotate()");
    const eng::Rect box = clipBox(transform);
    eng::Rect visible = box;
    // The overlap only decides whether to draw at all; the box pushed below is the full one.
    if (renderer->isScissorEnabled())
    {
        const eng::Rect& outer = renderer->getScissorBox();
        visible =
            outer.intersectsRect(box) ? outer.intersection(box) : eng::Rect(box.origin, eng::Size::ZERO);
    }
    // Outside the outer box (or an empty box) nothing of the content can show.
    if (visible.size.width <= 0.f || visible.size.height <= 0.f) return;
    // Push and pop must stay paired, so a new early return belongs above this line.
    renderer->pushScissor(box);
    _conteiner->visit(renderer, transform, parentFlags);
    renderer->popScissor();
}

// The member bodies are visible only here: another base class needs a line here and an extern one
// in the header.
template class Scissor<eng::Layer>;
template class Scissor<eng::Menu>;
