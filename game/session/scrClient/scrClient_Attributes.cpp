// The asset scrClient, the world events of attributes, stats and the
// account's state (cases of scrClientJson's loop over a Deltas message).
//
// case "updateAttributes":
//     with (EntityFind(delta.entityId)) {
//         currentAttributePoints = delta.currentAttributePoints; attributePoints = delta.attributePoints;
//         maxHp = delta.maxHp; maxMp = delta.maxMp; hp = delta.hp; mp = delta.mp;
//     }
//     break;
// case "updateStats":
//     with (EntityFind(delta.entityId)) { moveSpeed = delta.spd; currentAttributePoints = delta.currentAttributePoints; }
//     break;
// case "updateBonusExp": with (EntityFind(delta.entityId)) global.playerIns.experienceBonus = delta.expBonus; break;
// case "updateBless":
//     with (EntityFind(delta.entityId)) { global.playerIns.bless = delta.bless; global.playerIns.bank = delta.gold; }
//     break;
// case "updateVcoins": with (EntityFind(delta.entityId)) coins = delta.coins; break;
// case "updateAccess":
//     with (EntityFind(delta.entityId)) {
//         accessTeleport = delta.accessTeleport;
//         inv = delta.inv;
//         noticeRefresh(delta.msg);
//     }
//     break;
// case "coins": global.playerIns.coins = delta.coins; break;
// case "premium":
//     global.playerIns.premium.expires = int64(delta.premium);
//     show_message_async("[System Message]\nPremium time added");
//     break;
//
// The writes to the local player's instance happen only while it exists
// (premium without a local player changes and shows nothing). A local
// player whose premium is no struct is given one, so the time is kept.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_attributes_premium{"[System Message]\nPremium time added"};

const DeltaField kAttributes[] = {
    {v_currentAttributePoints, "currentAttributePoints", DeltaKind::Any},
    {v_attributePoints, "attributePoints", DeltaKind::Any},
    {v_maxHp, "maxHp", DeltaKind::Number},
    {v_maxMp, "maxMp", DeltaKind::Number},
    {v_hp, "hp", DeltaKind::Number},
    {v_mp, "mp", DeltaKind::Number},
};

bool PlayerExists(const DeltaEvent& e)
{
    return Compiled_CallBuiltin(b_instance_exists, e.self, e.other, e.Player()).Bool();
}
}  // namespace

void scrClient_DeltaUpdateAttributes(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateAttributes", delta, self, other};
    ScriptVar id, values[std::size(kAttributes)];
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.ReadAll(kAttributes, values)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { DeltaEvent::Copy(s, kAttributes, values); });
}

void scrClient_DeltaUpdateStats(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateStats", delta, self, other};
    ScriptVar id, spd, points;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_spd, "spd", DeltaKind::Number, spd) ||
        !e.Read(v_currentAttributePoints, "currentAttributePoints", DeltaKind::Any, points))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, v_moveSpeed, spd);
        Compiled_SetMember(s, v_currentAttributePoints, points);
    });
}

void scrClient_DeltaUpdateBonusExp(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateBonusExp", delta, self, other};
    ScriptVar id, bonus;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_expBonus, "expBonus", DeltaKind::Number, bonus))
        return;
    e.ToEntity(id, [&](VXObjectBase*, VXObjectBase*) {
        if (PlayerExists(e)) Compiled_SetMember(e.Player(), v_experienceBonus, bonus);
    });
}

void scrClient_DeltaUpdateBless(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateBless", delta, self, other};
    ScriptVar id, bless, gold;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_bless, "bless", DeltaKind::Array, bless) ||
        !e.Read(v_gold, "gold", DeltaKind::Struct, gold))
        return;
    e.ToEntity(id, [&](VXObjectBase*, VXObjectBase*) {
        if (!PlayerExists(e)) return;
        Compiled_SetMember(e.Player(), v_bless, bless);
        Compiled_SetMember(e.Player(), v_bank, gold);
    });
}

void scrClient_DeltaUpdateVcoins(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateVcoins", delta, self, other};
    ScriptVar id, coins;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_coins, "coins", DeltaKind::Number, coins))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_coins, coins); });
}

void scrClient_DeltaUpdateAccess(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateAccess", delta, self, other};
    ScriptVar id, access, inv, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_accessTeleport, "accessTeleport", DeltaKind::Array, access) ||
        !e.Read(v_inv, "inv", DeltaKind::Array, inv) || !e.Read(v_msg, "msg", DeltaKind::String, msg))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_accessTeleport, access);
        Compiled_SetMember(s, v_inv, inv);
        scrClient_RefreshNotice(msg, s, o);
    });
}

void scrClient_DeltaCoins(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"coins", delta, self, other};
    ScriptVar coins;
    if (!e.Read(v_coins, "coins", DeltaKind::Number, coins)) return;
    if (PlayerExists(e)) Compiled_SetMember(e.Player(), v_coins, coins);
}

void scrClient_DeltaPremium(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"premium", delta, self, other};
    ScriptVar premium;
    if (!e.Read(v_premium, "premium", DeltaKind::Number, premium)) return;
    if (!PlayerExists(e)) return;
    const ScriptVar player = e.Player();
    ScriptVar record = scrClient_Member(player, v_premium, "premium", self, other);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, record).Bool()) {
        record = Compiled_NewStruct();
        Compiled_SetMember(player, v_premium, record);
    }
    Compiled_SetMember(record, v_expires, Compiled_CallBuiltin(b_int64, self, other, premium));
    scrClient_MessageBox(ScriptVar(s_attributes_premium), self, other);
}
