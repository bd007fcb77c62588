// The instance and room run commands (see Instance_Commands.h).
#include "instance/Instance_Commands.h"

#include <cstdio>

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_ObjectWalk.h"
#include "instance/Instance_Rollback.h"
#include "instance/Object_Table.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Order.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Code_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Script_Var.h"
#include "script/Variable_Access.h"

namespace {

// Carries out the commands behind the instance and room builtins. Creation checks the room and the
// object, has the room add the instance and ends in FinishCreation, which runs the events around
// the copying of the variables struct. Destroying marks an instance and flags the room's list for
// later freeing, so pointers held during an event stay usable. Queries walk the room's active list
// or an object's lists and pass over instances by their flags. Room and game requests meet in the
// one value of Run_PendingRoom, where a later write replaces an earlier one unless the command
// checks first.
bool g_gameEndCodeRunning = false;
// Null means there is nobody to ask, and Game_End then goes ahead.
bool (*g_stoppingHook)() = nullptr;

// Last step of each creation command; the instance must not be null. It is returned even if its
// own Create event destroyed it, so a caller that cares has to look at its flags.
CInstance* FinishCreation(CInstance* instance, VXObjectBase* variables)
{
    Perform_Event_Safe(instance, instance, EVENT_PRECREATE, 0);
    // Between the two events on purpose: the struct's values replace what Pre-Create set, and
    // Create already sees them.
    Instance_RebindMethods(instance, variables);
    Perform_Event_Safe(instance, instance, EVENT_CREATE, 0);
    // Set only once Create has returned, so code running inside the creation events still finds it
    // clear.
    instance->instanceFlags |= INSTANCE_CREATE_DONE;
    return instance;
}

// Reports the error itself; on true the caller just returns null, before the room has been
// touched.
bool ObjectMissing(int32_t objectIndex)
{
    if (Object_Exists(objectIndex)) return false;
    Error_Raise("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

// Walks the instances a target stands for: the room's active list for all,
// the object's instances-with-descendants list for an object.
template <class Visit>
void ForEachTargetInstance(int32_t target, Visit&& visit)
{
    // Destroyed or deactivated instances are not filtered out, so the visitor tests the flags. The
    // link to the next instance is read after the visit, so a visitor must not run events or
    // change the lists.
    if (target == kTargetAll) {
        CRoom* room = Room_Current();
        if (!room) return;
        for (CInstance* i = room->activeHead; i; i = i->next) visit(i);
        return;
    }
    // Instance ids are not handled here and callers deal with them before; a number without object
    // data visits nothing.
    const CObject* object = Object_Data(target);
    if (!object) return;
    for (auto* node = object->instancesWithDescendants.first; node; node = node->next) visit(node->item);
}

}  // namespace

// --- Creation.

CInstance* Instance_CreateAtDepth(int32_t objectIndex, float x, float y, int32_t depth, VXObjectBase* variables)
{
    CRoom* room = Room_Current();
    // The room is tested first, so without one the result is null and no error is raised, even for
    // a missing object.
    if (!room || ObjectMissing(objectIndex)) return nullptr;
    return FinishCreation(room->AddInstanceAtDepth(x, y, depth, objectIndex), variables);
}

CInstance* Instance_CreateOnLayerId(int32_t objectIndex, float x, float y, int32_t layerId,
                                    VXObjectBase* variables)
{
    CRoom* room = Room_Current();
    if (!room || ObjectMissing(objectIndex)) return nullptr;
    // The layer is looked up before anything is added, so a failed lookup leaves no half-made
    // instance in the room.
    CLayer* layer = CLayerManager::GetLayerFromID(room, layerId);
    if (!layer) {
        MainConsole.Output("Specified layer does not exist\n");
        return nullptr;
    }
    return FinishCreation(room->AddInstanceOnLayer(x, y, layer, objectIndex), variables);
}

CInstance* Instance_CreateForSequence(int32_t objectIndex, int32_t layerId, VXObjectBase* owner)
{
    CRoom* room = Room_Current();
    if (!room || ObjectMissing(objectIndex)) return nullptr;
    CInstance* made = nullptr;
    if (layerId == -1) {
        made = room->AddInstanceAtDepth(0, 0, 0, objectIndex);
    } else {
        CLayer* layer = CLayerManager::GetLayerFromID(room, layerId);
        if (!layer) {
            MainConsole.Output("Specified layer does not exist\n");
            return nullptr;
        }
        made = room->AddInstanceOnLayer(0, 0, layer, objectIndex);
    }
    // Without an owner the instance gets no sequence flags or links and is created like any other.
    if (owner) {
        made->instanceFlags |= INSTANCE_SEQUENCE_CREATED | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_CONTROLLED;
        made->sequenceInstance = owner;
        made->sequenceOwner = owner;
        // The owner was stored by plain assignment, so the garbage collector has to be told of the
        // new reference.
        GC_WriteBarrier(made, owner);
    }
    return FinishCreation(made, nullptr);
}

CInstance* Instance_CreateOnLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                      VXObjectBase* variables)
{
    CRoom* room = Room_Current();
    if (!room || ObjectMissing(objectIndex)) return nullptr;
    CLayer* layer = CLayerManager::GetLayerFromName(room, layerName);
    if (!layer) {
        Error_Raise("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return FinishCreation(room->AddInstanceOnLayer(x, y, layer, objectIndex), variables);
}

void Instance_RebindMethods(CInstance* instance, VXObjectBase* variables)
{
    // Copies all set members of the struct into the instance, not just methods. A method bound to
    // the struct is replaced by a copy bound to the instance, so that self inside it is the new
    // instance.
    if (!variables) return;
    // Members by id: the slot array first, then the member map. The struct's
    // own method values are left bound to the struct, so a struct used for
    // a second creation binds its methods to that instance too.
    auto rebind = [&](int32_t id, const RValue* value) {
        if (value->Kind() == VALUE_UNSET) return;
        // A member the instance does not accept is skipped, and the others are still copied.
        if (!Variable_SetMember(instance, id, kNoArrayIndex, value)) return;
        // The stored value is fetched back from the instance, because it is the instance's cell
        // that may need a new method, not the struct's.
        RValue* cell = instance->FindSlot(id);
        if (!cell) {
            const int32_t slot = instance->SlotIndex(id);
            cell = slot >= 0 ? &instance->slots[slot] : nullptr;
        }
        if (!cell || cell->Kind() != VALUE_OBJECT || !cell->obj || !cell->obj->IsMethod()) return;
        auto* method = static_cast<CScriptRef*>(cell->obj);
        // A method bound to something other than this struct keeps its binding and stays shared.
        if (RValue_AsObject(&method->boundSelf) != variables) return;
        // The cell and the struct hold the same method object, so changing its boundSelf in place
        // would rebind the struct's method as well. Any field added to CScriptRef that matters to
        // a call has to be copied here too.
        auto* copy = new CScriptRef();
        copy->function = method->function;
        copy->builtin = method->builtin;
        copy->codeEntry = method->codeEntry;
        copy->staticStruct = method->staticStruct;
        copy->capturedScope = method->capturedScope;
        copy->hasInstance = method->hasInstance;
        copy->construct = method->construct;
        copy->name = method->name;
        copy->prototype = method->prototype;
        copy->className = method->className;
        copy->boundSelf = RValue_Undefined();
        copy->boundSelf.obj = instance;
        copy->boundSelf.kind = VALUE_OBJECT;
        GC_WriteBarrier(copy, instance);
        // The copied pointers were stored directly, so each one that is set needs its own barrier
        // for the new object.
        if (copy->staticStruct) GC_WriteBarrier(copy, copy->staticStruct);
        if (copy->prototype) GC_WriteBarrier(copy, copy->prototype);
        if (copy->capturedScope) GC_WriteBarrier(copy, copy->capturedScope);
        RValue fresh = RValue_Undefined();
        fresh.obj = copy;
        fresh.kind = VALUE_OBJECT;
        RValue_Assign(cell, &fresh);
        GC_WriteBarrier(instance, copy);
    };
    if (variables->slots) {
        for (uint32_t i = 0; i < variables->slotCount; ++i)
            rebind(variables->SlotId(i), &variables->slots[i]);
    }
    if (variables->members) {
        for (auto& e : *variables->members) rebind(e.key, e.value);
    }
}

// --- Destroy and change.

void Instance_Destroy(VXObjectBase* object)
{
    CInstance* instance = Instance_Cast(object);
    if (!instance) {
        Error_Raise("not an instance");
        return;
    }
    if (instance->Has(INSTANCE_END_EVENTS_STARTED)) return;
    // Raised before the events, so an instance_destroy from inside Destroy or Clean Up returns at
    // the test above and both events run once.
    instance->instanceFlags |= INSTANCE_END_EVENTS_STARTED;
    Perform_Event_Safe(instance, instance, EVENT_DESTROY, 0);
    Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
    instance->instanceFlags |= INSTANCE_DESTROYED;
    ++Instance_DestroyedCount();
    // Flags the list the instance sits in, active or deactivated. Without a current room there is
    // no list to flag, but the instance is still marked and counted.
    if (CRoom* room = Room_Current()) {
        if (instance->Has(INSTANCE_DEACTIVATED)) room->deactivatedListChanged = true;
        else room->activeListChanged = true;
    }
}

bool Instance_DeferDestroy(CInstance* instance, bool runEvents)
{
    const RollbackFrames& frames = Instance_RollbackFrames();
    // False sends the caller on to destroy the instance at once; true means that nothing more is
    // to be done now.
    if (!instance->Has(INSTANCE_MANAGED) || !frames.active) return false;
    // Once: a second destroy in the same or a later frame changes nothing.
    if (instance->Has(INSTANCE_DESTROY_PENDING | INSTANCE_END_EVENTS_STARTED)) return true;
    instance->instanceFlags |= INSTANCE_DESTROY_PENDING;
    // The bit is written both ways, so one left over from an earlier deferral cannot bring the
    // Destroy event back.
    if (runEvents) instance->instanceFlags |= INSTANCE_PENDING_RUNS_DESTROY;
    else instance->instanceFlags &= ~uint32_t(INSTANCE_PENDING_RUNS_DESTROY);
    instance->deferredDestroyFrame = frames.current;
    ++Instance_DeferredDestroyCount();
    return true;
}

void Instance_Change(VXObjectBase* object, int32_t objectIndex, bool perform)
{
    if (!Object_Exists(objectIndex)) {
        Error_Raise("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    CInstance* instance = Instance_Cast(object);
    if (!instance) {
        Error_Raise("not an instance");
        return;
    }
    // Changing to the object it already has does nothing, even with perform: no events run.
    if (instance->objectIndex == objectIndex) return;
    if (!perform) {
        instance->ChangeObject(objectIndex);
        return;
    }
    // When called from the instance's own Destroy or Clean Up event, the end events are already
    // under way and are not run again. The flag is tested but not set, because the instance lives
    // on and still needs its end events when it is really destroyed.
    if (!instance->Has(INSTANCE_END_EVENTS_STARTED)) {
        Perform_Event_Safe(instance, instance, EVENT_DESTROY, 0);
        Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
    }
    // Has to stand between the two pairs of events, so that the first pair belongs to the old
    // object and the second to the new one.
    instance->ChangeObject(objectIndex);
    Perform_Event_Safe(instance, instance, EVENT_PRECREATE, 0);
    Perform_Event_Safe(instance, instance, EVENT_CREATE, 0);
}

// --- Queries.

namespace {

CInstance* NearestOrFurthest(float x, float y, int32_t target, bool nearest)
{
    if (target >= kFirstInstanceId || !Room_Current()) return nullptr;
    CInstance* best = nullptr;
    // Start values that the first candidate beats: -1 lets even a distance of 0 count as furthest.
    float bestDistance = nearest ? 3.4028235e38f : -1.0f;
    ForEachTargetInstance(target, [&](CInstance* i) {
        if (i->Has(kInstanceSkipMask)) return;
        const float dx = x - i->x;
        const float dy = y - i->y;
        // Squared distances order the same way as real ones, so no root is taken. From (0, 0),
        // instances at (3, 4) and (6, 0) give 25 and 36: the first is nearest, the second
        // furthest. On a tie the strict comparison keeps the one met first.
        const float d = dx * dx + dy * dy;
        if (nearest ? d < bestDistance : d > bestDistance) {
            bestDistance = d;
            best = i;
        }
    });
    return best;
}

}  // namespace

CInstance* Instance_Nearest(float x, float y, int32_t target) { return NearestOrFurthest(x, y, target, true); }
CInstance* Instance_Furthest(float x, float y, int32_t target) { return NearestOrFurthest(x, y, target, false); }

int32_t Instance_Number(int32_t target)
{
    CRoom* room = Room_Current();
    if (!room) return 0;
    int32_t count = 0;
    if (target == kTargetAll) {
        for (CInstance* i = room->activeHead; i; i = i->next)
            if (!i->Has(kInstanceSkipMask)) ++count;
        return count;
    }
    if (target >= kFirstInstanceId) {
        const CInstance* i = CInstance_Find(target);
        return (i && !i->Has(kInstanceSkipMask)) ? 1 : 0;
    }
    const CObject* object = Object_Data(target);
    if (!object || target < 0) return 0;
    // An instance whose object changed this step is passed over here and counted from the changed
    // list below by its new object. One changed from A to an unrelated B thus counts for B once
    // and no longer for A.
    for (auto* node = object->instancesWithDescendants.first; node; node = node->next)
        if (!node->item->Has(kInstanceSkipMask | INSTANCE_OBJECT_CHANGED)) ++count;
    // Instances whose object changed this step, or that were just
    // activated, are not in the object's lists yet.
    for (const CInstance* i : Instance_ChangedObjectList().items)
        if (Instance_MatchesObject(i, target) && !i->Has(kInstanceSkipMask)) ++count;
    // Taking only those still in the deactivated list keeps an instance already met in the walk
    // above from being counted twice.
    for (const CInstance* i : Instance_ActivationChangeList().items)
        if (i->Has(INSTANCE_IN_DEACTIVATED_LIST) && Instance_MatchesObject(i, target) && !i->Has(kInstanceSkipMask))
            ++count;
    return count;
}

CInstance* Instance_FindInWalk(int32_t target, int32_t n, uint32_t skip)
{
    if (n < 0) return nullptr;
    if (target >= kFirstInstanceId) {
        CInstance* i = CInstance_Find(target);
        // An id names one instance, so only index 0 can match.
        return (n == 0 && i && !i->Has(skip)) ? i : nullptr;
    }
    if (target != kTargetAll && (target < 0 || !Object_Data(target))) return nullptr;
    // The walk read in place: nothing runs while it is counted.
    int32_t seen = 0;
    // The counter moves only for instances that pass the skip test. With n = 1 and the first
    // instance skipped, the second compares 0 with 1 and the third compares 1 with 1, so the third
    // is taken.
    auto take = [&](CInstance* i) { return !i->Has(skip) && seen++ == n; };
    if (target == kTargetAll) {
        if (CRoom* room = Room_Current())
            for (CInstance* i = room->activeHead; i; i = i->next)
                if (take(i)) return i;
        return nullptr;
    }
    CInstance* found = nullptr;
    // The visitor returns true to go on and false to end the walk at the match.
    Instance_WalkObjectOnce(*Object_Data(target), [&](CInstance* i) {
        if (!take(i)) return true;
        found = i;
        return false;
    });
    return found;
}

CInstance* Instance_FindInWalk(int32_t target, int32_t n) { return Instance_FindInWalk(target, n, kInstanceSkipMask); }

bool Instance_Exists(int32_t target) { return Instance_FindInWalk(target, 0) != nullptr; }

CInstance* Instance_FindNth(int32_t target, int32_t n)
{
    if (n < 0) return nullptr;
    CInstance* found = nullptr;
    int32_t seen = 0;
    if (target >= kFirstInstanceId) {
        CInstance* i = CInstance_Find(target);
        return (n == 0 && i && !i->Has(kInstanceSkipMask)) ? i : nullptr;
    }
    ForEachTargetInstance(target, [&](CInstance* i) {
        // This walk cannot be stopped early, so once found is set the remaining visits do nothing.
        if (found || i->Has(kInstanceSkipMask)) return;
        if (seen++ == n) found = i;
    });
    return found;
}

// --- Rooms and the game.

void Room_Goto(int32_t roomIndex)
{
    int32_t& pending = Run_PendingRoom();
    // Once the game is set to end, a room change may not replace that request.
    if (pending == kRoomEndAfterError || pending == kRoomEndGame) {
        MainConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    Run_TransitionKind() = 0;
    pending = roomIndex;
    if (!Room_Exists(roomIndex)) {
        // Stored before the error is raised, so the bad index is gone from the pending value
        // whether or not Error_Raise comes back.
        pending = kRoomEndAfterError;
        Error_Raise("Unexisting room number: %d", roomIndex);
    }
}

void Room_GotoNext()
{
    const int32_t current = Run_CurrentRoomIndex();
    // Neighbours come from the room order through Room_Next, so the next room need not have the
    // next higher index.
    if (current != Room_Last()) {
        Room_Goto(Room_Next(current));
        return;
    }
    Run_PendingRoom() = kRoomEndAfterError;
    Error_Raise("Moving to next room after the last room.");
}

void Room_GotoPrevious()
{
    const int32_t current = Run_CurrentRoomIndex();
    // The counterpart of Room_GotoNext: the first room has no predecessor, so the request becomes
    // an end after an error.
    if (current != Room_First()) {
        Room_Goto(Room_Previous(current));
        return;
    }
    Run_PendingRoom() = kRoomEndAfterError;
    Error_Raise("Moving to previous room before the first room.");
}

void Game_RequestRestart()
{
    // Replaces whatever is pending without a check, unlike Room_Goto.
    Run_PendingRoom() = kRoomRestartGame;
    DebugLog_Add(kDebugLogFlow, "Game restarted");
}

bool Game_EndCodeRunning() { return g_gameEndCodeRunning; }

void Game_SetStoppingHook(bool (*stopping)()) { g_stoppingHook = stopping; }

void Game_End()
{
    if (g_stoppingHook && g_stoppingHook()) return;
    if (g_gameEndCodeRunning) return;
    g_gameEndCodeRunning = true;
    // The destructor lowers the flag on any way out of the function, an exception included, so a
    // later Game_End is not blocked.
    struct ClearFlag {
        ~ClearFlag() { g_gameEndCodeRunning = false; }
    } clearFlag;
    Run_RunGameEndCode();
    // Written after the game-end code has run, so a room change requested by that code is
    // overwritten and the game still ends.
    Run_PendingRoom() = kRoomEndGame;
}
