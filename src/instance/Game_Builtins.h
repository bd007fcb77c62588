// The bodies of the game builtins beyond the first set of
// Instance_Builtins.cpp, by name. Function_Game_Init collects them all and
// registers the family in its own order with the declared argument counts.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "script/Builtin_Table.h"

using GameBuiltinBodies = std::unordered_map<std::string_view, BuiltinFunction>;

// collision_*, instance_place/position (and their list forms), place_*,
// position_* and distance_*.
void Game_CollisionBuiltins(GameBuiltinBodies& out);
// motion_*, move_*, path_start and path_end.
void Game_MotionBuiltins(GameBuiltinBodies& out);
// mp_* planners and motion-planning grids.
void Game_PlanningBuiltins(GameBuiltinBodies& out);
// What mp_grid_draw draws each cell with: a filled rectangle covering the
// pixels x1..x2 and y1..y2, in one colour at the draw alpha. The drawing
// layer installs it; without it the grid draws nothing.
using GridCellDrawer = void (*)(float x1, float y1, float x2, float y2, uint32_t colour);
void Game_SetGridCellDrawer(GridCellDrawer drawer);
// instance_copy, instance_id_get, activation and deactivation.
void Game_InstancesBuiltins(GameBuiltinBodies& out);
// room_next/previous, game_change, game save-states, sleep, the scheduler
// resolution and the legacy transitions.
void Game_RoomsBuiltins(GameBuiltinBodies& out);
// point_in_* and rectangle_in_*.
void Game_GeometryBuiltins(GameBuiltinBodies& out);
