// LetteringGetBudgetUsed: The baking time the previous frame used, in microseconds.
//
// function LetteringGetBudgetUsed() {
//     static _system = __LetteringSystem();
//     return _system.__budgetUsedPrev;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringGetBudgetUsed)
{
    CompiledFrame frame(dvl_Script_LetteringGetBudgetUsed_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Compiled_GetMember(Lettering_System(self, other), v___budgetUsedPrev));
}

LETTERING_ASSET_INITIALISER(LetteringGetBudgetUsed, v_LetteringGetBudgetUsed, dvl_Script_LetteringGetBudgetUsed)
