// LetteringDeleteColor: Removes a colour tag of the markup; later elements see it as unknown.
//
// function LetteringDeleteColor(_name) {
//     static _system = __LetteringSystem();
//     variable_struct_remove(_system.__colourDict, _name);
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringDeleteColor)
{
    CompiledFrame frame(dvl_Script_LetteringDeleteColor_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar dict = Compiled_GetMember(Lettering_System(self, other), v___colourDict);
    Compiled_CallBuiltin(b_variable_struct_remove, self, other, dict, frame.Arg(0));
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringDeleteColor, v_LetteringDeleteColor, dvl_Script_LetteringDeleteColor)
