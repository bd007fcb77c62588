// The asset scrClient, the world events with which the server shows its own
// path finding and line-of-sight checks as markers (cases of scrClientJson's
// loop over a Deltas message). The markers have no world test.
//
// case "DEBUG_pathEndpointAdd":
//     var m = instance_create_layer(delta.x * 32, delta.y * 32, "Instances", objDebugBlock);
//     m.idFlag = int64(1);
//     break;
// case "DEBUG_pathEndpointDelete":
//     with (objDebugBlock) if (x / 32 == delta.x) if (y / 32 == delta.y) instance_destroy();
//     break;
// case "DEBUG_losCheck":
//     with (objDebugBlock) if (idFlag == int64(2)) instance_destroy();
//     for (var i = 0; i < array_length(delta.points); i++) {
//         var m = instance_create_layer(delta.points[i].x * 32, delta.points[i].y * 32, "Instances", objDebugBlock);
//         m.idFlag = int64(2);
//         m.sprite_index = 624;
//     }
//     break;
//
// Coordinates are checked first (finite numbers; every point a struct with
// them); markers count against the step's feedback cap.
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

constexpr double kSprLosPoint = 624;
constexpr double kPathEndpoint = 1;
constexpr double kLosPoint = 2;

void Marker(const DeltaEvent& e, const ScriptVar& tx, const ScriptVar& ty, double flag)
{
    const ScriptVar m = scrClient_Feedback(kObjDebugBlock, tx * ScriptVar(kTile), ty * ScriptVar(kTile), e.self, e.other);
    if (!Compiled_CallBuiltin(b_instance_exists, e.self, e.other, m).Bool()) return;
    Compiled_SetMember(m, v_idFlag, Compiled_CallBuiltin(b_int64, e.self, e.other, ScriptVar(flag)));
    if (flag == kLosPoint) Compiled_SetMember(m, v_sprite_index, ScriptVar(kSprLosPoint));
}
}  // namespace

void scrClient_DeltaPathEndpointAdd(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"DEBUG_pathEndpointAdd", delta, self, other};
    ScriptVar x, y;
    if (!e.Number(v_x, "x", x) || !e.Number(v_y, "y", y)) return;
    Marker(e, x, y, kPathEndpoint);
}

void scrClient_DeltaPathEndpointDelete(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"DEBUG_pathEndpointDelete", delta, self, other};
    ScriptVar x, y;
    if (!e.Number(v_x, "x", x) || !e.Number(v_y, "y", y)) return;
    e.ToAll(kObjDebugBlock, [&](VXObjectBase* s, VXObjectBase* o) {
        if (Compiled_GetMember(s, v_x) / ScriptVar(kTile) != x) return;
        if (Compiled_GetMember(s, v_y) / ScriptVar(kTile) != y) return;
        Compiled_CallBuiltin(b_instance_destroy, s, o);
    });
}

void scrClient_DeltaLosCheck(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"DEBUG_losCheck", delta, self, other};
    const ScriptVar points = e.Get(v_points);
    if (!Compiled_CallBuiltin(b_is_array, self, other, points).Bool()) return e.Drop("points");
    for (int32_t i = 0; i < points.Length(); ++i) {
        const ScriptVar p = points[i];
        if (!Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() || !World_IsNumber(Compiled_GetMember(p, v_x)) ||
            !World_IsNumber(Compiled_GetMember(p, v_y)))
            return e.Drop("points[].x/y");
    }
    const ScriptVar los = Compiled_CallBuiltin(b_int64, self, other, ScriptVar(kLosPoint));
    e.ToAll(kObjDebugBlock, [&](VXObjectBase* s, VXObjectBase* o) {
        if (Compiled_GetMember(s, v_idFlag) == los) Compiled_CallBuiltin(b_instance_destroy, s, o);
    });
    for (int32_t i = 0; i < points.Length(); ++i) {
        const ScriptVar p = points[i];
        Marker(e, Compiled_GetMember(p, v_x), Compiled_GetMember(p, v_y), kLosPoint);
    }
}
