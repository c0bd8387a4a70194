/*
 * Keeps layers in a stack of groups: a modeless push joins the top group, a modal one opens a new
 * group over an optional dimming sprite and stops the group below. Each pushed layer gets an exit
 * callback leading to on_layerClosed, which drops the layer and, once its group is empty, uncovers
 * the group below. Covering layers and leaving the scene also make layers exit, so _active and
 * _clearing mark when an exit is not a close. The bottom group holds the main layer, which must be
 * set through resetMainLayer before anything is pushed.
 */
#include "ml/SmartScene.h"

#include "ml/LayerExt.h"

#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"

#include <algorithm>

// Shared by all scenes and read when a shadow is pushed, so a change affects later shadows; 204 of
// 255 is 80 percent.
int SmartScene::s_opacityBackLayer = 204;

namespace
{

constexpr int kDeferredPushTag = 0x5e2d;

// Layers find their scene through these hooks (the layer code sits below this class).
void installHooks()
{
    SmartSceneHooks hooks;
    hooks.cast = [](eng::Scene* scene) { return dynamic_cast<SmartScene*>(scene); };
    hooks.pushLayer = [](SmartScene* scene, eng::Layer* layer, bool modal)
    { scene->pushLayer(layer, modal); };
    setSmartSceneHooks(std::move(hooks));
}

} // namespace

IntrusivePtr<SmartScene> SmartScene::create(eng::Layer* mainLayer)
{
    auto scene = make_intrusive<SmartScene>();
    if (!scene->init(mainLayer)) scene.reset(nullptr);
    return scene;
}

// Exit callbacks hold this cell weakly, so a layer that outlives the scene finds it gone instead
// of calling into a destroyed object.
SmartScene::SmartScene() : _self(std::make_shared<SmartScene*>(this))
{
    installHooks();
}

SmartScene::~SmartScene()
{
    *_self = nullptr;
    // The layers may live on elsewhere; they must not call back into this scene.
    for (auto& group : _stack)
        for (auto& layer : group)
            if (layer) layer->setOnExitCallback(nullptr);
}

void SmartScene::setOpacityBackLayer(int opacity)
{
    // pushShadow narrows the value to eight bits, where 300 would turn into 44.
    s_opacityBackLayer = std::clamp(opacity, 0, 255);
}

int SmartScene::getOpacityBackLayer()
{
    return s_opacityBackLayer;
}

bool SmartScene::init()
{
    return init(nullptr);
}

bool SmartScene::init(eng::Layer* mainLayer)
{
    if (!eng::Scene::init()) return false;
    _shadowImage = "images/square.png";
    resetMainLayer(mainLayer);
    return true;
}

void SmartScene::pushLayer(eng::Layer* layer, bool modal, bool deferred)
{
    ENG_ASSERT_MSG(layer, "layer");
    if (!deferred)
    {
        pushNow(layer, modal);
        return;
    }
    // One push can wait at a time: a second one replaces the layer and the action of the first.
    _pending.layer = layer;
    _pending.holder = _stack.empty() || _stack.back().empty() ? nullptr : _stack.back().back().ptr();
    _pending.modal = modal;
    stopAllActionsByTag(kDeferredPushTag);
    eng::Action* action = eng::CallFunc::create(
        [this]()
        {
            // The slot is emptied first, so a deferred push made from inside pushNow is not wiped
            // afterwards.
            PendingPush pending = std::move(_pending);
            _pending = PendingPush();
            if (pending.layer) pushNow(pending.layer.ptr(), pending.modal);
        });
    action->setTag(kDeferredPushTag);
    runAction(action);
}

void SmartScene::pushNow(eng::Layer* layer, bool modal)
{
    if (_pushMode == kPushLayerAlwaysModal)
        modal = true;
    else if (_pushMode == kPushLayerNeverModal)
        modal = false;

    ENG_ASSERT_MSG(_stack.empty() == false, "_stack.empty() == false");
    Group& top = _stack.back();
    ENG_ASSERT_MSG(top.empty() == false, "top.empty() == false");

    // Keep the layer alive through the push even when the caller holds it only by a raw pointer.
    IntrusivePtr<eng::Layer> keep(layer);
    // The step of two leaves a level free for the shadow: over a main layer at 0 the pushed layer
    // gets 2 and its shadow 1.
    const int z = top.back()->getLocalZOrder() + 2;
    std::weak_ptr<SmartScene*> self = _self;
    layer->setOnExitCallback(
        [self, layer]()
        {
            if (auto scene = self.lock(); scene && *scene) (*scene)->on_layerClosed(layer);
        });
    addChild(layer, z);

    if (!modal)
    {
        top.push_back(layer);
    }
    else
    {
        // Off while the covered layers exit, or on_layerClosed would take them for closed and drop
        // them from the stack.
        const bool wasActive = _active;
        _active = false;
        // The group below stops running (and hearing touches) but stays on screen.
        Group below = _stack.back();
        // Growing _stack can move the groups, so top must not be used from here on; the loop below
        // works on the copy.
        _stack.emplace_back();
        _stack.back().push_back(layer);
        for (auto& covered : below)
            if (covered && covered->isRunning()) covered->onExit();
        if (_shadowEnabled) pushShadow();
        _active = wasActive || isRunning();
    }
    onLayerPushed(layer);
}

void SmartScene::pushShadow()
{
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();

    IntrusivePtr<eng::Sprite> shadow;
    if (!_shadowImage.empty() && eng::FileUtils::getInstance()->isFileExist(_shadowImage))
        shadow = eng::Sprite::create(_shadowImage);
    if (!shadow)
    {
        // Without the one-pixel image a plain quad of the same size does the same job.
        eng::log("SmartScene: shadow image [%s] is missing; using a plain rectangle", _shadowImage.c_str());
        shadow = eng::Sprite::create();
        shadow->setTextureRect(eng::Rect(0.f, 0.f, 1.f, 1.f));
    }
    const eng::Size size = shadow->getContentSize();
    shadow->setName("shadow");
    shadow->setScale(size.width > 0.f ? visible.width / size.width : visible.width,
                     size.height > 0.f ? visible.height / size.height : visible.height);
    shadow->setColor(_shadowColor);
    shadow->setOpacity(0);
    shadow->setPosition(origin + eng::Vec2(visible.width / 2, visible.height / 2));

    int z = 1;
    if (!_stack.empty() && !_stack.back().empty()) z = _stack.back().back()->getLocalZOrder() - 1;
    addChild(shadow.ptr(), z);
    shadow->runAction(eng::FadeTo::create(_shadowFadeDuration, static_cast<uint8_t>(s_opacityBackLayer)));
    _shadows.push_back(shadow);
}

void SmartScene::popShadow()
{
    if (_shadows.empty()) return;
    IntrusivePtr<eng::Sprite> shadow = _shadows.back();
    _shadows.pop_back();
    // A fade-in still running would work against the fade-out. The sprite stays a child until the
    // fade is over, though the list has already let it go.
    shadow->stopAllActions();
    shadow->runAction(
        eng::Sequence::create(eng::FadeTo::create(_shadowFadeDuration, 0), eng::RemoveSelf::create()));
}

void SmartScene::removeShadows()
{
    for (auto& shadow : _shadows)
        if (shadow) shadow->removeFromParent();
    _shadows.clear();
}

bool SmartScene::isOwnChild(const eng::Layer* layer) const
{
    return layer && layer->getParent() == this;
}

void SmartScene::on_layerClosed(eng::Layer* layer)
{
    if (_clearing || !_active) return;

    // Erasing the layer from its group may drop the last reference, and onLayerPoped still needs
    // it.
    IntrusivePtr<eng::Layer> keep(layer);
    for (size_t i = 0; i < _stack.size(); ++i)
    {
        Group& group = _stack[i];
        auto it =
            std::find_if(group.begin(), group.end(), [layer](const auto& p) { return p.ptr() == layer; });
        if (it == group.end()) continue;
        group.erase(it);
        if (group.empty())
        {
            // Only the topmost group may run empty here, and not the bottom one, which keeps the
            // main layer.
            ENG_ASSERT_MSG(i > 0 && i == (_stack.size() - 1), "i > 0 && i == (_stack.size() - 1)");
            _stack.pop_back();
            Group& below = _stack.back();
            // A covered layer taken away meanwhile is dropped rather than entered outside the scene.
            below.erase(std::remove_if(below.begin(), below.end(),
                                       [this](const auto& p)
                                       { return p != _mainLayer && !isOwnChild(p.ptr()); }),
                        below.end());
            // Entering a layer may push another and change the group, so the loop runs over a
            // copy. If the scene is not running, the layers wait for its own onEnter.
            if (isRunning())
                for (auto& covered : Group(below))
                    if (covered && isOwnChild(covered.ptr()) && !covered->isRunning()) covered->onEnter();
            popShadow();
        }
        onLayerPoped(layer);
        return;
    }
}

void SmartScene::onEnter()
{
    eng::Scene::onEnter();
    // Everything entered with the scene; the groups under the top one stay covered.
    for (size_t i = 0; i + 1 < _stack.size(); ++i)
        for (auto& layer : Group(_stack[i]))
            if (layer && layer->isRunning()) layer->onExit();
    // Set last, so the exits above are not taken for closes.
    _active = true;
}

void SmartScene::onExit()
{
    // Cleared first, so layers that leave with the scene stay in the stack for the next onEnter.
    _active = false;
    if (!_stack.empty())
        for (auto& layer : Group(_stack.back()))
            if (layer && layer->isRunning()) layer->onExit();
    eng::Scene::onExit();
}

void SmartScene::resetMainLayer(eng::Layer* layer)
{
    // Setting the same main layer again changes nothing: the layers pushed over it stay.
    if (layer && layer == _mainLayer.ptr()) return;
    IntrusivePtr<eng::Layer> keep(layer);
    _clearing = true;
    for (size_t i = 1; i < _stack.size(); ++i)
        for (auto& pushed : _stack[i])
            if (pushed)
            {
                pushed->setOnExitCallback(nullptr);
                pushed->removeFromParent();
            }
    for (auto& pushed : _stack.empty() ? Group() : _stack.front())
        if (pushed && pushed != _mainLayer)
        {
            pushed->setOnExitCallback(nullptr);
            pushed->removeFromParent();
        }
    removeShadows();
    if (_mainLayer) _mainLayer->removeFromParent();
    _stack.clear();
    _mainLayer = layer;
    // A bottom group exists even without a main layer, but it is empty then and pushNow asserts on
    // it.
    _stack.emplace_back();
    if (layer)
    {
        if (layer->getParent()) layer->removeFromParent();
        addChild(layer, 0);
        _stack.front().push_back(layer);
    }
    _clearing = false;
}

// Unlike resetMainLayer this leaves no group at all, so a main layer must be set before the next
// push. The shadow sprites go with the other children.
void SmartScene::clearStack()
{
    _clearing = true;
    for (auto& group : _stack)
        for (auto& layer : group)
            if (layer) layer->setOnExitCallback(nullptr);
    _stack.clear();
    _shadows.clear();
    removeAllChildren();
    _mainLayer = nullptr;
    _clearing = false;
}
