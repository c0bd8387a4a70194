#pragma once
// The OpenGL ES 2 renderer behind the window: draws the quads the nodes hand over, in that order.
//
// Batching: consecutive quads that share texture, blend function and shader program go out in one draw call,
// so a screen costs about as many draw calls as it switches textures, not as many as it has sprites. Any
// state change (clipping, render target, clear, flush) draws the batch first. Colours: a quad's colour is
// straight alpha; it is premultiplied on the way into the vertex when its texture holds premultiplied pixels
// (every texture the engine loads), so the standard blend functions give the same results as their names say.
// Textures are uploaded on first use from their decoded pixels (file textures then drop their CPU copy, and
// are decoded again from their file should another renderer need them later); render targets get a frame
// buffer. Clipping: the scissor box in world points goes through the letterboxed viewport to whole frame
// pixels (each edge rounded to the nearest pixel); inside a render target one point is one pixel. A quad that
// samples the render target it is drawn into (a blur drawing its own image back) samples a copy of the target
// taken when that batch starts, since GL cannot read and write one texture at once, and replaces what lies
// under it instead of blending: the filtered copy is the target's new image.
//
// Needs a current GL context on this thread for its whole life; one renderer at a time (it installs the
// texture and shader hooks of the engine).

#include "engine/Renderer.h"

#include <functional>
#include <memory>
#include <string>

namespace eng
{

class GLView;
struct ImageData;

struct RenderStats
{
    unsigned int drawCalls = 0;
    unsigned int quads = 0;
    unsigned int textureUploads = 0;
    // Changed rectangles of textures already on the GPU (glyph pages), and their pixels in all.
    unsigned int textureSubUploads = 0;
    unsigned long long textureSubUploadPixels = 0;
};

class GLRenderer : public Renderer
{
public:
    // Null (the reason in `error`) when the GL entry points are not loaded or the built-in shaders do not
    // build.
    static std::unique_ptr<GLRenderer> create(std::string* error = nullptr);
    ~GLRenderer() override;

    // Where the frame size, the letterboxed viewport and the design size come from; null means the director's
    // view. The view must outlive its use here.
    void setView(const GLView* view);

    void drawQuad(const Quad& quad) override;
    void flush() override;
    // Draws the batch and waits until the GPU has finished everything so far (benchmarks, read-backs).
    void finish();

    // The frame being drawn, and the last finished one (the overlay's own draws are not counted).
    const RenderStats& getFrameStats() const;
    const RenderStats& getLastFrameStats() const;

    // Between beginFrame and endFrame: `text` in the frame's bottom-left corner, in the built-in pixel font
    // (digits, capital letters, '.', ':', '/', '-' and spaces; other characters show as blanks), drawn over
    // everything and unclipped.
    void drawOverlayText(const std::string& text);

    // One whole frame (beginFrame, drawContent, endFrame) drawn into an off-screen image of the frame size
    // and read back into `out` (top row first, opaque). False when the off-screen buffer cannot be made.
    bool renderToImage(const std::function<void(Renderer*)>& drawContent, ImageData& out);

    // "OpenGL ES 3.2 Mesa ..." and the like.
    const std::string& getContextDescription() const;
    int getMaxTextureSize() const;

protected:
    void onBeginFrame() override;
    void onEndFrame() override;
    void onScissorChanged() override;
    void onRenderTargetChanged(RenderTexture* target) override;
    void onClear(float r, float g, float b, float a) override;

private:
    GLRenderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
