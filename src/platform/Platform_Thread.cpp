// Threads and recursive locks over pthreads. Lock memory comes from the C
// heap, never from the tracked allocator, so the allocator can make its own
// locks before it works.
#include "platform/Platform_Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

struct PlatformThread {
    pthread_t handle;
    PlatformThreadFunc func;
    void* arg;
    int niceness;
    bool applyNice;
    char name[16];
};

namespace {

void* ThreadTrampoline(void* p)
{
    auto* t = static_cast<PlatformThread*>(p);
    // Linux has no per-thread priority for ordinary scheduling other than the
    // thread's nice value; "below normal" and "time critical" map onto it. A
    // raise above normal needs privileges and is skipped when refused.
    if (t->applyNice) setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), t->niceness);
    t->func(t->arg);
    return nullptr;
}

}  // namespace

PlatformThread* Platform_ThreadStart(PlatformThreadFunc func, void* arg, const char* label,
                                     int priority, int* error)
{
    auto* t = static_cast<PlatformThread*>(std::calloc(1, sizeof(PlatformThread)));
    if (!t) {
        if (error) *error = ENOMEM;
        return nullptr;
    }
    t->func = func;
    t->arg = arg;
    switch (priority) {
    case 0: t->applyNice = true; t->niceness = 5; break;
    case 1: t->applyNice = false; break;
    case 2: t->applyNice = true; t->niceness = -10; break;
    default: t->applyNice = false; break;
    }
    if (label) {
        std::strncpy(t->name, label, sizeof t->name - 1);
    }
    int rc = pthread_create(&t->handle, nullptr, ThreadTrampoline, t);
    if (rc != 0) {
        if (error) *error = rc;
        std::free(t);
        return nullptr;
    }
    if (t->name[0]) pthread_setname_np(t->handle, t->name);
    if (error) *error = 0;
    return t;
}

void Platform_ThreadJoin(PlatformThread* thread)
{
    if (!thread) return;
    pthread_join(thread->handle, nullptr);
    std::free(thread);
}

uint64_t Platform_ThreadCurrentId() { return uint64_t(syscall(SYS_gettid)); }

void Platform_ThreadSleepMillis(int64_t millis)
{
    if (millis <= 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(millis / 1000), long((millis % 1000) * 1000000)};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void Platform_ThreadSetTimerSlack(bool fine)
{
    // 0 restores the thread's default slack (50 microseconds).
    prctl(PR_SET_TIMERSLACK, fine ? 1UL : 0UL, 0, 0, 0);
}

int Platform_ProcessorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : int(n);
}

// Each lock has a cache line of its own, so that threads working under
// different locks do not slow each other down.
struct alignas(64) PlatformMutex {
    pthread_mutex_t m;
};

PlatformMutex* Platform_MutexCreate()
{
    auto* m = static_cast<PlatformMutex*>(std::aligned_alloc(alignof(PlatformMutex), sizeof(PlatformMutex)));
    if (!m) return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m->m, &attr);
    pthread_mutexattr_destroy(&attr);
    return m;
}

void Platform_MutexDestroy(PlatformMutex* mutex)
{
    if (!mutex) return;
    pthread_mutex_destroy(&mutex->m);
    std::free(mutex);
}

namespace {

// Spinning on a lock only helps while its holder runs on another processor.
// A process that may run on one processor alone (pinned to a core) would
// spin away its time slice while the holder waits for that same processor,
// so it waits in the kernel at once.
int LockSpins()
{
    static const int spins = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1024;
        return CPU_COUNT(&set) > 1 ? 1024 : 0;
    }();
    return spins;
}

}  // namespace

void Platform_MutexLock(PlatformMutex* mutex)
{
    // Spin a while before sleeping, as the engine's locks are held for a few
    // instructions: 1024 tries (none on a single processor), then wait in the
    // kernel.
    const int spins = LockSpins();
    for (int i = 0; i < spins; ++i) {
        if (pthread_mutex_trylock(&mutex->m) == 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    pthread_mutex_lock(&mutex->m);
}
bool Platform_MutexTryLock(PlatformMutex* mutex) { return pthread_mutex_trylock(&mutex->m) == 0; }
void Platform_MutexUnlock(PlatformMutex* mutex) { pthread_mutex_unlock(&mutex->m); }
