// The demo game's objects: movers that drift across each room by their
// speeds, wrapping at the room's edges, and a director that moves on to the
// next room after two seconds and ends the game in the last one.
#include "script/Compiled_Api.h"

namespace {

CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_hspeed{"hspeed"};
CompiledVariable v_vspeed{"vspeed"};
CompiledVariable v_room{"room"};
CompiledVariable v_room_last{"room_last"};
CompiledVariable v_room_width{"room_width"};
CompiledVariable v_room_height{"room_height"};
CompiledVariable v_ticks{"ticks"};
CompiledBuiltin b_room_goto_next{"room_goto_next"};
CompiledBuiltin b_game_end{"game_end"};

// Steps the director stays in a room (two seconds at 60 steps a second).
constexpr double kStepsPerRoom = 120;

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_mover_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_mover_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Speeds from the start position, so that the movers spread out.
    ScriptVar x = Compiled_GetMember(self, v_x);
    ScriptVar y = Compiled_GetMember(self, v_y);
    Compiled_SetMember(self, v_hspeed, ScriptVar(1.0) + x % ScriptVar(4.0));
    frame.Line(2);
    Compiled_SetMember(self, v_vspeed, ScriptVar(0.5) + y % ScriptVar(3.0) - ScriptVar(1.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_mover_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_mover_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar w = Compiled_GetGlobal(v_room_width);
    ScriptVar h = Compiled_GetGlobal(v_room_height);
    ScriptVar x = Compiled_GetMember(self, v_x);
    if (x > w) Compiled_SetMember(self, v_x, x - w);
    else if (x < ScriptVar(0.0)) Compiled_SetMember(self, v_x, x + w);
    frame.Line(2);
    ScriptVar y = Compiled_GetMember(self, v_y);
    if (y > h) Compiled_SetMember(self, v_y, y - h);
    else if (y < ScriptVar(0.0)) Compiled_SetMember(self, v_y, y + h);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_director_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_ticks, ScriptVar(0.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_director_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar ticks = Compiled_GetMember(self, v_ticks) + ScriptVar(1.0);
    Compiled_SetMember(self, v_ticks, ticks);
    frame.Line(2);
    if (ticks >= ScriptVar(kStepsPerRoom)) {
        frame.Line(3);
        if (Compiled_GetGlobal(v_room) == Compiled_GetGlobal(v_room_last)) {
            Compiled_CallBuiltin(b_game_end, self, other);
        } else {
            Compiled_CallBuiltin(b_room_goto_next, self, other);
        }
    }
    return frame.Return();
}
