/*
 * Helpers for an instance that draws its own sprite frame and times itself by alarm 0, which the
 * lifetime setter starts and the running test reads.
 */
#include "foundation/Foundation_Handles.h"
#include "foundation/Marker_Draw.h"

bool Marker_DrawOwnFrame(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar sprite = Compiled_GetMember(self, v_sprite_index);
    // False tells the caller that nothing was drawn.
    if (!Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool()) return false;
    Compiled_CallBuiltin(b_draw_sprite, self, other, sprite, Compiled_GetMember(self, v_image_index),
                         Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y));
    return true;
}

bool Marker_AlarmRunning(VXObjectBase* self, VXObjectBase* other)
{
    // An idle alarm reads -1, so 0 still counts as running.
    return Compiled_CallBuiltin(b_alarm_get, self, other, ScriptVar(0.0)) >= ScriptVar(0.0);
}

void Marker_SetLifetime(VXObjectBase* self, VXObjectBase* other, double seconds)
{
    // Alarms count steps: 2 seconds at 60 steps a second sets 120.
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), ScriptVar(seconds) * Compiled_GetGlobal(v_room_speed));
}

ScriptVar Marker_FrameFactor()
{
    // delta_time is in microseconds: at room speed 60, a 33333 microsecond frame gives about 2, an
    // on-time one about 1.
    return ScriptVar(1.0) *
           (Compiled_GetGlobal(v_room_speed) * (Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0)));
}
