// The asset misc, its world queries: the range tests between an instance
// and an instance or a point, the facing of a step, and the drops the
// player can pick up.
//
// function __inRange(subject, target, limitIns, limitPoint) {   // the six tests, each with its limits
//     with (subject) {
//         if (is_numeric(target)) {
//             if (subject == target) return true;
//             return distance_to_object(target) <= limitIns;
//         }
//         return distance_to_point(target.x, target.y) <= limitPoint;
//     }
//     return undefined;
// }
// function inRange(subject, target) {              // 192, 128
//     ... in the point branch:
//         var dist = floor(distance_to_point(target.x, target.y));
//         show_debug_message("aim dist: " + string(dist));
//         show_debug_message("max aim dist: " + string(128));
//         return dist <= 128;
// }
// function inRangeEntity(subject, target) { ... 32, 32 }
// function inRangeDepot(subject, target)  { ... 32, 32 }
// function inRangeElement(subject, target) { ... 0, 0 }
// function inRangeShop(subject, target)   { ... 64, 64 }
// function inRangeLoot(subject, target)   { ... 32, 32 }
//
// function faceDir(dx, dy) {
//     return round(point_direction(0, 0, dx, dy) / 45) mod 8;
// }
//
// function findDropsInRange(player) {
//     var result = [], R = 5;
//     var px = floor(player.x / 32), py = floor(player.y / 32);
//     for (var dx = -R; dx <= R; dx++)
//         for (var dy = -R; dy <= R; dy++)
//             with (objDrop)
//                 if (worldInd == player.worldInd && floor(x / 32) == px + dx && floor(y / 32) == py + dy
//                         && inRangeLoot(player, id))
//                     array_push(result, id);
//     return result;
// }
#include <cmath>
#include <cstdint>

#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "session/Session_Handles.h"

namespace {

// faceDir of two finite numbers, worked out here as the builtins compute
// it: point_direction from the origin in single precision (its arguments
// taken as floats, the angle in [0, 360]), the nearest eighth by round
// (halves to even, a whole number: never -0), mod 8.
double FaceDirOfNumbers(double dx, double dy)
{
    constexpr float kPi = 3.1415927f;
    const float x = Compiled_Float(dx) - 0.0f, y = Compiled_Float(dy) - 0.0f;
    float direction = 0;
    if (x == 0) {
        direction = y > 0 ? 270.0f : y < 0 ? 90.0f : 0.0f;
    } else {
        const float a = std::atan2(y, x) * 180.0f / kPi;
        direction = a <= 0 ? -a : 360.0f - a;
    }
    const int64_t eighth = int64_t(std::nearbyint(double(direction) / 45.0));
    return double(eighth % 8);
}

constinit CompiledString s_aimDist{"aim dist: "};
constinit CompiledString s_maxAimDist{"max aim dist: "};

constexpr double kLootTiles = 5;

constexpr double kFirstInstanceId = 100000;

// The instance the subject names when it is an instance id (a whole number
// or a reference from the first instance id), as the with statement takes
// it: true, with the instance, or null when none by that id lives and is
// active. False for any other value, which the with statement resolves.
bool InstanceOfId(VXObjectBase* self, VXObjectBase* other, const ScriptVar& subject, VXObjectBase*& instance)
{
    const RValue& v = subject.Value();
    const bool id = v.Kind() == VALUE_REF ? v.v32 >= kFirstInstanceId
                                          : v.Kind() == VALUE_REAL && v.val >= kFirstInstanceId &&
                                                v.val <= INT32_MAX && v.val == std::trunc(v.val);
    if (!id) return false;
    instance = nullptr;
    if (Compiled_InstanceExists(b_instance_exists, self, other, subject)) instance = CompiledTarget(subject).Object();
    return true;
}

// is_numeric(value), answered in place.
bool IsNumeric(const ScriptVar& value)
{
    const uint32_t k = value.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF;
}

// The range test run with the subject's instance s as self (and o, the
// caller's self, as other). `aim` is inRange's point branch.
ScriptVar RangeOf(VXObjectBase* s, VXObjectBase* o, const ScriptVar& subject, const ScriptVar& target,
                  double limitIns, double limitPoint, bool aim)
{
    if (IsNumeric(target)) {
        if (subject == target) return ScriptVar(true);
        return ScriptVar(Compiled_CallBuiltin(b_distance_to_object, s, o, target) <= ScriptVar(limitIns));
    }
    ScriptVar dist = Compiled_CallBuiltin(b_distance_to_point, s, o, Compiled_GetMember(target, v_x),
                                          Compiled_GetMember(target, v_y));
    if (aim) {
        dist = Compiled_CallBuiltin(b_floor, s, o, dist);
        Compiled_CallBuiltin(b_show_debug_message, s, o, ScriptVar(s_aimDist) + Compiled_CallBuiltin(b_string, s, o, dist));
        Compiled_CallBuiltin(b_show_debug_message, s, o,
                             ScriptVar(s_maxAimDist) + Compiled_CallBuiltin(b_string, s, o, ScriptVar(limitPoint)));
    }
    return ScriptVar(dist <= ScriptVar(limitPoint));
}

// The shared range test: the first instance the subject names decides;
// undefined when it names none. An instance id is looked up directly;
// anything else goes through the with statement.
ScriptVar RangeTest(VXObjectBase* self, VXObjectBase* other, const ScriptVar& subject, const ScriptVar& target,
                    double limitIns, double limitPoint, bool aim)
{
    if (VXObjectBase* instance = nullptr; InstanceOfId(self, other, subject, instance))
        return instance ? RangeOf(instance, self, subject, target, limitIns, limitPoint, aim) : ScriptVar();
    ScriptVar answer;
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    SWithIterator it;
    if (it.Begin(&s, &o, &subject.Value()) > 0) answer = RangeOf(s, o, subject, target, limitIns, limitPoint, aim);
    it.End(&s, &o);
    return answer;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_inRange)
{
    CompiledFrame frame(dvl_Script_inRange_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 192, 128, true));
}

COMPILED_FUNCTION(dvl_Script_inRangeEntity)
{
    CompiledFrame frame(dvl_Script_inRangeEntity_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 32, 32, false));
}

COMPILED_FUNCTION(dvl_Script_inRangeDepot)
{
    CompiledFrame frame(dvl_Script_inRangeDepot_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 32, 32, false));
}

COMPILED_FUNCTION(dvl_Script_inRangeElement)
{
    CompiledFrame frame(dvl_Script_inRangeElement_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 0, 0, false));
}

COMPILED_FUNCTION(dvl_Script_inRangeShop)
{
    CompiledFrame frame(dvl_Script_inRangeShop_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 64, 64, false));
}

COMPILED_FUNCTION(dvl_Script_inRangeLoot)
{
    CompiledFrame frame(dvl_Script_inRangeLoot_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(RangeTest(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), 32, 32, false));
}

COMPILED_FUNCTION(dvl_Script_faceDir)
{
    CompiledFrame frame(dvl_Script_faceDir_entry, self, result, argc, args);
    frame.Line(29);
    const RValue &dx = frame.Arg(0), &dy = frame.Arg(1);
    if (dx.Kind() == VALUE_REAL && dy.Kind() == VALUE_REAL && std::isfinite(dx.val) && std::isfinite(dy.val))
        return frame.Return(ScriptVar(FaceDirOfNumbers(dx.val, dy.val)));
    const ScriptVar zero(0.0);
    const ScriptVar d = Compiled_CallBuiltin(b_point_direction, self, other, zero, zero, frame.Arg(0), frame.Arg(1));
    return frame.Return(Compiled_CallBuiltin(b_round, self, other, d / ScriptVar(45.0)) % ScriptVar(8.0));
}

COMPILED_FUNCTION(dvl_Script_findDropsInRange)
{
    CompiledFrame frame(dvl_Script_findDropsInRange_entry, self, result, argc, args);
    const ScriptVar player(frame.Arg(0));
    frame.Line(33);
    ScriptVar found = ScriptVar::NewArray();
    const ScriptVar tile(kTile);
    frame.Line(34);
    const ScriptVar px = Compiled_CallBuiltin(b_floor, self, other, Compiled_GetMember(player, v_x) / tile);
    const ScriptVar py = Compiled_CallBuiltin(b_floor, self, other, Compiled_GetMember(player, v_y) / tile);
    const ScriptVar world = Compiled_GetMember(player, v_worldInd);
    const ScriptVar drops(kObjDrop);
    frame.Line(35);
    for (double dx = -kLootTiles; dx <= kLootTiles; ++dx) {
        frame.Line(36);
        for (double dy = -kLootTiles; dy <= kLootTiles; ++dy) {
            frame.Line(37);
            VXObjectBase* s = self;
            VXObjectBase* o = other;
            SWithIterator it;
            if (it.Begin(&s, &o, &drops.Value()) > 0) {
                do {
                    frame.Line(38);
                    if (Compiled_GetMember(s, v_worldInd) != world) continue;
                    if (Compiled_CallBuiltin(b_floor, s, o, Compiled_GetMember(s, v_x) / tile) != px + ScriptVar(dx))
                        continue;
                    if (Compiled_CallBuiltin(b_floor, s, o, Compiled_GetMember(s, v_y) / tile) != py + ScriptVar(dy))
                        continue;
                    const ScriptVar drop = Compiled_GetMember(s, v_id);
                    if (!Compiled_CallScript(dvl_Script_inRangeLoot, s, o, player, drop).Bool()) continue;
                    frame.Line(40);
                    Compiled_CallBuiltin(b_array_push, s, o, found, drop);
                } while (it.Next(&s));
            }
            it.End(&s, &o);
        }
    }
    frame.Line(41);
    return frame.Return(found);
}
