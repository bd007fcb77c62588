// objInput, Draw GUI End: the field's sprite and its text (masked where
// the kind asks), left-aligned and vertically centred on its origin.
//
// if (sprite_exists(sprite_index)) draw_self();
// print = value;
// if (doAsterix) print = string_repeat("*", string_length(value));
// lettering(print).base_format("GUI_outline", c_white).scale(textProp.scale).align(0, 1)
//     .draw(x + textProp.xoff, y + textProp.yoff);
//
// The mask has one "*" per character of the value's text form, so a
// pending request id shows as one "*" per digit. A text that would run past
// the field's right edge is drawn smaller, so that it ends inside the field
// and still shows every character (or its "*").
#include "account/Account_Handles.h"
#include "foundation/Screens.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_star{"*"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objInput_Draw_75)
{
    CompiledFrame frame(dvl_Object_objInput_Draw_75_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, Compiled_GetMember(self, v_sprite_index)).Bool())
        Compiled_CallBuiltin(b_draw_self, self, other);
    frame.Line(2);
    const ScriptVar value = Compiled_GetMember(self, v_value);
    Compiled_SetMember(self, v_print, value);
    frame.Line(3);
    if (Compiled_GetMember(self, v_doAsterix).Bool())
        Compiled_SetMember(self, v_print,
                           Compiled_CallBuiltin(b_string_repeat, self, other, s_star,
                                                Compiled_CallBuiltin(b_string_length, self, other, value)));
    frame.Line(4);
    const ScriptVar prop = Compiled_GetMember(self, v_textProp);
    const ScriptVar print = Compiled_GetMember(self, v_print);
    const ScriptVar left = Compiled_GetMember(self, v_x) + Compiled_GetMember(prop, v_xoff);
    // The room up to the field's right border, which is one unit wide.
    const double room = (Compiled_GetMember(self, v_bbox_right) - left).Real() - 1;
    const double scale = Screen_FitScale(self, other, print, Compiled_GetMember(prop, v_scale).Real(), room);
    Screen_Letter(self, other, print, scale, 0, 1, left,
                  Compiled_GetMember(self, v_y) + Compiled_GetMember(prop, v_yoff));
    return frame.Return();
}
