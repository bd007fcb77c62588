// Birth, spawning and the per-step update of particles (see
// Particle_System.h). The random draws happen in a fixed order: speed,
// direction, angle, life, the birth colour's draws, size, the frame (only
// for a random-frame type), the seed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "host/Colour.h"
#include "host/Console.h"
#include "host/Error.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"

namespace {

constexpr float kPi = 3.1415927f;

float Linear(float min, float max) { return Particle_RandomInRange(min, max, 0); }

// The low 8 bits of a channel drawn between two parameters.
uint32_t Channel(int32_t min, int32_t max)
{
    return uint32_t(Particle_Truncate(Linear(float(min), float(max)))) & 0xFF;
}

// `n` spawns by the one-in-|n| rule for a negative n; 0 spawns nothing.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0) return n;
    const double u = Random_Real(1.0);
    return int32_t(u * (-double(n))) == 0 ? 1 : 0;
}

}  // namespace

int32_t Particle_Truncate(float f)
{
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(f);
}

float Particle_RandomInRange(float min, float max, int32_t distribution)
{
    const float range = max - min;
    // A range that is not a number is drawn in like any other.
    if (range <= 0) return min;
    if (distribution == 1 || distribution == 2) {
        float t;
        for (;;) {
            t = float((Random_Real(1.0) - 0.5) * 6.0);
            const float p = std::exp(-t * t / 2.0f);
            const double u = Random_Real(1.0);
            if (double(p) > u) break;
        }
        if (distribution == 1) t += 3.0f;
        else if (t < 0) t += 6.0f;
        return t * 0.16666667f * range + min;
    }
    return float(Random_Real(1.0) * double(range) + double(min));
}

float Particle_Wiggle(int32_t n, int32_t period)
{
    float v = float(n % period) * 4.0f / float(period);
    if (v > 2) v = 4 - v;
    return v - 1;
}

void Particle_ComputeColour(CParticle* p)
{
    const CParticleType* t = ParticleType_Get(p->type);
    if (!t) return;
    if (p->age > 0 && p->life > 0) {
        const float ratio = float(p->age) / float(p->life);
        if (t->colour_mode == kParticleColourTwo) {
            p->colour = int32_t(Colour_Merge(uint32_t(t->colour[0]), uint32_t(t->colour[1]), std::min(1.0f, ratio)));
        } else if (t->colour_mode == kParticleColourThree) {
            const float f = std::min(2.0f, 2.0f * ratio);
            p->colour = f < 1 ? int32_t(Colour_Merge(uint32_t(t->colour[0]), uint32_t(t->colour[1]), f))
                              : int32_t(Colour_Merge(uint32_t(t->colour[1]), uint32_t(t->colour[2]), f - 1));
        }
        return;
    }
    if (p->age != 0) return;
    switch (t->colour_mode) {
    case kParticleColourOne:
    case kParticleColourTwo:
    case kParticleColourThree: p->colour = t->colour[0]; break;
    case kParticleColourRGB: {
        const uint32_t r = Channel(t->colour[0], t->colour[1]);
        const uint32_t g = Channel(t->colour[2], t->colour[3]);
        const uint32_t b = Channel(t->colour[4], t->colour[5]);
        p->colour = int32_t(r | g << 8 | b << 16);
        break;
    }
    case kParticleColourHSV: {
        const int32_t h = Particle_Truncate(Linear(float(t->colour[0]), float(t->colour[1])));
        const int32_t s = Particle_Truncate(Linear(float(t->colour[2]), float(t->colour[3])));
        const int32_t v = Particle_Truncate(Linear(float(t->colour[4]), float(t->colour[5])));
        p->colour = int32_t(ColourHSV_ToRGB(ColourHSV_Set(float(h), float(s), float(v))));
        break;
    }
    case kParticleColourMix:
        p->colour = int32_t(Colour_Merge(uint32_t(t->colour[0]), uint32_t(t->colour[1]), float(Random_Real(1.0))));
        break;
    default: break;
    }
}

void Particle_Init(float x, float y, int32_t type, CParticle* p)
{
    const CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->alive = true;
    p->type = type;
    p->speed = Linear(t->speed_min, t->speed_max);
    p->direction = Linear(t->dir_min, t->dir_max);
    p->angle = Linear(t->ang_min, t->ang_max);
    p->life = Particle_Truncate(Linear(float(t->life_min), float(t->life_max)));
    p->age = 0;
    Particle_ComputeColour(p);
    p->alpha = t->alpha1;
    p->size = Linear(t->size_min, t->size_max);
    p->frame = t->random ? Random_Int(10000) : t->frame;
    p->seed = Random_Int(100000);
}

ParticleLimits& Particle_Limits()
{
    static ParticleLimits limits;
    return limits;
}

int32_t ParticleSystem_Allowance(CParticleSystem* s, int64_t asked, const char* caller)
{
    if (asked <= 0) return 0;
    int64_t held = 0;
    for (const auto& e : s->emitters) held += e->particle_count;
    const ParticleLimits& limits = Particle_Limits();
    // A call over its own limit makes nothing; one that would pass the
    // system's makes what still fits.
    const int64_t room = std::min<int64_t>(limits.perSystem, std::numeric_limits<int32_t>::max()) - held;
    const int64_t allowed = asked > limits.perCall ? 0 : std::clamp<int64_t>(room, 0, asked);
    if (allowed == asked) {
        s->refusing = false;
        return int32_t(asked);
    }
    if (!s->refusing)
        DebugConsole.Output("%s :: %lld particles refused (a system holds at most %lld, a call makes at most %lld)\n",
                            caller, static_cast<long long>(asked - allowed), static_cast<long long>(limits.perSystem),
                            static_cast<long long>(limits.perCall));
    s->refusing = true;
    return int32_t(allowed);
}

CParticle* ParticleEmitter_AppendParticle(CParticleEmitter* e, float x, float y, int32_t type)
{
    // The array grows by half its size: a long run of appends copies each
    // particle a few times, not once per hundred.
    if (e->particle_count >= e->Capacity())
        e->particles.resize(std::max<size_t>(size_t(e->particle_count) + 100, size_t(e->particle_count) * 3 / 2));
    CParticle* p = &e->particles[size_t(e->particle_count++)];
    *p = CParticle{};
    Particle_Init(x, y, type, p);
    return p;
}

void ParticleEmitter_AddParticles(int32_t system, int32_t emitter, float x, float y, int32_t type, int32_t count,
                                  bool useColour, int32_t colour)
{
    CParticleEmitter* e = ParticleSystem_Get(system)->emitters[size_t(emitter)].get();
    for (int32_t i = 0; i < count; ++i) {
        // A close request ends a long creation early.
        if (Timing_StopRequested()) return;
        CParticle* p = ParticleEmitter_AppendParticle(e, x, y, type);
        if (useColour) p->colour = colour;
    }
}

namespace {

void CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count, bool useColour, int32_t colour)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsole.Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        DebugConsole.Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // The first emitter takes them; a system without one gets one, even
    // for no particles.
    if (s->emitters.empty()) ParticleEmitter_Create(system);
    if (count <= 0) return;
    count = ParticleSystem_Allowance(s, count, "part_particles_create");
    if (count <= 0) return;
    ParticleEmitter_AddParticles(system, 0, x, y, type, count, useColour, colour);
}

// Pass 1: ageing, death and step spawning, then the dead leave. The count
// is read again on every turn: particles this pass appends to the array
// (spawns into the first emitter) are aged and examined in the same pass.
// A chain of short-lived types that spawn each other at death ends at the
// system's limit on particles.
void AgeAndSpawn(int32_t system, int32_t emitter)
{
    for (int32_t i = 0;; ++i) {
        // The array may grow and move while spawning: re-read it each time.
        CParticleEmitter* e = ParticleSystem_Get(system)->emitters[size_t(emitter)].get();
        if (i >= e->particle_count) break;
        CParticle& p = e->particles[size_t(i)];
        const CParticleType* t = ParticleType_Get(p.type);
        // A record appended for a type that did not exist was never born:
        // it goes unseen.
        if (!p.alive) continue;
        ++p.age;
        const float x = p.x, y = p.y;
        const int32_t self = p.type;
        if (p.age >= p.life) {
            p.alive = false;
            if (t) {
                const int32_t type = t->death_type, n = SpawnCount(t->death_number);
                if (n > 0) CreateParticles(system, x, y, type, n, false, 0);
            }
            continue;
        }
        if (!t) continue;
        // The chance is drawn first; only a spawn that would happen is
        // refused for being of the particle's own type.
        const int32_t type = t->step_type, n = SpawnCount(t->step_number);
        if (n <= 0) continue;
        if (type == self) {
            Error_Raise("Error: a particle cannot spawn another of the same type");
            continue;
        }
        CreateParticles(system, x, y, type, n, false, 0);
    }
    CParticleEmitter* e = ParticleSystem_Get(system)->emitters[size_t(emitter)].get();
    int32_t kept = 0;
    for (int32_t i = 0; i < e->particle_count; ++i) {
        CParticle& p = e->particles[size_t(i)];
        if (!p.alive) continue;
        if (kept != i) e->particles[size_t(kept)] = p;
        ++kept;
    }
    e->particle_count = kept;
}

void Move(CParticle& p, const CParticleType& t)
{
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed += t.speed_incr;
    if (p.speed < 0) p.speed = 0;
    p.direction += t.dir_incr;
    p.angle += t.ang_incr;
    if (t.grav_amount != 0) {
        const float d = p.direction * kPi / 180.0f, g = t.grav_dir * kPi / 180.0f;
        const float vx = p.speed * std::cos(d) + t.grav_amount * std::cos(g);
        const float vy = -p.speed * std::sin(d) - t.grav_amount * std::sin(g);
        if (vx != 0) {
            const float a = std::atan2(vy, vx) * 180.0f / kPi;
            p.direction = a <= 0 ? -a : 360.0f - a;
        } else if (vy > 0) {
            p.direction = 270;
        } else if (vy < 0) {
            p.direction = 90;
        }
        p.direction -= 360.0f * std::floor(p.direction / 360.0f);
        p.speed = std::sqrt(vx * vx + vy * vy);
    }
    const float w1 = Particle_Wiggle(p.age + 3 * p.seed, 24), w2 = Particle_Wiggle(p.age + 4 * p.seed, 20);
    const float d = (p.direction + w1 * t.dir_wiggle) * kPi / 180.0f;
    const float s = p.speed + w2 * t.speed_wiggle;
    p.x += std::cos(d) * s;
    p.y -= std::sin(d) * s;
}

void Appearance(CParticle& p, const CParticleType& t)
{
    p.size += t.size_incr;
    if (p.size < 0) p.size = 0;
    Particle_ComputeColour(&p);
    const float f = p.life <= 0 ? 1.0f : 2.0f * float(p.age) / float(p.life);
    p.alpha = f < 1 ? (1 - f) * t.alpha1 + f * t.alpha2 : (f - 1) * t.alpha3 + (2 - f) * t.alpha2;
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count)
{
    CreateParticles(system, x, y, type, count, false, 0);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t count)
{
    CreateParticles(system, x, y, type, count, true, colour);
}

void ParticleEmitter_StepParticles(int32_t system, int32_t emitter)
{
    AgeAndSpawn(system, emitter);
    CParticleEmitter* e = ParticleSystem_Get(system)->emitters[size_t(emitter)].get();
    const int32_t count = e->particle_count;
    // Pass 2, motion, then pass 3, appearance; a particle of a missing type
    // does neither.
    for (int32_t i = 0; i < count; ++i) {
        CParticle& p = e->particles[size_t(i)];
        if (const CParticleType* t = ParticleType_Get(p.type)) Move(p, *t);
    }
    for (int32_t i = 0; i < count; ++i) {
        CParticle& p = e->particles[size_t(i)];
        if (const CParticleType* t = ParticleType_Get(p.type)) Appearance(p, *t);
    }
}

void ParticleSystem_ClearParticles(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    for (auto& e : s->emitters) {
        std::vector<CParticle>().swap(e->particles);
        e->particle_count = 0;
    }
}
