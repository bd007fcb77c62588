// What instances need of a rollback game: the managed-instance lock, the
// rollback-mode flag and the frame counters the deferred destroy reads.
// They live here, below the run layer that drives the game, so that the
// instance commands and the variable writes can read them directly.
//
// The lock is a counter: the frame driver raises it around the update that
// runs before the game has started and around the draw, and the raises nest.
// While it is above 0, creating, destroying or changing a managed instance
// raises an error ending with the reason text of the innermost raise.
#pragma once
#include <cstdint>

class CInstance;

void ManagedInstanceLock_Raise(const char* reason);
void ManagedInstanceLock_Lower();
int32_t ManagedInstanceLock_Depth();
// "No error" until the first raise.
const char* ManagedInstanceLock_Reason();

// Raises the lock for the scope.
class ManagedInstanceLockScope {
public:
    explicit ManagedInstanceLockScope(const char* reason) { ManagedInstanceLock_Raise(reason); }
    ~ManagedInstanceLockScope() { ManagedInstanceLock_Lower(); }
    ManagedInstanceLockScope(const ManagedInstanceLockScope&) = delete;
    ManagedInstanceLockScope& operator=(const ManagedInstanceLockScope&) = delete;
};

// Set while a rollback game exists (created or joined, until left or ended):
// the variable writes of managed instances are checked only then.
bool RollbackMode_Get();
// The flag RollbackMode_Get reads, for the variable layer's inline test.
const bool* RollbackMode_Switch();
void RollbackMode_Set(bool on);

// The engine's rollback frame counters (the run layer's Rollback_* frame
// calls read and write these).
struct RollbackFrames {
    int64_t current = 0;
    uint64_t confirmed = 0;
    int active = 0;
};
RollbackFrames& Instance_RollbackFrames();

// Raises "Unable to create managed object …" with the reason when the
// instance is managed and the lock is held.
void ManagedInstanceLock_CheckCreate(const CInstance* instance);
// Raises "Unable to destroy managed object …" on the same condition.
void ManagedInstanceLock_CheckDestroy(const CInstance* instance);
// Raises "Unable to change managed object: %s" on the same condition.
void ManagedInstanceLock_CheckChange(const CInstance* instance);
