// The demo's rollback room (room_rollback): two managed movers whose state
// a rollback session saves every frame, loads back and simulates again.
// They drift right at their own speed and wander up and down by the random
// generator, wrapping at the room's edges; everything they change is in the
// saved state (position, speeds, the random generator), so a sync test
// finds them deterministic. A host that is not managed counts the room's
// steps and ends the game after two seconds; as it is made it starts a
// one-player sync test (rollback_create_game), so that every frame of the
// room is saved, rolled back and simulated again. R in any room with the
// director goes to room_rollback, which the play order leaves out.
//
// obj_rollback_stamp is left out of the room: a managed object that writes
// the clock into its own variable every step, the planted fault a sync test
// must report.
//
//     obj_rollback_mover, Create:
//         hspeed = 1 + x mod 3;
//     obj_rollback_mover, Step:
//         y += irandom(2) - 1;
//         if (x > room_width) x -= room_width;
//     obj_director, Key Press R:
//         room_goto(room_rollback);
//     obj_rollback_host, Create:
//         ticks = 0;
//         rollback_create_game(1);
//     obj_rollback_host, Step:
//         ticks += 1;
//         if (ticks >= 120) game_end();
//     obj_rollback_stamp, Step:
//         stamp = get_timer();
#include "script/Compiled_Api.h"

namespace {

CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_hspeed{"hspeed"};
CompiledVariable v_room_width{"room_width"};
CompiledVariable v_ticks{"ticks"};
CompiledVariable v_stamp{"stamp"};
CompiledBuiltin b_irandom{"irandom"};
CompiledBuiltin b_game_end{"game_end"};
CompiledBuiltin b_get_timer{"get_timer"};
CompiledBuiltin b_rollback_create_game{"rollback_create_game"};
CompiledBuiltin b_room_goto{"room_goto"};

constexpr double kHostSteps = 120;
// room_rollback's index in the room table, as the compiler resolves the name.
constexpr double kRoomRollback = 4;

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_rollback_mover_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_mover_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_hspeed, ScriptVar(1.0) + Compiled_GetMember(self, v_x) % ScriptVar(3.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_mover_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_mover_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_y,
                       Compiled_GetMember(self, v_y) + Compiled_CallBuiltin(b_irandom, self, other, ScriptVar(2.0)) -
                           ScriptVar(1.0));
    frame.Line(2);
    ScriptVar w = Compiled_GetGlobal(v_room_width);
    ScriptVar x = Compiled_GetMember(self, v_x);
    if (x > w) Compiled_SetMember(self, v_x, x - w);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_host_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_host_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_ticks, ScriptVar(0.0));
    frame.Line(2);
    Compiled_CallBuiltin(b_rollback_create_game, self, other, ScriptVar(1.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_82)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_82_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_room_goto, self, other, ScriptVar(kRoomRollback));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_host_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_host_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar ticks = Compiled_GetMember(self, v_ticks) + ScriptVar(1.0);
    Compiled_SetMember(self, v_ticks, ticks);
    frame.Line(2);
    if (ticks >= ScriptVar(kHostSteps)) Compiled_CallBuiltin(b_game_end, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_stamp_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_stamp_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_stamp, Compiled_CallBuiltin(b_get_timer, self, other));
    return frame.Return();
}
