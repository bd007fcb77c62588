// The debugger's view of one game instance: every builtin instance
// variable in a fixed order and type, then the instance's own variables.
// Written inside the paused snapshot for the running code's self and for
// each instance the debugger names by id (command 7).
//
// Layout (little-endian, no padding): id, object_index (u32); x, y,
// direction, friction, gravity, gravity_direction, hspeed, vspeed, speed,
// xprevious, yprevious (f32); sprite_index (u32), image_alpha, image_angle
// (f32), image_blend (u32), image_index (f32), image_number (u32),
// image_speed, image_xscale, image_yscale (f32); the twelve alarms (u32);
// path_index (u32), path_position, path_positionprevious (f32),
// path_endaction (u32), path_scale, path_speed, path_orientation, xstart,
// ystart (f32); persistent (u32), depth (f32), visible (u32), mask_index
// (s32), solid (u32); bbox_top, bbox_bottom, bbox_left, bbox_right,
// sprite_width, sprite_height, sprite_xoffset, sprite_yoffset (f32); the
// physics block (18 fields, all zero without a body); timeline_index,
// timeline_running (u32), timeline_speed, timeline_position (f32),
// timeline_loop (u32); layer (f32, only in games with layers);
// sequence_instance (a value); the own variables (counted).
//
// Each field is what reading that variable on the instance gives (through
// the builtin-variable table), so the defaults of an instance without a
// path and timeline block are those of the variables (path_scale 1,
// timeline_speed and timeline_position -1), and an out-of-date bounding box
// is recomputed first, as reading bbox_* does.
#pragma once
#include <cstdint>

class CInstance;
class IBuffer;

// 100000 plus the name table's slot count when the game description was
// last written for the debugger; 0 before. Own variables with an id below
// it go by id, the others by name.
int32_t& Debug_DescribedVariableLimit();

// The whole section (the instance is never null).
void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance);
// The own variables: a counted list of {s32 id, or -1 and the name} and
// the value; unset members are neither written nor counted. Without an
// instance, disabled, or without members: the zero count.
void Debug_WriteInstanceMembers(IBuffer* buffer, CInstance* instance, bool enabled);

// Command 7: u32 count, then count u32 ids; answers the count, then per id
// the id, 1 and the instance's section, or 0 when the id names no instance
// (a negative id is answered 0 without a lookup).
void Debug_AnswerInstances(IBuffer* reply, IBuffer* packet);
