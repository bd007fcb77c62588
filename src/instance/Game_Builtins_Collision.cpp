// The collision, place, position and distance builtins.
//
// Query builtins answer an instance reference for the instance found and
// the real -4 (noone) when there is none; their list forms append what they
// find to an existing ds_list (nearest first when ordered) and answer the
// count.
#include <cmath>

#include "ds/DS_List.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

using Query = CInstance* (*)(VXObjectBase*, float, float, float, float, int32_t, bool, bool, InstanceList*);

// The shape queries' common form: (x1, y1, x2, y2, obj, prec, notme) and,
// for the list forms, (list, ordered) after them, the reference point
// being the rectangle's centre.
void ShapeQuery(Query query, RValue& result, VXObjectBase* self, VXObjectBase* other, RValue* args)
{
    // Argument 4 is the object or instance to look for. It is resolved against self and other
    // first, so the query receives a plain target number and needs no other of its own.
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 4), self, other);
    // The null last argument selects the single-hit form: the query's returned pointer is the
    // whole answer, and Builtin_ResultInstance turns it into a reference or noone.
    Builtin_ResultInstance(result, query(self, VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), target,
                                         VXGB(args, 5), VXGB(args, 6), nullptr));
}

// Runs the same query as ShapeQuery but collects every hit in a local InstanceList, then hands
// that to Collision_FillList with the point the ordering is measured from. The query's returned
// pointer is ignored here. The caller chooses refX and refY because the right point depends on the
// shape.
void ShapeQueryList(Query query, RValue& result, VXObjectBase* self, VXObjectBase* other, RValue* args, float refX,
                    float refY)
{
    // The list is looked up before anything else, so a bad list id costs no query and leaves the
    // result as it was on entry.
    CDS_List* list = DsList_GetChecked(VXGI32(args, 7));
    if (!list) return;
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 4), self, other);
    InstanceList found;
    query(self, VXGF(args, 0), VXGF(args, 1), VXGF(args, 2), VXGF(args, 3), target, VXGB(args, 5), VXGB(args, 6),
          &found);
    // The query is never told about ordering; slot 8 is applied only here, while the hits are
    // copied to the ds_list.
    Collision_FillList(found, list, refX, refY, VXGB(args, 8));
    // The count is of this query's hits, not the length of the list: 2 hits added to a list that
    // already held 3 answer 2.
    Builtin_ResultReal(result, double(found.size()));
}

// Corners may come in either order, since the sum is symmetric: 10 and 30 give 20, and so do 30
// and 10.
float CentreX(RValue* args) { return (VXGF(args, 0) + VXGF(args, 2)) / 2; }
float CentreY(RValue* args) { return (VXGF(args, 1) + VXGF(args, 3)) / 2; }

void F_CollisionRectangle(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    ShapeQuery(Collision_Rectangle, r, s, o, a);
}
void F_CollisionRectangleList(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    ShapeQueryList(Collision_Rectangle, r, s, o, a, CentreX(a), CentreY(a));
}
void F_CollisionEllipse(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    // Collision_Shape takes the ellipse as its bounding rectangle, so the four corner arguments
    // pass through just as they do for a rectangle.
    ShapeQuery(Collision_Shape, r, s, o, a);
}
void F_CollisionEllipseList(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    ShapeQueryList(Collision_Shape, r, s, o, a, CentreX(a), CentreY(a));
}
void F_CollisionLine(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    ShapeQuery(Collision_Line, r, s, o, a);
}
void F_CollisionLineList(RValue& r, VXObjectBase* s, VXObjectBase* o, int, RValue* a)
{
    // A line is ordered from its first end point, not from its middle as the other two shapes are.
    // On a line from (0, 0) to (100, 0), a hit near x = 10 comes before one near x = 55; measured
    // from the centre at 50 they would swap.
    ShapeQueryList(Collision_Line, r, s, o, a, VXGF(a, 0), VXGF(a, 1));
}

// Circles: the ellipse of the bounding square (x - r, y - r, x + r, y + r).
void F_CollisionCircle(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // The circle has one number fewer than the four-corner shapes, so the target sits in slot 3
    // and the flags in 4 and 5. ShapeQuery reads fixed slots and can't be used for it.
    const float x = VXGF(args, 0), y = VXGF(args, 1), radius = VXGF(args, 2);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 3), self, other);
    // A circle at (50, 40) with radius 10 is passed as the corners (40, 30) and (60, 50).
    Builtin_ResultInstance(result, Collision_Shape(self, x - radius, y - radius, x + radius, y + radius, target,
                                                   VXGB(args, 4), VXGB(args, 5), nullptr));
}

// The list form of F_CollisionCircle. Slots 6 and 7 hold the list and the ordered flag, one place
// earlier than in ShapeQueryList.
void F_CollisionCircleList(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CDS_List* list = DsList_GetChecked(VXGI32(args, 6));
    if (!list) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1), radius = VXGF(args, 2);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 3), self, other);
    InstanceList found;
    Collision_Shape(self, x - radius, y - radius, x + radius, y + radius, target, VXGB(args, 4), VXGB(args, 5),
                    &found);
    // The centre is already at hand, so ordering uses x and y directly instead of working it back
    // from the corners.
    Collision_FillList(found, list, x, y, VXGB(args, 7));
    Builtin_ResultReal(result, double(found.size()));
}

// A point has only two coordinates, which moves the target to slot 2 and the flags to 3 and 4; the
// list form below continues with the list in 5 and ordered in 6.
void F_CollisionPoint(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    Builtin_ResultInstance(
        result, Collision_Point(self, VXGF(args, 0), VXGF(args, 1), target, VXGB(args, 3), VXGB(args, 4), nullptr));
}

void F_CollisionPointList(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CDS_List* list = DsList_GetChecked(VXGI32(args, 5));
    // As in ShapeQueryList, no list means no query and an untouched result.
    if (!list) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    InstanceList found;
    Collision_Point(self, x, y, target, VXGB(args, 3), VXGB(args, 4), &found);
    Collision_FillList(found, list, x, y, VXGB(args, 6));
    Builtin_ResultReal(result, double(found.size()));
}

// Takes no prec or notme arguments: the test is made for self at the position given, so self is
// passed on as well as being used to resolve the target.
void F_InstancePlace(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    Builtin_ResultInstance(result, Instance_Place(self, VXGF(args, 0), VXGF(args, 1), target, nullptr));
}

void F_InstancePlaceList(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    CDS_List* list = DsList_GetChecked(VXGI32(args, 3));
    if (!list) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    InstanceList found;
    Instance_Place(self, x, y, target, &found);
    // Distances are measured from the position passed in, which need not be where self stands now.
    Collision_FillList(found, list, x, y, VXGB(args, 4));
    Builtin_ResultReal(result, double(found.size()));
}

// Unlike F_InstancePlace, the query itself gets only the point; self and other matter here just
// for resolving the target.
void F_InstancePosition(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    Builtin_ResultInstance(result, Instance_Position(VXGF(args, 0), VXGF(args, 1), target, nullptr));
}

// Registered with four arguments; `ordered` is read when a fifth is passed.
void F_InstancePositionList(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    CDS_List* list = DsList_GetChecked(VXGI32(args, 3));
    if (!list) return;
    const float x = VXGF(args, 0), y = VXGF(args, 1);
    const int32_t target = Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other);
    InstanceList found;
    Instance_Position(x, y, target, &found);
    // argc must be tested first: with four arguments the && stops there, slot 4 is not read and
    // the hits are added unordered.
    Collision_FillList(found, list, x, y, argc > 4 && VXGB(args, 4));
    Builtin_ResultReal(result, double(found.size()));
}

// --- Places.

void F_PlaceFree(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // No target argument exists for this test; self and the position are all that Place_Free gets.
    Builtin_ResultReal(result, Place_Free(self, VXGF(args, 0), VXGF(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    // The object is optional. Without a third argument the test runs against every object, and
    // slot 2 is not read.
    const int32_t target =
        argc > 2 ? Builtin_ResolveTarget(Builtin_TargetArg(args, 2), self, other) : int32_t(kTargetAll);
    Builtin_ResultReal(result, Place_Empty(self, VXGF(args, 0), VXGF(args, 1), target) ? 1.0 : 0.0);
}

// A self or other that is not an instance stays -1 or -2: the test then
// reports a self that is not an instance, or meets nothing.
void F_PlaceMeeting(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    const int32_t target = Builtin_ResolveTargetIfInstance(Builtin_TargetArg(args, 2), self, other);
    // Noone is answered before Place_Meeting is called, so it gives 0 even when self is not an
    // instance, with no report.
    if (target == kTargetNoone) {
        Builtin_ResultReal(result, 0);
        return;
    }
    // Place_Meeting takes the target ahead of the coordinates, the reverse of Place_Empty above;
    // swapping them would still compile through numeric conversion.
    Builtin_ResultReal(result, Place_Meeting(self, target, VXGF(args, 0), VXGF(args, 1)) ? 1.0 : 0.0);
}

// Answers 1 when self's x and y both lie on a multiple of their grid step, within a small
// tolerance. A self that is not an instance answers 0.
void F_PlaceSnapped(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    const CInstance* me = Instance_Cast(self);
    if (!me) {
        Builtin_ResultReal(result, 0);
        return;
    }
    auto snapped = [](double c, double s) {
        // A step of zero or less leaves that axis unconstrained, and also keeps the division below
        // away from zero.
        if (s <= 0) return true;
        // Rounding to the nearest multiple accepts a coordinate just below a grid line as well as
        // just above. With s = 32, c = 95.9995 gives k = 3 and a gap of 0.0005, so it is snapped;
        // truncating would give k = 2 and a gap of nearly 32. c = 100 also gives k = 3, but the
        // gap of 4 fails.
        const double k = std::nearbyint(c / s);
        return std::fabs(c - k * s) < 0.001;
    };
    const bool both = snapped(double(me->x), VXGR(args, 0)) && snapped(double(me->y), VXGR(args, 1));
    Builtin_ResultReal(result, both ? 1.0 : 0.0);
}

// --- Positions.

void F_PositionEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The answer is inverted: a found instance gives 0, a null pointer gives 1.
    Builtin_ResultReal(result, Instance_Position(VXGF(args, 0), VXGF(args, 1), kTargetAll, nullptr) ? 0.0 : 1.0);
}

// Answers a bool, whereas place_meeting answers a real 1 or 0. The result is false from the start
// and is overwritten once the target and the point have been read and tested.
void F_PositionMeeting(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    Builtin_ResultBool(result, false);
    const int32_t target = Builtin_ResolveTargetIfInstance(Builtin_TargetArg(args, 2), self, other);
    Builtin_ResultBool(result, Position_MeetingTree(VXGF(args, 0), VXGF(args, 1), target));
}

// The point alone decides what is affected: self and other are not passed on, and no result is
// written.
void F_PositionDestroy(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Position_Destroy(VXGF(args, 0), VXGF(args, 1));
}

void F_PositionChange(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Position_Change(VXGF(args, 0), VXGF(args, 1), VXGI32(args, 2), VXGB(args, 3));
}

// --- Distances.

void F_DistanceToPoint(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)
{
    // With no calling instance there is no box to measure from, and the result is left unwritten
    // rather than set to a distance.
    CInstance* me = Instance_Cast(self);
    if (!me) return;
    // The bbox fields are read directly below, so they have to be brought up to date first.
    Compute_BoundingBox(me, false);
    const double x = VXGR(args, 0), y = VXGR(args, 1);
    double dx = 0, dy = 0;
    // Each axis contributes only the overshoot past the nearer edge, and zero between the edges,
    // so a point inside the box or on its edge is at distance 0. For a box from 10 to 20 on both
    // axes, the point (23, 6) gives dx = 3, dy = -4 and the answer 5.
    if (x < me->bboxLeft) dx = x - me->bboxLeft;
    else if (x > me->bboxRight) dx = x - me->bboxRight;
    if (y < me->bboxTop) dy = y - me->bboxTop;
    else if (y > me->bboxBottom) dy = y - me->bboxBottom;
    Builtin_ResultReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue* args)
{
    // This start value is also the answer when self is not an instance or no candidate is left,
    // and it is a ceiling: a larger distance does not replace it.
    float best = 1000000.0f;
    CInstance* me = Instance_Cast(self);
    if (me) {
        InstanceList walk;
        // The target goes in unresolved, together with self and other, so Builtin_ResolveTarget is
        // not called first as it is in the queries above.
        Instance_TargetWalk(self, other, Builtin_TargetArg(args, 0), walk);
        for (CInstance* i : walk) {
            // Instances with a flag of the skip mask set may be in the walk, so they are dropped
            // before they can become the nearest.
            if (i->Has(kInstanceSkipMask)) continue;
            const float d = Instance_BoxDistance(i, me);
            if (d < best) best = d;
        }
    }
    Builtin_ResultReal(result, best);
}

}  // namespace

// Binds script names to the bodies above. Those have internal linkage, so this table is how the
// rest of the program reaches them. Argument counts are not given here, yet the bodies read fixed
// slots and rely on them: a slot that moves in a body must move in the registered signature too.
void Game_CollisionBuiltins(GameBuiltinBodies& out)
{
    out["place_free"] = F_PlaceFree;
    out["place_empty"] = F_PlaceEmpty;
    out["place_meeting"] = F_PlaceMeeting;
    out["place_snapped"] = F_PlaceSnapped;
    out["distance_to_point"] = F_DistanceToPoint;
    out["distance_to_object"] = F_DistanceToObject;
    out["collision_point"] = F_CollisionPoint;
    out["collision_point_list"] = F_CollisionPointList;
    out["collision_rectangle"] = F_CollisionRectangle;
    out["collision_rectangle_list"] = F_CollisionRectangleList;
    out["collision_circle"] = F_CollisionCircle;
    out["collision_circle_list"] = F_CollisionCircleList;
    out["collision_ellipse"] = F_CollisionEllipse;
    out["collision_ellipse_list"] = F_CollisionEllipseList;
    out["collision_line"] = F_CollisionLine;
    out["collision_line_list"] = F_CollisionLineList;
    out["instance_position"] = F_InstancePosition;
    out["instance_position_list"] = F_InstancePositionList;
    out["instance_place"] = F_InstancePlace;
    out["instance_place_list"] = F_InstancePlaceList;
    out["position_empty"] = F_PositionEmpty;
    out["position_meeting"] = F_PositionMeeting;
    out["position_destroy"] = F_PositionDestroy;
    out["position_change"] = F_PositionChange;
}
