// Background jobs: a fixed set of worker threads runs queued jobs (a
// function and its data), and jobs marked for the main thread run in the
// frame's spare time. A job may hold a task token and may wait until given
// tokens are gone, so that an owner can start several jobs and a completion
// job that runs only after all of them have finished:
//
//   int32_t token = JobManager::NewTaskToken();
//   for (...) JobManager::AddJob(Work, data, token, nullptr, 0, false);
//   JobManager::ReleaseTaskToken(token);               // the creator's reference
//   JobManager::AddJob(Done, data, -1, &token, 1, false);
//
// Locks: each queue's "JobWorker" lock guards its ring; the manager's
// "JobManager" lock guards the token table. The only nesting is a queue lock
// and then the manager's lock (the dependency check of a queued job). An
// idle worker sleeps until woken (a job for it, a token gone, a stop); the
// lock of its sleep is taken alone.
//
// Errors (a token that does not exist, a bad reference count) raise a
// runtime error on the thread that started the manager; a worker thread must
// never enter the script error path, so there they go to the debug console.
#pragma once
#include <cstdint>

class CThread;

class JobManager {
public:
    using JobFunction = void (*)(void* userData);

    // The number of workers for a machine with this many logical processors:
    // two are left to the main thread and the engine, and there is at least
    // one worker.
    static int WorkerCountFor(int processors);

    // Creates the queues, the token table and the locks; workers = -1 takes
    // WorkerCountFor(the processors of this machine). The calling thread is
    // the main thread from then on. Does nothing when already made.
    static void Init(int workers = -1);
    // Starts every worker's thread ("Job Worker Thread", normal priority).
    static void StartWorkers();
    // Stops and joins every worker; jobs still queued are dropped without
    // running (their drop functions called) and every token is forgotten.
    // Init may follow again.
    static void Shutdown();
    static bool Initialised();
    static int WorkerCount();

    // Counts one frame tick.
    static void CountTick();

    // Queues a job: on the main queue when mainThread is set or there are no
    // workers, else on the least busy worker. The job holds token (-1 for
    // none), which gains a reference until the job has run, and waits until
    // every token of the dependency array (copied) has left the table.
    // Returns the job's id, or -1 when the function is missing or the
    // manager is not made. A job dropped at shutdown calls dropped (when
    // given) with its data instead, so that data the job owns is freed.
    static int64_t AddJob(JobFunction function, void* userData, int32_t token,
                          const int32_t* dependencies, int dependencyCount, bool mainThread,
                          JobFunction dropped = nullptr);
    // The drop function of a job whose data is one T it deletes when it runs.
    template <class T>
    static void DeleteData(void* userData)
    {
        delete static_cast<T*>(userData);
    }

    // A new token with one reference.
    static int32_t NewTaskToken();
    static void AcquireTaskToken(int32_t token);
    // Drops one reference; the token leaves the table at the last one.
    static void ReleaseTaskToken(int32_t token);
    // Whether the token is still in the table.
    static bool TokenAlive(int32_t token);

    // Runs main-queue jobs until the budget (microseconds) is spent, the
    // queue is empty or every job in it is blocked; returns the unspent
    // time, at least 0.
    static int64_t RunMainThreadJobs(int64_t budgetMicros);

    // The worker loop.
    static int64_t WorkerThreadProc(CThread* thread);
};
