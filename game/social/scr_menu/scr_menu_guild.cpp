// The asset scr_menu, the guild window: for a player in a guild its name,
// the members six a page, the war invitations (to the leader) and the
// actions the rank allows; for a player without one the explanation, the
// founding button (with premium time) and the guild invitations.
//
// function getPlayerGuildRank(rank) {
//     switch (rank) { case 1: return "Leader"; case 2: return "Vice Leader"; case 3: return "Member"; }
//     return -1;
// }
// function getGuildMembers(list) {
//     var rows = [];
//     for (var i = 0; i < array_length(list); i++) {
//         var m = list[i];
//         if (m[4] == global.playerIns.guild.name)
//             array_push(rows, [getPlayerGuildRank(m[5]), m[0], m[1], getVocations(m[2]), m[3]]);
//     }
//     return rows;
// }
// function menu_ostrand_guild(gx, gy, device) {}
// function menu_ostrand_guild_draw() {
//     npcSelected = noone;
//     draw_sprite(80, 0, 160, 66);
//     if (window_close_button(395, 60)) exit;
//     var p = global.playerIns, g = p.guild;
//     if (g != -1) {
//         if (global.guild == undefined) exit;
//         text(g.name, 170, 66, 0.75, left/top);
//         var head = ["Rank", "Name", "Level", "Vocation", " Last Login"];
//         for (var i = 0; i < 5; i++) text(head[i], 187 + 35 * i, 86, 0.6, left/top);
//         var rows = getGuildMembers(global.guild), i = 0, j = 0;
//         for (var r = start; r < min(array_length(rows), start + 6); r++)
//             for (var c = 0; c < 5; c++) {
//                 text(c == 4 ? "   " + string(rows[r][c]) : rows[r][c], 196 + 37 * i, 106 + 13 * j, 0.6, centred);
//                 if (i + 1 == 5) { i = 0; j++; } else i++;
//             }
//         draw_sprite(718, 0, 300, 186); text("Next", 322, 195, 0.6, centred);
//         draw_sprite(718, 0, 200, 186); text("Previus", 222, 195, 0.6, centred);
//         if (window_pressed_on(718, 300, 186) && start < array_length(rows)) start += 6;
//         if (window_pressed_on(718, 200, 186) && start != 0) start -= 6;
//         if (variable_struct_exists(g, "warInv") && g.rank == 1) {
//             text("Guild's War Invitations", 198, 148, 0.5, centred);
//             two a line at (120 + 94 * i, 168 + 22 * j): text(w[0] + "\n(" + string(w[1]) + " frags)", x, y, 0.5, centred);
//             draw_sprite(543, 1, x + 24, y - 8); draw_sprite(543, 0, x + 48, y - 8);
//             released on the tick: scrSend(new GuildMessage("War accept", w[0])), close;
//             released on the cross: scrSend(new GuildMessage("War deny", w[0])), close;
//         }
//         try {
//             switch (getPlayerGuildRank(g.rank)) {
//                 case "Leader": subActionMenu = ["Invite", "Kick", "War Invite", "Disband"]; break;
//                 case "Vice Leader": subActionMenu = ["Leave", "Invite", "Kick"]; break;
//                 case "Member": subActionMenu = ["Leave"]; break;
//             }
//             six a line at (184 + 52 * i, 326 + 13 * j): draw_sprite(718, 0, x, y); text(label, x + 22, y + 9, 0.6, centred);
//             pressed within sprite 597's size at (x, y):
//                 "Leave", "Disband": scrSend({Type: "manageGuild", optionGuild: label});
//                 "Kick": toKickGuild = get_string_async("What character you want to kick?", "");
//                 "Invite": toInviteGuild = get_string_async("What character you want to invite?", "");
//                 "War Invite": toWar = get_string_async("What guild do you want to declare war?", "");
//                               toFrags = get_integer_async("How many frags to win?", 100);
//                 then close;
//         } catch (e) {}
//     } else {
//         text("You are not in a guild. ...", 170, 66, 0.6, left/top);
//         if (p.premium.expires > 0) {
//             draw_sprite(199, 0, 98, 126); text("Create Guild", 124, 132, 0.5, centred);
//             released on it: toCreateGuild = get_string_async("How do you want to name your guild?", ""), close;
//         }
//         text("Guild's Invitations", 206, 156, 0.6, centred);
//         two a line at (190 + 94 * i, 178 + 22 * j): text(v[0], x, y, 0.6, centred), the tick and the cross;
//             released on the tick: scrSend(new GuildMessage("Join", v[0])), close;
//             released on the cross: scrSend(new GuildMessage("Deny", v[0])), close;
//     }
// }
//
// The lists are the server's and other players': a member record that is
// no array of at least six values (more are not read), an invitation that is no array starting with a name,
// and a war invitation without its frags are skipped, with one trace for
// each list; names are literal and bounded on screen, a level of another
// kind shows "?". A player whose guild is no record sees the no-guild
// view. The table is made for the rows on screen only, and the list is
// walked only as far as the page reaches: the whole count is needed only
// when "Next" is pressed, and is taken then. Invitation lines below the GUI layer are neither drawn
// nor tested, so lists of any length cost what is shown. The prompts are
// the HUD's (objGUI_Prompts.h): a cancelled or empty answer puts the flag
// back to its resting value.
#include <algorithm>
#include <cmath>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "social/Social_Handles.h"
#include "social/scr_menu/Social_Windows.h"

namespace {
constinit CompiledString s_leader{"Leader"};
constinit CompiledString s_vice{"Vice Leader"};
constinit CompiledString s_guild_member{"Member"};
constinit CompiledString s_guild_head[] = {"Rank", "Name", "Level", "Vocation", " Last Login"};
constinit CompiledString s_guild_next{"Next"};
constinit CompiledString s_previous{"Previus"};
constinit CompiledString s_spaces{"   "};
constinit CompiledString s_guild_unknown{"?"};
constinit CompiledString s_warTitle{"Guild's War Invitations"};
constinit CompiledString s_guild_open{"\n("};
constinit CompiledString s_guild_frags{" frags)"};
constinit CompiledString s_warAccept{"War accept"};
constinit CompiledString s_warDeny{"War deny"};
constinit CompiledString s_join{"Join"};
constinit CompiledString s_deny{"Deny"};
constinit CompiledString s_guild_manageGuild{"manageGuild"};
constinit CompiledString s_guild_leave{"Leave"};
constinit CompiledString s_guild_disband{"Disband"};
constinit CompiledString s_kick{"Kick"};
constinit CompiledString s_invite{"Invite"};
constinit CompiledString s_warInvite{"War Invite"};
constinit CompiledString s_askKick{"What character you want to kick?"};
constinit CompiledString s_askInvite{"What character you want to invite?"};
constinit CompiledString s_askWar{"What guild do you want to declare war?"};
constinit CompiledString s_askFrags{"How many frags to win?"};
constinit CompiledString s_askName{"How do you want to name your guild?"};
constinit CompiledString s_guild_empty{""};
constinit CompiledString s_noGuild{
    "You are not in a guild.\n\nIn order to create a guild, you must buy this service.\n\n* This service requires "
    "an active premium time.\n\n* In case the leader run out of premium time\n  the guild will be automatically "
    "disbanded.\n\n"};
constinit CompiledString s_create{"Create Guild"};
constinit CompiledString s_invitesTitle{"Guild's Invitations"};
constexpr int32_t kPage = 6;

// The sites of the malformed-record traces.
const void* g_membersTraced = nullptr;
const void* g_warTraced = nullptr;
const void* g_invitesTraced = nullptr;

ScriptVar GlobalGuild(VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar("guild")).Bool()
               ? Compiled_GetGlobal(v_guild)
               : ScriptVar();
}

ScriptVar Rank(VXObjectBase* self, VXObjectBase* other, const ScriptVar& rank)
{
    return Compiled_CallScript(dvl_Script_getPlayerGuildRank, self, other, rank);
}

// The table over the member list: `count` rows of the player's guild, and
// the rows from index `from` (fewer than `take`) built. Without `countAll`
// the walk stops once the rows are built, and `count` is the rows up to
// there.
struct Members {
    int32_t count = 0;
    ScriptVar rows = ScriptVar::NewArray();
};
Members Walk(VXObjectBase* self, VXObjectBase* other, const ScriptVar& list, int32_t from, int32_t take,
             bool countAll)
{
    const SocialReader r{self, other};
    Members out;
    if (!r.IsArray(list)) return out;
    const ScriptVar mine = r.Of(r.Member(r.Player(), v_guild, "guild"), v_name);
    const int32_t n = list.Length();
    int32_t built = 0;
    for (int32_t i = 0; i < n && (countAll || out.count - from < take); ++i) {
        // Records are read in place; only the rows built are copied out (the
        // calls that build them run script code, so nothing borrowed is kept
        // across them).
        const RValue* record = Compiled_PeekElement(list, i);
        if (Compiled_ArrayLength(record) < 6) {
            Social_TraceOnce(self, other, &g_membersTraced, list,
                             "Guild members: a record that is no array of six values is skipped");
            continue;
        }
        if (!RValue_Equal(Compiled_PeekElement(record, 4), &mine.Value())) continue;
        const int32_t k = out.count++;
        if (k < from || k >= from + take) continue;
        const ScriptVar m(*record);
        const ScriptVar vocation = m[2];
        ScriptVar row = ScriptVar::NewArray();
        row[0] = Rank(self, other, m[5]);
        row[1] = m[0];
        row[2] = m[1];
        row[3] = World_IsNumber(vocation) ? Compiled_CallScript(dvl_Script_getVocations, self, other, vocation)
                                          : ScriptVar(s_guild_unknown);
        row[4] = m[3];
        out.rows[built++] = row;
    }
    return out;
}

void Icon(VXObjectBase* self, VXObjectBase* other, double frame, double x, double y)
{
    Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(kSprGuildIcons), ScriptVar(frame), ScriptVar(x),
                         ScriptVar(y));
}

// manageGuild {optionGuild, guild}, or without `guild` when none is given.
void Manage(VXObjectBase* self, VXObjectBase* other, const ScriptVar& option, const ScriptVar* guild)
{
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_guild_manageGuild);
    Compiled_SetMember(msg, v_optionGuild, option);
    if (guild) Compiled_SetMember(msg, v_guild, *guild);
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
}

// Invitations two a line from (x0, y0), each with the tick and the cross
// (released on: `yes` or `no` sent with its guild's name, and the window
// closes). `war` adds the frags under the name.
void Invitations(VXObjectBase* self, VXObjectBase* other, const ScriptVar& list, double x0, double y0, bool war,
                 const void** traced)
{
    const SocialReader r{self, other};
    if (!r.IsArray(list)) return;
    const double bottom = Social_GuiHeight(self, other);
    const int32_t n = list.Length();
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < n; ++k) {
        const ScriptVar v = list[k];
        if (!r.IsArray(v) || v.Length() < (war ? 2 : 1) || v[0].Kind() != VALUE_STRING) {
            Social_TraceOnce(self, other, traced, list,
                             war ? "Guild window: a war invitation that is no [name, frags] is skipped"
                                 : "Guild window: an invitation that names no guild is skipped");
            continue;
        }
        const double x = x0 + 94.0 * i, y = y0 + 22.0 * j;
        if (y - 8 >= bottom) break;
        if (i + 1 == 2) {
            i = 0;
            ++j;
        } else {
            ++i;
        }
        const ScriptVar name = v[0];
        if (war)
            objGUI_Text(self, other, r.Shown(name) + ScriptVar(s_guild_open) + r.Figure(v[1]) + ScriptVar(s_guild_frags),
                        kSocialWhite, 0.5, 1, 1, x, y);
        else
            objGUI_Text(self, other, r.Shown(name), kSocialWhite, 0.6, 1, 1, x, y);
        Icon(self, other, 1, x + 24, y - 8);
        Icon(self, other, 0, x + 48, y - 8);
        if (scr_menu_ReleasedOn(self, other, kSprGuildIcons, x + 24, y - 8)) {
            Manage(self, other, war ? s_warAccept : s_join, &name);
            scr_menu_Close(self);
        }
        if (scr_menu_ReleasedOn(self, other, kSprGuildIcons, x + 48, y - 8)) {
            Manage(self, other, war ? s_warDeny : s_deny, &name);
            scr_menu_Close(self);
        }
    }
}

void Actions(VXObjectBase* self, VXObjectBase* other, const ScriptVar& membership)
{
    const SocialReader r{self, other};
    const ScriptVar rank = Rank(self, other, r.Of(membership, v_rank));
    auto labels = [&](std::initializer_list<const CompiledString*> names) {
        ScriptVar list = ScriptVar::NewArray();
        int32_t k = 0;
        for (const CompiledString* s : names) list[k++] = ScriptVar(*s);
        Compiled_SetMember(self, v_subActionMenu, list);
    };
    if (rank == ScriptVar(s_leader))
        labels({&s_invite, &s_kick, &s_warInvite, &s_guild_disband});
    else if (rank == ScriptVar(s_vice))
        labels({&s_guild_leave, &s_invite, &s_kick});
    else if (rank == ScriptVar(s_guild_member))
        labels({&s_guild_leave});
    const ScriptVar menu = Compiled_GetMember(self, v_subActionMenu);
    if (!r.IsArray(menu)) return;
    int32_t i = 0, j = 0;
    const int32_t n = menu.Length();
    for (int32_t k = 0; k < n; ++k) {
        const ScriptVar label = menu[k];
        const double x = 184 + 52.0 * i, y = 326 + 13.0 * j;
        if (i + 1 == 6) {
            i = 0;
            ++j;
        } else {
            ++i;
        }
        scr_menu_Sprite(self, other, kSprButton, x, y);
        objGUI_Text(self, other, label, kSocialWhite, 0.6, 1, 1, x + 22, y + 9);
        if (!scr_menu_PressedOn(self, other, kSprGuildActionHit, x, y)) continue;
        if (label == ScriptVar(s_guild_leave) || label == ScriptVar(s_guild_disband)) {
            Manage(self, other, label, nullptr);
        } else if (label == ScriptVar(s_kick)) {
            objGUI_OpenPrompt(self, other, v_toKickGuild, objGUI_PromptKind::Text, s_askKick, s_guild_empty);
        } else if (label == ScriptVar(s_invite)) {
            objGUI_OpenPrompt(self, other, v_toInviteGuild, objGUI_PromptKind::Text, s_askInvite, s_guild_empty);
        } else if (label == ScriptVar(s_warInvite)) {
            objGUI_OpenPrompt(self, other, v_toWar, objGUI_PromptKind::Text, s_askWar, s_guild_empty);
            objGUI_OpenPrompt(self, other, v_toFrags, objGUI_PromptKind::Integer, s_askFrags, ScriptVar(100.0));
        }
        scr_menu_Close(self);
    }
}

void GuildView(VXObjectBase* self, VXObjectBase* other, const ScriptVar& membership)
{
    const SocialReader r{self, other};
    const ScriptVar list = GlobalGuild(self, other);
    if (list.Kind() == VALUE_UNDEFINED) return;
    objGUI_Text(self, other, r.Shown(Compiled_GetMember(membership, v_name)), kSocialWhite, 0.75, 0, 0, 170, 66);
    for (int i = 0; i < 5; ++i) objGUI_Text(self, other, s_guild_head[i], kSocialWhite, 0.6, 0, 0, 187 + 35.0 * i, 86);

    const ScriptVar startValue = Compiled_GetMember(self, v_start);
    const double start = World_IsNumber(startValue) ? startValue.Real() : 0;
    // Rows from `start` on; a start beyond every row draws none.
    const int32_t from = start < 0 ? 0 : start > 2147483647.0 ? 2147483647 : int32_t(std::ceil(start));
    const Members members = Walk(self, other, list, from, kPage, false);
    int32_t i = 0, j = 0;
    for (int32_t k = 0; k < members.rows.Length(); ++k) {
        const ScriptVar row = members.rows[k];
        for (int32_t c = 0; c < 5; ++c) {
            const ScriptVar cell = row[c];
            ScriptVar shown;
            switch (c) {
            case 1: shown = r.Shown(cell); break;
            case 2: shown = r.Figure(cell); break;
            case 4: shown = ScriptVar(s_spaces) + r.Shown(cell); break;
            default: shown = cell.Kind() == VALUE_STRING ? cell : r.Str(cell); break;
            }
            objGUI_Text(self, other, shown, kSocialWhite, 0.6, 1, 1, 196 + 37.0 * i, 106 + 13.0 * j);
            if (i + 1 == 5) {
                i = 0;
                ++j;
            } else {
                ++i;
            }
        }
    }

    scr_menu_Sprite(self, other, kSprButton, 300, 186);
    objGUI_Text(self, other, s_guild_next, kSocialWhite, 0.6, 1, 1, 322, 195);
    scr_menu_Sprite(self, other, kSprButton, 200, 186);
    objGUI_Text(self, other, s_previous, kSocialWhite, 0.6, 1, 1, 222, 195);
    if (scr_menu_PressedOn(self, other, kSprButton, 300, 186) && start < Walk(self, other, list, 0, 0, true).count)
        Compiled_SetMember(self, v_start, ScriptVar(start + kPage));
    if (scr_menu_PressedOn(self, other, kSprButton, 200, 186) && start != 0)
        Compiled_SetMember(self, v_start, ScriptVar(start - kPage));

    const ScriptVar wars = r.Of(membership, v_warInv);
    const bool hasWars =
        Compiled_CallBuiltin(b_variable_struct_exists, self, other, membership, ScriptVar("warInv")).Bool();
    const ScriptVar rank = r.Of(membership, v_rank);
    if (hasWars && World_IsNumber(rank) && rank == ScriptVar(1.0)) {
        objGUI_Text(self, other, s_warTitle, kSocialWhite, 0.5, 1, 1, 198, 148);
        Invitations(self, other, wars, 120, 168, true, &g_warTraced);
    }
    Actions(self, other, membership);
}

void NoGuildView(VXObjectBase* self, VXObjectBase* other, const ScriptVar& player)
{
    const SocialReader r{self, other};
    objGUI_Text(self, other, s_noGuild, kSocialWhite, 0.6, 0, 0, 170, 66);
    const ScriptVar expires = r.Of(r.Member(player, v_premium, "premium"), v_expires);
    if (World_IsNumber(expires) && expires.Real() > 0) {
        scr_menu_Sprite(self, other, kSprCreateGuild, 98, 126);
        objGUI_Text(self, other, s_create, kSocialWhite, 0.5, 1, 1, 124, 132);
        if (scr_menu_ReleasedOn(self, other, kSprCreateGuild, 98, 126)) {
            objGUI_OpenPrompt(self, other, v_toCreateGuild, objGUI_PromptKind::Text, s_askName, s_guild_empty);
            scr_menu_Close(self);
        }
    }
    objGUI_Text(self, other, s_invitesTitle, kSocialWhite, 0.6, 1, 1, 206, 156);
    Invitations(self, other, r.Member(player, v_guildInv, "guildInv"), 190, 178, false, &g_invitesTraced);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_getPlayerGuildRank)
{
    CompiledFrame frame(dvl_Script_getPlayerGuildRank_entry, self, result, argc, args);
    frame.Line(2);
    const ScriptVar rank(frame.Arg(0));
    if (World_IsNumber(rank)) {
        if (rank == ScriptVar(1.0)) return frame.Return(ScriptVar(s_leader));
        if (rank == ScriptVar(2.0)) return frame.Return(ScriptVar(s_vice));
        if (rank == ScriptVar(3.0)) return frame.Return(ScriptVar(s_guild_member));
    }
    frame.Line(3);
    return frame.Return(ScriptVar(-1.0));
}

COMPILED_FUNCTION(dvl_Script_getGuildMembers)
{
    CompiledFrame frame(dvl_Script_getGuildMembers_entry, self, result, argc, args);
    frame.Line(6);
    const Members members = Walk(self, other, ScriptVar(frame.Arg(0)), 0, 2147483647, true);
    frame.Line(12);
    return frame.Return(members.rows);
}

COMPILED_FUNCTION(dvl_Script_menu_ostrand_guild)
{
    CompiledFrame frame(dvl_Script_menu_ostrand_guild_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_ostrand_guild_draw)
{
    CompiledFrame frame(dvl_Script_menu_ostrand_guild_draw_entry, self, result, argc, args);
    const SocialReader r{self, other};
    frame.Line(16);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(17);
    scr_menu_Panel(self, other, kSprWindowPanel, 160, 66);
    frame.Line(18);
    if (scr_menu_CloseButton(self, other, 395, 60)) return frame.Return();
    frame.Line(19);
    const ScriptVar player = r.Player();
    const ScriptVar membership = r.Member(player, v_guild, "guild");
    frame.Line(20);
    if (r.IsStruct(membership))
        GuildView(self, other, membership);
    else
        NoGuildView(self, other, player);
    return frame.Return();
}

namespace {
// getPlayerGuildRank and getGuildMembers are the misc asset's and bound by
// its initialiser.
void BindGuild(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_ostrand_guild, dvl_Script_menu_ostrand_guild);
    Compiled_BindFunction(self, v_menu_ostrand_guild_draw, dvl_Script_menu_ostrand_guild_draw);
}
const bool guildRegistered = scr_menu_AddBinder(&BindGuild);
}  // namespace
