// The asset menu_party_reply: the party invitation window, made current by
// the server's invitation (the HUD's pair assigned directly), naming the
// inviter with "Accept" and "Deny"; either sends the reply and closes it.
//
// function menu_party_reply(gx, gy, device) {
//     npcSelected = noone;
//     if (!window_pressed(device)) exit;
//     var b = party_btn_rply_acpt;
//     if (point_in_rectangle(gx, gy, b.x, b.y, b.x + b.width, b.y + b.height)) {
//         scrSend({Type: "PartyReply", partyReply: "accept"});
//         menu_clicked = true; menu_state = menu_closed; menu_state_draw = menu_closed_draw;
//     }
//     b = party_btn_rply_deny;
//     if (point_in_rectangle(gx, gy, b.x, b.y, b.x + b.width, b.y + b.height)) {
//         scrSend({Type: "PartyReply", partyReply: "reject"});
//         menu_clicked = true; menu_state = menu_closed; menu_state_draw = menu_closed_draw;
//     }
// }
// function menu_party_reply_draw() {
//     npcSelected = noone;
//     draw_set_halign(fa_center); draw_set_valign(fa_middle);
//     var inviter = "unkown";
//     with (objPlayer) if (entityId == global.playerIns.inviteId) inviter = name;
//     var b = party_spr_rply_bg;
//     draw_sprite(b.sprite, 0, b.x, b.y);
//     text("Party Invitation\n" + string(inviter) + " has invited you \nto a party", b.x + b.width / 2, b.y + b.height / 2 - 32);
//     b = party_btn_rply_acpt; draw_sprite(b.sprite, 0, b.x, b.y); text("Accept", b.x + b.width / 2, b.y + b.height / 2 - 4);
//     b = party_btn_rply_deny; draw_sprite(b.sprite, 0, b.x, b.y); text("Deny", b.x + b.width / 2, b.y + b.height / 2 - 4);
//     (texts white, scale 0.6, centred across, top-aligned)
// }
//
// The inviter's name is another player's text: literal and bounded on
// screen. The engine's alignment set here stays set after the window.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"
#include "social/scr_menu/Social_Windows.h"

namespace {
constinit CompiledString s_PartyReply{"PartyReply"};
constinit CompiledString s_accept{"accept"};
constinit CompiledString s_reject{"reject"};
constinit CompiledString s_menuPartyReply_unknown{"unkown"};
constinit CompiledString s_menuPartyReply_title{"Party Invitation\n"};
constinit CompiledString s_invited{" has invited you \nto a party"};
constinit CompiledString s_acceptLabel{"Accept"};
constinit CompiledString s_denyLabel{"Deny"};

// Sends the reply and closes the window.
void Reply(VXObjectBase* self, VXObjectBase* other, const CompiledString& answer)
{
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_PartyReply);
    Compiled_SetMember(msg, v_partyReply, answer);
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
}

void Button(VXObjectBase* self, VXObjectBase* other, const SocialRect& b, const CompiledString& label)
{
    scr_menu_Sprite(self, other, kSprButton, b.x, b.y);
    objGUI_Text(self, other, label, kSocialWhite, 0.6, 1, 0, b.x + b.w / 2, b.y + b.h / 2 - 4);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_party_reply)
{
    CompiledFrame frame(dvl_Script_menu_party_reply_entry, self, result, argc, args);
    const ScriptVar gx(frame.Arg(0)), gy(frame.Arg(1)), device(frame.Arg(2));
    frame.Line(2);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(3);
    if (!scr_menu_Pressed(self, other, device)) return frame.Return();
    if (!World_IsNumber(gx) || !World_IsNumber(gy)) return frame.Return();
    SocialRect b;
    frame.Line(5);
    if (Social_Layout(self, v_party_btn_rply_acpt, b) && Social_PointIn(self, other, gx, gy, b)) {
        frame.Line(6);
        Reply(self, other, s_accept);
    }
    frame.Line(10);
    if (Social_Layout(self, v_party_btn_rply_deny, b) && Social_PointIn(self, other, gx, gy, b)) {
        frame.Line(11);
        Reply(self, other, s_reject);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_party_reply_draw)
{
    CompiledFrame frame(dvl_Script_menu_party_reply_draw_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(16);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(17);
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(1.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(1.0));
    frame.Line(18);
    ScriptVar inviter(s_menuPartyReply_unknown);
    const ScriptVar invite = r.Member(r.Player(), v_inviteId, "inviteId");
    frame.Line(19);
    if (World_IsEntityId(invite))
        scrClient_With(self, other, ScriptVar(kObjPlayer), [&](VXObjectBase* s, VXObjectBase* o) {
            if (scrClient_Member(s, v_entityId, "entityId", o) == invite)
                inviter = scrClient_Member(s, v_name, "name", o);
        });
    SocialRect bg, accept, deny;
    if (!Social_Layout(self, v_party_spr_rply_bg, bg) || !Social_Layout(self, v_party_btn_rply_acpt, accept) ||
        !Social_Layout(self, v_party_btn_rply_deny, deny))
        return frame.Return();
    frame.Line(21);
    scr_menu_Panel(self, other, kSprPartyReplyBg, bg.x, bg.y);
    frame.Line(22);
    objGUI_Text(self, other, ScriptVar(s_menuPartyReply_title) + r.Shown(inviter) + ScriptVar(s_invited), kSocialWhite, 0.6, 1, 0,
                bg.x + bg.w / 2, bg.y + bg.h / 2 - 32);
    frame.Line(23);
    Button(self, other, accept, s_acceptLabel);
    frame.Line(24);
    Button(self, other, deny, s_denyLabel);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_menu_party_reply)
{
    CompiledFrame frame(dvl_GlobalScript_menu_party_reply_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v_menu_party_reply, dvl_Script_menu_party_reply);
    frame.Line(2);
    Compiled_BindFunction(self, v_menu_party_reply_draw, dvl_Script_menu_party_reply_draw);
    return frame.Return();
}
