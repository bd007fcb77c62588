// Registrars of the game builtins beyond the first set of
// Instance_Builtins.cpp; Function_Game_Init calls each once, in this order.
#pragma once
#include <cstdint>

// collision_*, instance_place/position (and their list forms), place_*,
// position_* and distance_*.
void Function_Game_Collision_Init();
// motion_*, move_*, path_start and path_end.
void Function_Game_Motion_Init();
// mp_* planners and motion-planning grids.
void Function_Game_Planning_Init();
// What mp_grid_draw draws each cell with: a filled rectangle covering the
// pixels x1..x2 and y1..y2, in one colour at the draw alpha. The drawing
// layer installs it; without it the grid draws nothing.
using GridCellDrawer = void (*)(float x1, float y1, float x2, float y2, uint32_t colour);
void Game_SetGridCellDrawer(GridCellDrawer drawer);
// instance_copy, instance_id_get, activation and deactivation.
void Function_Game_Instances_Init();
// room_next/previous, game_change, game save-states, sleep, the scheduler
// resolution and the legacy transitions.
void Function_Game_Rooms_Init();
// point_in_* and rectangle_in_*.
void Function_Game_Geometry_Init();
