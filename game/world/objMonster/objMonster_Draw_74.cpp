// objMonster, Draw (74), the first GUI pass: the monster's name and a small
// health bar above its drawn position, relative to the view.
//
// var cx = camera_get_view_x(view_camera[0]), cy = camera_get_view_y(view_camera[0]);
// lettering(name).base_format("GUI_outline", c_lime).scale(0.5).align(1, 1).draw(draw_x - cx - 1, draw_y - cy - 22);
// var x1 = draw_x - cx - 8, y1 = draw_y - cy - 19, x2 = draw_x - cx + 6, y2 = draw_y - cy - 17;
// draw_healthbar(x1, y1, x2, y2, ceil(hp / maxHp * 100), c_black, c_red, c_lime, 0, true, true);
//
// The name is the server's text: shown as typed (LetteringLiteral), never
// read as markup. A maxHp of 0 (or hit points that are no numbers) fills
// nothing.
#include <cmath>

#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Screens.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constexpr double kObjMonsterDraw74Lime = 65280;
constexpr double kObjMonsterDraw74Red = 255;
constexpr double kObjMonsterDraw74Black = 0;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objMonster_Draw_74)
{
    CompiledFrame frame(dvl_Object_objMonster_Draw_74_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    const ScriptVar cx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera);
    const ScriptVar cy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera);
    const ScriptVar gx = Compiled_GetMember(self, v_draw_x) - cx, gy = Compiled_GetMember(self, v_draw_y) - cy;
    frame.Line(2);
    Screen_Letter(self, other, Compiled_CallScript(dvl_Script_LetteringLiteral, self, other, Compiled_GetMember(self, v_name)),
                  0.5, 1, 1, gx - ScriptVar(1.0), gy - ScriptVar(22.0), kObjMonsterDraw74Lime);
    frame.Line(3);
    const ScriptVar hp = Compiled_GetMember(self, v_hp), maxHp = Compiled_GetMember(self, v_maxHp);
    double fill = 0;
    if (World_IsNumber(hp) && World_IsNumber(maxHp) && maxHp.Real() != 0) fill = std::ceil(hp.Real() / maxHp.Real() * 100);
    frame.Line(5);
    Compiled_CallBuiltin(b_draw_healthbar, self, other, gx - ScriptVar(8.0), gy - ScriptVar(19.0), gx + ScriptVar(6.0),
                         gy - ScriptVar(17.0), ScriptVar(fill), ScriptVar(kObjMonsterDraw74Black), ScriptVar(kObjMonsterDraw74Red), ScriptVar(kObjMonsterDraw74Lime),
                         ScriptVar(0.0), ScriptVar(true), ScriptVar(true));
    return frame.Return();
}
