#pragma once
// A scene with one main layer and a stack of layers pushed over it (dialogs, shops, settings, pause menus).
//
// The stack is a list of groups; group 0 holds the main layer. A non-modal push joins the top group; a modal
// push opens a new group, sends the exit notification to the running layers of the group below (they stop
// running and hearing touches but stay visible) and fades a dark shadow in just under the new layer. A layer
// is closed by removing it from its parent: when that empties its group, the layers below are entered again
// and the shadow fades out.

#include "ml/IntrusivePtr.h"

#include "engine/Scene.h"
#include "engine/Types.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace eng
{
class Layer;
class Sprite;
} // namespace eng

class SmartScene : public eng::Scene
{
public:
    enum PushLayerMode
    {
        // The caller's modal flag decides.
        kPushLayerHonour = 0,
        kPushLayerAlwaysModal = 1,
        kPushLayerNeverModal = 2,
    };

    using Group = std::deque<IntrusivePtr<eng::Layer>>;

    // Null when init fails. A null main layer leaves group 0 empty until resetMainLayer gives it one.
    static IntrusivePtr<SmartScene> create(eng::Layer* mainLayer = nullptr);

    SmartScene();
    ~SmartScene() override;

    bool init() override;
    virtual bool init(eng::Layer* mainLayer);

    // `deferred` pushes on the next action step instead of at once (only one push can wait at a time).
    void pushLayer(eng::Layer* layer, bool modal = false, bool deferred = false);
    // Replaces the main layer and drops everything above it.
    void resetMainLayer(eng::Layer* layer);
    // Empties the stack, removes every child and leaves the scene without a main layer.
    void clearStack();
    eng::Layer* getMainLayer() const { return _mainLayer.ptr(); }

    // Told after a push and after a close (the battle scene overrides them).
    virtual void onLayerPushed(eng::Layer* layer) {}
    virtual void onLayerPoped(eng::Layer* layer) {}

    void onEnter() override;
    void onExit() override;

    // Appearance of the shadow between modal groups.
    void setShadowImage(const std::string& image) { _shadowImage = image; }
    const std::string& getShadowImage() const { return _shadowImage; }
    void setShadowFadeDuration(float seconds) { _shadowFadeDuration = seconds; }
    float getShadowFadeDuration() const { return _shadowFadeDuration; }
    void setShadowColor(const eng::Color3B& color) { _shadowColor = color; }
    const eng::Color3B& getShadowColor() const { return _shadowColor; }
    void setShadowEnabled(bool enabled) { _shadowEnabled = enabled; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    // The opacity every shadow fades to, for all scenes (start-up sets it from the configuration).
    static void setOpacityBackLayer(int opacity);
    static int getOpacityBackLayer();
    int getShadowOpacity() const { return getOpacityBackLayer(); }
    void setPushMode(PushLayerMode mode) { _pushMode = mode; }
    PushLayerMode getPushMode() const { return _pushMode; }

    // The stack as it stands (diagnostics and tests).
    size_t getGroupCount() const { return _stack.size(); }
    const Group& getGroup(size_t index) const { return _stack.at(index); }
    const std::vector<IntrusivePtr<eng::Sprite>>& getShadows() const { return _shadows; }
    bool isActive() const { return _active; }

protected:
    void on_layerClosed(eng::Layer* layer);
    void pushShadow();
    void popShadow();

private:
    void pushNow(eng::Layer* layer, bool modal);
    void removeShadows();
    // Whether the layer still belongs to this scene (a layer may have been moved elsewhere meanwhile).
    bool isOwnChild(const eng::Layer* layer) const;

    IntrusivePtr<eng::Layer> _mainLayer;
    bool _clearing = false;
    bool _shadowEnabled = true;
    bool _active = false;

    struct PendingPush
    {
        IntrusivePtr<eng::Layer> layer;
        IntrusivePtr<eng::Layer> holder;
        bool modal = false;
    };
    PendingPush _pending;

    std::deque<Group> _stack;
    std::vector<IntrusivePtr<eng::Sprite>> _shadows;

    std::string _shadowImage;
    float _shadowFadeDuration = 0.2f;
    eng::Color3B _shadowColor = eng::Color3B::BLACK;
    PushLayerMode _pushMode = kPushLayerHonour;

    // Layers keep an exit callback into their scene; it checks this token, so a layer that outlives the scene
    // (held elsewhere and shown again) never calls into a destroyed one.
    std::shared_ptr<SmartScene*> _self;

    static int s_opacityBackLayer;
};
