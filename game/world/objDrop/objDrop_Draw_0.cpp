// objDrop, Draw: the item's sprite on its tile (animated once drawn), or
// "no sprite!" for an item without one, and the amount beside it, always.
//
// if (sprite_exists(sprite_index)) {
//     draw_sprite_ext(sprite_index, image_index, x - 16, y - 16, 1, 1, 0, c_white, 1);
//     image_speed = 0.75;
// } else draw_text(x, y, "no sprite!");
// lettering(amount).base_format("GUI_outline", c_white).scale(0.5).align(0, 1).draw(x, y);
//
// The amount is the server's value: shown as its text, never read as markup.
#include "world/Plates.h"
#include "foundation/Screens.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_noSprite{"no sprite!"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objDrop_Draw_0)
{
    CompiledFrame frame(dvl_Object_objDrop_Draw_0_entry, self, result, argc, args);
    const ScriptVar x = Compiled_GetMember(self, v_x), y = Compiled_GetMember(self, v_y);
    frame.Line(1);
    const ScriptVar sprite = Compiled_GetMember(self, v_sprite_index);
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, sprite).Bool()) {
        frame.Line(2);
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, sprite, Compiled_GetMember(self, v_image_index),
                             x - ScriptVar(16.0), y - ScriptVar(16.0), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0),
                             ScriptVar(kWhite), ScriptVar(1.0));
        frame.Line(3);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.75));
    } else {
        frame.Line(4);
        Compiled_CallBuiltin(b_draw_text, self, other, x, y, s_noSprite);
    }
    frame.Line(5);
    Screen_Letter(self, other, Plate_Text(self, other, Compiled_GetMember(self, v_amount)), 0.5, 0, 1, x, y);
    return frame.Return();
}
