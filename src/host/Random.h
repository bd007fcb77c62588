// The process-wide pseudo-random generator: WELL512a, seeded through a small
// linear congruential generator so that a seed reproduces the same sequence
// on every machine. It serves the random builtins, the engine's own random
// choices and the rollback layer, which saves and restores its state with
// each snapshot. Main thread only: the generator is not locked.
#pragma once
#include <cstdint>

// The saved form of the generator (72 bytes): the 16 state words in order,
// then the index of the word the next draw starts at, then the seed.
struct RandomState {
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomState) == 72);

// Seeds the generator and returns the seed. Before any call the generator
// holds the state of seed 0.
uint32_t Random_SetSeed(uint32_t seed);
// The value last given to Random_SetSeed (or restored with a state).
uint32_t Random_GetSeed();
uint32_t Random_Next();
// 0 ... |n| - 1 (also for negative n); 0 for n == 0, without drawing.
int32_t Random_Int(int32_t n);
// Random_Next() * 2^-32 * x, so 0 <= result < x for a positive x.
double Random_Real(double x);
void Random_SaveState(RandomState* out);
void Random_RestoreState(const RandomState* in);
