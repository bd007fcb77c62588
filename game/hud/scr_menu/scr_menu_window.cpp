// What the HUD's windows share (scr_menu_window.h).
//
// function window_mark_opening() {     // menu_swap: the gesture that opens a window
//     for (var d = 0; d < 3; d++) {
//         if (device_mouse_check_button_released(d, mb_any)) menu_opening[d] = 2;
//         else if (device_mouse_check_button(d, mb_any) || device_mouse_check_button_pressed(d, mb_any))
//             menu_opening[d] = 1;
//     }
// }
// function window_opening_step() {     // first in the HUD's step
//     for (var d = 0; d < 3; d++) {
//         if (menu_opening[d] == 2) menu_opening[d] = 0;
//         else if (menu_opening[d] == 1 && device_mouse_check_button_released(d, mb_any)) menu_opening[d] = 2;
//         else if (menu_opening[d] == 1 && !device_mouse_check_button(d, mb_any)) menu_opening[d] = 0;
//     }
// }
// function window_pressed(device) {      // a press in the step of the release is a new one
//     return device_mouse_check_button_pressed(device, mb_any) && menu_opening[device] != 1;
// }
// function window_released(device) {
//     return device_mouse_check_button_released(device, mb_any) && menu_opening[device] == 0;
// }
// function window_pressed_on(sprite, x, y) {
//     return window_pressed(0)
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
// function window_hold(sprite, x, y) {   // what the window holds in this pass
//     var left = x - sprite_get_xoffset(sprite), top = y - sprite_get_yoffset(sprite);
//     array_push(menu_held, left, top, left + sprite_get_width(sprite), top + sprite_get_height(sprite));
// }
// function window_panel(sprite, x, y) { draw_sprite(sprite, 0, x, y); window_hold(sprite, x, y); }
// function window_open() {              // read by the notice lists
//     return instance_exists(objGUI) && objGUI.menu_state != menu_closed;
// }
// function window_holds(gx, gy) {      // read by the HUD's step and the map objects
//     if (menu_state == menu_closed || menu_held_draw != menu_state_draw) return false;
//     for (var k = 0; k + 3 < array_length(menu_held); k += 4)
//         if (point_in_rectangle(gx, gy, menu_held[k], menu_held[k + 1], menu_held[k + 2], menu_held[k + 3])) return true;
//     return false;
// }
// (the HUD's Draw GUI sets menu_held = [] and menu_held_draw = menu_state_draw
// before each pass of the drawing script; the close buttons hold themselves)
// (menu_opening starts as [0, 0, 0]: a missing or broken one marks nothing)
// function window_text(text, colour, s, h, v, x, y) {
//     lettering(text).base_format("GUI_outline", colour).scale(s).align(h, v).draw(x, y);
// }
// function window_server_text(value) { return LetteringLiteral(string(value)); }
#include "hud/scr_menu/scr_menu_window.h"

#include <cmath>
#include <type_traits>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constexpr double kWindowMouseAny = -1;
constexpr double kSprRarity = 310;
}  // namespace

// --- The gesture that opened the window.

namespace {
constexpr int kPointerDevices = 3;
// A device's part in the opening gesture: none, its button still down, or
// the step of its release.
constexpr int kNotOpening = 0, kOpeningHeld = 1, kOpeningReleased = 2;

bool DeviceEdge(const CompiledBuiltin& check, VXObjectBase* self, VXObjectBase* other, int device)
{
    return Compiled_CallBuiltin(check, self, other, ScriptVar(double(device)), ScriptVar(kWindowMouseAny)).Bool();
}

// The HUD's marks, one for each device (all none when the member is
// missing or is no array of three).
struct OpeningMarks {
    int mark[kPointerDevices] = {};
    explicit OpeningMarks(VXObjectBase* hud)
    {
        const RValue* held = hud ? Compiled_PeekMember(hud, v_menu_opening) : nullptr;
        if (!held || held->Kind() != VALUE_ARRAY) return;
        const ScriptVar marks(*held);
        if (marks.Length() != kPointerDevices) return;
        for (int d = 0; d < kPointerDevices; ++d) {
            const ScriptVar m = marks[d];
            if (World_IsNumber(m) && (m.Real() == kOpeningHeld || m.Real() == kOpeningReleased)) mark[d] = int(m.Real());
        }
    }
    void Store(VXObjectBase* hud) const
    {
        ScriptVar marks = ScriptVar::NewArray();
        for (int d = 0; d < kPointerDevices; ++d) marks[d] = ScriptVar(double(mark[d]));
        Compiled_SetMember(hud, v_menu_opening, marks);
    }
};

// The device's edge (a press, or else a release), unless it is the
// opening gesture's: any edge while its button is held, its release in
// the step of the release (a press there starts a new gesture). A device
// that names none of the three has no mark.
bool WindowEdge(bool press, VXObjectBase* self, VXObjectBase* other, const ScriptVar& device)
{
    const CompiledBuiltin& check = press ? b_device_mouse_check_button_pressed : b_device_mouse_check_button_released;
    if (!Compiled_CallBuiltin(check, self, other, device, ScriptVar(kWindowMouseAny)).Bool()) return false;
    if (!World_IsNumber(device)) return true;
    const double d = device.Real();
    if (d < 0 || d >= kPointerDevices || d != std::trunc(d)) return true;
    const int mark = OpeningMarks(self).mark[int(d)];
    return mark == kNotOpening || (mark == kOpeningReleased && press);
}
}  // namespace

void scr_menu_MarkOpening(VXObjectBase* self, VXObjectBase* other)
{
    OpeningMarks marks(self);
    // Held whenever the button is down or was pressed in this step (a
    // quick second click brings the last release and this press in one
    // step: the press is the gesture); released only once it is up.
    for (int d = 0; d < kPointerDevices; ++d) {
        if (DeviceEdge(b_device_mouse_check_button, self, other, d) ||
            DeviceEdge(b_device_mouse_check_button_pressed, self, other, d))
            marks.mark[d] = kOpeningHeld;
        else if (DeviceEdge(b_device_mouse_check_button_released, self, other, d))
            marks.mark[d] = kOpeningReleased;
    }
    marks.Store(self);
}

void scr_menu_StepOpening(VXObjectBase* self, VXObjectBase* other)
{
    OpeningMarks marks(self);
    bool changed = false;
    for (int d = 0; d < kPointerDevices; ++d) {
        int& m = marks.mark[d];
        const int was = m;
        if (m == kOpeningReleased)
            m = kNotOpening;
        else if (m == kOpeningHeld && DeviceEdge(b_device_mouse_check_button_released, self, other, d))
            m = kOpeningReleased;
        else if (m == kOpeningHeld && !DeviceEdge(b_device_mouse_check_button, self, other, d))
            m = kNotOpening;
        changed = changed || m != was;
    }
    if (changed) marks.Store(self);
}

bool scr_menu_Pressed(VXObjectBase* self, VXObjectBase* other, const ScriptVar& device)
{
    return WindowEdge(true, self, other, device);
}

bool scr_menu_Released(VXObjectBase* self, VXObjectBase* other, const ScriptVar& device)
{
    return WindowEdge(false, self, other, device);
}

namespace {
// Whether any button of mouse device 0 went down (press) or else up in
// this step, the opening gesture's edges left out, with the pointer inside
// the sprite's rectangle at (x, y).
bool EdgeOn(bool press, VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    if (!WindowEdge(press, self, other, ScriptVar(0.0))) return false;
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
    return EdgeOn(true, self, other, sprite, x, y);
}

bool scr_menu_ReleasedOn(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    return EdgeOn(false, self, other, sprite, x, y);
}

bool scr_menu_CloseButton(VXObjectBase* self, VXObjectBase* other, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprWindowClose), ScriptVar(0.0), ScriptVar(x),
                         ScriptVar(y));
    scr_menu_Hold(self, other, kSprWindowClose, x, y);
    if (!scr_menu_PressedOn(self, other, kSprWindowClose, x, y)) return false;
    scr_menu_Close(self);
    return true;
}

// --- What the open window holds.

void scr_menu_BeginPass(VXObjectBase* self, const ScriptVar& drawing)
{
    Compiled_SetMember(self, v_menu_held, ScriptVar::NewArray());
    Compiled_SetMember(self, v_menu_held_draw, drawing);
}

void scr_menu_Hold(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    ScriptVar held = scrClient_Member(self, v_menu_held, "menu_held", other);
    if (held.Kind() != VALUE_ARRAY) held = ScriptVar::NewArray();
    // Where the sprite is drawn: from its origin.
    const double left = x - Compiled_CallBuiltin(b_sprite_get_xoffset, self, other, ScriptVar(sprite)).Real();
    const double top = y - Compiled_CallBuiltin(b_sprite_get_yoffset, self, other, ScriptVar(sprite)).Real();
    const double w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(sprite)).Real();
    const double h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(sprite)).Real();
    const int32_t n = held.Length();
    held[n] = ScriptVar(left);
    held[n + 1] = ScriptVar(top);
    held[n + 2] = ScriptVar(left + w);
    held[n + 3] = ScriptVar(top + h);
    Compiled_SetMember(self, v_menu_held, held);
}

void scr_menu_Panel(VXObjectBase* self, VXObjectBase* other, double sprite, double x, double y)
{
    scr_menu_Sprite(self, other, sprite, x, y);
    scr_menu_Hold(self, other, sprite, x, y);
}

namespace {
// The open window's held rectangles, read from the HUD (an instance, or a
// value naming it).
template <class Hud>
bool HoldsAt(const Hud& hud, VXObjectBase* self, VXObjectBase* other, double gx, double gy)
{
    auto member = [&](const CompiledVariable& v, const char* name) {
        if constexpr (std::is_same_v<Hud, ScriptVar>)
            return scrClient_Member(hud, v, name, self, other);
        else
            return scrClient_Member(hud, v, name, other);
    };
    const ScriptVar open = member(v_menu_state, "menu_state");
    if (open == Compiled_GetGlobal(v_menu_closed)) return false;
    // What a pass of another window held (the window swapped since) is not
    // this window's.
    const ScriptVar held = member(v_menu_held, "menu_held");
    const ScriptVar by = member(v_menu_held_draw, "menu_held_draw");
    if (held.Kind() != VALUE_ARRAY || !(by == member(v_menu_state_draw, "menu_state_draw"))) return false;
    for (int32_t k = 0; k + 3 < held.Length(); k += 4)
        if (gx >= held[k].Real() && gy >= held[k + 1].Real() && gx <= held[k + 2].Real() && gy <= held[k + 3].Real())
            return true;
    return false;
}
}  // namespace

bool scr_menu_Holds(VXObjectBase* hud, double gx, double gy) { return HoldsAt(hud, hud, hud, gx, gy); }

bool scr_menu_HudHolds(VXObjectBase* self, VXObjectBase* other, double gx, double gy)
{
    const ScriptVar hud(kObjGUI);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, hud).Bool()) return false;
    return HoldsAt(hud, self, other, gx, gy);
}

bool scr_menu_HudWindowOpen(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar hud(kObjGUI);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, hud).Bool()) return false;
    return !(scrClient_Member(hud, v_menu_state, "menu_state", self, other) == Compiled_GetGlobal(v_menu_closed));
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
