// The walk over the instances an object target stands for, as `with`,
// instance_find and instance_exists take it: the object's instances with
// descendants first, then the instances whose object changed this step and
// those being activated this step (both still waiting for the list update
// of the step), taking from those two only the ones of the object or of an
// object below it. An instance changed away from the object this step is
// still in its old object's list and is met there.
//
// The visitor gets every instance of the walk, whatever its flags (callers
// pass over the ones they skip), and returns false to stop it. An instance
// may be met twice (once in a list, once among the step's changes);
// Instance_WalkObjectOnce below meets it once. The step's lists are read in
// place: the visitor must not change them.
#pragma once
#include <cstdint>
#include <vector>

#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_WithList.h"

// False when the visitor stopped the walk.
template <class Visit>
bool Instance_WalkObject(const CObject& object, Visit&& visit)
{
    for (auto* node = object.instancesWithDescendants.first; node; node = node->next)
        if (!visit(node->item)) return false;
    const int32_t target = object.index;
    for (CInstance* i : Instance_ChangedObjectList().items)
        if (Instance_MatchesObject(i, target) && !visit(i)) return false;
    // Those being deactivated are still in their objects' lists; only the
    // ones coming back from the deactivated list are not.
    for (CInstance* i : Instance_ActivationChangeList().items)
        if (i->Has(INSTANCE_IN_DEACTIVATED_LIST) && Instance_MatchesObject(i, target) && !visit(i)) return false;
    return true;
}

// The same walk meeting each instance once, where it is first met: an
// instance changed this step between two objects below the target is in
// its old object's list and among the changes. The
// step's lists empty, the object's list is the whole walk and nothing is
// marked; otherwise the instances met are marked as the with-gathering
// marks them and unmarked before the walk returns, so the visitor runs no
// script code.
template <class Visit>
bool Instance_WalkObjectOnce(const CObject& object, Visit&& visit)
{
    if (Instance_ChangedObjectList().items.empty() && Instance_ActivationChangeList().items.empty()) {
        for (auto* node = object.instancesWithDescendants.first; node; node = node->next)
            if (!visit(node->item)) return false;
        return true;
    }
    std::vector<VXObjectBase*> met;
    met.reserve(size_t(object.instancesWithDescendants.count) + Instance_ChangedObjectList().items.size() +
                Instance_ActivationChangeList().items.size());
    const bool whole = Instance_WalkObject(object, [&](CInstance* i) {
        return WithList_AppendCheck(i, met) || visit(i);
    });
    WithList_EndGathering(met, 0);
    return whole;
}
