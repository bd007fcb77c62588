// objDecor, Create: the entity's Create, with a sprite hook that picks nothing
// (the sprite stays what the spawn set) and no collider yet.
//
// event_inherited();
// applySprites = function() {};
// collider = noone;

#include "foundation/Session.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objDecor_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objDecor_Create_0_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objDecor_Create_0)
{
    CompiledFrame frame(dvl_Object_objDecor_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(2);
    ScriptVar method;
    Method_Create(&method.Value(), dvl_Script_applySprites_dvl_Object_objDecor_Create_0, self);
    Compiled_SetMember(self, v_applySprites, method);
    frame.Line(3);
    Compiled_SetMember(self, v_collider, ScriptVar(kNoone));
    return frame.Return();
}
