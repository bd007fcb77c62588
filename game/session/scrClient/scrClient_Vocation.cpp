// The asset scrClient, the world events of vocations and promotions (cases
// of scrClientJson's loop over a Deltas message).
//
// case "vocationSelected": case "updateVocationStarter":
//     with (EntityFind(delta.entityId)) vocation = delta.vocation;
//     break;
// case "updateVocation":
//     with (EntityFind(delta.entityId)) {
//         global.playerIns.vocation = delta.vocation;
//         switch (delta.vocation) {
//         case 2: noticeRefresh("You are now a knight."); break;
//         case 4: noticeRefresh("You are now a mage."); break;
//         case 8: noticeRefresh("You are now a paladin."); break;
//         case 16: noticeRefresh("You are now a druid."); break;
//         }
//     }
//     break;
// case "promotionUpdate":
//     if (delta.entityId != global.playerIns.entityId) break;
//     global.playerIns.promotions = delta.promotion;
//     global.playerIns.attackSpeed = delta.attackSpeed;
//     with (objText) addText(draw_textBroadcast, "\nYou have been promoted!", global.room_speed * 5, undefined, undefined);
//     break;
//
// updateVocation changes nothing while there is no local player.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constinit CompiledString s_vocation_knight{"You are now a knight."};
constinit CompiledString s_vocation_mage{"You are now a mage."};
constinit CompiledString s_vocation_paladin{"You are now a paladin."};
constinit CompiledString s_druid{"You are now a druid."};
constinit CompiledString s_promoted{"\nYou have been promoted!"};

void Vocation(const char* name, const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, vocation;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_vocation, "vocation", DeltaKind::Number, vocation))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_vocation, vocation); });
}
}  // namespace

void scrClient_DeltaVocationSelected(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Vocation("vocationSelected", delta, self, other);
}

void scrClient_DeltaUpdateVocationStarter(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Vocation("updateVocationStarter", delta, self, other);
}

void scrClient_DeltaUpdateVocation(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateVocation", delta, self, other};
    ScriptVar id, vocation;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_vocation, "vocation", DeltaKind::Number, vocation))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar player = e.Player();
        if (!Compiled_CallBuiltin(b_instance_exists, s, o, player).Bool()) return;
        Compiled_SetMember(player, v_vocation, vocation);
        const struct {
            double vocation;
            const CompiledString& notice;
        } notices[] = {{2, s_vocation_knight}, {4, s_vocation_mage}, {8, s_vocation_paladin}, {16, s_druid}};
        for (const auto& n : notices)
            if (vocation == ScriptVar(n.vocation)) return scrClient_RefreshNotice(ScriptVar(n.notice), s, o);
    });
}

void scrClient_DeltaPromotionUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"promotionUpdate", delta, self, other};
    ScriptVar id, promotion, speed;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_promotion, "promotion", DeltaKind::Struct, promotion) ||
        !e.Read(v_attackSpeed, "attackSpeed", DeltaKind::Number, speed))
        return;
    if (!e.IsLocal(id)) return;
    const ScriptVar player = e.Player();
    Compiled_SetMember(player, v_promotions, promotion);
    Compiled_SetMember(player, v_attackSpeed, speed);
    scrClient_AddNotice(kObjText, "draw_textBroadcast", ScriptVar(s_promoted), self, other);
}
