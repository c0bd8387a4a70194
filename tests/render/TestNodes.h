#pragma once
// Small node kinds the render tests build scenes from.

#include "ml/LayerExt.h"
#include "ml/Scissor.h"

#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

#include <string>

namespace rendertest
{

// The framework's clipping layer, as the scroll menus use it.
class ClipLayer : public Scissor<eng::Layer>
{
public:
    static ClipLayer* create()
    {
        auto* layer = new ClipLayer();
        layer->init();
        return eng::autoreleased(layer);
    }
};

// A layer drawn through the framework's blur mix-in while `blurring` is on.
class BlurLayer : public eng::Layer, public LayerBlur
{
public:
    static BlurLayer* create()
    {
        auto* layer = new BlurLayer();
        layer->init();
        return eng::autoreleased(layer);
    }
    bool blurring = true;
    bool isBlurActive() override { return blurring; }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags) override
    {
        eng::Layer::visit(renderer, transform, flags);
    }
    void visit(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags) override
    {
        if (getIsUseBlur())
            visitWithBlur(renderer, transform, flags);
        else
            eng::Layer::visit(renderer, transform, flags);
    }
};

// A node that clips its children to a box in world points through the renderer's stack.
class ClipNode : public eng::Node
{
public:
    static ClipNode* create(const eng::Rect& box)
    {
        auto* node = new ClipNode();
        node->box = box;
        return eng::autoreleased(node);
    }
    eng::Rect box;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags) override
    {
        renderer->pushScissor(box);
        eng::Node::visit(renderer, transform, flags);
        renderer->popScissor();
    }
};

// A frame of the test atlas (fixtures/render/sheet.plist), loaded into the global frame cache on first use.
inline eng::Sprite* atlasSprite(const std::string& frame)
{
    auto* cache = eng::SpriteFrameCache::getInstance();
    if (!cache->isSpriteFramesWithFileLoaded("render/sheet.plist"))
        cache->addSpriteFramesWithFile("render/sheet.plist");
    return eng::Sprite::createWithSpriteFrameName(frame);
}

// A solid rectangle: an untextured sprite of a size and colour, centred at `centre`.
inline eng::Sprite* solid(const eng::Vec2& centre, const eng::Size& size, const eng::Color3B& color)
{
    eng::Sprite* s = eng::Sprite::create();
    s->setTextureRect(eng::Rect(0.f, 0.f, size.width, size.height));
    s->setColor(color);
    s->setPosition(centre);
    return s;
}

} // namespace rendertest
