// The twelve built-in effects (explosion, ring, ellipse, firework, smoke,
// rising smoke, star, spark, flare, cloud, rain, snow) that scripts call
// without types or systems of their own.
//
// The effects live in two persistent particle systems, the below system at
// depth 50 and the above system at depth -15000, made on the first call and
// again whenever one is found gone. Their 35 particle types are made on the
// first call and kept; each call sets its kind's type for the size asked
// (speeds, increments and gravity scaled by the frame factor, lives divided
// by it) and creates the particles at once; from then on they step and draw
// as any other particles. An effect system a script destroyed is forgotten
// and made again, so effects never take over a system a script made in the
// freed slot; an effect type a script destroyed keeps its slot (see
// Effect_TypesFreed below).
//
// Main thread only.
#pragma once
#include <cstdint>

// Effect kinds.
enum : int32_t {
    kEffectExplosion = 0,
    kEffectRing = 1,
    kEffectEllipse = 2,
    kEffectFirework = 3,
    kEffectSmoke = 4,
    kEffectSmokeUp = 5,
    kEffectStar = 6,
    kEffectSpark = 7,
    kEffectFlare = 8,
    kEffectCloud = 9,
    kEffectRain = 10,
    kEffectSnow = 11,
};
constexpr int32_t kEffectTypeCount = 35;

// Sizes: 0 small, 2 large, anything else medium. A kind above 11 (read
// unsigned) makes the systems and types and nothing more; rain and snow
// cover the current room whatever x and y say.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// The systems and types, each made when missing.
void Effect_InitSystems();
// 30 over the game speed or over the measured rate (whichever the ratio of
// the two picks) when both are above 30; else 1.
float Effect_FrameFactor();
// The particles of both effect systems go; systems and types stay.
void Effect_ClearAll();

// The measured frame rate (frames counted in the last whole second); the
// frame loop installs it. Unset: 0.
void Effect_SetMeasuredRateHook(int32_t (*rate)());

// The systems (-1 until made) and the type made i-th (-1 until made).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_Type(int32_t i);

// Told by the type and system tables: every type freed (the next effect
// makes its types again), a system destroyed (the next effect makes it
// again, leaving alone a script's system that took its slot). A single
// effect type a script destroys stays the kind's slot: its particles are
// refused until a new type takes the slot, which the kind then sets and
// uses.
void Effect_TypesFreed();
void Effect_SystemDestroyed(int32_t index);
