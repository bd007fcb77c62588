// The movers' sound: each mover carries an emitter that loops a short beep
// (1200 Hz for 0.12 s in every half second), kept where the mover is, so a
// mover on the left of the room is heard on the left. The listener stands
// in the room's middle, facing into the screen with the room's y axis
// pointing down, so the room's x runs from the left speaker to the right
// one (a mover straight above or below the listener is heard in the
// middle). In room_end the movers' emitters feed a bus whose first slot
// holds a reverb: between the beeps it rings on.
//
// The beep is made once, sample by sample, in a byte buffer and played as a
// buffer sound. Everything here is left out where the emitter builtins are
// not in the runner, or where audio is off (no emitter is made then).
#include <cmath>

#include "Demo_Handles.h"
#include "script/Compiled_Api.h"
#include "script/GC_Barrier.h"
#include "script/Variable_Access.h"

using namespace demo_handles;

namespace {

constexpr double kSoundRate = 16000;
constexpr int kPeriodSamples = 8000;  // half a second
constexpr int kBeepSamples = 1920;    // 0.12 s: 144 whole cycles
constexpr int kEdgeSamples = 160;     // 10 ms fades keep the beep from clicking
constexpr double kFrequency = 1200;
constexpr double kAmplitude = 2000;  // of 32767: several movers stay far from clipping
// buffer_fixed, buffer_s16, audio_mono, AudioEffectType.Reverb1.
constexpr double kSoundBufferFixed = 0, kSoundBufferS16 = 4, kSoundAudioMono = 0, kReverb1 = 5;

// The beep's buffer sound: -2 until made, -1 when it cannot be.
double g_beep = -2;

// An index a builtin returned: a number, not negative (none is -1, and
// every builtin gives undefined while audio is off).
bool IsIndex(const ScriptVar& v)
{
    const uint32_t kind = v.Kind();
    return (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && v.Real() >= 0;
}

bool Available()
{
    return b_audio_emitter_create.Id() >= 0 && b_audio_create_buffer_sound.Id() >= 0 && b_buffer_create.Id() >= 0 &&
           b_audio_bus_create.Id() >= 0;
}

double Beep(VXObjectBase* self, VXObjectBase* other)
{
    if (g_beep != -2) return g_beep;
    g_beep = -1;
    const ScriptVar buffer = Compiled_CallBuiltin(b_buffer_create, self, other, ScriptVar(kPeriodSamples * 2.0),
                                                  ScriptVar(kSoundBufferFixed), ScriptVar(2.0));
    for (int i = 0; i < kPeriodSamples; ++i) {
        double sample = 0;
        if (i < kBeepSamples) {
            const double edge = std::min(1.0, double(std::min(i, kBeepSamples - 1 - i)) / kEdgeSamples);
            sample = std::round(kAmplitude * edge * std::sin(2.0 * M_PI * kFrequency * i / kSoundRate));
        }
        Compiled_CallBuiltin(b_buffer_write, self, other, buffer, ScriptVar(kSoundBufferS16), ScriptVar(sample));
    }
    const ScriptVar sound =
        Compiled_CallBuiltin(b_audio_create_buffer_sound, self, other, buffer, ScriptVar(kSoundBufferS16), ScriptVar(kSoundRate),
                             ScriptVar(0.0), ScriptVar(kPeriodSamples * 2.0), ScriptVar(kSoundAudioMono));
    if (IsIndex(sound)) g_beep = sound.Real();
    return g_beep;
}

// `target.member[index] = value`.
void SetElement(const ScriptVar& target, const CompiledVariable& member, int32_t index, const ScriptVar& value)
{
    VXObjectBase* object = RValue_AsObject(&target.Value());
    if (!object) return;
    GCRootScope parent(object);
    Variable_SetMember(object, member.Id(), index, &value.Value());
}

}  // namespace

// The director's part, as its room starts: the listener in the room's middle,
// and in room_end the reverb bus the movers' emitters feed (made before the
// movers' own creation events run; none in the other rooms).
void Demo_RoomSound(VXObjectBase* self, VXObjectBase* other)
{
    if (!Available()) return;
    const ScriptVar w = Compiled_GetGlobal(v_room_width), h = Compiled_GetGlobal(v_room_height);
    const ScriptVar half(0.5), zero(0.0), one(1.0);
    Compiled_CallBuiltin(b_audio_listener_position, self, other, w * half, h * half, zero);
    Compiled_CallBuiltin(b_audio_listener_orientation, self, other, zero, zero, one, zero, zero - one, zero);
    ScriptVar bus;
    if (Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)) == ScriptVar("room_end")) {
        // No bus is made while audio is off.
        const ScriptVar made = Compiled_CallBuiltin(b_audio_bus_create, self, other);
        if (RValue_AsObject(&made.Value())) {
            bus = made;
            const ScriptVar reverb = Compiled_CallBuiltin(b_audio_effect_create, self, other, ScriptVar(kReverb1));
            if (RValue_AsObject(&reverb.Value())) {
                // A large room, half of it heard wet.
                Compiled_SetMember(reverb, v_size, ScriptVar(0.8));
                Compiled_SetMember(reverb, v_mix, ScriptVar(0.5));
                SetElement(bus, v_effects, 0, reverb);
            }
        }
    }
    Compiled_SetGlobal(v_reverb_bus, bus);
}

// A mover's emitter, at its place, on the room's bus, looping the beep.
void Demo_MoverSoundStart(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_SetMember(self, v_emitter, ScriptVar(-1.0));
    if (!Available()) return;
    const double beep = Beep(self, other);
    if (beep < 0) return;
    const ScriptVar emitter = Compiled_CallBuiltin(b_audio_emitter_create, self, other);
    if (!IsIndex(emitter)) return;
    Compiled_SetMember(self, v_emitter, emitter);
    Compiled_CallBuiltin(b_audio_emitter_position, self, other, emitter, Compiled_GetMember(self, v_x),
                         Compiled_GetMember(self, v_y), ScriptVar(0.0));
    const ScriptVar bus = Compiled_GetGlobal(v_reverb_bus);
    if (RValue_AsObject(&bus.Value())) Compiled_CallBuiltin(b_audio_emitter_bus, self, other, emitter, bus);
    Compiled_CallBuiltin(b_audio_play_sound_on, self, other, emitter, ScriptVar(beep), ScriptVar(true),
                         ScriptVar(0.0));
}

// The emitter follows the mover (its voices move at the next audio tick).
void Demo_MoverSoundFollow(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar emitter = Compiled_GetMember(self, v_emitter);
    if (!IsIndex(emitter)) return;
    Compiled_CallBuiltin(b_audio_emitter_position, self, other, emitter, Compiled_GetMember(self, v_x),
                         Compiled_GetMember(self, v_y), ScriptVar(0.0));
}

// Clean Up (the mover leaves with its room, or is destroyed): the emitter is
// freed, which stops its beep.
COMPILED_FUNCTION(dvl_Object_obj_mover_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_obj_mover_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar emitter = Compiled_GetMember(self, v_emitter);
    if (!IsIndex(emitter)) return frame.Return();
    Compiled_CallBuiltin(b_audio_emitter_free, self, other, emitter);
    Compiled_SetMember(self, v_emitter, ScriptVar(-1.0));
    return frame.Return();
}
