// The stream builtins: audio_create_stream and audio_destroy_stream. Each
// returns at once, reading nothing, while the -noaudio switch is on.
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "sound/Audio_Main.h"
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

}  // namespace

void Function_Stream_Init()
{
    Function_Add("audio_create_stream", F_CreateStream, 1, 0);
    Function_Add("audio_destroy_stream", F_DestroyStream, 1, 0);
}
