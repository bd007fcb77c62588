// objDrop, Create: an item on the ground. The entity's Create, with a
// sprite hook that picks nothing (the item's sprite stays), drawn where it
// lies and under the walking entities.
//
// itemId = -1;
// amount = 1;
// event_inherited();
// applySprites = function() {};
// draw_x = x;
// draw_y = y;
// depth = -y + 50;

#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Script_applySprites_dvl_Object_objDrop_Create_0)
{
    CompiledFrame frame(dvl_Script_applySprites_dvl_Object_objDrop_Create_0_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objDrop_Create_0)
{
    CompiledFrame frame(dvl_Object_objDrop_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_itemId, ScriptVar(-1.0));
    frame.Line(2);
    Compiled_SetMember(self, v_amount, ScriptVar(1.0));
    frame.Line(3);
    Compiled_CallBuiltin(b_event_inherited, self, other);
    frame.Line(4);
    ScriptVar method;
    Method_Create(&method.Value(), dvl_Script_applySprites_dvl_Object_objDrop_Create_0, self);
    Compiled_SetMember(self, v_applySprites, method);
    frame.Line(5);
    Compiled_SetMember(self, v_draw_x, Compiled_GetMember(self, v_x));
    frame.Line(6);
    Compiled_SetMember(self, v_draw_y, Compiled_GetMember(self, v_y));
    frame.Line(7);
    Compiled_SetMember(self, v_depth, ScriptVar(50.0) - Compiled_GetMember(self, v_y));
    return frame.Return();
}
