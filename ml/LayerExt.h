#pragma once
// A layer with the node extension: the lifecycle of every screen and dialog. Appearance runs once, on the
// first entry; disappearance runs the layout's "disappearance" list or, without one, removes the layer. It
// answers the common menu callbacks ("close", "runevent:", "openurl:", "popscene", "pushlayer:") and can
// block input under a spinner.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Layer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace eng
{
class Action;
class EventListenerKeyboard;
class RenderTexture;
class Renderer;
class Scene;
struct AffineTransform;
} // namespace eng
class SmartScene;

class LayerExt : public eng::Layer, public NodeExt
{
public:
    static IntrusivePtr<LayerExt> create();
    LayerExt();
    ~LayerExt() override;

    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
    void onEnter() override;

    MenuCallback get_callback_by_description(const std::string& description) override;
    virtual void appearance();
    virtual void disappearance();

    // The scene this layer is in when it is a SmartScene, else null.
    SmartScene* getSmartScene();
    // The back key (escape on the desktop), when released, calls disappearance().
    void setDisapparanceOnBackButton();

    // The block layer: an empty layer with a spinner image at the screen centre, pushed modally over the
    // smart scene to swallow input for a while.
    void initBlockLayer(const std::string& image);
    void pushBlockLayer(bool showSpinner, float duration);
    void popBlockLayer();

protected:
    IntrusivePtr<LayerExt> _blockLayer;
    IntrusivePtr<eng::Node> _blockNode;
    IntrusivePtr<eng::Action> _blockAction;
    bool _firstEnter = true;

private:
    eng::EventListenerKeyboard* _backKeyListener = nullptr;
};

// The scene with a layer stack lives above this file. It installs these hooks at start-up so that layers can
// find it and push onto it; without them no scene counts as a smart scene.
struct SmartSceneHooks
{
    // The scene as a SmartScene, or null when it is another kind.
    std::function<SmartScene*(eng::Scene* scene)> cast;
    // Pushes a layer on the scene's stack.
    std::function<void(SmartScene* scene, eng::Layer* layer, bool modal)> pushLayer;
};
void setSmartSceneHooks(SmartSceneHooks hooks);
const SmartSceneHooks& getSmartSceneHooks();

// Mix-in for screens that are drawn blurred while covered: the covered screen is drawn once into an
// off-screen image, which is blurred once more on each of the next frames (9 in all) and then shown as a
// still picture. The screen's visit calls visitWithBlur when getIsUseBlur() is on; visitContent is its normal
// drawing.
class LayerBlur
{
public:
    virtual ~LayerBlur();
    virtual bool isBlurActive() = 0;
    virtual void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                              uint32_t flags) = 0;

    // On: a render target of the visible size, centred on the screen, drawn with the shader "shaders/bloor".
    void setIsUseBlur(bool on);
    bool getIsUseBlur() const { return _useBlur; }
    void visitWithBlur(eng::Renderer* renderer, const eng::AffineTransform& transform, uint32_t flags);

    // Frames drawn since blur became active (diagnostics and tests).
    int getBlurFrameCounter() const { return _blurFrame; }
    eng::RenderTexture* getBlurTarget() const { return _blurTarget.ptr(); }

protected:
    // Blur passes after the first frame: the image gets blurrier for this many frames, then stays.
    static constexpr int kBlurFrames = 10;

    IntrusivePtr<eng::RenderTexture> _blurTarget;
    bool _useBlur = false;
    int _blurFrame = 0;
};
