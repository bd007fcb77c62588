// Omar's "Forge" and "Improve" pages: the inventory by rarity, the gems the
// next rarity needs and the materials of the item's recipes.
//
// function inventory_grid(p, B, above) {
//     grid(98, B, 24, 25, 8) for s in p.inv where s.rarity > above {
//         draw_sprite(428, 0, x, y);
//         if (s.rarity >= 1 && s.rarity <= 4) draw_sprite(310, s.rarity - 1, x + 4, y + 4);
//         draw_sprite(items[s.id].sprite, image_index, x + 4, y + 4);
//         if (window_pressed_on(428, x + 4, y + 4)) forgeItemSelected = s; }
// }
// function selection(s) {
//     text_vcentred("Item selected: " + string(items[s.id].name), 98, 110);
//     text_vcentred("Rarity: " + string(s.rarity) + "\n", 98, 118);
//     text_vcentred("Rarity level: " + string(s.rarityLevel), 98, 126);
// }
// function forge_page(p) {
//     text(FORGE, 98, 10); inventory_grid(p, 56, -1);
//     if (forgeItemSelected == "") { text_vcentred("Item selected: ", 98, 110); return; }
//     selection(forgeItemSelected); text_vcentred(GEMS[forgeItemSelected.rarity], 98, 138);
//     draw_sprite(255, 0, 98, 150); text_vcentred("Forge", 108, 156);
//     if (window_pressed_on(255, 98, 150)) { scrSend({Type: "forgeRarity", toForgeItemRarity: forgeItemSelected}); window_close(); }
// }
// function improve_page(p) {
//     text(IMPROVE, 98, 10); inventory_grid(p, 66, 0);
//     if (forgeItemSelected == "") { text_vcentred("Item selected: ", 98, 110); return; }
//     selection(forgeItemSelected);
//     grid(98, 126, 24, 25, 8) for r in forgeItems where r.id == forgeItemSelected.id, for m in r.reqItems:
//         draw_sprite(428, 0, x, y); draw_sprite(items[m.id].sprite, image_index, x + 4, y + 4);
// }
//
// The records are the server's: an inventory entry without a numeric
// rarity is not listed; a rarity outside 0 to 4 draws no requirement line
// and keeps "Forge"; an id that indexes no item draws no picture and "?"
// as its name; a recipe or material that is no struct is skipped. Cells
// wholly off the GUI layer are neither drawn nor tested.
#include <cmath>
#include <cstdint>

#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "npc/scr_menu/scr_menu_npc_tasks.h"

namespace {

constexpr double kSprSlot = 428;
constexpr double kGridX = 98, kPitchX = 24, kPitchY = 25, kPictureOffset = 4;
constexpr int kColumns = 8;
constexpr double kForgeBase = 56, kImproveBase = 66, kMaterialsY = 126;
constexpr double kLine1Y = 110, kLine2Y = 118, kLine3Y = 126, kGemsY = 138;
constexpr double kForgeX = 98, kForgeY = 150, kForgeLabelX = 108, kForgeLabelY = 156;
enum : uint32_t { kTraceInv = 1u << 16, kTraceRarity = 1u << 17, kTraceRecipes = 1u << 18, kTraceItem = 1u << 19 };

constinit CompiledString s_forge{
    "In order to forge a new item rarity you must melt\na gem to your desired item.\nEach rarity has different "
    "levels.\n\nAvailable inventory items to forge their rarity:"};
constinit CompiledString s_improve{
    "Each item rarity level will result in a better item.\nIncrease the rarity level requires some materials\nwhich "
    "can be collected by killing monsters.\nThe higher level is your item, better quality.\nEach rarity has "
    "different levels and requires more materials.\n\nWhat item do you want to improve?"};
constinit CompiledString s_itemSelected{"Item selected: "};
constinit CompiledString s_rarity{"Rarity: "};
constinit CompiledString s_newline{"\n"};
constinit CompiledString s_rarityLevel{"Rarity level: "};
constinit CompiledString s_unknown{"?"};
constinit CompiledString s_forgeLabel{"Forge"};
constinit CompiledString s_gems[] = {
    "To forge a rarity you need x1 basic gem.",
    "To forge a rarity you need x1 astral gem.",
    "To forge a rarity you need x1 basic gem and x1 astral gem.",
    "To forge a rarity you need x1 arcane gem.",
    "This item has reached its maximum rarity.",
};

bool IsWhole(const ScriptVar& v) { return World_IsNumber(v) && v.Real() == std::floor(v.Real()); }
bool IsStruct(NpcPass& pass, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, v).Bool();
}
bool IsArray(NpcPass& pass, const ScriptVar& v) { return Compiled_CallBuiltin(b_is_array, pass.self, pass.other, v).Bool(); }
void LeftText(NpcPass& pass, const ScriptVar& text, double x, double y) { Npc_Text(pass, text, 0.5, 0, 1, x, y); }

// The item database's record for an id, undefined when the id indexes none.
ScriptVar ItemRecord(NpcPass& pass, const ScriptVar& id)
{
    if (!Compiled_CallBuiltin(b_variable_global_exists, pass.self, pass.other, ScriptVar("items")).Bool())
        return ScriptVar();
    const ScriptVar items = Compiled_GetGlobal(v_items);
    if (!IsArray(pass, items) || !IsWhole(id) || id.Real() < 0 || id.Real() >= items.Length())
        return ScriptVar();
    const ScriptVar record = items[int32_t(id.Real())];
    return IsStruct(pass, record) ? record : ScriptVar();
}

// The picture of item `id` at sub-image image_index, when it has one.
void Picture(NpcPass& pass, const ScriptVar& id, double x, double y)
{
    const ScriptVar record = ItemRecord(pass, id);
    if (record.Kind() == VALUE_UNDEFINED) {
        Npc_TaskTrace(pass, kTraceItem, "an item id indexes no item; no picture");
        return;
    }
    const ScriptVar spr = Compiled_GetMember(record, v_sprite);
    if (!World_IsNumber(spr) || !Compiled_CallBuiltin(b_sprite_exists, pass.self, pass.other, spr).Bool()) return;
    Compiled_CallBuiltin(b_draw_sprite, pass.self, pass.other, spr, Compiled_GetMember(pass.self, v_image_index),
                         ScriptVar(x), ScriptVar(y));
}

// The inventory entries whose numeric rarity is above `above`, in a grid
// of eight from (98, base); a press on a slot selects its entry.
void InventoryGrid(NpcPass& pass, double base, double above)
{
    ScriptVar inv = Npc_PlayerMember(pass, v_inv, "inv");
    if (!IsArray(pass, inv)) {
        Npc_TaskTrace(pass, kTraceInv, "the inventory is no array; no slots");
        inv = ScriptVar::NewArray();
    }
    NpcGrid grid{kGridX, base, kPitchX, kPitchY, kColumns};
    for (int32_t k = 0; k < inv.Length(); ++k) {
        const ScriptVar slot = inv[k];
        const ScriptVar rarity = IsStruct(pass, slot) ? Compiled_GetMember(slot, v_rarity) : ScriptVar();
        if (!World_IsNumber(rarity)) {
            if (IsStruct(pass, slot)) Npc_TaskTrace(pass, kTraceRarity, "an inventory entry has no numeric rarity; not listed");
            continue;
        }
        if (!(rarity.Real() > above)) continue;
        double x, y;
        grid.Next(x, y);
        const double px = x + kPictureOffset, py = y + kPictureOffset;
        if (Npc_OffLayer(pass, kSprSlot, px, py)) continue;
        Npc_Sprite(pass, kSprSlot, x, y);
        scr_menu_RarityMarker(pass.self, pass.other, rarity, px, py);
        Picture(pass, Compiled_GetMember(slot, v_id), px, py);
        if (Npc_Clicked(pass, kSprSlot, px, py)) Compiled_SetMember(pass.self, v_forgeItemSelected, slot);
    }
}

// The three selection lines, or "Item selected: " alone; the selected
// entry, or undefined when nothing (no struct) is selected.
ScriptVar Selection(NpcPass& pass)
{
    const ScriptVar selected = Compiled_GetMember(pass.self, v_forgeItemSelected);
    if (!IsStruct(pass, selected)) {
        LeftText(pass, s_itemSelected, kGridX, kLine1Y);
        return ScriptVar();
    }
    const ScriptVar record = ItemRecord(pass, Compiled_GetMember(selected, v_id));
    const ScriptVar name = record.Kind() == VALUE_UNDEFINED ? ScriptVar(s_unknown) : Compiled_GetMember(record, v_name);
    LeftText(pass, ScriptVar(s_itemSelected) + scr_menu_ServerText(pass.self, pass.other, name), kGridX, kLine1Y);
    LeftText(pass,
             ScriptVar(s_rarity) + scr_menu_ServerText(pass.self, pass.other, Compiled_GetMember(selected, v_rarity)) +
                 ScriptVar(s_newline),
             kGridX, kLine2Y);
    LeftText(pass,
             ScriptVar(s_rarityLevel) +
                 scr_menu_ServerText(pass.self, pass.other, Compiled_GetMember(selected, v_rarityLevel)),
             kGridX, kLine3Y);
    return selected;
}
}  // namespace

void Npc_ForgePage(NpcPass& pass)
{
    Npc_Text(pass, s_forge, kGridX, 10);
    InventoryGrid(pass, kForgeBase, -1);
    const ScriptVar selected = Selection(pass);
    if (selected.Kind() == VALUE_UNDEFINED) return;
    const ScriptVar rarity = Compiled_GetMember(selected, v_rarity);
    if (IsWhole(rarity) && rarity.Real() >= 0 && rarity.Real() <= 4)
        LeftText(pass, s_gems[int(rarity.Real())], kGridX, kGemsY);
    Npc_Sprite(pass, kSprNpcAction, kForgeX, kForgeY);
    LeftText(pass, s_forgeLabel, kForgeLabelX, kForgeLabelY);
    if (Npc_Clicked(pass, kSprNpcAction, kForgeX, kForgeY)) {
        Npc_Send(pass, NpcRequest::forgeRarity, {selected});
        Npc_Close(pass);
    }
}

void Npc_ImprovePage(NpcPass& pass)
{
    Npc_Text(pass, s_improve, kGridX, 10);
    InventoryGrid(pass, kImproveBase, 0);
    const ScriptVar selected = Selection(pass);
    if (selected.Kind() == VALUE_UNDEFINED) return;
    const ScriptVar id = Compiled_GetMember(selected, v_id);
    ScriptVar recipes;
    if (Compiled_CallBuiltin(b_variable_global_exists, pass.self, pass.other, ScriptVar("forgeItems")).Bool())
        recipes = Compiled_GetGlobal(v_forgeItems);
    if (!IsArray(pass, recipes)) return Npc_TaskTrace(pass, kTraceRecipes, "the forging recipes are no array");
    NpcGrid grid{kGridX, kMaterialsY, kPitchX, kPitchY, kColumns};
    for (int32_t r = 0; r < recipes.Length(); ++r) {
        const ScriptVar recipe = recipes[r];
        if (!IsStruct(pass, recipe) || !(Compiled_GetMember(recipe, v_id) == id)) continue;
        const ScriptVar materials = Compiled_GetMember(recipe, v_reqItems);
        if (!IsArray(pass, materials)) {
            Npc_TaskTrace(pass, kTraceRecipes, "a recipe's reqItems is no array; skipped");
            continue;
        }
        for (int32_t m = 0; m < materials.Length(); ++m) {
            const ScriptVar material = materials[m];
            if (!IsStruct(pass, material)) continue;
            double x, y;
            grid.Next(x, y);
            if (Npc_OffLayer(pass, kSprSlot, x, y)) continue;
            Npc_Sprite(pass, kSprSlot, x, y);
            Picture(pass, Compiled_GetMember(material, v_id), x + kPictureOffset, y + kPictureOffset);
        }
    }
}
