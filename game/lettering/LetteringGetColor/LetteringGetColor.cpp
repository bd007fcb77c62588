// LetteringGetColor: The colour the markup gives a tag name, or undefined.
//
// function LetteringGetColor(_name) {
//     static _system = __LetteringSystem();
//     return variable_struct_get(_system.__colourDict, _name);
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringGetColor)
{
    CompiledFrame frame(dvl_Script_LetteringGetColor_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar dict = Compiled_GetMember(Lettering_System(self, other), v___colourDict);
    return frame.Return(Compiled_CallBuiltin(b_variable_struct_get, self, other, dict, frame.Arg(0)));
}

LETTERING_ASSET_INITIALISER(LetteringGetColor, v_LetteringGetColor, dvl_Script_LetteringGetColor)
