// The instance hooks of variable access (see Variable_Instances.h).
#include "script/Variable_Instances.h"

namespace {

// Constant-initialised: all null ("no instances") until installed.
constinit VariableInstanceHooks g_hooks{};

// These exist for their addresses: with them the switch pointer has a target even when no hook
// supplies one.
constexpr bool kAlways = true;
constexpr bool kNever = false;

}  // namespace

constinit const bool* g_instanceManagedLockSwitch = &kNever;

void Variable_SetInstanceHooks(const VariableInstanceHooks* hooks)
{
    g_hooks = hooks ? *hooks : VariableInstanceHooks{};
    // No lock hook: false, even if a switch was supplied. Hook with a switch: that switch,
    // followed live through the pointer. Hook alone: true, so the hook is asked each time.
    g_instanceManagedLockSwitch = !g_hooks.managedLock      ? &kNever
                                  : g_hooks.managedLockSwitch ? g_hooks.managedLockSwitch
                                                              : &kAlways;
}

VXObjectBase* Instance_Find(int32_t id) { return g_hooks.find ? g_hooks.find(id) : nullptr; }

void Instance_ForEach(InstanceList list, int32_t objectIndex, InstanceVisitor visit, void* context)
{
    // Without the hook the visitor is never called, as for an empty list.
    if (g_hooks.forEach) g_hooks.forEach(list, objectIndex, visit, context);
}

uint32_t Instance_Flags(const VXObjectBase* instance) { return g_hooks.flags ? g_hooks.flags(instance) : 0; }
int32_t Instance_Id(const VXObjectBase* instance) { return g_hooks.id ? g_hooks.id(instance) : -1; }

int32_t Instance_ObjectIndex(const VXObjectBase* instance)
{
    return g_hooks.objectIndex ? g_hooks.objectIndex(instance) : -1;
}

const char* Instance_ObjectName(int32_t objectIndex)
{
    return g_hooks.objectName ? g_hooks.objectName(objectIndex) : nullptr;
}

uint32_t Instance_ObjectFlags(int32_t objectIndex)
{
    return g_hooks.objectFlags ? g_hooks.objectFlags(objectIndex) : 0;
}

bool Instance_ManagedLock(int32_t* depth, const char** explanation)
{
    // This test also stands in for a null check on the hook, since without one the switch points
    // at kNever. On this return depth and explanation are left unwritten.
    if (!Instance_ManagedLockMayRefuse()) return false;
    return g_hooks.managedLock(depth, explanation);
}

bool Instance_IsActive(const VXObjectBase* instance)
{
    // Other flags do not matter: 0x200000 (managed) alone is active, 0x200002 is not. With no
    // flags hook the flags are 0, which counts as active.
    constexpr uint32_t kInactive = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_PENDING;
    return (Instance_Flags(instance) & kInactive) == 0;
}
