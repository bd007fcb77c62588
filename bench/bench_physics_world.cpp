// The physics world's frame against the bare library step on the same
// world: 500 boxes in twenty stacks on a floor, in a room of the runner (one
// frame: CPhysicsWorld::Update at 60 steps and frames a second, the copy
// back to the 500 instances included), and the same b2World stepped by
// the library alone once by 1/60 s with the same iterations, in turn, for
// ten seconds from the stacks settled for two. Goal: the runner's frame at
// most 1.15 times the bare step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>

#include "Bench_Physics.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kStacks = 20;

CPhysicsWorld* Started()
{
    static CPhysicsWorld* const world =
        Bench_StartBoxesRoom({.name = "bench_physics_world", .boxes = kBoxes, .columns = kStacks, .spacingX = 60});
    return world;
}

// The two in turn on the one world, so that both meet the same bodies in
// the same state (awake, touching, falling asleep): one runner frame, then
// one bare step, each timed; the ratio is of their sums.
void BM_RunnerUpdateVsBareStep(benchmark::State& state)
{
    CPhysicsWorld* runner = Started();
    if (!runner) {
        state.SkipWithError("the game did not start");
        return;
    }
    b2World* world = runner->World();
    using Clock = std::chrono::steady_clock;
    double runnerSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        runner->Update(60, false, Room_Current());
        const Clock::time_point t1 = Clock::now();
        world->Step(1.0f / 60, 10, 10);
        world->ClearForces();
        const Clock::time_point t2 = Clock::now();
        runnerSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["runner_us"] = runnerSeconds * 1e6 / double(state.iterations());
    state.counters["bare_us"] = bareSeconds * 1e6 / double(state.iterations());
    state.counters["ratio"] = bareSeconds > 0 ? runnerSeconds / bareSeconds : 0;
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

}  // namespace

BENCHMARK(BM_RunnerUpdateVsBareStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);

BENCHMARK_MAIN();
