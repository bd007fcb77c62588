// The asset scrClient, the world events of damage dealt to an entity
// (cases of scrClientJson's loop over a Deltas message).
//
// case "damageEntity":
//     with (EntityFind(delta.entityId)) if (worldInd == global.playerIns.worldInd) {
//         var dmg = delta.damage;
//         var critical = variable_struct_exists(delta, "critical") && delta.critical == true;
//         if (delta.buff && mp > 0) {
//             mp -= dmg;
//             if (dmg > 0 && mp < 0) {
//                 hp += mp;          // the part the mana did not take
//                 mp = 0;
//                 with (instance_create_layer(x, y, "Instances", objTextDamage)) text = dmg;
//                 instance_create_layer(x, y, "Instances", objBloodFloor);
//                 instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 960});
//             } else if (dmg > 0) {
//                 with (instance_create_layer(x, y, "Instances", objTextDamageMp)) text = dmg;
//                 instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 546});
//             } else instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 765});
//         } else {
//             hp -= dmg;
//             if (dmg > 0) {
//                 if (critical) {
//                     with (instance_create_layer(x, y, "Instances", objTextDamage)) { text = dmg; textColor = 10158221; }
//                     instance_create_layer(x, y, "Instances", objTextDamageCritical);
//                 } else if (variable_struct_exists(delta, "subType")) {
//                     var t = instance_create_layer(x, y, "Instances", objTextDamageElemental);
//                     t.text = dmg;
//                     switch (delta.subType) { case 0: t.textColor = 4235519; break; ... case 5: t.textColor = 16776960; }
//                 } else with (instance_create_layer(x, y, "Instances", objTextDamage)) { text = dmg; textColor = 255; }
//                 instance_create_layer(x, y, "Instances", objBloodFloor);
//                 instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 960});
//             } else instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 765});
//         }
//     }
//     break;
// case "fireDirect":
//     with (EntityFind(delta.entityId)) if (worldInd == global.playerIns.worldInd) {
//         hp -= delta.damage;
//         with (instance_create_layer(x, y, "Instances", objTextDamage)) text = delta.damage;
//         instance_create_layer(x, y, "Instances", objEffect, {sprite_index: 980});
//     }
//     break;
//
// Decided here: a hit that exhausts the mana takes from hp only the part
// the mana did not absorb. entityId, damage (a finite number) and, for
// damageEntity, buff (a boolean) are required; a record without them is
// dropped with a trace. critical and subType are optional and of any kind:
// a subType equal to none of 0 to 5 keeps the default colour, a critical
// not equal to true is no critical hit.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_subType{"subType"};
constinit CompiledString s_critical{"critical"};

constexpr double kSprHit = 960;
constexpr double kSprNoDamage = 765;
constexpr double kSprAbsorbed = 546;
constexpr double kSprFire = 980;
constexpr double kColourCritical = 10158221;
constexpr double kColourHit = 255;
// Damage kinds 0 to 5.
constexpr double kKindColours[] = {4235519, 65280, 8421504, 16711935, 65535, 16776960};

// Feedback at the entity's position.
ScriptVar At(VXObjectBase* s, VXObjectBase* o, double object, const ScriptVar& creation = ScriptVar())
{
    return scrClient_Feedback(object, Compiled_GetMember(s, v_x), Compiled_GetMember(s, v_y), s, o, creation);
}
void Effect(VXObjectBase* s, VXObjectBase* o, double sprite)
{
    At(s, o, kObjEffect, scrClient_SpriteCreation(ScriptVar(sprite)));
}
// A floating number; its colour set when one is given.
void Number(VXObjectBase* s, VXObjectBase* o, double object, const ScriptVar& value, double colour = -1)
{
    const ScriptVar t = At(s, o, object);
    if (!Compiled_CallBuiltin(b_instance_exists, s, o, t).Bool()) return;
    Compiled_SetMember(t, v_text, value);
    if (colour >= 0) Compiled_SetMember(t, v_textColor, ScriptVar(colour));
}
ScriptVar Sub(VXObjectBase* s, const CompiledVariable& v, const char* name, const ScriptVar& by)
{
    const ScriptVar now = scrClient_Member(s, v, name, s);
    return (World_IsNumber(now) ? now : ScriptVar(0.0)) - by;
}
}  // namespace

void scrClient_DeltaDamageEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"damageEntity", delta, self, other};
    ScriptVar id, damage, buff;
    if (!e.Id(id) || !e.Number(v_damage, "damage", damage) || !e.Boolean(v_buff, "buff", buff)) return;
    const bool hasSubType = Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, s_subType).Bool();
    const bool hasCritical = Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, s_critical).Bool();
    const ScriptVar subType = hasSubType ? e.Get(v_subType) : ScriptVar();
    const ScriptVar critical = hasCritical ? e.Get(v_critical) : ScriptVar();
    // A subType or critical of another kind still lands the hit: a subType
    // that is no kind number shows the number in the default colour, a
    // critical that is not true is no critical hit.
    const bool isCritical = hasCritical && critical == ScriptVar(true);
    const bool hit = damage.Real() > 0;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        const ScriptVar mp = scrClient_Member(s, v_mp, "mp", o);
        if (buff.Bool() && World_IsNumber(mp) && mp.Real() > 0) {
            const ScriptVar left = mp - damage;
            Compiled_SetMember(s, v_mp, left);
            if (hit && left.Real() < 0) {
                Compiled_SetMember(s, v_hp, Sub(s, v_hp, "hp", ScriptVar(0.0) - left));
                Compiled_SetMember(s, v_mp, ScriptVar(0.0));
                Number(s, o, kObjTextDamage, damage);
                At(s, o, kObjBloodFloor);
                Effect(s, o, kSprHit);
            } else if (hit) {
                Number(s, o, kObjTextDamageMp, damage);
                Effect(s, o, kSprAbsorbed);
            } else {
                Effect(s, o, kSprNoDamage);
            }
            return;
        }
        Compiled_SetMember(s, v_hp, Sub(s, v_hp, "hp", damage));
        if (!hit) return Effect(s, o, kSprNoDamage);
        if (isCritical) {
            Number(s, o, kObjTextDamage, damage, kColourCritical);
            At(s, o, kObjTextDamageCritical);
        } else if (hasSubType) {
            double colour = -1;
            for (int k = 0; k < 6 && colour < 0; ++k)
                if (subType == ScriptVar(double(k))) colour = kKindColours[k];
            Number(s, o, kObjTextDamageElemental, damage, colour);
        } else {
            Number(s, o, kObjTextDamage, damage, kColourHit);
        }
        At(s, o, kObjBloodFloor);
        Effect(s, o, kSprHit);
    });
}

void scrClient_DeltaFireDirect(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"fireDirect", delta, self, other};
    ScriptVar id, damage;
    if (!e.Id(id) || !e.Number(v_damage, "damage", damage)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (!scrClient_InPlayerWorld(Compiled_GetMember(s, v_worldInd), s, o)) return;
        Compiled_SetMember(s, v_hp, Sub(s, v_hp, "hp", damage));
        Number(s, o, kObjTextDamage, damage);
        Effect(s, o, kSprFire);
    });
}
