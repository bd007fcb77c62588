// The "Particle.." group: the part_type_*, part_system_*, part_particles_*
// and part_emitter_* builtins, particle_get_info and the effect builtins,
// registered in their fixed order. The time-source builtins are
// Function_Time.cpp's.
//
// Every builtin is a thin wrapper over one particle operation. Those with
// a fixed argument count do nothing when called with fewer arguments, and
// read their arguments from the last to the first, so a type error in a
// later argument is the one reported; part_system_create_layer reads from
// the first. Answers are reals (indices, counts, -1, 1 or 0); a builtin
// without an answer leaves the result undefined.
#include "particle/Particle_Builtins.h"

#include "data/Game_File.h"
#include "host/Error.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "sound/Audio_Main.h"

namespace {

// The object parameters are unnamed because no body here uses them. It expands to a plain function
// header, so a template line can stand in front of it.
#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// --- Particle types.

BUILTIN(F_PartTypeCreate)
{
    (void)argc, (void)args;
    result.AssignReal(ParticleType_Create());
}

BUILTIN(F_PartTypeDestroy)
{
    (void)result;
    if (argc >= 1) ParticleType_Destroy(VXGI32(args, 0));
}

BUILTIN(F_PartTypeExists)
{
    // Without an argument the result is not written, so a script sees undefined rather than 0.
    if (argc >= 1) result.AssignReal(ParticleType_Exists(VXGI32(args, 0)) ? 1 : 0);
}

BUILTIN(F_PartTypeClear)
{
    (void)result;
    if (argc >= 1) ParticleType_Clear(VXGI32(args, 0));
}

BUILTIN(F_PartTypeShape)
{
    (void)result;
    if (argc < 2) return;
    // Declarators in one declaration are evaluated from left to right, so argument 1 is converted
    // before argument 0. Reading the arguments inside the call would lose that, since C++ leaves
    // the order of call arguments open.
    const int32_t shape = VXGI32(args, 1), type = VXGI32(args, 0);
    ParticleType_SetShape(type, shape);
}

BUILTIN(F_PartTypeSprite)
{
    (void)result;
    if (argc < 5) return;
    // Read as 4, 3, 2, then 1, 0; the call below puts the values back into the order the setter
    // takes.
    const bool random = VXGB(args, 4), stretch = VXGB(args, 3), animate = VXGB(args, 2);
    const int32_t sprite = VXGI32(args, 1), type = VXGI32(args, 0);
    ParticleType_SetSprite(type, sprite, animate, stretch, random);
}

// type, min, max, incr, wiggle.
template <void (*Set)(int32_t, float, float, float, float)>
BUILTIN(F_PartTypeRange)
{
    (void)result;
    if (argc < 5) return;
    // The setter is the template argument, so size, speed and direction share this body.
    // part_type_speed(t, 1, 3, 0, 0) reads 0, 0, 3, 1, t and then calls ParticleType_SetSpeed(t,
    // 1, 3, 0, 0).
    const float wiggle = VXGF(args, 4), incr = VXGF(args, 3), max = VXGF(args, 2), min = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    Set(type, min, max, incr, wiggle);
}

BUILTIN(F_PartTypeScale)
{
    (void)result;
    if (argc < 3) return;
    const float y = VXGF(args, 2), x = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetScale(type, x, y);
}

// type, then two integers: life, step and death spawning, the two-colour
// modes.
template <void (*Set)(int32_t, int32_t, int32_t)>
BUILTIN(F_PartTypeTwoInts)
{
    (void)result;
    if (argc < 3) return;
    // The names a and b are neutral because their meaning depends on Set: a minimum and maximum
    // for life, a number and a type or two colours elsewhere.
    const int32_t b = VXGI32(args, 2), a = VXGI32(args, 1), type = VXGI32(args, 0);
    Set(type, a, b);
}

BUILTIN(F_PartTypeOrientation)
{
    (void)result;
    if (argc < 6) return;
    // The flag is the sixth argument, so it is converted ahead of the four floats. This extra
    // argument is why orientation does not use F_PartTypeRange.
    const bool relative = VXGB(args, 5);
    const float wiggle = VXGF(args, 4), incr = VXGF(args, 3), max = VXGF(args, 2), min = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetOrientation(type, min, max, incr, wiggle, relative);
}

BUILTIN(F_PartTypeGravity)
{
    (void)result;
    if (argc < 3) return;
    const float direction = VXGF(args, 2), amount = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetGravity(type, amount, direction);
}

// type and six channel bounds (rgb or hsv).
template <void (*Set)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_PartTypeSixInts)
{
    (void)result;
    if (argc < 7) return;
    int32_t v[6];
    // Counts down to keep the last-to-first reading while filling the array in script order:
    // argument 6 goes to v[5], argument 1 to v[0]. The type, argument 0, follows after the loop.
    for (int n = 6; n >= 1; --n) v[n - 1] = VXGI32(args, n);
    const int32_t type = VXGI32(args, 0);
    Set(type, v[0], v[1], v[2], v[3], v[4], v[5]);
}

BUILTIN(F_PartTypeColour1)
{
    (void)result;
    if (argc < 2) return;
    const int32_t colour = VXGI32(args, 1), type = VXGI32(args, 0);
    ParticleType_SetColour1(type, colour);
}

BUILTIN(F_PartTypeColour3)
{
    (void)result;
    if (argc < 4) return;
    // The order of the declarators matters, not just their values: c3 is converted first and the
    // type last.
    const int32_t c3 = VXGI32(args, 3), c2 = VXGI32(args, 2), c1 = VXGI32(args, 1), type = VXGI32(args, 0);
    ParticleType_SetColour3(type, c1, c2, c3);
}

BUILTIN(F_PartTypeAlpha1)
{
    (void)result;
    if (argc < 2) return;
    const float alpha = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetAlpha1(type, alpha);
}

BUILTIN(F_PartTypeAlpha2)
{
    (void)result;
    if (argc < 3) return;
    const float end = VXGF(args, 2), start = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetAlpha2(type, start, end);
}

BUILTIN(F_PartTypeAlpha3)
{
    (void)result;
    if (argc < 4) return;
    const float a3 = VXGF(args, 3), a2 = VXGF(args, 2), a1 = VXGF(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetAlpha3(type, a1, a2, a3);
}

BUILTIN(F_PartTypeBlend)
{
    (void)result;
    if (argc < 2) return;
    const bool additive = VXGB(args, 1);
    const int32_t type = VXGI32(args, 0);
    ParticleType_SetBlend(type, additive);
}

// --- particle_get_info.

void AddTypeMembers(VXObjectBase* info, int32_t index, const CParticleType& t)
{
    // The index is passed in by the caller and reported as is; the other members are read from the
    // type itself.
    info->AddInt("ind", index, 0);
    info->AddInt("sprite", t.sprite, 0);
    info->AddInt("frame", t.frame, 0);
    info->AddBool("animate", t.animate, 0);
    info->AddBool("stretch", t.stretch, 0);
    info->AddBool("random", t.random, 0);
    info->AddInt("shape", t.shape, 0);
    // The members are grouped by value type so that one loop can add each group: floats as reals,
    // integers through AddInt. A new field belongs in the table of its own type, or it would be
    // converted on the way in.
    const std::pair<const char*, float> ranges[] = {
        {"size_min", t.size_min},       {"size_max", t.size_max},       {"size_incr", t.size_incr},
        {"size_wiggle", t.size_wiggle}, {"xscale", t.xscale},           {"yscale", t.yscale},
    };
    for (const auto& [name, value] : ranges) info->AddReal(name, double(value), 0);
    const std::pair<const char*, int32_t> spawning[] = {
        {"life_min", t.life_min},         {"life_max", t.life_max},     {"death_type", t.death_type},
        {"death_number", t.death_number}, {"step_type", t.step_type},   {"step_number", t.step_number},
    };
    for (const auto& [name, value] : spawning) info->AddInt(name, value, 0);
    const std::pair<const char*, float> motion[] = {
        {"speed_min", t.speed_min},     {"speed_max", t.speed_max},   {"speed_incr", t.speed_incr},
        {"speed_wiggle", t.speed_wiggle}, {"dir_min", t.dir_min},     {"dir_max", t.dir_max},
        {"dir_incr", t.dir_incr},       {"dir_wiggle", t.dir_wiggle}, {"grav_amount", t.grav_amount},
        {"grav_dir", t.grav_dir},       {"ang_min", t.ang_min},       {"ang_max", t.ang_max},
        {"ang_incr", t.ang_incr},       {"ang_wiggle", t.ang_wiggle},
    };
    for (const auto& [name, value] : motion) info->AddReal(name, double(value), 0);
    info->AddBool("ang_relative", t.ang_relative, 0);
    // The cast to unsigned keeps a colour with its top bit set positive. The word 0xFF0000FF is
    // -16776961 as int32_t but is reported as 4278190335; colours loaded from the game file keep
    // their top byte, so this does occur.
    info->AddReal("color1", double(uint32_t(t.colour[0])), 0);
    info->AddReal("color2", double(uint32_t(t.colour[1])), 0);
    info->AddReal("color3", double(uint32_t(t.colour[2])), 0);
    info->AddReal("alpha1", double(t.alpha1), 0);
    info->AddReal("alpha2", double(t.alpha2), 0);
    info->AddReal("alpha3", double(t.alpha3), 0);
    info->AddBool("additive", t.additive, 0);
}

// A new plain struct in `value` (released first); its object.
VXObjectBase* NewStruct(RValue* value)
{
    // The value must already be initialised, since whatever it holds is released here. The object
    // returned is the one held by the value, so it is to be used while the value still holds it.
    RValue_ReleaseRefs(value);
    *value = RValue_Undefined();
    Struct_Create(value);
    JS_MakePlainObject(value);
    return RValue_AsObject(value);
}

void AddEmitterMembers(VXObjectBase* info, const CParticleEmitter& e)
{
    // An unnamed emitter has a null name, which is reported as an empty string.
    info->AddString("name", e.name ? e.name : "", 0);
    info->AddInt("mode", e.mode, 0);
    info->AddInt("number", e.number, 0);
    // These are the bounds worked out from the record's centre and size, so a script does not see
    // the centre and size themselves.
    info->AddReal("xmin", double(e.xmin), 0);
    info->AddReal("xmax", double(e.xmax), 0);
    info->AddReal("ymin", double(e.ymin), 0);
    info->AddReal("ymax", double(e.ymax), 0);
    info->AddInt("distribution", e.distribution, 0);
    info->AddInt("shape", e.shape, 0);
    // The type as it is now; one destroyed since is the real -1.
    RValue type = RValue_Undefined();
    // NewStruct runs just when the type exists, so the member is either a struct of all type
    // fields or a plain number. Scripts have to tell the two apart.
    if (const CParticleType* t = ParticleType_Get(e.parttype)) AddTypeMembers(NewStruct(&type), e.parttype, *t);
    else type.AssignReal(-1);
    info->AddValue("parttype", &type, 0);
    // Gives up this function's own reference, which is why it follows the AddValue call. For the
    // real -1 there is nothing to count.
    RValue_ReleaseRefs(&type);
}

// The result stays undefined when the argument is missing or names no asset; otherwise it is a
// struct holding the system, its emitters and their types.
BUILTIN(F_ParticleGetInfo)
{
    if (argc < 1) return;
    const CParticleSystemAsset* asset = ParticleAsset_Get(VXGI32(args, 0));
    if (!asset) return;
    VXObjectBase* info = NewStruct(&result);
    info->AddString("name", asset->hasName ? asset->name.c_str() : "", 0);
    info->AddInt("xorigin", asset->xorigin, 0);
    info->AddInt("yorigin", asset->yorigin, 0);
    // Draw order 0 is reported as true and any other value as false, so the stored number itself
    // is not visible to scripts.
    info->AddBool("oldtonew", asset->draw_order == 0, 0);
    // The real 0 until the first emitter makes it an array.
    RValue emitters = RValue_Undefined();
    emitters.AssignReal(0);
    RefDynamicArrayOfRValue* array = nullptr;
    int32_t written = 0;
    // A number without a template is skipped and leaves no gap. With ten templates the list {4,
    // 99, 5} gives an array of two entries, which is why written is counted apart from the
    // position in the list.
    for (const int32_t number : asset->emitters) {
        const CParticleEmitter* e = ParticleTemplate_Get(number);
        if (!e) continue;
        // Made at the first template found, so a system with an empty list, or with no number that
        // resolves, reports the real 0 instead of an empty array.
        if (!array) {
            emitters = RValue_Undefined();
            if (!(array = RValue_InitArray(&emitters))) break;
        }
        // The slot has to exist before ElementAt reaches it. If the array cannot grow, the loop
        // stops and the entries written so far are still reported.
        if (!RefArray_SetLength(array, written + 1)) break;
        RValue entry = RValue_Undefined();
        AddEmitterMembers(NewStruct(&entry), *e);
        // The entry is copied into its slot first and the local one released after; the other
        // order would copy a value already given up.
        RValue_CopyInit(array->ElementAt(written++), &entry);
        RValue_ReleaseRefs(&entry);
    }
    info->AddValue("emitters", &emitters, 0);
    RValue_ReleaseRefs(&emitters);
}

// --- Systems.

const CParticleSystemAsset* AssetArgument(RValue* args, int n)
{
    const int32_t index = VXGI32(args, n);
    // Gives null for a negative index or one past the end, which the callers turn into -1.
    return index >= 0 && index < ParticleAsset_Count() ? ParticleAsset_Get(index) : nullptr;
}

BUILTIN(F_PartSystemCreate)
{
    // Without arguments the system starts empty, on no layer (-1) and persistent.
    if (argc < 1) {
        result.AssignReal(ParticleSystem_CreateEmpty(-1, true));
        return;
    }
    const CParticleSystemAsset* asset = AssetArgument(args, 0);
    // An index that names no asset answers -1; it does not fall back to an empty system.
    result.AssignReal(asset ? ParticleSystem_Create(asset, -1, true, nullptr) : -1);
}

// A layer of the target room by name (a string, any case) or by id; its
// id, or -1.
int32_t LayerArgument(RValue* args, int n)
{
    // Without a target room neither lookup is tried and the answer is -1. The argument is still
    // converted, so one of a wrong type is reported all the same.
    CRoom* room = Layer_GetTargetRoom();
    const CLayer* layer = nullptr;
    // Just a string is taken as a name. A string of digits such as "12" is therefore looked up as
    // a name, not as layer id 12.
    if (args[n].Kind() == VALUE_STRING) {
        const char* name = VXGS(args, n);
        layer = room ? CLayerManager::GetLayerFromName(room, name) : nullptr;
    } else {
        const int32_t id = VXGI32(args, n);
        layer = room ? CLayerManager::GetLayerFromID(room, id) : nullptr;
    }
    return layer ? layer->id : -1;
}

BUILTIN(F_PartSystemCreateLayer)
{
    // Set before the first test, so each early return below answers -1.
    result.AssignReal(-1);
    if (argc < 1) {
        // The builtin is registered with a count of -1, so it makes its own test for too few
        // arguments.
        Error_Raise("part_system_create_layer() - wrong number of arguments");
        return;
    }
    const int32_t layer = LayerArgument(args, 0);
    // Returns before the later arguments are read, so with an unknown layer a type error in them
    // goes unreported.
    if (layer == -1) return;
    // Defaults to false, unlike part_system_create, which passes true. The argc test stands first
    // so that args[1] is not read when it was not given.
    const bool persistent = argc >= 2 && VXGB(args, 1);
    // One or two arguments make an empty system; a third must name an asset, and if it does not,
    // the -1 from above stands.
    if (argc < 3) {
        result.AssignReal(ParticleSystem_CreateEmpty(layer, persistent));
        return;
    }
    const CParticleSystemAsset* asset = AssetArgument(args, 2);
    if (asset) result.AssignReal(ParticleSystem_Create(asset, layer, persistent, nullptr));
}

// For operations that need nothing but a system index. The operation is the template argument, so
// each builtin registered with it gets a function of its own.
template <void (*Op)(int32_t)>
BUILTIN(F_SystemOp)
{
    (void)result;
    if (argc >= 1) Op(VXGI32(args, 0));
}

// Fixes the second argument, so that the call has the one-index shape F_SystemOp takes.
void ClearSystem(int32_t index) { ParticleSystem_Clear(index, true); }
// White and an alpha of 1 are the neutral values for tinting: a channel of 200 becomes 200 * 255 /
// 255 = 200.
void DrawSystem(int32_t index) { ParticleSystem_Draw(index, 0xFFFFFF, 1.0f); }

BUILTIN(F_PartSystemExists)
{
    if (argc >= 1) result.AssignReal(ParticleSystem_Exists(VXGI32(args, 0)) ? 1 : 0);
}

// system, then one boolean.
template <void (*Set)(int32_t, bool)>
BUILTIN(F_SystemFlag)
{
    (void)result;
    if (argc < 2) return;
    // Read before the system, which keeps the last-to-first order; the same holds for the setters
    // of depth and position below.
    const bool on = VXGB(args, 1);
    const int32_t system = VXGI32(args, 0);
    Set(system, on);
}

BUILTIN(F_PartSystemDepth)
{
    (void)result;
    if (argc < 2) return;
    const float depth = VXGF(args, 1);
    const int32_t system = VXGI32(args, 0);
    ParticleSystem_SetDepth(system, depth);
}

BUILTIN(F_PartSystemPosition)
{
    (void)result;
    if (argc < 3) return;
    const float y = VXGF(args, 2), x = VXGF(args, 1);
    const int32_t system = VXGI32(args, 0);
    ParticleSystem_SetPosition(system, x, y);
}

BUILTIN(F_PartSystemGetLayer)
{
    // The layer id comes back as a real, and without an argument the result stays undefined.
    if (argc >= 1) result.AssignReal(ParticleSystem_GetLayer(VXGI32(args, 0)));
}

// The answer is -1 whether or not the system moved.
BUILTIN(F_PartSystemLayer)
{
    // Written ahead of the argc test, so a call with too few arguments answers -1 as well, not
    // undefined.
    result.AssignReal(-1);
    if (argc < 2) return;
    // The layer is resolved first, so a bad layer argument is reported before a bad system one. An
    // unknown layer leaves the system where it is.
    const int32_t layer = LayerArgument(args, 1);
    const int32_t system = VXGI32(args, 0);
    if (layer != -1) ParticleSystem_SetLayer(system, layer);
}

// --- Particles and emitters.

BUILTIN(F_PartParticlesCreate)
{
    (void)result;
    if (argc < 5) return;
    const int32_t number = VXGI32(args, 4), type = VXGI32(args, 3);
    const float y = VXGF(args, 2), x = VXGF(args, 1);
    const int32_t system = VXGI32(args, 0);
    ParticleSystem_CreateParticles(system, x, y, type, number);
}

BUILTIN(F_PartParticlesCreateColour)
{
    (void)result;
    if (argc < 6) return;
    // The colour stands between type and number both in the script's list and in the call below,
    // unlike a trailing extra argument.
    const int32_t number = VXGI32(args, 5), colour = VXGI32(args, 4), type = VXGI32(args, 3);
    const float y = VXGF(args, 2), x = VXGF(args, 1);
    const int32_t system = VXGI32(args, 0);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
}

BUILTIN(F_PartParticlesCount)
{
    if (argc >= 1) result.AssignReal(ParticleSystem_CountParticles(VXGI32(args, 0)));
}

BUILTIN(F_PartEmitterCreate)
{
    // An emitter is addressed by system and emitter index together, so the number answered here is
    // used along with the same system index in later calls.
    if (argc >= 1) result.AssignReal(ParticleEmitter_Create(VXGI32(args, 0)));
}

// system, emitter.
template <void (*Op)(int32_t, int32_t)>
BUILTIN(F_EmitterOp)
{
    (void)result;
    if (argc < 2) return;
    const int32_t emitter = VXGI32(args, 1), system = VXGI32(args, 0);
    Op(system, emitter);
}

BUILTIN(F_PartEmitterExists)
{
    if (argc < 2) return;
    const int32_t emitter = VXGI32(args, 1), system = VXGI32(args, 0);
    // Writes 1 or 0 when both indices were given; with fewer the result stays undefined.
    result.AssignReal(ParticleEmitter_Exists(system, emitter) ? 1 : 0);
}

BUILTIN(F_PartEmitterRegion)
{
    (void)result;
    if (argc < 8) return;
    // The script's order is system, emitter, xmin, xmax, ymin, ymax, shape, distribution: both x
    // bounds come before the y bounds, and the call keeps that order.
    const int32_t distribution = VXGI32(args, 7), shape = VXGI32(args, 6);
    const float ymax = VXGF(args, 5), ymin = VXGF(args, 4), xmax = VXGF(args, 3), xmin = VXGF(args, 2);
    const int32_t emitter = VXGI32(args, 1), system = VXGI32(args, 0);
    ParticleEmitter_SetRegion(system, emitter, xmin, xmax, ymin, ymax, shape, distribution);
}

// system, emitter, type, number: bursts and streams.
template <void (*Op)(int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_EmitterEmit)
{
    (void)result;
    if (argc < 4) return;
    // The order of reading is number, type, emitter, system, while Op takes them the other way
    // round. Burst and stream differ just in the operation bound at registration.
    const int32_t number = VXGI32(args, 3), type = VXGI32(args, 2), emitter = VXGI32(args, 1),
                  system = VXGI32(args, 0);
    Op(system, emitter, type, number);
}

// --- Effects.

template <bool Below>
BUILTIN(F_EffectCreate)
{
    (void)result;
    if (argc < 5) return;
    const int32_t colour = VXGI32(args, 4), size = VXGI32(args, 3);
    const float y = VXGF(args, 2), x = VXGF(args, 1);
    const int32_t kind = VXGI32(args, 0);
    // Below is fixed at compile time, so the two builtins share this body and differ in the first
    // argument alone.
    Effect_Create(Below, kind, x, y, size, colour);
}

}  // namespace

// A new entry belongs at the end of the table if the indices of the others are to stay: one added
// in the middle shifts all that follow. The first number is the argument count, which must agree
// with the argc test of the function, and -1 marks a count that varies.
void Function_Particle_Init()
{
    Function_Add("part_type_create", F_PartTypeCreate, 0, 0);
    Function_Add("part_type_destroy", F_PartTypeDestroy, 1, 0);
    Function_Add("part_type_exists", F_PartTypeExists, 1, 0);
    Function_Add("part_type_clear", F_PartTypeClear, 1, 0);
    Function_Add("part_type_shape", F_PartTypeShape, 2, 0);
    Function_Add("part_type_sprite", F_PartTypeSprite, 5, 0);
    Function_Add("part_type_size", F_PartTypeRange<ParticleType_SetSize>, 5, 0);
    Function_Add("part_type_scale", F_PartTypeScale, 3, 0);
    Function_Add("part_type_life", F_PartTypeTwoInts<ParticleType_SetLife>, 3, 0);
    Function_Add("part_type_step", F_PartTypeTwoInts<ParticleType_SetStep>, 3, 0);
    Function_Add("part_type_death", F_PartTypeTwoInts<ParticleType_SetDeath>, 3, 0);
    Function_Add("part_type_speed", F_PartTypeRange<ParticleType_SetSpeed>, 5, 0);
    Function_Add("part_type_direction", F_PartTypeRange<ParticleType_SetDirection>, 5, 0);
    Function_Add("part_type_orientation", F_PartTypeOrientation, 6, 0);
    Function_Add("part_type_gravity", F_PartTypeGravity, 3, 0);
    // The colour builtins, under both spellings.
    Function_Add("part_type_color_mix", F_PartTypeTwoInts<ParticleType_SetColourMix>, 3, 0);
    Function_Add("part_type_color_rgb", F_PartTypeSixInts<ParticleType_SetColourRGB>, 7, 0);
    Function_Add("part_type_color_hsv", F_PartTypeSixInts<ParticleType_SetColourHSV>, 7, 0);
    Function_Add("part_type_color1", F_PartTypeColour1, 2, 0);
    Function_Add("part_type_color2", F_PartTypeTwoInts<ParticleType_SetColour2>, 3, 0);
    Function_Add("part_type_color3", F_PartTypeColour3, 4, 0);
    // The same functions as under the other spelling, yet separate entries, each taking an index
    // of its own.
    Function_Add("part_type_colour_mix", F_PartTypeTwoInts<ParticleType_SetColourMix>, 3, 0);
    Function_Add("part_type_colour_rgb", F_PartTypeSixInts<ParticleType_SetColourRGB>, 7, 0);
    Function_Add("part_type_colour_hsv", F_PartTypeSixInts<ParticleType_SetColourHSV>, 7, 0);
    Function_Add("part_type_colour1", F_PartTypeColour1, 2, 0);
    Function_Add("part_type_colour2", F_PartTypeTwoInts<ParticleType_SetColour2>, 3, 0);
    Function_Add("part_type_colour3", F_PartTypeColour3, 4, 0);
    Function_Add("part_type_alpha1", F_PartTypeAlpha1, 2, 0);
    Function_Add("part_type_alpha2", F_PartTypeAlpha2, 3, 0);
    Function_Add("part_type_alpha3", F_PartTypeAlpha3, 4, 0);
    Function_Add("part_type_blend", F_PartTypeBlend, 2, 0);
    Function_Add("particle_get_info", F_ParticleGetInfo, 1, 0);
    Function_Add("part_system_create", F_PartSystemCreate, -1, 0);
    Function_Add("part_system_destroy", F_SystemOp<ParticleSystem_Destroy>, 1, 0);
    Function_Add("part_system_exists", F_PartSystemExists, 1, 0);
    Function_Add("part_system_clear", F_SystemOp<ClearSystem>, 1, 0);
    Function_Add("part_system_draw_order", F_SystemFlag<ParticleSystem_SetDrawOrder>, 2, 0);
    Function_Add("part_system_depth", F_PartSystemDepth, 2, 0);
    Function_Add("part_system_position", F_PartSystemPosition, 3, 0);
    Function_Add("part_system_automatic_update", F_SystemFlag<ParticleSystem_SetAutomaticUpdate>, 2, 0);
    Function_Add("part_system_automatic_draw", F_SystemFlag<ParticleSystem_SetAutomaticDraw>, 2, 0);
    Function_Add("part_system_update", F_SystemOp<ParticleSystem_Update>, 1, 0);
    Function_Add("part_system_drawit", F_SystemOp<DrawSystem>, 1, 0);
    // The version has to be known before this runs. The three layer builtins take indices when
    // registered, so part_particles_create and all entries after it sit three places later than
    // without them.
    if (Data_IsVersion2()) {
        Function_Add("part_system_create_layer", F_PartSystemCreateLayer, -1, 0);
        Function_Add("part_system_get_layer", F_PartSystemGetLayer, 1, 0);
        Function_Add("part_system_layer", F_PartSystemLayer, 2, 0);
    }
    Function_Add("part_particles_create", F_PartParticlesCreate, 5, 0);
    Function_Add("part_particles_create_color", F_PartParticlesCreateColour, 6, 0);
    Function_Add("part_particles_create_colour", F_PartParticlesCreateColour, 6, 0);
    Function_Add("part_particles_clear", F_SystemOp<ParticleSystem_ClearParticles>, 1, 0);
    Function_Add("part_particles_count", F_PartParticlesCount, 1, 0);
    Function_Add("part_emitter_create", F_PartEmitterCreate, 1, 0);
    Function_Add("part_emitter_destroy", F_EmitterOp<ParticleEmitter_Destroy>, 2, 0);
    Function_Add("part_emitter_destroy_all", F_SystemOp<ParticleEmitter_DestroyAll>, 1, 0);
    Function_Add("part_emitter_exists", F_PartEmitterExists, 2, 0);
    Function_Add("part_emitter_clear", F_EmitterOp<ParticleEmitter_Clear>, 2, 0);
    Function_Add("part_emitter_region", F_PartEmitterRegion, 8, 0);
    Function_Add("part_emitter_burst", F_EmitterEmit<ParticleEmitter_Burst>, 4, 0);
    Function_Add("part_emitter_stream", F_EmitterEmit<ParticleEmitter_SetStream>, 4, 0);
    Function_Add("effect_create_below", F_EffectCreate<true>, 5, 0);
    Function_Add("effect_create_above", F_EffectCreate<false>, 5, 0);
    // Registered directly, as it already has the form of a builtin; it has no wrapper above.
    Function_Add("effect_clear", Function_EffectClear, 0, 0);
}
