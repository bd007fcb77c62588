// The asset scr_menu, the inventory window: its drawing script (the frame,
// the equipment, a page of the inventory, the selected item's details and
// its four buttons), its input script (selection on a release over the
// grid, the buttons on a press) and the drop message.
//
// function menu_inventory_draw() {
//     draw_sprite(80, 0, 160, 66);
//     draw_sprite(987, 0, 395, 60);
//     var mx = device_mouse_x_to_gui(0), my = device_mouse_y_to_gui(0);
//     if (window_pressed(0) && point_in_rectangle(mx, my, 395, 60,
//             395 + sprite_get_width(987), 60 + sprite_get_height(987))) {
//         npcSelected = noone; menu_clicked = true;
//         menu_state = menu_closed; menu_state_draw = menu_closed_draw;
//         exit;
//     }
//     lettering("Equipment").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(216, 66);
//     lettering("Inventory").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(326, 66);
//     var equip = global.playerIns.equip, inv = global.playerIns.inv;
//     for (e = 0; e < array_length(equip); e++) {
//         var x1 = 135 + equip_pos[e][0], y1 = 100 + equip_pos[e][1] - 20;
//         draw_sprite(105, e, x1, y1);
//         if (equip[e] != noone) {
//             s = equip[e];
//             var spr = global.items[s.id].sprite;
//             switch (item_tag_get(s.id)[0].rarity) {
//                 case 1: case 2: case 3: case 4: draw_sprite(310, item_tag_get(s.id)[0].rarity - 1, x1 + 4, y1 + 4);
//             }
//             draw_sprite(spr, sprite_index, x1, y1);
//             if (e == EQUIP_SLOT.shield)
//                 try { if (item_tag_get(equip[2].id)[0].type == "two-handed")
//                     draw_sprite_ext(spr, sprite_index, x1, y1, 1, 1, 0, c_dkgray, 1); } catch (_) {}
//             image_speed = 0.15;
//             if (e == EQUIP_SLOT.ammo) stock_count(s, spr, x1, y1);
//             if (e == EQUIP_SLOT.melee)
//                 try { if (in(item_tag_get(equip[2].id)[0].id, ["spear", "trainWeaponSword",
//                     "trainWeaponSpear", "trainWeaponWand"])) stock_count(s, spr, x1, y1); } catch (_) {}
//         }
//     }
//     npcSelected = noone;
//     var first = inv_page * cols * rows;
//     draw_set_halign(fa_right); draw_set_valign(fa_bottom);
//     for (r = 0; r < rows; r++) for (c = 0; c < cols; c++) {
//         var x1 = inv_x + 6 + 31 * c, y1 = inv_y + 31 * r;
//         draw_sprite(428, 0, x1, y1);
//         if (first < array_length(inv)) {
//             s = inv[first];
//             try { switch (s.rarity) { case 1: case 2: case 3: case 4: draw_sprite(310, s.rarity - 1, x1 + 4, y1 + 4); } }
//             catch (_) {}
//             draw_sprite(global.items[s.id].sprite, sprite_index, x1, y1);
//             if (s.amt > 1) lettering(string(s.amt)).base_format("GUI_outline", c_white).scale(0.5).align(2, 1)
//                 .draw(x1 + 21, y1 + 21);
//             image_speed = 0.1;
//         }
//         first++;
//     }
//     if (slot_selected != noone) {
//         if (slot_selected >= array_length(inv)) slot_selected = array_length(inv) - 1;
//         if (slot_selected == -1) { slot_selected = noone; exit; }
//     }
//     if (slot_selected != noone) item_details(inv[slot_selected]);
//     if (slot_selected != noone) {
//         var id1 = inv[slot_selected].id, bx = inv_x + 4 * slot_size - 200;
//         var y0 = inv_y + 2 * slot_size + cOff, label = [];
//         if (!in(global.items[id1].tags[0].id, ["rune", "potion"])) { draw_sprite(718, 0, bx, y0 + 70); label "Equip"; }
//         if (in(global.items[id1].name, ["Premium Scroll", "Crhistmas Candy", "Harlun Coin"]))
//             { draw_sprite(718, 0, bx, y0 + 70); label "Use"; }
//         draw_sprite(718, 0, bx, y0 + 90); draw_sprite(718, 0, bx, y0 + 110); draw_sprite(718, 0, bx, y0 + 130);
//         label "Drop: x" + string(hud_prompt_held(toDrop)) at y0 + 90, "Set Drop" at y0 + 110,
//         in(id1, UNSELLABLE_SHOWN) ? "Unsellable" in c_gray : "Set Offert" at y0 + 130;
//         (every label: scale 0.6, align (1, 1), at (bx + 23, y + 8))
//     }
// }
// function stock_count(s, spr, x1, y1) {
//     var n = item_count(s.id), label = n >= 1000 ? string_concat(floor(n / 1000), "k") : string(n);
//     if (n <= 0) draw_sprite_ext(spr, sprite_index, x1, y1, 1, 1, 0, c_dkgray, 1);
//     else lettering(label).base_format("GUI_outline", c_white).scale(0.5).align(2, 0).draw(x1 + 20, y1 + 14);
// }
// function item_details(slot) {
//     var details = new __struct__(), tags = item_get(slot, "tags");
//     for (var i = 0; i < array_length(tags); i++) {
//         var tag = tags[i];
//         if (in(tag.id, global.tagGroups.damage)) {
//             details.vocation = tag.vocation;
//             details.atk = is_undefined(tag[$ "val"]) ? "Elemental: " + string(tag.elementDmg)
//                                                      : "Attack: " + string(tag.val);
//             if (!is_undefined(tag[$ "points"])) details.points = tag.points;
//             if (!is_undefined(tag[$ "bonusSkill"]))
//                 details.atk += "(+" + string(tag.bonusSkill) + " " + string(tag.bonusType) + ")";
//             (lifeLeech, manaLeech, protectionPercent copied when defined)
//         }
//         if (in(tag.id, global.tagGroups.armour)) {
//             details.vocation = tag.vocation;
//             if (!is_undefined(tag[$ "points"])) details.points = tag.points;
//             details.def = is_undefined(tag[$ "bonusSkill"]) ? tag.val
//                 : string(tag.val) + "(+" + string(tag.bonusSkill) + " " + string(tag.bonusType) + ")";
//             (lifeLeech, manaLeech, protectionPercent copied when defined)
//         }
//         if (in(tag.id, global.tagGroups.potion)) (mp, hp, level, vocation copied when defined)
//         if (!in(tag.id, global.tagGroups.unstackable) && !is_undefined(tag[$ "level"])) details.level = tag.level;
//     }
//     var name = variable_struct_get(global.items[slot.id], "name");
//     title: name + " Level: " + string(level), or + " Points: " + string(points), or name
//         at (inv_x + 2.5, inv_y + 160);
//     tagCount = 0;
//     if (variable_struct_exists(details, "vocation")) details.vocation = VOCATION_LABEL[details.vocation] ?? it;
//     for each of atk, def ("Defense: "), vocation ("Vocation: "), mp ("Mp: "), hp ("Hp: "),
//         lifeLeech ("Life Leech: " .. "%"), manaLeech ("Mana Leech: " .. "%"),
//         protectionPercent ("Protection Percent: " .. "%") that is defined:
//         draw it at (inv_x + 2.5, inv_y + 160 + 8 + tagCount * cOff); tagCount++;
//     (every text: scale 0.6, align (0, 0), white)
// }
// function menu_inventory(mx, my, device) {
//     npcSelected = noone;
//     var inv = global.playerIns.inv;
//     if (window_released(device) && point_in_rectangle(mx, my, inv_x, inv_y,
//             inv_x + cols * slot_size, inv_y + rows * slot_size)) {
//         menu_clicked = true;
//         var col = floor(mx - inv_x) div floor(slot_size), row = floor(my - inv_y) div floor(slot_size);
//         slot_selected = inv_page * cols * rows + row * cols + col;
//         slot_drop_amt = 1;
//     }
//     if (slot_selected == noone) exit;
//     if (window_pressed(device)) {
//         var w = sprite_get_width(718), h = sprite_get_height(718);
//         if (point_in_rectangle(mx, my, 188, 219, 188 + w, 219 + h)) {
//             show_debug_message("equipping..."); item_use(slot_selected, undefined); hotkey_count();
//         }
//         if (point_in_rectangle(mx, my, 188, 240, 188 + w, 240 + h)) {
//             show_debug_message("dropping...");
//             if (global.playerIns.ban.timer >= get_ms_now()) exit;
//             scrSend(new ItemInvDrop(slot_selected, toDrop)); toDrop = 1;
//             slot_selected = noone;
//         }
//         if (slot_selected != noone && point_in_rectangle(mx, my, 188, 259, 188 + w, 259 + h))
//             toDrop = get_integer_async("Ammount to drop (Maximum 1000):", inv[slot_selected].amt);
//         if (slot_selected != noone && point_in_rectangle(mx, my, 188, 280, 188 + w, 280 + h)
//                 && !in(inv[slot_selected].id, UNSELLABLE)) {
//             toOffert = get_integer_async("Set price", 1);
//             toOffertAmt = get_integer_async("How many items to sell?", 1);
//         }
//         menu_clicked = true;
//     }
// }
// function ItemInvDrop(slotInd, dropAmt) constructor {
//     Type = "ItemInvDrop"; self.slotInd = slotInd; self.dropAmt = dropAmt;
// }
//
// The records are the server's: an equipment, inventory or item record of
// the wrong kind (an inventory that is no array, a slot that is no struct,
// an id that names no item, tags that are no structs, an amount that is no
// number, a rarity that is no whole number from 1 to 4) drops that cell's
// item, marker, count or line, never the window. A player without a `ban`
// record, or with a timer that is no number, is not banned. A press on a
// button while the selection names no stack of the inventory (the
// inventory shrank since the last frame, or the slot was chosen past its
// end in this step) sends nothing and writes one trace. The Drop button
// sends nothing while the amount prompt it opened is still unanswered:
// the flag then holds the prompt's request, not an amount. A drop ends
// the selection: the server takes the stack out of its slot (or shrinks
// it) and the next stack slides in, so a selection kept would show, and
// a second press would drop, a stack the player never picked; the later
// buttons of the same press find no selection. Item names and
// the details' values reach the screen as literal text. The close button
// is the windows' shared one (scr_menu_window.h). The prompts open
// through the HUD's prompt helper, which marks each flag as waiting for
// its own request (objGUI_Prompts.h).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/scr_menu/scr_menu_inventory.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "hud/Hud_Handles.h"

namespace {
// The details' members.

constinit CompiledString s_Equipment{"Equipment"};
constinit CompiledString s_Inventory{"Inventory"};
constinit CompiledString s_Equip{"Equip"};
constinit CompiledString s_Use{"Use"};
constinit CompiledString s_DropX{"Drop: x"};
constinit CompiledString s_SetDrop{"Set Drop"};
constinit CompiledString s_SetOffert{"Set Offert"};
constinit CompiledString s_Unsellable{"Unsellable"};
constinit CompiledString s_inventory_k{"k"};
constinit CompiledString s_twoHanded{"two-handed"};
constinit CompiledString s_inventory_rune{"rune"};
constinit CompiledString s_inventory_potion{"potion"};
constinit CompiledString s_spear{"spear"};
constinit CompiledString s_trainWeaponSword{"trainWeaponSword"};
constinit CompiledString s_trainWeaponSpear{"trainWeaponSpear"};
constinit CompiledString s_trainWeaponWand{"trainWeaponWand"};
constinit CompiledString s_PremiumScroll{"Premium Scroll"};
constinit CompiledString s_ChristmasCandy{"Crhistmas Candy"};
constinit CompiledString s_HarlunCoin{"Harlun Coin"};
constinit CompiledString s_vocation{"vocation"};
constinit CompiledString s_Level{" Level: "};
constinit CompiledString s_Points{" Points: "};
constinit CompiledString s_Attack{"Attack: "};
constinit CompiledString s_Elemental{"Elemental: "};
constinit CompiledString s_bonusOpen{"(+"};
constinit CompiledString s_inventory_space{" "};
constinit CompiledString s_bonusClose{")"};
constinit CompiledString s_Defense{"Defense: "};
constinit CompiledString s_Vocation{"Vocation: "};
constinit CompiledString s_Mp{"Mp: "};
constinit CompiledString s_Hp{"Hp: "};
constinit CompiledString s_LifeLeech{"Life Leech: "};
constinit CompiledString s_ManaLeech{"Mana Leech: "};
constinit CompiledString s_Protection{"Protection Percent: "};
constinit CompiledString s_inventory_percent{"%"};
constinit CompiledString s_ItemInvDrop{"ItemInvDrop"};
constinit CompiledString s_equipping{"equipping..."};
constinit CompiledString s_dropping{"dropping..."};
constinit CompiledString s_noStack{"inventory: the selected slot holds no item; nothing sent"};
constinit CompiledString s_dropPending{"inventory: the amount to drop is still being asked; nothing sent"};
constinit CompiledString s_askDrop{"Ammount to drop (Maximum 1000):"};
constinit CompiledString s_askPrice{"Set price"};
constinit CompiledString s_askAmount{"How many items to sell?"};
constinit CompiledString s_all{"all"};
constinit CompiledString s_knight{"knight"};
constinit CompiledString s_mage{"mage"};
constinit CompiledString s_paladin{"paladin"};
constinit CompiledString s_knightPaladin{"knight/paladin"};
constinit CompiledString s_magePaladin{"mage/paladin"};

constexpr double kInventoryWhite = 16777215, kGray = 8421504, kDkGray = 4210752;
// The window's sprites.
constexpr double kInventorySprPanel = 80, kSprEquipSlot = 105, kSprCell = 428;
constexpr double kInventoryPanelX = 160, kInventoryPanelY = 66, kInventoryCloseX = 395, kInventoryCloseY = 60;
constexpr double kEquipX = 135, kEquipY = 100 - 20;
constexpr double kCellPitch = 31, kCellLeft = 6;
constexpr int kShield = 4, kWeapon = 2, kAmmo = 8;
// The input's four buttons (their corners are the input's own).
constexpr double kInventoryButtonX = 188;
constexpr double kInventoryButtonY[] = {219, 240, 259, 280};
// Items the window labels as unsellable, and the ones whose offer
// prompts stay shut (the label's list holds two more).
constexpr double kUnsellableShown[] = {69,  68,  67,  115, 116, 117, 153, 154, 155, 156, 157,
                                       158, 159, 160, 161, 162, 163, 164, 165, 184, 186};
constexpr double kUnsellable[] = {67,  68,  69,  115, 116, 117, 153, 154, 155, 156,
                                  157, 158, 159, 160, 161, 162, 163, 164, 165};

bool InventoryIsStruct(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, v).Bool(); }
bool InventoryIsArray(const ScriptVar& v) { return v.Kind() == VALUE_ARRAY; }
bool Defined(const ScriptVar& v) { return v.Kind() != VALUE_UNDEFINED; }
double Num(const ScriptVar& v, double fallback = 0) { return World_IsNumber(v) ? v.Real() : fallback; }
// Member m of a struct, undefined for anything else.
ScriptVar Field(const ScriptVar& s, const CompiledVariable& m) { return InventoryIsStruct(s) ? Compiled_GetMember(s, m) : ScriptVar(); }
// A text equal to one of the constants.
template <size_t N>
bool OneOf(const ScriptVar& v, const CompiledString* const (&texts)[N])
{
    if (v.Kind() != VALUE_STRING) return false;
    for (const CompiledString* t : texts)
        if (v == ScriptVar(*t)) return true;
    return false;
}
template <size_t N>
bool IdIn(const ScriptVar& v, const double (&ids)[N])
{
    if (!World_IsNumber(v)) return false;
    for (double id : ids)
        if (v.Real() == id) return true;
    return false;
}

ScriptVar Player(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    if (InventoryIsStruct(player) || !Compiled_CallBuiltin(b_instance_exists, self, other, player).Bool()) return ScriptVar();
    return player;
}
ScriptVar PlayerArray(const ScriptVar& player, const CompiledVariable& v, const char* name, VXObjectBase* self,
                      VXObjectBase* other)
{
    if (!Defined(player)) return ScriptVar::NewArray();
    const ScriptVar a = scrClient_Member(player, v, name, self, other);
    return InventoryIsArray(a) ? a : ScriptVar::NewArray();
}

// The item database's record of an id, undefined when it names none.
ScriptVar ItemRecord(const ScriptVar& id)
{
    const ScriptVar items = Compiled_GetGlobal(v_items);
    if (!InventoryIsArray(items) || !World_IsNumber(id)) return ScriptVar();
    const double k = id.Real();
    if (k < 0 || k >= double(items.Length())) return ScriptVar();
    const ScriptVar record = items[int32_t(k)];
    return InventoryIsStruct(record) ? record : ScriptVar();
}
// The first tag of an item, undefined when it has none.
ScriptVar FirstTag(const ScriptVar& record)
{
    const ScriptVar tags = Field(record, v_tags);
    if (!InventoryIsArray(tags) || tags.Length() == 0) return ScriptVar();
    const ScriptVar tag = tags[0];
    return InventoryIsStruct(tag) ? tag : ScriptVar();
}

// Draws sprite `spr` (when it is one) at frame `sub`, tinted.
void Sprite(VXObjectBase* self, VXObjectBase* other, const ScriptVar& spr, const ScriptVar& sub, double x, double y,
            double colour = kInventoryWhite)
{
    if (!World_IsNumber(spr) || !Compiled_CallBuiltin(b_sprite_exists, self, other, spr).Bool()) return;
    if (colour == kInventoryWhite) {
        Compiled_CallBuiltin(b_draw_sprite, self, other, spr, sub, ScriptVar(x), ScriptVar(y));
        return;
    }
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, spr, sub, ScriptVar(x), ScriptVar(y), ScriptVar(1.0),
                         ScriptVar(1.0), ScriptVar(0.0), ScriptVar(colour), ScriptVar(1.0));
}
void Fixed(VXObjectBase* self, VXObjectBase* other, double spr, double frame, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(spr), ScriptVar(frame), ScriptVar(x), ScriptVar(y));
}

// The rarity marker of a rarity 1 to 4, four pixels into the cell.
void Rarity(VXObjectBase* self, VXObjectBase* other, const ScriptVar& rarity, double x, double y)
{
    scr_menu_RarityMarker(self, other, rarity, x + 4, y + 4);
}

ScriptVar Str(VXObjectBase* self, VXObjectBase* other, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_string, self, other, v);
}

// The stock of an equipped item: its amount in the inventory, with "k"
// from 1000; darkened when there is none.
void StockCount(VXObjectBase* self, VXObjectBase* other, const ScriptVar& slot, const ScriptVar& spr,
                const ScriptVar& sub, double x, double y)
{
    const double n = Num(Compiled_CallScript(dvl_Script_item_count, self, other, Field(slot, v_id)));
    if (n <= 0) {
        Sprite(self, other, spr, sub, x, y, kDkGray);
        return;
    }
    const ScriptVar label = n >= 1000 ? Str(self, other, ScriptVar(std::floor(n / 1000))) + ScriptVar(s_inventory_k)
                                      : Str(self, other, ScriptVar(n));
    objGUI_Text(self, other, label, kInventoryWhite, 0.5, 2, 0, x + 20, y + 14);
}

void Equipment(VXObjectBase* self, VXObjectBase* other, const ScriptVar& equip, const ScriptVar& sub)
{
    const ScriptVar pos = Compiled_GetMember(self, v_equip_pos);
    const int32_t n = InventoryIsArray(pos) ? std::min(equip.Length(), pos.Length()) : 0;
    const CompiledString* const weaponKinds[] = {&s_spear, &s_trainWeaponSword, &s_trainWeaponSpear,
                                                 &s_trainWeaponWand};
    // The weapon's first tag decides the shield's shade and the weapon's
    // count; an empty weapon slot decides nothing.
    const ScriptVar weaponTag = FirstTag(ItemRecord(Field(equip.Length() > kWeapon ? equip[kWeapon] : ScriptVar(), v_id)));
    ScriptVar last;
    int32_t e = 0;
    for (; e < n; ++e) {
        const ScriptVar offset = pos[e];
        if (!InventoryIsArray(offset) || offset.Length() < 2) continue;
        const double x = kEquipX + Num(offset[0]), y = kEquipY + Num(offset[1]);
        Fixed(self, other, kSprEquipSlot, e, x, y);
        const ScriptVar s = equip[e];
        if (!InventoryIsStruct(s)) continue;
        last = s;
        const ScriptVar record = ItemRecord(Field(s, v_id));
        const ScriptVar spr = Field(record, v_sprite);
        Rarity(self, other, Field(FirstTag(record), v_rarity), x, y);
        Sprite(self, other, spr, sub, x, y);
        if (e == kShield && Field(weaponTag, v_type) == ScriptVar(s_twoHanded))
            Sprite(self, other, spr, sub, x, y, kDkGray);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.15));
        if (e == kAmmo) StockCount(self, other, s, spr, sub, x, y);
        if (e == kWeapon && OneOf(Field(weaponTag, v_id), weaponKinds)) StockCount(self, other, s, spr, sub, x, y);
    }
    Compiled_SetMember(self, v_e, ScriptVar(double(e)));
    if (Defined(last)) Compiled_SetMember(self, v_s, last);
}

void Grid(VXObjectBase* self, VXObjectBase* other, const ScriptVar& inv, const ScriptVar& sub)
{
    const double rows = Num(Compiled_GetMember(self, v_rows)), cols = Num(Compiled_GetMember(self, v_cols));
    const double ix = Num(Compiled_GetMember(self, v_inv_x)), iy = Num(Compiled_GetMember(self, v_inv_y));
    double first = Num(Compiled_GetMember(self, v_inv_page)) * cols * rows;
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(2.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(2.0));
    const double count = double(inv.Length());
    ScriptVar last;
    double r = 0, c = 0;
    for (r = 0; r < rows; ++r)
        for (c = 0; c < cols; ++c, ++first) {
            const double x = ix + kCellLeft + kCellPitch * c, y = iy + kCellPitch * r;
            Fixed(self, other, kSprCell, 0, x, y);
            if (!(first >= 0 && first < count)) continue;
            const ScriptVar s = inv[int32_t(first)];
            if (!InventoryIsStruct(s)) continue;
            last = s;
            Rarity(self, other, Compiled_GetMember(s, v_rarity), x, y);
            Sprite(self, other, Field(ItemRecord(Compiled_GetMember(s, v_id)), v_sprite), sub, x, y);
            scr_menu_AmountLabel(self, other, Compiled_GetMember(s, v_amt), x, y);
            Compiled_SetMember(self, v_image_speed, ScriptVar(0.1));
        }
    Compiled_SetMember(self, v_r, ScriptVar(r));
    Compiled_SetMember(self, v_c, ScriptVar(c));
    if (Defined(last)) Compiled_SetMember(self, v_s, last);
}

// Whether a tag's name is one of a group of global tagGroups.
bool InGroup(const ScriptVar& groups, const CompiledVariable& group, const ScriptVar& name)
{
    const ScriptVar list = Field(groups, group);
    if (!InventoryIsArray(list) || name.Kind() != VALUE_STRING) return false;
    for (int32_t i = 0; i < list.Length(); ++i)
        if (list[i].Kind() == VALUE_STRING && list[i] == name) return true;
    return false;
}

void CopyDefined(const ScriptVar& details, const ScriptVar& tag, const CompiledVariable& m)
{
    const ScriptVar v = Compiled_GetMember(tag, m);
    if (Defined(v)) Compiled_SetMember(details, m, v);
}

ScriptVar Bonus(VXObjectBase* self, VXObjectBase* other, const ScriptVar& tag)
{
    return ScriptVar(s_bonusOpen) + Str(self, other, Compiled_GetMember(tag, v_bonusSkill)) + ScriptVar(s_inventory_space) +
           Str(self, other, Compiled_GetMember(tag, v_bonusType)) + ScriptVar(s_bonusClose);
}

ScriptVar VocationLabel(const ScriptVar& v)
{
    struct Label {
        double value;
        const CompiledString& text;
    };
    static const Label kLabels[] = {{1, s_all},     {2, s_knight},         {4, s_mage},        {8, s_paladin},
                                    {10, s_knightPaladin}, {20, s_mage}, {28, s_magePaladin}};
    if (!World_IsNumber(v)) return v;
    for (const Label& l : kLabels)
        if (v == ScriptVar(l.value)) return ScriptVar(l.text);
    return v;
}
}  // namespace

// The details record starts with no members of its own.
COMPILED_FUNCTION(dvl_Script____struct___102_menu_inventory_draw_dvl_GlobalScript_scr_menu)
{
    CompiledFrame frame(dvl_Script____struct___102_menu_inventory_draw_dvl_GlobalScript_scr_menu_entry, self, result,
                        argc, args);
    return frame.Return();
}

namespace {
const CompiledClass k_details{dvl_Script____struct___102_menu_inventory_draw_dvl_GlobalScript_scr_menu_entry, nullptr,
                              nullptr};
}  // namespace

namespace {
ScriptVar ItemDetails(VXObjectBase* self, VXObjectBase* other, const ScriptVar& slot)
{
    const ScriptVar details = Compiled_New(k_details);
    const ScriptVar groups = Compiled_GetGlobal(v_tagGroups);
    const ScriptVar tags = Field(ItemRecord(Field(slot, v_id)), v_tags);
    const int32_t n = InventoryIsArray(tags) ? tags.Length() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar tag = tags[i];
        if (!InventoryIsStruct(tag)) continue;
        const ScriptVar name = Compiled_GetMember(tag, v_id);
        if (InGroup(groups, v_damage, name)) {
            Compiled_SetMember(details, v_vocation, Compiled_GetMember(tag, v_vocation));
            const ScriptVar val = Compiled_GetMember(tag, v_val);
            ScriptVar atk = Defined(val) ? ScriptVar(s_Attack) + Str(self, other, val)
                                         : ScriptVar(s_Elemental) + Str(self, other, Compiled_GetMember(tag, v_elementDmg));
            CopyDefined(details, tag, v_points);
            if (Defined(Compiled_GetMember(tag, v_bonusSkill))) atk = atk + Bonus(self, other, tag);
            Compiled_SetMember(details, v_atk, atk);
            for (const CompiledVariable* m : {&v_lifeLeech, &v_manaLeech, &v_protectionPercent})
                CopyDefined(details, tag, *m);
        }
        if (InGroup(groups, v_armour, name)) {
            Compiled_SetMember(details, v_vocation, Compiled_GetMember(tag, v_vocation));
            CopyDefined(details, tag, v_points);
            const ScriptVar val = Compiled_GetMember(tag, v_val);
            Compiled_SetMember(details, v_def,
                               Defined(Compiled_GetMember(tag, v_bonusSkill)) ? Str(self, other, val) + Bonus(self, other, tag)
                                                                              : val);
            for (const CompiledVariable* m : {&v_lifeLeech, &v_manaLeech, &v_protectionPercent})
                CopyDefined(details, tag, *m);
        }
        if (InGroup(groups, v_potion, name))
            for (const CompiledVariable* m : {&v_mp, &v_hp, &v_level, &v_vocation}) CopyDefined(details, tag, *m);
        if (!InGroup(groups, v_unstackable, name)) CopyDefined(details, tag, v_level);
    }
    return details;
}

// The selected item's details under the grid: the title, then the lines
// that are defined, closing up at the pitch cOff.
void Details(VXObjectBase* self, VXObjectBase* other, const ScriptVar& slot)
{
    const ScriptVar details = ItemDetails(self, other, slot);
    const double x = Num(Compiled_GetMember(self, v_inv_x)) + 2.5, y = Num(Compiled_GetMember(self, v_inv_y)) + 160;
    const ScriptVar name = Field(ItemRecord(Field(slot, v_id)), v_name);
    const ScriptVar level = Compiled_GetMember(details, v_level), points = Compiled_GetMember(details, v_points);
    ScriptVar title = name;
    if (Defined(level)) title = Str(self, other, name) + ScriptVar(s_Level) + Str(self, other, level);
    else if (Defined(points)) title = Str(self, other, name) + ScriptVar(s_Points) + Str(self, other, points);
    auto line = [&](const ScriptVar& text, double ly) {
        objGUI_Text(self, other, scrClient_ShownText(Str(self, other, text), self, other), kInventoryWhite, 0.6, 0, 0, x, ly);
    };
    line(title, y);
    Compiled_SetMember(self, v_tagCount, ScriptVar(0.0));
    if (Compiled_CallBuiltin(b_variable_struct_exists, self, other, details, s_vocation).Bool())
        Compiled_SetMember(details, v_vocation, VocationLabel(Compiled_GetMember(details, v_vocation)));
    struct Line {
        const CompiledVariable& member;
        const CompiledString* head;
        bool percent;
    };
    static const Line kLines[] = {{v_atk, nullptr, false},        {v_def, &s_Defense, false},
                                  {v_vocation, &s_Vocation, false}, {v_mp, &s_Mp, false},
                                  {v_hp, &s_Hp, false},           {v_lifeLeech, &s_LifeLeech, true},
                                  {v_manaLeech, &s_ManaLeech, true}, {v_protectionPercent, &s_Protection, true}};
    const double pitch = Num(Compiled_GetMember(self, v_cOff));
    int count = 0;
    for (const Line& l : kLines) {
        const ScriptVar v = Compiled_GetMember(details, l.member);
        if (!Defined(v)) continue;
        ScriptVar text = Str(self, other, v);
        if (l.head) text = ScriptVar(*l.head) + text;
        if (l.percent) text = text + ScriptVar(s_inventory_percent);
        line(text, y + 8 + count * pitch);
        ++count;
    }
    Compiled_SetMember(self, v_tagCount, ScriptVar(double(count)));
}

void Buttons(VXObjectBase* self, VXObjectBase* other, const ScriptVar& slot)
{
    const ScriptVar id = Compiled_GetMember(slot, v_id);
    const ScriptVar record = ItemRecord(id);
    const double size = Num(Compiled_GetMember(self, v_slot_size));
    const double bx = Num(Compiled_GetMember(self, v_inv_x)) + 4 * size - 200;
    const double y0 = Num(Compiled_GetMember(self, v_inv_y)) + 2 * size + Num(Compiled_GetMember(self, v_cOff));
    auto label = [&](const ScriptVar& text, double y, double colour) {
        objGUI_Text(self, other, text, colour, 0.6, 1, 1, bx + 23, y + 8);
    };
    const CompiledString* const consumables[] = {&s_inventory_rune, &s_inventory_potion};
    const CompiledString* const usable[] = {&s_PremiumScroll, &s_ChristmasCandy, &s_HarlunCoin};
    const ScriptVar tag = FirstTag(record);
    if (InventoryIsStruct(tag) && !OneOf(Compiled_GetMember(tag, v_id), consumables)) {
        Fixed(self, other, kSprButton, 0, bx, y0 + 70);
        label(s_Equip, y0 + 70, kInventoryWhite);
    }
    if (OneOf(Field(record, v_name), usable)) {
        Fixed(self, other, kSprButton, 0, bx, y0 + 70);
        label(s_Use, y0 + 70, kInventoryWhite);
    }
    for (double dy : {90.0, 110.0, 130.0}) Fixed(self, other, kSprButton, 0, bx, y0 + dy);
    // While the Set Drop prompt is open toDrop holds the pending request:
    // the label keeps the amount set before it.
    label(ScriptVar(s_DropX) + Str(self, other, objGUI_PromptHeld(Compiled_GetMember(self, v_toDrop))), y0 + 90,
          kInventoryWhite);
    label(s_SetDrop, y0 + 110, kInventoryWhite);
    if (IdIn(id, kUnsellableShown)) label(s_Unsellable, y0 + 130, kGray);
    else label(s_SetOffert, y0 + 130, kInventoryWhite);
}

// The stack the selection names, undefined when it names none.
ScriptVar Selected(const ScriptVar& inv, const ScriptVar& selected)
{
    if (!World_IsNumber(selected)) return ScriptVar();
    const double k = selected.Real();
    if (k < 0 || k >= double(inv.Length()) || k != std::floor(k)) return ScriptVar();
    const ScriptVar s = inv[int32_t(k)];
    return InventoryIsStruct(s) ? s : ScriptVar();
}

// The player is banned: a ban record whose timer is not earlier than now.
bool Banned(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    if (!Defined(player)) return false;
    const ScriptVar timer = Field(scrClient_Member(player, v_ban, "ban", self, other), v_timer);
    if (!World_IsNumber(timer)) return false;
    return timer.Real() >= Compiled_CallScript(dvl_Script_get_ms_now, self, other).Real();
}

void Trace(VXObjectBase* self, VXObjectBase* other, const CompiledString& text)
{
    Compiled_CallBuiltin(b_show_debug_message, self, other, text);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_inventory_draw)
{
    CompiledFrame frame(dvl_Script_menu_inventory_draw_entry, self, result, argc, args);
    frame.Line(2);
    Fixed(self, other, kInventorySprPanel, 0, kInventoryPanelX, kInventoryPanelY);
    scr_menu_Hold(self, other, kInventorySprPanel, kInventoryPanelX, kInventoryPanelY);
    frame.Line(3);
    if (scr_menu_CloseButton(self, other, kInventoryCloseX, kInventoryCloseY)) return frame.Return();
    frame.Line(11);
    objGUI_Text(self, other, s_Equipment, kInventoryWhite, 0.75, 1, 1, 216, 66);
    objGUI_Text(self, other, s_Inventory, kInventoryWhite, 0.75, 1, 1, 326, 66);
    frame.Line(13);
    const ScriptVar player = Player(self, other);
    const ScriptVar equip = PlayerArray(player, v_equip, "equip", self, other);
    const ScriptVar inv = PlayerArray(player, v_inv, "inv", self, other);
    const ScriptVar sub = Compiled_GetMember(self, v_sprite_index);
    Equipment(self, other, equip, sub);
    frame.Line(36);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(37);
    Grid(self, other, inv, sub);
    frame.Line(52);
    ScriptVar selected = Compiled_GetMember(self, v_slot_selected);
    if (selected != ScriptVar(kNoone)) {
        if (World_IsNumber(selected) && selected.Real() >= double(inv.Length())) {
            selected = ScriptVar(double(inv.Length()) - 1);
            Compiled_SetMember(self, v_slot_selected, selected);
        }
        if (selected == ScriptVar(-1.0)) {
            Compiled_SetMember(self, v_slot_selected, ScriptVar(kNoone));
            return frame.Return();
        }
    }
    frame.Line(56);
    const ScriptVar slot = Selected(inv, selected);
    if (!Defined(slot)) return frame.Return();
    Details(self, other, slot);
    frame.Line(58);
    Buttons(self, other, slot);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_ItemInvDrop)
{
    CompiledFrame frame(dvl_Script_ItemInvDrop_entry, self, result, argc, args);
    frame.Line(128);
    Compiled_SetMember(self, v_Type, s_ItemInvDrop);
    Compiled_SetMember(self, v_slotInd, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_dropAmt, ScriptVar(frame.Arg(1)));
    return frame.Return();
}

namespace {
const CompiledClass k_ItemInvDrop{dvl_Script_ItemInvDrop_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_inventory)
{
    CompiledFrame frame(dvl_Script_menu_inventory_entry, self, result, argc, args);
    const ScriptVar mx(frame.Arg(0)), my(frame.Arg(1)), device(frame.Arg(2));
    frame.Line(99);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(100);
    const ScriptVar player = Player(self, other);
    const ScriptVar inv = PlayerArray(player, v_inv, "inv", self, other);
    frame.Line(101);
    const double ix = Num(Compiled_GetMember(self, v_inv_x)), iy = Num(Compiled_GetMember(self, v_inv_y));
    const double cols = Num(Compiled_GetMember(self, v_cols)), rows = Num(Compiled_GetMember(self, v_rows));
    const double size = Num(Compiled_GetMember(self, v_slot_size));
    if (scr_menu_Released(self, other, device) &&
        Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, ScriptVar(ix), ScriptVar(iy),
                             ScriptVar(ix + cols * size), ScriptVar(iy + rows * size))
            .Bool() &&
        std::trunc(size) != 0) {
        frame.Line(103);
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        const double cell = std::trunc(size);
        const double column = std::trunc(std::trunc(Num(mx) - ix) / cell);
        const double row = std::trunc(std::trunc(Num(my) - iy) / cell);
        Compiled_SetMember(self, v_slot_selected,
                           ScriptVar(Num(Compiled_GetMember(self, v_inv_page)) * cols * rows + row * cols + column));
        Compiled_SetMember(self, v_slot_drop_amt, ScriptVar(1.0));
    }
    frame.Line(108);
    const ScriptVar selected = Compiled_GetMember(self, v_slot_selected);
    if (selected == ScriptVar(kNoone)) return frame.Return();
    frame.Line(109);
    if (!scr_menu_Pressed(self, other, device)) return frame.Return();
    const ScriptVar w = Compiled_CallBuiltin(b_sprite_get_width, self, other, ScriptVar(kSprButton));
    const ScriptVar h = Compiled_CallBuiltin(b_sprite_get_height, self, other, ScriptVar(kSprButton));
    bool hit[4];
    bool any_hit = false;
    for (int k = 0; k < 4; ++k) {
        const ScriptVar bx(kInventoryButtonX), by(kInventoryButtonY[k]);
        hit[k] = Compiled_CallBuiltin(b_point_in_rectangle, self, other, mx, my, bx, by, bx + w, by + h).Bool();
        any_hit = any_hit || hit[k];
    }
    const ScriptVar slot = Selected(inv, selected);
    if (any_hit && !Defined(slot)) {
        Trace(self, other, s_noStack);
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        return frame.Return();
    }
    if (hit[0]) {
        frame.Line(112);
        Trace(self, other, s_equipping);
        Compiled_CallScript(dvl_Script_item_use, self, other, selected, ScriptVar());
        Compiled_CallScript(dvl_Script_hotkey_count, self, other);
    }
    if (hit[1]) {
        frame.Line(115);
        Trace(self, other, s_dropping);
        if (Banned(self, other, player)) return frame.Return();
        const ScriptVar amount = Compiled_GetMember(self, v_toDrop);
        if (objGUI_PromptPending(amount)) {
            Trace(self, other, s_dropPending);
        } else {
            frame.Line(117);
            Compiled_CallScript(dvl_Script_scrSend, self, other, Compiled_New(k_ItemInvDrop, selected, amount),
                                ScriptVar());
            Compiled_SetMember(self, v_toDrop, ScriptVar(1.0));
            frame.Line(118);
            Compiled_SetMember(self, v_slot_selected, ScriptVar(kNoone));
            hit[2] = hit[3] = false;
        }
    }
    if (hit[2]) {
        frame.Line(121);
        objGUI_OpenPrompt(self, other, v_toDrop, objGUI_PromptKind::Integer, s_askDrop, Compiled_GetMember(slot, v_amt));
    }
    if (hit[3] && !IdIn(Compiled_GetMember(slot, v_id), kUnsellable)) {
        frame.Line(124);
        objGUI_OpenPrompt(self, other, v_toOffert, objGUI_PromptKind::Integer, s_askPrice, ScriptVar(1.0));
        objGUI_OpenPrompt(self, other, v_toOffertAmt, objGUI_PromptKind::Integer, s_askAmount, ScriptVar(1.0));
    }
    frame.Line(127);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    return frame.Return();
}

void scr_menu_BindInventory(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_inventory, dvl_Script_menu_inventory);
    Compiled_BindFunction(self, v_menu_inventory_draw, dvl_Script_menu_inventory_draw);
    Compiled_BindFunction(self, v_ItemInvDrop, dvl_Script_ItemInvDrop);
}
