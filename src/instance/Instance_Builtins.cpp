// The game builtins of instances, events, rooms and the game: creating,
// destroying, finding and counting instances, raising events, and the
// room and game requests. The builtin table is filled by Function_Game_Init.
#include "instance/Instance_Builtins.h"

#include <cstdio>

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Rollback.h"
#include "instance/Instance_Queries.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Run_Room.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/VXObjectBase.h"

void RValue_SetInstanceRef(RValue& result, int64_t id)
{
    RValue_ReleaseRefs(&result);
    result.v64 = int64_t(uint64_t(id) | kInstanceRefBits);
    result.flags = 0;
    result.kind = VALUE_REF;
}

namespace {

int g_gameEndExitCode = 0;
void (*g_setExitCode)(int code) = nullptr;

void F_GameEnd(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc > 0) g_gameEndExitCode = VXGI32(args, 0);
    if (Game_EndCodeRunning() || Run_PendingRoom() == kRoomEndGame) return;
    Game_End();
    Game_SetExitCode(g_gameEndExitCode);
    MainConsole.Output("###game_end###%d\n", g_gameEndExitCode);
    (void)result;
}

void F_GameRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Game_RequestRestart(); }

void F_RoomGoto(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { Room_Goto(VXGI32(args, 0)); }
void F_RoomGotoNext(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_GotoNext(); }
void F_RoomGotoPrevious(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_GotoPrevious(); }
void F_RoomRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_Goto(Run_CurrentRoomIndex()); }

VXObjectBase* OptionalStruct(int argc, RValue* args)
{
    if (argc < 5) return nullptr;
    RValue* v = &args[4];
    if (v->Kind() == VALUE_OBJECT && v->obj && !Instance_Is(v->obj)) return v->obj;
    Error_Raise("argument 5 needs to be a struct");
    return nullptr;
}

void F_InstanceCreateDepth(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    VXObjectBase* variables = OptionalStruct(argc, args);
    CInstance* i =
        Instance_CreateAtDepth(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGI32(args, 2), variables);
    RValue_SetInstanceRef(result, i ? i->id : -1);
}

void F_InstanceCreateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    VXObjectBase* variables = OptionalStruct(argc, args);
    CInstance* i;
    if (args[2].Kind() == VALUE_STRING)
        i = Instance_CreateOnLayerName(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), variables);
    else
        i = Instance_CreateOnLayerId(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGI32(args, 2), variables);
    RValue_SetInstanceRef(result, i ? i->id : kTargetNoone);
}

void F_InstanceDestroy(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other) : -1;
    const bool runEvent = argc > 1 ? VXGB(args, 1) : true;
    auto destroyOne = [&](CInstance* i) {
        ManagedInstanceLock_CheckDestroy(i);
        if (Instance_DeferDestroy(i, runEvent)) return;
        if (runEvent) {
            Instance_Destroy(i);
            return;
        }
        // Without the Destroy event only Clean Up runs.
        if (i->Has(INSTANCE_END_EVENTS_STARTED)) return;
        i->instanceFlags |= INSTANCE_END_EVENTS_STARTED;
        Perform_Event_Safe(i, i, EVENT_CLEANUP, 0);
        i->instanceFlags |= INSTANCE_DESTROYED;
        ++Instance_DestroyedCount();
    };
    if (target == -1) {
        if (!Instance_Is(self)) {
            Error_Raise("not an instance");
            return;
        }
        destroyOne(static_cast<CInstance*>(self));
        return;
    }
    if (target >= kFirstInstanceId) {
        if (CInstance* i = CInstance_Find(target); i && !i->Has(kInstanceSkipMask)) destroyOne(i);
        return;
    }
    // All instances of the object (or of all objects), collected first so
    // that the events they run cannot disturb the walk.
    InstanceList found;
    Instance_TargetWalk(self, other, target, found);
    for (CInstance* i : found)
        if (!i->Has(kInstanceSkipMask)) destroyOne(i);
}

void F_InstanceExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // Undefined and arrays name no instance: 0, without a type error.
    if (args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_ARRAY) {
        Builtin_ResultReal(result, 0);
        return;
    }
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other);
    Builtin_ResultReal(result, target == kTargetNoone ? 0.0 : (Instance_Exists(target) ? 1.0 : 0.0));
}

void F_InstanceNumber(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultReal(result, Instance_Number(Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other)));
}

void F_InstanceFind(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultInstance(result, Instance_FindNth(Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other), VXGI32(args, 1)));
}

void F_InstanceNearest(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultInstance(result,
                      Instance_Nearest(VXGF(args, 0), VXGF(args, 1), Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other)));
}

void F_InstanceFurthest(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultInstance(
        result, Instance_Furthest(VXGF(args, 0), VXGF(args, 1), Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other)));
}

void F_InstanceChange(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    Instance_Change(self, VXGI32(args, 0), VXGB(args, 1));
}

void F_EventPerform(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const CInstance* i = Instance_Cast(self);
    PerformEvent(self, other, i ? i->objectIndex : -1, VXGI32(args, 0), VXGI32(args, 1));
}

void F_EventPerformObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    PerformEvent(self, other, VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2));
}

void F_EventUser(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const CInstance* i = Instance_Cast(self);
    PerformEvent(self, other, i ? i->objectIndex : -1, EVENT_OTHER, 10 + VXGI32(args, 0));
}

// The event running now, run for the parent of the object that owns it.
void F_EventInherited(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue*)
{
    const CurrentEvent current = Event_Current();
    const CObject* owner = Object_Data(current.object);
    if (!owner || !owner->parent) return;
    PerformEvent(self, other, owner->parent->index, current.type, current.subtype);
}

}  // namespace

int& Game_EndExitCode() { return g_gameEndExitCode; }

void Game_SetExitCodeHook(void (*setExitCode)(int code)) { g_setExitCode = setExitCode; }

void Game_SetExitCode(int code)
{
    if (g_setExitCode) g_setExitCode(code);
}

void Function_Game_Init()
{
    Function_Add("game_end", F_GameEnd, -1, 1);
    Function_Add("game_restart", F_GameRestart, 0, 1);
    Function_Add("room_goto", F_RoomGoto, 1, 1);
    Function_Add("room_goto_next", F_RoomGotoNext, 0, 1);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, 1);
    Function_Add("room_restart", F_RoomRestart, 0, 1);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, -1, 1);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, -1, 1);
    Function_Add("instance_destroy", F_InstanceDestroy, -1, 1);
    Function_Add("instance_exists", F_InstanceExists, 1, 1);
    Function_Add("instance_number", F_InstanceNumber, 1, 1);
    Function_Add("instance_find", F_InstanceFind, 2, 1);
    Function_Add("instance_nearest", F_InstanceNearest, 3, 1);
    Function_Add("instance_furthest", F_InstanceFurthest, 3, 1);
    Function_Add("instance_change", F_InstanceChange, 2, 1);
    Function_Add("event_perform", F_EventPerform, 2, 1);
    Function_Add("event_perform_object", F_EventPerformObject, 3, 1);
    Function_Add("event_user", F_EventUser, 1, 1);
    Function_Add("event_inherited", F_EventInherited, 0, 1);
    Function_Game_Collision_Init();
    Function_Game_Motion_Init();
    Function_Game_Planning_Init();
    Function_Game_Instances_Init();
    Function_Game_Rooms_Init();
    Function_Game_Geometry_Init();
}
