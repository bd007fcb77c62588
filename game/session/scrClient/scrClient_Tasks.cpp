// The asset scrClient, the world events of tasks, quests and rankings
// (cases of scrClientJson's loop over a Deltas message).
//
// case "updateDailyTasks": with (EntityFind(delta.entityId)) dailyTasks = delta.dailyTasks; break;
// case "updateTaskPoints": with (EntityFind(delta.entityId)) global.playerIns.taskPoints = delta.tPoints; break;
// case "updateTask": case "cancelTask":
//     with (EntityFind(delta.entityId)) { currentTask = delta.currentTask; taskKills = delta.taskKills; }
//     break;
// case "taskKill": with (EntityFind(delta.entityId)) taskKills = delta.task; break;
// case "updateQuests": with (EntityFind(delta.entityId)) quests = delta.quests; break;
//     (quests: the array of {id, opened} records, or a struct)
// case "ranking": with (EntityFind(delta.entityId)) with (objGUI) rankList = delta.rankList; break;
//
// A ranking row is [value, vocation, name], drawn in the order received: a
// row of another shape drops the ranking (one trace).
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

// One member copied to the entity's member `to`.
void Store(const char* name, const CompiledVariable& from, const char* member, DeltaKind kind,
           const CompiledVariable& to, const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, value;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(from, member, kind, value)) return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, to, value); });
}

void Task(const char* name, const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{name, delta, self, other};
    ScriptVar id, task, kills;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_currentTask, "currentTask", DeltaKind::Number, task) ||
        !e.Read(v_taskKills, "taskKills", DeltaKind::Number, kills))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) {
        Compiled_SetMember(s, v_currentTask, task);
        Compiled_SetMember(s, v_taskKills, kills);
    });
}
}  // namespace

void scrClient_DeltaUpdateDailyTasks(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Store("updateDailyTasks", v_dailyTasks, "dailyTasks", DeltaKind::Struct, v_dailyTasks, delta, self, other);
}

void scrClient_DeltaUpdateTaskPoints(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"updateTaskPoints", delta, self, other};
    ScriptVar id, points;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_tPoints, "tPoints", DeltaKind::Number, points))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) {
        if (Compiled_CallBuiltin(b_instance_exists, s, o, e.Player()).Bool())
            Compiled_SetMember(e.Player(), v_taskPoints, points);
    });
}

void scrClient_DeltaUpdateTask(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Task("updateTask", delta, self, other);
}

void scrClient_DeltaCancelTask(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Task("cancelTask", delta, self, other);
}

void scrClient_DeltaTaskKill(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    Store("taskKill", v_task, "task", DeltaKind::Number, v_taskKills, delta, self, other);
}

void scrClient_DeltaUpdateQuests(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    // The quest windows read an array of {id, opened}; a struct is kept too.
    const DeltaEvent e{"updateQuests", delta, self, other};
    ScriptVar id;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id)) return;
    ScriptVar quests = e.Get(v_quests);
    if (!Compiled_CallBuiltin(b_is_array, self, other, quests).Bool() &&
        !e.Read(v_quests, "quests", DeltaKind::Struct, quests))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_quests, quests); });
}

void scrClient_DeltaRanking(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"ranking", delta, self, other};
    ScriptVar id, rows;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) || !e.Read(v_rankList, "rankList", DeltaKind::Array, rows))
        return;
    for (int32_t i = 0; i < rows.Length(); ++i) {
        const ScriptVar row = rows[i];
        if (!Compiled_CallBuiltin(b_is_array, self, other, row).Bool() || row.Length() != 3 ||
            !World_IsNumber(row[0]) || !World_IsNumber(row[1]) || row[2].Kind() != VALUE_STRING)
            return e.Drop("rankList");
    }
    e.ToEntity(id, [&](VXObjectBase*, VXObjectBase*) {
        e.ToAll(kObjGUI, [&](VXObjectBase* s, VXObjectBase*) { Compiled_SetMember(s, v_rankList, rows); });
    });
}
