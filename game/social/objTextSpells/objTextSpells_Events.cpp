// objTextSpells: a spell's words where its caster stood, for one second,
// rising half as fast as the numbers and fading with them.
//
// Create:
//     text = "";
//     owner = noone;
//     size = 0.45;
//     alarm[0] = global.room_speed;
// Alarm 0:
//     instance_destroy();
// Step:
//     depth = -y + 100;
//     image_alpha -= 0.015 * global.room_speed * (delta_time / 1000000);
//     y -= 0.05;
//     if (image_alpha < 0) instance_destroy();
// Draw GUI:
//     if (!instance_exists(owner)) { instance_destroy(); exit; }
//     lettering(LetteringLiteral(string(text))).base_format("GUI_outline", 4235519).scale(0.6).align(1, 0)
//         .draw(x - camera_get_view_x(view_camera[0]) + 1, y - camera_get_view_y(view_camera[0]) - 28);
//
// The words do not follow their caster; they go with it, however young.
// Without view 0's camera the view's corner counts as (0, 0).
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {
constinit CompiledString s_objTextSpellsEvents_empty{""};
constexpr double kObjTextSpellsEventsOrange = 4235519;
constexpr double kObjTextSpellsEventsRise = 0.05;
constexpr double kObjTextSpellsEventsScale = 0.6, kObjTextSpellsEventsCentred = 1, kObjTextSpellsEventsTop = 0;
// GUI units from the caster's point to the words' top centre.
constexpr double kDx = 1, kDy = -28;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objTextSpells_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Create_0_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v_text, s_objTextSpellsEvents_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_owner, ScriptVar(kNoone));
    frame.Line(4);
    Compiled_SetMember(self, v_size, ScriptVar(0.45));
    frame.Line(5);
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(0.0), Compiled_GetGlobal(v_room_speed));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextSpells_Alarm_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Alarm_0_entry, self, result, argc, args);
    frame.Line(7);
    Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextSpells_Step_0)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Step_0_entry, self, result, argc, args);
    frame.Line(9);
    const double y = Compiled_GetMember(self, v_y).Real();
    Compiled_SetMember(self, v_depth, ScriptVar(-y + 100));
    frame.Line(10);
    const ScriptVar speed = Compiled_GetGlobal(v_room_speed);
    const double f = World_IsNumber(speed) ? speed.Real() * (Compiled_GetGlobal(v_delta_time).Real() / 1000000.0) : 1.0;
    const double alpha = Compiled_GetMember(self, v_image_alpha).Real() - 0.015 * f;
    Compiled_SetMember(self, v_image_alpha, ScriptVar(alpha));
    frame.Line(11);
    Compiled_SetMember(self, v_y, ScriptVar(y - kObjTextSpellsEventsRise));
    frame.Line(12);
    if (alpha < 0) Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextSpells_Draw_64)
{
    CompiledFrame frame(dvl_Object_objTextSpells_Draw_64_entry, self, result, argc, args);
    frame.Line(14);
    const ScriptVar owner = Compiled_GetMember(self, v_owner);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, owner).Bool()) {
        Compiled_CallBuiltin(b_instance_destroy, self, other);
        return frame.Return();
    }
    frame.Line(15);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    double vx = 0, vy = 0;
    if (World_IsNumber(camera) && camera.Real() >= 0) {
        vx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera).Real();
        vy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera).Real();
    }
    const ScriptVar text =
        scrClient_ShownText(Compiled_CallBuiltin(b_string, self, other, Compiled_GetMember(self, v_text)), self, other);
    Screen_Letter(self, other, text, kObjTextSpellsEventsScale, kObjTextSpellsEventsCentred, kObjTextSpellsEventsTop, ScriptVar(Compiled_GetMember(self, v_x).Real() - vx + kDx),
                  ScriptVar(Compiled_GetMember(self, v_y).Real() - vy + kDy), kObjTextSpellsEventsOrange);
    return frame.Return();
}
