// LetteringAddColor: Adds or replaces a colour tag of the markup, for elements built later.
//
// function LetteringAddColor(_name, _colour) {
//     static _system = __LetteringSystem();
//     variable_struct_set(_system.__colourDict, _name, _colour);
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringAddColor)
{
    CompiledFrame frame(dvl_Script_LetteringAddColor_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar dict = Compiled_GetMember(Lettering_System(self, other), v___colourDict);
    Compiled_CallBuiltin(b_variable_struct_set, self, other, dict, frame.Arg(0), frame.Arg(1));
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringAddColor, v_LetteringAddColor, dvl_Script_LetteringAddColor)
