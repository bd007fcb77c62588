// The vertex batch: 10,000 textured quads a frame into a 16 x 16 target
// through Graphics_AllocVerts and Graphics_Flush, against a hand-written
// OpenGL loop that writes the same vertices and draws them in one call.
// Both wait for the device at the end of each frame, so the CPU time per
// frame includes the driver's vertex work (llvmpipe does it on the calling
// thread). Run under SDL_VIDEODRIVER=offscreen.
#include "Bench_GL.h"

namespace {

using namespace bench_gl;

// Argument: blending off (0) or the default alpha blending (1).
void BM_BatchQuads(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    Graphics_SetRenderTarget(0, r.target);
    RenderStateManager::SetRenderState(kRS_BlendEnable, uint32_t(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, r.texture, 24, 6));
            WriteQuad(v, i);
        }
        Graphics_Flush();
        Graphics_StartFrame();
        Graphics_SetRenderTarget(0, r.target);
        Graphics_EndDeviceFrame();
        Device_Finish();
    }
    state.counters["draws/frame"] = double(Graphics_BatchStats().lastFrameBatches);
}
BENCHMARK(BM_BatchQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The batch's own share: the same reservations and writes, each given back
// at once, so that nothing reaches the device.
void BM_BatchQuadsReserveOnly(benchmark::State& state)
{
    Renderer& r = TheRenderer();
    Graphics_SetRenderTarget(0, r.target);
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            auto* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleList, r.texture, 24, 6));
            WriteQuad(v, i);
            benchmark::DoNotOptimize(v);
            Graphics_UnallocVerts(6);
        }
    }
}
BENCHMARK(BM_BatchQuadsReserveOnly)->Unit(benchmark::kMicrosecond);

void BM_DirectGL(benchmark::State& state) { RunDirectGL(state, state.range(0) != 0); }
BENCHMARK(BM_DirectGL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
