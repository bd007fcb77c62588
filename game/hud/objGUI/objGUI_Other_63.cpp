// objGUI, Async Dialog: the one place where every prompt of the HUD and its
// windows is answered. A prompt's flag holds a pending record {request: id}
// while its prompt is open (objGUI_Prompts.h); the reply is matched to the
// flag that holds its id, the flag keeps the typed text and, for most
// questions, the text goes to the server.
//
// var id = async_load[? "id"], ok = async_load[? "status"], res = async_load[? "result"];
// var typed = is_string(res) && res != "";
// for (var f = 0; f < 15; f++) {           // textWrite, toDrop, toBank, toOffert, toChangePwd,
//     var flag = FLAGS[f];                  // toChangeName, toOffertAmt, toAddDepot, toGetDepot,
//     if (!hud_prompt_is(self[$ flag], id)) continue;   // toBuy, toCreateGuild, toKickGuild,
//     if (!ok || !typed) {                  // toInviteGuild, toWar, toFrags
//         self[$ flag] = IDLE[f];           // the prompt is over: back to the resting value
//         continue;
//     }
//     if (flag != "toChangePwd") self[$ flag] = res;
//     switch (flag) {
//     case "textWrite":
//         if (string_length(res) >= 38) textWrite = string_copy(res, 1, 38);
//         scrSend({Type: "Chat", textual: textWrite}); break;
//     case "toDrop":
//         if (string_digits(res) != res) toDrop = 1;
//         else { if (real(res) > 1000) toDrop = 1000; if (real(toDrop) < 1) toDrop = 1; }
//         break;
//     case "toChangePwd":
//         toChangePwd = "";   // the password is not kept
//         if (scrSend({Type: "changePwd", pwd: res}) >= 0)
//             show_message_async("Your password has been updated succesfully!");
//         break;
//     case "toChangeName": scrSend({Type: "changeName", opt: toChangeName}); break;
//     case "toOffertAmt":
//         var inv = playerIns.inv, s = slot_selected;
//         if (!is_string(toOffert) || !is_array(inv) || !is_whole(s) || s < 0 || s >= array_length(inv))
//             show_debug_message("Offer not sent: no price or no inventory slot selected");
//         else scrSend({Type: "addOffert", itemId: inv[s], itemPrice: toOffert, itemAmt: toOffertAmt});
//         break;
//     case "toAddDepot": scrSend({Type: "addItemDepot", itemId: itemInvDepotSelected, itemAmt: toAddDepot}); break;
//     case "toGetDepot": scrSend({Type: "getItemDepot", itemId: itemDepotInvSelected, itemAmt: toGetDepot}); break;
//     case "toBuy": scrSend({Type: "buyOffert", entityId: idSeller, offert: buyOffert, itemAmt: toBuy}); break;
//     case "toCreateGuild": scrSend({Type: "createGuild", guild: toCreateGuild}); break;
//     case "toKickGuild": scrSend({Type: "manageGuild", optionGuild: "Kick", kick: toKickGuild}); break;
//     case "toInviteGuild": scrSend({Type: "manageGuild", optionGuild: "Invite", invite: toInviteGuild}); break;
//     case "toFrags":
//         if (!is_string(toWar) || toWar == "") show_debug_message("War invitation not sent: no guild named");
//         else scrSend({Type: "manageGuild", optionGuild: "War Invite", guildWar: toWar, frags: toFrags});
//         break;
//     }                                     // toBank, toOffert, toWar: kept only
// }
// if (res == "") { textWrite = ""; toDrop = 1; toOffert = 1; toOffertAmt = 1; toBuy = 1; }
//
// A flag answers only the prompt it opened, by its exact request id: a
// resting number or a stored text that happens to equal an id is no
// match, so a chat reply never sends an offer or a war. The new password
// is sent and then dropped from the HUD at once (it is never kept, traced
// or shown), and the notice follows only a send that did not fail (a
// failed one shows the disconnect notice alone). A closing prompt that
// brought no text puts its flag back to the resting value, so no window
// reads a closed prompt as open. A message box's reply has no "result"
// and changes nothing.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "hud/objGUI/objGUI_Prompts.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {
// The flags, in the order the replies are matched.
constinit CompiledString s_objGUIOther63_id{"id"};
constinit CompiledString s_objGUIOther63_status{"status"};
constinit CompiledString s_objGUIOther63_result{"result"};
constinit CompiledString s_objGUIOther63_empty{""};
constinit CompiledString s_Chat{"Chat"};
constinit CompiledString s_changePwd{"changePwd"};
constinit CompiledString s_changeName{"changeName"};
constinit CompiledString s_addOffert{"addOffert"};
constinit CompiledString s_addItemDepot{"addItemDepot"};
constinit CompiledString s_getItemDepot{"getItemDepot"};
constinit CompiledString s_buyOffert{"buyOffert"};
constinit CompiledString s_createGuild{"createGuild"};
constinit CompiledString s_manageGuild{"manageGuild"};
constinit CompiledString s_Kick{"Kick"};
constinit CompiledString s_Invite{"Invite"};
constinit CompiledString s_WarInvite{"War Invite"};
constinit CompiledString s_updated{"Your password has been updated succesfully!"};
constinit CompiledString s_noOffer{"Offer not sent: no price or no inventory slot selected"};
constinit CompiledString s_noWar{"War invitation not sent: no guild named"};

// Characters a chat line keeps.
constexpr double kChatChars = 38;
constexpr double kMaxDrop = 1000;

enum class PromptFlag {
    TextWrite, Drop, Bank, Offert, ChangePwd, ChangeName, OffertAmt, AddDepot, GetDepot, Buy, CreateGuild,
    KickGuild, InviteGuild, War, Frags
};
// A flag, and the value it rests at when its prompt closes without text.
struct FlagEntry {
    PromptFlag flag;
    const CompiledVariable* v;
    bool textIdle;
    double idle;
};
constexpr FlagEntry kFlags[] = {
    {PromptFlag::TextWrite, &v_textWrite, true, 0},     {PromptFlag::Drop, &v_toDrop, false, 1},
    {PromptFlag::Bank, &v_toBank, false, 1},            {PromptFlag::Offert, &v_toOffert, false, 1},
    {PromptFlag::ChangePwd, &v_toChangePwd, true, 0},   {PromptFlag::ChangeName, &v_toChangeName, true, 0},
    {PromptFlag::OffertAmt, &v_toOffertAmt, false, 1},  {PromptFlag::AddDepot, &v_toAddDepot, false, 1},
    {PromptFlag::GetDepot, &v_toGetDepot, false, 1},    {PromptFlag::Buy, &v_toBuy, false, 1},
    {PromptFlag::CreateGuild, &v_toCreateGuild, true, 0}, {PromptFlag::KickGuild, &v_toKickGuild, true, 0},
    {PromptFlag::InviteGuild, &v_toInviteGuild, true, 0}, {PromptFlag::War, &v_toWar, true, 0},
    {PromptFlag::Frags, &v_toFrags, false, 0},
};
// The flags an empty reply to any prompt sets back (their open prompts
// are abandoned).
const CompiledVariable* const kResetToOne[] = {&v_toDrop, &v_toOffert, &v_toOffertAmt, &v_toBuy};

struct Reply {
    VXObjectBase* self;
    VXObjectBase* other;

    ScriptVar Get(const CompiledVariable& v) const { return Compiled_GetMember(self, v); }
    void Set(const CompiledVariable& v, const ScriptVar& value) const { Compiled_SetMember(self, v, value); }
    bool Is(const CompiledBuiltin& test, const ScriptVar& v) const
    {
        return Compiled_CallBuiltin(test, self, other, v).Bool();
    }
    void Trace(const CompiledString& text) const { Compiled_CallBuiltin(b_show_debug_message, self, other, text); }

    // A message {Type, fields...} to the game server; its send result.
    ScriptVar Send(const CompiledString& type, std::initializer_list<std::pair<const CompiledVariable*, ScriptVar>> fields)
        const
    {
        ScriptVar msg = Compiled_NewStruct();
        Compiled_SetMember(msg, v_Type, type);
        for (const auto& [v, value] : fields) Compiled_SetMember(msg, *v, value);
        return Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    }

    // The drop amount as the Drop button sends it: the typed digits, 1000
    // past that, 1 for anything else.
    void Drop(const ScriptVar& typed) const
    {
        if (!(Compiled_CallBuiltin(b_string_digits, self, other, typed) == typed)) {
            Set(v_toDrop, ScriptVar(1.0));
            return;
        }
        const double amount = std::strtod(typed.Text(), nullptr);
        if (amount > kMaxDrop) Set(v_toDrop, ScriptVar(kMaxDrop));
        else if (amount < 1) Set(v_toDrop, ScriptVar(1.0));
    }

    // The record of the selected stack, undefined when there is none.
    ScriptVar SelectedStack() const
    {
        const ScriptVar player = Compiled_GetGlobal(v_playerIns);
        if (Is(b_is_struct, player) || !Is(b_instance_exists, player)) return ScriptVar();
        if (!Compiled_CallBuiltin(b_variable_instance_exists, self, other, player, ScriptVar("inv")).Bool())
            return ScriptVar();
        const ScriptVar inv = Compiled_GetMember(player, v_inv);
        const ScriptVar slot = Get(v_slot_selected);
        if (!Is(b_is_array, inv) || !World_IsEntityId(slot)) return ScriptVar();
        const double s = slot.Real();
        if (s < 0 || s >= inv.Length()) return ScriptVar();
        return inv[int32_t(s)];
    }

    void Handle(PromptFlag flag, const ScriptVar& typed) const;
};

void Reply::Handle(PromptFlag flag, const ScriptVar& typed) const
{
    switch (flag) {
    case PromptFlag::TextWrite: {
        ScriptVar line = typed;
        if (Compiled_CallBuiltin(b_string_length, self, other, typed) >= ScriptVar(kChatChars))
            line = Compiled_CallBuiltin(b_string_copy, self, other, typed, ScriptVar(1.0), ScriptVar(kChatChars));
        Set(v_textWrite, line);
        Send(s_Chat, {{&v_textual, line}});
        break;
    }
    case PromptFlag::Drop: Drop(typed); break;
    case PromptFlag::ChangePwd:
        // The password leaves the HUD with the message: the flag rests.
        Set(v_toChangePwd, s_objGUIOther63_empty);
        if (Send(s_changePwd, {{&v_pwd, typed}}) >= ScriptVar(0.0))
            Compiled_CallBuiltin(b_show_message_async, self, other, s_updated);
        break;
    case PromptFlag::ChangeName: Send(s_changeName, {{&v_opt, typed}}); break;
    case PromptFlag::OffertAmt: {
        const ScriptVar stack = SelectedStack();
        const ScriptVar price = Get(v_toOffert);
        if (stack.Kind() == VALUE_UNDEFINED || price.Kind() != VALUE_STRING) {
            Trace(s_noOffer);
            break;
        }
        Send(s_addOffert, {{&v_itemId, stack}, {&v_itemPrice, price}, {&v_itemAmt, typed}});
        break;
    }
    case PromptFlag::AddDepot:
        Send(s_addItemDepot, {{&v_itemId, Get(v_itemInvDepotSelected)}, {&v_itemAmt, typed}});
        break;
    case PromptFlag::GetDepot:
        Send(s_getItemDepot, {{&v_itemId, Get(v_itemDepotInvSelected)}, {&v_itemAmt, typed}});
        break;
    case PromptFlag::Buy:
        Send(s_buyOffert, {{&v_entityId, Get(v_idSeller)}, {&v_offert, Get(v_buyOffert)}, {&v_itemAmt, typed}});
        break;
    case PromptFlag::CreateGuild: Send(s_createGuild, {{&v_guild, typed}}); break;
    case PromptFlag::KickGuild: Send(s_manageGuild, {{&v_optionGuild, ScriptVar(s_Kick)}, {&v_kick, typed}}); break;
    case PromptFlag::InviteGuild: Send(s_manageGuild, {{&v_optionGuild, ScriptVar(s_Invite)}, {&v_invite, typed}}); break;
    case PromptFlag::Frags: {
        const ScriptVar war = Get(v_toWar);
        if (war.Kind() != VALUE_STRING || war == ScriptVar(s_objGUIOther63_empty)) {
            Trace(s_noWar);
            break;
        }
        Send(s_manageGuild, {{&v_optionGuild, ScriptVar(s_WarInvite)}, {&v_guildWar, war}, {&v_frags, typed}});
        break;
    }
    case PromptFlag::Bank:
    case PromptFlag::Offert:
    case PromptFlag::War: break;
    }
}
}  // namespace

COMPILED_FUNCTION(dvl_Object_objGUI_Other_63)
{
    CompiledFrame frame(dvl_Object_objGUI_Other_63_entry, self, result, argc, args);
    const Reply reply{self, other};
    frame.Line(1);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    const ScriptVar id = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objGUIOther63_id);
    const bool ok = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objGUIOther63_status).Bool();
    const ScriptVar res = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objGUIOther63_result);
    frame.Line(2);
    const bool isText = res.Kind() == VALUE_STRING;
    const bool typed = isText && res.Text()[0] != '\0';
    for (const FlagEntry& f : kFlags) {
        frame.Line(5);
        if (!objGUI_PromptIs(reply.Get(*f.v), id)) continue;
        if (!ok || !typed) {
            frame.Line(7);
            reply.Set(*f.v, f.textIdle ? ScriptVar(s_objGUIOther63_empty) : ScriptVar(f.idle));
            continue;
        }
        frame.Line(10);
        if (f.flag != PromptFlag::ChangePwd) reply.Set(*f.v, res);
        reply.Handle(f.flag, res);
    }
    frame.Line(46);
    if (isText && !typed) {
        reply.Set(v_textWrite, s_objGUIOther63_empty);
        for (const CompiledVariable* v : kResetToOne) reply.Set(*v, ScriptVar(1.0));
    }
    return frame.Return();
}
