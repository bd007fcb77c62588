// The asset scrClient, the world events of inventory, depot, bank and chest
// (cases of scrClientJson's loop over a Deltas message).
//
// case "itemInvReject":
//     if (delta.entityId == global.playerIns.entityId) global.playerIns.inv = delta.inv;
//     break;
// case "itemInvPickup":
//     if (delta.entityId != global.playerIns.entityId) break;
//     global.playerIns.inv = delta.inv;
//     global.playerIns.bank.coins = delta.bank;
//     break;
// case "updateInv":
//     with (EntityFind(delta.entityId)) { inv = delta.inv; equip = delta.equip; }
//     if (global.playerIns.entityId == delta.entityId) with (objGUI) hotkey_count();
//     break;
// case "updateDepot":
//     with (EntityFind(delta.entityId)) { inv = delta.inv; depot = delta.depot; }
//     if (global.playerIns.entityId == delta.entityId) with (objGUI) hotkey_count();
//     break;
// case "updateBank": with (EntityFind(delta.entityId)) global.playerIns.bank = delta.bank; break;
// case "updateChest":
//     with (EntityFind(delta.entityId)) {
//         inv = delta.inv;
//         with (objText) addText(draw_textGUI, delta.msg, global.room_speed * 5, undefined, undefined);
//     }
//     break;
//
// The bank balance is the bank record's `coins`; a local player whose bank
// is no struct is given one before itemInvPickup writes it.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

void Recount(const DeltaEvent& e)
{
    e.ToAll(kObjGUI, [](VXObjectBase* s, VXObjectBase* o) { Compiled_CallScript(dvl_Script_hotkey_count, s, o); });
}

// inv and one more array, copied to the entity; the hotkeys recounted for
// the local player.
void Holdings(const char* name, const CompiledVariable& v, const char* member, const ScriptVar& delta,
              VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, inv, more;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_inv, "inv", DeltaKind::Array, inv) ||
        !e.Read(v, member, DeltaKind::Array, more))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, v_inv, inv);
        Compiled_SetMember(s, v, more);
    });
    if (e.IsLocal(id)) Recount(e);
}
}  // namespace

void scrClient_DeltaItemInvReject(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"itemInvReject", delta, self, other};
    ScriptVar id, inv;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_inv, "inv", DeltaKind::Array, inv)) return;
    if (e.IsLocal(id)) Compiled_SetMember(e.Player(), v_inv, inv);
}

void scrClient_DeltaItemInvPickup(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"itemInvPickup", delta, self, other};
    ScriptVar id, inv, bank;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_inv, "inv", DeltaKind::Array, inv) ||
        !e.Read(v_bank, "bank", DeltaKind::Number, bank))
        return;
    if (!e.IsLocal(id)) return;
    const ScriptVar player = e.Player();
    Compiled_SetMember(player, v_inv, inv);
    ScriptVar record = scrClient_Member(player, v_bank, "bank", self, other);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, record).Bool()) {
        record = Compiled_NewStruct();
        Compiled_SetMember(player, v_bank, record);
    }
    Compiled_SetMember(record, v_coins, bank);
}

void scrClient_DeltaUpdateInv(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Holdings("updateInv", v_equip, "equip", delta, self, other);
}

void scrClient_DeltaUpdateDepot(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Holdings("updateDepot", v_depot, "depot", delta, self, other);
}

void scrClient_DeltaUpdateBank(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateBank", delta, self, other};
    ScriptVar id, bank;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_bank, "bank", DeltaKind::Struct, bank))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (Compiled_CallBuiltin(b_instance_exists, s, o, e.Player()).Bool())
            Compiled_SetMember(e.Player(), v_bank, bank);
    });
}

void scrClient_DeltaUpdateChest(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateChest", delta, self, other};
    ScriptVar id, inv, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_inv, "inv", DeltaKind::Array, inv) ||
        !e.Read(v_msg, "msg", DeltaKind::String, msg))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_inv, inv);
        scrClient_AddNotice(kObjText, "draw_textGUI", msg, s, o);
    });
}
