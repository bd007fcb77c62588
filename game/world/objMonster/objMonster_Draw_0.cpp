// objMonster, Draw: "Loading..." until set up; then the attack-target mark
// under the monster the HUD attacks, and the body at the drawn position.
//
// if (!didSetup) { draw_text(draw_x, draw_y, "Loading..."); exit; }
// event_inherited();
// try {
//     if (instance_exists(objGUI.attackTarget) && objGUI.attackTarget == id)
//         draw_sprite(266, image_index, draw_x, draw_y);
// } catch (e) {}
// if (sprite_exists(sprite_index)) draw_sprite(sprite_index, image_index, draw_x, draw_y);
#include "foundation/World.h"
#include "world/objMonster/objMonster_Sprites.h"
#include "script/Compiled_Api.h"
#include "script/Script_Exception.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objMonsterDraw0_loading{"Loading..."};
constexpr double kObjMonsterDraw0ObjGUI = 137;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objMonster_Draw_0)
{
    CompiledFrame frame(dvl_Object_objMonster_Draw_0_entry, self, result, argc, args);
    const ScriptVar x = Compiled_GetMember(self, v_draw_x), y = Compiled_GetMember(self, v_draw_y);
    frame.Line(1);
    if (!Compiled_GetMember(self, v_didSetup).Bool()) {
        Compiled_CallBuiltin(b_draw_text, self, other, x, y, s_objMonsterDraw0_loading);
        return frame.Return();
    }
    frame.Line(2);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    try {
        frame.Line(3);
        const ScriptVar target = Compiled_GetMember(ScriptVar(kObjMonsterDraw0ObjGUI), v_attackTarget);
        if (Compiled_CallBuiltin(b_instance_exists, self, other, target).Bool() &&
            target == Compiled_GetMember(self, v_id)) {
            frame.Line(4);
            Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprTargetMark),
                                 Compiled_GetMember(self, v_image_index), x, y);
        }
    } catch (const VXDVLException&) {
    }
    frame.Line(6);
    const ScriptVar sprite = Compiled_GetMember(self, v_sprite_index);
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool())
        Compiled_CallBuiltin(b_draw_sprite, self, other, sprite, Compiled_GetMember(self, v_image_index), x, y);
    return frame.Return();
}
