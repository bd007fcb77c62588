// objPlayer, Draw (74), the first GUI pass: the local player's name plate,
// the window caption, and the loot button while drops lie within reach.
//
// if (!override_visible) exit;
// var cx = camera_get_view_x(view_camera[0]), cy = camera_get_view_y(view_camera[0]);
// draw_healthbar(draw_x - cx - 8, draw_y - cy - 19, draw_x - cx + 6, draw_y - cy - 17,
//                ceil(hp / maxHp * 100), c_black, c_red, c_lime, 0, true, true);
// var staff = name == "Harlun" || name == global.STAFF_NAME;
// lettering(staff ? "GM " + name : name).base_format("GUI_outline", staff ? c_red : c_lime)
//     .scale(0.5).align(1, 1).draw(draw_x - cx - 1, draw_y - 24 - cy);
// window_set_caption("Harlun MMO - " + name);
// if (instance_exists(global.playerIns)) {
//     var drops = findDropsInRange(global.playerIns);
//     if (array_length(drops) == 0) exit;
//     draw_sprite(813, image_index, 276, 82);
//     var mx = device_mouse_x_to_gui(0), my = device_mouse_y_to_gui(0);
//     if (device_mouse_check_button_pressed(0, -1)
//         && point_in_rectangle(mx, my, 276, 82, 276 + sprite_get_width(813), 82 + sprite_get_height(813))) {
//         if (global.playerIns.analyzer_state == 1) {
//             for (var i = 0; i < array_length(drops); i++) {
//                 var d = drops[i];
//                 if (!instance_exists(d)) continue;
//                 var info = get_item_info(d.itemId);
//                 var value = d.itemId == 0 ? d.amount : info.tags[1].val;
//                 var inv = global.playerIns.inv;
//                 if (hasItem(inv, d.itemId)) {
//                     show_debug_message("Si tiene el item");
//                     array_push(global.playerIns.resultListLoot, [info.sprite, d.amount, value]);
//                 } else {
//                     show_debug_message("No tiene item. Agregando...");
//                     if (d.itemId == 0 || array_length(inv) < 16)
//                         array_push(global.playerIns.resultListLoot, [info.sprite, d.amount, value]);
//                     else show_debug_message("No hay espacio");
//                     show_debug_message("Slots libres: " + string(16 - array_length(inv)));
//                 }
//             }
//         }
//         scrSend({ Type: "ItemInvPickup" });
//     }
// }
//
// The name is the server's text: drawn as typed, never read as markup. The
// caption is set only when it changes. A drop whose item the database lacks
// (or whose value cannot be read from its tags) is left out of the
// recording, and nothing is recorded while the analyser's loot list is no
// array; the pickup is asked for all the same.
#include "world/objPlayer/objPlayer_Plate.h"

#include "world/Plates.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_ItemInvPickup{"ItemInvPickup"};
constinit CompiledString s_resultListLoot{"resultListLoot"};
constinit CompiledString s_has{"Si tiene el item"};
constinit CompiledString s_adding{"No tiene item. Agregando..."};
constinit CompiledString s_noRoom{"No hay espacio"};
constinit CompiledString s_free{"Slots libres: "};
constexpr double kLootButton = 813;
constexpr double kObjPlayerDraw74ButtonX = 276, kObjPlayerDraw74ButtonY = 82;
constexpr int32_t kInventorySlots = 16;

bool ObjPlayerDraw74IsArray(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_array, self, other, v).Bool();
}

// The unit value of a drop: its amount for gold (item 0), else the `val`
// of its item's second tag; false when that cannot be read.
bool UnitValue(const ScriptVar& itemId, const ScriptVar& amount, const ScriptVar& info, ScriptVar* value,
               VXObjectBase* self, VXObjectBase* other)
{
    if (itemId == ScriptVar(0.0) && itemId.Kind() != VALUE_STRING) {
        *value = amount;
        return true;
    }
    const ScriptVar tags = Compiled_GetMember(info, v_tags);
    if (!ObjPlayerDraw74IsArray(tags, self, other) || tags.Length() < 2) return false;
    const ScriptVar second = tags[1];
    if (!Compiled_CallBuiltin(b_is_struct, self, other, second).Bool()) return false;
    *value = Compiled_GetMember(second, v_val);
    return true;
}

// The analyser's forecast of what the pickup brings, into the player's
// loot list.
void RecordLoot(const ScriptVar& player, const ScriptVar& drops, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_variable_instance_exists, self, other, player, s_resultListLoot).Bool()) return;
    ScriptVar list = Compiled_GetMember(player, v_resultListLoot);
    if (!ObjPlayerDraw74IsArray(list, self, other)) return;
    for (int32_t i = 0; i < drops.Length(); ++i) {
        const ScriptVar d = drops[i];
        if (!Compiled_CallBuiltin(b_instance_exists, self, other, d).Bool()) continue;
        const ScriptVar itemId = Compiled_GetMember(d, v_itemId), amount = Compiled_GetMember(d, v_amount);
        const ScriptVar info = Compiled_CallScript(dvl_Script_get_item_info, self, other, itemId);
        if (!Compiled_CallBuiltin(b_is_struct, self, other, info).Bool()) continue;
        ScriptVar value;
        if (!UnitValue(itemId, amount, info, &value, self, other)) continue;
        ScriptVar entry = ScriptVar::NewArray();
        entry[0] = Compiled_GetMember(info, v_sprite);
        entry[1] = amount;
        entry[2] = value;
        const ScriptVar inv = Compiled_GetMember(player, v_inv);
        const int32_t held = ObjPlayerDraw74IsArray(inv, self, other) ? inv.Length() : 0;
        if (Compiled_CallScript(dvl_Script_hasItem, self, other, inv, itemId).Bool()) {
            Compiled_CallBuiltin(b_show_debug_message, self, other, s_has);
            Compiled_CallBuiltin(b_array_push, self, other, list, entry);
            continue;
        }
        Compiled_CallBuiltin(b_show_debug_message, self, other, s_adding);
        if ((itemId == ScriptVar(0.0) && itemId.Kind() != VALUE_STRING) || held < kInventorySlots)
            Compiled_CallBuiltin(b_array_push, self, other, list, entry);
        else
            Compiled_CallBuiltin(b_show_debug_message, self, other, s_noRoom);
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar(s_free) + Compiled_CallBuiltin(b_string, self, other,
                                                                     ScriptVar(double(kInventorySlots - held))));
    }
}
}  // namespace

std::string objPlayer_Caption(const char* name)
{
    std::string out = "Harlun MMO - ";
    const auto* s = reinterpret_cast<const unsigned char*>(name);
    while (*s) {
        const unsigned char c = *s;
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Overlong two-byte forms and lead bytes past U+10FFFF are no UTF-8.
        if (c == 0xC0 || c == 0xC1 || c > 0xF4) more = -1;
        int n = 0;
        if (more > 0) {
            while (n < more && (s[1 + n] & 0xC0) == 0x80) ++n;
            const unsigned char c1 = s[1];
            if (n == more && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
                              (c == 0xF4 && c1 > 0x8F)))
                n = -1;
        }
        if (more < 0 || n != more) {
            out += "\xEF\xBF\xBD";
            s += 1 + (n > 0 ? n : 0);
            continue;
        }
        out.append(reinterpret_cast<const char*>(s), size_t(1 + more));
        s += 1 + more;
    }
    return out;
}

bool objPlayer_DrawPlate(VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_GetMember(self, v_override_visible).Bool()) return false;
    const PlateCorner corner = Plate_Corner(self, other);
    const ScriptVar gx = Compiled_GetMember(self, v_draw_x) - corner.cx;
    const ScriptVar gy = Compiled_GetMember(self, v_draw_y) - corner.cy;
    Plate_Bar(self, other, Compiled_GetMember(self, v_hp), Compiled_GetMember(self, v_maxHp), gx, gy);
    Plate_Name(self, other, Compiled_GetMember(self, v_name), gx, gy);
    return true;
}

COMPILED_FUNCTION(dvl_Object_objPlayer_Draw_74)
{
    CompiledFrame frame(dvl_Object_objPlayer_Draw_74_entry, self, result, argc, args);
    frame.Line(1);
    if (!objPlayer_DrawPlate(self, other)) return frame.Return();
    frame.Line(9);
    const ScriptVar name = Compiled_GetMember(self, v_name);
    const ScriptVar text = name.Kind() == VALUE_STRING ? name : Compiled_CallBuiltin(b_string, self, other, name);
    const std::string caption = objPlayer_Caption(text.Text());
    if (caption != Compiled_CallBuiltin(b_window_get_caption, self, other).Text())
        Compiled_CallBuiltin(b_window_set_caption, self, other, ScriptVar(caption.c_str()));
    frame.Line(10);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return frame.Return();
    frame.Line(11);
    const ScriptVar drops = Compiled_CallScript(dvl_Script_findDropsInRange, self, other, player);
    frame.Line(12);
    if (!ObjPlayerDraw74IsArray(drops, self, other) || drops.Length() == 0) return frame.Return();
    frame.Line(13);
    const ScriptVar sprite(kLootButton);
    Compiled_CallBuiltin(b_draw_sprite, self, other, sprite, Compiled_GetMember(self, v_image_index),
                         ScriptVar(kObjPlayerDraw74ButtonX), ScriptVar(kObjPlayerDraw74ButtonY));
    frame.Line(14);
    const ScriptVar device(0.0);
    const ScriptVar mx = Compiled_CallBuiltin(b_device_mouse_x_to_gui, self, other, device);
    const ScriptVar my = Compiled_CallBuiltin(b_device_mouse_y_to_gui, self, other, device);
    frame.Line(15);
    if (!Compiled_CallBuiltin(b_device_mouse_check_button_pressed, self, other, device, ScriptVar(-1.0)).Bool())
        return frame.Return();
    const ScriptVar x2 = ScriptVar(kObjPlayerDraw74ButtonX) + Compiled_CallBuiltin(b_sprite_get_width, self, other, sprite);
    const ScriptVar y2 = ScriptVar(kObjPlayerDraw74ButtonY) + Compiled_CallBuiltin(b_sprite_get_height, self, other, sprite);
    if (!Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, ScriptVar(kObjPlayerDraw74ButtonX), ScriptVar(kObjPlayerDraw74ButtonY), x2,
                              y2)
             .Bool())
        return frame.Return();
    frame.Line(17);
    if (Compiled_GetMember(player, v_analyzer_state) == ScriptVar(1.0)) RecordLoot(player, drops, self, other);
    frame.Line(36);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_ItemInvPickup);
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return frame.Return();
}
