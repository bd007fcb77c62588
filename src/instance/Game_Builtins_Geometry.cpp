// The point_in_* and rectangle_in_* builtins: every argument a 32-bit
// float, the answer a real (see Game_Geometry.h).
#include "instance/Game_Builtin_Args.h"
#include "instance/Game_Builtins.h"
#include "instance/Game_Geometry.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

// Like the others in this group, it is a pure forwarder: self, other and the argument count are
// ignored, and the slots are passed on in order. The count is not checked, so six arguments must
// be present.
void F_PointInRectangle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    // Reading as 32-bit floats limits precision for large coordinates: 16777217 becomes 16777216,
    // so a point one unit past an edge there counts as being on it.
    Builtin_ResultReal(r, Point_InRectangle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4), VXGF(a, 5)));
}

void F_PointInTriangle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    Builtin_ResultReal(r, Point_InTriangle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4), VXGF(a, 5),
                                           VXGF(a, 6), VXGF(a, 7)));
}

void F_PointInCircle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    Builtin_ResultReal(r, Point_InCircle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4)));
}

void F_RectangleInRectangle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    // The helper's number goes out as it is, with no reduction to 1 or 0, so a return value other
    // than those two would reach the script unchanged.
    Builtin_ResultReal(r, Rectangle_InRectangle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4),
                                                VXGF(a, 5), VXGF(a, 6), VXGF(a, 7)));
}

void F_RectangleInTriangle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    // Ten slots are read, 0 to 9, the longest argument list in this group.
    Builtin_ResultReal(r, Rectangle_InTriangle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4),
                                               VXGF(a, 5), VXGF(a, 6), VXGF(a, 7), VXGF(a, 8), VXGF(a, 9)));
}

void F_RectangleInCircle(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* a)
{
    Builtin_ResultReal(r, Rectangle_InCircle(VXGF(a, 0), VXGF(a, 1), VXGF(a, 2), VXGF(a, 3), VXGF(a, 4), VXGF(a, 5),
                                             VXGF(a, 6)));
}

}  // namespace

// Each name must stay paired with the body that reads its number of slots, from five for
// point_in_circle to ten for rectangle_in_triangle.
void Game_GeometryBuiltins(GameBuiltinBodies& out)
{
    out["point_in_rectangle"] = F_PointInRectangle;
    out["point_in_triangle"] = F_PointInTriangle;
    out["point_in_circle"] = F_PointInCircle;
    out["rectangle_in_rectangle"] = F_RectangleInRectangle;
    out["rectangle_in_triangle"] = F_RectangleInTriangle;
    out["rectangle_in_circle"] = F_RectangleInCircle;
}
