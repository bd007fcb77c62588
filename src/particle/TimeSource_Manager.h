// Time sources by index: the operations behind the time_source_* builtins,
// call_later and call_cancel. Each finds the source (roots 0 and 1 are the
// lookup roots: root 2 and its call_later sources are reached only by
// call_later and call_cancel), checks its kind and applies one operation of
// the tree (TimeSource.h).
//
// Refusals print one line on the debug console and change nothing:
//   "Error: Index %d does not correspond to an existing time source\n"
//   "Error: Cannot destroy a built-in time source\n"
//   "Error: Cannot destroy the time source (index %d) until its children have been destroyed\n"
//   "Error: Cannot change the state of a stateless built-in time source\n"
//   "Error: Cannot reset a built-in time source\n"
//   "Error: Cannot stop a built-in time source\n"
//   "Error: Failed to create the time source\n"
// Getters answer -1 for what they cannot answer (a built-in source, a
// missing one after its message).
//
// A destroy request never deletes a source while its callback (or, for a
// tree, a callback in it) runs: it marks instead, and a marked source is
// absent for every operation here (TimeSource_Find skips it).
//
// Main thread only; callbacks may call all of these.
#pragma once
#include <cstdint>

#include "particle/TimeSource.h"

// Root 0, then root 1, searched depth first; null when absent or marked.
CTimeSource* TimeSource_Find(int32_t index);
// The new source's index, or -1.
int32_t TimeSource_Create(int32_t parentIndex, double period, int32_t units, const RValue& callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType);
int32_t TimeSource_CallLater(double period, int32_t units, const RValue& callback, bool repeat);
void TimeSource_CancelCall(int32_t index);
void TimeSource_Destroy(int32_t index);
void TimeSource_DestroyTree(int32_t index);
bool TimeSource_Exists(int32_t index);
// The children's indices in child order; false (after the message) when the
// index names no source.
bool TimeSource_GetChildren(int32_t index, std::vector<int32_t>* children);
int32_t TimeSource_GetParent(int32_t index);
double TimeSource_GetPeriod(int32_t index);
int64_t TimeSource_GetRepsCompleted(int32_t index);
int64_t TimeSource_GetRepsRemaining(int32_t index);
int32_t TimeSource_GetState(int32_t index);
double TimeSource_GetTimeRemaining(int32_t index);
int32_t TimeSource_GetUnits(int32_t index);
void TimeSource_Start(int32_t index);
void TimeSource_Pause(int32_t index);
void TimeSource_Resume(int32_t index);
void TimeSource_Stop(int32_t index);
void TimeSource_Reset(int32_t index);
void TimeSource_Reconfigure(int32_t index, double period, int32_t units, const RValue& callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType);
// The script-made sources alive, marked ones included (the resource count
// "timeSourceCount").
int32_t TimeSource_CountAll();
// 60 / x for x > 0; +infinity otherwise (not a number included): seconds
// per beat from beats per minute and back.
double Time_ConvertBpm(double x);
