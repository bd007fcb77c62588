// The built-in effects (see Particle_Effects.h).
#include "particle/Particle_Effects.h"

#include <cmath>

#include "data/Game_File.h"
#include "host/Random.h"
#include "host/Timing.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

// Turns a single effect request into particles in one of two shared particle systems.
// Effect_Create makes sure the systems and types exist, works out the frame factor, packs the
// request into an Effect and hands it to the function for that kind. That function first writes
// its settings into a shared type and only then creates the particles, because birth reads speed,
// life and size from the type. The types are reused from call to call, and live particles keep
// reading increments, gravity and alpha from them. One function-local EffectState holds every
// index, with -1 for none.
struct EffectState {
    int32_t below = -1;
    int32_t above = -1;
    // Stays true when a script destroys a single effect type, so Effect_InitSystems does not
    // refill that slot; only Effect_TypesFreed sets it back.
    bool typesMade = false;
    int32_t types[kEffectTypeCount];
    int32_t (*measuredRate)() = nullptr;

    EffectState()
    {
        for (int32_t& t : types) t = -1;
    }
};

EffectState& E()
{
    static EffectState state;
    return state;
}

// The first of each kind's types in the table of made types; the kinds
// with one type per size class take first + class.
constexpr int32_t kFirstType[12] = {0, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 34};

// 0 small, 1 medium, 2 large.
int32_t SizeClass(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// A life of n steps at the frame factor: n / f, nearest, halves to even.
int32_t Life(float n, float f) { return int32_t(std::nearbyint(n / f)); }

// One request, ready for the kind functions. The size is already a class from 0 to 2, so it can
// index their three-entry tables without a check.
struct Effect {
    int32_t system;
    float x, y;
    int32_t size;  // the class
    int32_t colour;
    float f;

    // Large smoke is kind 4 with offset 2: kFirstType[4] is 15, so it uses types[17]. The offset
    // is not checked, and one that is too large would reach into the next kind's types.
    int32_t Type(int32_t kind, int32_t offset = 0) const { return E().types[kFirstType[kind] + offset]; }
    void Create(int32_t type, int32_t count, float px, float py, int32_t c) const
    {
        ParticleSystem_CreateParticlesColour(system, px, py, type, c, count);
    }
    void Create(int32_t type, int32_t count) const { Create(type, count, x, y, colour); }
};

// Each size class owns two neighbouring types, the main one at 2 * c and the smoke at 2 * c + 1,
// so the large class uses offsets 4 and 5 of the six.
void Explosion(const Effect& e)
{
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f}, kMainIncr[3] = {0.05f, 0.1f, 0.2f},
                           kSpeed[3] = {2, 4, 7}, kSpeedIncr[3] = {-0.1f, -0.18f, -0.2f},
                           kSmokeIncr[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
    const int32_t c = e.size;
    const int32_t main = e.Type(kEffectExplosion, 2 * c), smoke = e.Type(kEffectExplosion, 2 * c + 1);
    ParticleType_SetShape(main, 10);
    ParticleType_SetSize(main, kSize[c], kSize[c], kMainIncr[c] * e.f, 0);
    ParticleType_SetOrientation(main, 0, 360, 0, 0, false);
    ParticleType_SetDirection(main, 0, 360, 0, 0);
    ParticleType_SetSpeed(main, kSpeed[c] * e.f, kSpeed[c] * e.f, kSpeedIncr[c] * e.f, 0);
    ParticleType_SetAlpha3(main, 0.6f, 0.3f, 0);
    // Speeds and increments are multiplied by the factor and lives divided by it, so growth over a
    // life stays the same. Medium at factor 0.5 lives at least 24 steps growing 0.05 each, against
    // 12 steps of 0.1 at factor 1.
    ParticleType_SetLife(main, Life(kLifeMin[c], e.f), Life(kLifeMax[c], e.f));
    ParticleType_SetShape(smoke, 10);
    ParticleType_SetSize(smoke, kSize[c], kSize[c], kSmokeIncr[c] * e.f, 0);
    ParticleType_SetOrientation(smoke, 0, 360, 0, 0, false);
    ParticleType_SetAlpha3(smoke, 0.8f, 0.4f, 0);
    // Both bounds are the main type's longest life, so the smoke does not vanish before the last
    // of the main particles.
    ParticleType_SetLife(smoke, Life(kLifeMax[c], e.f), Life(kLifeMax[c], e.f));
    e.Create(main, 20);
    // Colour 0 is black, whatever colour the caller asked for. The smoke is appended after the
    // twenty main particles, so old-to-new drawing puts it over them.
    e.Create(smoke, 1, e.x, e.y, 0);
}

void RingOrEllipse(const Effect& e, int32_t kind)
{
    static constexpr float kRingIncr[3] = {0.15f, 0.25f, 0.4f}, kEllipseIncr[3] = {0.2f, 0.35f, 0.6f};
    static constexpr float kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
    const int32_t c = e.size, t = e.Type(kind, c);
    ParticleType_SetShape(t, 6);
    // The shape starts at size 0 and only grows; no speed is set, the spreading comes from the
    // size increment alone.
    ParticleType_SetSize(t, 0, 0, (kind == kEffectRing ? kRingIncr : kEllipseIncr)[c] * e.f, 0);
    if (kind == kEffectEllipse) ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    ParticleType_SetLife(t, Life(kLifeMin[c], e.f), Life(kLifeMax[c], e.f));
    e.Create(t, 1);
}

void Firework(const Effect& e)
{
    static constexpr float kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr float kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    const int32_t c = e.size, t = e.Type(kEffectFirework, 1);
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    // Speeds are drawn from a slow minimum up to the class's maximum, so the burst fills its whole
    // area instead of forming a thin ring.
    ParticleType_SetSpeed(t, 0.5f * e.f, kSpeed[c] * e.f, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    // Direction 270 is down the screen: Move subtracts the sine from y, so gravity there makes y
    // grow.
    ParticleType_SetGravity(t, kGravity[c] * e.f, 270);
    ParticleType_SetAlpha3(t, 1, 0.7f, 0.4f);
    ParticleType_SetLife(t, Life(kLifeMin[c], e.f), Life(kLifeMax[c], e.f));
    e.Create(t, kCount[c]);
}

// Smoke and rising smoke: one particle at a time about (x, y), the y offset
// drawn before the x offset.
void Smoke(const Effect& e, int32_t kind)
{
    static constexpr float kSizeMin[3] = {0.2f, 0.4f, 0.4f}, kSizeMax[3] = {0.4f, 0.7f, 1.0f};
    static constexpr float kLife[3] = {25, 30, 50}, kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
    static constexpr int32_t kReach[3] = {5, 15, 30}, kCount[3] = {6, 11, 16};
    const int32_t c = e.size, t = e.Type(kind, c);
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSizeMin[c], kSizeMax[c], -0.01f * e.f, 0);
    if (kind == kEffectSmokeUp) {
        ParticleType_SetDirection(t, 90, 90, 0, 0);
        ParticleType_SetSpeed(t, kSpeedMin[c] * e.f, kSpeedMax[c] * e.f, 0, 0);
    }
    ParticleType_SetAlpha3(t, 0.4f, 0.2f, 0);
    ParticleType_SetLife(t, Life(kLife[c], e.f), Life(kLife[c], e.f));
    const int32_t h = kReach[c];
    for (int32_t i = 0; i < kCount[c]; ++i) {
        // The draw covers 0 to about 2 * h and is shifted back by h, which centres it on the
        // point; for the medium size that is about 15 pixels either way. Each particle has its own
        // position and therefore its own create call.
        const float py = e.y - float(h) + float(Random_Int(2 * h));
        const float px = e.x - float(h) + float(Random_Int(2 * h));
        e.Create(t, 1, px, py, e.colour);
    }
}

// Star, spark and flare: one shrinking particle.
void Shine(const Effect& e, int32_t kind)
{
    // Size, increment and life are matched so that the particle shrinks to nothing as its life
    // ends: 0.4 / 0.02 = 20, 0.75 / 0.03 = 25 and 1.2 / 0.04 = 30 steps. Change one and the others
    // must follow.
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f}, kIncr[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr float kLife[3] = {20, 25, 30};
    const int32_t shape = kind == kEffectStar ? 4 : kind == kEffectSpark ? 9 : 8;
    const int32_t c = e.size, t = e.Type(kind, c);
    ParticleType_SetShape(t, shape);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    ParticleType_SetSize(t, kSize[c], kSize[c], kIncr[c] * e.f, 0);
    ParticleType_SetLife(t, Life(kLife[c], e.f), Life(kLife[c], e.f));
    e.Create(t, 1);
}

void Cloud(const Effect& e)
{
    static constexpr float kSize[3] = {2, 4, 8};
    const int32_t c = e.size, t = e.Type(kEffectCloud, c);
    ParticleType_SetShape(t, 10);
    ParticleType_SetScale(t, 1, 0.5f);
    // Alpha runs from 0 to 0.3 at mid-life and back to 0, so a cloud fades in and out instead of
    // popping.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    ParticleType_SetLife(t, Life(100, e.f), Life(100, e.f));
    ParticleType_SetSize(t, kSize[c], kSize[c], 0, 0);
    e.Create(t, 1);
}

// Rain and snow fall over the whole current room from just above its top.
void Weather(const Effect& e, int32_t kind)
{
    const CRoom* room = Room_Current();
    if (!room) return;
    const bool rain = kind == kEffectRain;
    static constexpr int32_t kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
    const int32_t t = e.Type(kind);
    const double w = double(room->width);
    const float h = float(room->height);
    if (rain) {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, 7 * e.f, 7 * e.f, 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        // In a room 480 high at factor 1 this gives 96 steps of 7 pixels, 672 in all, enough to
        // fall from above the top edge past the bottom.
        const int32_t life = int32_t(std::nearbyint(h * 0.2f / e.f));
        ParticleType_SetLife(t, life, life);
    } else {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, 2.5f * e.f, 3 * e.f, 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetLife(t, int32_t(std::nearbyint(h * 0.5f / e.f)),
                             int32_t(std::nearbyint(double(room->height) * 0.5 / double(e.f))));
    }
    // The factor 1.2 as the single-precision constant it is, widened.
    constexpr double kSpread = double(1.2f);
    const int32_t count = (rain ? kRain : kSnow)[e.size];
    for (int32_t i = 0; i < count; ++i) {
        // Rain at 260 degrees drifts left while it falls, so starting points reach 1.2 room widths
        // to keep the right side covered. Snow drifts both ways and starts up to 60 pixels left of
        // the room as well.
        double px = w * (Random_Real(1.0) * kSpread);
        if (!rain) px -= 60;
        // Between 30 and 10 pixels above the room, so particles do not appear in view.
        const double py = Random_Real(20.0) - 30;
        e.Create(t, 1, float(px), float(py), e.colour);
    }
}

}  // namespace

void Effect_InitSystems()
{
    EffectState& s = E();
    if (!ParticleSystem_Exists(s.below)) {
        // Persistent, so ParticleSystem_RoomEnd keeps it. Outside layer mode this returns -1, the
        // depth call does nothing, and the next effect tries again.
        s.below = ParticleSystem_CreateEmpty(-1, true);
        ParticleSystem_SetDepth(s.below, 50);
    }
    if (!ParticleSystem_Exists(s.above)) {
        s.above = ParticleSystem_CreateEmpty(-1, true);
        ParticleSystem_SetDepth(s.above, -15000);
    }
    if (!s.typesMade) {
        s.typesMade = true;
        for (int32_t& t : s.types) t = ParticleType_Create();
    }
}

float Effect_FrameFactor()
{
    float speed;
    if (Data_IsVersion2()) {
        // room_speed's value, truncated.
        const double fps = FrameTimer::GetFPS();
        // The bounds keep the conversion to int32_t defined; a rate outside them counts as 0 and
        // leads to factor 1.
        speed = fps > 0 && fps < 2147483647.0 ? float(int32_t(fps)) : 0.0f;
    } else {
        const CRoom* room = Room_Current();
        if (!room) return 1;
        speed = float(room->speed);
    }
    const float measured = E().measuredRate ? float(E().measuredRate()) : 0.0f;
    // Past this test both rates are above 30, so neither division meets zero and the result is
    // below 1.
    if (!(speed > 30 && measured > 30)) return 1;
    // Speed 60 measured at 60 gives ratio 1 and factor 30 / 60 = 0.5. Speed 60 measured at 40
    // gives ratio 1.5, so the measured rate is used: 30 / 40 = 0.75.
    const float ratio = speed / measured;
    return ratio < 1.2f ? 30 / speed : 30 / measured;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    Effect_InitSystems();
    // Read as unsigned, a negative kind becomes a huge number, so one comparison rejects both ends
    // before kFirstType is indexed.
    if (uint32_t(kind) > uint32_t(kEffectSnow)) return;
    const Effect e{below ? E().below : E().above, x, y, SizeClass(size), colour, Effect_FrameFactor()};
    switch (kind) {
    case kEffectExplosion: Explosion(e); break;
    case kEffectRing:
    case kEffectEllipse: RingOrEllipse(e, kind); break;
    case kEffectFirework: Firework(e); break;
    case kEffectSmoke:
    case kEffectSmokeUp: Smoke(e, kind); break;
    case kEffectStar:
    case kEffectSpark:
    case kEffectFlare: Shine(e, kind); break;
    case kEffectCloud: Cloud(e); break;
    // After the range check only rain and snow can get here.
    default: Weather(e, kind); break;
    }
}

void Effect_ClearAll()
{
    // Before the first effect both indexes are -1, which ParticleSystem_ClearParticles ignores.
    ParticleSystem_ClearParticles(E().below);
    ParticleSystem_ClearParticles(E().above);
}

void Effect_SetMeasuredRateHook(int32_t (*rate)()) { E().measuredRate = rate; }

int32_t Effect_BelowSystem() { return E().below; }
int32_t Effect_AboveSystem() { return E().above; }
int32_t Effect_Type(int32_t i) { return i >= 0 && i < kEffectTypeCount ? E().types[i] : -1; }

void Effect_TypesFreed()
{
    EffectState& s = E();
    s.typesMade = false;
    for (int32_t& t : s.types) t = -1;
}

void Effect_SystemDestroyed(int32_t index)
{
    EffectState& s = E();
    if (index == s.below) s.below = -1;
    if (index == s.above) s.above = -1;
}
