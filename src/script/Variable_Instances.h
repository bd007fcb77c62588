// What variable access needs from the instance tables, the object
// definitions and the rollback layer: finding instances by id and by
// object, their flags and object, object names and flags, and the
// managed-object lock. The instance subsystem installs an implementation
// (Variable_SetInstanceHooks); until it does, no id names an instance, no
// object exists and nothing is managed.
//
// Instances are script objects of object kind 1 (OBJECT_KIND_INSTANCE).
// Main thread only.
#pragma once
#include <cstdint>

#include "script/Managed_Lock_Switch.h"

class VXObjectBase;

enum InstanceFlags : uint32_t {
    INSTANCE_FLAG_DESTROYED = 0x1,
    INSTANCE_FLAG_DEACTIVATED = 0x2,
    // Deactivated and kept in the room's list of deactivated instances.
    INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000,
    INSTANCE_FLAG_DESTROY_PENDING = 0x100000,
    INSTANCE_FLAG_MANAGED = 0x200000,
};

// The object definition's managed flag.
constexpr uint32_t kObjectFlagManaged = 0x80;

enum InstanceList : int32_t {
    // The room's active list.
    INSTANCE_LIST_ROOM = 0,
    // The object's instances-with-descendants list, in creation order.
    INSTANCE_LIST_OBJECT = 1,
    // The two pending lists of the active-list update: instances that may
    // not be in their object's list yet.
    INSTANCE_LIST_CHANGED = 2,
    INSTANCE_LIST_ACTIVATION = 3,
};

// Return false to stop the walk.
using InstanceVisitor = bool (*)(VXObjectBase* instance, void* context);

struct VariableInstanceHooks {
    // The instance with that id, whatever its flags; null when none.
    VXObjectBase* (*find)(int32_t id);
    // Visits a list in order. For the object list and the two pending lists
    // only instances whose object is objectIndex or descends from it are
    // visited; objectIndex is ignored for the room list. The visitor must
    // not change the lists.
    void (*forEach)(InstanceList list, int32_t objectIndex, InstanceVisitor visit, void* context);
    uint32_t (*flags)(const VXObjectBase* instance);
    int32_t (*id)(const VXObjectBase* instance);
    int32_t (*objectIndex)(const VXObjectBase* instance);
    // The object's name, or null when there is no such object.
    const char* (*objectName)(int32_t objectIndex);
    uint32_t (*objectFlags)(int32_t objectIndex);
    // The rollback layer's managed-object switch; when it is on, *depth and
    // *explanation receive the read-only depth and its explanation text.
    bool (*managedLock)(int32_t* depth, const char** explanation);
    // The switch managedLock answers by, when it has one: while it reads
    // false the hook is not asked (no write can be refused). Null: the hook
    // is asked at every instance write.
    const bool* managedLockSwitch = nullptr;
};

// Copies the hooks; null removes them. Any member may be null (treated as
// "none").
void Variable_SetInstanceHooks(const VariableInstanceHooks* hooks);

// The installed hooks, with the "none" answers for missing members.
VXObjectBase* Instance_Find(int32_t id);
void Instance_ForEach(InstanceList list, int32_t objectIndex, InstanceVisitor visit, void* context);
uint32_t Instance_Flags(const VXObjectBase* instance);
int32_t Instance_Id(const VXObjectBase* instance);
int32_t Instance_ObjectIndex(const VXObjectBase* instance);
const char* Instance_ObjectName(int32_t objectIndex);  // null: no such object
uint32_t Instance_ObjectFlags(int32_t objectIndex);
bool Instance_ManagedLock(int32_t* depth, const char** explanation);

// Neither destroyed, deactivated nor destroy-pending.
bool Instance_IsActive(const VXObjectBase* instance);
