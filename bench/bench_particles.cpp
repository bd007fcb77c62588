// Particles: one step of 10,000 particles of one type (speed with an
// increment, gravity, size increment, two colours and three alphas over the
// life) against the anchor, a plain structure-of-arrays loop doing the same
// arithmetic; goal at most 2x the anchor. Drawing them as built-in shapes
// into the vertex batch against a plain loop that reserves and writes the
// same 60,000 vertices; goal at most 1.5x. Both measured in the same run.
// Run under SDL_VIDEODRIVER=offscreen.
#include <cmath>
#include <vector>

#include "Bench_GL.h"
#include "data/Game_File.h"
#include "host/Colour.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "sprite/Texture_DeviceRenderer.h"

namespace {

constexpr int kParticles = 10000;
constexpr float kPi = 3.1415927f;

struct Setup {
    int32_t system = -1;
    int32_t type = -1;
    Setup()
    {
        bench_gl::TheRenderer();
        g_GameFile.version2 = true;
        Texture_InstallRenderer();  // the shapes' textures are made through it
        EmbeddedImages_Register(EmbeddedImageTable);
        Particle_InitShapes();
        type = ParticleType_Create();
        ParticleType_SetShape(type, 1);
        ParticleType_SetLife(type, 1 << 30, 1 << 30);
        ParticleType_SetSpeed(type, 1, 3, -0.001f, 0);
        ParticleType_SetDirection(type, 0, 360, 0, 0);
        ParticleType_SetGravity(type, 0.01f, 270);
        ParticleType_SetSize(type, 0.2f, 0.4f, 0.0001f, 0);
        ParticleType_SetColour2(type, 0x2040FF, 0xFF4020);
        ParticleType_SetAlpha3(type, 1, 0.5f, 0);
        system = ParticleSystem_CreateEmpty(-1, true);
        ParticleSystem_CreateParticles(system, 8, 8, type, kParticles);
    }
};

Setup& S()
{
    static Setup s;
    return s;
}

float Wiggle(int32_t n, int32_t period)
{
    float v = float(n % period) * 4.0f / float(period);
    if (v > 2) v = 4 - v;
    return v - 1;
}

// The anchor: the same per-particle arithmetic over plain arrays.
void BM_StepAnchor(benchmark::State& state)
{
    std::vector<float> x(kParticles, 8), y(kParticles, 8), speed(kParticles, 2), direction(kParticles, 45);
    std::vector<float> size(kParticles, 0.3f), alpha(kParticles, 1);
    std::vector<int32_t> age(kParticles, 0), life(kParticles, 1 << 30), colour(kParticles, 0), seed(kParticles);
    for (int i = 0; i < kParticles; ++i) seed[size_t(i)] = i * 7;
    const float g = 270 * kPi / 180;
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(kParticles); ++i) {
            ++age[i];
            if (age[i] >= life[i]) continue;
            speed[i] = std::max(0.0f, speed[i] - 0.001f);
            const float d = direction[i] * kPi / 180;
            const float vx = speed[i] * std::cos(d) + 0.01f * std::cos(g);
            const float vy = -speed[i] * std::sin(d) - 0.01f * std::sin(g);
            const float a = std::atan2(vy, vx) * 180 / kPi;
            float dir = a <= 0 ? -a : 360 - a;
            dir -= 360 * std::floor(dir / 360);
            direction[i] = dir;
            speed[i] = std::sqrt(vx * vx + vy * vy);
            const float w1 = Wiggle(age[i] + 3 * seed[i], 24), w2 = Wiggle(age[i] + 4 * seed[i], 20);
            const float dd = (dir + w1 * 0) * kPi / 180, s = speed[i] + w2 * 0;
            x[i] += std::cos(dd) * s;
            y[i] -= std::sin(dd) * s;
            size[i] = std::max(0.0f, size[i] + 0.0001f);
            colour[i] = int32_t(Colour_Merge(0x2040FF, 0xFF4020, std::min(1.0f, float(age[i]) / float(life[i]))));
            const float f = 2.0f * float(age[i]) / float(life[i]);
            alpha[i] = f < 1 ? (1 - f) * 1 + f * 0.5f : (f - 1) * 0 + (2 - f) * 0.5f;
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(alpha.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_StepAnchor)->Unit(benchmark::kMicrosecond);

void BM_ParticleStep(benchmark::State& state)
{
    const int32_t system = S().system;
    for (auto _ : state) ParticleSystem_Update(system);
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// Ends a drawn frame as the batch benchmark does: the batch reaches the
// device and the device finishes.
void EndFrame(bench_gl::Renderer& r)
{
    Graphics_Flush();
    Graphics_StartFrame();
    Graphics_SetRenderTarget(0, r.target);
    Graphics_EndDeviceFrame();
    Device_Finish();
}

// The drawing anchor: the same 60,000 vertices reserved and written into
// the batch in a plain loop.
void BM_DrawAnchor(benchmark::State& state)
{
    bench_gl::Renderer& r = bench_gl::TheRenderer();
    S();
    Graphics_SetRenderTarget(0, r.target);
    const CParticleEmitter* e = ParticleEmitter_Get(S().system, 0);
    for (auto _ : state) {
        for (int32_t i = 0; i < e->particle_count; ++i) {
            const CParticle& p = e->particles[size_t(i)];
            auto* v = static_cast<bench_gl::Vertex*>(Graphics_AllocVerts(kPrimTriangleList, r.texture, 24, 6));
            const float h = 32 * p.size, cx = std::trunc(p.x), cy = std::trunc(p.y);
            const float xs[6] = {cx - h, cx + h, cx + h, cx + h, cx - h, cx - h};
            const float ys[6] = {cy - h, cy - h, cy + h, cy + h, cy + h, cy - h};
            for (int k = 0; k < 6; ++k) v[k] = bench_gl::Vertex{0, 0, uint32_t(p.colour), xs[k], ys[k], 0};
        }
        EndFrame(r);
    }
    state.SetItemsProcessed(state.iterations() * e->particle_count);
}
BENCHMARK(BM_DrawAnchor)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw(benchmark::State& state)
{
    bench_gl::Renderer& r = bench_gl::TheRenderer();
    const int32_t system = S().system;
    Graphics_SetRenderTarget(0, r.target);
    for (auto _ : state) {
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        EndFrame(r);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
