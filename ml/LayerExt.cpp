#include "ml/LayerExt.h"

#include "ml/Config.h"
#include "ml/CustomShadersCache.h"
#include "ml/ImageManager.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Actions.h"
#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace
{

// A function-local static is built on first use, so the hooks can be installed even while other
// static objects are still being constructed.
SmartSceneHooks& hooks()
{
    static SmartSceneHooks instance;
    return instance;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void setSmartSceneHooks(SmartSceneHooks h)
{
    hooks() = std::move(h);
}

const SmartSceneHooks& getSmartSceneHooks()
{
    return hooks();
}

IntrusivePtr<LayerExt> LayerExt::create()
{
    auto layer = make_intrusive<LayerExt>();
    if (!layer->init()) layer.reset(nullptr);
    return layer;
}

LayerExt::LayerExt() = default;

LayerExt::~LayerExt() = default;

bool LayerExt::init()
{
    eng::Layer::init();
    NodeExt::init();
    return true;
}

void LayerExt::onEnter()
{
    eng::Layer::onEnter();
    // The flag drops before appearance() runs, so entering again, even from within that event,
    // does not repeat it.
    if (_firstEnter)
    {
        _firstEnter = false;
        appearance();
    }
}

void LayerExt::appearance()
{
    runEvent("appearance");
}

void LayerExt::disappearance()
{
    if (runEvent("disappearance")) return;
    // On the next action step: the caller (often a menu item of this layer) is still on the stack.
    runAction(eng::CallFunc::create([this]() { removeFromParent(); }));
}

MenuCallback LayerExt::get_callback_by_description(const std::string& description)
{
    if (description == "close" || description == "disappearance")
        return [this](eng::Ref*) { disappearance(); };
    if (startsWith(description, "runevent:"))
    {
        const std::string event = description.substr(9);
        return [this, event](eng::Ref*) { runEvent(event); };
    }
    if (startsWith(description, "openurl:"))
    {
        const std::string key = description.substr(8);
        return [key](eng::Ref*) { eng::Application::getInstance()->openURL(Config::shared()->get(key)); };
    }
    if (description == "popscene") return [](eng::Ref*) { eng::Director::getInstance()->popScene(); };
    if (startsWith(description, "pushlayer:"))
    {
        const std::string path = description.substr(10);
        return [this, path](eng::Ref*)
        {
            IntrusivePtr<eng::Node> node = xmlLoader::load_node(path);
            IntrusivePtr<LayerExt> newLayer(dynamic_cast<LayerExt*>(node.ptr()));
            ENG_ASSERT_MSG(newLayer, "newLayer");
            SmartScene* scene = getSmartScene();
            ENG_ASSERT_MSG(scene, "scene");
            hooks().pushLayer(scene, newLayer.ptr(), true);
        };
    }
    return NodeExt::get_callback_by_description(description);
}

SmartScene* LayerExt::getSmartScene()
{
    eng::Scene* scene = getScene();
    // Callers push only after this gave a scene, which needs the cast hook; install pushLayer
    // together with it, as it is called unchecked.
    return scene && hooks().cast ? hooks().cast(scene) : nullptr;
}

void LayerExt::setDisapparanceOnBackButton()
{
    if (_backKeyListener) return;
    auto* listener = eng::EventListenerKeyboard::create();
    listener->onKeyReleased = [this](eng::KeyCode key, eng::Event*)
    {
        if (key == eng::KeyCode::BACK) disappearance();
    };
    eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                               this);
    _backKeyListener = listener;
}

void LayerExt::initBlockLayer(const std::string& image)
{
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    _blockNode = ImageManager::sprite(image);
    _blockNode->setPosition(eng::Vec2(visible.width / 2, visible.height / 2));
    _blockLayer = LayerExt::create();
    _blockLayer->addChild(_blockNode.ptr());
    // One full turn per second. It is kept as a pattern, and pushBlockLayer() runs a clone of it.
    _blockAction = eng::RepeatForever::create(eng::RotateBy::create(1.0f, 360.f));
}

void LayerExt::pushBlockLayer(bool showSpinner, float duration)
{
    ENG_ASSERT_MSG(_blockLayer != nullptr, "_blockLayer != nullptr");
    SmartScene* scene = getSmartScene();
    ENG_ASSERT_MSG(scene, "scene");
    // Pushed again before it went away: start over rather than add a node that still has a parent.
    if (_blockLayer->getParent()) _blockLayer->removeFromParent();
    _blockNode->setVisible(showSpinner);
    _blockNode->stopAllActions();
    if (showSpinner) _blockNode->runAction(_blockAction->clone());
    hooks().pushLayer(scene, _blockLayer.ptr(), true);
    LayerExt* block = _blockLayer.ptr();
    _blockLayer->runAction(eng::Sequence::create(
        {eng::DelayTime::create(duration), eng::CallFunc::create([block]() { block->removeFromParent(); })}));
}

void LayerExt::popBlockLayer()
{
    ENG_ASSERT_MSG(_blockLayer != nullptr, "_blockLayer != nullptr");
    _blockLayer->removeFromParent();
}

// LayerBlur

LayerBlur::~LayerBlur() = default;

void LayerBlur::setIsUseBlur(bool on)
{
    _useBlur = on;
    _blurFrame = 0;
    if (!on)
    {
        _blurTarget.reset(nullptr);
        return;
    }
    eng::Director* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    const eng::Vec2 origin = director->getVisibleOrigin();
    _blurTarget =
        eng::RenderTexture::create(static_cast<int>(visible.width), static_cast<int>(visible.height));
    if (!_blurTarget) return;
    _blurTarget->setPosition(origin + eng::Vec2(visible.width / 2, visible.height / 2));
    if (eng::ShaderProgram* shader = CustomShadersCache::shared()->program("shaders/bloor"))
        _blurTarget->getSprite()->setShaderProgram(shader);
}

void LayerBlur::visitWithBlur(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags)
{
    if (!isBlurActive() || !_blurTarget)
    {
        _blurFrame = 0;
        visitContent(renderer, transform, flags);
        return;
    }
    eng::RenderTexture* target = _blurTarget.ptr();
    if (_blurFrame == 0)
    {
        if (renderer) renderer->flush();
        target->beginWithClear(0.f, 0.f, 0.f, 0.f, renderer);
        visitContent(renderer, transform, flags);
        target->end();
        if (renderer) renderer->flush();
    }
    else if (_blurFrame < kBlurFrames)
    {
        // The image drawn back into itself through the blur shader: one more pass per frame.
        target->begin(renderer);
        target->getSprite()->visit(renderer, target->getNodeToParentTransform(), flags);
        target->end();
        if (renderer) renderer->flush();
    }
    target->visit(renderer, eng::AffineTransform::IDENTITY, flags);
    if (_blurFrame < kBlurFrames) ++_blurFrame;
}
