// objGUI, Draw GUI, the hotkey chooser and the hotkey bar: the chooser's
// rows (usable spells, then the potions and runes carried) from the first
// one the scroll shows, and the twelve cells with their icons, item counts
// and the time left of the status effect a spell gives.
//
// function hotkey_menu_draw() {              // while hotkey_menu
//     item_list = item_filter_tags("potion", "rune"); spell_list = spell_filter();
//     var ns = ds_list_size(spell_list), total = ds_list_size(item_list) + ns;
//     hotkey_scroll = clamp(hotkey_scroll, 0, max(0, total - hotkeys_menu_size));
//     var k = round(hotkey_scroll), hx = hotkeys_menu_start.x, hy = hotkeys_menu_start.y;
//     draw_sprite(569, 0, hx, hy - 4);
//     hy += 16;
//     for (var i = 0; i < hotkeys_menu_size && i < total; i++) {
//         draw_sprite(428, 0, hx, hy);
//         if (k < ns) draw_sprite_ext(global.spells[spell_list[| k]].sprite, image_index, hx - 8, hy - 8, 1, 1, 0, c_white, 1);
//         else draw_sprite_ext(item_get(item_list[| k - ns], "sprite"), image_index, hx, hy, 1, 1, 0, c_white, 1);
//         image_speed = 0.15;
//         hy += slot_size; k++;
//     }
//     ds_list_destroy(item_list); ds_list_destroy(spell_list);
//     draw_sprite(246, 0, hx, hy);
// }
// function hotkey_bar_draw() {
//     var col = 0, row = 0;
//     for (var i = 0; i < hotkeys_size; i++) {
//         var hk = hotkeys[i], hx = hotkeys_start.x + col * 48, hy = hotkeys_start.y + row * 48;
//         if (col + 1 == 2) { col = 0; row++; } else col++;
//         draw_sprite_ext(994, 0, hx, hy, 1, 1, 0, c_white, 0.65);
//         if (hotkeyTarget == i) draw_sprite_ext(737, 0, hx, hy, 1, 1, 0, c_white, 0.65);
//         if (is_array(hk)) {
//             var alpha = hk[2] > 0 ? 1 : 0.2;
//             switch (hk[0]) {
//             case "inv": case "rune": case "runes":
//                 draw_sprite_ext(global.items[hk[1]].sprite, image_index, hx + 8, hy + 8, 1, 1, 0, c_white, alpha);
//                 lettering(string(hk[2])).base_format("GUI_outline", c_white).scale(0.5).align(1, 0).draw(hx + 8, hy);
//                 break;
//             case "spells":
//                 var spell = global.spells[hk[1]];
//                 draw_sprite_ext(spell.sprite, image_index, hx, hy, 1, 1, 0, c_white, alpha);
//                 var effect = variable_struct_get(spell.action, "statusEffect");
//                 if (!is_undefined(effect)) {
//                     var now = get_ms_now();
//                     for (var j = 0; j < array_length(player.statusEffects); j++) {
//                         var e = player.statusEffects[j];
//                         if (e.id == effect.id) {
//                             lettering(timeToString(e.duration - now, undefined)).base_format("GUI_outline", c_white)
//                                 .scale(0.5).align(1, 0).draw(hx + 8, hy + 8);
//                             break;
//                         }
//                     }
//                 }
//                 break;
//             }
//             image_speed = 0.15;
//         }
//     }
// }
//
// The slots and records are the server's: a cell beyond the end of
// `hotkeys`, a slot that is no array of a kind and a reference, or whose
// reference names no record of its database, is drawn empty (an array
// still sets the icons' speed); a sprite
// that is no existing sprite is not drawn. Without the local player no
// effect time is shown.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_potion{"potion"};
constinit CompiledString s_rune{"rune"};
constinit CompiledString s_objGUIDrawHotkeys_sprite{"sprite"};
constinit CompiledString s_statusEffect{"statusEffect"};

constexpr double kObjGUIDrawHotkeysWhite = 16777215;
constexpr double kCell = 48;
constexpr double kCellAlpha = 0.65;
constexpr double kIconSpeed = 0.15;

bool IsStruct(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, v).Bool(); }
bool DrawHotkeysIsArray(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_array, nullptr, nullptr, v).Bool(); }

// Draws sprite `spr` (frame image_index, scale 1, white) when it is one.
void Icon(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, double x, double y, double alpha)
{
    if (!World_IsNumber(spr) || !Compiled_CallBuiltin(b_sprite_exists, self, other, spr).Bool()) return;
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, spr, Compiled_GetMember(self, v_image_index), ScriptVar(x),
                         ScriptVar(y), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(kObjGUIDrawHotkeysWhite),
                         ScriptVar(alpha));
}

ScriptVar SpriteOf(const ScriptVar& record)
{
    return IsStruct(record) ? Compiled_CallBuiltin(b_variable_struct_get, nullptr, nullptr, record, s_objGUIDrawHotkeys_sprite)
                            : ScriptVar();
}

// Values compared as the runtime compares them, a text never equal to a
// number.
bool Same(const ScriptVar& a, const ScriptVar& b)
{
    const bool ta = a.Kind() == VALUE_STRING, tb = b.Kind() == VALUE_STRING;
    if (ta != tb) return false;
    if (!ta && (!World_IsNumber(a) || !World_IsNumber(b))) return false;
    return a == b;
}

// The time the spell's status effect still runs on the player, as text;
// undefined when the spell gives none or the player has none of it.
ScriptVar EffectTime(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spell, const ScriptVar& player)
{
    const ScriptVar action = Compiled_CallBuiltin(b_variable_struct_get, self, other, spell, ScriptVar("action"));
    if (!IsStruct(action)) return ScriptVar();
    const ScriptVar effect = Compiled_CallBuiltin(b_variable_struct_get, self, other, action, s_statusEffect);
    if (!IsStruct(effect)) return ScriptVar();
    if (Compiled_CallBuiltin(b_is_struct, self, other, player).Bool() ||
        !Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool())
        return ScriptVar();
    const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
    const ScriptVar effects = scrClient_Member(player, v_statusEffects, "statusEffects", self, other);
    if (!Compiled_CallBuiltin(b_is_array, self, other, effects).Bool()) return ScriptVar();
    const ScriptVar wanted = Compiled_CallBuiltin(b_variable_struct_get, self, other, effect, ScriptVar("id"));
    for (int32_t j = 0; j < effects.Length(); ++j) {
        const ScriptVar e = effects[j];
        if (!IsStruct(e)) continue;
        if (!Same(Compiled_CallBuiltin(b_variable_struct_get, self, other, e, ScriptVar("id")), wanted)) continue;
        const ScriptVar duration = Compiled_GetMember(e, v_duration);
        if (!World_IsNumber(duration)) return ScriptVar();
        return Compiled_CallScript(dvl_Script_timeToString, self, other, duration - now, ScriptVar());
    }
    return ScriptVar();
}
}  // namespace

void objGUI_DrawHotkeyMenu(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar items = Compiled_CallScript(dvl_Script_item_filter_tags, self, other, s_potion, s_rune);
    const ScriptVar spells = Compiled_CallScript(dvl_Script_spell_filter, self, other);
    Compiled_SetMember(self, v_item_list, items);
    Compiled_SetMember(self, v_spell_list, spells);
    const int32_t ns = Compiled_CallBuiltin(b_ds_list_size, self, other, spells).Int();
    const int32_t total = Compiled_CallBuiltin(b_ds_list_size, self, other, items).Int() + ns;
    const ScriptVar rowsVar = Compiled_GetMember(self, v_hotkeys_menu_size);
    const double rows = World_IsNumber(rowsVar) ? rowsVar.Real() : 0;
    const ScriptVar scrollVar = Compiled_GetMember(self, v_hotkey_scroll);
    const double scroll =
        std::clamp(World_IsNumber(scrollVar) ? scrollVar.Real() : 0.0, 0.0, std::max(0.0, double(total) - rows));
    Compiled_SetMember(self, v_hotkey_scroll, ScriptVar(scroll));
    int32_t k = Compiled_CallBuiltin(b_round, self, other, ScriptVar(scroll)).Int();
    const ScriptVar start = Compiled_GetMember(self, v_hotkeys_menu_start);
    const double hx = IsStruct(start) ? Compiled_GetMember(start, v_x).Real() : 0;
    double hy = IsStruct(start) ? Compiled_GetMember(start, v_y).Real() : 0;
    const double size = Compiled_GetMember(self, v_slot_size).Real();
    const ScriptVar zero(0.0);
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprHotkeyMenuTop), zero, ScriptVar(hx),
                         ScriptVar(hy - 4));
    hy += 16;
    for (int32_t i = 0; i < rows && i < total; ++i, ++k) {
        Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprHotkeyMenu), zero, ScriptVar(hx), ScriptVar(hy));
        if (k < ns) {
            const ScriptVar spell = objGUI_SpellRecord(
                Compiled_CallBuiltin(b_ds_list_find_value, self, other, spells, ScriptVar(double(k))));
            Icon(self, other, SpriteOf(spell), hx - 8, hy - 8, 1);
        } else {
            const ScriptVar item = Compiled_CallBuiltin(b_ds_list_find_value, self, other, items, ScriptVar(double(k - ns)));
            Icon(self, other, Compiled_CallScript(dvl_Script_item_get, self, other, item, s_objGUIDrawHotkeys_sprite), hx, hy, 1);
        }
        Compiled_SetMember(self, v_image_speed, ScriptVar(kIconSpeed));
        hy += size;
    }
    Compiled_CallBuiltin(b_ds_list_destroy, self, other, items);
    Compiled_CallBuiltin(b_ds_list_destroy, self, other, spells);
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprHotkeyMenuBottom), zero, ScriptVar(hx),
                         ScriptVar(hy));
}

void objGUI_DrawHotkeyBar(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    const ScriptVar start = Compiled_GetMember(self, v_hotkeys_start);
    if (!IsStruct(start)) return;
    const double sx = Compiled_GetMember(start, v_x).Real(), sy = Compiled_GetMember(start, v_y).Real();
    const ScriptVar sizeVar = Compiled_GetMember(self, v_hotkeys_size);
    const int32_t size = World_IsNumber(sizeVar) ? int32_t(std::clamp(sizeVar.Real(), 0.0, 64.0)) : 0;
    const ScriptVar hotkeys = Compiled_GetMember(self, v_hotkeys);
    const ScriptVar armed = Compiled_GetMember(self, v_hotkeyTarget);
    const ScriptVar zero(0.0), one(1.0), white(kObjGUIDrawHotkeysWhite), alpha(kCellAlpha);
    int col = 0, row = 0;
    for (int32_t i = 0; i < size; ++i) {
        const double hx = sx + col * kCell, hy = sy + row * kCell;
        if (col + 1 == 2) {
            col = 0;
            ++row;
        } else {
            ++col;
        }
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprHotkeyBar), zero, ScriptVar(hx),
                             ScriptVar(hy), one, one, zero, white, alpha);
        if (World_IsNumber(armed) && armed.Real() == i)
            Compiled_CallBuiltin(b_draw_sprite_ext, self, other, ScriptVar(kSprHotkeyTarget), zero, ScriptVar(hx),
                                 ScriptVar(hy), one, one, zero, white, alpha);
        const objGUI_Slot hk = objGUI_ReadSlot(hotkeys, i);
        if (hk.kind == objGUI_Slot::Empty) {
            // A slot of another kind draws nothing but still sets the speed.
            if (DrawHotkeysIsArray(hotkeys) && i < hotkeys.Length() && DrawHotkeysIsArray(hotkeys[i]))
                Compiled_SetMember(self, v_image_speed, ScriptVar(kIconSpeed));
            continue;
        }
        const double iconAlpha = World_IsNumber(hk.count) && hk.count.Real() > 0 ? 1 : 0.2;
        if (hk.kind == objGUI_Slot::Item) {
            Icon(self, other, SpriteOf(hk.record), hx + 8, hy + 8, iconAlpha);
            objGUI_Text(self, other, Compiled_CallBuiltin(b_string, self, other, hk.count), kObjGUIDrawHotkeysWhite, 0.5, 1, 0, hx + 8, hy);
        } else {
            Icon(self, other, SpriteOf(hk.record), hx, hy, iconAlpha);
            const ScriptVar time = EffectTime(self, other, hk.record, player);
            if (time.Kind() != VALUE_UNDEFINED) objGUI_Text(self, other, time, kObjGUIDrawHotkeysWhite, 0.5, 1, 0, hx + 8, hy + 8);
        }
        Compiled_SetMember(self, v_image_speed, ScriptVar(kIconSpeed));
    }
}
