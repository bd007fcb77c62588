// The audio builtins of buffer sounds and play queues, recording, the
// system queries, the decibel conversions, the debug switch, the MCI
// command and the deprecated music builtins; and the body of effect_clear.
// Each gated one returns at once, reading nothing, while the -noaudio
// switch is on.
#include <cmath>

#include "host/Console.h"
#include "particle/Particle_Effects.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "sound/Audio_BufferSound.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Recording.h"

namespace {

using Args = RValue*;

// The six arguments are read into locals so that they are converted in script order; inside the
// call itself the order would be up to the compiler.
void F_CreateBufferSound(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    const int32_t buffer = VXGI32(args, 0);
    const int32_t format = VXGI32(args, 1);
    const int32_t rate = VXGI32(args, 2);
    const int32_t offset = VXGI32(args, 3);
    const int32_t length = VXGI32(args, 4);
    const int32_t channels = VXGI32(args, 5);
    result.AssignReal(Audio_CreateBufferSound(buffer, format, rate, offset, length, channels));
}

void F_FreeBufferSound(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_FreeBufferSound(VXGI32(args, 0)));
}

void F_CreatePlayQueue(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    const int32_t format = VXGI32(args, 0);
    const int32_t rate = VXGI32(args, 1);
    // Only the last argument is read inside the call, so it is still converted after the two
    // locals above. F_QueueSound uses the same pattern.
    result.AssignReal(Audio_CreatePlayQueue(format, rate, VXGI32(args, 2)));
}

void F_FreePlayQueue(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_FreePlayQueue(VXGI32(args, 0)));
}

void F_QueueSound(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    const int32_t queue = VXGI32(args, 0);
    const int32_t buffer = VXGI32(args, 1);
    const int32_t offset = VXGI32(args, 2);
    result.AssignReal(Audio_QueueBufferSound(queue, buffer, offset, VXGI32(args, 3)));
}

void F_GetRecorderCount(RValue& result, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_GetRecorderCount());
}

void F_GetRecorderInfo(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_GetRecorderInfo(VXGI32(args, 0)));
}

// Gated, unlike its counterpart F_StopRecording: with audio off a start leaves `result`
// unassigned, while a stop still gives an answer.
void F_StartRecording(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_StartRecording(VXGI32(args, 0)));
}

// Not gated: with audio off nothing records, and the answer says so.
void F_StopRecording(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    result.AssignReal(Audio_StopRecording(VXGI32(args, 0)));
}

// The answer follows Audio_IsEnabled at the time of the call, so it can differ from the two
// queries served by F_AlwaysTrue.
void F_AudioSystem(RValue& result, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    result.AssignReal(Audio_IsEnabled());
}

// Shared by audio_system_is_available and audio_system_is_initialised. It has no gate, so both
// answer true even under -noaudio, and the answer is a boolean where the neighbours give reals.
void F_AlwaysTrue(RValue& result, VXObjectBase*, VXObjectBase*, int, Args) { result.AssignBool(true); }

void F_AudioDebug(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // The argument is read as an integer before the comparison, so 0.5 becomes 0 and switches the
    // window off, as a negative value does.
    Audio_SetDebugWindow(VXGI32(args, 0) > 0);
    result.AssignReal(0.0);
}

void F_LinToDb(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // Amplitude ratio to decibels: 1 gives 0, 10 gives 20 and 0.5 gives about -6.02. Nothing is
    // clamped, so 0 gives minus infinity and a negative value gives not a number.
    result.AssignReal(20.0 * std::log10(VXGR(args, 0)));
}

void F_DbToLin(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    if (Audio_NoAudio()) return;
    // The inverse of F_LinToDb: 0 gives 1, 20 gives 10 and -20 gives 0.1. Minus infinity comes
    // back as 0, so a linear 0 survives the round trip.
    result.AssignReal(std::pow(10.0, VXGR(args, 0) / 20.0));
}

// No command interpreter stands behind it on this system: every command
// gets the empty reply.
void F_MCICommand(RValue& result, VXObjectBase*, VXObjectBase*, int, Args args)
{
    (void)VXGS(args, 0);
    RValue_SetString(&result, "");
}

// One body for the music builtins that only print a notice. The text is a template parameter
// because a table entry is a plain function pointer with no room for data, so each notice needs
// its own instance. `result` is left untouched.
template <const char* Notice>
void F_Deprecated(RValue&, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    // The notice goes through "%s" so that a percent sign in it would be printed and not taken as
    // a format.
    DebugConsole.Output("%s", Notice);
}

// Kept apart from F_Deprecated because it has to give an answer: after the notice it returns 0.0,
// so a script waiting for the music to end does not wait forever.
void F_MusicIsPlaying(RValue& result, VXObjectBase*, VXObjectBase*, int, Args)
{
    if (Audio_NoAudio()) return;
    DebugConsole.Output("audio_music_is_playing :: deprecated function\n");
    result.AssignReal(0.0);
}

// Named arrays are needed because a string literal cannot be a template argument. They must have
// static storage, which being at namespace scope gives them.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

}  // namespace

// Stands outside the unnamed namespace so that other source files can refer to it; the table below
// does not register it. It has no audio gate, since it clears particle effects and plays nothing.
void Function_EffectClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Effect_ClearAll(); }

// Run by Function_Sound_Init. Each count has to cover the highest index its body reads, for
// example 6 for F_CreateBufferSound, which reads args 0 to 5.
void Function_SoundSystem_Init()
{
    Function_Add("audio_create_buffer_sound", F_CreateBufferSound, 6, 0);
    Function_Add("audio_free_buffer_sound", F_FreeBufferSound, 1, 0);
    Function_Add("audio_create_play_queue", F_CreatePlayQueue, 3, 0);
    Function_Add("audio_free_play_queue", F_FreePlayQueue, 1, 0);
    Function_Add("audio_queue_sound", F_QueueSound, 4, 0);
    Function_Add("audio_get_recorder_count", F_GetRecorderCount, 0, 0);
    Function_Add("audio_get_recorder_info", F_GetRecorderInfo, 1, 0);
    Function_Add("audio_start_recording", F_StartRecording, 1, 0);
    Function_Add("audio_stop_recording", F_StopRecording, 1, 0);
    Function_Add("audio_system", F_AudioSystem, 0, 0);
    Function_Add("audio_system_is_available", F_AlwaysTrue, 0, 0);
    Function_Add("audio_system_is_initialised", F_AlwaysTrue, 0, 0);
    Function_Add("audio_debug", F_AudioDebug, 1, 0);
    Function_Add("lin_to_db", F_LinToDb, 1, 0);
    Function_Add("db_to_lin", F_DbToLin, 1, 0);
    Function_Add("MCI_command", F_MCICommand, 1, 0);
    // The count is still 2, as for audio_music_gain, although the shared body reads no argument.
    Function_Add("audio_play_music", F_Deprecated<kPlayMusic>, 2, 0);
    Function_Add("audio_stop_music", F_Deprecated<kStopMusic>, 0, 0);
    Function_Add("audio_pause_music", F_Deprecated<kPauseMusic>, 0, 0);
    Function_Add("audio_resume_music", F_Deprecated<kResumeMusic>, 0, 0);
    Function_Add("audio_music_gain", F_Deprecated<kMusicGain>, 2, 0);
    Function_Add("audio_music_is_playing", F_MusicIsPlaying, 0, 0);
}
