// objDecor, Draw: a "stretched" decor spreads its frames over its lifetime,
// "none" stands still, anything else plays on; then the decor draws itself.
//
// switch (properties.animation) {
// case "stretched":
//     var now = get_ms_now();
//     image_index = clamp((now - spawned) / (expires - spawned) * image_number, 0, image_number - 1);
//     break;
// case "looped": break;
// case "none": image_speed = 0; break;
// }
// draw_self();
//
// A lifetime of no length (expires equal to spawned) shows the first frame
// before spawned and the last from then on. Properties that are no struct,
// or time stamps that are no numbers, leave the frame as it is; a decor
// whose sprite does not exist draws nothing.
#include "foundation/Foundation_Scripts.h"
#include "foundation/World.h"
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_stretched{"stretched"};
constinit CompiledString s_objDecorDraw0_none{"none"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objDecor_Draw_0)
{
    CompiledFrame frame(dvl_Object_objDecor_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar properties = Compiled_GetMember(self, v_properties);
    const ScriptVar animation = Compiled_CallBuiltin(b_is_struct, self, other, properties).Bool()
                                    ? Compiled_GetMember(properties, v_animation)
                                    : ScriptVar();
    if (animation.Kind() == VALUE_STRING && animation == ScriptVar(s_stretched)) {
        frame.Line(3);
        const ScriptVar spawned = Compiled_GetMember(self, v_spawned), expires = Compiled_GetMember(self, v_expires);
        if (World_IsNumber(spawned) && World_IsNumber(expires)) {
            const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
            const ScriptVar frames = Compiled_GetMember(self, v_image_number);
            const ScriptVar last = frames - ScriptVar(1.0);
            frame.Line(4);
            ScriptVar index;
            if (expires.Real() == spawned.Real())
                index = now < spawned ? ScriptVar(0.0) : last;
            else
                index = (now - spawned) / (expires - spawned) * frames;
            Compiled_SetMember(self, v_image_index,
                               Compiled_CallBuiltin(b_clamp, self, other, index, ScriptVar(0.0), last));
        }
    } else if (animation.Kind() == VALUE_STRING && animation == ScriptVar(s_objDecorDraw0_none)) {
        frame.Line(8);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.0));
    }
    frame.Line(10);
    if (Compiled_CallBuiltin(b_sprite_exists, self, other, Compiled_GetMember(self, v_sprite_index)).Bool())
        Compiled_CallBuiltin(b_draw_self, self, other);
    return frame.Return();
}
