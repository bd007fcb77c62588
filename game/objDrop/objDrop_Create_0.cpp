// objDrop, Create: the entity's Create, with a sprite hook that picks nothing
// (the sprite stays what it is).
//
// event_inherited();
// applySprites = function() {};

#include "script/Compiled_Api.h"
#include "script/Script_Static.h"

namespace {
CompiledBuiltin b_event_inherited{"event_inherited"};
CompiledVariable v_applySprites{"applySprites"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objDrop_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objDrop_Create_0_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objDrop_Create_0)
{
    CompiledFrame frame(dvl_Object_objDrop_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    ScriptVar method;
    Method_Create(&method.Value(), dvl_Script_applySprites_dvl_Object_objDrop_Create_0, self);
    Compiled_SetMember(self, v_applySprites, method);
    return frame.Return();
}
