// LetteringGetBudget: The per-frame baking budget (200 unless set).
//
// function LetteringGetBudget() {
//     static _system = __LetteringSystem();
//     return _system.__budget;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringGetBudget)
{
    CompiledFrame frame(dvl_Script_LetteringGetBudget_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Compiled_GetMember(Lettering_System(self, other), v___budget));
}

LETTERING_ASSET_INITIALISER(LetteringGetBudget, v_LetteringGetBudget, dvl_Script_LetteringGetBudget)
