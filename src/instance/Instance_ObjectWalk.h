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
// may be met twice (once in a list, once among the step's changes); callers
// that must meet it once filter it themselves. The step's lists are read in
// place: the visitor must not change them.
#pragma once
#include <cstdint>

#include "instance/CInstance.h"
#include "instance/CObject.h"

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
