// objExpGainNew: a floating experience number.
//
// Create:
//     text = "";
//     textColor = c_white;
//     alarm[0] = global.room_speed;
// Step:
//     y -= RISE;
// Alarm 0:
//     instance_destroy();
// Draw GUI:
//     lettering(string(text)).base_format("GUI_outline", c_white).scale(0.5).align(1, 1)
//         .draw(x - camera_get_view_x(view_camera[0]), y - camera_get_view_y(view_camera[0]) - 13);
//
// The number rises for one second and goes; it stands 13 pixels over its
// point. Without view 0's camera the view's corner counts as (0, 0).
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "social/Social_Handles.h"

namespace {
constinit CompiledString s_objExpGainNewEvents_empty{""};
constinit CompiledString s_objExpGainNewEvents_GUI_outline{"GUI_outline"};
constexpr double kObjExpGainNewEventsWhite = 16777215;
constexpr double kRise = 0.25;
// Room pixels from the gain's point up to the middle of its number.
constexpr double kExpOffset = 13;

}  // namespace

COMPILED_FUNCTION(dvl_Object_objExpGainNew_Create_0)
{
    CompiledFrame frame(dvl_Object_objExpGainNew_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_objExpGainNewEvents_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_textColor, ScriptVar(kObjExpGainNewEventsWhite));
    frame.Line(4);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objExpGainNew_Step_0)
{
    CompiledFrame frame(dvl_Object_objExpGainNew_Step_0_entry, self, result, argc, args);
    frame.Line(6);
    Compiled_SetMember(self, v_y, Compiled_GetMember(self, v_y) - ScriptVar(kRise));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objExpGainNew_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objExpGainNew_Alarm_0_entry, self, result, argc, args);
    frame.Line(8);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objExpGainNew_Draw_64)
{
    CompiledFrame frame(dvl_Object_objExpGainNew_Draw_64_entry, self, result, argc, args);
    frame.Line(10);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    double vx = 0, vy = 0;
    if (World_IsNumber(camera) && camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    const ScriptVar x(Compiled_GetMember(self, v_x).Real() - vx);
    const ScriptVar y(Compiled_GetMember(self, v_y).Real() - vy - kExpOffset);
    ScriptVar chain = Compiled_CallMethod(Compiled_GetGlobal(v_lettering), self, other,
                                          Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_text)));
    chain = Compiled_CallMember(chain, v_base_format, self, s_objExpGainNewEvents_GUI_outline, ScriptVar(kObjExpGainNewEventsWhite));
    chain = Compiled_CallMember(chain, v_scale, self, ScriptVar(0.5));
    chain = Compiled_CallMember(chain, v_align, self, ScriptVar(1.0), ScriptVar(1.0));
    Compiled_CallMember(chain, v_draw, self, x, y);
    return frame.Return();
}
