// The audio builtins of sound and voice properties, emitters, the listener
// and master gain, the falloff model, buses and effects. Each returns at
// once, reading nothing, while the -noaudio switch is on (but
// audio_sound_is_playable, which answers false then).
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_EffectStruct.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Properties.h"

namespace {

using Args = RValue*;

// Expands to an if with no else and leaves its semicolon to the place of use, so it has to stand
// as a whole statement, ahead of the first argument read. It returns no value, so it fits void
// functions only. A builtin that leaves here has not touched its result, which keeps whatever the
// caller put in it.
#define AUDIO_GATE() \
    if (Audio_NoAudio()) return

// Makes the result a struct value around the object. A null object is allowed and gives a value of
// kind VALUE_OBJECT with no struct behind it; F_EmitterBus accepts exactly that form as "no bus",
// so the kind must not depend on the pointer.
void SetObject(RValue& result, VXObjectBase* object)
{
    // The release comes before the overwrite: the next line replaces the whole value, and a
    // reference still held by the old one could then no longer be found to be dropped.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    result.obj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// --- Properties.

void F_SoundGain(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SoundGain(VXGI32(args, 0), VXGF(args, 1), VXGI32(args, 2));
}
void F_SoundGetGain(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundGetGain(VXGI32(args, 0)));
}
void F_SoundPitch(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SoundPitch(VXGI32(args, 0), VXGF(args, 1));
}
void F_SoundGetPitch(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundGetPitch(VXGI32(args, 0)));
}
void F_SoundSetListenerMask(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The mask is read as a signed 32-bit number and reinterpreted bit for bit, so -1 selects all
    // 32 bits (0xFFFFFFFF).
    Audio_SoundSetListenerMask(VXGI32(args, 0), uint32_t(VXGI32(args, 1)));
}
void F_SoundGetListenerMask(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(double(Audio_SoundGetListenerMask(VXGI32(args, 0))));
}
void F_SoundLength(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundLength(VXGI32(args, 0)));
}
void F_SoundGetTrackPosition(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundGetTrackPosition(VXGI32(args, 0)));
}
void F_SoundSetTrackPosition(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SoundSetTrackPosition(VXGI32(args, 0), VXGF(args, 1));
}
void F_SoundLoop(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SoundLoop(VXGI32(args, 0), VXGB(args, 1));
}
void F_SoundGetLoop(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignBool(Audio_SoundGetLoop(VXGI32(args, 0)));
}
void F_SoundLoopStart(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The loop point is handed over as VXGR reads it, without the float cast that positions get;
    // CNoise keeps its loop points as doubles as well.
    Audio_SoundLoopStart(VXGI32(args, 0), VXGR(args, 1));
}
void F_SoundLoopEnd(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SoundLoopEnd(VXGI32(args, 0), VXGR(args, 1));
}
void F_SoundGetLoopStart(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundGetLoopStart(VXGI32(args, 0)));
}
void F_SoundGetLoopEnd(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_SoundGetLoopEnd(VXGI32(args, 0)));
}
void F_Exists(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The answer is a real, 1.0 or 0.0, not a bool as in audio_emitter_exists. A change to
    // AssignBool would change the type scripts see.
    r.AssignReal(Audio_Exists(VXGI32(args, 0)) ? 1.0 : 0.0);
}
void F_IsPlayable(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    // The gate is left out on purpose: with it the result would stay unwritten while audio is off,
    // and a script could not tell that from an answer. Apart from that the test is the one
    // audio_exists makes.
    r.AssignReal(Audio_Exists(VXGI32(args, 0)) ? 1.0 : 0.0);
}
void F_GetName(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    RValue_SetString(&r, Audio_GetName(VXGI32(args, 0)));
}
void F_GetType(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetType(VXGI32(args, 0)));
}
void F_SoundGetAudioGroup(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The group id goes out as an int32 value, not a real, by the same steps as SetInt32 below:
    // release the old references, reset the value, clear v64, then set v32 and the kind.
    RValue_ReleaseRefs(&r);
    r = RValue_Undefined();
    r.v64 = 0;
    r.v32 = Audio_SoundGetAudioGroup(VXGI32(args, 0));
    r.kind = VALUE_INT32;
}

// --- Emitters.

void SetInt32(RValue& r, int32_t v)
{
    // Release first, since the reset on the next line would lose the old value's references. The
    // 64-bit field is cleared before the 32-bit one is written; the other way round the clearing
    // could wipe the number just stored.
    RValue_ReleaseRefs(&r);
    r = RValue_Undefined();
    r.v64 = 0;
    r.v32 = v;
    r.kind = VALUE_INT32;
}

void F_EmitterCreate(RValue& r, VXObjectBase*, VXObjectBase*, int, Args)
{
    AUDIO_GATE();
    // Emitter ids leave here as int32 values, while audio_bus_get_emitters lists them as reals.
    SetInt32(r, Audio_CreateEmitter());
}
void F_EmitterFree(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_FreeEmitter(VXGI32(args, 0));
}
void F_EmitterExists(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignBool(Audio_EmitterExists(VXGI32(args, 0)));
}
void F_EmitterPosition(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // C++ leaves the order in which a call's arguments are evaluated open, so nothing may rely on
    // the id being converted before the coordinates. Builtins that need an order read into locals
    // first, as F_ListenerSetOrientation does.
    Audio_SetEmitterPosition(VXGI32(args, 0), float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)));
}
void F_EmitterVelocity(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetEmitterVelocity(VXGI32(args, 0), float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)));
}
// One body serves the x, y and z getters: Axis is the index into the three floats, 0 to 2, fixed
// at registration. Another value would index outside the array.
template <int Axis>
void F_EmitterGetPosition(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The array starts uninitialised, so Audio_GetEmitterPosition has to write all three floats,
    // even though one is returned.
    float v[3];
    Audio_GetEmitterPosition(VXGI32(args, 0), v);
    r.AssignReal(v[Axis]);
}
template <int Axis>
void F_EmitterGetVelocity(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // As with the position, the callee has to fill all three floats before one is picked.
    float v[3];
    Audio_GetEmitterVelocity(VXGI32(args, 0), v);
    r.AssignReal(v[Axis]);
}
void F_EmitterFalloff(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetEmitterFalloff(VXGI32(args, 0), float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)));
}
void F_EmitterGain(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetEmitterGain(VXGI32(args, 0), float(VXGR(args, 1)));
}
void F_EmitterGetGain(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetEmitterGain(VXGI32(args, 0)));
}
void F_EmitterPitch(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // Unlike the gain, the pitch is not narrowed to float at this point.
    Audio_SetEmitterPitch(VXGI32(args, 0), VXGR(args, 1));
}
void F_EmitterGetPitch(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetEmitterPitch(VXGI32(args, 0)));
}
void F_EmitterSetListenerMask(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetEmitterListenerMask(VXGI32(args, 0), uint32_t(VXGI32(args, 1)));
}
void F_EmitterGetListenerMask(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The mask goes out as a signed int32: one with bit 31 set reads as negative, and all 32 bits
    // set read as -1. Reinterpreted as unsigned by the setter, that number gives the same bits
    // again.
    SetInt32(r, int32_t(Audio_GetEmitterListenerMask(VXGI32(args, 0))));
}
void F_EmitterBus(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // Read before the bus is checked, so argument 1 is converted even when argument 2 is then
    // refused.
    const int32_t emitter = VXGI32(args, 0);
    // Only an AudioBus is used as a bus: anything else is an error naming
    // this builtin, and the emitter stays where it is. The struct value
    // that holds no struct (audio_bus_create's answer without a bus
    // manager) is no bus either, and is passed on as none, which moves
    // nothing.
    const RValue* value = &args[1];
    // Null here has two meanings, a value that is no bus and a struct value without a struct; the
    // test below tells them apart by kind and pointer.
    AudioBus* bus = Audio_BusFromValue(value);
    // Three cases with a null bus: the number 5 is not of object kind and raises the error; a
    // struct that is not a bus has a non-null obj and raises it too; an object value with a null
    // obj passes and reaches Audio_SetEmitterBus as null.
    if (!bus && !(value->Kind() == VALUE_OBJECT && value->obj == nullptr))
        return Error_Raise("audio_emitter_bus: argument 2 is not an AudioBus");
    Audio_SetEmitterBus(emitter, bus);
}
void F_EmitterGetBus(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // If there is no bus to report, SetObject still yields a struct value, one that
    // audio_emitter_bus takes back without an error.
    SetObject(r, Audio_GetEmitterBus(VXGI32(args, 0)));
}
void F_FalloffSetModel(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetFalloffModel(VXGI32(args, 0));
}

// --- Listener and master gain.

void F_ListenerPosition(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The short form always means listener 0, so its coordinates start at argument 0; in the set
    // form the listener index comes first and shifts them by one.
    Audio_SetListenerPosition(0, float(VXGR(args, 0)), float(VXGR(args, 1)), float(VXGR(args, 2)));
}
void F_ListenerSetPosition(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetListenerPosition(VXGI32(args, 0), float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)));
}
void F_ListenerVelocity(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetListenerVelocity(0, float(VXGR(args, 0)), float(VXGR(args, 1)), float(VXGR(args, 2)));
}
void F_ListenerSetVelocity(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetListenerVelocity(VXGI32(args, 0), float(VXGR(args, 1)), float(VXGR(args, 2)), float(VXGR(args, 3)));
}
// Reads the arguments first to first + 5 into out, which must have room for six floats. The
// caller's registered argument count has to cover them: 6 for first = 0, 7 for first = 1.
void ReadSix(Args args, int first, float* out)
{
    for (int i = 0; i < 6; ++i) out[i] = float(VXGR(args, first + i));
}
void F_ListenerOrientation(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    float six[6];
    ReadSix(args, 0, six);
    Audio_SetListenerOrientation(0, six);
}
void F_ListenerSetOrientation(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // Taking the index into a local fixes the order of conversion: the index, then the six values
    // from left to right.
    const int32_t index = VXGI32(args, 0);
    float six[6];
    ReadSix(args, 1, six);
    Audio_SetListenerOrientation(index, six);
}
void F_ListenerGetData(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetListenerData(VXGI32(args, 0)));
}
void F_GetListenerCount(RValue& r, VXObjectBase*, VXObjectBase*, int, Args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetListenerCount());
}
void F_GetListenerInfo(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetListenerInfo(VXGI32(args, 0)));
}
void F_GetListenerMask(RValue& r, VXObjectBase*, VXObjectBase*, int, Args)
{
    AUDIO_GATE();
    r.AssignReal(double(Audio_GetListenerMask()));
}
void F_SetListenerMask(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetListenerMask(uint32_t(VXGI32(args, 0)));
}
void F_MasterGain(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // Master gain belongs to a listener; this form sets that of listener 0.
    Audio_SetMasterGain(0, float(VXGR(args, 0)));
}
void F_SetMasterGain(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_SetMasterGain(VXGI32(args, 0), float(VXGR(args, 1)));
}
void F_GetMasterGain(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    r.AssignReal(Audio_GetMasterGain(VXGI32(args, 0)));
}

// --- Buses and effects.

void F_BusCreate(RValue& r, VXObjectBase*, VXObjectBase*, int, Args)
{
    AUDIO_GATE();
    // Without a bus manager there is no bus, and the script gets the struct value holding no
    // struct.
    SetObject(r, Audio_CreateBus());
}
void F_BusGetEmitters(RValue& r, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    // The old result is released and reset before RValue_InitArray turns the value into an array,
    // so nothing it held is lost.
    RValue_ReleaseRefs(&r);
    r = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&r);
    // The ids are held in a local vector, so the length set below and the loop that fills the
    // elements work from the same list. For a value that is not a bus, Audio_GetBusEmitters is
    // handed null.
    const std::vector<int32_t> emitters = Audio_GetBusEmitters(Audio_BusFromValue(&args[0]));
    // If the array cannot be made or sized, no element is written. A bus without emitters passes
    // with length 0 and gives an empty array, as the loop does not run.
    if (!array || !RefArray_SetLength(array, int32_t(emitters.size()))) return;
    for (size_t i = 0; i < emitters.size(); ++i) array->ElementAt(int32_t(i))->InitReal(double(emitters[i]));
}
void F_BusClearEmitters(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    AUDIO_GATE();
    Audio_ClearBusEmitters(Audio_BusFromValue(&args[0]));
}
void F_EffectCreate(RValue& r, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    AUDIO_GATE();
    // This builtin is registered with -1 instead of a fixed count, so it has to check argc itself
    // before it touches args[0], and again before args[1].
    if (argc < 1) return Error_Raise("audio_effect_create requires at least 1 argument");
    const uint32_t type = VXGU32(args, 0);
    // A creation argument that is not a plain struct counts as absent.
    VXObjectBase* init = argc >= 2 ? RValue_AsObject(&args[1]) : nullptr;
    // The type is unsigned, so the one comparison bounds it at both ends: 0 to EFFECT_EQ reach the
    // factory. A larger number raises no error and gives a struct value holding no struct.
    SetObject(r, type <= uint32_t(EFFECT_EQ) ? AudioEffectStruct_CreateByType(int32_t(type), init) : nullptr);
}

}  // namespace

// Binds script names to the handlers. The number after the handler is its argument count, and the
// handlers index args without looking at argc, so it must cover the highest index read:
// F_SoundGain reads arguments 0 to 2 and is registered with 3. Change both together.
void Function_AudioSpace_Init()
{
    Function_Add("audio_sound_gain", F_SoundGain, 3, 0);
    Function_Add("audio_sound_get_gain", F_SoundGetGain, 1, 0);
    Function_Add("audio_sound_pitch", F_SoundPitch, 2, 0);
    Function_Add("audio_sound_get_pitch", F_SoundGetPitch, 1, 0);
    Function_Add("audio_sound_set_listener_mask", F_SoundSetListenerMask, 2, 0);
    Function_Add("audio_sound_get_listener_mask", F_SoundGetListenerMask, 1, 0);
    Function_Add("audio_sound_length", F_SoundLength, 1, 0);
    Function_Add("audio_sound_get_track_position", F_SoundGetTrackPosition, 1, 0);
    Function_Add("audio_sound_set_track_position", F_SoundSetTrackPosition, 2, 0);
    Function_Add("audio_sound_loop", F_SoundLoop, 2, 0);
    Function_Add("audio_sound_get_loop", F_SoundGetLoop, 1, 0);
    Function_Add("audio_sound_loop_start", F_SoundLoopStart, 2, 0);
    Function_Add("audio_sound_loop_end", F_SoundLoopEnd, 2, 0);
    Function_Add("audio_sound_get_loop_start", F_SoundGetLoopStart, 1, 0);
    Function_Add("audio_sound_get_loop_end", F_SoundGetLoopEnd, 1, 0);
    Function_Add("audio_exists", F_Exists, 1, 0);
    Function_Add("audio_sound_is_playable", F_IsPlayable, 1, 0);
    Function_Add("audio_get_name", F_GetName, 1, 0);
    Function_Add("audio_get_type", F_GetType, 1, 0);
    Function_Add("audio_sound_get_audio_group", F_SoundGetAudioGroup, 1, 0);

    Function_Add("audio_emitter_create", F_EmitterCreate, 0, 0);
    Function_Add("audio_emitter_free", F_EmitterFree, 1, 0);
    Function_Add("audio_emitter_exists", F_EmitterExists, 1, 0);
    Function_Add("audio_emitter_position", F_EmitterPosition, 4, 0);
    // The template index picks the axis, so it has to match the letter in the name: 0 for x, 1 for
    // y, 2 for z, here and for the velocities.
    Function_Add("audio_emitter_get_x", F_EmitterGetPosition<0>, 1, 0);
    Function_Add("audio_emitter_get_y", F_EmitterGetPosition<1>, 1, 0);
    Function_Add("audio_emitter_get_z", F_EmitterGetPosition<2>, 1, 0);
    Function_Add("audio_emitter_velocity", F_EmitterVelocity, 4, 0);
    Function_Add("audio_emitter_get_vx", F_EmitterGetVelocity<0>, 1, 0);
    Function_Add("audio_emitter_get_vy", F_EmitterGetVelocity<1>, 1, 0);
    Function_Add("audio_emitter_get_vz", F_EmitterGetVelocity<2>, 1, 0);
    Function_Add("audio_emitter_falloff", F_EmitterFalloff, 4, 0);
    Function_Add("audio_emitter_gain", F_EmitterGain, 2, 0);
    Function_Add("audio_emitter_get_gain", F_EmitterGetGain, 1, 0);
    Function_Add("audio_emitter_pitch", F_EmitterPitch, 2, 0);
    Function_Add("audio_emitter_get_pitch", F_EmitterGetPitch, 1, 0);
    Function_Add("audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2, 0);
    Function_Add("audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1, 0);
    Function_Add("audio_emitter_bus", F_EmitterBus, 2, 0);
    Function_Add("audio_emitter_get_bus", F_EmitterGetBus, 1, 0);
    Function_Add("audio_falloff_set_model", F_FalloffSetModel, 1, 0);

    Function_Add("audio_listener_position", F_ListenerPosition, 3, 0);
    Function_Add("audio_listener_set_position", F_ListenerSetPosition, 4, 0);
    Function_Add("audio_listener_velocity", F_ListenerVelocity, 3, 0);
    Function_Add("audio_listener_set_velocity", F_ListenerSetVelocity, 4, 0);
    Function_Add("audio_listener_orientation", F_ListenerOrientation, 6, 0);
    // Seven arguments: the listener index and the six floats ReadSix takes from argument 1 on.
    Function_Add("audio_listener_set_orientation", F_ListenerSetOrientation, 7, 0);
    Function_Add("audio_listener_get_data", F_ListenerGetData, 1, 0);
    Function_Add("audio_get_listener_count", F_GetListenerCount, 0, 0);
    Function_Add("audio_get_listener_info", F_GetListenerInfo, 1, 0);
    Function_Add("audio_get_listener_mask", F_GetListenerMask, 0, 0);
    Function_Add("audio_set_listener_mask", F_SetListenerMask, 1, 0);
    Function_Add("audio_master_gain", F_MasterGain, 1, 0);
    Function_Add("audio_set_master_gain", F_SetMasterGain, 2, 0);
    Function_Add("audio_get_master_gain", F_GetMasterGain, 1, 0);

    Function_Add("audio_bus_create", F_BusCreate, 0, 0);
    Function_Add("audio_bus_get_emitters", F_BusGetEmitters, 1, 0);
    Function_Add("audio_bus_clear_emitters", F_BusClearEmitters, 1, 0);
    // The -1 stands in place of a fixed count, as the second argument may be left out;
    // F_EffectCreate is the one handler here that reads argc.
    Function_Add("audio_effect_create", F_EffectCreate, -1, 0);
}
