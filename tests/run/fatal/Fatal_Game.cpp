// A runner whose game logic ends in an uncaught error, for the process tests
// of the fatal-error shutdown. The game file (written by the test) binds:
//   obj_fatal Create:  plays snd_tone looped and notes it;
//   obj_fatal Step:    on its third step throws a value nothing catches;
//   obj_fatal CleanUp: notes it (it must not run once the game ended on
//                      the error), then throws the same way;
//   the global script: throws the same way before the first room.
#include "data/Code_Binding.h"
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"

namespace {

CompiledBuiltin b_audio_play_sound{"audio_play_sound"};
CompiledBuiltin b_show_debug_message{"show_debug_message"};

int g_steps = 0;

void Fail(VXObjectBase*, VXObjectBase*)
{
    Compiled_Throw(ScriptVar("fatal game: the error nothing catches"));
}

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_fatal_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_fatal_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_audio_play_sound, self, other, ScriptVar(0.0), ScriptVar(0.0), ScriptVar(1.0));
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar("fatal game: tone playing"));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_fatal_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_fatal_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (++g_steps == 3) {
        frame.Line(2);
        Fail(self, other);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_fatal_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_obj_fatal_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar("fatal game: clean up"));
    frame.Line(2);
    Fail(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_fatal)
{
    CompiledFrame frame(dvl_GlobalScript_fatal_entry, self, result, argc, args);
    frame.Line(1);
    Fail(self, other);
    return frame.Return();
}

int main(int argc, char** argv)
{
    Compiled_HandOver();
    return Runner_Main(argc, argv);
}
