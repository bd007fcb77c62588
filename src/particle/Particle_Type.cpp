// The particle type table (see Particle_Type.h).
#include "particle/Particle_Type.h"

#include <memory>
#include <vector>

#include "particle/Particle_Effects.h"

namespace {

// Keeps particle types in one table of separately allocated records; a type's index in it is the
// id callers pass around. Setters reach their record through With, which looks the id up and drops
// the write when nothing lives there. A destroyed type leaves an empty slot that a later creation
// refills, so an id held past destruction may come to name a different type. Growing the table
// moves only the owning pointers, so a CParticleType* stays valid until its type is destroyed or
// ParticleType_FreeAll runs.
std::vector<std::unique_ptr<CParticleType>>& Types()
{
    static std::vector<std::unique_ptr<CParticleType>> types;
    return types;
}

// Calls f at most once and before returning, which is why the setters' lambdas can capture their
// arguments by reference.
template <typename F>
void With(int32_t index, F&& f)
{
    if (CParticleType* t = ParticleType_Get(index)) f(*t);
}

}  // namespace

CParticleType* ParticleType_Get(int32_t index)
{
    auto& types = Types();
    // The sign test must come first: cast to size_t, a negative index would become a huge one. A
    // destroyed type's slot passes both tests and yields its null pointer.
    return index >= 0 && size_t(index) < types.size() ? types[size_t(index)].get() : nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

int32_t ParticleType_Create()
{
    auto& types = Types();
    // Takes the lowest empty slot and grows the table only when there is none. With ids 0 to 2
    // made and 1 destroyed, the next two calls return 1 and 3.
    size_t slot = 0;
    while (slot < types.size() && types[slot]) ++slot;
    if (slot == types.size()) types.emplace_back();
    // A fresh record: additive off and colour parameters 4 to 6 zero, which
    // a clear then keeps.
    types[slot] = std::make_unique<CParticleType>();
    ParticleType_Clear(int32_t(slot));
    return int32_t(slot);
}

void ParticleType_Clear(int32_t index)
{
    With(index, [](CParticleType& t) {
        // Saved first because the assignment below overwrites the whole record with its defaults.
        // The record stays in place, so the id and pointers to it remain valid.
        const bool additive = t.additive;
        const int32_t c4 = t.colour[3], c5 = t.colour[4], c6 = t.colour[5];
        t = CParticleType{};
        t.additive = additive;
        t.colour[3] = c4, t.colour[4] = c5, t.colour[5] = c6;
    });
}

void ParticleType_Destroy(int32_t index)
{
    if (!ParticleType_Exists(index)) return;
    ParticleType_Clear(index);
    // Empties the slot without erasing it; erasing would shift every later type to another id.
    Types()[size_t(index)].reset();
}

void ParticleType_SetShape(int32_t index, int32_t shape)
{
    With(index, [&](CParticleType& t) {
        t.shape = shape;
        // Drops a sprite set earlier. ParticleType_SetSprite, in contrast, leaves the shape as it
        // was.
        t.sprite = -1;
    });
}

void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random)
{
    With(index, [&](CParticleType& t) {
        t.sprite = sprite;
        t.animate = animate;
        t.stretch = stretch;
        t.random = random;
    });
}

// The range is stored as given, with no swap or clamp when min exceeds max.
void ParticleType_SetSize(int32_t index, float min, float max, float incr, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.size_min = min, t.size_max = max, t.size_incr = incr, t.size_wiggle = wiggle;
    });
}

void ParticleType_SetScale(int32_t index, float x, float y)
{
    With(index, [&](CParticleType& t) { t.xscale = x, t.yscale = y; });
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max)
{
    With(index, [&](CParticleType& t) { t.life_min = min, t.life_max = max; });
}

void ParticleType_SetStep(int32_t index, int32_t number, int32_t type)
{
    With(index, [&](CParticleType& t) { t.step_number = number, t.step_type = type; });
}

void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type)
{
    With(index, [&](CParticleType& t) { t.death_number = number, t.death_type = type; });
}

void ParticleType_SetSpeed(int32_t index, float min, float max, float incr, float wiggle)
{
    With(index, [&](CParticleType& t) {
        t.speed_min = min, t.speed_max = max, t.speed_incr = incr, t.speed_wiggle = wiggle;
    });
}

void ParticleType_SetDirection(int32_t index, float min, float max, float incr, float wiggle)
{
    With(index, [&](CParticleType& t) { t.dir_min = min, t.dir_max = max, t.dir_incr = incr, t.dir_wiggle = wiggle; });
}

void ParticleType_SetGravity(int32_t index, float amount, float direction)
{
    With(index, [&](CParticleType& t) { t.grav_amount = amount, t.grav_dir = direction; });
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float incr, float wiggle, bool relative)
{
    With(index, [&](CParticleType& t) {
        t.ang_min = min, t.ang_max = max, t.ang_incr = incr, t.ang_wiggle = wiggle, t.ang_relative = relative;
    });
}

// Writes only the entry this mode uses; the others keep what an earlier mode left, so colour[] has
// meaning only together with colour_mode.
void ParticleType_SetColour1(int32_t index, int32_t colour)
{
    With(index, [&](CParticleType& t) {
        t.colour_mode = kParticleColourOne;
        t.colour[0] = colour;
    });
}

void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2)
{
    With(index, [&](CParticleType& t) {
        t.colour_mode = kParticleColourTwo;
        t.colour[0] = colour1, t.colour[1] = colour2;
    });
}

void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3)
{
    With(index, [&](CParticleType& t) {
        t.colour_mode = kParticleColourThree;
        t.colour[0] = colour1, t.colour[1] = colour2, t.colour[2] = colour3;
    });
}

// Fills the same two entries as ParticleType_SetColour2; the mode alone tells them apart.
void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2)
{
    With(index, [&](CParticleType& t) {
        t.colour_mode = kParticleColourMix;
        t.colour[0] = colour1, t.colour[1] = colour2;
    });
}

namespace {

// Replaces all six entries, as min and max pairs for three channels in turn. Entries 3 to 5 then
// outlast a ParticleType_Clear.
void SetSix(int32_t index, int32_t mode, const int32_t (&values)[6])
{
    With(index, [&](CParticleType& t) {
        t.colour_mode = mode;
        for (int i = 0; i < 6; ++i) t.colour[i] = values[i];
    });
}

}  // namespace

void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax)
{
    SetSix(index, kParticleColourRGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}

void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax)
{
    SetSix(index, kParticleColourHSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha1(int32_t index, float alpha)
{
    With(index, [&](CParticleType& t) { t.alpha1 = t.alpha2 = t.alpha3 = alpha; });
}

void ParticleType_SetAlpha2(int32_t index, float start, float end)
{
    With(index, [&](CParticleType& t) {
        t.alpha1 = start;
        // The middle value is the mean of the ends: 1 to 0.2 gives 0.6.
        t.alpha2 = (start + end) * 0.5f;
        t.alpha3 = end;
    });
}

void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3)
{
    With(index, [&](CParticleType& t) { t.alpha1 = a1, t.alpha2 = a2, t.alpha3 = a3; });
}

// The flag survives ParticleType_Clear, so only a call here turns it off on a live type.
void ParticleType_SetBlend(int32_t index, bool additive)
{
    With(index, [&](CParticleType& t) { t.additive = additive; });
}

void ParticleType_FreeAll()
{
    // Swapping with a temporary also releases the table's storage, which clear() would keep. Ids
    // start again from 0.
    std::vector<std::unique_ptr<CParticleType>>().swap(Types());
    // Runs after the swap, when every id already looks up as null.
    Effect_TypesFreed();
}

// Slots live, empty, live, empty give 2 live, highest 2 and length 4. With no live type highest is
// -1; either pointer may be null.
int32_t ParticleType_CountLive(int32_t* highest, int32_t* tableLength)
{
    const auto& types = Types();
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i]) ++live, top = int32_t(i);
    if (highest) *highest = top;
    if (tableLength) *tableLength = int32_t(types.size());
    return live;
}
