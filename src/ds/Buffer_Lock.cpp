// Made on first use and kept for the process, like the other engine-wide
// locks.
#include "ds/Buffer_Lock.h"

#include "host/Thread.h"

namespace {

Mutex* BufferMutex()
{
    static Mutex holder;
    static Mutex* mutex = Mutex_Construct(&holder, "g_pBufferMutex");
    return mutex;
}

}  // namespace

void Buffer_LockTable() { Mutex_Lock(BufferMutex()); }

void Buffer_UnlockTable() { Mutex_Unlock(BufferMutex()); }
