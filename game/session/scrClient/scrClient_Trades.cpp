// The asset scrClient, the world events of trade offers and the store
// (cases of scrClientJson's loop over a Deltas message).
//
// case "addOffert": with (EntityFind(delta.entityId)) { tradeShop = delta.offerts; inv = delta.inv; } break;
// case "offertSuccess": with (EntityFind(delta.entityId)) { inv = delta.invChar; bank.coins = delta.coinsChar; } break;
// case "updateSelling": case "updateSelling2":
//     with (EntityFind(delta.entityId)) { tradeShop = delta.offertsSeller; bank.coins = delta.coinsSeller; }
//     break;
// case "storeProduct":
//     with (EntityFind(delta.entityId)) { inv = delta.inv; show_message_async("[System Message]\n" + delta.msg); }
//     break;
// case "outfitBought":
//     with (EntityFind(delta.entityId)) { outfits = delta.outfits; show_message_async("[System Message]\n" + delta.msg); }
//     break;
// case "errorOutfit": with (EntityFind(delta.entityId)) show_message_async("[System Message]\n" + delta.msg); break;
// case "errorShop":
//     with (EntityFind(delta.entityId))
//         show_message_async("[System Message]\nYou do not have enought coins to afford this service.");
//     break;
//
// The records and arrays are kept as sent. The `coins` these events write
// is a member of the bank record apart from its balance; an entity whose
// bank is no struct is given one first.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_system{"[System Message]\n"};
constinit CompiledString s_noCoins{"[System Message]\nYou do not have enought coins to afford this service."};

void SetBankCoins(VXObjectBase* s, VXObjectBase* o, const ScriptVar& coins)
{
    ScriptVar bank = scrClient_Member(s, v_bank, "bank", o);
    if (!Compiled_CallBuiltin(b_is_struct, s, o, bank).Bool()) {
        bank = Compiled_NewStruct();
        Compiled_SetMember(s, v_bank, bank);
    }
    Compiled_SetMember(bank, v_coins, coins);
}

void Selling(const char* name, const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, offers, coins;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_offertsSeller, "offertsSeller", DeltaKind::Array, offers) ||
        !e.Read(v_coinsSeller, "coinsSeller", DeltaKind::Number, coins))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_tradeShop, offers);
        SetBankCoins(s, o, coins);
    });
}

// A purchase's new holdings (v from `member`) and the server's text.
void Purchase(const char* name, const CompiledVariable& v, const char* member, const ScriptVar& delta,
              VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, holdings, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v, member, DeltaKind::Array, holdings) ||
        !e.Read(v_msg, "msg", DeltaKind::String, msg))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v, holdings);
        scrClient_MessageBox(ScriptVar(s_system) + msg, s, o);
    });
}
}  // namespace

void scrClient_DeltaAddOffert(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"addOffert", delta, self, other};
    ScriptVar id, offers, inv;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_offerts, "offerts", DeltaKind::Array, offers) || !e.Read(v_inv, "inv", DeltaKind::Array, inv))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, v_tradeShop, offers);
        Compiled_SetMember(s, v_inv, inv);
    });
}

void scrClient_DeltaOffertSuccess(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"offertSuccess", delta, self, other};
    ScriptVar id, inv, coins;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_invChar, "invChar", DeltaKind::Array, inv) ||
        !e.Read(v_coinsChar, "coinsChar", DeltaKind::Number, coins))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_inv, inv);
        SetBankCoins(s, o, coins);
    });
}

void scrClient_DeltaUpdateSelling(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Selling("updateSelling", delta, self, other);
}

void scrClient_DeltaUpdateSelling2(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Selling("updateSelling2", delta, self, other);
}

void scrClient_DeltaStoreProduct(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Purchase("storeProduct", v_inv, "inv", delta, self, other);
}

void scrClient_DeltaOutfitBought(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Purchase("outfitBought", v_outfits, "outfits", delta, self, other);
}

void scrClient_DeltaErrorOutfit(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"errorOutfit", delta, self, other};
    ScriptVar id, msg;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_msg, "msg", DeltaKind::String, msg)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) { scrClient_MessageBox(ScriptVar(s_system) + msg, s, o); });
}

void scrClient_DeltaErrorShop(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"errorShop", delta, self, other};
    ScriptVar id;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) { scrClient_MessageBox(ScriptVar(s_noCoins), s, o); });
}
