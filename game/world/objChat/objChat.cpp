// objChat, the NPC greeting holder: three values set once, one instance of
// object 45 made sure of, and a single holder kept (objChat is object 106:
// a second one removes itself). Its last GUI pass only centres the text
// while an instance of object 27 exists.
//
// Create:
// draw_texts = false;
// npc_greeting = false;
// value = "";
// if (!instance_exists(45)) instance_create_layer(x, y, "Instances", 45);
// if (instance_number(106) > 1) instance_destroy();
//
// Draw (75):
// if (instance_exists(27)) draw_set_halign(fa_center);
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

namespace {
constinit CompiledString s_objChat_empty{""};
constinit CompiledString s_objChat_Instances{"Instances"};
constexpr double kObjGreeting = 45, kObjChat = 106, kObjGreetingText = 27;
}  // namespace

COMPILED_FUNCTION(dvl_Object_objChat_Create_0)
{
    CompiledFrame frame(dvl_Object_objChat_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_draw_texts, ScriptVar(false));
    frame.Line(2);
    Compiled_SetMember(self, v_npc_greeting, ScriptVar(false));
    frame.Line(3);
    Compiled_SetMember(self, v_value, s_objChat_empty);
    frame.Line(4);
    if (!Compiled_CallBuiltin(b_instance_exists, self, other, ScriptVar(kObjGreeting)).Bool())
        Compiled_CallBuiltin(b_instance_create_layer, self, other, Compiled_GetMember(self, v_x),
                             Compiled_GetMember(self, v_y), s_objChat_Instances, ScriptVar(kObjGreeting));
    frame.Line(5);
    if (Compiled_CallBuiltin(b_instance_number, self, other, ScriptVar(kObjChat)).Real() > 1)
        Compiled_CallBuiltin(b_instance_destroy, self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objChat_Draw_75)
{
    CompiledFrame frame(dvl_Object_objChat_Draw_75_entry, self, result, argc, args);
    frame.Line(1);
    if (Compiled_CallBuiltin(b_instance_exists, self, other, ScriptVar(kObjGreetingText)).Bool())
        Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(1.0));
    return frame.Return();
}
