// The asset scrClient, the world events of player-versus-player state and
// death (cases of scrClientJson's loop over a Deltas message).
//
// case "pvpSet":
//     if (global.playerIns.entityId == delta.entityId) with (objGUI) optPvp = delta.enable;
//     with (EntityFind(delta.entityId)) pvp.enabled = delta.enable;
//     break;
// case "pvpUpdate":
//     with (EntityFind(delta.entityId)) {
//         if (variable_struct_exists(delta, "skull")) {
//             var kind = variable_struct_get_names(delta.skull)[0];
//             variable_struct_set(pvp.timer.skullExpire, kind, variable_struct_get(delta.skull, kind));
//         }
//         if (variable_struct_exists(delta, "pvp")) pvp.timer.pvp = delta.pvp;
//     }
//     break;
// case "fragsUpdate":
//     if (global.playerIns.entityId == delta.entityId) global.playerIns.pvp.timer.frags = delta.frags;
//     break;
// case "attackMode":
//     if (global.playerIns.entityId == delta.entityId) with (objGUI) optFactor = delta.factor;
//     with (EntityFind(delta.entityId)) factor = delta.factor;
//     break;
// case "playerDied":
//     var character = delta.character;
//     if (global.playerIns.entityId == character.entityId && global.playerIns.worldInd != character.worldInd)
//         room_goto(global.ROOM_LIST[character.worldInd]);
//     with (EntityFind(character.entityId)) { applyVariables(id, character); applyMoveForce(character.x, character.y); }
//     with (objGUI) if (instance_exists(attackTarget) && attackTarget.entityId == character.entityId) setTarget(noone);
//     with (objProjectile) if (instance_exists(target) && target.entityId == character.entityId) target = noone;
//     break;
//
// Decided here: a skull record without members, and a pvpSet, fragsUpdate,
// attackMode or playerDied that arrives when the local player's instance
// is gone, are dropped with a trace. An entity without a pvp record (or a
// timer, or a skullExpire in it) gets an empty one before it is written.
// Members are checked before anything is applied; a respawn tile outside
// its world's room (while that room runs) drops the event with a trace.
#include "foundation/Session.h"
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"
#include "session/scrClient/scrClient_World.h"

namespace {
constinit CompiledString s_skull{"skull"};
constinit CompiledString s_pvp{"pvp"};

bool PvpDeathIsStruct(const ScriptVar& v, VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

// The struct held in the member, made (empty) when it holds none.
ScriptVar StructIn(const ScriptVar& owner, const CompiledVariable& v, const char* name, VXObjectBase* self,
                   VXObjectBase* other)
{
    ScriptVar held = scrClient_Member(owner, v, name, self, other);
    if (PvpDeathIsStruct(held, self, other)) return held;
    held = Compiled_NewStruct();
    Compiled_SetMember(owner, v, held);
    return held;
}

// The entity's pvp.timer, made where missing.
ScriptVar PvpTimer(const ScriptVar& entity, VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar pvp = StructIn(entity, v_pvp, "pvp", self, other);
    return StructIn(pvp, v_timer, "timer", self, other);
}

// The local-player test of the events that need the local player.
bool LocalPlayerThere(const DeltaEvent& e)
{
    if (scrClient_LocalPlayer(e.self, e.other).Kind() != VALUE_UNDEFINED) return true;
    e.Drop("(the local player's instance is gone)");
    return false;
}
}  // namespace

void scrClient_DeltaPvpSet(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"pvpSet", delta, self, other};
    ScriptVar id, enable;
    if (!e.Id(id) || !e.Boolean(v_enable, "enable", enable) || !LocalPlayerThere(e)) return;
    if (e.IsLocal(id))
        e.ToAll(kObjGUI, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_optPvp, enable); });
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_SetMember(StructIn(Compiled_ObjectValue(s), v_pvp, "pvp", s, o), v_enabled, enable);
    });
}

void scrClient_DeltaPvpUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"pvpUpdate", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const bool hasSkull = Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, s_skull).Bool();
    const bool hasPvp = Compiled_CallBuiltin(b_variable_struct_exists, self, other, delta, s_pvp).Bool();
    ScriptVar skull, kind;
    if (hasSkull) {
        skull = e.Get(v_skull);
        if (!PvpDeathIsStruct(skull, self, other)) return e.Drop("skull");
        const ScriptVar names = Compiled_CallBuiltin(b_variable_struct_get_names, self, other, skull);
        if (names.Length() < 1) return e.Drop("skull (no skull kind)");
        kind = names[0];
    }
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar timer = PvpTimer(Compiled_ObjectValue(s), s, o);
        if (hasSkull)
            Compiled_CallBuiltin(b_variable_struct_set, s, o, StructIn(timer, v_skullExpire, "skullExpire", s, o), kind,
                                 Compiled_CallBuiltin(b_variable_struct_get, s, o, skull, kind));
        if (hasPvp) Compiled_SetMember(timer, v_pvp, e.Get(v_pvp));
    });
}

void scrClient_DeltaFragsUpdate(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"fragsUpdate", delta, self, other};
    ScriptVar id;
    if (!e.Id(id)) return;
    const ScriptVar frags = e.Get(v_frags);
    if (!Compiled_CallBuiltin(b_is_array, self, other, frags).Bool()) return e.Drop("frags");
    if (!LocalPlayerThere(e) || !e.IsLocal(id)) return;
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    Compiled_SetMember(PvpTimer(player, self, other), v_frags, frags);
}

void scrClient_DeltaAttackMode(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"attackMode", delta, self, other};
    ScriptVar id, factor;
    if (!e.Id(id) || !e.Number(v_factor, "factor", factor) || !LocalPlayerThere(e)) return;
    if (e.IsLocal(id))
        e.ToAll(kObjGUI, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_optFactor, factor); });
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_factor, factor); });
}

void scrClient_DeltaPlayerDied(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"playerDied", delta, self, other};
    const ScriptVar character = e.Get(v_character);
    if (!PvpDeathIsStruct(character, self, other)) return e.Drop("character");
    if (!World_IsEntityId(Compiled_GetMember(character, v_entityId))) return e.Drop("character.entityId");
    if (!scrClient_IsWorld(Compiled_GetMember(character, v_worldInd))) return e.Drop("character.worldInd");
    if (!World_IsNumber(Compiled_GetMember(character, v_x))) return e.Drop("character.x");
    if (!World_IsNumber(Compiled_GetMember(character, v_y))) return e.Drop("character.y");
    if (const char* outside = scrClient_OutsideEntityTile(character))
        return scrClient_Outside("Deltas event playerDied", outside, self, other);
    if (!LocalPlayerThere(e)) return;
    const ScriptVar id = Compiled_GetMember(character, v_entityId);
    const ScriptVar world = Compiled_GetMember(character, v_worldInd);
    const ScriptVar player = scrClient_LocalPlayer(self, other);
    if (Compiled_GetMember(player, v_entityId) == id && Compiled_GetMember(player, v_worldInd) != world)
    {
        const ScriptVar worlds = Compiled_GetGlobal(v_ROOM_LIST);
        const ScriptVar room = worlds[world.Int()];
        Compiled_CallBuiltin(b_room_goto, self, other, room);
    }
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        Compiled_CallScript(dvl_Script_applyVariables, s, o, Compiled_GetMember(s, v_id), character);
        const ScriptVar force = Compiled_GetMember(s, v_applyMoveForce);
        if (Compiled_CallBuiltin(b_is_method, s, o, force).Bool())
            Compiled_CallMethod(force, s, o, Compiled_GetMember(character, v_x), Compiled_GetMember(character, v_y));
    });
    e.ToAll(kObjGUI, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar target = Compiled_GetMember(s, v_attackTarget);
        if (!Compiled_CallBuiltin(b_instance_exists, s, o, target).Bool()) return;
        if (scrClient_Member(target, v_entityId, "entityId", s, o) != id) return;
        Compiled_CallMethod(Compiled_GetMember(s, v_setTarget), s, o, ScriptVar(kNoone));
    });
    e.ToAll(kObjProjectile, [&](VXObjectBase* s, VXObjectBase* o) {
        const ScriptVar target = Compiled_GetMember(s, v_target);
        if (PvpDeathIsStruct(target, s, o) || !Compiled_CallBuiltin(b_instance_exists, s, o, target).Bool()) return;
        if (scrClient_Member(target, v_entityId, "entityId", s, o) != id) return;
        Compiled_SetMember(s, v_target, ScriptVar(kNoone));
    });
}
