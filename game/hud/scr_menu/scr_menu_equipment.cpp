// The asset scr_menu, the scripts it declares that no window, button or
// event calls: the equipment slot picker, the status-effect lookup and its
// setter, and the other player's empty closing script.
//
// function menu_equipment(gx, gy, device) {
//     if (!point_in_rectangle(gx, gy, inv_x, inv_y, inv_x + 3 * slot_size, inv_y + 4 * slot_size)) exit;
//     menu_clicked = true;
//     slot_over = noone;
//     var equip = global.playerIns.equip;
//     for (var i = 0; i < array_length(equip); i++) {
//         var sx = inv_x + equip_pos[i][0], sy = inv_y + equip_pos[i][1];
//         if (point_in_rectangle(gx, gy, sx, sy, sx + slot_size, sy + slot_size)) slot_over = i;
//     }
//     if (window_pressed(device) && slot_over != noone) slot_grab = slot_over;
//     if (window_released(device)) {
//         if (slot_over == slot_grab) slot_selected = slot_over;
//         slot_grab = noone;
//     }
// }
// function menu_equipment_draw() {}
// function buff_exist(name) {
//     var effects = global.playerIns.statusEffects;
//     for (var i = 0; i < array_length(effects); i++) if (effects[i].name == name) return true;
//     return false;
// }
// function buff_set(name, a, b) { buff_exist(name); }
// function menu_otherPlayer_closed() {}
//
// Without the local player, or with an equipment or effect list that is no
// array, nothing is found; slots past the HUD's nine offsets have no place.
#include <algorithm>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_equipment_name{"name"};

bool Is(const CompiledBuiltin& test, const ScriptVar& v) { return Compiled_CallBuiltin(test, nullptr, nullptr, v).Bool(); }

// A list of the local player's; undefined when there is none.
ScriptVar PlayerList(VXObjectBase* self, VXObjectBase* other, const CompiledVariable& v, const char* name)
{
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    if (Is(b_is_struct, p) || !Is(b_instance_exists, p)) return ScriptVar();
    const ScriptVar list = scrClient_Member(p, v, name, self, other);
    return Is(b_is_array, list) ? list : ScriptVar();
}

bool Inside(VXObjectBase* self, VXObjectBase* other, const ScriptVar& gx, const ScriptVar& gy, double x, double y,
            double w, double h)
{
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, gx, gy, ScriptVar(x), ScriptVar(y),
                                ScriptVar(x + w), ScriptVar(y + h))
        .Bool();
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_equipment)
{
    CompiledFrame frame(dvl_Script_menu_equipment_entry, self, result, argc, args);
    const ScriptVar gx(frame.Arg(0)), gy(frame.Arg(1)), device(frame.Arg(2));
    const double ix = Compiled_GetMember(self, v_inv_x).Real(), iy = Compiled_GetMember(self, v_inv_y).Real();
    const double size = Compiled_GetMember(self, v_slot_size).Real();
    frame.Line(2);
    if (!Inside(self, other, gx, gy, ix, iy, 3 * size, 4 * size)) return frame.Return();
    frame.Line(3);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    frame.Line(4);
    Compiled_SetMember(self, v_slot_over, ScriptVar(kNoone));
    frame.Line(5);
    const ScriptVar equip = PlayerList(self, other, v_equip, "equip");
    const ScriptVar pos = Compiled_GetMember(self, v_equip_pos);
    const int32_t slots = equip.Kind() == VALUE_UNDEFINED || !Is(b_is_array, pos)
                              ? 0
                              : std::min(equip.Length(), pos.Length());
    for (int32_t i = 0; i < slots; ++i) {
        frame.Line(7);
        const ScriptVar at = pos[i];
        if (!Is(b_is_array, at) || at.Length() < 2) continue;
        const double sx = ix + at[0].Real(), sy = iy + at[1].Real();
        frame.Line(8);
        if (Inside(self, other, gx, gy, sx, sy, size, size)) Compiled_SetMember(self, v_slot_over, ScriptVar(double(i)));
    }
    frame.Line(10);
    const ScriptVar over = Compiled_GetMember(self, v_slot_over);
    if (scr_menu_Pressed(self, other, device) && !(over == ScriptVar(kNoone)))
        Compiled_SetMember(self, v_slot_grab, over);
    frame.Line(11);
    if (scr_menu_Released(self, other, device)) {
        frame.Line(12);
        if (over == Compiled_GetMember(self, v_slot_grab)) Compiled_SetMember(self, v_slot_selected, over);
        frame.Line(13);
        Compiled_SetMember(self, v_slot_grab, ScriptVar(kNoone));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_equipment_draw)
{
    CompiledFrame frame(dvl_Script_menu_equipment_draw_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_buff_exist)
{
    CompiledFrame frame(dvl_Script_buff_exist_entry, self, result, argc, args);
    const ScriptVar name(frame.Arg(0));
    frame.Line(21);
    const ScriptVar effects = PlayerList(self, other, v_statusEffects, "statusEffects");
    if (effects.Kind() == VALUE_UNDEFINED) return frame.Return(ScriptVar(false));
    for (int32_t i = 0; i < effects.Length(); ++i) {
        frame.Line(22);
        const ScriptVar effect = effects[i];
        if (Is(b_is_struct, effect) &&
            Compiled_CallBuiltin(b_variable_struct_get, self, other, effect, s_equipment_name) == name)
            return frame.Return(ScriptVar(true));
    }
    frame.Line(23);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script_buff_set)
{
    CompiledFrame frame(dvl_Script_buff_set_entry, self, result, argc, args);
    frame.Line(25);
    Compiled_CallScript(dvl_Script_buff_exist, self, other, ScriptVar(frame.Arg(0)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_otherPlayer_closed)
{
    CompiledFrame frame(dvl_Script_menu_otherPlayer_closed_entry, self, result, argc, args);
    return frame.Return();
}

void scr_menu_BindEquipment(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_equipment, dvl_Script_menu_equipment);
    Compiled_BindFunction(self, v_menu_equipment_draw, dvl_Script_menu_equipment_draw);
    Compiled_BindFunction(self, v_buff_exist, dvl_Script_buff_exist);
    Compiled_BindFunction(self, v_buff_set, dvl_Script_buff_set);
    Compiled_BindFunction(self, v_menu_otherPlayer_closed, dvl_Script_menu_otherPlayer_closed);
}
