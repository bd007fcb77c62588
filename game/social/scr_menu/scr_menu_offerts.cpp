// The asset scr_menu, the offers windows: the player's own offers, each
// withdrawn with its "Remove" button, and another player's, each bought
// through an amount prompt.
//
// function menu_offerts(gx, gy, device) {}
// function menu_offerts_draw() {
//     npcSelected = noone;
//     var p = playerIns;
//     draw_sprite(80, 0, 160, 66);
//     if (window_close_button(395, 60)) exit;
//     lettering("My current offers list").base_format("GUI_outline", c_white).scale(0.75).align(0, 1).draw(230, 66);
//     offer_grid(p.tradeShop, "Remove", function(i) {
//         scrSend({Type: "cancelOffert", offertData: p.tradeShop[i], position: i});
//         return false;
//     });
// }
// function other_player_offert(gx, gy, device) { menu_clicked = true; }
// function other_player_offert_draw() {
//     npcSelected = noone;
//     menu_clicked = true;
//     if (!instance_exists(viewTarget)) { menu_state = menu_closed; menu_state_draw = menu_closed_draw; exit; }
//     if (viewOfferts != true) exit;
//     draw_sprite(80, 0, 160, 66);
//     lettering(viewTarget.name + " offers list")...scale(0.75).align(0, 1).draw(230, 66);
//     if (window_close_button(395, 60)) exit;
//     offer_grid(viewTarget.tradeShop, "Buy", function(i) {
//         buyOffert = viewTarget.tradeShop[i];
//         idSeller = viewTarget.entityId;
//         toBuy = get_integer_async("How many " + string(items[buyOffert.item].name) + "s you want buy for "
//                                   + string(buyOffert.price) + " gold coins for each?", 1);
//         return true;
//     });
// }
//
// The amount prompt is the HUD's (objGUI_Prompts.h): toBuy holds its
// pending record until the answer, which the Async Dialog event sends as
// buyOffert. The seller's name is literal on screen; an offer's price that
// is no number reads "?" in the prompt as in its cell.
#include "foundation/Session.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "social/Social_Handles.h"
#include "social/scr_menu/Social_Windows.h"

namespace {
constinit CompiledString s_mine{"My current offers list"};
constinit CompiledString s_theirs{" offers list"};
constinit CompiledString s_remove{"Remove"};
constinit CompiledString s_offerts_buy{"Buy"};
constinit CompiledString s_cancelOffert{"cancelOffert"};
constinit CompiledString s_howMany{"How many "};
constinit CompiledString s_wantBuy{"s you want buy for "};
constinit CompiledString s_each{" gold coins for each?"};

// The sites of the malformed-offer trace.
const void* g_mineTraced = nullptr;
const void* g_theirsTraced = nullptr;

bool Remove(VXObjectBase* self, VXObjectBase* other, const ScriptVar& offers, int32_t i)
{
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_cancelOffert);
    Compiled_SetMember(msg, v_offertData, offers[i]);
    Compiled_SetMember(msg, v_position, ScriptVar(double(i)));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    return false;
}

bool Buy(VXObjectBase* self, VXObjectBase* other, const ScriptVar& offers, int32_t i)
{
    const SocialReader r{self, other};
    const ScriptVar offer = offers[i];
    const ScriptVar seller = Compiled_GetMember(self, v_viewTarget);
    Compiled_SetMember(self, v_buyOffert, offer);
    Compiled_SetMember(self, v_idSeller, r.Member(seller, v_entityId, "entityId"));
    const SocialItem item = Social_OfferItem(r, offer);
    const ScriptVar prompt = ScriptVar(s_howMany) + item.prompt + ScriptVar(s_wantBuy) +
                             r.Figure(Compiled_GetMember(offer, v_price)) + ScriptVar(s_each);
    objGUI_OpenPrompt(self, other, v_toBuy, objGUI_PromptKind::Integer, prompt, ScriptVar(1.0));
    return true;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_offerts)
{
    CompiledFrame frame(dvl_Script_menu_offerts_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_offerts_draw)
{
    CompiledFrame frame(dvl_Script_menu_offerts_draw_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(7);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(8);
    const ScriptVar p = r.Player();
    frame.Line(9);
    scr_menu_Panel(self, other, kSprWindowPanel, 160, 66);
    frame.Line(10);
    if (scr_menu_CloseButton(self, other, 395, 60)) return frame.Return();
    frame.Line(11);
    objGUI_Text(self, other, s_mine, kSocialWhite, 0.75, 0, 1, 230, 66);
    frame.Line(12);
    Social_OfferGrid(self, other, r.Member(p, v_tradeShop, "tradeShop"), s_remove, Remove, &g_mineTraced);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_other_player_offert)
{
    CompiledFrame frame(dvl_Script_other_player_offert_entry, self, result, argc, args);
    frame.Line(17);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_other_player_offert_draw)
{
    CompiledFrame frame(dvl_Script_other_player_offert_draw_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(19);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(20);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    frame.Line(21);
    const ScriptVar seller = Compiled_GetMember(self, v_viewTarget);
    if (!r.Exists(seller)) {
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
        Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
        return frame.Return();
    }
    frame.Line(22);
    if (!(Compiled_GetMember(self, v_viewOfferts) == ScriptVar(true))) return frame.Return();
    frame.Line(23);
    scr_menu_Panel(self, other, kSprWindowPanel, 160, 66);
    frame.Line(24);
    objGUI_Text(self, other, r.Shown(r.Member(seller, v_name, "name")) + ScriptVar(s_theirs), kSocialWhite, 0.75, 0,
                1, 230, 66);
    frame.Line(25);
    if (scr_menu_CloseButton(self, other, 395, 60)) return frame.Return();
    frame.Line(26);
    Social_OfferGrid(self, other, r.Member(seller, v_tradeShop, "tradeShop"), s_offerts_buy, Buy, &g_theirsTraced);
    return frame.Return();
}

namespace {
void BindOffers(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_offerts, dvl_Script_menu_offerts);
    Compiled_BindFunction(self, v_menu_offerts_draw, dvl_Script_menu_offerts_draw);
    Compiled_BindFunction(self, v_other_player_offert, dvl_Script_other_player_offert);
    Compiled_BindFunction(self, v_other_player_offert_draw, dvl_Script_other_player_offert_draw);
}
const bool offertsRegistered = scr_menu_AddBinder(&BindOffers);
}  // namespace
