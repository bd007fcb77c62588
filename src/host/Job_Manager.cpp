// The job manager: worker queues with their threads, the main-thread queue
// and the task-token table.
//
// A queue is a ring of job pointers (head: the oldest job, tail: the next
// free slot) that always keeps one slot free, so head == tail means empty.
// Taking a job that is not the head moves the head job into its slot, so a
// blocked head job keeps its place in the scan and later runnable jobs are
// not held up behind it.
//
// An idle worker sleeps on its queue's condition variable until something
// may have changed for it: a job added to its queue, a token leaving the
// table (a blocked job may have become runnable) or a stop request. The
// wake count is read before the worker looks at its queue, so a wake that
// comes while it looks is never lost.
#include "host/Job_Manager.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Thread.h"
#include "host/Timing.h"
#include "platform/Platform_Thread.h"

namespace {

struct Job {
    int64_t id;
    JobManager::JobFunction function;
    // Called instead of function for a job dropped at shutdown: it frees
    // what only the job would have freed. May be null.
    JobManager::JobFunction dropped;
    void* userData;
    int32_t token;
    int32_t* dependencies;
    int dependencyCount;
};

struct WorkerQueue {
    CThread* thread = nullptr;  // none for the main queue
    Job** ring = nullptr;
    int32_t head = 0;
    int32_t tail = 0;
    std::atomic<int32_t> queued{0};
    int32_t capacity = 0;
    int32_t index = -1;
    Mutex lock;
    // The worker's sleep: wakes counts every reason to look again.
    std::mutex sleepLock;
    std::condition_variable sleep;
    uint64_t wakes = 0;
};

struct Manager {
    WorkerQueue* workers = nullptr;
    int workerCount = 0;
    WorkerQueue mainQueue;
    std::atomic<int32_t> nextToken{0};
    // Live task tokens and their reference counts.
    std::unordered_map<int32_t, uint32_t> tokens;
    Mutex lock;
    uint64_t mainThread = 0;
};

constexpr int32_t kInitialRing = 8;
constexpr int kWorkersLooked = 8;

Manager* g_manager = nullptr;
std::atomic<int64_t> g_nextJobId{0};
uint64_t g_ticks = 0;

// A runtime error on the manager's own thread; a line on the debug console
// on any other, where the script error path must not run.
void ReportError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ReportError(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (g_manager && Platform_ThreadCurrentId() == g_manager->mainThread) Error_Raise("%s", text);
    else DebugConsole.Output("%s", text);
}

void Wake(WorkerQueue& q)
{
    {
        std::lock_guard<std::mutex> hold(q.sleepLock);
        ++q.wakes;
    }
    q.sleep.notify_one();
}

uint64_t WakeCount(WorkerQueue& q)
{
    std::lock_guard<std::mutex> hold(q.sleepLock);
    return q.wakes;
}

// Sleeps until the wake count moves past seen.
void SleepUntilWoken(WorkerQueue& q, uint64_t seen)
{
    std::unique_lock<std::mutex> hold(q.sleepLock);
    q.sleep.wait(hold, [&] { return q.wakes != seen; });
}

void InitQueue(WorkerQueue& q, int index)
{
    q.ring = static_cast<Job**>(MemAlloc(sizeof(Job*) * kInitialRing, true));
    q.capacity = kInitialRing;
    q.head = q.tail = 0;
    q.queued.store(0);
    q.index = index;
    Mutex_Create(&q.lock, "JobWorker");
}

void FreeJob(Job* job)
{
    MemoryManager::Free(job->dependencies);
    MemoryManager::Free(job);
}

// Drops the jobs still queued (they never run; each one's drop function
// frees its data) and the queue's memory.
void FreeQueue(WorkerQueue& q)
{
    for (int32_t i = q.head; q.capacity > 0 && i != q.tail; i = (i + 1) % q.capacity) {
        if (q.ring[i]->dropped) q.ring[i]->dropped(q.ring[i]->userData);
        FreeJob(q.ring[i]);
    }
    MemoryManager::Free(q.ring);
    q.ring = nullptr;
    q.capacity = 0;
    q.head = q.tail = 0;
    q.queued.store(0);
    Mutex_Destroy(&q.lock);
}

// Adds one reference under the manager's lock; false when the token is not
// in the table.
bool AcquireLocked(int32_t token)
{
    MutexLock hold(&g_manager->lock);
    auto entry = g_manager->tokens.find(token);
    if (entry == g_manager->tokens.end()) return false;
    ++entry->second;
    return true;
}

// A job is runnable when none of its dependency tokens is in the table.
bool Runnable(const Job* job)
{
    if (job->dependencyCount <= 0) return true;
    MutexLock hold(&g_manager->lock);
    for (int i = 0; i < job->dependencyCount; ++i) {
        if (g_manager->tokens.contains(job->dependencies[i])) return false;
    }
    return true;
}

int64_t AddToQueue(WorkerQueue& q, JobManager::JobFunction function, void* userData, int32_t token,
                   const int32_t* dependencies, int dependencyCount, JobManager::JobFunction dropped)
{
    if (!function) return -1;
    // The token is taken before anything is allocated, and its error raised
    // only once the job is queued: a raise may unwind, and then nothing is
    // left half made.
    const bool tokenMissing = token >= 0 && !AcquireLocked(token);

    Job* job = static_cast<Job*>(MemAlloc(sizeof(Job), true));
    job->id = g_nextJobId.fetch_add(1);
    job->function = function;
    job->dropped = dropped;
    job->userData = userData;
    job->token = token;
    if (dependencies && dependencyCount > 0) {
        job->dependencies = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * uint64_t(dependencyCount)));
        std::memcpy(job->dependencies, dependencies, sizeof(int32_t) * size_t(dependencyCount));
        job->dependencyCount = dependencyCount;
    }
    // Read before the job is queued: once the lock is let go, a worker may
    // have run and freed it.
    const int64_t id = job->id;

    {
        MutexLock hold(&q.lock);
        if (q.queued.load() >= q.capacity - 1) {
            const int32_t oldCapacity = q.capacity;
            const int32_t newCapacity = oldCapacity == 0 ? 2 : oldCapacity * 2;
            MemReallocPtr(q.ring, sizeof(Job*) * uint64_t(newCapacity));
            q.capacity = newCapacity;
            // A wrapped ring: the slots before tail move to just after the
            // old end, so the jobs stay in order from head.
            if (q.tail < q.head) {
                std::memcpy(q.ring + oldCapacity, q.ring, sizeof(Job*) * size_t(q.tail));
                q.tail += oldCapacity;
            }
        }
        q.ring[q.tail] = job;
        q.tail = (q.tail + 1) % q.capacity;
        q.queued.fetch_add(1);
    }
    if (q.thread) Wake(q);
    if (tokenMissing) ReportError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return id;
}

// Runs the first runnable job of the queue. True when a job ran or the queue
// was empty; false when every queued job is blocked.
bool RunOne(WorkerQueue& q)
{
    if (q.queued.load() == 0) return true;
    Job* job = nullptr;
    {
        MutexLock hold(&q.lock);
        for (int32_t i = q.head; i != q.tail; i = (i + 1) % q.capacity) {
            if (!Runnable(q.ring[i])) continue;
            job = q.ring[i];
            if (i != q.head) q.ring[i] = q.ring[q.head];
            q.head = (q.head + 1) % q.capacity;
            q.queued.fetch_sub(1);
            break;
        }
    }
    if (!job) return false;
    job->function(job->userData);
    if (job->token >= 0) JobManager::ReleaseTaskToken(job->token);
    FreeJob(job);
    return true;
}

WorkerQueue* ChooseWorker()
{
    Manager& m = *g_manager;
    const int looks = m.workerCount < kWorkersLooked ? m.workerCount : kWorkersLooked;
    WorkerQueue* best = nullptr;
    int32_t fewest = 0;  // what best held when it was looked at
    for (int look = 0; look < looks; ++look) {
        const int n = m.workerCount <= kWorkersLooked ? look : std::rand() % m.workerCount;
        WorkerQueue& w = m.workers[n];
        const int32_t queued = w.queued.load();
        if (queued == 0) return &w;
        if (!best || queued < fewest) {
            best = &w;
            fewest = queued;
        }
    }
    return best;
}

}  // namespace

int JobManager::WorkerCountFor(int processors)
{
    const int n = processors - 2;
    return n < 1 ? 1 : n;
}

void JobManager::Init(int workers)
{
    if (g_manager) return;
    auto* m = new Manager;
    m->mainThread = Platform_ThreadCurrentId();
    m->workerCount = workers >= 0 ? workers : WorkerCountFor(Platform_ProcessorCount());
    Mutex_Create(&m->lock, "JobManager");
    InitQueue(m->mainQueue, -1);
    if (m->workerCount > 0) {
        m->workers = new WorkerQueue[size_t(m->workerCount)];
        for (int i = 0; i < m->workerCount; ++i) {
            InitQueue(m->workers[i], i);
            m->workers[i].thread = new CThread;
        }
    }
    g_manager = m;
}

void JobManager::StartWorkers()
{
    if (!g_manager) return;
    for (int i = 0; i < g_manager->workerCount; ++i) {
        WorkerQueue& w = g_manager->workers[i];
        if (!w.thread->Running()) w.thread->Start(&JobManager::WorkerThreadProc, &w, "Job Worker Thread", 1);
    }
}

void JobManager::Shutdown()
{
    Manager* m = g_manager;
    if (!m) return;
    for (int i = 0; i < m->workerCount; ++i) {
        m->workers[i].thread->RequestStop();
        Wake(m->workers[i]);
    }
    for (int i = 0; i < m->workerCount; ++i) {
        m->workers[i].thread->WaitForExit();
        delete m->workers[i].thread;
        m->workers[i].thread = nullptr;
    }
    g_manager = nullptr;
    for (int i = 0; i < m->workerCount; ++i) FreeQueue(m->workers[i]);
    FreeQueue(m->mainQueue);
    delete[] m->workers;
    Mutex_Destroy(&m->lock);
    delete m;
}

bool JobManager::Initialised() { return g_manager != nullptr; }
int JobManager::WorkerCount() { return g_manager ? g_manager->workerCount : 0; }

void JobManager::CountTick() { ++g_ticks; }

int64_t JobManager::AddJob(JobFunction function, void* userData, int32_t token, const int32_t* dependencies,
                           int dependencyCount, bool mainThread, JobFunction dropped)
{
    if (!g_manager) return -1;
    WorkerQueue* q = (g_manager->workerCount == 0 || mainThread) ? &g_manager->mainQueue : ChooseWorker();
    if (!q) return -1;
    return AddToQueue(*q, function, userData, token, dependencies, dependencyCount, dropped);
}

int32_t JobManager::NewTaskToken()
{
    if (!g_manager) return -1;
    MutexLock hold(&g_manager->lock);
    int32_t token = g_manager->nextToken.load();
    int32_t next = int32_t(uint32_t(token) + 1u);
    if (next < 0) next = 0;
    g_manager->nextToken.store(next);
    g_manager->tokens[token] = 1u;
    return token;
}

void JobManager::AcquireTaskToken(int32_t token)
{
    if (!g_manager) return;
    if (!AcquireLocked(token)) ReportError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    if (!g_manager) return;
    bool missing = false;
    bool badCount = false;
    bool removed = false;
    uint32_t count = 0;
    {
        MutexLock hold(&g_manager->lock);
        auto entry = g_manager->tokens.find(token);
        if (entry == g_manager->tokens.end()) {
            missing = true;
        } else {
            count = entry->second;
            if (count == 1) {
                g_manager->tokens.erase(entry);
                removed = true;
            }
            else if (int32_t(count) <= 0) badCount = true;
            else --entry->second;
        }
    }
    // Jobs waiting on the token may run now: every worker with queued jobs
    // looks again.
    if (removed) {
        for (int i = 0; i < g_manager->workerCount; ++i)
            if (g_manager->workers[i].queued.load() > 0) Wake(g_manager->workers[i]);
    }
    if (missing) ReportError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    if (badCount) {
        ReportError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                    token, int32_t(count) - 1);
    }
}

bool JobManager::TokenAlive(int32_t token)
{
    if (!g_manager) return false;
    MutexLock hold(&g_manager->lock);
    return g_manager->tokens.contains(token);
}

int64_t JobManager::RunMainThreadJobs(int64_t budgetMicros)
{
    if (!g_manager || g_manager->mainQueue.queued.load() == 0) return budgetMicros < 0 ? 0 : budgetMicros;
    const int64_t deadline = Timing_Time() + budgetMicros;
    int64_t now = Timing_Time();
    while (now < deadline) {
        if (g_manager->mainQueue.queued.load() == 0) break;
        // When every queued job is blocked nothing can change on this thread
        // before the frame ends: the rest of the budget goes back to the
        // caller instead of being spun away.
        if (!RunOne(g_manager->mainQueue)) break;
        now = Timing_Time();
    }
    const int64_t left = deadline - now;
    return left < 0 ? 0 : left;
}

int64_t JobManager::WorkerThreadProc(CThread* thread)
{
    WorkerQueue& q = *static_cast<WorkerQueue*>(thread->UserData());
    for (;;) {
        const uint64_t seen = WakeCount(q);
        if (thread->StopRequested()) return 0;
        if (q.queued.load() > 0 && RunOne(q)) continue;
        SleepUntilWoken(q, seen);
    }
}
