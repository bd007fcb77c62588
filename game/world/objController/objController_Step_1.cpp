// objController, Begin Step: shows only the entities near the view. The
// camera view of view 0, widened by 128 pixels on every side (the whole
// plane without a camera), is kept in four globals; an entity is visible
// when its position lies in that area, edges included, and it belongs to
// the local player's world (tested only for a position inside). Before the
// local player exists the world is undefined, so every entity with a world
// number is hidden.
//
// The step's count of world feedback instances starts again (the events of
// the step before are traced when some were refused).
//
// scrClient_feedbackStepEnd();
// var camera = view_camera[0];
// if (camera >= 0) {
//     global.cameraLeftExtended = camera_get_view_x(camera) - 128;
//     global.cameraTopExtended = camera_get_view_y(camera) - 128;
//     global.cameraRightExtended = global.cameraLeftExtended + camera_get_view_width(camera) + 256;
//     global.cameraBottomExtended = global.cameraTopExtended + camera_get_view_height(camera) + 256;
// } else {
//     global.cameraLeftExtended = -infinity;
//     global.cameraTopExtended = -infinity;
//     global.cameraRightExtended = infinity;
//     global.cameraBottomExtended = infinity;
// }
// var world = instance_exists(global.playerIns) ? global.playerIns.worldInd : undefined;
// var left = global.cameraLeftExtended, top = global.cameraTopExtended;
// var right = global.cameraRightExtended, bottom = global.cameraBottomExtended;
// with (objEntity) {
//     visible = point_in_rectangle(x, y, left, top, right, bottom) && worldInd == world;
// }
#include <limits>

#include "session/scrClient/scrClient_Events.h"
#include "script/Compiled_Api.h"
#include "script/Script_With.h"
#include "world/World_Handles.h"

namespace {

constexpr double kMargin = 128;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace

COMPILED_FUNCTION(dvl_Object_objController_Step_1)
{
    CompiledFrame frame(dvl_Object_objController_Step_1_entry, self, result, argc, args);
    scrClient_FeedbackStepEnd(self, other);
    frame.Line(1);
    const ScriptVar camera = Compiled_GetGlobalAt(v_view_camera, 0);
    frame.Line(2);
    if (camera >= ScriptVar(0.0)) {
        frame.Line(3);
        Compiled_SetGlobal(v_cameraLeftExtended,
                           Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera) - ScriptVar(kMargin));
        frame.Line(4);
        Compiled_SetGlobal(v_cameraTopExtended,
                           Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera) - ScriptVar(kMargin));
        frame.Line(5);
        Compiled_SetGlobal(v_cameraRightExtended,
                           Compiled_GetGlobal(v_cameraLeftExtended) +
                               Compiled_CallBuiltin(b_camera_get_view_width, self, other, camera) +
                               ScriptVar(2 * kMargin));
        frame.Line(6);
        Compiled_SetGlobal(v_cameraBottomExtended,
                           Compiled_GetGlobal(v_cameraTopExtended) +
                               Compiled_CallBuiltin(b_camera_get_view_height, self, other, camera) +
                               ScriptVar(2 * kMargin));
    } else {
        frame.Line(8);
        Compiled_SetGlobal(v_cameraLeftExtended, ScriptVar(-kInfinity));
        Compiled_SetGlobal(v_cameraTopExtended, ScriptVar(-kInfinity));
        Compiled_SetGlobal(v_cameraRightExtended, ScriptVar(kInfinity));
        Compiled_SetGlobal(v_cameraBottomExtended, ScriptVar(kInfinity));
    }
    frame.Line(13);
    const ScriptVar player = Compiled_GetGlobal(v_playerIns);
    const ScriptVar world = Compiled_InstanceExists(b_instance_exists, self, other, player)
                                ? Compiled_GetMember(player, v_worldInd)
                                : ScriptVar();
    frame.Line(14);
    const ScriptVar left = Compiled_GetGlobal(v_cameraLeftExtended);
    const ScriptVar top = Compiled_GetGlobal(v_cameraTopExtended);
    frame.Line(15);
    const ScriptVar right = Compiled_GetGlobal(v_cameraRightExtended);
    const ScriptVar bottom = Compiled_GetGlobal(v_cameraBottomExtended);
    frame.Line(16);
    const ScriptVar entities(kObjEntity);
    // What does not change inside the loop is read once: the area's edges
    // as point_in_rectangle takes them (single precision).
    const float leftF = Compiled_Float(left.Real()), topF = Compiled_Float(top.Real());
    const float rightF = Compiled_Float(right.Real()), bottomF = Compiled_Float(bottom.Real());
    SWithIterator it;
    if (it.Begin(&self, &other, &entities.Value()) > 0) {
        do {
            frame.Line(17);
            const float x = Compiled_Float(Compiled_GetReal(self, v_x)), y = Compiled_Float(Compiled_GetReal(self, v_y));
            const bool inside = leftF <= x && x <= rightF && topF <= y && y <= bottomF;
            Compiled_SetBool(self, v_visible, inside && Compiled_MemberEquals(self, v_worldInd, world));
        } while (it.Next(&self));
    }
    it.End(&self, &other);
    return frame.Return();
}
