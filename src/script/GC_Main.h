// The collector's entry points that the frame loop and shutdown call.
#pragma once
#include <cstdint>

// The per-frame collection (generation -1: as the budget allows; 4: the
// oldest generation).
void GC_FrameCollect(int generation);
// A full collection of all generations.
void GC_CollectAll();
// Stops the collector thread (harmless when none runs).
void GC_StopThread();
// Deletes objects waiting on the deletion lists within the budget
// (microseconds); returns the budget left.
int64_t GC_TrimDeferredDeletes(int64_t budgetMicros);
