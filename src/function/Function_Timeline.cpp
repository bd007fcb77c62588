// The timeline builtins of the resource group: thin wrappers over the
// timeline table (sequence/Timeline_Table.h).
#include "function/Function_Timeline.h"

#include <cstring>

#include "function/Function_Support.h"
#include "function/Function_Types.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "sequence/Timeline_Table.h"

namespace {

// Lets scripts query and edit timelines by number. A body that takes a timeline reads its number
// from the first argument and resolves it through the timeline table on every call, so no timeline
// pointer outlives the call. The edits quietly do nothing for an unknown timeline, except
// deletion, which raises an error. Timeline_RegisterBuiltins ties the bodies, visible only in this
// source, to their script names.
FUNCTION_BUILTIN(F_TimelineExists) { result.AssignReal(TimeLine_Exists(VXGI32(args, 0)) ? 1 : 0); }

FUNCTION_BUILTIN(F_TimelineGetName)
{
    const char* name = TimeLine_Name(VXGI32(args, 0));
    // A null name becomes empty text of length 0; strlen is never run on it.
    Function_SetText(result, name ? name : "", name ? std::strlen(name) : 0);
}

FUNCTION_BUILTIN(F_TimelineAdd) { result.AssignReal(TimeLine_Add()); }

FUNCTION_BUILTIN(F_TimelineDelete)
{
    const int32_t index = VXGI32(args, 0);
    if (!TimeLine_Exists(index)) {
        Error_Raise("Trying to delete non-existing timeline.");
        result.AssignReal(0);
        return;
    }
    result.AssignReal(TimeLine_Delete(index) ? 1 : 0);
}

FUNCTION_BUILTIN(F_TimelineMomentClear)
{
    CTimeLine* timeline = TimeLine_Data(VXGI32(args, 0));
    const int32_t time = VXGI32(args, 1);
    if (timeline) timeline->DeleteMoment(time);
}

FUNCTION_BUILTIN(F_TimelineClear)
{
    if (CTimeLine* timeline = TimeLine_Data(VXGI32(args, 0))) timeline->Clear();
}

FUNCTION_BUILTIN(F_TimelineMomentAdd) { DebugConsole.Output("timeline_moment_add :: deprecated function\n"); }

// The script: a method's script index, else the argument as a script index.
FUNCTION_BUILTIN(F_TimelineMomentAddScript)
{
    CTimeLine* timeline = TimeLine_Data(VXGI32(args, 0));
    if (!timeline) return;
    const int32_t time = VXGI32(args, 1);
    // The cast holds only because JS_IsCallable has accepted the value. A method that matches no
    // script yields -1 here, and that is stored like any other index.
    const int32_t script = JS_IsCallable(&args[2]) ? Method_GetScriptIndex(static_cast<CScriptRef*>(args[2].obj))
                                                   : VXGI32(args, 2);
    // A time holds one script: adding at a time already present replaces its script and adds no
    // second moment.
    if (timeline->FindMoment(time) < 0) timeline->AddMoment(time, script);
    else timeline->SetMomentScript(time, script);
}

FUNCTION_BUILTIN(F_TimelineSize)
{
    const CTimeLine* timeline = TimeLine_Data(VXGI32(args, 0));
    // -1 tells an unknown timeline from an empty one, which gives 0.
    result.AssignReal(timeline ? timeline->GetMomentCount() : -1);
}

FUNCTION_BUILTIN(F_TimelineMaxMoment)
{
    const CTimeLine* timeline = TimeLine_Data(VXGI32(args, 0));
    // Taken from the last moment, which relies on the moments being kept in time order.
    result.AssignReal(timeline ? timeline->GetMomentTime(timeline->GetMomentCount() - 1) : -1);
}

}  // namespace

void Timeline_RegisterBuiltins()
{
    Function_Add("timeline_exists", F_TimelineExists, 1, 0);
    Function_Add("timeline_get_name", F_TimelineGetName, 1, 0);
    Function_Add("timeline_add", F_TimelineAdd, 0, 0);
    Function_Add("timeline_delete", F_TimelineDelete, 1, 0);
    Function_Add("timeline_moment_clear", F_TimelineMomentClear, 2, 0);
    Function_Add("timeline_clear", F_TimelineClear, 1, 0);
    Function_Add("timeline_moment_add", F_TimelineMomentAdd, 3, 0);
    Function_Add("timeline_moment_add_script", F_TimelineMomentAddScript, 3, 0);
    Function_Add("timeline_size", F_TimelineSize, 1, 0);
    Function_Add("timeline_max_moment", F_TimelineMaxMoment, 1, 0);
}
