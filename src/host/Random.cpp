// WELL512a generator state and draws (Panneton, L'Ecuyer and Matsumoto).
#include "host/Random.h"

namespace {

constexpr RandomState Random_Seeded(uint32_t seed)
{
    RandomState state{};
    // Each word is below 65536: the LCG's high half, shifted down logically.
    uint32_t x = seed;
    for (uint32_t& word : state.words) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    state.index = 0;
    state.seed = seed;
    return state;
}

// Constant-initialised to the state of seed 0, so the generator is ready
// before any code runs, whatever order other globals are built in.
constinit RandomState g_random = Random_Seeded(0);

}  // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_random = Random_Seeded(seed);
    return seed;
}

uint32_t Random_GetSeed()
{
    return g_random.seed;
}

uint32_t Random_Next()
{
    uint32_t* s = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.index = i;
    return s[i];
}

int32_t Random_Int(int32_t n)
{
    if (n == 0) {
        return 0;
    }
    // The magnitude in unsigned arithmetic, so INT32_MIN gives 2^31.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(Random_Next() % magnitude);
}

double Random_Real(double x)
{
    return Random_Next() * (1.0 / 4294967296.0) * x;
}

void Random_SaveState(RandomState* out)
{
    *out = g_random;
}

void Random_RestoreState(const RandomState* in)
{
    // A state from outside (a snapshot) must not index past the 16 words.
    g_random = *in;
    g_random.index &= 15;
}
