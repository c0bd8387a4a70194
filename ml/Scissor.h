#pragma once
// A layer that clips part of its children to a rectangle.
//
// Children added while the add-to-container flag is on (the default) go into the content container, a plain
// node at the layer's origin whose size is the scissor rectangle's; addChildNotScissor puts a child directly
// on the layer, drawn without clipping. getChildren() answers the container's children, so code that walks a
// scroll menu's children sees its content; the engine's own traversals (drawing order, touch priority) still
// see the real tree.
//
// Drawing: the layer's own children first, then the container, clipped to the scissor rectangle when clipping
// is on. Clipping needs an unrotated scissor and ancestors. Inside another clip box only the overlap is drawn
// (nothing when they do not meet) and the outer box is restored afterwards.
//
// Instantiated for eng::Layer and eng::Menu (the scroll menu is a menu, so the engine's menu handling
// applies).

#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng
{
class Renderer;
}

template <class T> class Scissor : public T
{
public:
    bool init() override;

    // Width and height must be at least 0.
    void setScissorRect(const eng::Rect& rect);
    void setScissorRect(const eng::Vec2& origin, const eng::Size& size)
    {
        setScissorRect(eng::Rect(origin, size));
    }
    const eng::Rect& getScissorRect() const { return _frame; }
    void setScissorEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isScissorEnabled() const { return _clippingEnabled; }

    using T::addChild;
    void addChild(eng::Node* child) override;
    void addChild(eng::Node* child, int localZOrder) override;
    void addChild(eng::Node* child, int localZOrder, int tag) override;
    void addChild(eng::Node* child, int localZOrder, const std::string& name) override;
    // Directly on the layer: drawn before the container and never clipped.
    void addChildNotScissor(eng::Node* child);
    void addChildNotScissor(eng::Node* child, int localZOrder);
    void removeChild(eng::Node* child, bool cleanup = true) override;
    // The content and the unclipped children; the container itself stays.
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The container's children.
    const std::vector<eng::Node*>& getChildren() const override;
    std::vector<eng::Node*>& getChildren() override;
    eng::Node* getContainer() const { return _conteiner; }

    // `p` in the layer's space: p minus the scissor origin strictly inside the container's box, and the
    // container visible with all its ancestors.
    bool checkTouchInScissorArea(const eng::Vec2& p) const;

    // The box the container is clipped to, in the space `transform` maps the layer into.
    eng::Rect clipBox(const eng::AffineTransform& transform) const;

    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

protected:
    Scissor();
    ~Scissor() override;
    // Neither this node nor an ancestor is rotated.
    bool check_null_rotate() const;

    eng::Node* _conteiner = nullptr; // retained; a child of this layer
    eng::Rect _frame;
    bool _clippingEnabled = false;
    bool _addToContainer = true;
};

extern template class Scissor<eng::Layer>;
extern template class Scissor<eng::Menu>;
