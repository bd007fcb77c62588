// objEntity, the method moveStep that Create binds: one frame of the walk
// along the queued points. The logical position jumps to the point being
// approached, the drawn position glides there at getSpeed tiles a second,
// independent of the frame rate.
//
// moveStep = function() {
//     hopTimer--;
//     if (movePathSize == 0) return;
//     var startY = y;
//     if (!visible && id != global.playerIns) {
//         var p = ds_queue_dequeue(movePath); movePathSize--;
//         x = p.x; y = p.y; draw_x = x; draw_y = y;
//         hopTimer = hopTime;
//         return;
//     }
//     if (movePathSize > 2 && hopTimer < 0) {
//         var p = ds_queue_dequeue(movePath); movePathSize--;
//         x = p.x; y = p.y; draw_x = p.x; draw_y = p.y;
//         hopTimer = hopTime;
//     }
//     var frames = global.room_speed * delta_time / 1000000;
//     var head = ds_queue_head(movePath);
//     var step = getSpeed() * 32 / global.room_speed * frames;
//     deltaX = clamp(head.x - draw_x, -step, step);
//     deltaY = clamp(head.y - draw_y, -step, step);
//     action = "Stand";
//     var dist = point_distance(draw_x, draw_y, head.x, head.y);
//     if (deltaX != 0 && deltaY != 0) { deltaX /= 2; deltaY /= 2; step /= 2; }
//     if (dist > step) {
//         x = head.x; y = head.y;
//         action = "Walk";
//         face = scrFaceToCompassStr(faceDir(deltaX, deltaY));
//         walking = true;
//     } else {
//         ds_queue_dequeue(movePath); movePathSize--;
//         draw_x = head.x; draw_y = head.y;
//         applySprites();
//         depth = -y - x;
//         walking = false;
//         adjacent = true;
//         return;
//     }
//     draw_x += deltaX;
//     draw_y += deltaY;
//     if (y != startY) depth = -y - x;
//     applySprites();
// }
//
// The counter and the queue agree while only these methods change them;
// should the queue run dry first (a record named movePathSize), the
// counter is set to 0 and the walk stops, instead of reading a point that
// is not there.
#include <algorithm>
#include <cmath>

#include "foundation/World.h"
#include "world/objEntity/objEntity_Methods.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {

constinit CompiledString s_objEntityMoveStep_Stand{"Stand"};
constinit CompiledString s_objEntityMoveStep_Walk{"Walk"};

bool AllReal(const ScriptVar& a, const ScriptVar& b, const ScriptVar& c, const ScriptVar& d)
{
    return a.Kind() == VALUE_REAL && b.Kind() == VALUE_REAL && c.Kind() == VALUE_REAL && d.Kind() == VALUE_REAL;
}

// point_distance(x1, y1, x2, y2) as the builtin computes it (in single
// precision), worked out here for numbers.
ScriptVar PointDistance(VXObjectBase* self, VXObjectBase* other, const ScriptVar& x1, const ScriptVar& y1,
                        const ScriptVar& x2, const ScriptVar& y2)
{
    if (!AllReal(x1, y1, x2, y2)) return Compiled_CallBuiltin(b_point_distance, self, other, x1, y1, x2, y2);
    const float dx = Compiled_Float(x2.Real()) - Compiled_Float(x1.Real());
    const float dy = Compiled_Float(y2.Real()) - Compiled_Float(y1.Real());
    return ScriptVar(double(std::sqrt(dx * dx + dy * dy)));
}

struct Walker {
    VXObjectBase* self;
    VXObjectBase* other;

    ScriptVar Get(const CompiledVariable& v) const { return Compiled_GetMember(self, v); }
    void Set(const CompiledVariable& v, const ScriptVar& value) const { Compiled_SetMember(self, v, value); }
    // The head point taken off the queue; undefined when the queue is empty
    // (the counter then goes to 0 with it).
    ScriptVar Dequeue() const
    {
        const ScriptVar point = Compiled_CallBuiltin(b_ds_queue_dequeue, self, other, Get(v_movePath));
        if (point.Kind() == VALUE_UNDEFINED) {
            Set(v_movePathSize, ScriptVar(0.0));
            return point;
        }
        Set(v_movePathSize, Get(v_movePathSize) - ScriptVar(1.0));
        return point;
    }
    // Both positions on the point.
    void JumpTo(const ScriptVar& point) const
    {
        Set(v_x, Compiled_GetMember(point, v_x));
        Set(v_y, Compiled_GetMember(point, v_y));
        Set(v_draw_x, Get(v_x));
        Set(v_draw_y, Get(v_y));
    }
    // x and y are the instance's own numbers.
    void Depth() const { Compiled_SetReal(self, v_depth, 0.0 - Compiled_GetReal(self, v_y) - Compiled_GetReal(self, v_x)); }
    void ApplySprites() const { Compiled_CallOwnMember(self, v_applySprites, other); }
};
}  // namespace

ScriptVar Entity_Clamp(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value, const ScriptVar& lo,
                       const ScriptVar& hi)
{
    if (!AllReal(value, lo, hi, hi)) return Compiled_CallBuiltin(b_clamp, self, other, value, lo, hi);
    return ScriptVar(std::min(hi.Real(), std::max(lo.Real(), value.Real())));
}

COMPILED_FUNCTION(dvl_Script_moveStep_dvl_Object_objEntity_Create_0)
{
    CompiledFrame frame(dvl_Script_moveStep_dvl_Object_objEntity_Create_0_entry, self, result, argc, args);
    const Walker w{self, other};
    frame.Line(2);
    Compiled_AddReal(self, v_hopTimer, -1.0);
    frame.Line(3);
    if (Compiled_MemberEquals(self, v_movePathSize, ScriptVar(0.0))) return frame.Return();
    frame.Line(4);
    const ScriptVar startY = w.Get(v_y);
    frame.Line(5);
    if (!Compiled_GetBool(self, v_visible) && w.Get(v_id) != Compiled_GetGlobal(v_playerIns)) {
        frame.Line(6);
        const ScriptVar p = w.Dequeue();
        if (p.Kind() == VALUE_UNDEFINED) return frame.Return();
        frame.Line(7);
        w.Set(v_x, Compiled_GetMember(p, v_x));
        w.Set(v_y, Compiled_GetMember(p, v_y));
        w.Set(v_draw_x, w.Get(v_x));
        w.Set(v_draw_y, w.Get(v_y));
        frame.Line(8);
        w.Set(v_hopTimer, w.Get(v_hopTime));
        return frame.Return();
    }
    frame.Line(11);
    if (w.Get(v_movePathSize) > ScriptVar(2.0) && w.Get(v_hopTimer) < ScriptVar(0.0)) {
        frame.Line(12);
        const ScriptVar p = w.Dequeue();
        if (p.Kind() == VALUE_UNDEFINED) return frame.Return();
        frame.Line(13);
        w.JumpTo(p);
        frame.Line(14);
        w.Set(v_hopTimer, w.Get(v_hopTime));
    }
    frame.Line(16);
    const ScriptVar roomSpeed = Compiled_GetGlobal(v_room_speed);
    const ScriptVar frames = roomSpeed * Compiled_GetGlobal(v_delta_time) / ScriptVar(1000000.0);
    frame.Line(17);
    const ScriptVar head = Compiled_CallBuiltin(b_ds_queue_head, self, other, w.Get(v_movePath));
    if (head.Kind() == VALUE_UNDEFINED) {
        w.Set(v_movePathSize, ScriptVar(0.0));
        return frame.Return();
    }
    const ScriptVar hx = Compiled_GetMember(head, v_x), hy = Compiled_GetMember(head, v_y);
    frame.Line(18);
    ScriptVar step = Compiled_CallOwnMember(self, v_getSpeed, other) * ScriptVar(kTile) / roomSpeed * frames;
    frame.Line(19);
    const ScriptVar lo = ScriptVar(0.0) - step;
    w.Set(v_deltaX, Entity_Clamp(self, other, hx - w.Get(v_draw_x), lo, step));
    frame.Line(20);
    w.Set(v_deltaY, Entity_Clamp(self, other, hy - w.Get(v_draw_y), lo, step));
    frame.Line(21);
    w.Set(v_action, s_objEntityMoveStep_Stand);
    frame.Line(22);
    const ScriptVar dist =
        PointDistance(self, other, w.Get(v_draw_x), w.Get(v_draw_y), hx, hy);
    frame.Line(23);
    if (w.Get(v_deltaX) != ScriptVar(0.0) && w.Get(v_deltaY) != ScriptVar(0.0)) {
        const ScriptVar two(2.0);
        w.Set(v_deltaX, w.Get(v_deltaX) / two);
        w.Set(v_deltaY, w.Get(v_deltaY) / two);
        step /= two;
    }
    frame.Line(24);
    if (dist > step) {
        frame.Line(25);
        w.Set(v_x, hx);
        w.Set(v_y, hy);
        frame.Line(26);
        w.Set(v_action, s_objEntityMoveStep_Walk);
        frame.Line(27);
        w.Set(v_face, Compiled_CallScript(dvl_Script_scrFaceToCompassStr, self, other,
                                          Compiled_CallScript(dvl_Script_faceDir, self, other, w.Get(v_deltaX),
                                                              w.Get(v_deltaY))));
        frame.Line(28);
        w.Set(v_walking, ScriptVar(true));
    } else {
        frame.Line(30);
        w.Dequeue();
        frame.Line(31);
        w.Set(v_draw_x, hx);
        w.Set(v_draw_y, hy);
        frame.Line(32);
        w.ApplySprites();
        frame.Line(33);
        w.Depth();
        frame.Line(34);
        w.Set(v_walking, ScriptVar(false));
        frame.Line(35);
        w.Set(v_adjacent, ScriptVar(true));
        frame.Line(36);
        return frame.Return();
    }
    frame.Line(38);
    w.Set(v_draw_x, w.Get(v_draw_x) + w.Get(v_deltaX));
    frame.Line(39);
    w.Set(v_draw_y, w.Get(v_draw_y) + w.Get(v_deltaY));
    frame.Line(40);
    if (w.Get(v_y) != startY) w.Depth();
    frame.Line(41);
    w.ApplySprites();
    return frame.Return();
}
