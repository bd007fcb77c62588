// objEffect, Step: an effect without a sprite has no animation to finish;
// it goes at once.
//
// if (!sprite_exists(sprite_index)) instance_destroy();
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_sprite_exists{"sprite_exists"};
CompiledBuiltin b_instance_destroy{"instance_destroy"};
CompiledVariable v_sprite_index{"sprite_index"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objEffect_Step_0)
{
    CompiledFrame frame(dvl_Object_objEffect_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    if (!Compiled_CallBuiltin(b_sprite_exists, self, other, Compiled_GetMember(self, v_sprite_index)).Bool())
        Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}
