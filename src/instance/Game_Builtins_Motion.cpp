// The motion and movement builtins: motion_*, move_* and path_start/end.
// All act on the calling instance and do nothing for a caller that is not
// one (move_and_collide reports it).
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Instance_Builtins.h"
#include "instance/Instance_Motion.h"
#include "instance/Instance_Move.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"

namespace {

void F_MotionAdd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) i->AddMotion(VXGF(args, 0), VXGF(args, 1));
}

void F_MotionSet(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) return;
    // Both arguments are read before the instance is changed, and the setters then run in turn,
    // direction first. F_MotionAdd instead passes both numbers to one call that adds to the
    // present motion.
    const float direction = VXGF(args, 0), speed = VXGF(args, 1);
    i->SetDirection(direction);
    i->SetSpeed(speed);
}

void F_MoveTowardsPoint(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_TowardsPoint(i, VXGF(args, 0), VXGF(args, 1), VXGF(args, 2));
}

// One body serves two builtins. All is fixed at compile time, and each instantiation is an
// ordinary function whose address fits the table: false is registered under the _solid name, true
// under the _all name. The next two templates work the same way.
template <bool All>
void F_MoveBounce(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_Bounce(i, VXGB(args, 0), All);
}

template <bool All>
void F_MoveContact(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_Contact(i, VXGF(args, 0), VXGF(args, 1), All);
}

template <bool All>
void F_MoveOutside(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_Outside(i, VXGF(args, 0), VXGF(args, 1), All);
}

void F_MoveSnap(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_Snap(i, VXGF(args, 0), VXGF(args, 1));
}

void F_MoveRandom(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    if (CInstance* i = Instance_Cast(self)) Move_Random(i, VXGF(args, 0), VXGF(args, 1));
}

void F_MoveWrap(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // The two leading flags are separate bools, and only the third argument is a number.
    if (CInstance* i = Instance_Cast(self)) Move_Wrap(i, VXGB(args, 0), VXGB(args, 1), VXGF(args, 2));
}

void F_MoveAndCollide(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) {
        Error_Raise("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // The result becomes an array before the move, so a move that meets nothing answers an empty
    // array rather than no value.
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // Optional arguments only overwrite fields of this struct; one that is left out keeps the
    // struct's default.
    MoveAndCollideArgs a;
    a.dx = VXGF(args, 0);
    a.dy = VXGF(args, 1);
    // Without an other instance, -2 stays: it names nothing, and nothing
    // blocks the move.
    a.target = Builtin_ResolveTargetIfInstance(Builtin_TargetArg(args, 2), self, other);
    if (argc >= 4 && Builtin_ArgGiven(argc, args, 3)) a.iterations = VXGI32(args, 3);
    // The offsets count as a pair: with five arguments the fifth is ignored, and only from six on
    // are slots 4 and 5 looked at. Each can still be skipped on its own through Builtin_ArgGiven.
    if (argc >= 6) {
        if (Builtin_ArgGiven(argc, args, 4)) a.xoff = VXGF(args, 4);
        if (Builtin_ArgGiven(argc, args, 5)) a.yoff = VXGF(args, 5);
    }
    // The same pairing as above: a call with seven arguments uses only the first six.
    if (argc >= 8) {
        if (Builtin_ArgGiven(argc, args, 6)) a.xConstraint = VXGF(args, 6);
        if (Builtin_ArgGiven(argc, args, 7)) a.yConstraint = VXGF(args, 7);
    }
    // The instance is moved by this call; the steps after it only report whom it met.
    const std::vector<CInstance*> met = Move_AndCollide(i, a);
    if (met.empty()) return;
    // The array gets its full length first, so that ElementAt has a slot for each index. The
    // references keep the order in which Move_AndCollide returned the instances.
    RefArray_SetLength(array, int32_t(met.size()));
    for (size_t k = 0; k < met.size(); ++k) RValue_SetInstanceRef(*array->ElementAt(int32_t(k)), met[k]->id);
}

void F_PathStart(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    CInstance* i = Instance_Cast(self);
    if (!i) return;
    const int32_t path = VXGI32(args, 0);
    const float speed = VXGF(args, 1);
    const int32_t endAction = VXGI32(args, 2);
    const bool absolute = VXGB(args, 3);
    // Instance_StartPath takes the opposite sense of the script's flag, so absolute = true is
    // passed as false. All four arguments are read before the path is started.
    Instance_StartPath(i, path, speed, 1, 0, !absolute, endAction);
}

void F_PathEnd(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*)
{
    // Ending a path goes through the same call as starting one, with path -1 and speed 0.
    if (CInstance* i = Instance_Cast(self)) Instance_StartPath(i, -1, 0, 1, 0, false, 0);
}

}  // namespace

// The template instantiations named here are the only ones, so a new _solid or _all variant needs
// its own entry to exist at all.
void Game_MotionBuiltins(GameBuiltinBodies& out)
{
    out["move_random"] = F_MoveRandom;
    out["move_snap"] = F_MoveSnap;
    out["move_towards_point"] = F_MoveTowardsPoint;
    out["move_contact_solid"] = F_MoveContact<false>;
    out["move_contact_all"] = F_MoveContact<true>;
    out["move_outside_solid"] = F_MoveOutside<false>;
    out["move_outside_all"] = F_MoveOutside<true>;
    out["move_and_collide"] = F_MoveAndCollide;
    out["move_bounce_solid"] = F_MoveBounce<false>;
    out["move_bounce_all"] = F_MoveBounce<true>;
    out["move_wrap"] = F_MoveWrap;
    out["motion_set"] = F_MotionSet;
    out["motion_add"] = F_MotionAdd;
    out["path_start"] = F_PathStart;
    out["path_end"] = F_PathEnd;
}
