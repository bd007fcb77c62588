// The sweep of a pass, done in one call once marking is complete: dispose
// hooks, keeping what they may use, freeing the unmarked objects, aging the
// remembered sets and promotion with compaction of the object table (the
// rules are at the top of GC_Main.cpp).
#include <vector>

#include "host/Console.h"
#include "script/GC_Main.h"
#include "script/GC_State.h"
#include "script/Object_Calls.h"
#include "script/Object_Table.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/VXObjectBase.h"

namespace {

struct DisposeCandidate {
    VXObjectBase* object;
    int32_t index;
};

// Still registered where it was found: a hook may have freed it, and a
// freed object's index in the sweep range stays empty for the pass.
bool StillRegistered(const DisposeCandidate& c)
{
    const GCObjectTable& table = GCObjectTable_Get();
    return c.index < table.capacity && table.entries[c.index] == c.object;
}

// Marks everything the objects whose hooks ran can reach: this pass frees
// none of it (a hook may have stored its object anywhere). Objects older
// than g need no tracing: the pass does not free them, and what they hold
// of generation <= g was marked from the remembered set.
void KeepDisposed(GCCollectorState& s, const std::vector<DisposeCandidate>& ran, int g)
{
    struct Restore {
        GCCollectorState& s;
        ~Restore() { s.markGenerationLimit = kGCGenerations; }
    } restore{s};
    s.markGenerationLimit = g;
    for (const DisposeCandidate& c : ran) {
        if (StillRegistered(c)) c.object->Mark(true);
    }
    GCMark_Drain(true, 0, 0);
}

// Runs the "@@Dispose@@" method of every unmarked object of generation <= g
// that has never run it. Nothing has been freed at this point, so a hook
// sees every object it can reach intact.
void RunDisposeHooks(GCCollectorState& s, int g)
{
    if (Variable_FindName("@@Dispose@@") < 0) return;
    const GCObjectTable& table = GCObjectTable_Get();
    std::vector<DisposeCandidate> candidates;
    for (int32_t i = s.sweep.start; i < s.sweep.end && i < table.capacity; ++i) {
        VXObjectBase* object = table.entries[i];
        if (!object || GCMark_IsMarkedIndex(i) || object->generation > g) continue;
        if (object->flags & OBJECT_FLAG_DISPOSED) continue;
        const RValue* method = object->FindDisposeMethod();
        if (method && method->Kind() != VALUE_UNSET) candidates.push_back({object, i});
    }
    if (candidates.empty()) return;

    std::vector<DisposeCandidate> ran;
    ran.reserve(candidates.size());
    for (const DisposeCandidate& c : candidates) {
        if (!StillRegistered(c)) continue;
        // Looked up again: an earlier hook may have changed the member.
        const RValue* cell = c.object->FindDisposeMethod();
        if (!cell || cell->Kind() == VALUE_UNSET) continue;
        const RValue method = *cell;  // an object value: nothing to count
        // Flagged first, so a hook that throws does not run again.
        c.object->flags |= OBJECT_FLAG_DISPOSED;
        ran.push_back(c);
        ScriptVar result;
        Method_CallWithSelf(c.object, &result.Value(), &method, 0, nullptr);
    }
    KeepDisposed(s, ran, g);
}

// Every unmarked object of generation <= g in the sweep range leaves the
// table, with the weak references to it cleared; they are returned for
// destruction.
std::vector<VXObjectBase*> TakeUnmarked(GCCollectorState& s, int g)
{
    GCObjectTable& table = GCObjectTable_Get();
    std::vector<VXObjectBase*> swept;
    const int32_t end = s.sweep.end < table.capacity ? s.sweep.end : table.capacity;
    const int32_t registered = table.count;
    int32_t seen = 0;
    for (int32_t word = s.sweep.start >> 5; word <= (end - 1) >> 5 && seen < registered; ++word) {
        const uint32_t bits = size_t(word) < s.markBits.size() ? s.markBits[size_t(word)] : 0u;
        const int32_t first = word * 32 > s.sweep.start ? word * 32 : s.sweep.start;
        const int32_t last = (word + 1) * 32 < end ? (word + 1) * 32 : end;
        if (bits == 0xFFFFFFFFu && first == word * 32 && last == (word + 1) * 32) {
            seen += 32;
            continue;
        }
        for (int32_t i = first; i < last; ++i) {
            if ((bits >> (i & 31)) & 1u) {
                ++seen;
                continue;
            }
            VXObjectBase* object = table.entries[i];
            if (!object) continue;
            ++seen;
            if (object->generation > g) continue;
            if (object->tableIndex != i) {
                // The table is damaged; freeing this object could only make
                // it worse, so it is left alone.
                DebugConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", i, object->tableIndex);
                continue;
            }
            swept.push_back(object);
        }
    }
    for (VXObjectBase* object : swept) {
        object->BeforeDestroy();
        // Leaving the table also takes it out of the remembered sets.
        table.Unregister(object);
    }
    return swept;
}

// Moves what the sets of generations g - 2 .. 0 hold up one generation, as
// promotion moves their objects.
void AgeRememberedSets(GCCollectorState& s, int g)
{
    for (int i = g - 2; i >= 0; --i) {
        GCGeneration& from = s.generations[i];
        GCGeneration& to = s.generations[i + 1];
        for (auto& e : from.remembered) to.Remember(e.key);
        from.remembered.Clear();
    }
}

// Objects of generations below g - 1 move up one; the objects of the range
// that generations 0..g spanned slide down into consecutive entries, in
// their old order, and every generation's range is widened to its objects'
// new indices.
void PromoteAndCompact(GCCollectorState& s, int g)
{
    GCObjectTable& table = GCObjectTable_Get();
    int32_t first = INT32_MAX, last = -1;
    for (int i = 0; i <= g; ++i) {
        GCGeneration& gen = s.generations[i];
        if (gen.lowIndex < first) first = gen.lowIndex;
        if (gen.highIndex > last) last = gen.highIndex;
        gen.ResetRange();
    }
    if (last >= table.capacity) last = table.capacity - 1;
    int32_t next = first;
    for (int32_t i = first; i <= last; ++i) {
        VXObjectBase* object = table.entries[i];
        if (!object) continue;
        if (object->generation < g - 1) ++object->generation;
        if (next < i) {
            table.entries[next] = object;
            table.entries[i] = nullptr;
            object->tableIndex = next;
        }
        s.generations[object->generation].WidenRange(object->tableIndex);
        ++next;
    }
    // The indices on the free stack may be taken now; the scan finds the
    // free entries.
    table.ClearFreeIndices();
    if (last >= first && table.scanHint > next) table.scanHint = next;
}

}  // namespace

int32_t GCSweep_Run(int g, bool threadActive)
{
    GCCollectorState& s = GC_State();
    GCGeneration& R = s.generations[g];
    RunDisposeHooks(s, g);
    std::vector<VXObjectBase*> swept = TakeUnmarked(s, g);
    R.freed = int32_t(swept.size());
    if (threadActive) GCThread_Submit(&swept);
    else GCFree_DestroyNow(&swept);
    AgeRememberedSets(s, g);
    if (g > 1) PromoteAndCompact(s, g);
    return R.freed;
}
