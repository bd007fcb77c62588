// The with-gathering: the instances a `with` statement is about to visit.
// The statement's collector appends every instance it reaches to its target
// array, each once (an instance reached again, through two object kinds,
// moves to the end), then ends the gathering. An instance
// is marked as gathered by a bit of its flags, on the line of the flags
// the collector reads anyway, and the bit is cleared again when the
// gathering ends, so it is never set between statements. Main thread only
// (the interpreter and compiled code run there).
#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "instance/CInstance.h"

// Appends the instance to out; true when this gathering had it already (it
// then moves from its place to the end, still once). Reserve out's room
// first: the gathering must end (WithList_EndGathering) for every instance
// appended.
inline bool WithList_AppendCheck(CInstance* instance, std::vector<VXObjectBase*>& out)
{
    if (instance->Has(INSTANCE_WITH_GATHERED)) {
        const auto at = std::find(out.rbegin(), out.rend(), static_cast<VXObjectBase*>(instance));
        if (at != out.rend()) std::rotate(std::prev(at.base()), at.base(), out.end());
        return true;
    }
    instance->instanceFlags |= INSTANCE_WITH_GATHERED;
    out.push_back(instance);
    return false;
}
// Ends the gathering of out's instances from index `from` on.
void WithList_EndGathering(std::vector<VXObjectBase*>& out, size_t from);
