// What the HUD's windows share (scr_menu_window.h).
//
// function window_pressed_on(sprite, x, y) {
//     return device_mouse_check_button_pressed(0, mb_any)
//         && point_in_rectangle(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0), x, y,
//                               x + sprite_get_width(sprite), y + sprite_get_height(sprite));
// }
// function window_close_button(x, y) {
//     draw_sprite(987, 0, x, y);
//     if (!window_pressed_on(987, x, y)) return false;
//     window_close();
//     return true;
// }
// function window_close() {
//     npcSelected = noone;
//     menu_clicked = true;
//     menu_state = menu_closed;
//     menu_state_draw = menu_closed_draw;
// }
// function window_text(text, colour, s, h, v, x, y) {
//     lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y);
// }
// function window_server_text(value) { return LetteringLiteral(string(value)); }
#include "hud/scr_menu/scr_menu_window.h"

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_draw_sprite{"draw_sprite"};
CompiledBuiltin b_string{"string"};
CompiledBuiltin b_sprite_get_width{"sprite_get_width"};
CompiledBuiltin b_sprite_get_height{"sprite_get_height"};
CompiledBuiltin b_point_in_rectangle{"point_in_rectangle"};
CompiledBuiltin b_device_mouse_check_button_pressed{"device_mouse_check_button_pressed"};
CompiledBuiltin b_device_mouse_check_button_released{"device_mouse_check_button_released"};
CompiledBuiltin b_device_mouse_x_to_gui{"device_mouse_x_to_gui"};
CompiledBuiltin b_device_mouse_y_to_gui{"device_mouse_y_to_gui"};
CompiledVariable v_npcSelected{"npcSelected"};
CompiledVariable v_menu_clicked{"menu_clicked"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
constexpr double kMouseAny = -1;
constexpr double kSprRarity = 310;
}  // namespace

namespace {
// Whether any button of mouse device 0 had the edge `check` asks for, with
// the pointer inside the sprite's rectangle at (x, y).
bool EdgeOn(const CompiledBuiltin& check, VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    if (!Compiled_CallBuiltin(check, self, other, ScriptVar(0.0), ScriptVar(kMouseAny)).Bool()) return false;
    const ScriptVar w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(sprite));
    const ScriptVar h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(sprite));
    const ScriptVar mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, ScriptVar(0.0));
    const ScriptVar my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, ScriptVar(0.0));
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, ScriptVar(x), ScriptVar(y),
                                ScriptVar(x + w.Real()), ScriptVar(y + h.Real()))
        .Bool();
}
}  // namespace

bool scr_menu_PressedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    return EdgeOn(b_device_mouse_check_button_pressed, self, other, sprite, x, y);
}

bool scr_menu_ReleasedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    return EdgeOn(b_device_mouse_check_button_released, self, other, sprite, x, y);
}

bool scr_menu_CloseButton(VXObjectBase* self, VXObjectBase* other, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprWindowClose), ScriptVar(0.0), ScriptVar(x),
                         ScriptVar(y));
    if (!scr_menu_PressedOn(self, other, kSprWindowClose, x, y)) return false;
    scr_menu_Close(self);
    return true;
}

// --- The customize and hunting statistics windows' pieces.

void scr_menu_Close(VXObjectBase* self)
{
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    // The closed pair is bound to the global struct by scr_menu.
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
}

void scr_menu_Sprite(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(sprite), ScriptVar(0.0), ScriptVar(x), ScriptVar(y));
}

void scr_menu_Text(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double colour, double s, double h,
                   double v, double x, double y)
{
    objGUI_Text(self, other, text, colour, s, h, v, x, y);
}

ScriptVar scr_menu_ServerText(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value)
{
    const ScriptVar text = value.Kind() == VALUE_STRING ? value : Compiled_CallBuiltin(b_string, self, other, value);
    return scrClient_ShownText(text, self, other);
}

// --- The item cells' marks.

void scr_menu_RarityMarker(VXObjectBase* self, VXObjectBase* other, const ScriptVar& rarity, double x, double y)
{
    if (!World_IsNumber(rarity)) return;
    const double r = rarity.Real();
    if (r != 1 && r != 2 && r != 3 && r != 4) return;
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprRarity), ScriptVar(r - 1), ScriptVar(x),
                         ScriptVar(y));
}

void scr_menu_AmountLabel(VXObjectBase* self, VXObjectBase* other, const ScriptVar& amount, double x, double y)
{
    if (!World_IsNumber(amount) || !(amount.Real() > 1)) return;
    objGUI_Text(self, other, Compiled_CallBuiltin(b_string, self, other, amount), kWindowWhite, 0.5, 2, 1, x + 21,
                y + 21);
}
