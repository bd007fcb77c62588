// The asset EntityManagement: the registry from the server's entity ids to
// the local instances that stand for them, and its sweep.
//
// global.entityIdToInstanceIdMap = ds_map_create();
// time_source_start(time_source_create(0, 1, 1, EntitySweep, [], -1));
//
// function EntityAdd(entityId, ins) {
//     var known = global.entityIdToInstanceIdMap[? entityId];
//     if (known != undefined) {
//         if (ins.id == known.id) return;
//         show_debug_message("Warning! Entity " + string(entityId) + " already exists as instance "
//             + object_get_name(known.object_index) + ":" + string(known));
//         instance_destroy(known);
//     }
//     global.entityIdToInstanceIdMap[? entityId] = ins;
// }
//
// function EntityRemove(entityId, ins) {
//     if (global.entityIdToInstanceIdMap[? entityId] == ins)
//         ds_map_delete(global.entityIdToInstanceIdMap, entityId);
// }
//
// function EntityFind(entityId) {
//     var ins = global.entityIdToInstanceIdMap[? entityId];
//     if (ins == undefined) return noone;
//     if (!instance_exists(ins)) {
//         instance_activate_object(ins);
//         if (instance_exists(ins)) instance_deactivate_object(ins);
//         else ins = noone;
//     }
//     if (!instance_exists(ins)) {
//         with (objEntity) if (self.entityId == entityId) { ins = id; break; }
//     }
//     return ins;
// }
//
// function EntitySweep() {
//     static _key = undefined;
//     if (_key != undefined) _key = ds_map_find_next(global.entityIdToInstanceIdMap, _key);
//     if (_key == undefined) {
//         _key = ds_map_find_first(global.entityIdToInstanceIdMap);
//         if (_key == undefined) return;
//     }
//     if (EntityFind(_key) == noone) ds_map_delete(global.entityIdToInstanceIdMap, _key);
// }
//
// Ids the server names are checked where they enter: one that is not a
// whole number within ±2^31 is never looked up or registered (EntityFind
// gives noone). EntityAdd treats a holder that has vanished (destroyed
// without its Clean Up) as no holder: nothing of it is read or destroyed.
// A deactivated holder is activated for its destruction, so that its
// Destroy and Clean Up run as an active one's would.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_warning{"Warning! Entity "};
constinit CompiledString s_exists{" already exists as instance "};
constinit CompiledString s_entityManagement_colon{":"};

constexpr double kEntityManagementDsTypeMap = 1;
constexpr double kTimeSourceGlobal = 0;
constexpr double kTimeSourceFrames = 1;

// Whether the instance is alive, active or deactivated: a deactivated one
// is found by activating it, and deactivated again at once.
bool Alive(const ScriptVar& ins, VXObjectBase* self, VXObjectBase* other)
{
    if (Compiled_InstanceExists(b_instance_exists, self, other, ins)) return true;
    Compiled_CallBuiltin(b_instance_activate_object, self, other, ins);
    if (!Compiled_InstanceExists(b_instance_exists, self, other, ins)) return false;
    Compiled_CallBuiltin(b_instance_deactivate_object, self, other, ins);
    return true;
}

// The registry's map number, or undefined when the global holds no number.
ScriptVar RegistryNumber()
{
    ScriptVar map = Compiled_GetGlobal(v_entityIdToInstanceIdMap);
    if (map.Kind() != VALUE_REAL && map.Kind() != VALUE_INT32) return ScriptVar();
    return map;
}

// The registry, or undefined when it is gone (a test or a restart freed it).
ScriptVar Registry(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar map = RegistryNumber();
    if (map.Kind() == VALUE_UNDEFINED) return map;
    if (!Compiled_CallBuiltin(b_ds_exists, self, other, map, ScriptVar(kEntityManagementDsTypeMap)).Bool()) return ScriptVar();
    return map;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_EntityFind)
{
    CompiledFrame frame(dvl_Script_EntityFind_entry, self, result, argc, args);
    const ScriptVar entityId(frame.Arg(0));
    if (!World_IsEntityId(entityId)) return frame.Return(ScriptVar(kNoone));
    // The registry's test and the lookup in one call.
    const ScriptVar map = RegistryNumber();
    if (map.Kind() == VALUE_UNDEFINED) return frame.Return(ScriptVar(kNoone));
    frame.Line(24);
    ScriptVar ins;
    if (!Compiled_MapFind(map, entityId, ins)) return frame.Return(ScriptVar(kNoone));
    frame.Line(25);
    if (ins.Kind() == VALUE_UNDEFINED) return frame.Return(ScriptVar(kNoone));
    frame.Line(26);
    // The second test (line 31) always answers as this one: an instance
    // found active stays so, a probed one is deactivated again or gone.
    // It is not asked twice.
    const bool active = Compiled_InstanceExists(b_instance_exists, self, other, ins);
    if (!active) {
        frame.Line(27);
        Compiled_CallBuiltin(b_instance_activate_object, self, other, ins);
        frame.Line(28);
        if (Compiled_InstanceExists(b_instance_exists, self, other, ins))
            Compiled_CallBuiltin(b_instance_deactivate_object, self, other, ins);
        else
            ins = ScriptVar(kNoone);
    }
    frame.Line(31);
    if (!active) {
        frame.Line(32);
        const ScriptVar entities(kObjEntity);
        VXObjectBase* caller = self;
        SWithIterator it;
        if (it.Begin(&self, &other, &entities.Value()) > 0) {
            do {
                if (Compiled_GetMember(self, v_entityId) == entityId) {
                    ins = Compiled_GetMember(self, v_id);
                    break;
                }
            } while (it.Next(&self));
        }
        it.End(&self, &other);
        self = caller;
    }
    frame.Line(34);
    return frame.Return(ins);
}

COMPILED_FUNCTION(dvl_Script_EntityAdd)
{
    CompiledFrame frame(dvl_Script_EntityAdd_entry, self, result, argc, args);
    const ScriptVar entityId(frame.Arg(0));
    const ScriptVar ins(frame.Arg(1));
    if (!World_IsEntityId(entityId)) return frame.Return();
    const ScriptVar map = Registry(self, other);
    if (map.Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(8);
    const ScriptVar known = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, entityId);
    frame.Line(9);
    if (known.Kind() != VALUE_UNDEFINED && Alive(known, self, other)) {
        frame.Line(10);
        if (Compiled_GetMember(ins, v_id) == Compiled_GetMember(known, v_id)) return frame.Return();
        frame.Line(11);
        Compiled_CallBuiltin(b_show_debug_message, self, other,
                             ScriptVar(s_warning) + Compiled_CallBuiltin(b_string, self, other, entityId) +
                                 ScriptVar(s_exists) +
                                 Compiled_CallBuiltin(b_object_get_name, self, other,
                                                      Compiled_GetMember(known, v_object_index)) +
                                 ScriptVar(s_entityManagement_colon) + Compiled_CallBuiltin(b_string, self, other, known));
        frame.Line(13);
        Compiled_CallBuiltin(b_instance_activate_object, self, other, known);
        Compiled_CallBuiltin(b_instance_destroy, self, other, known);
    }
    frame.Line(15);
    Compiled_CallBuiltin(b_ds_map_set, self, other, map, entityId, Compiled_GetMember(ins, v_id));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_EntityRemove)
{
    CompiledFrame frame(dvl_Script_EntityRemove_entry, self, result, argc, args);
    const ScriptVar entityId(frame.Arg(0));
    const ScriptVar ins(frame.Arg(1));
    if (!World_IsEntityId(entityId)) return frame.Return();
    const ScriptVar map = Registry(self, other);
    if (map.Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(19);
    if (Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, entityId) == Compiled_GetMember(ins, v_id)) {
        frame.Line(20);
        Compiled_CallBuiltin(b_ds_map_delete, self, other, map, entityId);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_EntitySweep)
{
    CompiledFrame frame(dvl_Script_EntitySweep_entry, self, result, argc, args);
    VXObjectBase* statics = frame.Statics();
    const ScriptVar map = Registry(self, other);
    if (statics == nullptr || map.Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(39);
    ScriptVar key = Compiled_GetMember(statics, v__key);
    if (key.Kind() != VALUE_UNDEFINED) key = Compiled_CallBuiltin(b_ds_map_find_next, self, other, map, key);
    frame.Line(40);
    if (key.Kind() == VALUE_UNDEFINED) {
        frame.Line(41);
        key = Compiled_CallBuiltin(b_ds_map_find_first, self, other, map);
    }
    Compiled_SetMember(statics, v__key, key);
    frame.Line(42);
    if (key.Kind() == VALUE_UNDEFINED) return frame.Return();
    frame.Line(44);
    if (Compiled_CallScript(dvl_Script_EntityFind, self, other, key) == ScriptVar(kNoone))
        Compiled_CallBuiltin(b_ds_map_delete, self, other, map, key);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_EntityManagement)
{
    CompiledFrame frame(dvl_GlobalScript_EntityManagement_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_StoreMember(self, v_entityIdToInstanceIdMap, Compiled_CallBuiltin(b_ds_map_create, self, other));
    frame.Line(2);
    const ScriptVar source = Compiled_CallBuiltin(
        b_time_source_create, self, other, ScriptVar(kTimeSourceGlobal), ScriptVar(1.0), ScriptVar(kTimeSourceFrames),
        Compiled_MethodValue(dvl_Script_EntitySweep), ScriptVar::NewArray(), ScriptVar(-1.0));
    Compiled_CallBuiltin(b_time_source_start, self, other, source);
    frame.Line(4);
    Compiled_BindFunction(self, v_EntityAdd, dvl_Script_EntityAdd);
    frame.Line(17);
    Compiled_BindFunction(self, v_EntityRemove, dvl_Script_EntityRemove);
    frame.Line(22);
    Compiled_BindFunction(self, v_EntityFind, dvl_Script_EntityFind);
    return frame.Return();
}
