// The asset scrClient, the world events that overwrite how an entity looks
// and stands: outfit colours, outfit, name, hit and mana points, status
// effects, the anti-logout lock and the ban (cases of scrClientJson's loop
// over a Deltas message).
//
// case "colour":
//     with (EntityFind(delta.entityId)) {
//         feet_sprite_color = delta.feet_sprite_color; legs_sprite_color = delta.legs_sprite_color;
//         body_sprite_color = delta.body_sprite_color; head_sprite_color = delta.head_sprite_color;
//     }
//     break;
// case "outfitSelect": with (EntityFind(delta.entityId)) outfit = delta.outfit; break;
// case "updateName":
//     with (EntityFind(delta.entityId)) { canChangeName = delta.canChangeName; global.playerIns.name = delta.name; }
//     break;
// case "canChangeName": with (EntityFind(delta.entityId)) canChangeName = delta.canChangeName; break;
// case "charRecover": with (EntityFind(delta.entityId)) { hp = delta.hp; mp = delta.mp; } break;
// case "statusEffects": with (EntityFind(delta.entityId)) statusEffects = delta.statusEffects; break;
// case "antilogoutUpdate": with (EntityFind(delta.entityId)) antilogout = delta.antilogoutTime; break;
// case "banEntity": with (EntityFind(delta.entityId)) ban = delta.ban; break;
//
// Every member is checked before anything is written: colours, hit and
// mana points and time stamps are finite numbers, canChangeName a boolean,
// the name a text, statusEffects an array, the ban a struct with a numeric
// timer, the outfit a name (or a number); anything else drops the event
// with one trace naming the member.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

// Copies the members, already checked, onto the entity.
void CopyOnto(const DeltaEvent& e, const ScriptVar& id, std::initializer_list<const CompiledVariable*> to,
              std::initializer_list<ScriptVar> values)
{
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        auto value = values.begin();
        for (const CompiledVariable* v : to) Compiled_SetMember(s, *v, *value++);
    });
}
}  // namespace

void scrClient_DeltaColour(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"colour", delta, self, other};
    ScriptVar id, feet, legs, body, head;
    if (!e.Id(id) || !e.Number(v_feet_sprite_color, "feet_sprite_color", feet) ||
        !e.Number(v_legs_sprite_color, "legs_sprite_color", legs) ||
        !e.Number(v_body_sprite_color, "body_sprite_color", body) ||
        !e.Number(v_head_sprite_color, "head_sprite_color", head))
        return;
    CopyOnto(e, id, {&v_feet_sprite_color, &v_legs_sprite_color, &v_body_sprite_color, &v_head_sprite_color},
             {feet, legs, body, head});
}

void scrClient_DeltaOutfitSelect(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"outfitSelect", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    // The outfit is a name (the prefix of its sprite names); a number is
    // taken as before.
    const ScriptVar outfit = e.Get(v_outfit);
    if (outfit.Kind() != VALUE_STRING && !World_IsNumber(outfit)) return e.Drop("outfit");
    CopyOnto(e, id, {&v_outfit}, {outfit});
}

void scrClient_DeltaUpdateName(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateName", delta, self, other};
    ScriptVar id, can;
    if (!e.Id(id) || !e.Boolean(v_canChangeName, "canChangeName", can)) return;
    const ScriptVar name = e.Get(v_name);
    if (name.Kind() != VALUE_STRING) return e.Drop("name");
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(s, v_canChangeName, can);
        // The name goes to the local player whichever entity the record names.
        const ScriptVar player = scrClient_LocalPlayer(s, o);
        if (player.Kind() != VALUE_UNDEFINED) Compiled_SetMember(player, v_name, name);
    });
}

void scrClient_DeltaCanChangeName(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"canChangeName", delta, self, other};
    ScriptVar id, can;
    if (!e.Id(id) || !e.Boolean(v_canChangeName, "canChangeName", can)) return;
    CopyOnto(e, id, {&v_canChangeName}, {can});
}

void scrClient_DeltaCharRecover(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"charRecover", delta, self, other};
    ScriptVar id, hp, mp;
    if (!e.Id(id) || !e.Number(v_hp, "hp", hp) || !e.Number(v_mp, "mp", mp)) return;
    CopyOnto(e, id, {&v_hp, &v_mp}, {hp, mp});
}

void scrClient_DeltaStatusEffects(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"statusEffects", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const ScriptVar effects = e.Get(v_statusEffects);
    if (!Compiled_CallBuiltin(b_is_array, self, other, effects).Bool()) return e.Drop("statusEffects");
    CopyOnto(e, id, {&v_statusEffects}, {effects});
}

void scrClient_DeltaAntilogoutUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"antilogoutUpdate", delta, self, other};
    ScriptVar id, time;
    if (!e.Id(id) || !e.Number(v_antilogoutTime, "antilogoutTime", time)) return;
    CopyOnto(e, id, {&v_antilogout}, {time});
}

void scrClient_DeltaBanEntity(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"banEntity", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const ScriptVar ban = e.Get(v_ban);
    if (!Compiled_CallBuiltin(b_is_struct, self, other, ban).Bool()) return e.Drop("ban");
    if (!World_IsNumber(Compiled_GetMember(ban, v_timer))) return e.Drop("ban.timer");
    CopyOnto(e, id, {&v_ban}, {ban});
}
