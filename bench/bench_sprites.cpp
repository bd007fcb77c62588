// Sprites: 10,000 CSprite::Draw calls a frame over 4 one-pixel sprites on
// one page into a 16 x 16 target, against the hand-written OpenGL loop of
// the same quads (Bench_GL.h); and CSprite::CollisionSprite of two
// overlapping 64 x 64 precise sprites at 30 degrees against a plain loop
// that samples the same points of the same masks. Run under
// SDL_VIDEODRIVER=offscreen.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Bench_GL.h"
#include "host/Memory_Manager.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_DeviceRenderer.h"
#include "sprite/Texture_PageEntry.h"

namespace {

using namespace bench_gl;

// The heap as the runner's start-up sets it, for both sides of the pair:
// the GL driver gives its stream buffers new storage every frame, and with
// the C heap's own settings each store comes back as fresh pages to fault
// in.
void RunnerHeap()
{
    static const bool done = [] {
        MemoryManager::Init();
        return true;
    }();
    (void)done;
}

// Four sprites whose frames are pixels 0, 2, 4 and 6 of one 8 x 8 page.
struct PageSprites {
    CSprite* sprites[4];
    PageSprites()
    {
        TheRenderer();
        Texture_InstallRenderer();
        std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
        const int32_t page = GR_Texture_CreateFromRGBA(8, 8, white.data());
        for (int k = 0; k < 4; ++k) {
            auto* s = new CSprite();
            s->width = s->height = 1;
            s->frameCount = 1;
            auto* e = new TexturePageEntry();
            e->sourceX = int16_t(2 * k);
            e->sourceWidth = e->sourceHeight = e->targetWidth = e->targetHeight = 1;
            e->originalWidth = e->originalHeight = 1;
            e->texturePage = page;
            s->frames.push_back(e);
            s->copiesOwned = true;
            s->ComputeBoundingRadius();
            sprites[k] = s;
        }
    }
};

// Argument: blending off (0) or the default alpha blending (1).
void BM_SpriteDraw(benchmark::State& state)
{
    RunnerHeap();
    static PageSprites page;
    Renderer& r = TheRenderer();
    Graphics_SetRenderTarget(0, r.target);
    RenderStateManager::SetRenderState(kRS_BlendEnable, uint32_t(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            page.sprites[i & 3]->Draw(0, float(i % 16), float((i / 16) % 16), 1, 1, 0, 0xFFFFFF, 1);
        Graphics_Flush();
        Graphics_StartFrame();
        Graphics_SetRenderTarget(0, r.target);
        Graphics_EndDeviceFrame();
        Device_Finish();
    }
    state.counters["draws/frame"] = double(Graphics_BatchStats().lastFrameBatches);
}
BENCHMARK(BM_SpriteDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DirectGL(benchmark::State& state)
{
    RunnerHeap();
    RunDirectGL(state, state.range(0) != 0);
}
BENCHMARK(BM_DirectGL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Two 64 x 64 precise sprites: A solid, B solid only in its bottom-right
// pixel, which lies outside A: the test visits every point of the overlap
// and finds nothing.
struct MaskPair {
    CSprite a, b;
    SpriteRect boxA{}, boxB{};
    static constexpr float kAx = 100, kAy = 100, kBx = 120, kBy = 110, kAngle = 30;
    MaskPair()
    {
        std::vector<uint8_t> solid(64 * 64 * 4, 0xFF), corner(64 * 64 * 4, 0);
        corner[(63 * 64 + 63) * 4 + 3] = 0xFF;
        a.LoadFromPixels(solid.data(), 64, 64, 1, 1, false, false, 32, 32, true);
        b.LoadFromPixels(corner.data(), 64, 64, 1, 1, false, false, 32, 32, true);
        // Masks are made for sprites with transparency.
        a.transparent = b.transparent = true;
        a.BuildPreciseMasks();
        b.BuildPreciseMasks();
        if (!a.GetFrameMask(0) || !b.GetFrameMask(0)) std::abort();
        b.bboxLeft = a.bboxLeft = 0, b.bboxTop = a.bboxTop = 0;
        b.bboxRight = a.bboxRight = 63, b.bboxBottom = a.bboxBottom = 63;
        // The rotated squares' boxes: half-diagonal 45.25 around each centre.
        boxA = {kAx - 45.25f, kAy - 45.25f, kAx + 45.25f, kAy + 45.25f};
        boxB = {kBx - 45.25f, kBy - 45.25f, kBx + 45.25f, kBy + 45.25f};
    }
};

void BM_CollisionSprite(benchmark::State& state)
{
    static MaskPair m;
    for (auto _ : state) {
        const bool hit = m.a.CollisionSprite(0, m.boxA, MaskPair::kAx, MaskPair::kAy, 1, 1, MaskPair::kAngle, &m.b, 0,
                                             m.boxB, MaskPair::kBx, MaskPair::kBy, 1, 1, MaskPair::kAngle);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_CollisionSprite)->Unit(benchmark::kMicrosecond);

// The anchor: the same overlap walked point by point, each point mapped
// into both sprites by the same rotation and looked up in both masks.
void BM_MaskSamplingLoop(benchmark::State& state)
{
    static MaskPair m;
    const uint8_t* maskA = m.a.GetFrameMask(0);
    const uint8_t* maskB = m.b.GetFrameMask(0);
    const float t = -MaskPair::kAngle * 3.14159265358979f / 180.0f;
    const float c = std::cos(t), s = std::sin(t);
    const float x0 = std::floor(std::max(m.boxA.left, m.boxB.left)) + 0.5f;
    const float x1 = std::ceil(std::min(m.boxA.right, m.boxB.right));
    const float y0 = std::floor(std::max(m.boxA.top, m.boxB.top)) + 0.5f;
    const float y1 = std::ceil(std::min(m.boxA.bottom, m.boxB.bottom));
    auto solid = [](const uint8_t* mask, float fx, float fy) {
        if (fx < 0 || fx >= 64 || fy < 0 || fy >= 64) return false;
        const int x = int(fx), y = int(fy);
        return (mask[y * 8 + (x >> 3)] & (0x80u >> (x & 7))) != 0;
    };
    for (auto _ : state) {
        bool hit = false;
        for (float px = x0; px < x1 && !hit; px += 1)
            for (float py = y0; py < y1; py += 1) {
                float dx = px - MaskPair::kAx, dy = py - MaskPair::kAy;
                if (!solid(maskA, dy * s + dx * c + 32, dy * c - dx * s + 32)) continue;
                dx = px - MaskPair::kBx, dy = py - MaskPair::kBy;
                if (!solid(maskB, dy * s + dx * c + 32, dy * c - dx * s + 32)) continue;
                hit = true;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_MaskSamplingLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
