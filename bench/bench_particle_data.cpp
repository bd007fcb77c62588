// The particle data writer: every field (flags 31) of 10000 particles into
// a grow buffer of alignment 1, as physics_particle_get_data writes them,
// against memcpy of the same 280000 bytes, in turn. Goal: the writer at
// most 6 times the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "physics/Physics_Particle_Data.h"
#include "physics/Physics_World.h"
#include "script/IBuffer.h"

namespace {

constexpr int kParticles = 10000;
// With 10000 particles this comes to 280000 bytes, the size the writer's output must match after
// the loop.
constexpr int kBytes = kParticles * 28;

void BM_ParticleDataVsMemcpy(benchmark::State& state)
{
    CPhysicsWorld world(0.1f, 60);
    CPhysicsParticleSystem& particles = world.Particles();
    // Lays a 100 by 100 grid one unit apart: particle 250 lands at (50, 2), with flags 2 and last
    // argument 0.
    for (int i = 0; i < kParticles; ++i)
        particles.CreateParticle(uint32_t(i & 7), b2Vec2(float(i % 100), float(i / 100)), b2Vec2(1, -1),
                                 PhysicsParticleColour{uint8_t(i), 2, 3, 255}, i % 5);
    IBuffer buffer(kBytes, BUFFER_GROW, 1);
    std::vector<uint8_t> source(kBytes, 7), target(kBytes);
    using Clock = std::chrono::steady_clock;
    double writerSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Physics_WriteParticleData(&world, &buffer, 31, 0, kParticles);
        benchmark::DoNotOptimize(buffer.Data());
        const Clock::time_point t1 = Clock::now();
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the copied bytes count as observed; target is never read, so the compiler could
        // otherwise drop the memcpy.
        benchmark::ClobberMemory();
        const Clock::time_point t2 = Clock::now();
        writerSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        // The manual time spans both halves, so the benchmark's own time column is writer plus
        // copy; the counters separate them.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    // Checked once after all passes, so it also requires that passes don't accumulate: two
    // appended ones would leave 560000 bytes.
    if (buffer.UsedSize() != kBytes) state.SkipWithError("the writer wrote the wrong size");
    state.counters["writer_us"] = writerSeconds * 1e6 / double(state.iterations());
    state.counters["memcpy_us"] = copySeconds * 1e6 / double(state.iterations());
    // A copy total of zero reports 0 instead of dividing by it.
    state.counters["ratio"] = copySeconds > 0 ? writerSeconds / copySeconds : 0;
}

}  // namespace

BENCHMARK(BM_ParticleDataVsMemcpy)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

BENCHMARK_MAIN();
