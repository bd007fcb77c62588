// The middle room's paths: a follower that runs round the smooth closed
// path pth_loop from the data file, and a walker that finds its way around
// a blocked block of a motion-planning grid along the route mp_grid_path
// found. The walker draws the grid's cells (blocked red, free green), its
// route and the loop, then itself.
//
//     obj_follower, Create:
//         path_start(pth_loop, 2, path_action_restart, true);
//
//     obj_gridwalker, Create:
//         grid = mp_grid_create(896, 560, 10, 4, 32, 32);
//         mp_grid_add_rectangle(grid, 1024, 560, 1087, 655);
//         route = path_add();
//         if (mp_grid_path(grid, route, x, y, 1200, 576, true)) {
//             path_start(route, 3, path_action_stop, true);
//         }
//
//     obj_gridwalker, Draw:
//         draw_set_alpha(1);
//         mp_grid_draw(grid);
//         draw_set_colour(c_yellow);
//         draw_path(pth_loop, 0, 0, true);
//         draw_set_colour(c_white);
//         draw_path(route, 0, 0, true);
//         draw_self();
//
//     obj_gridwalker, Clean Up:
//         mp_grid_destroy(grid);
//         path_delete(route);
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constinit CompiledString s_pth_loop{"pth_loop"};

// path_action_stop, path_action_restart; c_white, c_yellow (blue-green-red).
constexpr double kActionStop = 0, kActionRestart = 1;
constexpr double kPathsWhite = double(0xFFFFFF), kYellow = double(0x00FFFF);

ScriptVar Loop(VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_asset_get_index, self, other, s_pth_loop);
}

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_follower_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_follower_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_path_start, self, other, Loop(self, other), ScriptVar(2.0), ScriptVar(kActionRestart),
                         ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_gridwalker_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_gridwalker_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_grid,
                       Compiled_CallBuiltin(b_mp_grid_create, self, other, ScriptVar(896.0), ScriptVar(560.0),
                                            ScriptVar(10.0), ScriptVar(4.0), ScriptVar(32.0), ScriptVar(32.0)));
    frame.Line(2);
    Compiled_CallBuiltin(b_mp_grid_add_rectangle, self, other, Compiled_GetMember(self, v_grid), ScriptVar(1024.0),
                         ScriptVar(560.0), ScriptVar(1087.0), ScriptVar(655.0));
    frame.Line(3);
    Compiled_SetMember(self, v_route, Compiled_CallBuiltin(b_path_add, self, other));
    frame.Line(4);
    const ScriptVar found =
        Compiled_CallBuiltin(b_mp_grid_path, self, other, Compiled_GetMember(self, v_grid),
                             Compiled_GetMember(self, v_route), Compiled_GetMember(self, v_x),
                             Compiled_GetMember(self, v_y), ScriptVar(1200.0), ScriptVar(576.0), ScriptVar(true));
    if (found.Bool()) {
        frame.Line(5);
        Compiled_CallBuiltin(b_path_start, self, other, Compiled_GetMember(self, v_route), ScriptVar(3.0),
                             ScriptVar(kActionStop), ScriptVar(true));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_gridwalker_Draw_0)
{
    CompiledFrame frame(dvl_Object_obj_gridwalker_Draw_0_entry, self, result, argc, args);
    const ScriptVar zero(0.0);
    frame.Line(1);
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, ScriptVar(1.0));
    frame.Line(2);
    Compiled_CallBuiltin(b_mp_grid_draw, self, other, Compiled_GetMember(self, v_grid));
    frame.Line(3);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kYellow));
    frame.Line(4);
    Compiled_CallBuiltin(b_draw_path, self, other, Loop(self, other), zero, zero, ScriptVar(true));
    frame.Line(5);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kPathsWhite));
    frame.Line(6);
    Compiled_CallBuiltin(b_draw_path, self, other, Compiled_GetMember(self, v_route), zero, zero, ScriptVar(true));
    frame.Line(7);
    Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_gridwalker_CleanUp_0)
{
    CompiledFrame frame(dvl_Object_obj_gridwalker_CleanUp_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_mp_grid_destroy, self, other, Compiled_GetMember(self, v_grid));
    frame.Line(2);
    Compiled_CallBuiltin(b_path_delete, self, other, Compiled_GetMember(self, v_route));
    return frame.Return();
}
