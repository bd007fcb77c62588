// The particle builtins' cost over the operations they wrap: making 10
// particles at a point through the builtin table (part_particles_create,
// five real arguments read by the getters) against calling
// ParticleSystem_CreateParticles directly; goal at most 1.3x. And a large
// explosion through effect_create_above (its two types set for the size,
// then 21 particles) reported beside the direct creation of the same 21
// particles. Both measured in the same run; after each call the emitter is
// emptied in place, so every iteration makes its particles into the same
// storage.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/Game_File.h"
#include "particle/Particle_Builtins.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "script/Builtin_Table.h"

namespace {

struct Setup {
    int32_t system = -1;
    int32_t type = -1;
    int createIndex = -1;
    int effectIndex = -1;
    Setup()
    {
        g_GameFile.version2 = true;
        Function_Particle_Init();
        Function_Find("part_particles_create", &createIndex);
        Function_Find("effect_create_above", &effectIndex);
        type = ParticleType_Create();
        ParticleType_SetLife(type, 1000, 1000);
        ParticleType_SetSpeed(type, 1, 3, 0, 0);
        ParticleType_SetDirection(type, 0, 360, 0, 0);
        system = ParticleSystem_CreateEmpty(-1, true);
        Effect_InitSystems();
    }
};

Setup& S()
{
    static Setup s;
    return s;
}

void Empty(int32_t system)
{
    if (CParticleEmitter* e = ParticleEmitter_Get(system, 0)) e->particle_count = 0;
}

// Arguments as a script passes them.
struct Arguments {
    std::vector<RValue> values;
    std::vector<RValue*> pointers;
    explicit Arguments(std::initializer_list<double> list)
    {
        for (double d : list) {
            RValue v = RValue_Undefined();
            v.InitReal(d);
            values.push_back(v);
        }
        for (RValue& v : values) pointers.push_back(&v);
    }
};

void BM_CreateDirect(benchmark::State& state)
{
    const Setup& s = S();
    for (auto _ : state) {
        ParticleSystem_CreateParticles(s.system, 8, 8, s.type, 10);
        Empty(s.system);
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CreateDirect);

void BM_CreateThroughTheTable(benchmark::State& state)
{
    const Setup& s = S();
    Arguments args{double(s.system), 8, 8, double(s.type), 10};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        Builtin_Call(nullptr, nullptr, result, 5, s.createIndex, args.pointers.data());
        Empty(s.system);
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CreateThroughTheTable);

void BM_ExplosionParticlesDirect(benchmark::State& state)
{
    S();
    const int32_t above = Effect_AboveSystem();
    for (auto _ : state) {
        ParticleSystem_CreateParticlesColour(above, 100, 100, Effect_Type(4), 0x40A0FF, 20);
        ParticleSystem_CreateParticlesColour(above, 100, 100, Effect_Type(5), 0, 1);
        Empty(above);
    }
    state.SetItemsProcessed(state.iterations() * 21);
}
BENCHMARK(BM_ExplosionParticlesDirect);

void BM_EffectCreateAboveLargeExplosion(benchmark::State& state)
{
    const Setup& s = S();
    Arguments args{0, 100, 100, 2, double(0x40A0FF)};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        Builtin_Call(nullptr, nullptr, result, 5, s.effectIndex, args.pointers.data());
        Empty(Effect_AboveSystem());
    }
    state.SetItemsProcessed(state.iterations() * 21);
}
BENCHMARK(BM_EffectCreateAboveLargeExplosion);

}  // namespace

BENCHMARK_MAIN();
