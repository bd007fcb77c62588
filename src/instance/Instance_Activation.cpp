// Activation and deactivation (see Instance_Activation.h).
#include "instance/Instance_Activation.h"

#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Instance_Queries.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"

namespace {

// The buffer behind Instance_ActiveList. It is refilled in place, so a returned reference holds
// its contents only until the next call of that function or of Instance_DeactivateRegion; callers
// that change activation while looping take a copy.
std::vector<CInstance*>& ActiveSnapshot()
{
    static std::vector<CInstance*> list;
    return list;
}

std::vector<CInstance*>& DeactivatedSnapshot()
{
    static std::vector<CInstance*> list;
    return list;
}

// Only the deactivated bit of the skip mask is set: the instance can be
// activated.
bool OnlyDeactivated(const CInstance* i) { return (i->instanceFlags & kInstanceSkipMask) == INSTANCE_DEACTIVATED; }

// Edges are used as given, without reordering. With left 100 and width -50, right is 50, and only
// a box reaching from 50 or less to 100 or more passes as not outside.
struct Region {
    float left, top, right, bottom;
};

// Strict comparisons, so touching counts as overlap: with right at 100, a box starting at 100 is
// not outside, one starting at 100.5 is. Partial overlap is enough.
bool BoxOutside(const CInstance* i, const Region& r)
{
    return i->bboxTop > r.bottom || r.top > i->bboxBottom || i->bboxLeft > r.right || r.left > i->bboxRight;
}

bool PointOutside(const CInstance* i, const Region& r)
{
    return i->y > r.bottom || r.top > i->y || i->x > r.right || i->x < r.left;
}

bool HasShape(const CInstance* i) { return i->spriteIndex >= 0 || i->maskIndex >= 0; }

}  // namespace

const std::vector<CInstance*>& Instance_ActiveList(void (*callback)(CInstance*, void*), void* context)
{
    std::vector<CInstance*>& list = ActiveSnapshot();
    list.clear();
    CRoom* room = Room_Current();
    if (!room) return list;
    auto visit = [&](CInstance* i) {
        if (callback) callback(i, context);
        else list.push_back(i);
    };
    for (CInstance* i = room->activeHead; i; i = i->next)
        if (!i->Has(kInstanceSkipMask)) visit(i);
    // With no pending changes the deactivated list holds nothing unmarked, so the second walk is
    // skipped.
    if (!Instance_ActivationChangeList().Empty())
        for (CInstance* i = room->deactivatedHead; i; i = i->next)
            if (!i->Has(kInstanceSkipMask)) visit(i);
    return list;
}

const std::vector<CInstance*>& Instance_DeactivatedList(void (*callback)(CInstance*, void*), void* context)
{
    std::vector<CInstance*>& list = DeactivatedSnapshot();
    list.clear();
    CRoom* room = Room_Current();
    if (!room) return list;
    auto visit = [&](CInstance* i) {
        // Flags decide, not list membership: the active list may still hold marked instances, and
        // the deactivated list unmarked ones.
        if (!i->Has(INSTANCE_DEACTIVATED) || i->Has(kInstanceGoneMask)) return;
        if (callback) callback(i, context);
        // Reached with a callback too, so an instance the callback has just activated is still in
        // the returned list.
        list.push_back(i);
    };
    if (!Instance_ActivationChangeList().Empty())
        for (CInstance* i = room->activeHead; i; i = i->next) visit(i);
    for (CInstance* i = room->deactivatedHead; i; i = i->next) visit(i);
    return list;
}

void Instance_ActivateAll()
{
    // A copy: activating changes what a later snapshot would hold.
    const std::vector<CInstance*> deactivated = Instance_DeactivatedList();
    for (CInstance* i : deactivated) {
        if (!OnlyDeactivated(i)) continue;
        // Clearing the mark alone is not enough: a non-empty change list is what makes
        // Instance_ActiveList look through the deactivated list, where this instance may still be.
        Instance_ActivationChangeList().AddUnique(i);
        i->SetDeactivated(false);
    }
}

void Instance_ActivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target)
{
    if (target == -1 || target == -2) {
        CInstance* i = Instance_Cast(target == -1 ? self : other);
        if (i && !i->Has(kInstanceGoneMask)) i->Activate();
        return;
    }
    if (target == -3) {
        const std::vector<CInstance*> deactivated = Instance_DeactivatedList();
        for (CInstance* i : deactivated)
            if (OnlyDeactivated(i)) i->Activate();
        return;
    }
    if (target >= kFirstInstanceId) {
        CInstance* i = CInstance_Find(target);
        if (i && !i->Has(kInstanceGoneMask) && i->Has(INSTANCE_DEACTIVATED)) i->Activate();
        return;
    }
    // Self, other, all and instance ids are handled above, so what remains is an object index;
    // other negative values do nothing.
    if (target < 0) return;
    const std::vector<CInstance*> deactivated = Instance_DeactivatedList();
    for (CInstance* i : deactivated)
        if (OnlyDeactivated(i) && Instance_MatchesObject(i, target)) i->Activate();
}

void Instance_DeactivateAll(VXObjectBase* self, bool notMe)
{
    const std::vector<CInstance*> active = Instance_ActiveList();
    // The caller is deactivated with the rest and brought back below, which also activates a
    // caller that was already deactivated.
    for (CInstance* i : active) i->Deactivate();
    CInstance* me = Instance_Cast(self);
    if (notMe && me && !me->Has(kInstanceGoneMask)) me->Activate();
}

void Instance_DeactivateTarget(VXObjectBase* self, VXObjectBase* other, int32_t target)
{
    InstanceList walk;
    Instance_TargetWalk(self, other, target, walk);
    for (CInstance* i : walk)
        if (!i->Has(kInstanceSkipMask)) i->Deactivate();
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside)
{
    struct Context {
        Region region;
        bool inside;
    } context{{left, top, left + width, top + height}, inside};
    // The lambda captures nothing so that it converts to a plain function pointer; region and mode
    // travel through the context.
    Instance_DeactivatedList(
        [](CInstance* i, void* p) {
            const auto* c = static_cast<Context*>(p);
            bool outside;
            if (HasShape(i)) {
                Compute_BoundingBox(i, false);
                outside = BoxOutside(i, c->region);
            } else {
                outside = PointOutside(i, c->region);
            }
            // Skips when the two are equal: outside the region while acting inside (both true), or
            // within it while acting outside (both false).
            if (outside == c->inside) return;
            if (i->Has(INSTANCE_DEACTIVATED) && !i->Has(kInstanceGoneMask)) i->Activate();
        },
        &context);
}

void Instance_DeactivateRegion(VXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe)
{
    CRoom* room = Room_Current();
    ActiveSnapshot().clear();
    if (!room) return;
    const Region region{left, top, left + width, top + height};
    auto consider = [&](CInstance* i) {
        if (i->Has(kInstanceSkipMask)) return;
        Compute_BoundingBox(i, false);
        // For a region from 0 to 100 on both axes, a box from 40 to 60 gives false, which differs
        // from inside = true and deactivates; with inside = false it stays active.
        if (BoxOutside(i, region) != inside) i->Deactivate();
    };
    for (CInstance* i = room->activeHead; i; i = i->next) consider(i);
    // Tested after the first walk because deactivations there can themselves add pending changes.
    // Instances still marked are dropped by the skip mask test.
    if (!Instance_ActivationChangeList().Empty())
        for (CInstance* i = room->deactivatedHead; i; i = i->next) consider(i);
    CInstance* me = Instance_Cast(self);
    if (notMe && me && !me->Has(kInstanceGoneMask) && me->Has(INSTANCE_DEACTIVATED)) me->Activate();
}
