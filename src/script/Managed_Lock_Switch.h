// The managed-object lock's switch as variable access sees it (the hooks
// are in Variable_Instances.h): read inline by the in-place writes of
// compiled code, which need nothing else of the instance hooks.
// Main thread only.
#pragma once

// What Instance_ManagedLockMayRefuse reads: the hooks' switch, a constant
// true when the lock hook has none, a constant false without a lock hook.
extern constinit const bool* g_instanceManagedLockSwitch;
// False when no instance write can be refused by the managed-object rule
// right now (the lock hook would answer "off"): in-place writes test this
// inline instead of calling the hook.
inline bool Instance_ManagedLockMayRefuse() { return *g_instanceManagedLockSwitch; }
