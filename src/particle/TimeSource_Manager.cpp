// Time sources by index (see TimeSource_Manager.h).
#include "particle/TimeSource_Manager.h"

#include <limits>

#include "host/Console.h"

namespace {

// Shared by FindOrSay and TimeSource_CancelCall, which searches root 2 by itself, so a bad index
// prints the same line on either route.
void NoSuchSource(int32_t index)
{
    DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", index);
}

// Guards the static_casts to CConfigurableTimeSource in this file. Those casts are unchecked, so a
// type added here must really be that class, or they become undefined behaviour.
bool IsScriptKind(const CTimeSource* source)
{
    return source->GetType() == TIMESOURCE_SCRIPT || source->GetType() == TIMESOURCE_SELF_DESTRUCTING;
}

// Find with the index message when absent.
CTimeSource* FindOrSay(int32_t index)
{
    CTimeSource* source = TimeSource_Find(index);
    if (!source) NoSuchSource(index);
    return source;
}

// The script source at index for a getter: null, silently, for a built-in
// one; null after the message for a missing one.
CConfigurableTimeSource* ScriptSourceForQuery(int32_t index)
{
    CTimeSource* source = FindOrSay(index);
    if (!source || !IsScriptKind(source)) return nullptr;
    return static_cast<CConfigurableTimeSource*>(source);
}

// The stateful source at index (root 1 or a script source) for a state
// change; null after the message otherwise.
CStatefulTimeSource* StatefulSource(int32_t index)
{
    CTimeSource* source = FindOrSay(index);
    if (!source) return nullptr;
    // Tests the exact types that carry a state, because the cast below is unchecked. Every other
    // type gets the stateless message.
    if (source->GetType() != TIMESOURCE_BUILTIN_STATEFUL && source->GetType() != TIMESOURCE_SCRIPT) {
        DebugConsole.Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// The script source at index for stop, reset and reconfigure; null after
// the message otherwise.
CConfigurableTimeSource* ScriptSource(int32_t index, const char* refusal)
{
    CTimeSource* source = FindOrSay(index);
    if (!source) return nullptr;
    if (!IsScriptKind(source)) {
        // The refusal goes through "%s" so that its text is printed as data and never read as a
        // format string.
        DebugConsole.Output("%s", refusal);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

// Deletes a script source at once, or marks it while its callback runs.
void DestroySource(CConfigurableTimeSource* source)
{
    // Deleting a source inside its own callback would free the object while its code is still on
    // the call stack, hence the mark. Otherwise the parent deletes its child, and the caller's
    // pointer is dead once this returns.
    if (source->IsInCallback()) source->MarkForDestruction(false);
    else source->GetParent()->DestroyChild(source);
}

}  // namespace

CTimeSource* TimeSource_Find(int32_t index)
{
    for (int root : {0, 1}) {
        CTimeSource* found = TimeSource_GetRoot(root)->FindByIndex(index);
        if (!found) continue;
        // The kind test must come first, since only a script source may be cast to read the mark.
        // A marked match ends the whole search with null; root 1 is not tried after a marked hit
        // under root 0.
        if (IsScriptKind(found) && static_cast<CConfigurableTimeSource*>(found)->IsMarkedForDestruction())
            return nullptr;
        return found;
    }
    return nullptr;
}

// Returns -1 both for a missing parent and for a failed creation; only the console line tells them
// apart. The parent is looked up under roots 0 and 1, so a marked source or one made by call_later
// cannot be a parent.
int32_t TimeSource_Create(int32_t parentIndex, double period, int32_t units, const RValue& callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    CTimeSource* parent = FindOrSay(parentIndex);
    if (!parent) return -1;
    CConfigurableTimeSource* made = parent->CreateChild(period, units, callback, arguments, repetitions, expiryType);
    if (!made) {
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    return made->GetIndex();
}

// Attaches straight to root 2, which TimeSource_Find does not search. The returned index is
// therefore of use to TimeSource_CancelCall, not to the other operations here.
int32_t TimeSource_CallLater(double period, int32_t units, const RValue& callback, bool repeat)
{
    CConfigurableTimeSource* made = TimeSource_GetRoot(2)->CreateSelfDestructingChild(period, units, callback, repeat);
    if (!made) {
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    return made->GetIndex();
}

void TimeSource_CancelCall(int32_t index)
{
    CTimeSource* source = TimeSource_GetRoot(2)->FindByIndex(index);
    if (!source) return NoSuchSource(index);
    // The search can end on root 2 itself, which has to be refused before the cast.
    if (!IsScriptKind(source)) {
        DebugConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    DestroySource(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_Destroy(int32_t index)
{
    CTimeSource* source = FindOrSay(index);
    if (!source) return;
    if (!IsScriptKind(source)) {
        DebugConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // Checked before DestroySource, so a source with children is refused even while its callback
    // runs, and it stays unmarked.
    if (source->ChildCount() > 0) {
        DebugConsole.Output("Error: Cannot destroy the time source (index %d) until its children have been "
                            "destroyed\n",
                            index);
        return;
    }
    DestroySource(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_DestroyTree(int32_t index)
{
    CTimeSource* source = FindOrSay(index);
    if (!source) return;
    // Asks about the whole subtree, not just this source: a callback running in a deep descendant
    // is enough to put off the deletion. The argument true marks the tree, where DestroySource
    // passes false for a single source.
    if (source->FindInCallback()) source->MarkForDestruction(true);
    else source->GetParent()->DestroyChild(source);
}

bool TimeSource_Exists(int32_t index) { return TimeSource_Find(index) != nullptr; }

bool TimeSource_GetChildren(int32_t index, std::vector<int32_t>* children)
{
    // The lookup comes before the clear, so on failure the caller's vector keeps its old contents.
    CTimeSource* source = FindOrSay(index);
    if (!source) return false;
    children->clear();
    for (const CConfigurableTimeSource* child : source->GetChildren()) children->push_back(child->GetIndex());
    return true;
}

int32_t TimeSource_GetParent(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetParent()->GetIndex() : -1;
}

double TimeSource_GetPeriod(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetPeriod() : -1;
}

int64_t TimeSource_GetRepsCompleted(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetRepsCompleted() : -1;
}

int64_t TimeSource_GetRepsRemaining(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetRepsRemaining() : -1;
}

// Does not use ScriptSourceForQuery, because root 1 has a state to report too. The type test is
// the one in StatefulSource, but a stateless source gets -1 without a message.
int32_t TimeSource_GetState(int32_t index)
{
    CTimeSource* source = FindOrSay(index);
    if (!source) return -1;
    if (source->GetType() != TIMESOURCE_BUILTIN_STATEFUL && source->GetType() != TIMESOURCE_SCRIPT) return -1;
    return static_cast<CStatefulTimeSource*>(source)->GetState();
}

double TimeSource_GetTimeRemaining(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetTimeRemaining() : -1;
}

int32_t TimeSource_GetUnits(int32_t index)
{
    CConfigurableTimeSource* source = ScriptSourceForQuery(index);
    return source ? source->GetUnits() : -1;
}

// Root 1 starts through CStatefulTimeSource::Start, a script source through
// its own (which also restarts a count that ran out).
void TimeSource_Start(int32_t index)
{
    if (CStatefulTimeSource* source = StatefulSource(index)) source->Start();
}

void TimeSource_Pause(int32_t index)
{
    // Null needs no handling here, as StatefulSource has already printed the reason.
    if (CStatefulTimeSource* source = StatefulSource(index)) source->Pause();
}

void TimeSource_Resume(int32_t index)
{
    if (CStatefulTimeSource* source = StatefulSource(index)) source->Resume();
}

// Goes through ScriptSource rather than StatefulSource, so root 1 can be started, paused and
// resumed but not stopped.
void TimeSource_Stop(int32_t index)
{
    if (CConfigurableTimeSource* source = ScriptSource(index, "Error: Cannot stop a built-in time source\n"))
        source->Stop();
}

void TimeSource_Reset(int32_t index)
{
    if (CConfigurableTimeSource* source = ScriptSource(index, "Error: Cannot reset a built-in time source\n"))
        source->Reset();
}

void TimeSource_Reconfigure(int32_t index, double period, int32_t units, const RValue& callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // The new settings go to the existing source; nothing is destroyed or created here.
    if (CConfigurableTimeSource* source = ScriptSource(index, "Error: Cannot reset a built-in time source\n"))
        TimeSource_Configure(source, period, units, callback, arguments, repetitions, expiryType);
}

int32_t TimeSource_CountAll()
{
    int32_t count = 0;
    for (int root = 0; root < 3; ++root) TimeSource_GetRoot(root)->CountSources(&count);
    // CountSources adds each root to the running count as well, so the three roots are taken off:
    // with no script sources the count is 3 and the result 0.
    return count - 3;
}

double Time_ConvertBpm(double x)
{
    // The same division serves both ways: 120 beats per minute gives 0.5 seconds per beat, and 0.5
    // gives 120 back. A NaN fails the comparison and so falls through to infinity with zero and
    // the negatives.
    if (x > 0) return 60.0 / x;
    return std::numeric_limits<double>::infinity();
}
