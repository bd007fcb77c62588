// The liquid's cost in a world's frame: two worlds with the same bodies (a
// tank of static walls and 50 dynamic boxes on its floor), one also
// holding 5000 water particles poured as a block into the tank and
// settled; one CPhysicsWorld::Update of each in turn. Reported as the
// ratio of the world with the liquid to the body-only anchor, to follow
// over time (no goal).
//
// The particle kinds' cost: the same 5000 particles filled as one group into
// a tank twice, once as water and once with every kind's flag (spring,
// elastic, viscous, powder, tensile, colour mixing, barrier, static
// pressure) in a solid group, each settled; one liquid step of each in
// turn. Goal: the kinds at most twice water's time.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>

#include "physics/Physics_World.h"

namespace {

constexpr int kParticles = 5000;

// The tank's static floor (top at 30) and walls (inner faces at 0 and 40).
void BuildWalls(b2World* w)
{
    b2BodyDef ground;
    b2Body* tank = w->CreateBody(&ground);
    b2PolygonShape part;
    part.SetAsBox(22, 1, b2Vec2(20, 31), 0);
    tank->CreateFixture(&part, 0);
    part.SetAsBox(1, 20, b2Vec2(-1, 10), 0);
    tank->CreateFixture(&part, 0);
    part.SetAsBox(1, 20, b2Vec2(41, 10), 0);
    tank->CreateFixture(&part, 0);
}

void BuildTank(CPhysicsWorld& world)
{
    b2World* w = world.World();
    BuildWalls(w);
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    for (int i = 0; i < 50; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(1.0f + 0.8f * float(i % 48), 29.6f - 0.8f * float(i / 48));
        w->CreateBody(&def)->CreateFixture(&box, 1);
    }
}

struct Worlds {
    Worlds() : bare(0.1f, 60), liquid(0.1f, 60)
    {
        BuildTank(bare);
        BuildTank(liquid);
        CPhysicsParticleSystem& particles = liquid.Particles();
        particles.SetRadius(0.25f);
        // 100 columns of 50 rows, 0.375 m apart, over the boxes.
        for (int i = 0; i < kParticles; ++i)
            particles.CreateParticle(0, b2Vec2(1.5f + 0.375f * float(i % 100), 27.5f - 0.375f * float(i / 100)),
                                     b2Vec2(0, 0), PhysicsParticleColour{}, 0);
        for (int frame = 0; frame < 120; ++frame) {
            bare.Update(60, false, nullptr);
            liquid.Update(60, false, nullptr);
        }
    }
    CPhysicsWorld bare, liquid;
};

void BM_ParticleStepVsBodiesOnly(benchmark::State& state)
{
    static Worlds worlds;
    using Clock = std::chrono::steady_clock;
    double liquidSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        worlds.liquid.Update(60, false, nullptr);
        const Clock::time_point t1 = Clock::now();
        worlds.bare.Update(60, false, nullptr);
        const Clock::time_point t2 = Clock::now();
        liquidSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["liquid_us"] = liquidSeconds * 1e6 / double(state.iterations());
    state.counters["bodies_us"] = bareSeconds * 1e6 / double(state.iterations());
    state.counters["particles"] = worlds.liquid.Particles().Count();
    state.counters["ratio"] = bareSeconds > 0 ? liquidSeconds / bareSeconds : 0;
}

// A library world holding the tank and the liquid filled as one group.
struct Liquid {
    explicit Liquid(uint32_t flags, uint32_t groupFlags) : world(b2Vec2(0, 10))
    {
        BuildWalls(&world);
        particles.SetRadius(0.25f);
        // 100 columns of 50 rows at the fill's spacing of 0.375 m.
        b2PolygonShape block;
        block.SetAsBox(18.75f, 9.375f);
        PhysicsParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.position.Set(20, 20);
        def.shape = &block;
        particles.CreateGroup(def);
        for (int step = 0; step < 120; ++step) Step();
    }
    void Step() { particles.Step(&world, 1.0f / 60); }
    b2World world;
    CPhysicsParticleSystem particles;
};

void BM_EveryParticleKindVsWater(benchmark::State& state)
{
    constexpr uint32_t kEvery = kParticleSpring | kParticleElastic | kParticleViscous | kParticlePowder |
                                kParticleTensile | kParticleColourMixing | kParticleBarrier | kParticleStaticPressure;
    static Liquid water(0, 0), kinds(kEvery, kParticleGroupSolid);
    using Clock = std::chrono::steady_clock;
    double kindsSeconds = 0, waterSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        kinds.Step();
        const Clock::time_point t1 = Clock::now();
        water.Step();
        const Clock::time_point t2 = Clock::now();
        kindsSeconds += std::chrono::duration<double>(t1 - t0).count();
        waterSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["kinds_us"] = kindsSeconds * 1e6 / double(state.iterations());
    state.counters["water_us"] = waterSeconds * 1e6 / double(state.iterations());
    state.counters["particles"] = kinds.particles.Count();
    state.counters["water_particles"] = water.particles.Count();
    state.counters["ratio"] = waterSeconds > 0 ? kindsSeconds / waterSeconds : 0;
}

}  // namespace

BENCHMARK(BM_EveryParticleKindVsWater)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK(BM_ParticleStepVsBodiesOnly)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

BENCHMARK_MAIN();
