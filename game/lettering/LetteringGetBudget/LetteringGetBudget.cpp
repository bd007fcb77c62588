// LetteringGetBudget: The per-frame baking budget (200 unless set).
//
// function LetteringGetBudget() {
//     static _system = __LetteringSystem();
//     return _system.__budget;
// }
#include "lettering/__LetteringSystem/Lettering.h"

namespace {
CompiledVariable v_LetteringGetBudget{"LetteringGetBudget"};
CompiledVariable v___budget{"__budget"};
}  // namespace

COMPILED_FUNCTION(dvl_Script_LetteringGetBudget)
{
    CompiledFrame frame(dvl_Script_LetteringGetBudget_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Compiled_GetMember(Lettering_System(self, other), v___budget));
}

LETTERING_ASSET_INITIALISER(LetteringGetBudget, v_LetteringGetBudget, dvl_Script_LetteringGetBudget)
