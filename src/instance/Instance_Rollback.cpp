// The managed-instance lock, the rollback-mode flag and the rollback frame
// counters (see Instance_Rollback.h).
#include "instance/Instance_Rollback.h"

#include "host/Error.h"
#include "instance/CInstance.h"

namespace {

// Holds the lock depth, its reason and the rollback flag as shared state behind small accessors.
// The three checks pass through Locked and report by Error_Raise alone, returning no result. The
// lock and the rollback flag are independent: neither sets the other.
int32_t g_lockDepth = 0;
const char* g_lockReason = "No error";
bool g_rollbackMode = false;

bool Locked(const CInstance* instance)
{
    return g_lockDepth > 0 && instance && instance->Has(INSTANCE_MANAGED);
}

}  // namespace

void ManagedInstanceLock_Raise(const char* reason)
{
    ++g_lockDepth;
    // Only the pointer is kept, so the text must outlive later reads; null becomes an empty string
    // for the %s in the errors.
    g_lockReason = reason ? reason : "";
}

// Each call must match a raise: from 0 it gives -1, and the next raise would only reach 0, which
// Locked treats as open.
void ManagedInstanceLock_Lower() { --g_lockDepth; }
int32_t ManagedInstanceLock_Depth() { return g_lockDepth; }
const char* ManagedInstanceLock_Reason() { return g_lockReason; }

bool RollbackMode_Get() { return g_rollbackMode; }
const bool* RollbackMode_Switch() { return &g_rollbackMode; }
void RollbackMode_Set(bool on) { g_rollbackMode = on; }

RollbackFrames& Instance_RollbackFrames()
{
    static RollbackFrames frames;
    return frames;
}

void ManagedInstanceLock_CheckCreate(const CInstance* instance)
{
    if (!Locked(instance)) return;
    Error_Raise("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                g_lockReason);
}

void ManagedInstanceLock_CheckDestroy(const CInstance* instance)
{
    if (!Locked(instance)) return;
    Error_Raise("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
}

void ManagedInstanceLock_CheckChange(const CInstance* instance)
{
    if (!Locked(instance)) return;
    Error_Raise("Unable to change managed object: %s", g_lockReason);
}
