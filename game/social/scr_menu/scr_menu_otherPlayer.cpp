// The asset scr_menu, the other-player window: the name, vocation, level
// and guild of the player clicked in the world (viewTarget), a button that
// invites them into the party and one that opens their offers.
//
// function can_send_invite(p) { return p.partyId == pointer_null || p.partyId == p.entityId; }
// function menu_otherPlayer(gx, gy, device) {
//     if (canDrag) exit;
//     npcSelected = noone;
//     if (!instance_exists(viewTarget) || viewTarget.name == "Harlun") { menu_state = menu_closed; menu_state_draw = menu_closed_draw; exit; }
//     if (!window_pressed(device)) exit;
//     var b = party_btn_invite;
//     if (point_in_rectangle(gx, gy, b.x, b.y, b.x + b.width, b.y + b.height)) {
//         menu_clicked = true;
//         if (viewTarget.partyId == pointer_null && can_send_invite(playerIns))
//             scrSend({Type: "PartyInvite", entityId: viewTarget.entityId});
//     }
//     b = tradeOfferts;
//     if (point_in_rectangle(gx, gy, b.x, b.y, b.x + b.width, b.y + b.height) && trade_text != "Not Selling") {
//         menu_clicked = true;
//         viewOfferts = true;
//         menu_swap(menu_closed, menu_closed_draw, other_player_offert, other_player_offert_draw);
//     }
// }
// function menu_otherPlayer_draw() {
//     npcSelected = noone;
//     if (!instance_exists(viewTarget) || playerIns.pvp.enabled != 0) { menu_state = menu_closed; menu_state_draw = menu_closed_draw; exit; }
//     var bg = party_bg_pos;
//     if (window_close_button(bg.x + 68, bg.y)) exit;        // drawn under the background
//     draw_sprite(bg.sprite, 0, bg.x, bg.y);
//     var cx = bg.x + bg.width / 2, cy = bg.y + bg.height / 2, t = viewTarget, voc = getVocation(t.vocation);
//     if (t.promotions.Advanced.bought == true) {
//         voc = "Advanced " + getVocation(t.vocation);
//         if (t.promotions.Superior.bought == true) {
//             voc = "Superior " + getVocation(t.vocation);
//             if (t.promotions.Exalted.bought == true) voc = "Exalted " + getVocation(t.vocation);
//         }
//     }
//     text(string(t.name), cx, cy - 42); text("Vocation:\n" + voc, cx, cy - 30);
//     text("Level: " + string(t.level), cx, cy - 18); if (t.guild != -1) text(t.guild.name, cx, cy - 10);
//     (all white, scale 0.6, centred)
//     var b = party_btn_invite; draw_sprite(b.sprite, 0, b.x, b.y);
//     if (t.partyId != pointer_null) label("In Party", grey);
//     else if (!can_send_invite(playerIns)) label("Not Leader", grey);
//     else label("Invite Party", white);                       (scale 0.55, centred on the button)
//     b = tradeOfferts; draw_sprite(b.sprite, 0, b.x, b.y);
//     if (array_length(t.tradeShop) < 1) { trade_text = "Not Selling"; viewOfferts = false; label(trade_text, grey); }
//     else { trade_text = "View Offerts"; label(trade_text, white); }
// }
//
// What the shown player carries is another player's: a missing partyId is
// no party, missing promotions the plain vocation, a guild that is no
// record no guild line, a tradeShop that is no array nothing to sell; the
// name and the guild's name are literal and bounded on screen; a level or
// vocation that is no number shows "?".
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "social/Social_Handles.h"
#include "social/scr_menu/Social_Windows.h"

namespace {
constinit CompiledString s_harlun{"Harlun"};
constinit CompiledString s_notSelling{"Not Selling"};
constinit CompiledString s_viewOfferts{"View Offerts"};
constinit CompiledString s_inParty{"In Party"};
constinit CompiledString s_notLeader{"Not Leader"};
constinit CompiledString s_inviteParty{"Invite Party"};
constinit CompiledString s_PartyInvite{"PartyInvite"};
constinit CompiledString s_otherPlayer_vocation{"Vocation:\n"};
constinit CompiledString s_otherPlayer_level{"Level: "};
constinit CompiledString s_otherPlayer_advanced{"Advanced "};
constinit CompiledString s_otherPlayer_superior{"Superior "};
constinit CompiledString s_otherPlayer_exalted{"Exalted "};
constinit CompiledString s_otherPlayer_unknown{"?"};

void Close(VXObjectBase* self)
{
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
}

bool CanInvite(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    return Compiled_CallScript(dvl_Script_can_send_invite, self, other, player).Bool();
}

// The vocation with the promotion bought last, each looked at only when
// the one before it was bought.
ScriptVar VocationText(const SocialReader& r, const ScriptVar& target)
{
    const ScriptVar vocation = r.Member(target, v_vocation, "vocation");
    if (!World_IsNumber(vocation)) return ScriptVar(s_otherPlayer_unknown);
    const ScriptVar name = Compiled_CallScript(dvl_Script_getVocation, r.self, r.other, vocation);
    const ScriptVar p = r.Member(target, v_promotions, "promotions");
    if (!Social_Yes(r.Of(r.Of(p, v_Advanced), v_bought))) return name;
    if (!Social_Yes(r.Of(r.Of(p, v_Superior), v_bought))) return ScriptVar(s_otherPlayer_advanced) + name;
    if (!Social_Yes(r.Of(r.Of(p, v_Exalted), v_bought))) return ScriptVar(s_otherPlayer_superior) + name;
    return ScriptVar(s_otherPlayer_exalted) + name;
}

void Label(VXObjectBase* self, VXObjectBase* other, const SocialRect& b, const ScriptVar& text, double colour)
{
    objGUI_Text(self, other, text, colour, 0.55, 1, 1, b.x + b.w / 2, b.y + b.h / 2);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_can_send_invite)
{
    CompiledFrame frame(dvl_Script_can_send_invite_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(1);
    const ScriptVar player(frame.Arg(0));
    if (!r.Exists(player)) return frame.Return(ScriptVar(false));
    const ScriptVar party = r.Member(player, v_partyId, "partyId");
    if (Social_NoParty(party)) return frame.Return(ScriptVar(true));
    return frame.Return(ScriptVar(party == r.Member(player, v_entityId, "entityId")));
}

COMPILED_FUNCTION(dvl_Script_menu_otherPlayer)
{
    CompiledFrame frame(dvl_Script_menu_otherPlayer_entry, self, result, argc, args);
    const SocialReader r{self, other};
    const ScriptVar gx(frame.Arg(0)), gy(frame.Arg(1)), device(frame.Arg(2));
    frame.Line(3);
    if (Compiled_GetMember(self, v_canDrag) == ScriptVar(true)) return frame.Return();
    frame.Line(4);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(5);
    const ScriptVar target = Compiled_GetMember(self, v_viewTarget);
    const ScriptVar name = r.Member(target, v_name, "name");
    if (!r.Exists(target) || (name.Kind() == VALUE_STRING && name == ScriptVar(s_harlun))) {
        Close(self);
        return frame.Return();
    }
    frame.Line(6);
    if (!scr_menu_Pressed(self, other, device)) return frame.Return();
    if (!World_IsNumber(gx) || !World_IsNumber(gy)) return frame.Return();
    SocialRect b;
    frame.Line(7);
    if (Social_Layout(self, v_party_btn_invite, b) && Social_PointIn(self, other, gx, gy, b)) {
        frame.Line(9);
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        frame.Line(10);
        if (Social_NoParty(r.Member(target, v_partyId, "partyId")) && CanInvite(self, other, r.Player())) {
            frame.Line(11);
            ScriptVar msg = Compiled_NewStruct();
            Compiled_SetMember(msg, v_Type, s_PartyInvite);
            Compiled_SetMember(msg, v_entityId, r.Member(target, v_entityId, "entityId"));
            Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
        }
    }
    frame.Line(14);
    if (Social_Layout(self, v_tradeOfferts, b) && Social_PointIn(self, other, gx, gy, b) &&
        !(Compiled_GetMember(self, v_trade_text) == ScriptVar(s_notSelling))) {
        frame.Line(15);
        Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
        frame.Line(16);
        Compiled_SetMember(self, v_viewOfferts, ScriptVar(true));
        frame.Line(17);
        Compiled_CallScript(dvl_Script_menu_swap, self, other, Compiled_GetGlobal(v_menu_closed),
                            Compiled_GetGlobal(v_menu_closed_draw), Compiled_GetGlobal(v_other_player_offert),
                            Compiled_GetGlobal(v_other_player_offert_draw));
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_otherPlayer_draw)
{
    CompiledFrame frame(dvl_Script_menu_otherPlayer_draw_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(22);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(23);
    const ScriptVar target = Compiled_GetMember(self, v_viewTarget);
    const ScriptVar me = r.Player();
    const ScriptVar pvp = r.Of(r.Member(me, v_pvp, "pvp"), v_enabled);
    const bool peaceful = (World_IsNumber(pvp) || pvp.Kind() == VALUE_BOOL) && pvp.Real() == 0;
    if (!r.Exists(target) || !peaceful) {
        Close(self);
        return frame.Return();
    }
    SocialRect bg, invite, trade;
    if (!Social_Layout(self, v_party_bg_pos, bg) || !Social_Layout(self, v_party_btn_invite, invite) ||
        !Social_Layout(self, v_tradeOfferts, trade))
        return frame.Return();
    frame.Line(25);
    if (scr_menu_CloseButton(self, other, bg.x + 68, bg.y)) return frame.Return();
    frame.Line(26);
    scr_menu_Panel(self, other, kSprPartyBg, bg.x, bg.y);
    const double cx = bg.x + bg.w / 2, cy = bg.y + bg.h / 2;
    frame.Line(27);
    const ScriptVar vocation = VocationText(r, target);
    frame.Line(35);
    objGUI_Text(self, other, r.Shown(r.Member(target, v_name, "name")), kSocialWhite, 0.6, 1, 1, cx, cy - 42);
    objGUI_Text(self, other, ScriptVar(s_otherPlayer_vocation) + vocation, kSocialWhite, 0.6, 1, 1, cx, cy - 30);
    frame.Line(36);
    objGUI_Text(self, other, ScriptVar(s_otherPlayer_level) + r.Figure(r.Member(target, v_level, "level")), kSocialWhite, 0.6, 1,
                1, cx, cy - 18);
    const ScriptVar guild = r.Member(target, v_guild, "guild");
    if (r.IsStruct(guild))
        objGUI_Text(self, other, r.Shown(Compiled_GetMember(guild, v_name)), kSocialWhite, 0.6, 1, 1, cx, cy - 10);
    frame.Line(38);
    scr_menu_Sprite(self, other, kSprButton, invite.x, invite.y);
    if (!Social_NoParty(r.Member(target, v_partyId, "partyId")))
        Label(self, other, invite, s_inParty, kSocialGrey);
    else if (!CanInvite(self, other, me))
        Label(self, other, invite, s_notLeader, kSocialGrey);
    else
        Label(self, other, invite, s_inviteParty, kSocialWhite);
    frame.Line(42);
    scr_menu_Sprite(self, other, kSprButton, trade.x, trade.y);
    const ScriptVar shop = r.Member(target, v_tradeShop, "tradeShop");
    if (!r.IsArray(shop) || shop.Length() < 1) {
        Compiled_SetMember(self, v_trade_text, s_notSelling);
        Compiled_SetMember(self, v_viewOfferts, ScriptVar(false));
        Label(self, other, trade, s_notSelling, kSocialGrey);
    } else {
        Compiled_SetMember(self, v_trade_text, s_viewOfferts);
        Label(self, other, trade, s_viewOfferts, kSocialWhite);
    }
    return frame.Return();
}

namespace {
// can_send_invite is the misc asset's and bound by its initialiser.
void BindOtherPlayer(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_otherPlayer, dvl_Script_menu_otherPlayer);
    Compiled_BindFunction(self, v_menu_otherPlayer_draw, dvl_Script_menu_otherPlayer_draw);
}
const bool otherPlayerRegistered = scr_menu_AddBinder(&BindOtherPlayer);
}  // namespace
