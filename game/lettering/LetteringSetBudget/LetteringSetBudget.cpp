// LetteringSetBudget: The per-frame baking budget, in microseconds, stored unchecked.
//
// function LetteringSetBudget(_budget) {
//     static _system = __LetteringSystem();
//     _system.__budget = _budget;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringSetBudget)
{
    CompiledFrame frame(dvl_Script_LetteringSetBudget_entry, self, result, argc, args);
    frame.Line(3);
    Compiled_SetMember(Lettering_System(self, other), v___budget, ScriptVar(frame.Arg(0)));
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringSetBudget, v_LetteringSetBudget, dvl_Script_LetteringSetBudget)
