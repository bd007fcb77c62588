// The demo's rollback room (room_rollback): a two-player sync test on one
// machine. Player 0 steers the orange ship with the arrow keys; player 1
// steers the blue one with W, A, S and D through a mock input definition,
// read live from this machine's keys. Every frame is saved, rolled back and
// simulated again, and the states are compared. Beside the ships, two
// managed movers drift right at their own speed and wander up and down by
// the random generator, wrapping at the room's edges; everything they
// change is in the saved state (position, speeds, the random generator), so
// the sync test finds them deterministic.
//
// A host that is not managed makes the game as it is created: the player
// object, the mock input, no random bytes for player 1 (its keys are the
// mock's; random bytes would make each run's saved frames differ), then
// rollback_create_game with two players and no second argument (a sync
// test). It draws a line with the rollback frame,
// the confirmed frame and the last event id, prints the struct of every
// rollback start and rollback event on the debug output, and ends the game
// on Escape or after a minute (it steps twice a frame, once more for the
// frame simulated again). R in any room with the director goes to
// room_rollback, which the play order leaves out.
//
// The player objects (obj_rollback_player, managed) are made by the
// engine, one per player, with player_id set before their Create event:
// they start at the left, one under the other, each showing its own frame
// of the ship sprite, and move four pixels a frame along the input held.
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
//         rollback_define_player(obj_rollback_player);
//         rollback_define_mock_input(1, {left: ord("A"), right: ord("D"), up: ord("W"), down: ord("S")});
//         rollback_use_random_input(false);
//         rollback_create_game(2);
//     obj_rollback_host, Step:
//         ticks += 1;
//         if (ticks >= 7200 || keyboard_check_pressed(vk_escape)) game_end();
//     obj_rollback_host, Draw:
//         draw_set_colour(c_white);
//         draw_text(16, 16, "rollback_current_frame " + string(rollback_current_frame)
//             + "   rollback_confirmed_frame " + string(rollback_confirmed_frame)
//             + "   rollback_event_id " + string(rollback_event_id));
//     obj_rollback_host, Other 77 (rollback start):
//         show_debug_message("rollback start: " + string(rollback_event_param));
//     obj_rollback_host, Other 78 (rollback event):
//         show_debug_message("rollback event " + string(rollback_event_id) + ": " + string(rollback_event_param));
//     obj_rollback_player, Create:
//         x = 160;
//         y = 560 + player_id * 80;
//         image_speed = 0;
//         image_index = player_id;
//     obj_rollback_player, Step:
//         var input = rollback_get_input();
//         x += (input.right - input.left) * 4;
//         y += (input.down - input.up) * 4;
//     obj_rollback_stamp, Step:
//         stamp = get_timer();
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constinit CompiledString s_A{"A"};
constinit CompiledString s_D{"D"};
constinit CompiledString s_W{"W"};
constinit CompiledString s_S{"S"};

// A minute of frames, the host stepping twice in each.
constexpr double kHostSteps = 7200;
constexpr double kVkEscape = 27;
constexpr double kRollbackWhite = 16777215;
constexpr double kShipSpeed = 4;
// room_rollback's and obj_rollback_player's indices, as the compiler
// resolves the names.
constexpr double kRoomRollback = 4;
constexpr double kObjRollbackPlayer = 19;

// "<label> <value>" for the status line.
ScriptVar Field(VXObjectBase* self, VXObjectBase* other, const char* label, const CompiledVariable& v)
{
    return ScriptVar(label) + Compiled_CallBuiltin(b_string, self, other, Compiled_GetGlobal(v));
}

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
    Compiled_CallBuiltin(b_rollback_define_player, self, other, ScriptVar(kObjRollbackPlayer));
    frame.Line(3);
    ScriptVar mock = Compiled_NewStruct();
    Compiled_SetMember(mock, v_left, Compiled_CallBuiltin(b_ord, self, other, s_A));
    Compiled_SetMember(mock, v_right, Compiled_CallBuiltin(b_ord, self, other, s_D));
    Compiled_SetMember(mock, v_up, Compiled_CallBuiltin(b_ord, self, other, s_W));
    Compiled_SetMember(mock, v_down, Compiled_CallBuiltin(b_ord, self, other, s_S));
    Compiled_CallBuiltin(b_rollback_define_mock_input, self, other, ScriptVar(1.0), mock);
    frame.Line(4);
    Compiled_CallBuiltin(b_rollback_use_random_input, self, other, ScriptVar(false));
    frame.Line(5);
    Compiled_CallBuiltin(b_rollback_create_game, self, other, ScriptVar(2.0));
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
    if (ticks >= ScriptVar(kHostSteps) ||
        Compiled_CallBuiltin(b_keyboard_check_pressed, self, other, ScriptVar(kVkEscape)).Bool())
        Compiled_CallBuiltin(b_game_end, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_host_Draw_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_host_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kRollbackWhite));
    frame.Line(2);
    ScriptVar line = Field(self, other, "rollback_current_frame ", v_rollback_current_frame) +
                     Field(self, other, "   rollback_confirmed_frame ", v_rollback_confirmed_frame) +
                     Field(self, other, "   rollback_event_id ", v_rollback_event_id);
    Compiled_CallBuiltin(b_draw_text, self, other, ScriptVar(16.0), ScriptVar(16.0), line);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_host_Other_77)
{
    CompiledFrame frame(dvl_Object_obj_rollback_host_Other_77_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         Field(self, other, "rollback start: ", v_rollback_event_param));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_host_Other_78)
{
    CompiledFrame frame(dvl_Object_obj_rollback_host_Other_78_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         Field(self, other, "rollback event ", v_rollback_event_id) +
                             Field(self, other, ": ", v_rollback_event_param));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_player_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_player_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_x, ScriptVar(160.0));
    frame.Line(2);
    const ScriptVar player = Compiled_GetMember(self, v_player_id);
    Compiled_SetMember(self, v_y, ScriptVar(560.0) + player * ScriptVar(80.0));
    frame.Line(3);
    Compiled_SetMember(self, v_image_speed, ScriptVar(0.0));
    frame.Line(4);
    Compiled_SetMember(self, v_image_index, player);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_player_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_player_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar input = Compiled_CallBuiltin(b_rollback_get_input, self, other);
    frame.Line(2);
    Compiled_SetMember(self, v_x,
                       Compiled_GetMember(self, v_x) +
                           (Compiled_GetMember(input, v_right) - Compiled_GetMember(input, v_left)) * ScriptVar(kShipSpeed));
    frame.Line(3);
    Compiled_SetMember(self, v_y,
                       Compiled_GetMember(self, v_y) +
                           (Compiled_GetMember(input, v_down) - Compiled_GetMember(input, v_up)) * ScriptVar(kShipSpeed));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_rollback_stamp_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_rollback_stamp_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_stamp, Compiled_CallBuiltin(b_get_timer, self, other));
    return frame.Return();
}
