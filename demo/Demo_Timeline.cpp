// The demo's timeline tl_blink: the mover that runs it turns red at step 20
// and back to its own blend at step 40 (it loops, so it blinks on).
//
//     moment 20:  image_blend = c_red;
//     moment 40:  image_blend = blend;
#include "Demo_Handles.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

// c_red (blue-green-red).
constexpr double kRed = double(0x0000FF);

}  // namespace

COMPILED_FUNCTION(dvl_Timeline_tl_blink_20)
{
    CompiledFrame frame(dvl_Timeline_tl_blink_20_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_image_blend, ScriptVar(kRed));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Timeline_tl_blink_40)
{
    CompiledFrame frame(dvl_Timeline_tl_blink_40_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_image_blend, Compiled_GetMember(self, v_blend));
    return frame.Return();
}
