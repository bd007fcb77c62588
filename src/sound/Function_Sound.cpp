// The audio builtins of plays, voices, the channel count and audio groups.
// Each returns at once, reading nothing, while the -noaudio switch is on.
#include <cmath>

#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"

namespace {

using Args = RValue*;

// Gain, offset and pitch arguments: below 0 or not a number gives 0.
float NonNegative(double v) { return v >= 0.0 ? float(v) : 0.0f; }

// The optional gain, offset, pitch and listener mask after `lead` leading
// arguments: the count alone says which are present (1 to 4 more), and an
// undefined one keeps its default.
void ReadOptional(AudioPlayParams& request, int argc, Args args, int lead)
{
    // With 5 arguments to audio_play_sound, `lead` is 3 and `extra` is 2, so gain and offset are
    // read while pitch and mask keep their defaults. Five or more extra arguments drop the whole
    // optional part, including the first four, and raise no error.
    const int extra = argc - lead;
    if (extra < 1 || extra > 4) return;
    // The bound is tested before the element is touched, so `args` is not indexed past the count
    // the script passed.
    auto present = [&](int i) { return i < extra && args[lead + i].Kind() != VALUE_UNDEFINED; };
    // The fields do not depend on one another, so reading from the last argument to the first only
    // decides which one is converted first.
    if (present(3)) request.listenerMask = VXGU32(args, lead + 3);
    // A pitch of -1 is stored as 0, not as the default; a script has to pass undefined or leave
    // the argument out to keep the default.
    if (present(2)) request.pitch = NonNegative(VXGR(args, lead + 2));
    if (present(1)) request.offset = NonNegative(VXGR(args, lead + 1));
    if (present(0)) request.gain = NonNegative(VXGR(args, lead + 0));
}

// The request is built in two steps, the required arguments first and then ReadOptional, and the
// value returned by AudioPlayParams_Play becomes the script's result. On the two early returns
// `result` is not written, so the script gets whatever it held on entry.
void F_PlaySound(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Audio_NoAudio()) return;
    // This has to stand before the first read, because the lines below index args 0 to 2 without a
    // check of their own. It comes after the audio switch, so a call that is too short raises
    // nothing while audio is off.
    if (argc < 3) return Error_Raise("audio_play_sound requires at least 3 arguments");
    AudioPlayParams request;
    AudioPlayParams_Init(request, VXGI32(args, 0), VXGR(args, 1), VXGB(args, 2));
    // ReadOptional runs after the init call and writes only the fields the script gave, so the
    // others keep what the request held by then. The 3 must match the number of arguments consumed
    // above.
    ReadOptional(request, argc, args, 3);
    result.AssignReal(AudioPlayParams_Play(request));
}

// Same path as F_PlaySound with one more leading argument. Mind the order: here the flag is at
// index 2 and the real at index 3, while F_PlaySound has the real at 1 and the flag at 2.
void F_PlaySoundOn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Audio_NoAudio()) return;
    if (argc < 4) return Error_Raise("audio_play_sound_on requires at least 4 arguments");
    AudioPlayParams request;
    AudioPlayParams_InitOnEmitter(request, VXGI32(args, 0), VXGI32(args, 1), VXGB(args, 2), VXGR(args, 3));
    ReadOptional(request, argc, args, 4);
    result.AssignReal(AudioPlayParams_Play(request));
}

// Nine leading arguments: index 0 goes to the request, 1 to 6 form the position, 7 is the flag and
// 8 the real. The optional ones therefore start at index 9, and a full call has 13 arguments.
void F_PlaySoundAt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Audio_NoAudio()) return;
    if (argc < 9) return Error_Raise("audio_play_sound_at requires at least 9 arguments");
    // The six reals are narrowed to float here, so very large or very fine values lose precision
    // before the mixer sees them.
    const AudioPlayPosition at = AudioPlayPosition_Init(float(VXGR(args, 1)), float(VXGR(args, 2)),
                                                        float(VXGR(args, 3)), float(VXGR(args, 4)),
                                                        float(VXGR(args, 5)), float(VXGR(args, 6)));
    AudioPlayParams request;
    AudioPlayParams_InitAt(request, VXGI32(args, 0), VXGB(args, 7), VXGR(args, 8), at);
    ReadOptional(request, argc, args, 9);
    result.AssignReal(AudioPlayParams_Play(request));
}

// All settings come from the struct, so neither ReadOptional nor NonNegative is applied on this
// path. The request is handed to AudioPlayParams_Play even when no struct was given, and its
// answer is still assigned.
void F_PlaySoundExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)
{
    if (Audio_NoAudio()) return;
    // Only a struct is read as one: any other value is a runtime error
    // naming this builtin, and the request then stays empty and is refused.
    VXObjectBase* params = argc > 0 ? VXGStruct(args, 0) : nullptr;
    AudioPlayParams request;
    AudioPlayParams_FromStruct(request, params);
    result.AssignReal(AudioPlayParams_Play(request));
}

// `argc` is ignored: the read of args[0] relies on the count of 1 given at registration. The other
// builtins here that leave `argc` unnamed rely on their registered counts in the same way.
void F_StopSound(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Audio_StopSound(VXGI32(args, 0));
}

void F_StopAll(RValue&, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    Audio_StopAll(false);
}

void F_PauseSound(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Audio_PauseSound(VXGI32(args, 0));
}

void F_PauseAll(RValue&, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    Audio_PauseAll();
}

void F_ResumeSound(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Audio_ResumeSound(VXGI32(args, 0));
}

void F_ResumeAll(RValue&, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    Audio_ResumeAll();
}

// Answers with a real, 1.0 or 0.0, not with a boolean. While audio is off nothing is assigned,
// which is not the same as answering 0.0.
void F_IsPlaying(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_IsPlaying(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_IsPaused(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_IsPaused(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_ChannelNum(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Audio_SetChannelCount(VXGI32(args, 0));
}

void F_GroupLoad(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(AudioGroup::Load(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_GroupUnload(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(AudioGroup::Unload(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_GroupIsLoaded(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(AudioGroup::IsLoaded(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_GroupLoadProgress(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(AudioGroup::GetLoadProgress(VXGI32(args, 0)));
}

void F_GroupName(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    RValue_SetString(&result, AudioGroup::GetName(VXGI32(args, 0)));
}

void F_GroupGetGain(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(AudioGroup::GetGain(VXGI32(args, 0)));
}

void F_GroupSetGain(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // C++ leaves the order in which call arguments are evaluated open. Reading group and gain into
    // locals first fixes the conversions to 0, 1, 2.
    const int32_t group = VXGI32(args, 0);
    const float gain = VXGF(args, 1);
    AudioGroup::SetGain(group, gain, VXGI32(args, 2));
}

void F_GroupStopAll(RValue&, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Audio_StopGroup(VXGI32(args, 0));
}

// Replaces `result` with a new array, sizes it to the list of the group's assets and then fills
// the slots directly.
void F_GroupGetAssets(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // What `result` still refers to is let go before the value is replaced, and undefined is the
    // starting state for the array set-up.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    const std::vector<int32_t> assets = Audio_GetGroupAssets(VXGI32(args, 0));
    // If the array cannot be made or sized, no element is written. An empty group passes with
    // length 0, skips the loop and gives an empty array.
    if (!array || !RefArray_SetLength(array, int32_t(assets.size()))) return;
    for (size_t i = 0; i < assets.size(); ++i) {
        RValue* slot = array->ElementAt(int32_t(i));
        // The wide field is cleared before the 32-bit one is written; if they share storage, the
        // reverse order would wipe the number just stored.
        slot->v64 = 0;
        slot->v32 = assets[i];
        slot->flags = 0;
        // The kind is set last, once the payload is in place. The elements are 32-bit integers,
        // unlike the reals most builtins here return.
        slot->kind = VALUE_INT32;
    }
}

}  // namespace

// One call registers the whole audio set, since the three calls at the top add the tables kept
// elsewhere. The second number is the argument count; -1 goes with the three play builtins that
// check `argc` themselves.
void Function_Sound_Init()
{
    Function_Stream_Init();
    Function_AudioSpace_Init();
    Function_SoundSystem_Init();
    Function_Add("audio_play_sound", F_PlaySound, -1, 0);
    Function_Add("audio_play_sound_on", F_PlaySoundOn, -1, 0);
    Function_Add("audio_play_sound_at", F_PlaySoundAt, -1, 0);
    // Registered with a fixed count of 1, though the body also copes with a count of 0 by passing
    // a null struct.
    Function_Add("audio_play_sound_ext", F_PlaySoundExt, 1, 0);
    Function_Add("audio_stop_sound", F_StopSound, 1, 0);
    Function_Add("audio_stop_all", F_StopAll, 0, 0);
    Function_Add("audio_pause_sound", F_PauseSound, 1, 0);
    Function_Add("audio_pause_all", F_PauseAll, 0, 0);
    Function_Add("audio_resume_sound", F_ResumeSound, 1, 0);
    Function_Add("audio_resume_all", F_ResumeAll, 0, 0);
    Function_Add("audio_is_playing", F_IsPlaying, 1, 0);
    Function_Add("audio_is_paused", F_IsPaused, 1, 0);
    Function_Add("audio_channel_num", F_ChannelNum, 1, 0);
    Function_Add("audio_group_load", F_GroupLoad, 1, 0);
    Function_Add("audio_group_unload", F_GroupUnload, 1, 0);
    Function_Add("audio_group_is_loaded", F_GroupIsLoaded, 1, 0);
    Function_Add("audio_group_load_progress", F_GroupLoadProgress, 1, 0);
    Function_Add("audio_group_name", F_GroupName, 1, 0);
    Function_Add("audio_group_get_gain", F_GroupGetGain, 1, 0);
    Function_Add("audio_group_set_gain", F_GroupSetGain, 3, 0);
    Function_Add("audio_group_stop_all", F_GroupStopAll, 1, 0);
    Function_Add("audio_group_get_assets", F_GroupGetAssets, 1, 0);
}
