// objOtherPlayer, Draw: "Loading..." until set up; then the attack-target
// mark under the player the HUD attacks, and the appearance over it.
//
// if (!override_visible) exit;
// if (!didSetup) { draw_text(x, y, "Loading..."); exit; }
// try {
//     if (instance_exists(objGUI.attackTarget) && objGUI.attackTarget == id)
//         draw_sprite(266, image_index, draw_x, draw_y);
// } catch (e) {}
// drawAppearance();
#include "world/objPlayer/objPlayer_Appearance.h"
#include "script/Script_Exception.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objOtherPlayerDraw0_loading{"Loading..."};
constexpr double kObjOtherPlayerDraw0ObjGUI = 137;
constexpr double kObjOtherPlayerDraw0SprTargetMark = 266;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objOtherPlayer_Draw_0)
{
    CompiledFrame frame(dvl_Object_objOtherPlayer_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_GetMember(self, v_override_visible).Bool()) return frame.Return();
    frame.Line(2);
    if (!Compiled_GetMember(self, v_didSetup).Bool()) {
        Compiled_CallBuiltin(b_draw_text, self, other, Compiled_GetMember(self, v_x), Compiled_GetMember(self, v_y),
                             s_objOtherPlayerDraw0_loading);
        return frame.Return();
    }
    frame.Line(3);
    try {
        frame.Line(4);
        const ScriptVar target = Compiled_GetMember(ScriptVar(kObjOtherPlayerDraw0ObjGUI), v_attackTarget);
        if (Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool() &&
            target == Compiled_GetMember(self, v_id)) {
            frame.Line(5);
            Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kObjOtherPlayerDraw0SprTargetMark),
                                 Compiled_GetMember(self, v_image_index), Compiled_GetMember(self, v_draw_x),
                                 Compiled_GetMember(self, v_draw_y));
        }
    } catch (const VXDVLException&) {
    }
    frame.Line(7);
    objPlayer_DrawAppearance(self, other);
    return frame.Return();
}
