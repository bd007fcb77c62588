// The job manager's frame-loop entry points. No job can be queued yet, so
// the main-thread service hands the whole budget back.
#include "host/Job_Manager.h"

namespace {
uint64_t g_ticks = 0;
}

void JobManager::Init() { g_ticks = 0; }
void JobManager::StartWorkers() {}
void JobManager::Shutdown() {}
void JobManager::CountTick() { ++g_ticks; }
int64_t JobManager::RunMainThreadJobs(int64_t budgetMicros) { return budgetMicros < 0 ? 0 : budgetMicros; }
