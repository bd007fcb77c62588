// The asset scrClient, the world events of guilds and parties (cases of
// scrClientJson's loop over a Deltas message).
//
// case "guildUpdateList": with (EntityFind(delta.entityId)) global.guild = delta.guild; break;
// case "guildUpdate":
//     with (EntityFind(delta.entityId)) {
//         if (variable_struct_exists(delta, "guildInv")) guildInv = delta.guildInv;
//         else guild = delta.guild;
//     }
//     break;
// case "createGuild": with (EntityFind(delta.entityId)) { guild = delta.guild; noticeRefresh(delta.msg); } break;
// case "inviteGuild": with (EntityFind(delta.entityId)) guildInv = delta.guildInv; break;
// case "partyInvite":
//     with (objPlayer) if (entityId == delta.entityId) {
//         inviteId = delta.partyId;
//         if (entityId == global.playerIns.entityId)
//             with (objGUI) { menu_state = menu_party_reply; menu_state_draw = menu_party_reply_draw; }
//     }
//     break;
// case "partyReply": with (objPlayer) if (entityId == delta.entityId) partyId = delta.partyId; break;
// case "partyLeave": with (objPlayer) if (entityId == delta.entityId) partyId = pointer_null; break;
// case "partyDisband": with (objPlayer) if (partyId == delta.partyId) partyId = pointer_null; break;
//
// The guild records and invitations are kept as sent (a guild a struct,
// invitations an array, the member list an array of member records); a
// guildUpdate whose guildInv is no array drops, and so does a member list
// that is no array.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

ScriptVar GlobalFunction(const char* name, VXObjectBase* self, VXObjectBase* other)
{
    if (!Compiled_CallBuiltin(b_variable_global_exists, self, other, ScriptVar(name)).Bool()) return ScriptVar();
    return Compiled_CallBuiltin(b_variable_global_get, self, other, ScriptVar(name));
}

// The party id of the event, checked (a party is named by its leader's id).
bool PartyEvent(const DeltaEvent& e, bool needsEntity, bool needsParty, ScriptVar& id, ScriptVar& party)
{
    return (!needsEntity || e.Read(v_entityId, "entityId", DeltaKind::Id, id)) &&
           (!needsParty || e.Read(v_partyId, "partyId", DeltaKind::Id, party));
}

// Every objPlayer (other players among them) whose member `key` equals the
// value, as self.
template <class F>
void Players(const DeltaEvent& e, const CompiledVariable& key, const char* name, const ScriptVar& value, F body)
{
    e.ToAll(kObjPlayer, [&](VXObjectBase* s, VXObjectBase* o) {
        if (scrClient_Member(s, key, name, o) == value) body(s, o);
    });
}
}  // namespace

void scrClient_DeltaGuildUpdateList(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"guildUpdateList", delta, self, other};
    ScriptVar id, guild;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_guild, "guild", DeltaKind::Array, guild))
        return;
    e.ToEntity(id, [&](VXObjectBase*, VXObjectBase*) { Compiled_SetGlobal(v_guild, guild); });
}

void scrClient_DeltaGuildUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"guildUpdate", delta, self, other};
    ScriptVar id, value;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id)) return;
    const bool invitations = e.Has("guildInv");
    if (invitations ? !e.Read(v_guildInv, "guildInv", DeltaKind::Array, value)
                    : !e.Read(v_guild, "guild", DeltaKind::Struct, value))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, invitations ? v_guildInv : v_guild, value);
    });
}

void scrClient_DeltaCreateGuild(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"createGuild", delta, self, other};
    ScriptVar id, guild, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_guild, "guild", DeltaKind::Struct, guild) ||
        !e.Read(v_msg, "msg", DeltaKind::String, msg))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_guild, guild);
        scrClient_RefreshNotice(msg, s, o);
    });
}

void scrClient_DeltaInviteGuild(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"inviteGuild", delta, self, other};
    ScriptVar id, invitations;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_guildInv, "guildInv", DeltaKind::Array, invitations))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_guildInv, invitations); });
}

void scrClient_DeltaPartyInvite(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"partyInvite", delta, self, other};
    ScriptVar id, party;
    if (!PartyEvent(e, true, true, id, party)) return;
    Players(e, v_entityId, "entityId", id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_inviteId, party);
        if (!e.IsLocal(Compiled_GetMember(s, v_entityId))) return;
        const ScriptVar input = GlobalFunction("menu_party_reply", s, o);
        const ScriptVar drawing = GlobalFunction("menu_party_reply_draw", s, o);
        e.ToAll(kObjGUI, [&](VXObjectBase* gui, VXObjectBase*) {
            Compiled_SetMember(gui, v_menu_state, input);
            Compiled_SetMember(gui, v_menu_state_draw, drawing);
        });
    });
}

void scrClient_DeltaPartyReply(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"partyReply", delta, self, other};
    ScriptVar id, party;
    if (!PartyEvent(e, true, true, id, party)) return;
    Players(e, v_entityId, "entityId", id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_partyId, party); });
}

void scrClient_DeltaPartyLeave(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"partyLeave", delta, self, other};
    ScriptVar id, party;
    if (!PartyEvent(e, true, false, id, party)) return;
    const ScriptVar none = Compiled_GetGlobal(v_pointer_null);
    Players(e, v_entityId, "entityId", id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_partyId, none); });
}

void scrClient_DeltaPartyDisband(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"partyDisband", delta, self, other};
    ScriptVar id, party;
    if (!PartyEvent(e, false, true, id, party)) return;
    const ScriptVar none = Compiled_GetGlobal(v_pointer_null);
    Players(e, v_partyId, "partyId", party, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_partyId, none); });
}
