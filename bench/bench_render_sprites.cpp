// Drawing speed of the GL back end: 2000 sprites from one atlas moving every frame, drawn off-screen at the
// game's window size (1366 x 768) through SDL's offscreen driver (a software GL when there is no GPU).
// Reports frames per second and draw calls per frame; with one atlas the whole screen should be one draw
// call. A second case alternates two textures every sprite, the worst case for batching.

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/SdlGLView.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kSprites = 2000;
constexpr float kWidth = 1366.f, kHeight = 768.f;

// The window, the renderer and two textures, made once for every case.
struct Stage
{
    // Owned by the stage and deleted in its destructor.
    eng::SdlGLView* view = nullptr;
    std::unique_ptr<eng::GLRenderer> renderer;
    eng::Texture2D* atlas = nullptr; // 256 x 256: sixteen 64 x 64 frames of different colours
    // Holds the same pixels as atlas but is a separate texture, so the alternating case changes
    // the texture and not the picture.
    eng::Texture2D* other = nullptr;
    std::string error;

    // Stops at the first failure and leaves the later members null, which ready() detects; the
    // reason stays in error for the skip message.
    Stage()
    {
        // A driver already chosen in the environment is kept. The variable must be set before the
        // view is created, since SDL picks its driver when video starts.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        eng::SdlGLView::Options options;
        options.title = "bench";
        options.windowSize = eng::Size(kWidth, kHeight);
        options.hidden = true;
        // Waiting for the display would cap the frame rate and hide the drawing cost.
        options.vsync = false;
        view = eng::SdlGLView::create(options, &error);
        if (!view) return;
        renderer = eng::GLRenderer::create(&error);
        if (!renderer) return;
        // The director gets a view of its own for geometry only, while drawing goes to the SDL
        // view. Window and design size are equal, so one design unit is one pixel.
        eng::GLView* geometry = eng::GLView::createHeadless(eng::Size(kWidth, kHeight));
        geometry->setDesignResolutionSize(kWidth, kHeight, eng::ResolutionPolicy::ShowAll);
        eng::Director::getInstance()->setOpenGLView(geometry);

        std::vector<unsigned char> pixels(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                // Frames are numbered row by row in a 4 x 4 grid: pixel (130, 70) lies in column 2
                // of row 1, frame 6.
                const int frame = (y / 64) * 4 + x / 64;
                unsigned char* p = &pixels[(y * 256 + x) * 4];
                // A disc per frame, transparent around it, as sprites usually are.
                const int dx = x % 64 - 32, dy = y % 64 - 32;
                // A radius of 30 in a 64-pixel cell leaves at least two clear pixels at each edge,
                // so neighbouring discs do not touch.
                const bool in = dx * dx + dy * dy < 30 * 30;
                // The factors keep the colours within a byte for all sixteen frames: frame 15 has
                // red 40 + 195 = 235 and green 255 - 165 = 90.
                p[0] = static_cast<unsigned char>(in ? 40 + frame * 13 : 0);
                p[1] = static_cast<unsigned char>(in ? 255 - frame * 11 : 0);
                p[2] = static_cast<unsigned char>(in ? 120 : 0);
                p[3] = static_cast<unsigned char>(in ? 255 : 0);
            }
        atlas = eng::Texture2D::createWithPixels(256, 256, pixels, true);
        other = eng::Texture2D::createWithPixels(256, 256, pixels, true);
        // The stage holds plain pointers, so both textures must be retained before the drain below
        // lets go of the pool's references.
        atlas->retain();
        other->retain();
        eng::PoolManager::drain();
    }
    ~Stage()
    {
        // The renderer goes first, while the view and its GL context still exist for it to release
        // its resources in.
        renderer.reset();
        delete view;
    }
    bool ready() const { return view && renderer && atlas; }
};

Stage& stage()
{
    static Stage s;
    return s;
}

// The velocities are in pixels per frame, not per second, so the path of a sprite does not depend
// on how fast frames are drawn. The sprite itself is kept alive by the root node.
struct Mover
{
    eng::Sprite* sprite;
    float vx, vy;
};

void drawMovingSprites(benchmark::State& state, bool alternateTextures)
{
    Stage& s = stage();
    if (!s.ready())
    {
        state.SkipWithError(("no GL context: " + s.error).c_str());
        return;
    }
    eng::Node* root = eng::Node::create();
    root->retain();
    std::vector<Mover> movers;
    movers.reserve(kSprites);
    unsigned int seed = 12345;
    // A small linear congruential generator that wraps at 32 bits and returns 16 of them scaled to
    // 0..1, both ends included. The fixed seed gives both cases the same layout and motion.
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.f;
    };
    for (int i = 0; i < kSprites; ++i)
    {
        // With alternation on, odd sprites take the second texture, so no two neighbours in
        // drawing order share one.
        eng::Texture2D* texture = (alternateTextures && i % 2) ? s.other : s.atlas;
        const int frame = i % 16;
        eng::Sprite* sprite = eng::Sprite::createWithSpriteFrame(eng::SpriteFrame::createWithTexture(
            texture,
            eng::Rect(static_cast<float>(frame % 4 * 64), static_cast<float>(frame / 4 * 64), 64.f, 64.f)));
        sprite->setPosition(next() * kWidth, next() * kHeight);
        sprite->setRotation(next() * 360.f);
        sprite->setScale(0.5f + next() * 0.5f);
        root->addChild(sprite);
        movers.push_back({sprite, (next() - 0.5f) * 8.f, (next() - 0.5f) * 8.f});
    }
    // Done before timing starts; the sprites survive because root holds them, and root because it
    // was retained.
    eng::PoolManager::drain();

    s.view->makeCurrent();
    long frames = 0;
    unsigned long long drawCalls = 0;
    for (auto _ : state)
    {
        for (Mover& m : movers)
        {
            eng::Vec2 p = m.sprite->getPosition() + eng::Vec2(m.vx, m.vy);
            // A sprite past the edge is still placed there, and only its direction turns. At x =
            // 1365 with vx = 3 it goes to 1368, turns, and is back at 1365 in the next frame.
            if (p.x < 0.f || p.x > kWidth) m.vx = -m.vx;
            if (p.y < 0.f || p.y > kHeight) m.vy = -m.vy;
            m.sprite->setPosition(p);
            m.sprite->setRotation(m.sprite->getRotation() + 1.f);
        }
        s.renderer->beginFrame();
        root->visit(s.renderer.get(), eng::AffineTransform::IDENTITY, 0);
        s.renderer->endFrame();
        s.renderer->finish();
        s.view->swapBuffers();
        ++frames;
        // Read after endFrame, when the frame's count is complete, and summed so that the counter
        // below is an average over the run.
        drawCalls += s.renderer->getLastFrameStats().drawCalls;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] =
        frames ? static_cast<double>(drawCalls) / static_cast<double>(frames) : 0.0;
    state.counters["sprites"] = kSprites;
    // Gives back the reference taken at the start, and with it the sprites, so the next case does
    // not begin with 2000 leftover nodes.
    root->release();
    eng::PoolManager::drain();
}

void BM_MovingSpritesOneAtlas(benchmark::State& state)
{
    drawMovingSprites(state, false);
}
void BM_MovingSpritesTwoTexturesAlternating(benchmark::State& state)
{
    drawMovingSprites(state, true);
}

// Wall time is used because drawing may be done by the GPU or by driver threads, which the CPU
// time of this thread would miss.
BENCHMARK(BM_MovingSpritesOneAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovingSpritesTwoTexturesAlternating)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
