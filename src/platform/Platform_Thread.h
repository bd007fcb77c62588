// Threads with names and priorities, and recursive locks: the stand-ins for
// the system thread and critical-section services.
#pragma once
#include <cstdint>

struct PlatformThread;  // opaque

using PlatformThreadFunc = void (*)(void* arg);

// Priorities as the engine names them: 0 below normal, 1 normal, 2 time
// critical; any other value leaves the default. Returns null and sets *error
// (an errno value) when the thread cannot be made.
PlatformThread* Platform_ThreadStart(PlatformThreadFunc func, void* arg, const char* label,
                                     int priority, int* error);
// Waits for the thread to end and frees its handle.
void Platform_ThreadJoin(PlatformThread* thread);
// A number that identifies the calling thread for its lifetime.
uint64_t Platform_ThreadCurrentId();
void Platform_ThreadSleepMillis(int64_t millis);
// Fine (true) or the default (false) timer slack for the calling thread:
// how late the kernel may end its sleeps.
void Platform_ThreadSetTimerSlack(bool fine);
// Logical processors available to the process (at least 1).
int Platform_ProcessorCount();

struct PlatformMutex;  // opaque, recursive
PlatformMutex* Platform_MutexCreate();
void Platform_MutexDestroy(PlatformMutex* mutex);
void Platform_MutexLock(PlatformMutex* mutex);
bool Platform_MutexTryLock(PlatformMutex* mutex);
void Platform_MutexUnlock(PlatformMutex* mutex);
