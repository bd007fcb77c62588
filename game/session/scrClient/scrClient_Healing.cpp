// The asset scrClient, the world events of hit points and mana regained
// (cases of scrClientJson's loop over a Deltas message).
//
// case "healEntity":
//     with (EntityFind(delta.entityId)) if (worldInd == global.playerIns.worldInd) {
//         hp += delta.heal;
//         instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 791});
//         var t = instance_create_layer(x, y, "Instances", objTextHealing);
//         if (delta.heal > 0) t.text = delta.heal;
//     }
//     break;
// case "manaEntity":
//     with (EntityFind(delta.entityId)) if (worldInd == global.playerIns.worldInd) {
//         mp += delta.mpIncr;
//         var t = instance_create_layer(x, y, "Instances", objTextHealMana);
//         if (delta.mpIncr > 0) t.text = delta.mpIncr;
//         instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 36});
//     }
//     break;
//
// entityId and the amount (a finite number) are required; a record without
// them is dropped with a trace.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kSprHeal = 791;
constexpr double kSprMana = 36;

ScriptVar HealingAt(VXObjectBase* s, VXObjectBase* o, double object, const ScriptVar& creation = ScriptVar())
{
    return scrClient_Feedback(object, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o, creation);
}
void Raise(VXObjectBase* s, const CompiledVariable& v, const char* name, const ScriptVar& by)
{
    const ScriptVar now = scrClient_Member(s, v, name, s);
    Compiled_SetMember(s, v, (World_IsNumber(now) ? now : ScriptVar(0.0)) + by);
}
void HealingNumber(VXObjectBase* s, VXObjectBase* o, double object, const ScriptVar& amount)
{
    const ScriptVar t = HealingAt(s, o, object);
    if (amount.Real() > 0 && Compiled_CallBuiltin(b_instance_exists, s, o, t).Bool())
        Compiled_SetMember(t, v_text, amount);
}
}  // namespace

void scrClient_DeltaHealEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"healEntity", delta, self, other};
    ScriptVar id, heal;
    if (!e.Id(id) || !e.Number(v_heal, "heal", heal)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        Raise(s, v_hp, "hp", heal);
        HealingAt(s, o, kObjEffect, scrClient_SpriteCreation(ScriptVar(kSprHeal)));
        HealingNumber(s, o, kObjTextHealing, heal);
    });
}

void scrClient_DeltaManaEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"manaEntity", delta, self, other};
    ScriptVar id, mana;
    if (!e.Id(id) || !e.Number(v_mpIncr, "mpIncr", mana)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        Raise(s, v_mp, "mp", mana);
        HealingNumber(s, o, kObjTextHealMana, mana);
        HealingAt(s, o, kObjEffect, scrClient_SpriteCreation(ScriptVar(kSprMana)));
    });
}
