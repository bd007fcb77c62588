// The asset scr_menu: the window pairs of the HUD that need no window of
// their own (the closed state, the website, the named pairs without a
// window), the switch between pairs and the opener of the name prompt.
//
// function menu_closed(gx, gy, device) {}
// function menu_closed_draw() {}
// function menu_website(gx, gy, device) {}
// function menu_website_draw() {
//     url_open(global.WEBSITE_URL);
//     menu_clicked = true;
//     menu_state = menu_closed;
//     menu_state_draw = menu_closed_draw;
// }
// (menu_status, menu_status_draw: scr_menu_status.cpp)
// function menu_minimap(gx, gy, device) {}
// function menu_minimap_draw() {}
// function menu_chat(gx, gy, device) {}
// function menu_chat_draw() {}
// function menu_depot(gx, gy, device) {}
// function menu_depot_draw() {}
// function change_name() {
//     toChangeName = {request: get_string_async("New character name:", "")};   (objGUI_Prompts.h)
// }
// function menu_swap(closed, closedDraw, input, drawing) {
//     if (menu_state == input) { menu_state = closed; menu_state_draw = closedDraw; }
//     else { menu_state = input; menu_state_draw = drawing; }
//     if (instance_exists(change_pwd_ins_old)) instance_destroy(change_pwd_ins_old);
//     if (instance_exists(change_pwd_ins_new1)) instance_destroy(change_pwd_ins_new1);
//     if (instance_exists(change_pwd_ins_new2)) instance_destroy(change_pwd_ins_new2);
//     if (instance_exists(slot_drop_input_ins)) instance_destroy(slot_drop_input_ins);
//     slot_selected = noone;
//     itemSelected = ""; actionDecided = ""; itemPrice = "";
//     window_mark_opening();                   (scr_menu_window.cpp)
// }
// The windows of the top bar and of world clicks, as far as they are
// built: empty pairs, so that opening and closing them works (the
// inventory window is scr_menu_inventory.cpp).
// function menu_shop_npc(gx, gy, device) {}
// (menu_shop_npc_draw, the NPC window: game/npc/scr_menu/scr_menu_npc.cpp)
//
// The status, ranking, customize and hunting statistics windows have files
// of their own (scr_menu_status.cpp, scr_menu_ranking.cpp,
// scr_menu_customize.cpp, scr_menu_analyzer.cpp); this initialiser binds
// them with the rest.
// The account windows (options, disconnect, change password:
// scr_menu_account.cpp), the supporter store (scr_menu_store.cpp) and the
// scripts nothing calls (scr_menu_equipment.cpp) are bound the same way.
// The offers, other-player and guild windows are the social area's
// (game/social/scr_menu/), bound through their binders.
//
// menu_swap destroys only input instances that exist (a struct is none).
// A window that opens shows no selection it did not make: with the
// inventory's slot, menu_swap forgets the item the shop picked
// (itemSelected, actionDecided, itemPrice), which the HUD keeps past the
// window that picked it. Left standing, the amount buttons of the next
// trader's window sold or bought that item at the price of the shop
// where it was picked.
// Nor does it take the press that opened it for one of its own: the
// gesture under way as the windows swap is the opener's (a top bar
// button, a click on an NPC or a player, another window's button), and
// the new window's press and release tests leave out that press and the
// release that ends it. Left to them, the click on the Trader in the world
// also picked the good whose cell lay under the pointer.
// The website's address is a setting (scrSettings); url_open opens only
// http and https addresses.
#include <vector>

#include "foundation/Session.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_inventory.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "script/Compiled_Api.h"

#define SCR_MENU_WINDOW(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
SCR_MENU_WINDOW(dvl_Script_menu_status);
SCR_MENU_WINDOW(dvl_Script_menu_status_draw);
SCR_MENU_WINDOW(dvl_Script_menu_ranking);
SCR_MENU_WINDOW(dvl_Script_menu_ranking_draw);
#undef SCR_MENU_WINDOW

namespace {
constinit CompiledString s_menu_prompt{"New character name:"};
constinit CompiledString s_menu_empty{""};

// The binders the later areas registered (scr_menu_AddBinder), kept in a
// function's static so that registering from any file's initialiser finds
// the list made.
std::vector<scr_menu_Binder>& scr_menu_Binders()
{
    static std::vector<scr_menu_Binder> binders;
    return binders;
}
}  // namespace

bool scr_menu_AddBinder(scr_menu_Binder binder)
{
    scr_menu_Binders().push_back(binder);
    return true;
}

#define SCR_MENU_NOTHING(fn)                                       \
    COMPILED_FUNCTION(fn)                                          \
    {                                                              \
        CompiledFrame frame(fn##_entry, self, result, argc, args); \
        return frame.Return();                                     \
    }
SCR_MENU_NOTHING(dvl_Script_menu_closed)
SCR_MENU_NOTHING(dvl_Script_menu_closed_draw)
SCR_MENU_NOTHING(dvl_Script_menu_website)
SCR_MENU_NOTHING(dvl_Script_menu_minimap)
SCR_MENU_NOTHING(dvl_Script_menu_minimap_draw)
SCR_MENU_NOTHING(dvl_Script_menu_chat)
SCR_MENU_NOTHING(dvl_Script_menu_chat_draw)
SCR_MENU_NOTHING(dvl_Script_menu_depot)
SCR_MENU_NOTHING(dvl_Script_menu_depot_draw)
SCR_MENU_NOTHING(dvl_Script_menu_shop_npc)
#undef SCR_MENU_NOTHING

COMPILED_FUNCTION(dvl_Script_menu_website_draw)
{
    CompiledFrame frame(dvl_Script_menu_website_draw_entry, self, result, argc, args);
    frame.Line(6);
    Compiled_CallBuiltin(b_url_open, self, other, Compiled_GetGlobal(v_WEBSITE_URL));
    frame.Line(7);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    frame.Line(8);
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    frame.Line(9);
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_change_name)
{
    CompiledFrame frame(dvl_Script_change_name_entry, self, result, argc, args);
    frame.Line(20);
    objGUI_OpenPrompt(self, other, v_toChangeName, objGUI_PromptKind::Text, s_menu_prompt, s_menu_empty);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_swap)
{
    CompiledFrame frame(dvl_Script_menu_swap_entry, self, result, argc, args);
    const ScriptVar input(frame.Arg(2));
    frame.Line(23);
    if (Compiled_GetMember(self, v_menu_state) == input) {
        Compiled_SetMember(self, v_menu_state, ScriptVar(frame.Arg(0)));
        Compiled_SetMember(self, v_menu_state_draw, ScriptVar(frame.Arg(1)));
    } else {
        frame.Line(24);
        Compiled_SetMember(self, v_menu_state, input);
        Compiled_SetMember(self, v_menu_state_draw, ScriptVar(frame.Arg(3)));
    }
    frame.Line(25);
    for (const CompiledVariable* v :
         {&v_change_pwd_ins_old, &v_change_pwd_ins_new1, &v_change_pwd_ins_new2, &v_slot_drop_input_ins}) {
        const ScriptVar ins = Compiled_GetMember(self, *v);
        if (!Compiled_CallBuiltin(b_is_struct, self, other, ins).Bool() &&
            Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool())
            Compiled_CallBuiltin(b_instance_destroy, self, other, ins);
    }
    frame.Line(29);
    Compiled_SetMember(self, v_slot_selected, ScriptVar(kNoone));
    frame.Line(30);
    for (const CompiledVariable* v : {&v_itemSelected, &v_actionDecided, &v_itemPrice})
        Compiled_SetMember(self, *v, s_menu_empty);
    frame.Line(31);
    scr_menu_MarkOpening(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_scr_menu)
{
    CompiledFrame frame(dvl_GlobalScript_scr_menu_entry, self, result, argc, args);
    struct Named {
        const CompiledVariable& v;
        CompiledFunction fn;
    };
    const Named functions[] = {
        {v_menu_closed, dvl_Script_menu_closed},       {v_menu_closed_draw, dvl_Script_menu_closed_draw},
        {v_menu_website, dvl_Script_menu_website},     {v_menu_website_draw, dvl_Script_menu_website_draw},
        {v_menu_status, dvl_Script_menu_status},
        {v_menu_minimap, dvl_Script_menu_minimap},     {v_menu_minimap_draw, dvl_Script_menu_minimap_draw},
        {v_menu_chat, dvl_Script_menu_chat},           {v_menu_chat_draw, dvl_Script_menu_chat_draw},
        {v_menu_depot, dvl_Script_menu_depot},         {v_menu_depot_draw, dvl_Script_menu_depot_draw},
        {v_change_name, dvl_Script_change_name},       {v_menu_swap, dvl_Script_menu_swap},
        {v_menu_ranking, dvl_Script_menu_ranking},     {v_menu_ranking_draw, dvl_Script_menu_ranking_draw},
        {v_menu_status_draw, dvl_Script_menu_status_draw},
        {v_menu_shop_npc, dvl_Script_menu_shop_npc},
    };
    int line = 1;
    for (const Named& f : functions) {
        frame.Line(line++);
        Compiled_BindFunction(self, f.v, f.fn);
    }
    frame.Line(line);
    scr_menu_BindInventory(self);
    scr_menu_BindCustomize(self);
    scr_menu_BindAnalyzer(self);
    scr_menu_BindAccount(self);
    scr_menu_BindStore(self);
    scr_menu_BindEquipment(self);
    for (scr_menu_Binder binder : scr_menu_Binders())
        binder(self);
    return frame.Return();
}
