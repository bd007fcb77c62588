// The "Time.." group: the 21 time-source builtins and the two beat
// conversions, registered in their fixed order (see TimeSource_Manager.h
// for the operations behind them).
//
// Callbacks and argument arrays are taken as the values given; the
// configuration tests the callback with RValue_IsCallable, the rule the
// callable argument getter (VXGCallable) follows: a method, a builtin index
// or a script id.
#include <vector>

#include "function/Function_Support.h"
#include "host/Error.h"
#include "particle/Particle_Builtins.h"
#include "particle/TimeSource_Manager.h"
#include "script/RefArray.h"

namespace {

// A getter's real, or undefined for -1 (also for a count "for ever").
void SetRealOrUndefined(RValue& result, double value)
{
    if (value != -1) result.AssignReal(value);
}

// The optional arguments of time_source_create and time_source_reconfigure
// after the callback: the arguments array, repetitions and expiry type.
struct SourceArguments {
    const RValue* arguments = nullptr;
    int64_t repetitions = 1;
    int32_t expiryType = TIMESOURCE_EXPIRY_AFTER;
};

SourceArguments OptionalSourceArguments(int argc, RValue* args)
{
    SourceArguments a;
    if (argc >= 5) a.arguments = &args[4];
    if (argc >= 6) a.repetitions = VXGI64(args, 5);
    if (argc >= 7) a.expiryType = VXGI32(args, 6);
    return a;
}

FUNCTION_BUILTIN(F_TimeSourceCreate)
{
    if (argc < 4 || argc > 7) {
        Error_Raise("time_source_create: 4-7 arguments are required");
        result.AssignReal(-1);
        return;
    }
    const int32_t parent = VXGI32(args, 0);
    const double period = VXGR(args, 1);
    const int32_t units = VXGI32(args, 2);
    const SourceArguments a = OptionalSourceArguments(argc, args);
    result.AssignReal(TimeSource_Create(parent, period, units, args[3], a.arguments, a.repetitions, a.expiryType));
}

FUNCTION_BUILTIN(F_TimeSourceDestroy)
{
    if (argc < 1) return;
    const int32_t index = VXGI32(args, 0);
    if (argc >= 2 && VXGB(args, 1)) TimeSource_DestroyTree(index);
    else TimeSource_Destroy(index);
}

template <void (*Operation)(int32_t)>
FUNCTION_BUILTIN(F_TimeSourceIndexOperation)
{
    Operation(VXGI32(args, 0));
}

template <class T, T (*Getter)(int32_t)>
FUNCTION_BUILTIN(F_TimeSourceGetter)
{
    SetRealOrUndefined(result, double(Getter(VXGI32(args, 0))));
}

FUNCTION_BUILTIN(F_TimeSourceReconfigure)
{
    if (argc < 4 || argc > 7) {
        Error_Raise("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    const int32_t index = VXGI32(args, 0);
    const double period = VXGR(args, 1);
    const int32_t units = VXGI32(args, 2);
    const SourceArguments a = OptionalSourceArguments(argc, args);
    TimeSource_Reconfigure(index, period, units, args[3], a.arguments, a.repetitions, a.expiryType);
}

FUNCTION_BUILTIN(F_TimeSourceGetChildren)
{
    std::vector<int32_t> children;
    if (!TimeSource_GetChildren(VXGI32(args, 0), &children)) return;
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, int64_t(children.size()));
    if (!array) return;
    for (size_t i = 0; i < children.size(); ++i) array->ElementAt(int32_t(i))->InitReal(children[i]);
}

FUNCTION_BUILTIN(F_TimeSourceExists) { result.AssignBool(TimeSource_Exists(VXGI32(args, 0))); }

FUNCTION_BUILTIN(F_TimeConvertBpm) { result.AssignReal(Time_ConvertBpm(VXGR(args, 0))); }

// With fewer than three arguments nothing past them is read: the call is
// refused as time_source_create refuses a wrong count.
FUNCTION_BUILTIN(F_CallLater)
{
    if (argc < 3) {
        Error_Raise("call_later: 3-4 arguments are required");
        result.AssignReal(-1);
        return;
    }
    const double period = VXGR(args, 0);
    const int32_t units = VXGI32(args, 1);
    const bool repeat = argc >= 4 && VXGB(args, 3);
    result.AssignReal(TimeSource_CallLater(period, units, args[2], repeat));
}

}  // namespace

void Function_Time_Init()
{
    Function_Add("time_source_create", F_TimeSourceCreate, -1, 0);
    Function_Add("time_source_destroy", F_TimeSourceDestroy, -1, 0);
    Function_Add("time_source_start", F_TimeSourceIndexOperation<TimeSource_Start>, 1, 0);
    Function_Add("time_source_stop", F_TimeSourceIndexOperation<TimeSource_Stop>, 1, 0);
    Function_Add("time_source_pause", F_TimeSourceIndexOperation<TimeSource_Pause>, 1, 0);
    Function_Add("time_source_resume", F_TimeSourceIndexOperation<TimeSource_Resume>, 1, 0);
    Function_Add("time_source_reset", F_TimeSourceIndexOperation<TimeSource_Reset>, 1, 0);
    Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1, 0);
    Function_Add("time_source_get_period", F_TimeSourceGetter<double, TimeSource_GetPeriod>, 1, 0);
    Function_Add("time_source_get_reps_completed", F_TimeSourceGetter<int64_t, TimeSource_GetRepsCompleted>, 1,
                 0);
    Function_Add("time_source_get_reps_remaining", F_TimeSourceGetter<int64_t, TimeSource_GetRepsRemaining>, 1,
                 0);
    Function_Add("time_source_get_units", F_TimeSourceGetter<int32_t, TimeSource_GetUnits>, 1, 0);
    Function_Add("time_source_get_time_remaining", F_TimeSourceGetter<double, TimeSource_GetTimeRemaining>, 1, 0);
    Function_Add("time_source_get_state", F_TimeSourceGetter<int32_t, TimeSource_GetState>, 1, 0);
    Function_Add("time_source_get_parent", F_TimeSourceGetter<int32_t, TimeSource_GetParent>, 1, 0);
    Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1, 0);
    Function_Add("time_source_exists", F_TimeSourceExists, 1, 0);
    Function_Add("time_seconds_to_bpm", F_TimeConvertBpm, 1, 0);
    Function_Add("time_bpm_to_seconds", F_TimeConvertBpm, 1, 0);
    Function_Add("call_later", F_CallLater, -1, 0);
    Function_Add("call_cancel", F_TimeSourceIndexOperation<TimeSource_CancelCall>, 1, 0);
}
