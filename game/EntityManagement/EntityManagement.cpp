// The asset EntityManagement: the registry from the server's entity ids to
// the local instances that stand for them.
//
// global.entityIdToInstanceIdMap = ds_map_create();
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
// function EntityAdd(entityId, ins) {
//     var known = global.entityIdToInstanceIdMap[? entityId];
//     if (known == ins.id) return;
//     global.entityIdToInstanceIdMap[? entityId] = ins.id;
// }
//
// function EntityRemove(entityId, ins) {
//     if (global.entityIdToInstanceIdMap[? entityId] == ins.id)
//         ds_map_delete(global.entityIdToInstanceIdMap, entityId);
// }
//
// Ids the server names are checked where they enter: one that is not a
// whole number within ±2^31 is never looked up or registered (EntityFind
// gives noone). EntityRemove forgets an id only while it still names the
// instance being removed, so an instance that goes away after its id was
// given to another does not take the other's entry with it.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"

namespace {
CompiledBuiltin b_ds_map_create{"ds_map_create"};
CompiledBuiltin b_ds_map_find_value{"ds_map_find_value"};
CompiledBuiltin b_ds_map_set{"ds_map_set"};
CompiledBuiltin b_ds_map_delete{"ds_map_delete"};
CompiledBuiltin b_ds_exists{"ds_exists"};
CompiledBuiltin b_instance_exists{"instance_exists"};
CompiledBuiltin b_instance_activate_object{"instance_activate_object"};
CompiledBuiltin b_instance_deactivate_object{"instance_deactivate_object"};
CompiledVariable v_entityIdToInstanceIdMap{"entityIdToInstanceIdMap"};
CompiledVariable v_entityId{"entityId"};
CompiledVariable v_id{"id"};
CompiledVariable v_EntityFind{"EntityFind"};
CompiledVariable v_EntityAdd{"EntityAdd"};
CompiledVariable v_EntityRemove{"EntityRemove"};

constexpr double kDsTypeMap = 1;

// The registry, or undefined when it is gone (a test or a restart freed it).
ScriptVar Registry(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar map = Compiled_GetGlobal(v_entityIdToInstanceIdMap);
    if (map.Kind() != VALUE_REAL && map.Kind() != VALUE_INT32) return ScriptVar();
    if (!Compiled_CallBuiltin(b_ds_exists, self, other, map, ScriptVar(kDsTypeMap)).Bool()) return ScriptVar();
    return map;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_EntityFind)
{
    CompiledFrame frame(dvl_Script_EntityFind_entry, self, result, argc, args);
    const ScriptVar entityId(frame.Arg(0));
    if (!World_IsEntityId(entityId)) return frame.Return(ScriptVar(kNoone));
    const ScriptVar map = Registry(self, other);
    if (map.Kind() == VALUE_UNDEFINED) return frame.Return(ScriptVar(kNoone));
    frame.Line(2);
    ScriptVar ins = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, entityId);
    frame.Line(3);
    if (ins.Kind() == VALUE_UNDEFINED) return frame.Return(ScriptVar(kNoone));
    frame.Line(4);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool()) {
        frame.Line(5);
        Compiled_CallBuiltin(b_instance_activate_object, self, other, ins);
        frame.Line(6);
        if (Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool())
            Compiled_CallBuiltin(b_instance_deactivate_object, self, other, ins);
        else
            ins = ScriptVar(kNoone);
    }
    frame.Line(9);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool()) {
        frame.Line(10);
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
    frame.Line(12);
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
    frame.Line(16);
    const ScriptVar known = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, entityId);
    const ScriptVar insId = Compiled_GetMember(ins, v_id);
    frame.Line(17);
    if (known == insId) return frame.Return();
    frame.Line(18);
    Compiled_CallBuiltin(b_ds_map_set, self, other, map, entityId, insId);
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
    frame.Line(22);
    if (Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, entityId) == Compiled_GetMember(ins, v_id)) {
        frame.Line(23);
        Compiled_CallBuiltin(b_ds_map_delete, self, other, map, entityId);
    }
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_EntityManagement)
{
    CompiledFrame frame(dvl_GlobalScript_EntityManagement_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_StoreMember(self, v_entityIdToInstanceIdMap, Compiled_CallBuiltin(b_ds_map_create, self, other));
    frame.Line(3);
    Compiled_BindFunction(self, v_EntityFind, dvl_Script_EntityFind);
    frame.Line(15);
    Compiled_BindFunction(self, v_EntityAdd, dvl_Script_EntityAdd);
    frame.Line(21);
    Compiled_BindFunction(self, v_EntityRemove, dvl_Script_EntityRemove);
    return frame.Return();
}
