// The game builtins of instances, events, rooms and the game: creating,
// destroying, finding and counting instances, raising events, and the
// room and game requests. The builtin table is filled by Function_Game_Init.
#include "instance/Instance_Builtins.h"

#include <cassert>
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

// Turns script calls on instances, events, rooms and the game into run commands and queries, and
// registers them by name. A builtin body reads its arguments from args, resolves an instance
// target against self and other where it needs one, hands the work on and writes any answer to
// result. Function_Game_Init gathers the bodies by name, some from here and others from the family
// functions, then adds them in the fixed order of kGameBuiltins. The exit code is kept in
// g_gameEndExitCode and reaches the host through a hook, which has to be installed before a code
// is set for the host to receive it.
void RValue_SetInstanceRef(RValue& result, int64_t id)
{
    // The old value is released while its kind still tells what it held; overwriting v64 and kind
    // first would lose that reference.
    RValue_ReleaseRefs(&result);
    // The id is joined with the reference bits on unsigned values. An id of -1 already has all 64
    // bits set, so v64 stays -1.
    result.v64 = int64_t(uint64_t(id) | kInstanceRefBits);
    result.flags = 0;
    result.kind = VALUE_REF;
}

namespace {

// Game_EndExitCode hands this out by reference, so code elsewhere can write it without F_GameEnd;
// the hook is not told of such a write.
int g_gameEndExitCode = 0;
// Null until a setter is installed. Until then Game_SetExitCode does nothing, and a code set
// earlier is not passed on when the hook arrives.
void (*g_setExitCode)(int code) = nullptr;

// Every call that passes an exit code stores it, even once the game is
// ending: the last one given is the process's.
void F_GameEnd(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc > 0) {
        g_gameEndExitCode = VXGI32(args, 0);
        Game_SetExitCode(g_gameEndExitCode);
    }
    // A call from inside the game-end code, or one made after the end is already requested, stops
    // here with its code stored, so the end code is not started a second time.
    if (Game_EndCodeRunning() || Run_PendingRoom() == kRoomEndGame) return;
    Game_End();
    // Sent again after Game_End because the game-end code may have called game_end itself. With
    // game_end(1) whose end code calls game_end(5), the inner call stores 5 and returns early, so
    // this line and the console line both use 5. It also sends the kept code when the call had no
    // argument.
    Game_SetExitCode(g_gameEndExitCode);
    MainConsole.Output("###game_end###%d\n", g_gameEndExitCode);
    (void)result;
}

void F_GameRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Game_RequestRestart(); }

// The room builtins only leave a request in the pending room and return, so the rest of the
// calling event still runs in the old room.
void F_RoomGoto(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) { Room_Goto(VXGI32(args, 0)); }
void F_RoomGotoNext(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_GotoNext(); }
void F_RoomGotoPrevious(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_GotoPrevious(); }
// A restart is a goto to the room that is already current, so it passes through Room_Goto's checks
// and is refused once the game is ending.
void F_RoomRestart(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Room_Goto(Run_CurrentRoomIndex()); }

// Gives the struct of variables from the fifth argument, or null when the call has four or fewer.
// An instance is held as VALUE_OBJECT too, so the kind alone is not enough and Instance_Is turns
// it away.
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
    // Read before the creation, so that a wrong fifth argument is reported before any instance
    // exists.
    VXObjectBase* variables = OptionalStruct(argc, args);
    CInstance* i =
        Instance_CreateAtDepth(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGI32(args, 2), variables);
    RValue_SetInstanceRef(result, i ? i->id : -1);
}

void F_InstanceCreateLayer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    VXObjectBase* variables = OptionalStruct(argc, args);
    CInstance* i;
    // The layer may be given by name or by id, and the argument's kind picks the lookup. An
    // unknown name raises an error, while an unknown id only writes a line to the console.
    if (args[2].Kind() == VALUE_STRING)
        i = Instance_CreateOnLayerName(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGS(args, 2), variables);
    else
        i = Instance_CreateOnLayerId(VXGI32(args, 3), VXGF(args, 0), VXGF(args, 1), VXGI32(args, 2), variables);
    RValue_SetInstanceRef(result, i ? i->id : kTargetNoone);
}

void F_InstanceDestroy(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    // The default of -1 means the caller, so a bare instance_destroy() acts on self, with its
    // Destroy event because runEvent defaults to true.
    const int32_t target = argc > 0 ? Builtin_TargetArg(args, 0) : -1;
    const bool runEvent = argc > 1 ? VXGB(args, 1) : true;
    // A managed instance is refused while the rollback layer forbids it
    // (the error returns when the game goes on); then destroyed and
    // deactivated instances are passed over, the caller itself included.
    auto destroyOne = [&](CInstance* i) {
        ManagedInstanceLock_CheckDestroy(i);
        if (i->Has(INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) return;
        // While a rollback game runs, a managed instance is only marked here: no event runs now
        // and the destroyed count does not move.
        if (Instance_DeferDestroy(i, runEvent)) return;
        if (runEvent) {
            Instance_Destroy(i);
            return;
        }
        // Without the Destroy event only Clean Up runs.
        if (i->Has(INSTANCE_END_EVENTS_STARTED)) return;
        // Raised before the event, so an instance_destroy from inside Clean Up meets the test
        // above and returns instead of running the event again.
        i->instanceFlags |= INSTANCE_END_EVENTS_STARTED;
        Perform_Event_Safe(i, i, EVENT_CLEANUP, 0);
        i->instanceFlags |= INSTANCE_DESTROYED;
        ++Instance_DestroyedCount();
    };
    // Self or other alone: a record that is no instance (the global object
    // running global code, a struct) is reported; none is nothing to walk.
    if (target == -1 || target == -2) {
        VXObjectBase* record = target == -1 ? self : other;
        if (!record) return;
        if (!Instance_Is(record)) {
            Error_Raise("not an instance");
            return;
        }
        destroyOne(static_cast<CInstance*>(record));
        return;
    }
    // Numbers from kFirstInstanceId up name a single instance. One that cannot be found is passed
    // over without an error.
    if (target >= kFirstInstanceId) {
        if (CInstance* i = CInstance_Find(target)) destroyOne(i);
        return;
    }
    // All instances of the object (or of all objects), collected first so
    // that the events they run cannot disturb the walk.
    InstanceList found;
    Instance_TargetWalk(self, other, target, found);
    // An event run for one instance may destroy another further down the list; destroyOne then
    // sees its flags and passes over it. This relies on destroyed instances being marked here and
    // freed later, so the collected pointers still hold.
    for (CInstance* i : found) destroyOne(i);
}

void F_InstanceExists(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // Undefined and arrays name no instance: 0, without a type error.
    if (args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_ARRAY) {
        Builtin_ResultReal(result, 0);
        return;
    }
    // Instance_Exists knows nothing of self and other, so the target is resolved against them
    // first.
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other);
    Builtin_ResultReal(result, target == kTargetNoone ? 0.0 : (Instance_Exists(target) ? 1.0 : 0.0));
}

void F_InstanceNumber(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultReal(result, Instance_Number(Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other)));
}

void F_InstanceFind(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // The index counts from 0; a negative one, or one past the last match, finds nothing and
    // passes null on.
    Builtin_ResultInstance(result, Instance_FindInWalk(Builtin_ResolveTarget(Builtin_TargetArg(args, 0), self, other), VXGI32(args, 1)));
}

void F_InstanceNearest(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // The search covers all instances or those of an object. A target that resolves to an instance
    // id gives null, even if that instance exists.
    Builtin_ResultInstance(result,
                      Instance_Nearest(VXGF(args, 0), VXGF(args, 1), Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other)));
}

void F_InstanceFurthest(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultInstance(
        result, Instance_Furthest(VXGF(args, 0), VXGF(args, 1), Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other)));
}

// A managed caller is refused while the rollback layer forbids changes
// (the error returns when the game goes on), before the change is looked at.
void F_InstanceChange(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // A self that is no instance skips the lock test and is left to Instance_Change, which raises
    // the error.
    if (const CInstance* i = Instance_Cast(self)) ManagedInstanceLock_CheckChange(i);
    Instance_Change(self, VXGI32(args, 0), VXGB(args, 1));
}

void F_EventPerform(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Perform_Event_Safe(self, other, VXGI32(args, 0), VXGI32(args, 1));
}

void F_EventPerformObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    PerformEvent(self, other, VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2));
}

void F_EventUser(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // User events are numbered from 10 within the Other type: event_user(0) raises number 10 and
    // event_user(15) raises number 25.
    Perform_Event_Safe(self, other, EVENT_OTHER, 10 + VXGI32(args, 0));
}

void F_EventInherited(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue*)
{
    PerformEvent_Inherited(self, other);
}

}  // namespace

int& Game_EndExitCode() { return g_gameEndExitCode; }

void Game_SetExitCodeHook(void (*setExitCode)(int code)) { g_setExitCode = setExitCode; }

void Game_SetExitCode(int code)
{
    if (g_setExitCode) g_setExitCode(code);
}

namespace {

// The family in its registration order, which fixes the builtins' table
// indices, with the argument counts it declares (-1: any number).
struct GameBuiltinEntry {
    // Also the key the body is looked up by, so it must match the spelling in the bodies map
    // exactly.
    const char* name;
    int arguments;
};
// Inserting, removing or moving a row shifts the index of the builtins after it. A new row also
// needs a body under the same name, put in the map by Function_Game_Init or a family function.
constexpr GameBuiltinEntry kGameBuiltins[] = {
    {"move_random", 2},
    {"place_free", 2},
    {"place_empty", 2},
    {"place_meeting", 3},
    {"place_snapped", 2},
    {"move_snap", 2},
    {"move_towards_point", 3},
    {"move_contact_solid", 2},
    {"move_contact_all", 2},
    {"move_outside_solid", 2},
    {"move_outside_all", 2},
    {"move_and_collide", 5},
    {"move_bounce_solid", 1},
    {"move_bounce_all", 1},
    {"move_wrap", 3},
    {"motion_set", 2},
    {"motion_add", 2},
    {"distance_to_point", 2},
    {"distance_to_object", 1},
    {"path_start", 4},
    {"path_end", 0},
    {"mp_linear_step", 4},
    {"mp_linear_path", 5},
    {"mp_linear_step_object", 4},
    {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4},
    {"mp_potential_step", 4},
    {"mp_potential_path", 6},
    {"mp_potential_step_object", 4},
    {"mp_potential_path_object", 6},
    {"mp_grid_create", 6},
    {"mp_grid_destroy", 1},
    {"mp_grid_clear_all", 1},
    {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5},
    {"mp_grid_add_cell", 3},
    {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5},
    {"mp_grid_add_instances", 3},
    {"mp_grid_path", 7},
    {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 2},
    {"collision_point", 5},
    {"collision_point_list", 7},
    {"collision_rectangle", 7},
    {"collision_rectangle_list", 9},
    {"collision_circle", 6},
    {"collision_circle_list", 8},
    {"collision_ellipse", 7},
    {"collision_ellipse_list", 9},
    {"collision_line", 7},
    {"collision_line_list", 9},
    {"instance_find", 2},
    {"instance_exists", 1},
    {"instance_number", 1},
    {"instance_position", 3},
    {"instance_position_list", 4},
    {"instance_nearest", 3},
    {"instance_furthest", 3},
    {"instance_place", 3},
    {"instance_place_list", 5},
    {"instance_create_depth", 4},
    {"instance_create_layer", 4},
    {"instance_copy", 1},
    {"instance_change", 2},
    {"instance_destroy", -1},
    {"position_empty", 2},
    {"position_meeting", 3},
    {"position_destroy", 2},
    {"position_change", 4},
    {"instance_id_get", 1},
    {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6},
    {"instance_activate_all", 0},
    {"instance_activate_object", 1},
    {"instance_activate_region", 5},
    {"room_goto", 1},
    {"room_goto_previous", 0},
    {"room_goto_next", 0},
    {"room_previous", 1},
    {"room_next", 1},
    {"room_restart", 0},
    {"game_end", -1},
    {"game_restart", 0},
    {"game_load", 1},
    {"game_save", 1},
    {"game_save_buffer", 1},
    {"game_load_buffer", 1},
    {"game_change", 2},
    {"transition_define", 2},
    {"transition_exists", 1},
    {"sleep", 1},
    {"scheduler_resolution_set", 1},
    {"scheduler_resolution_get", 0},
    {"point_in_rectangle", 6},
    {"point_in_triangle", 8},
    {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8},
    {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7},
};

}  // namespace

void Function_Game_Init()
{
    // The bodies are gathered by name first, so the order of these assignments has no effect on
    // the table indices.
    GameBuiltinBodies bodies;
    bodies["game_end"] = F_GameEnd;
    bodies["game_restart"] = F_GameRestart;
    bodies["room_goto"] = F_RoomGoto;
    bodies["room_goto_next"] = F_RoomGotoNext;
    bodies["room_goto_previous"] = F_RoomGotoPrevious;
    bodies["room_restart"] = F_RoomRestart;
    bodies["instance_create_depth"] = F_InstanceCreateDepth;
    bodies["instance_create_layer"] = F_InstanceCreateLayer;
    bodies["instance_destroy"] = F_InstanceDestroy;
    bodies["instance_exists"] = F_InstanceExists;
    bodies["instance_number"] = F_InstanceNumber;
    bodies["instance_find"] = F_InstanceFind;
    bodies["instance_nearest"] = F_InstanceNearest;
    bodies["instance_furthest"] = F_InstanceFurthest;
    bodies["instance_change"] = F_InstanceChange;
    Game_CollisionBuiltins(bodies);
    Game_MotionBuiltins(bodies);
    Game_PlanningBuiltins(bodies);
    Game_InstancesBuiltins(bodies);
    Game_RoomsBuiltins(bodies);
    Game_GeometryBuiltins(bodies);
    for (const GameBuiltinEntry& entry : kGameBuiltins) {
        const auto body = bodies.find(entry.name);
        // With asserts compiled out, a row without a body is skipped and the rows after it are
        // registered one place earlier, so a missing body has to be caught in a build with
        // asserts.
        assert(body != bodies.end() && "every builtin of the family has a body");
        if (body != bodies.end()) Function_Add(entry.name, body->second, entry.arguments, 1);
    }
}

void Function_Event_Init()
{
    // Added directly, without the map, so the order of these four calls is itself the registration
    // order.
    Function_Add("event_inherited", F_EventInherited, 0, 0);
    Function_Add("event_perform", F_EventPerform, 2, 0);
    Function_Add("event_perform_object", F_EventPerformObject, 3, 0);
    Function_Add("event_user", F_EventUser, 1, 0);
}
