// Background jobs: worker threads run queued jobs, and jobs marked for the
// main thread run in the frame's spare time.
#pragma once
#include <cstdint>

class JobManager {
public:
    static void Init();
    static void StartWorkers();
    // Stops and joins the workers (shutdown).
    static void Shutdown();
    // Counts one frame tick.
    static void CountTick();
    // Runs main-thread jobs within the budget (microseconds); returns the
    // unspent time, at least 0.
    static int64_t RunMainThreadJobs(int64_t budgetMicros);
};
