// Particles: the random draws (checked draw by draw against the seeded
// generator), birth, the three passes of a step with spawning and its
// errors, particles made at a point, and emitters: bursts over the region
// shapes, streams, destruction and draining. Systems here stand in no room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "data/Game_File.h"
#include "host/Colour.h"
#include "host/Console.h"
#include "host/Random.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "script/Builtin_TestSupport.h"

namespace {

std::string g_console;

class Particles : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        m_layerMode = g_GameFile.version2;
        g_GameFile.version2 = true;
        Particle_ResetAll();
        g_console.clear();
        Console_Settings().overlayLogHook = [](const char* text) { g_console += text; };
        Random_SetSeed(1234);
        system = ParticleSystem_CreateEmpty(-1, true);
        ASSERT_EQ(system, 0);
    }
    void TearDown() override
    {
        Console_Settings().overlayLogHook = nullptr;
        Particle_ResetAll();
        g_GameFile.version2 = m_layerMode;
        BuiltinFixture::TearDown();
    }
    CParticleEmitter* Emitter(int32_t e = 0) { return ParticleEmitter_Get(system, e); }
    CParticle& P(int32_t i, int32_t e = 0) { return Emitter(e)->particles[size_t(i)]; }
    int32_t Count(int32_t e = 0) { return Emitter(e)->particle_count; }
    // A type that lives long and stands still.
    static int32_t Still()
    {
        const int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, 1000, 1000);
        return t;
    }

    int32_t system = -1;
    bool m_layerMode = false;
};

double Draw() { return Random_Real(1.0); }

TEST_F(Particles, RandomInRangeDrawsAsTheGeneratorSays)
{
    // No range: the minimum, and nothing drawn.
    Random_SetSeed(7);
    EXPECT_EQ(Particle_RandomInRange(5, 5, 1), 5);
    EXPECT_EQ(Particle_RandomInRange(5, 2, 0), 5);
    const uint32_t next = Random_Next();
    Random_SetSeed(7);
    EXPECT_EQ(Random_Next(), next);
    // A range that is not a number is drawn in: one draw, and no number.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [min, max] : {std::pair{inf, inf}, {0.0f, nan}}) {
        Random_SetSeed(7);
        EXPECT_TRUE(std::isnan(Particle_RandomInRange(min, max, 0))) << min << " " << max;
        const uint32_t after = Random_Next();
        Random_SetSeed(7);
        Draw();
        EXPECT_EQ(Random_Next(), after) << min << " " << max;
    }

    // Linear: one draw, in double precision.
    Random_SetSeed(7);
    const float linear = Particle_RandomInRange(2, 6, 0);
    Random_SetSeed(7);
    EXPECT_EQ(linear, float(Draw() * 4.0 + 2.0));

    // Gaussian and inverse gaussian: t by rejection, then shifted.
    for (const int32_t distribution : {1, 2}) {
        Random_SetSeed(99);
        const float got = Particle_RandomInRange(0, 6, distribution);
        Random_SetSeed(99);
        float t;
        for (;;) {
            t = float((Draw() - 0.5) * 6.0);
            const float p = std::exp(-t * t / 2.0f);
            if (double(p) > Draw()) break;
        }
        t = distribution == 1 ? t + 3 : t < 0 ? t + 6 : t;
        EXPECT_EQ(got, t * 0.16666667f * 6.0f) << distribution;
    }
    // Gaussian values cluster in the middle, inverse gaussian ones at the
    // ends.
    int middle = 0, ends = 0;
    for (int i = 0; i < 2000; ++i) {
        middle += std::fabs(Particle_RandomInRange(0, 6, 1) - 3) < 1 ? 1 : 0;
        const float v = Particle_RandomInRange(0, 6, 2);
        ends += v < 1 || v > 5 ? 1 : 0;
    }
    EXPECT_GT(middle, 1200);
    EXPECT_GT(ends, 1200);
}

TEST_F(Particles, BirthDrawsInItsFixedOrder)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetOrientation(t, 10, 20, 0, 0, false);
    ParticleType_SetLife(t, 30, 60);
    ParticleType_SetColourRGB(t, 0, 255, 100, 100, 10, 300);
    ParticleType_SetSize(t, 1, 2, 0, 0);
    ParticleType_SetSprite(t, -1, true, false, true);
    ParticleType_SetAlpha1(t, 0.25f);
    Random_SetSeed(42);
    ParticleSystem_CreateParticles(system, 3, 4, t, 1);
    const CParticle p = P(0);

    Random_SetSeed(42);
    EXPECT_EQ(p.speed, float(Draw() * 2 + 1));
    EXPECT_EQ(p.direction, float(Draw() * 360));
    EXPECT_EQ(p.angle, float(Draw() * 10 + 10));
    EXPECT_EQ(p.life, int32_t(float(Draw() * 30 + 30)));
    const uint32_t r = uint32_t(int32_t(float(Draw() * 255))) & 0xFF;
    const uint32_t b = uint32_t(int32_t(float(Draw() * 290 + 10))) & 0xFF;  // green's range is empty
    EXPECT_EQ(p.colour, int32_t(r | 100 << 8 | b << 16));
    EXPECT_EQ(p.size, float(Draw() + 1));
    EXPECT_EQ(p.frame, Random_Int(10000));
    EXPECT_EQ(p.seed, Random_Int(100000));
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.alpha, 0.25f);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.xprevious, 3);
    EXPECT_EQ(p.yprevious, 4);
}

TEST_F(Particles, MotionGravityAndAppearanceOverTheSteps)
{
    // Gravity pulls a resting particle down.
    const int32_t falling = Still();
    ParticleType_SetGravity(falling, 0.5f, 270);
    ParticleSystem_CreateParticles(system, 10, 10, falling, 1);
    ParticleSystem_Update(system);
    EXPECT_FLOAT_EQ(P(0).speed, 0.5f);
    EXPECT_NEAR(P(0).direction, 270, 1e-3);
    EXPECT_NEAR(P(0).y, 10.5f, 1e-5);
    EXPECT_NEAR(P(0).x, 10, 1e-5);
    EXPECT_EQ(P(0).yprevious, 10);

    // A speed that runs down stops at 0.
    ParticleSystem_ClearParticles(system);
    const int32_t slowing = Still();
    ParticleType_SetSpeed(slowing, 2, 2, -1, 0);
    ParticleSystem_CreateParticles(system, 0, 0, slowing, 1);
    for (const float want : {1.0f, 0.0f, 0.0f}) {
        ParticleSystem_Update(system);
        EXPECT_EQ(P(0).speed, want);
    }
    EXPECT_FLOAT_EQ(P(0).x, 1);

    // Alpha over two halves of a life of 10.
    ParticleSystem_ClearParticles(system);
    const int32_t fading = ParticleType_Create();
    ParticleType_SetLife(fading, 10, 10);
    ParticleType_SetAlpha3(fading, 1, 0.5f, 0);
    ParticleSystem_CreateParticles(system, 0, 0, fading, 1);
    EXPECT_EQ(P(0).alpha, 1);
    const float want[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    for (const float a : want) {
        ParticleSystem_Update(system);
        EXPECT_NEAR(P(0).alpha, a, 1e-6) << P(0).age;
    }
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);

    // Three colours over a life of 100; a colour given at creation lasts
    // until the first step.
    const int32_t c = ParticleType_Create();
    ParticleType_SetColour3(c, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleSystem_CreateParticlesColour(system, 0, 0, c, 0x123456, 1);
    EXPECT_EQ(P(0).colour, 0x123456);
    for (int i = 0; i < 25; ++i) ParticleSystem_Update(system);
    EXPECT_EQ(uint32_t(P(0).colour), Colour_Merge(0x0000FF, 0x00FF00, 0.5f));
    for (int i = 0; i < 50; ++i) ParticleSystem_Update(system);
    EXPECT_EQ(uint32_t(P(0).colour), Colour_Merge(0x00FF00, 0xFF0000, 0.5f));
}

TEST_F(Particles, DeathAndStepSpawning)
{
    const int32_t spark = Still();
    ParticleType_SetSpeed(spark, 2, 2, 0, 0);
    const int32_t flash = ParticleType_Create();
    ParticleType_SetLife(flash, 1, 1);
    ParticleType_SetSpeed(flash, 5, 5, 0, 0);
    ParticleType_SetDeath(flash, 3, spark);
    ParticleSystem_CreateParticles(system, 7, 8, flash, 2);
    ParticleSystem_Update(system);
    // Both died in their first step without moving; six sparks born at the
    // birth position into the same array, aged and moved in the same step.
    ASSERT_EQ(Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(P(i).type, spark);
        EXPECT_EQ(P(i).xprevious, 7);
        EXPECT_EQ(P(i).x, 9);
        EXPECT_EQ(P(i).age, 1);
    }
    // Spawned into another emitter than the one stepped: first stepped in
    // the next step (the first emitter was stepped already).
    ParticleSystem_ClearParticles(system);
    const int32_t second = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, second, flash, 1);
    ParticleSystem_Update(system);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(P(0).age, 0);
    EXPECT_EQ(Count(second), 0);
    ParticleEmitter_Destroy(system, second);

    // A type of life 1 that spawns itself at death: each new one dies in
    // the same pass, until the system's limit ends the chain in that step.
    ParticleSystem_ClearParticles(system);
    const ParticleLimits saved = Particle_Limits();
    Particle_Limits() = ParticleLimits{500, 500};
    const int32_t phoenix = ParticleType_Create();
    ParticleType_SetLife(phoenix, 1, 1);
    ParticleType_SetDeath(phoenix, 1, phoenix);
    ParticleSystem_CreateParticles(system, 0, 0, phoenix, 1);
    g_console.clear();
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(std::count(g_console.begin(), g_console.end(), '\n'), 1) << g_console;
    Particle_Limits() = saved;

    // A type that would spawn its own kind every step: an error per
    // particle and step, nothing spawned.
    ParticleSystem_ClearParticles(system);
    const int32_t selfish = Still();
    ParticleType_SetStep(selfish, 1, selfish);
    ParticleSystem_CreateParticles(system, 0, 0, selfish, 2);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(s_errors.size(), 4u);
    EXPECT_EQ(s_errors[0], "Error: a particle cannot spawn another of the same type");
    // With a chance of spawning its own kind, the chance is drawn first and
    // only a particle whose draw would spawn raises the error.
    ParticleSystem_ClearParticles(system);
    s_errors.clear();
    const int32_t gambler = Still();
    ParticleType_SetStep(gambler, -2, gambler);
    ParticleSystem_CreateParticles(system, 0, 0, gambler, 40);
    Random_SetSeed(5);
    ParticleSystem_Update(system);
    Random_SetSeed(5);
    size_t wouldSpawn = 0;
    for (int i = 0; i < 40; ++i) wouldSpawn += int32_t(Draw() * 2) == 0 ? 1 : 0;
    EXPECT_GT(wouldSpawn, 0u);
    EXPECT_LT(wouldSpawn, 40u);
    EXPECT_EQ(s_errors.size(), wouldSpawn);
    EXPECT_EQ(Count(), 40);

    // One in four: over many steps about a quarter spawn, never more than
    // one each.
    ParticleSystem_ClearParticles(system);
    const int32_t seeder = Still();
    ParticleType_SetStep(seeder, -4, spark);
    ParticleSystem_CreateParticles(system, 0, 0, seeder, 400);
    ParticleSystem_Update(system);
    const int32_t spawned = Count() - 400;
    EXPECT_GT(spawned, 60);
    EXPECT_LT(spawned, 140);
}

TEST_F(Particles, AParticleOfADestroyedTypeAgesButNeitherMovesNorSpawns)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 3, 3);
    ParticleType_SetSpeed(t, 2, 2, 0, 0);
    ParticleType_SetStep(t, 1, Still());
    ParticleSystem_CreateParticles(system, 0, 0, t, 1);
    ParticleType_Destroy(t);
    ParticleSystem_Update(system);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(P(0).age, 1);
    EXPECT_EQ(P(0).x, 0);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Particles, CreatingAtAPointChecksTheSystemAndTheType)
{
    const int32_t t = Still();
    EXPECT_EQ(ParticleSystem_Get(system)->EmitterCount(), 0);
    // No particles: the system still gets its first emitter.
    ParticleSystem_CreateParticles(system, 1, 2, t, 0);
    EXPECT_EQ(ParticleSystem_Get(system)->EmitterCount(), 1);
    EXPECT_TRUE(ParticleEmitter_Exists(system, 0));
    ParticleSystem_CreateParticles(system, 1, 2, t, 5);
    EXPECT_EQ(ParticleSystem_Get(system)->EmitterCount(), 1);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Emitter()->Capacity(), 100);
    ParticleSystem_CreateParticles(system + 1, 1, 2, t, 5);
    EXPECT_NE(g_console.find("part_particles_create :: particle system does not exist!\n"), std::string::npos);
    ParticleSystem_CreateParticles(system, 1, 2, t + 1, 5);
    EXPECT_NE(g_console.find("part_particles_create :: particle type does not exist!\n"), std::string::npos);
    ParticleSystem_CreateParticles(system, 1, 2, t, -3);
    EXPECT_EQ(Count(), 5);
    // An array past 2^31 - 1 particles is refused before anything is made.
    ParticleSystem_CreateParticles(system, 1, 2, t, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 5);
}

// Regions of 0..100 x 0..50: every particle inside its shape, and a burst
// makes exactly what it asks for however many points it throws away.
TEST_F(Particles, BurstsFillTheirRegionShape)
{
    const int32_t t = Still();
    struct Case {
        int32_t shape, distribution;
        bool (*inside)(float x, float y);
    } cases[] = {
        {0, 0, [](float x, float y) { return x >= 0 && x <= 100 && y >= 0 && y <= 50; }},
        {1, 0, [](float x, float y) {
             return (x - 50) / 50 * ((x - 50) / 50) + (y - 25) / 25 * ((y - 25) / 25) <= 1.0001f;
         }},
        {2, 0, [](float x, float y) { return std::fabs(x - 50) / 50 + std::fabs(y - 25) / 25 <= 1.0001f; }},
        {3, 0, [](float x, float y) { return std::fabs(y - x / 2) < 1e-3f; }},
        {1, 2, [](float x, float y) {
             return (x - 50) / 50 * ((x - 50) / 50) + (y - 25) / 25 * ((y - 25) / 25) <= 1.0001f;
         }},
        {7, 1, [](float x, float y) { return x >= 0 && x <= 100 && y >= 0 && y <= 50; }},
    };
    for (const Case& c : cases) {
        const int32_t e = ParticleEmitter_Create(system);
        ParticleEmitter_SetRegion(system, e, 0, 100, 0, 50, c.shape, c.distribution);
        ParticleEmitter_Burst(system, e, t, 30);
        ASSERT_EQ(Count(e), 30) << c.shape;
        EXPECT_EQ(Emitter(e)->Capacity(), 30);
        for (int32_t i = 0; i < 30; ++i) EXPECT_TRUE(c.inside(P(i, e).x, P(i, e).y)) << c.shape << " " << i;
    }
    // A point region.
    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, e, 10, 10, 20, 20, 0, 0);
    ParticleEmitter_Burst(system, e, t, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(P(i, e).x == 10 && P(i, e).y == 20);
}

// A burst's draws, replayed from the same seed: the count draw of a
// negative number, then for each point t1, t2, for an inverse gaussian
// off the line the coin and the uniform coordinate it replaces, then the
// particle's own draws (only the seed for this type); discarded points
// draw again.
TEST_F(Particles, BurstsDrawInTheirFixedOrder)
{
    const int32_t t = Still();
    struct Case {
        int32_t shape, distribution, number;
    } cases[] = {{0, 0, 4}, {0, 2, 6}, {3, 2, 4}, {1, 0, 6}, {2, 1, 5}, {1, 2, 6}, {0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " distribution " << c.distribution);
        const int32_t e = ParticleEmitter_Create(system);
        ParticleEmitter_SetRegion(system, e, 10, 110, 20, 70, c.shape, c.distribution);
        Random_SetSeed(77);
        ParticleEmitter_Burst(system, e, t, c.number);
        Random_SetSeed(77);
        int32_t number = c.number;
        if (number < 0) number = Random_Int(-number) == 0 ? 1 : 0;
        ASSERT_EQ(Count(e), number);
        for (int32_t i = 0; i < number;) {
            float t1 = Particle_RandomInRange(0, 1, c.distribution);
            float t2 = Particle_RandomInRange(0, 1, c.distribution);
            if (c.distribution == 2 && c.shape != 3) {
                if (Draw() < 0.5) t1 = float(Draw());
                else t2 = float(Draw());
            }
            if (c.shape == 1 && (t1 - 0.5f) * (t1 - 0.5f) + (t2 - 0.5f) * (t2 - 0.5f) > 0.25f) continue;
            if (c.shape == 2 && std::fabs(t1 - 0.5f) + std::fabs(t2 - 0.5f) > 0.5f) continue;
            EXPECT_EQ(P(i, e).x, 10 + 100.0f * t1) << i;
            EXPECT_EQ(P(i, e).y, 20 + 50.0f * (c.shape == 3 ? t1 : t2)) << i;
            EXPECT_EQ(P(i, e).seed, Random_Int(100000)) << i;
            ++i;
        }
    }
}

// A call over its limit makes nothing; one that would pass the system's
// limit makes what fits. One console line for each run of refusals. Types
// that spawn each other every step stop at the system's limit.
TEST_F(Particles, LimitsCapASystemAndACallWithOneConsoleLine)
{
    const ParticleLimits saved = Particle_Limits();
    Particle_Limits() = ParticleLimits{1000, 600};
    const int32_t t = Still();
    ParticleSystem_CreateParticles(system, 0, 0, t, 1000000000);
    EXPECT_EQ(Count(), 0);
    ParticleSystem_CreateParticles(system, 0, 0, t, 600);
    EXPECT_EQ(Count(), 600);
    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, e, t, 500);
    EXPECT_EQ(Count(e), 400);
    EXPECT_EQ(g_console, "part_particles_create :: 1000000000 particles refused (a system holds at most 1000, a "
                         "call makes at most 600)\n"
                         "part_emitter_burst :: 100 particles refused (a system holds at most 1000, a call makes at "
                         "most 600)\n");
    // Refused again: the same run, no further line.
    g_console.clear();
    ParticleSystem_CreateParticles(system, 0, 0, t, 5);
    ParticleEmitter_Burst(system, e, t, 5);
    EXPECT_EQ(Count() + Count(e), 1000);
    EXPECT_EQ(g_console, "");

    ParticleSystem_ClearParticles(system);
    g_console.clear();
    const int32_t a = Still(), b = Still();
    ParticleType_SetStep(a, 3, b);
    ParticleType_SetStep(b, 3, a);
    ParticleSystem_CreateParticles(system, 0, 0, a, 1);
    for (int i = 0; i < 20; ++i) ParticleSystem_Update(system);
    EXPECT_EQ(Count() + Count(e), 1000);
    EXPECT_EQ(std::count(g_console.begin(), g_console.end(), '\n'), 1) << g_console;
    Particle_Limits() = saved;
}

TEST_F(Particles, BurstCounts)
{
    const int32_t t = Still();
    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, e, t, 0);
    EXPECT_EQ(Count(e), 0);
    for (int i = 0; i < 5; ++i) ParticleEmitter_Burst(system, e, t, -1);
    EXPECT_EQ(Count(e), 5);
    int32_t before = Count(e);
    int32_t times = 0;
    for (int i = 0; i < 400; ++i) {
        ParticleEmitter_Burst(system, e, t, -4);
        EXPECT_LE(Count(e) - before, 1);
        times += Count(e) - before;
        before = Count(e);
    }
    EXPECT_GT(times, 60);
    EXPECT_LT(times, 140);
    // A stream of -10: one particle in about ten steps, never two at once.
    const int32_t s = ParticleEmitter_Create(system);
    ParticleEmitter_SetStream(system, s, t, -10);
    int32_t streamed = 0;
    for (int i = 0; i < 900; ++i) {
        ParticleSystem_UpdateAll();
        EXPECT_LE(Count(s) - streamed, 1);
        streamed = Count(s);
    }
    EXPECT_GT(streamed, 50);
    EXPECT_LT(streamed, 130);
    // Past a call's limit (below): refused, nothing allocated.
    const int32_t capacity = Emitter(e)->Capacity();
    ParticleEmitter_Burst(system, e, t, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Emitter(e)->Capacity(), capacity);
    // A type that names nothing leaves dead records, gone unseen in the
    // next step.
    const int32_t live = Count(e);
    ParticleEmitter_Burst(system, e, 999, 2);
    EXPECT_EQ(Count(e), live + 2);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(e), live);
}

TEST_F(Particles, EmittersStreamDrainAndGiveTheirSlotsBack)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 3, 3);
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    const int32_t a = ParticleEmitter_Create(system), b = ParticleEmitter_Create(system);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 2);
    ParticleEmitter_SetStream(system, a, t, 2);
    ParticleSystem_Update(system);  // streams after stepping
    EXPECT_EQ(Count(a), 2);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(a), 4);

    // Destroyed: gone for scripts, its particles live out their lives.
    ParticleEmitter_Destroy(system, a);
    EXPECT_FALSE(ParticleEmitter_Exists(system, a));
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
    const float x = P(0, a).x;
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(a), 4);
    EXPECT_GT(P(0, a).x, x);
    EXPECT_EQ(ParticleEmitter_Create(system), 2);  // still draining: a new slot
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(a), 2);
    EXPECT_TRUE(Emitter(a)->draining);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(a), 0);
    EXPECT_FALSE(Emitter(a)->draining);
    EXPECT_EQ(ParticleEmitter_Create(system), a);

    // A stream order on an index out of range is refused with a message.
    ParticleEmitter_SetStream(system, 9, t, 1);
    EXPECT_NE(g_console.find("part_emitter_stream :: specified emitter does not exist\n"), std::string::npos);
    ParticleEmitter_SetStream(system + 5, 0, t, 1);
    EXPECT_NE(g_console.find("part_emitter_stream :: particle system does not exist!\n"), std::string::npos);

    // Clearing keeps the particles and stops the stream.
    ParticleEmitter_SetStream(system, b, t, 1);
    ParticleSystem_Update(system);
    ParticleEmitter_Clear(system, b);
    EXPECT_EQ(Emitter(b)->number, 0);
    EXPECT_EQ(Count(b), 1);

    // All at once: the particles go with the emitters.
    ParticleEmitter_DestroyAll(system);
    EXPECT_EQ(ParticleSystem_Get(system)->EmitterCount(), 0);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
}

TEST_F(Particles, DisabledEmittersAreNeitherUpdatedNorStreamed)
{
    const int32_t t = Still();
    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_SetStream(system, e, t, 1);
    Emitter(e)->enabled = false;
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(e), 0);
    // Automatic update off: the particles phase leaves the system alone.
    Emitter(e)->enabled = true;
    ParticleSystem_SetAutomaticUpdate(system, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(Count(e), 0);
    ParticleSystem_SetAutomaticUpdate(system, true);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(Count(e), 1);
}

}  // namespace

namespace {

// A system from an asset: the list walked from its last entry, so the last
// template is emitter 0; an entry naming no template makes no emitter; an
// enabled one-shot template bursts at once, a disabled one never; a stream
// starts with the first update. The draw order comes from the asset.
TEST_F(Particles, ASystemFromAnAssetTakesItsTemplatesLastFirst)
{
    const int32_t t = Still();
    CParticleEmitter stream, burst, off;
    stream.mode = 0, stream.number = 2, stream.parttype = t;
    burst.mode = 1, burst.number = 20, burst.parttype = t;
    off.mode = 1, off.number = 5, off.parttype = t, off.enabled = false;
    CParticleSystemAsset asset;
    asset.draw_order = 1;
    const int32_t a = ParticleTemplate_Add(stream, "A"), b = ParticleTemplate_Add(burst, "B");
    const int32_t c = ParticleTemplate_Add(off, "C");
    asset.emitters = {a, b, 999, c};
    const int32_t s = ParticleSystem_Create(&asset, -1, true, nullptr);
    ASSERT_EQ(s, 1);
    const CParticleSystem* made = ParticleSystem_Get(s);
    ASSERT_EQ(made->EmitterCount(), 3);
    EXPECT_EQ(made->emitters[0]->name, ParticleTemplate_Get(c)->name);
    EXPECT_EQ(made->emitters[1]->name, ParticleTemplate_Get(b)->name);
    EXPECT_EQ(made->emitters[2]->name, ParticleTemplate_Get(a)->name);
    EXPECT_FALSE(made->oldtonew);
    const int32_t counts[3] = {0, 20, 0};
    for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(made->emitters[size_t(e)]->particle_count, counts[e]) << e;
    ParticleSystem_Update(s);
    const int32_t after[3] = {0, 20, 2};
    for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(made->emitters[size_t(e)]->particle_count, after[e]) << e;
    EXPECT_EQ(ParticleSystem_CountParticles(s), 22);
}

}  // namespace
