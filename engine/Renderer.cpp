/*
 * Tracks the current renderer, the active clip box and the stacks of saved clip states and render
 * targets, and tells a back end of changes through hooks. Each target remembers the clipping and
 * stack depth it began with, so clips pushed inside it do not outlive it. The recording subclass
 * appends its hooks and quads to one command list, from which tests can read the order back.
 */
#include "engine/Renderer.h"

#include "engine/Diagnostics.h"

namespace eng
{

namespace
{
Renderer*& currentRenderer()
{
    static Renderer* current = nullptr;
    return current;
}
} // namespace

Renderer::~Renderer()
{
    // Without this getCurrent() would keep pointing at a renderer destroyed in mid-frame.
    if (currentRenderer() == this) currentRenderer() = nullptr;
}

Renderer* Renderer::getCurrent()
{
    return currentRenderer();
}

void Renderer::beginFrame()
{
    if (!_targets.empty() || !_scissorStack.empty())
        log("Renderer: a frame began with %zu render targets and %zu clip boxes still open", _targets.size(),
            _scissorStack.size());
    // Leftovers are dropped without calling the clip or target hooks, so a back end has only
    // onBeginFrame() to reset its own state.
    _targets.clear();
    _scissorStack.clear();
    _scissorEnabled = false;
    _scissorBox = Rect::ZERO;
    currentRenderer() = this;
    onBeginFrame();
}

void Renderer::endFrame()
{
    // Batched quads must go out before onEndFrame() runs.
    flush();
    if (!_targets.empty() || !_scissorStack.empty())
        log("Renderer: a frame ended with %zu render targets and %zu clip boxes still open", _targets.size(),
            _scissorStack.size());
    onEndFrame();
    if (currentRenderer() == this) currentRenderer() = nullptr;
}

void Renderer::pushScissor(const Rect& box)
{
    // Saves the state before changing it, for popScissor(). A 100x100 box at (50, 50) pushed
    // inside a 100x100 box at (0, 0) leaves 50x50 at (50, 50); with no overlap the size becomes
    // zero while clipping stays on. If clipping was off, the old box is ignored.
    _scissorStack.push_back({_scissorEnabled, _scissorBox});
    Rect clipped = box;
    if (_scissorEnabled)
        clipped =
            _scissorBox.intersectsRect(box) ? _scissorBox.intersection(box) : Rect(box.origin, Size::ZERO);
    _scissorEnabled = true;
    _scissorBox = clipped;
    onScissorChanged();
}

void Renderer::popScissor()
{
    // Clips pushed before the current target began belong outside it: if two were open at that
    // point, the floor is 2 and a pop at depth 2 is refused.
    const size_t floor = _targets.empty() ? 0 : _targets.back().scissorDepth;
    if (_scissorStack.size() <= floor)
    {
        log("Renderer: popScissor without a matching pushScissor");
        return;
    }
    _scissorEnabled = _scissorStack.back().enabled;
    _scissorBox = _scissorStack.back().box;
    _scissorStack.pop_back();
    onScissorChanged();
}

void Renderer::setScissorEnabled(bool enabled)
{
    if (enabled == _scissorEnabled) return;
    _scissorEnabled = enabled;
    onScissorChanged();
}

void Renderer::setScissorBox(const Rect& box)
{
    if (box == _scissorBox) return;
    _scissorBox = box;
    // With clipping off the box is only stored; the hook runs once clipping is switched on.
    if (_scissorEnabled) onScissorChanged();
}

void Renderer::beginRenderTarget(RenderTexture* target)
{
    _targets.push_back({target, {_scissorEnabled, _scissorBox}, _scissorStack.size()});
    const bool wasClipping = _scissorEnabled;
    _scissorEnabled = false;
    if (wasClipping) onScissorChanged();
    onRenderTargetChanged(target);
}

void Renderer::endRenderTarget()
{
    if (_targets.empty())
    {
        log("Renderer: endRenderTarget without a matching beginRenderTarget");
        return;
    }
    TargetState state = _targets.back();
    _targets.pop_back();
    if (_scissorStack.size() > state.scissorDepth)
    {
        log("Renderer: a render target ended with %zu clip boxes still open",
            _scissorStack.size() - state.scissorDepth);
        _scissorStack.resize(state.scissorDepth);
    }
    // The target is already popped, so this passes the enclosing one, or null for the screen. The
    // clip hook comes after it, so the restored box applies to that target.
    onRenderTargetChanged(getRenderTarget());
    const bool changed = state.scissor.enabled != _scissorEnabled || state.scissor.box != _scissorBox;
    _scissorEnabled = state.scissor.enabled;
    _scissorBox = state.scissor.box;
    if (changed) onScissorChanged();
}

void Renderer::clear(float r, float g, float b, float a)
{
    onClear(r, g, b, a);
}

// --- recording ---

void RecordingRenderer::record(Command::Kind kind)
{
    Command c;
    c.kind = kind;
    _commands.push_back(c);
}

void RecordingRenderer::drawQuad(const Quad& quad)
{
    Command c;
    c.kind = Command::Kind::Quad;
    c.quad = quad;
    _commands.push_back(c);
}

void RecordingRenderer::flush()
{
    record(Command::Kind::Flush);
}

void RecordingRenderer::onBeginFrame()
{
    record(Command::Kind::BeginFrame);
}

void RecordingRenderer::onEndFrame()
{
    record(Command::Kind::EndFrame);
}

void RecordingRenderer::onScissorChanged()
{
    Command c;
    c.kind = Command::Kind::Scissor;
    c.scissorEnabled = isScissorEnabled();
    c.scissorBox = getScissorBox();
    _commands.push_back(c);
}

void RecordingRenderer::onRenderTargetChanged(RenderTexture* target)
{
    Command c;
    c.kind = Command::Kind::RenderTarget;
    c.target = target;
    _commands.push_back(c);
}

void RecordingRenderer::onClear(float r, float g, float b, float a)
{
    Command c;
    c.kind = Command::Kind::Clear;
    c.clearColor[0] = r;
    c.clearColor[1] = g;
    c.clearColor[2] = b;
    c.clearColor[3] = a;
    _commands.push_back(c);
}

std::vector<Quad> RecordingRenderer::quads() const
{
    std::vector<Quad> out;
    for (const Command& c : _commands)
        if (c.kind == Command::Kind::Quad) out.push_back(c.quad);
    return out;
}

// A node that drew several quads appears once per quad.
std::vector<const Node*> RecordingRenderer::drawnNodes() const
{
    std::vector<const Node*> out;
    for (const Command& c : _commands)
        if (c.kind == Command::Kind::Quad) out.push_back(c.quad.node);
    return out;
}

} // namespace eng
