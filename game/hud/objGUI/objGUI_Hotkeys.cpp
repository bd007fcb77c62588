// objGUI's hotkey bar as the pointer and the function keys use it: one
// routine that uses or arms a slot (a key's release, a click on a cell),
// the armed slot's use on the next world press, the pass over the twelve
// cells with the long press that opens the chooser, and the release that
// sends the bar to the server.
//
// function hotkey_use(K) {                   // keys F1..F12 and a click on cell K
//     try {
//         var slot = hotkeys[K];
//         if (!is_array(slot)) exit;
//         switch (slot[0]) {
//         case "inv": case "runes": case "rune":
//             var tags = item_tag_get(slot[1]);
//             for (var i = 0; i < array_length(tags); i++) {
//                 var tag = tags[i];
//                 if (tag.id == "rune") {
//                     var slotInd = getLastItemSlotInd(slot[1]);
//                     if ((tag.reqTarget == "yes" || tag.reqTarget == "optional") && instance_exists(attackTarget))
//                         item_use(slotInd, attackTarget.entityId);
//                     else hotkeyTarget = K;
//                 } else if (tag.id == "potion") {
//                     item_use(getLastItemSlotInd(slot[1]), global.playerIns.entityId);
//                     hotkeyTarget = -1;
//                 }
//             }
//             break;
//         case "spells":
//             var spell = global.spells[slot[1]];
//             if (variable_struct_exists(spell, "action") && variable_struct_exists(spell.action, "hitAnywhere")
//                 && spell.action.hitAnywhere) hotkeyTarget = K;
//             else useSpell(slot[1], global.playerIns.entityId);
//             break;
//         }
//     } catch (e) {}
// }
// function hotkey_armed(wx, wy) {            // a world press while slot hotkeyTarget waits
//     try {
//         var hk = hotkeys[hotkeyTarget], list = ds_list_create(), target = noone, found = false, rune = false;
//         instance_position_list(wx, wy, objEntity, list, false);
//         for (var i = 0; i < ds_list_size(list); i++) if (validType(list[| i])) { target = list[| i]; found = true; break; }
//         ds_list_destroy(list);
//         var point = {entityId: {x: int64(wx) div 32, y: int64(wy) div 32}, x: wx, y: wy};
//         if (!found && (hk[0] == "inv" || hk[0] == "rune" || hk[0] == "runes")) {
//             var tags = item_tag_get(hk[1]), last = undefined;
//             for (var i = 0; i < array_length(tags); i++) { last = tags[i]; if (last.id == "rune") { rune = true; break; } }
//             if (variable_struct_exists(last, "action") && last.action.hitAnywhere == true) target = point;
//         }
//         if (!found && hk[0] == "spells" && global.spells[hk[1]].action.hitAnywhere == true) target = point;
//         if (target != noone && inRange(global.playerIns, target)) {
//             if (hk[0] == "spells") useSpell(hk[1], target.entityId);
//             else item_use(getLastItemSlotInd(hk[1]), target.entityId);
//         }
//     } catch (e) {}
//     alarm[6] = 1;
//     return found || rune;                  // the HUD's step ends for this frame
// }
// function hotkey_bar(i, gx, gy) {           // every frame, for device i
//     for (var h = 0; h < hotkeys_size; h++) {
//         var cx = hotkeys_start.x + 48 * (h mod 2), cy = hotkeys_start.y + 48 * (h div 2);
//         if (point_in_rectangle(gx, gy, cx, cy, cx + 48, cy + 48)) {
//             menu_clicked = true;
//             if (device_mouse_check_button_pressed(i, mb_any)) { hotkey_press = h; alarm[3] = room_speed * 0.5; }
//             if (device_mouse_check_button_released(i, mb_any)) { hotkey_menu = false; hotkey_use(h); }
//         }
//         if (device_mouse_check_button(i, mb_any) && hotkey_menu) {
//             item_list = item_filter_tags("potion", "rune"); spell_list = spell_filter();
//             var ns = ds_list_size(spell_list), total = ds_list_size(item_list) + ns;
//             var first = round(hotkey_scroll), mx = hotkeys_menu_start.x, my = hotkeys_menu_start.y;
//             if (point_in_rectangle(gx, gy, mx + 8, my, mx + 24, my + 16) && hotkey_scroll > 0) hotkey_scroll -= htk_speed;
//             var y = my + 16;
//             for (var r = 0; r < hotkeys_menu_size && r < total; r++) {
//                 if (point_in_rectangle(gx, gy, mx, y, mx + slot_size, y + slot_size)) {
//                     var e = first + r;
//                     var rec = e < ns ? ["spells", spell_list[| e], 1]
//                                      : ["inv", item_list[| e - ns], item_count(item_list[| e - ns])];
//                     hotkeys[hotkey_press] = rec; item_hotkey_selected = rec;
//                 }
//                 y += slot_size;
//             }
//             if (point_in_rectangle(gx, gy, mx + 8, y, mx + 24, y + 16) && hotkey_scroll < total - hotkeys_menu_size)
//                 hotkey_scroll += htk_speed;
//             ds_list_destroy(item_list); ds_list_destroy(spell_list);
//         }
//     }
//     if (device_mouse_check_button_released(i, mb_any)) {
//         if (hotkey_menu) scrSend({entityId: global.playerIns.entityId, Type: "HotkeyUpdate", hotkeys: hotkeys});
//         hotkey_press = noone; hotkey_menu = false; alarm[3] = -1;
//     }
// }
//
// The slots are the server's: a slot that is no array of at least a kind
// and a reference, a kind other than "inv", "rune", "runes" and "spells",
// an item id or spell index outside its database, or a hitAnywhere that
// reads as no boolean, does nothing. "rune" and "runes" are items like
// "inv" everywhere. An armed spell that may hit anywhere is used on the
// tile under the pointer when no entity is there, as a rune is. Whatever
// the armed slot holds, it is disarmed one step after the press. The
// chooser's two lists are built once per device and frame while it is
// open (the same lists each slot of the pass would build).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Script_Exception.h"
#include "hud/Hud_Handles.h"

RValue& dvl_Script_item_count(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

namespace {
constinit CompiledString s_HotkeyUpdate{"HotkeyUpdate"};
constinit CompiledString s_spells{"spells"};
constinit CompiledString s_inv{"inv"};
constinit CompiledString s_objGUIHotkeys_potion{"potion"};
constinit CompiledString s_objGUIHotkeys_rune{"rune"};

constexpr double kObjGUIHotkeysMouseAny = -1;
constexpr double kObjGUIHotkeysCell = 48;
constexpr double kArrow = 16;
constexpr int kAlarmChooser = 3, kAlarmDisarm = 6;

bool IsArray(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_array, nullptr, nullptr, v).Bool(); }
bool ObjGUIHotkeysIsStruct(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, v).Bool(); }
bool IsText(const ScriptVar& v, const char* text)
{
    return v.Kind() == VALUE_STRING && std::strcmp(v.Text(), text) == 0;
}
bool ObjGUIHotkeysExists(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    return !ObjGUIHotkeysIsStruct(ins) && Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}
// A struct's member, undefined when it has none (or is no struct).
ScriptVar MemberOf(const ScriptVar& s, const CompiledVariable& v, const char* name)
{
    if (!ObjGUIHotkeysIsStruct(s) || !Compiled_CallBuiltin(b_variable_struct_exists, nullptr, nullptr, s, ScriptVar(name)).Bool())
        return ScriptVar();
    return Compiled_GetMember(s, v);
}

// The engine's boolean reading of a value: booleans as they are, numbers
// above 0.5, texts that read as a number or as "true"/"false" likewise;
// none for anything else (where the runtime would raise its error).
std::optional<bool> Truth(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    if (k == VALUE_BOOL || k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) return v.Real() > 0.5;
    if (k != VALUE_STRING) return std::nullopt;
    const char* text = v.Text();
    if (std::strcmp(text, "true") == 0) return true;
    if (std::strcmp(text, "false") == 0) return false;
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(d)) return std::nullopt;
    return d > 0.5;
}

// The record of a database (global `items` or `spells`) at a reference,
// undefined when the reference names no struct of it.
ScriptVar Record(const CompiledVariable& database, const ScriptVar& ref)
{
    const ScriptVar all = Compiled_GetGlobal(database);
    if (!IsArray(all) || !World_IsNumber(ref)) return ScriptVar();
    const double k = ref.Real();
    if (k < 0 || k >= double(all.Length()) || k != std::floor(k)) return ScriptVar();
    const ScriptVar r = all[int32_t(k)];
    return ObjGUIHotkeysIsStruct(r) ? r : ScriptVar();
}

// Whether a record's `action` says it may hit anywhere (none: no reading).
std::optional<bool> HitsAnywhere(const ScriptVar& record)
{
    const ScriptVar action = MemberOf(record, v_action, "action");
    if (!ObjGUIHotkeysIsStruct(action)) return false;
    if (!Compiled_CallBuiltin(b_variable_struct_exists, nullptr, nullptr, action, ScriptVar("hitAnywhere")).Bool())
        return false;
    return Truth(Compiled_GetMember(action, v_hitAnywhere));
}

void SetAlarm(VXObjectBase* self, VXObjectBase* other, int n, const ScriptVar& steps)
{
    Compiled_CallBuiltin(b_alarm_set, self, other, ScriptVar(double(n)), steps);
}

bool InRect(VXObjectBase* self, VXObjectBase* other, const ScriptVar& gx, const ScriptVar& gy, double x1, double y1,
            double x2, double y2)
{
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, gx, gy, ScriptVar(x1), ScriptVar(y1), ScriptVar(x2),
                                ScriptVar(y2))
        .Bool();
}

ScriptVar PlayerEntityId(VXObjectBase* self, VXObjectBase* other, bool& here)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    here = ObjGUIHotkeysExists(player, self, other);
    return here ? scrClient_Member(player, v_entityId, "entityId", self, other) : ScriptVar();
}

// The chooser's entries while it is open: the usable spells, then the
// potions and runes carried.
struct ChooserLists {
    VXObjectBase* self;
    VXObjectBase* other;
    ScriptVar items, spells;
    bool built = false;
    int32_t itemCount = 0, spellCount = 0;

    void Build()
    {
        if (built) return;
        built = true;
        items = Compiled_CallScript(dvl_Script_item_filter_tags, self, other, s_objGUIHotkeys_potion, s_objGUIHotkeys_rune);
        spells = Compiled_CallScript(dvl_Script_spell_filter, self, other);
        Compiled_SetMember(self, v_item_list, items);
        Compiled_SetMember(self, v_spell_list, spells);
        itemCount = Compiled_CallBuiltin(b_ds_list_size, self, other, items).Int();
        spellCount = Compiled_CallBuiltin(b_ds_list_size, self, other, spells).Int();
    }
    ScriptVar At(const ScriptVar& list, int32_t i) const
    {
        return Compiled_CallBuiltin(b_ds_list_find_value, self, other, list, ScriptVar(double(i)));
    }
    ~ChooserLists()
    {
        if (!built) return;
        Compiled_CallBuiltin(b_ds_list_destroy, self, other, items);
        Compiled_CallBuiltin(b_ds_list_destroy, self, other, spells);
    }
};

ScriptVar NewSlot(const CompiledString& kind, const ScriptVar& ref, const ScriptVar& count)
{
    ScriptVar slot = ScriptVar::NewArray();
    slot[0] = ScriptVar(kind);
    slot[1] = ref;
    slot[2] = count;
    return slot;
}

void ChooserPass(VXObjectBase* self, VXObjectBase* other, ChooserLists& lists, const ScriptVar& gx,
                 const ScriptVar& gy)
{
    lists.Build();
    const ScriptVar start = Compiled_GetMember(self, v_hotkeys_menu_start);
    if (!ObjGUIHotkeysIsStruct(start)) return;
    const double cx = Compiled_GetMember(start, v_x).Real(), cy = Compiled_GetMember(start, v_y).Real();
    const int32_t total = lists.itemCount + lists.spellCount;
    const double rows = Compiled_GetMember(self, v_hotkeys_menu_size).Real();
    const double size = Compiled_GetMember(self, v_slot_size).Real();
    const double first = Compiled_CallBuiltin(b_round, self, other, Compiled_GetMember(self, v_hotkey_scroll)).Real();
    if (InRect(self, other, gx, gy, cx + 8, cy, cx + 8 + kArrow, cy + kArrow) &&
        Compiled_GetMember(self, v_hotkey_scroll) > ScriptVar(0.0))
        Compiled_SetMember(self, v_hotkey_scroll,
                           Compiled_GetMember(self, v_hotkey_scroll) - Compiled_GetMember(self, v_htk_speed));
    double y = cy + 16;
    for (int32_t r = 0; r < rows && r < total; ++r) {
        if (InRect(self, other, gx, gy, cx, y, cx + size, y + size)) {
            const double e = first + r;
            const ScriptVar press = Compiled_GetMember(self, v_hotkey_press);
            ScriptVar hotkeys = Compiled_GetMember(self, v_hotkeys);
            if (e >= 0 && e < total && World_IsNumber(press) && press.Real() >= 0 && IsArray(hotkeys)) {
                const int32_t k = int32_t(e);
                ScriptVar record;
                if (k < lists.spellCount) {
                    record = NewSlot(s_spells, lists.At(lists.spells, k), ScriptVar(1.0));
                } else {
                    const ScriptVar item = lists.At(lists.items, k - lists.spellCount);
                    record = NewSlot(s_inv, item, Compiled_CallScript(dvl_Script_item_count, self, other, item));
                }
                hotkeys[press.Int()] = record;
                Compiled_SetMember(self, v_hotkeys, hotkeys);
                Compiled_SetMember(self, v_item_hotkey_selected, record);
            }
        }
        y += size;
    }
    if (InRect(self, other, gx, gy, cx + 8, y, cx + 8 + kArrow, y + kArrow) &&
        Compiled_GetMember(self, v_hotkey_scroll) < ScriptVar(double(total) - rows))
        Compiled_SetMember(self, v_hotkey_scroll,
                           Compiled_GetMember(self, v_hotkey_scroll) + Compiled_GetMember(self, v_htk_speed));
}
}  // namespace

objGUI_Slot objGUI_ReadSlot(const ScriptVar& hotkeys, int32_t k)
{
    objGUI_Slot slot;
    if (!IsArray(hotkeys) || k < 0 || k >= hotkeys.Length()) return slot;
    const ScriptVar s = hotkeys[k];
    if (!IsArray(s) || s.Length() < 2) return slot;
    const ScriptVar kind = s[0];
    if (IsText(kind, "inv") || IsText(kind, "rune") || IsText(kind, "runes"))
        slot.kind = objGUI_Slot::Item;
    else if (IsText(kind, "spells"))
        slot.kind = objGUI_Slot::Spell;
    else
        return slot;
    slot.ref = s[1];
    if (s.Length() > 2) slot.count = s[2];
    slot.record = Record(slot.kind == objGUI_Slot::Item ? v_items : v_spells, slot.ref);
    if (slot.record.Kind() == VALUE_UNDEFINED) slot.kind = objGUI_Slot::Empty;
    return slot;
}

ScriptVar objGUI_SpellRecord(const ScriptVar& ref) { return Record(v_spells, ref); }

void objGUI_UseSlot(VXObjectBase* self, VXObjectBase* other, int32_t k)
{
    try {
        const objGUI_Slot slot = objGUI_ReadSlot(Compiled_GetMember(self, v_hotkeys), k);
        if (slot.kind == objGUI_Slot::Item) {
            const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other, slot.ref);
            const int32_t n = IsArray(tags) ? tags.Length() : 0;
            for (int32_t i = 0; i < n; ++i) {
                const ScriptVar tag = tags[i];
                const ScriptVar id = MemberOf(tag, v_id, "id");
                if (IsText(id, "rune")) {
                    const ScriptVar slotInd = Compiled_CallScript(dvl_Script_getLastItemSlotInd, self, other, slot.ref);
                    const ScriptVar req = MemberOf(tag, v_reqTarget, "reqTarget");
                    const ScriptVar target = Compiled_GetMember(self, v_attackTarget);
                    if ((IsText(req, "yes") || IsText(req, "optional")) && ObjGUIHotkeysExists(target, self, other)) {
                        // No stack of the item left: the use fails, and the key with it.
                        if (slotInd.Kind() == VALUE_UNDEFINED) return;
                        Compiled_CallScript(dvl_Script_item_use, self, other, slotInd,
                                            scrClient_Member(target, v_entityId, "entityId", self, other));
                    } else
                        Compiled_SetMember(self, v_hotkeyTarget, ScriptVar(double(k)));
                } else if (IsText(id, "potion")) {
                    bool here = false;
                    const ScriptVar me = PlayerEntityId(self, other, here);
                    if (!here) return;
                    const ScriptVar slotInd = Compiled_CallScript(dvl_Script_getLastItemSlotInd, self, other, slot.ref);
                    // No stack of the potion left: nothing is drunk and an armed slot stays armed.
                    if (slotInd.Kind() == VALUE_UNDEFINED) return;
                    Compiled_CallScript(dvl_Script_item_use, self, other, slotInd, me);
                    Compiled_SetMember(self, v_hotkeyTarget, ScriptVar(-1.0));
                }
            }
        } else if (slot.kind == objGUI_Slot::Spell) {
            const std::optional<bool> anywhere = HitsAnywhere(slot.record);
            if (!anywhere) return;
            if (*anywhere) {
                Compiled_SetMember(self, v_hotkeyTarget, ScriptVar(double(k)));
                return;
            }
            bool here = false;
            const ScriptVar me = PlayerEntityId(self, other, here);
            if (here) Compiled_CallScript(dvl_Script_useSpell, self, other, slot.ref, me);
        }
    } catch (const VXDVLException&) {
    }
}

bool objGUI_ArmedStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& wx, const ScriptVar& wy)
{
    bool found = false, rune = false;
    try {
        const int32_t k = Compiled_GetMember(self, v_hotkeyTarget).Int();
        const objGUI_Slot hk = objGUI_ReadSlot(Compiled_GetMember(self, v_hotkeys), k);
        ScriptVar target(kNoone);
        {
            const ScriptVar list = Compiled_CallBuiltin(b_ds_list_create, self, other);
            Compiled_CallBuiltin(b_instance_position_list, self, other, wx, wy, ScriptVar(kObjEntity), list,
                                 ScriptVar(false));
            const int32_t n = Compiled_CallBuiltin(b_ds_list_size, self, other, list).Int();
            for (int32_t i = 0; i < n && !found; ++i) {
                const ScriptVar ins = Compiled_CallBuiltin(b_ds_list_find_value, self, other, list, ScriptVar(double(i)));
                if (misc_ValidType(self, other, ins)) {
                    target = ins;
                    found = true;
                }
            }
            Compiled_CallBuiltin(b_ds_list_destroy, self, other, list);
        }
        bool anywhere = false;
        if (!found && hk.kind == objGUI_Slot::Item) {
            const ScriptVar tags = Compiled_CallScript(dvl_Script_item_tag_get, self, other, hk.ref);
            ScriptVar last;
            const int32_t n = IsArray(tags) ? tags.Length() : 0;
            for (int32_t i = 0; i < n && !rune; ++i) {
                last = tags[i];
                rune = IsText(MemberOf(last, v_id, "id"), "rune");
            }
            anywhere = HitsAnywhere(last).value_or(false);
        } else if (!found && hk.kind == objGUI_Slot::Spell) {
            anywhere = HitsAnywhere(hk.record).value_or(false);
        }
        if (anywhere) {
            ScriptVar tile = Compiled_NewStruct();
            Compiled_SetMember(tile, v_x, ScriptVar(double(int64_t(wx.Real()) / 32)));
            Compiled_SetMember(tile, v_y, ScriptVar(double(int64_t(wy.Real()) / 32)));
            target = Compiled_NewStruct();
            Compiled_SetMember(target, v_entityId, tile);
            Compiled_SetMember(target, v_x, wx);
            Compiled_SetMember(target, v_y, wy);
        }
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (hk.kind != objGUI_Slot::Empty && target != ScriptVar(kNoone) && ObjGUIHotkeysExists(player, self, other) &&
            Compiled_CallScript(dvl_Script_inRange, self, other, player, target).Bool()) {
            const ScriptVar endpoint = found ? scrClient_Member(target, v_entityId, "entityId", self, other)
                                             : Compiled_GetMember(target, v_entityId);
            if (hk.kind == objGUI_Slot::Spell)
                Compiled_CallScript(dvl_Script_useSpell, self, other, hk.ref, endpoint);
            else
                Compiled_CallScript(dvl_Script_item_use, self, other,
                                    Compiled_CallScript(dvl_Script_getLastItemSlotInd, self, other, hk.ref), endpoint);
        }
    } catch (const VXDVLException&) {
        found = rune = false;
    }
    SetAlarm(self, other, kAlarmDisarm, ScriptVar(1.0));
    return found || rune;
}

void objGUI_BarPass(VXObjectBase* self, VXObjectBase* other, int device, const ScriptVar& gx, const ScriptVar& gy,
                    bool pressed, bool released)
{
    const ScriptVar start = Compiled_GetMember(self, v_hotkeys_start);
    if (!ObjGUIHotkeysIsStruct(start)) return;
    const double sx = Compiled_GetMember(start, v_x).Real(), sy = Compiled_GetMember(start, v_y).Real();
    const ScriptVar sizeVar = Compiled_GetMember(self, v_hotkeys_size);
    const int32_t size = World_IsNumber(sizeVar) ? int32_t(std::clamp(sizeVar.Real(), 0.0, 64.0)) : 0;
    const bool held =
        Compiled_CallBuiltin(b_device_mouse_check_button, self, other, ScriptVar(double(device)), ScriptVar(kObjGUIHotkeysMouseAny))
            .Bool();
    ChooserLists lists{self, other, ScriptVar(), ScriptVar()};
    for (int32_t h = 0; h < size; ++h) {
        const double cx = sx + kObjGUIHotkeysCell * (h % 2), cy = sy + kObjGUIHotkeysCell * (h / 2);
        if (InRect(self, other, gx, gy, cx, cy, cx + kObjGUIHotkeysCell, cy + kObjGUIHotkeysCell)) {
            Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
            if (pressed) {
                Compiled_SetMember(self, v_hotkey_press, ScriptVar(double(h)));
                SetAlarm(self, other, kAlarmChooser, Compiled_GetGlobal(v_room_speed) * ScriptVar(0.5));
            }
            if (released) {
                Compiled_SetMember(self, v_hotkey_menu, ScriptVar(false));
                objGUI_UseSlot(self, other, h);
            }
        }
        if (held && Compiled_GetMember(self, v_hotkey_menu) == ScriptVar(true)) ChooserPass(self, other, lists, gx, gy);
    }
}

void objGUI_BarRelease(VXObjectBase* self, VXObjectBase* other)
{
    if (Compiled_GetMember(self, v_hotkey_menu) == ScriptVar(true)) {
        bool here = false;
        const ScriptVar me = PlayerEntityId(self, other, here);
        ScriptVar msg = Compiled_NewStruct();
        Compiled_SetMember(msg, v_entityId, me);
        Compiled_SetMember(msg, v_Type, s_HotkeyUpdate);
        Compiled_SetMember(msg, v_hotkeys, Compiled_GetMember(self, v_hotkeys));
        Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    }
    Compiled_SetMember(self, v_hotkey_press, ScriptVar(kNoone));
    Compiled_SetMember(self, v_hotkey_menu, ScriptVar(false));
    SetAlarm(self, other, kAlarmChooser, ScriptVar(-1.0));
}
