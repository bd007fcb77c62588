// The contacts' cost: 300 boxes resting in a packed pile on a floor (many
// touching pairs, kept awake), one runner frame (CPhysicsWorld::Update with
// its contact listener filling the contact stack and the dispatch running
// both instances' empty Collision events of every record) against the same
// b2World stepped by the library alone once by 1/60 s with an empty
// listener, in turn. Goal: the runner's frame at most 1.3 times the bare
// step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>

#include "Bench_Physics.h"

namespace {

constexpr int kBoxes = 300;
constexpr int kColumns = 30;

class EmptyListener final : public b2ContactListener {
};

CPhysicsWorld* Started()
{
    // Resting, but never asleep: every touching pair is solved and
    // reported each step.
    static CPhysicsWorld* const world = Bench_StartBoxesRoom(
        {.name = "bench_physics_contacts", .boxes = kBoxes, .columns = kColumns, .spacingX = 17, .sleep = false});
    return world;
}

void BM_ContactsRunnerVsBare(benchmark::State& state)
{
    CPhysicsWorld* runner = Started();
    if (!runner) {
        state.SkipWithError("the game did not start");
        return;
    }
    b2World* world = runner->World();
    EmptyListener empty;
    using Clock = std::chrono::steady_clock;
    double runnerSeconds = 0, bareSeconds = 0;
    int64_t records = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        runner->Update(60, false, Room_Current());
        const Clock::time_point t1 = Clock::now();
        world->SetContactListener(&empty);
        const Clock::time_point t2 = Clock::now();
        world->Step(1.0f / 60, 10, 10);
        world->ClearForces();
        const Clock::time_point t3 = Clock::now();
        world->SetContactListener(runner->Listener());
        records += world->GetContactCount();
        runnerSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0 + t3 - t2).count());
    }
    state.counters["runner_us"] = runnerSeconds * 1e6 / double(state.iterations());
    state.counters["bare_us"] = bareSeconds * 1e6 / double(state.iterations());
    state.counters["contacts"] = double(records) / double(state.iterations());
    state.counters["ratio"] = bareSeconds > 0 ? runnerSeconds / bareSeconds : 0;
}

}  // namespace

BENCHMARK(BM_ContactsRunnerVsBare)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);

BENCHMARK_MAIN();
