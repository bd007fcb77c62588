// Collector entry points. No script object exists before the object model
// does, so there is nothing to collect or delete yet.
#include "script/GC_Main.h"

void GC_FrameCollect(int) {}
void GC_CollectAll() {}
void GC_StopThread() {}
int64_t GC_TrimDeferredDeletes(int64_t budgetMicros) { return budgetMicros < 0 ? 0 : budgetMicros; }
