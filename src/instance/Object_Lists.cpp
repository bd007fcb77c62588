// The per-kind object lists and the collision pairs (see Object_Lists.h).
#include "instance/Object_Lists.h"

#include <unordered_set>

#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CObject.h"
#include "instance/Object_Load.h"
#include "instance/Object_Table.h"

namespace {

// Builds and holds, per event type and subtype, the indices of the objects that have that event,
// together with the object pairs linked by Collision events. ObjectLists_Build refills the lists
// from the object table, then runs the collision pass, which flags objects and records pairs when
// they are wanted. All functions share one static state without locking. A build reads the event
// maps as they stand, so inherited events must be copied into them beforehand.
struct ObjectListState {
    ObjectList lists[kObjectListTypes][kObjectListSubtypes];
    std::unordered_set<int64_t> pairSet;
    std::vector<int64_t> pairOrder;
};

ObjectListState& State()
{
    static ObjectListState state;
    return state;
}

void Append(ObjectList& list, int32_t objectIndex)
{
    // A fresh list has capacity 0, so its first append allocates: room for 5, then 10 at the sixth
    // entry.
    if (list.count >= list.capacity) {
        list.capacity += 5;
        list.objects = static_cast<int32_t*>(
            MemRealloc(list.objects, uint64_t(list.capacity) * sizeof(int32_t)));
    }
    list.objects[list.count++] = objectIndex;
}

void ClearCounts(int32_t type)
{
    // Only the counts drop to zero; the arrays and capacities stay, so a rebuild reuses their
    // memory.
    for (ObjectList& list : State().lists[type]) list.count = 0;
}

void FillList(int32_t type, int32_t subtype)
{
    ObjectList& list = State().lists[type][subtype];
    // Walking the indices upwards keeps the list ascending; empty slots give null and are skipped.
    for (int32_t i = 0; i < Object_Count(); ++i) {
        const CObject* object = Object_Data(i);
        if (object && object->HasEvent(type, subtype)) Append(list, i);
    }
}

void InsertPair(int32_t a, int32_t b)
{
    // The larger index takes the high half, so (3, 7) and (7, 3) both give (7 << 32) | 3. Indices
    // must not be negative, or sign extension would overwrite the high half.
    const int64_t key = a > b ? (int64_t(a) << 32) | b : (int64_t(b) << 32) | a;
    if (State().pairSet.insert(key).second) State().pairOrder.push_back(key);
}

}  // namespace

ObjectList& ObjectLists_Get(int32_t type, int32_t subtype) { return State().lists[type][subtype]; }

void ObjectLists_BuildEventList(int32_t type, int32_t highestSubtype)
{
    // Clears every subtype of the type, so those above highestSubtype end up empty.
    ClearCounts(type);
    for (int32_t s = 0; s <= highestSubtype; ++s) FillList(type, s);
}

void ObjectLists_Build()
{
    ObjectLists_BuildEventList(EVENT_CREATE, 0);
    ObjectLists_BuildEventList(EVENT_DESTROY, 0);
    ObjectLists_BuildEventList(EVENT_ALARM, 12);
    ObjectLists_BuildEventList(EVENT_STEP, 16);
    // Collision events are found through the collision pass, not lists.
    ClearCounts(EVENT_COLLISION);
    // Key subtypes are key codes, which run to 255.
    ObjectLists_BuildEventList(EVENT_KEYBOARD, 255);
    ObjectLists_BuildEventList(EVENT_KEYPRESS, 255);
    ObjectLists_BuildEventList(EVENT_KEYRELEASE, 255);
    ObjectLists_BuildEventList(EVENT_MOUSE, 128);
    ObjectLists_BuildEventList(EVENT_OTHER, 128);
    ObjectLists_BuildEventList(EVENT_GESTURE, 128);
    ObjectLists_BuildEventList(EVENT_DRAW, 77);
    ObjectLists_BuildEventList(EVENT_PRECREATE, 0);
    ObjectLists_CreateColPairs();
}

void ObjectLists_CreateColPairs()
{
    const int64_t start = Timing_Time();
    bool anyPhysics = false;
    Object_ForEach([&](CObject* object) { anyPhysics = anyPhysics || object->usesPhysics; });
    const bool wantPairs = Object_AnyManaged() || anyPhysics ||
                           (g_GameFile.header.optionWord >> 57 & 1) != 0;

    int32_t collisionObjects = 0;
    Object_ForEach([&](CObject* object) {
        bool counted = false;
        for (const auto& entry : object->events) {
            if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
            object->flags |= OBJECT_COLLISION;
            // An object with several Collision events counts once.
            if (wantPairs && !counted) {
                ++collisionObjects;
                counted = true;
            }
            CObject* target = Object_Data(Event_KeySubtype(entry.key));
            // An event naming an absent object still flags its owner but makes no pair.
            if (!target) continue;
            target->flags |= OBJECT_COLLISION;
            if (wantPairs) InsertPair(object->index, target->index);
        }
    });

    const int64_t elapsed = Timing_Time() - start;
    // The integer division drops to whole milliseconds first: 1234567 usecs prints as 1.234
    // seconds.
    MainConsole.Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d "
                       "physobjcount=%d resizes %d final size %d\n",
                       double(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed),
                       Object_Count(), 0, collisionObjects, 0,
                       int(State().pairSet.size()));
}

void ObjectLists_Free()
{
    ObjectListState& state = State();
    for (auto& row : state.lists)
        for (ObjectList& list : row) {
            if (list.capacity > 0) MemoryManager::Free(list.objects);
            // Back to null and capacity 0, so a later build allocates afresh.
            list = ObjectList{};
        }
    state.pairSet.clear();
    state.pairOrder.clear();
}

bool ObjectLists_HasColPair(int32_t a, int32_t b)
{
    // Must form the key exactly as InsertPair does.
    const int64_t key = a > b ? (int64_t(a) << 32) | b : (int64_t(b) << 32) | a;
    return State().pairSet.count(key) != 0;
}

const std::vector<int64_t>& ObjectLists_ColPairs() { return State().pairOrder; }
