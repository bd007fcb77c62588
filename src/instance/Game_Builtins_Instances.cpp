// The instance builtins beyond the first set: instance_copy,
// instance_id_get and activation and deactivation.
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Instance_Activation.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

void F_InstanceCopy(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    const bool perform = VXGB(args, 0);
    CRoom* room = Room_Current();
    CInstance* me = Instance_Cast(self);
    // Checked before an id is drawn or anything is allocated, so a failed copy uses up no id. The
    // answer is then a real -1, not an instance reference.
    if (!room || !me) {
        Builtin_ResultReal(result, -1);
        return;
    }
    // The counter holds the last id given out, hence the increment before use: from 100005 the
    // copy gets 100006, and the counter stays there.
    const int32_t id = ++Instance_IdCounter();
    auto* copy = new CInstance(me->x, me->y, id, me->objectIndex, true);
    copy->CopyFrom(*me, true);
    // Set again after CopyFrom, so the copy keeps its own id whatever the copying did to that
    // field. Two instances must not share one.
    copy->id = id;
    // The copy is a new instance: not on the original's layer yet, and not
    // in the collision tree until the room enters it.
    copy->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE);
    // The room receives the copy before its events run, so creation code acts on an instance that
    // is already in the room. Nothing here deletes it afterwards.
    room->AddExistingInstance(copy);
    if (perform) {
        // Pre-create runs before create, with the copy as both self and other. The done flag is
        // set only after both; without perform neither runs and the flag is not touched here.
        Perform_Event_Safe(copy, copy, EVENT_PRECREATE, 0);
        Perform_Event_Safe(copy, copy, EVENT_CREATE, 0);
        copy->instanceFlags |= INSTANCE_CREATE_DONE;
    }
    RValue_SetInstanceRef(result, copy->id);
}

// Walks the active list from its head, counting in k until it reaches n: for n = 1 the head is
// passed over at k = 0 and the second instance is taken. A negative n, an n past the end or no
// room gives noone. The id is answered as a plain real. Every call starts again at the head, so
// looping over all n costs quadratic time.
void F_InstanceIdGet(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t n = VXGI32(args, 0);
    CRoom* room = Room_Current();
    int32_t k = 0;
    const CInstance* found = nullptr;
    if (room && n >= 0)
        for (const CInstance* i = room->activeHead; i && !found; i = i->next, ++k)
            if (k == n) found = i;
    Builtin_ResultReal(result, found ? double(found->id) : double(kTargetNoone));
}

void F_ActivateAll(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Instance_ActivateAll(); }

void F_ActivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // The target is passed on unresolved; self and other go with it so that it can be interpreted
    // there.
    Instance_ActivateTarget(self, other, Builtin_TargetArg(args, 0));
}

void F_ActivateRegion(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Instance_ActivateRegion(VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGB(args, 4));
}

// Deactivation takes self along with the flag, while F_ActivateAll needs neither.
void F_DeactivateAll(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    Instance_DeactivateAll(self, VXGB(args, 0));
}

void F_DeactivateObject(RValue&, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Instance_DeactivateTarget(self, other, Builtin_TargetArg(args, 0));
}

void F_DeactivateRegion(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // Slots 4 and 5 are both flags, and self is needed here although F_ActivateRegion does without
    // it.
    Instance_DeactivateRegion(self, VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), VXGB(args, 4),
                              VXGB(args, 5));
}

}  // namespace

// The activation and deactivation bodies write no result; only instance_copy and instance_id_get
// answer a value.
void Game_InstancesBuiltins(GameBuiltinBodies& out)
{
    out["instance_copy"] = F_InstanceCopy;
    out["instance_id_get"] = F_InstanceIdGet;
    out["instance_deactivate_all"] = F_DeactivateAll;
    out["instance_deactivate_object"] = F_DeactivateObject;
    out["instance_deactivate_region"] = F_DeactivateRegion;
    out["instance_activate_all"] = F_ActivateAll;
    out["instance_activate_object"] = F_ActivateObject;
    out["instance_activate_region"] = F_ActivateRegion;
}
