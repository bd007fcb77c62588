// Particle types: the recipes particles are born from (how they look, how
// long they live, how they move, what they spawn) and the type table whose
// index is a type's id for scripts.
//
// Slots of destroyed types stay in the table, empty, and the lowest empty
// slot is reused; the table grows by one slot when none is free and never
// shrinks while the game runs. No setter checks or orders what it stores: a
// minimum above its maximum, a negative life or a shape outside 0..13 is
// kept as given, and the simulation and drawing act on what is stored.
//
// Units: room pixels, steps (one per frame), degrees counter-clockwise with
// 0 pointing right and 90 up, colours with red in the low byte, alphas 0..1.
// Main thread only.
#pragma once
#include <cstdint>

// Colour modes.
enum : int32_t {
    kParticleColourOne = 0,
    kParticleColourTwo = 1,    // first to second over the life
    kParticleColourThree = 2,  // first to second, then second to third
    kParticleColourRGB = 3,    // random channels at birth
    kParticleColourHSV = 4,    // random hue, saturation, value at birth
    kParticleColourMix = 5,    // random mix of the first two at birth
};

struct CParticleType {
    int32_t sprite = -1;
    int32_t frame = 0;
    bool animate = true;
    bool stretch = false;
    bool random = false;
    int32_t shape = 0;
    float size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t life_min = 100, life_max = 100;
    int32_t death_type = 0, death_number = 0;
    int32_t step_type = 0, step_number = 0;
    float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
    float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
    float grav_amount = 0, grav_dir = 270;
    float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
    bool ang_relative = false;
    int32_t colour_mode = kParticleColourOne;
    // color1..color3 and the three further parameters of modes 3 and 4.
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

// A new type with the defaults; its index.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// The type, or null for an index that names none.
CParticleType* ParticleType_Get(int32_t index);
// The defaults again, except `additive` and colour parameters 4 to 6.
void ParticleType_Clear(int32_t index);
void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t index, float x, float y);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetColour1(int32_t index, int32_t colour);
void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t index, float alpha);
void ParticleType_SetAlpha2(int32_t index, float start, float end);
void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t index, bool additive);
// Frees every type and the table, and tells the built-in effects that their
// types are gone.
void ParticleType_FreeAll();
// The number of live types; the highest live index (-1 none) and the
// table's length.
int32_t ParticleType_CountLive(int32_t* highest, int32_t* tableLength);
