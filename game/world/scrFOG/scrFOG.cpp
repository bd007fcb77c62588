// The asset scrFOG: a light list for a fog of war. The list is made with
// the game (the functions would otherwise work on a list nobody made).
//
// global.FoW_List = ds_list_create();
// function AddToFoW(size, strength) {
//     light_size = size;
//     light_strength = strength;
//     ds_list_add(global.FoW_List, id);
// }
// function RemoveFromFoW() {
//     ds_list_delete(global.FoW_List, ds_list_find_index(global.FoW_List, id));
// }
#include "script/Compiled_Api.h"
#include "world/World_Handles.h"

COMPILED_FUNCTION(dvl_Script_AddToFoW)
{
    CompiledFrame frame(dvl_Script_AddToFoW_entry, self, result, argc, args);
    frame.Line(3);
    Compiled_SetMember(self, v_light_size, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_light_strength, ScriptVar(frame.Arg(1)));
    frame.Line(5);
    Compiled_CallBuiltin(b_ds_list_add, self, other, Compiled_GetGlobal(v_FoW_List), Compiled_GetMember(self, v_id));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_RemoveFromFoW)
{
    CompiledFrame frame(dvl_Script_RemoveFromFoW_entry, self, result, argc, args);
    frame.Line(8);
    const ScriptVar list = Compiled_GetGlobal(v_FoW_List);
    Compiled_CallBuiltin(b_ds_list_delete, self, other, list,
                         Compiled_CallBuiltin(b_ds_list_find_index, self, other, list, Compiled_GetMember(self, v_id)));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_scrFOG)
{
    CompiledFrame frame(dvl_GlobalScript_scrFOG_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetGlobal(v_FoW_List, Compiled_CallBuiltin(b_ds_list_create, self, other));
    frame.Line(2);
    Compiled_BindFunction(self, v_AddToFoW, dvl_Script_AddToFoW);
    frame.Line(7);
    Compiled_BindFunction(self, v_RemoveFromFoW, dvl_Script_RemoveFromFoW);
    return frame.Return();
}
