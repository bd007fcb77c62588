// The builtins of streams and sync groups. Each returns at once, reading
// nothing, while the -noaudio switch is on.
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Stream.h"

namespace {

using Args = RValue*;

void F_CreateStream(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_CreateStream(VXGS(args, 0)));
}

void F_DestroyStream(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_DestroyStream(VXGI32(args, 0)));
}

void F_CreateSyncGroup(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // Read as an integer: 0.5 is 0 and makes a group that does not loop.
    result.AssignReal(Audio_CreateSyncGroup(VXGI32(args, 0) > 0));
}

// The 0.0 is fixed and does not tell the script whether a group with that number existed.
void F_DestroySyncGroup(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    COggAudio::DestroySyncGroup(VXGI32(args, 0));
    result.AssignReal(0.0);
}

void F_PlayInSyncGroup(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_PlayInSyncGroup(VXGI32(args, 0), VXGI32(args, 1)));
}

// One body for the four requests that take only a group number. The target is a template
// parameter, so the call is fixed at compile time and each instance fits the table as a plain
// function. A target must have the signature void(int32_t); having no return value, it cannot
// report failure, and the script gets 0.0 either way.
template <void (*Request)(int32_t)>
void F_GroupRequest(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    Request(VXGI32(args, 0));
    result.AssignReal(0.0);
}

void F_SyncGroupTrackPos(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(COggAudio::GetSyncGroupTrackPosition(VXGI32(args, 0)));
}

void F_SyncGroupIsPlaying(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // `&&` binds tighter than `?:`, so the whole condition picks 1.0 or 0.0. When audio is not
    // enabled, the test stops there: the argument is not converted, the Ogg layer is not asked and
    // the answer is 0.0. That differs from the gate above, which assigns nothing.
    result.AssignReal(Audio_IsEnabled() && COggAudio::IsSyncGroupPlaying(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_SyncGroupIsPaused(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // The enabled test comes first for the same reason as in F_SyncGroupIsPlaying, so a group
    // counts as not paused when audio is not enabled.
    result.AssignReal(Audio_IsEnabled() && COggAudio::IsSyncGroupPaused(VXGI32(args, 0)) ? 1.0 : 0.0);
}

void F_SyncGroupDebug(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // The integer is passed on whole, not reduced to a flag as in F_CreateSyncGroup.
    Audio_SetSyncGroupDebug(VXGI32(args, 0));
    result.AssignReal(0.0);
}

}  // namespace

// Function_Sound_Init calls this before adding its own entries.
void Function_Stream_Init()
{
    Function_Add("audio_create_stream", F_CreateStream, 1, 0);
    Function_Add("audio_destroy_stream", F_DestroyStream, 1, 0);
    Function_Add("audio_create_sync_group", F_CreateSyncGroup, 1, 0);
    Function_Add("audio_destroy_sync_group", F_DestroySyncGroup, 1, 0);
    Function_Add("audio_play_in_sync_group", F_PlayInSyncGroup, 2, 0);
    // The start, stop, pause and resume entries differ only in the function given to the template,
    // so a mix-up here would compile without complaint.
    Function_Add("audio_start_sync_group", F_GroupRequest<COggAudio::StartSyncGroup>, 1, 0);
    Function_Add("audio_stop_sync_group", F_GroupRequest<COggAudio::StopSyncGroup>, 1, 0);
    Function_Add("audio_pause_sync_group", F_GroupRequest<COggAudio::PauseSyncGroup>, 1, 0);
    Function_Add("audio_resume_sync_group", F_GroupRequest<COggAudio::ResumeSyncGroup>, 1, 0);
    Function_Add("audio_sync_group_get_track_pos", F_SyncGroupTrackPos, 1, 0);
    Function_Add("audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1, 0);
    Function_Add("audio_sync_group_is_paused", F_SyncGroupIsPaused, 1, 0);
    Function_Add("audio_sync_group_debug", F_SyncGroupDebug, 1, 0);
}
