#pragma once
// The interface nodes draw through. Drawing is immediate: a node's draw() hands its quad over at once, in
// visiting order, so "before" and "after" steps of a custom visit (clipping, render targets) are plain calls
// around the subtree. A back end may batch quads; it must draw its batch before any state change (the hooks
// below tell it) and on flush().
//
// The base class keeps the clipping and render-target state, so headless code and tests can query it; the
// windowed back end subclasses it and turns the hooks into GL calls. Scissor boxes are in world points (the
// back end maps them to pixels under the letterboxed viewport).

#include "engine/Types.h"

#include <cstdint>
#include <vector>

namespace eng
{

class Node;
class RenderTexture;
class ShaderProgram;
class Texture2D;

// One textured quad. Corners in the order bottom-left, bottom-right, top-left, top-right of the drawn image.
struct Quad
{
    Texture2D* texture = nullptr; // never null for sprites (untextured ones use the white texture)
    Vec2 positions[4];            // world points
    Vec2 texCoords[4];            // 0..1; (0, 0) is the texture's top-left pixel corner
    Color4B color;                // displayed colour and opacity, straight alpha
    BlendFunc blend;
    ShaderProgram* shader = nullptr; // null: the default textured shader
    const Node* node = nullptr;      // the node that drew it
};

class Renderer
{
public:
    virtual ~Renderer();

    // The renderer between beginFrame and endFrame (render textures draw through it); null otherwise.
    static Renderer* getCurrent();

    // A frame starts with clipping off and the screen as the target.
    void beginFrame();
    void endFrame();

    virtual void drawQuad(const Quad& quad) {}
    // Draws whatever is batched. A no-op for immediate back ends and headless.
    virtual void flush() {}

    // Clipping. pushScissor clips to `box` within the clip box already active (their overlap; an empty
    // overlap draws nothing) and popScissor restores the previous state. The low-level setters replace the
    // state without the stack, for callers that save and restore it themselves.
    void pushScissor(const Rect& box);
    void popScissor();
    void setScissorEnabled(bool enabled);
    void setScissorBox(const Rect& box);
    bool isScissorEnabled() const { return _scissorEnabled; }
    const Rect& getScissorBox() const { return _scissorBox; }
    size_t getScissorDepth() const { return _scissorStack.size(); }

    // Render targets. While a target is active clipping is off; ending the target restores the clipping
    // state.
    void beginRenderTarget(RenderTexture* target);
    void endRenderTarget();
    RenderTexture* getRenderTarget() const { return _targets.empty() ? nullptr : _targets.back().target; }
    // Clears the current render target (or the screen) to a colour with components 0..1.
    void clear(float r, float g, float b, float a);

protected:
    // State-change hooks for back ends; the new state is already in place when they run.
    virtual void onBeginFrame() {}
    virtual void onEndFrame() {}
    virtual void onScissorChanged() {}
    virtual void onRenderTargetChanged(RenderTexture* target) {}
    virtual void onClear(float r, float g, float b, float a) {}

private:
    struct ScissorState
    {
        bool enabled;
        Rect box;
    };
    struct TargetState
    {
        RenderTexture* target;
        ScissorState scissor;
        size_t scissorDepth;
    };

    bool _scissorEnabled = false;
    Rect _scissorBox;
    std::vector<ScissorState> _scissorStack;
    std::vector<TargetState> _targets;
};

// Records every command in order, for tests of draw order, colours and clipping.
class RecordingRenderer : public Renderer
{
public:
    struct Command
    {
        enum class Kind
        {
            BeginFrame,
            EndFrame,
            Quad,
            Flush,
            Scissor,      // clipping state after the change: scissorEnabled, scissorBox
            RenderTarget, // target switched to `target` (null: the screen)
            Clear,        // clear colour in clearColor
        };
        Kind kind = Kind::Quad;
        eng::Quad quad;
        bool scissorEnabled = false;
        Rect scissorBox;
        RenderTexture* target = nullptr;
        float clearColor[4] = {0.f, 0.f, 0.f, 0.f};
    };

    void drawQuad(const Quad& quad) override;
    void flush() override;

    const std::vector<Command>& commands() const { return _commands; }
    // Just the quads, in drawing order.
    std::vector<Quad> quads() const;
    // The nodes that drew, in drawing order.
    std::vector<const Node*> drawnNodes() const;
    void clearCommands() { _commands.clear(); }

protected:
    void onBeginFrame() override;
    void onEndFrame() override;
    void onScissorChanged() override;
    void onRenderTargetChanged(RenderTexture* target) override;
    void onClear(float r, float g, float b, float a) override;

private:
    void record(Command::Kind kind);

    std::vector<Command> _commands;
};

} // namespace eng
