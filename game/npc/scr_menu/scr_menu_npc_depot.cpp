// The depot's window: two tabs, the carried items and the stored ones as
// grids of cells, a choice per tab and one button that asks how many to
// store or take back (the HUD's prompt reply sends the request).
//
// function npc_depot(p) {
//     draw_sprite(718, 0, 280, 81); draw_sprite(718, 0, 340, 81);
//     text("Inventory", 282, 85, 0.65); text("Depot", 349, 85, 0.65);
//     if (pressed_in(280, 81, sprite 296's size)) optDepotSelection = "inventory";
//     if (pressed_in(340, 81, sprite 296's size)) optDepotSelection = "depot";
//     text(optDepotSelection == "" ? "Select an option first" : "My " + optDepotSelection + " items", 170, 85, 0.65);
//     if (optDepotSelection == "inventory")
//         tab(p.inv, 204, 5, "itemInvDepotSelected", "Add Item", "toAddDepot",
//             "How many items do you want to add to depot?");
//     else if (optDepotSelection == "depot")
//         tab(p.depot, 174, 7, "itemDepotInvSelected", "Get Item", "toGetDepot",
//             "How many items do you want to get from depot?");
// }
// function tab(list, x0, columns, selection, label, flag, prompt) {
//     var c = 0, r = 0;
//     for (var k = 0; k < array_length(list); k++) {
//         var x = x0 + 32 * c, y = 126 + 32 * r;
//         if (c + 1 == columns) { c = 0; r = (r + 1 == 100) ? 0 : r + 1; } else c++;
//         draw_sprite(428, 0, x, y);
//         s = list[k];
//         var spr = items[s.id].sprite, amt = s.amt;
//         try { if (s.rarity >= 1 && s.rarity <= 4) draw_sprite_ext(310, s.rarity - 1, x, y, 1, 1, 0, c_white, 1); } catch (e) {}
//         draw_sprite_ext(spr, sprite_index, x, y, 1, 1, 0, c_white, 1);
//         if (amt > 1) text(string(amt), x + 21, y + 21, 0.5, right, middle);
//         image_speed = 0.1;
//         if (window_pressed_on(428, x, y)) self[$ selection] = items[s.id];
//     }
//     try { text("Selected: " + self[$ selection].name, 170, 334, 0.65); } catch (e) { text("Selected: ", 170, 334, 0.65); }
//     draw_sprite(718, 0, 354, 330); text(label, 358, 334, 0.65);
//     if (window_pressed_on(718, 354, 330)) self[$ flag] = {request: get_integer_async(prompt, 1)};
// }
//
// inv or depot that is no array lists nothing. A slot that is no record,
// or whose id indexes no item, shows its cell only and cannot be chosen.
// Cells wholly beyond the GUI layer are neither drawn nor tested.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_inventoryLabel{"Inventory"};
constinit CompiledString s_depotLabel{"Depot"};
constinit CompiledString s_inventory{"inventory"};
constinit CompiledString s_depot{"depot"};
constinit CompiledString s_npcDepot_empty{""};
constinit CompiledString s_selectFirst{"Select an option first"};
constinit CompiledString s_my{"My "};
constinit CompiledString s_items{" items"};
constinit CompiledString s_selected{"Selected: "};
constinit CompiledString s_addItem{"Add Item"};
constinit CompiledString s_getItem{"Get Item"};
constinit CompiledString s_askAdd{"How many items do you want to add to depot?"};
constinit CompiledString s_askGet{"How many items do you want to get from depot?"};

constexpr double kSprTab = 718, kSprTabHit = 296, kNpcDepotSprCell = 428, kNpcDepotSprButton = 718;
constexpr double kInvTabX = 280, kDepotTabX = 340, kNpcDepotTabY = 81;
constexpr double kTextScale = 0.65;
constexpr double kNpcDepotHeaderX = 170, kNpcDepotHeaderY = 85, kSelectedX = 170, kSelectedY = 334;
constexpr double kNpcDepotButtonX = 354, kNpcDepotButtonY = 330, kNpcDepotButtonLabelX = 358, kNpcDepotButtonLabelY = 334;
constexpr double kCellsY = 126, kNpcDepotCellPitch = 32;
constexpr int kRowWrap = 100;

bool IsStruct(VXObjectBase* self, const ScriptVar& v)
{
    return Compiled_CallBuiltin(b_is_struct, self, nullptr, v).Bool();
}

struct Tab {
    const CompiledVariable& list;
    const char* listName;
    double x0;
    int columns;
    const CompiledVariable& selection;
    const CompiledString& label;
    const CompiledVariable& flag;
    const CompiledString& prompt;
};
const Tab kInventoryTab{v_inv, "inv", 204, 5, v_itemInvDepotSelected, s_addItem, v_toAddDepot, s_askAdd};
const Tab kDepotTab{v_depot, "depot", 174, 7, v_itemDepotInvSelected, s_getItem, v_toGetDepot, s_askGet};

void Text(NpcPass& pass, const ScriptVar& text, double x, double y)
{
    Npc_Text(pass, text, kTextScale, 0, 0, x, y);
}

// The item database's record of a slot's id, undefined when none.
ScriptVar ItemOf(NpcPass& pass, const ScriptVar& items, const ScriptVar& slot)
{
    if (!IsStruct(pass.self, slot) || items.Kind() != VALUE_ARRAY) return ScriptVar();
    const ScriptVar id = Compiled_GetMember(slot, v_id);
    if (!World_IsEntityId(id) || id.Real() < 0 || id.Real() >= items.Length()) return ScriptVar();
    const ScriptVar record = items[id.Int()];
    return IsStruct(pass.self, record) ? record : ScriptVar();
}

void TabView(NpcPass& pass, const Tab& tab)
{
    VXObjectBase* self = pass.self;
    VXObjectBase* other = pass.other;
    const double guiW = Compiled_CallBuiltin(b_display_get_gui_width, self, other).Real();
    const double guiH = Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real();
    ScriptVar list = Npc_PlayerMember(pass, tab.list, tab.listName);
    if (list.Kind() != VALUE_ARRAY) list = ScriptVar::NewArray();
    const ScriptVar items = Compiled_GetGlobal(v_items);
    const ScriptVar frameNow = Compiled_GetMember(self, v_sprite_index);
    NpcGrid grid{tab.x0, kCellsY, kNpcDepotCellPitch, kNpcDepotCellPitch, tab.columns, kRowWrap};
    for (int32_t k = 0; k < list.Length(); ++k) {
        double x, y;
        grid.Next(x, y);
        if (x >= guiW || y >= guiH || x + kNpcDepotCellPitch <= 0 || y + kNpcDepotCellPitch <= 0) continue;
        Npc_Sprite(pass, kNpcDepotSprCell, x, y);
        const ScriptVar slot = list[k];
        Compiled_SetMember(self, v_s, slot);
        const ScriptVar record = ItemOf(pass, items, slot);
        if (record.Kind() == VALUE_UNDEFINED) continue;
        scr_menu_RarityMarker(self, other, Compiled_GetMember(slot, v_rarity), x, y);
        const ScriptVar spr = Compiled_GetMember(record, v_sprite);
        if (World_IsNumber(spr) && Compiled_CallBuiltin(b_sprite_exists, self, other, spr).Bool())
            Compiled_CallBuiltin(b_draw_sprite_ext, self, other, spr, frameNow, ScriptVar(x), ScriptVar(y),
                                 ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(kNpcWhite), ScriptVar(1.0));
        scr_menu_AmountLabel(self, other, Compiled_GetMember(slot, v_amt), x, y);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.1));
        if (Npc_Clicked(pass, kNpcDepotSprCell, x, y)) Compiled_SetMember(self, tab.selection, record);
    }
    const ScriptVar chosen = Compiled_GetMember(self, tab.selection);
    const ScriptVar name = IsStruct(self, chosen) ? Compiled_GetMember(chosen, v_name) : ScriptVar();
    Text(pass, name.Kind() == VALUE_UNDEFINED ? ScriptVar(s_selected)
                                              : ScriptVar(s_selected) + scr_menu_ServerText(self, other, name),
         kSelectedX, kSelectedY);
    Npc_Sprite(pass, kNpcDepotSprButton, kNpcDepotButtonX, kNpcDepotButtonY);
    Text(pass, tab.label, kNpcDepotButtonLabelX, kNpcDepotButtonLabelY);
    if (Npc_Clicked(pass, kNpcDepotSprButton, kNpcDepotButtonX, kNpcDepotButtonY))
        objGUI_OpenPrompt(self, other, tab.flag, objGUI_PromptKind::Integer, tab.prompt, ScriptVar(1.0));
}

void DepotWindow(NpcPass& pass)
{
    VXObjectBase* self = pass.self;
    Npc_Sprite(pass, kSprTab, kInvTabX, kNpcDepotTabY);
    Npc_Sprite(pass, kSprTab, kDepotTabX, kNpcDepotTabY);
    Text(pass, s_inventoryLabel, 282, 85);
    Text(pass, s_depotLabel, 349, 85);
    // The tabs answer inside sprite 296's rectangle, not the drawn one's.
    if (Npc_Clicked(pass, kSprTabHit, kInvTabX, kNpcDepotTabY)) Compiled_SetMember(self, v_optDepotSelection, s_inventory);
    if (Npc_Clicked(pass, kSprTabHit, kDepotTabX, kNpcDepotTabY)) Compiled_SetMember(self, v_optDepotSelection, s_depot);
    const ScriptVar opt = Compiled_GetMember(self, v_optDepotSelection);
    const bool none = opt.Kind() != VALUE_STRING || opt == ScriptVar(s_npcDepot_empty);
    Text(pass, none ? ScriptVar(s_selectFirst) : ScriptVar(s_my) + scr_menu_ServerText(self, pass.other, opt) + ScriptVar(s_items),
         kNpcDepotHeaderX, kNpcDepotHeaderY);
    if (none) return;
    if (opt == ScriptVar(s_inventory)) TabView(pass, kInventoryTab);
    else if (opt == ScriptVar(s_depot)) TabView(pass, kDepotTab);
}

const bool npcDepotFilled = scr_menu_npc_SetWindow(NpcWindow::Depot, &DepotWindow);
}  // namespace
