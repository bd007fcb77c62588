// The window helpers of scr_menu_Controls.h.
#include "scr_menu/scr_menu_Controls.h"

#include "foundation/Session.h"
#include "objGUI/objGUI.h"
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_device_mouse_check_button_pressed{"device_mouse_check_button_pressed"};
CompiledBuiltin b_device_mouse_x_to_gui{"device_mouse_x_to_gui"};
CompiledBuiltin b_device_mouse_y_to_gui{"device_mouse_y_to_gui"};
CompiledBuiltin b_point_in_rectangle{"point_in_rectangle"};
CompiledBuiltin b_sprite_get_width{"sprite_get_width"};
CompiledBuiltin b_sprite_get_height{"sprite_get_height"};
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_string{"string"};
CompiledVariable v_npcSelected{"npcSelected"};
CompiledVariable v_menu_clicked{"menu_clicked"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
}  // namespace

bool MenuWindow_Pressed(VXObjectBase* self, VXObjectBase* other)
{
    // Device 0 with button -1, the runtime's value for any button. The built-in reports only the
    // step in which the button went down, so a held button does not count again.
    return Compiled_CallBuiltin(b_device_mouse_check_button_pressed, self, other, ScriptVar(0.0), ScriptVar(-1.0))
        .Bool();
}

// The pointer is read in GUI coordinates, so x and y must be GUI positions too, not room
// positions. A 20 by 10 sprite at (100, 50) covers 100 to 120 across and 50 to 60 down. The
// sprite's origin is not considered, so the area matches the drawn picture only when the origin is
// the top left corner.
bool MenuWindow_Inside(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, double x, double y)
{
    const ScriptVar mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar x1(x), y1(y);
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, x1, y1,
                                x1 + Compiled_CallBuiltin(b_sprite_get_width, self, other, spr),
                                y1 + Compiled_CallBuiltin(b_sprite_get_height, self, other, spr))
        .Bool();
}

void MenuWindow_Sprite(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, spr, ScriptVar(0.0), ScriptVar(x), ScriptVar(y));
}

// Only sets members on self, so a window that calls this keeps running until it returns by itself.
// The closed pair is read from the globals, so scr_menu's initialiser must have bound both
// functions before.
void MenuWindow_Close(VXObjectBase* self)
{
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
}

// The text is handed on as it comes; anything from the server should pass through
// MenuWindow_ServerText first.
void MenuWindow_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s,
                     double h, double v, double x, double y)
{
    objGUI_Text(self, other, text, colour, s, h, v, x, y);
}

ScriptVar MenuWindow_ServerText(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value)
{
    // Strings are used as they are and other kinds go through string(), so a level of 12 becomes
    // "12" before it is made literal.
    const ScriptVar text = value.Kind() == VALUE_STRING ? value : Compiled_CallBuiltin(b_string, self, other, value);
    return scrClient_ShownText(text, self, other);
}
