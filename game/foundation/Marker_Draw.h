// What the short-lived world objects (effects, markers) share: their own
// frame drawn where they stand, alarm 0 as their timer, and the animation
// speed that follows the frame time.
#pragma once
#include "script/Compiled_Api.h"

// Draws sprite_index, frame image_index, at (x, y); false, drawing
// nothing, when the sprite does not exist.
bool Marker_DrawOwnFrame(VXObjectBase* self, VXObjectBase* other);
// alarm[0] >= 0.
bool Marker_AlarmRunning(VXObjectBase* self, VXObjectBase* other);
// alarm[0] = seconds * global.room_speed.
void Marker_SetLifetime(VXObjectBase* self, VXObjectBase* other, double seconds);
// 1 * (global.room_speed * (delta_time / 1000000)).
ScriptVar Marker_FrameFactor();
