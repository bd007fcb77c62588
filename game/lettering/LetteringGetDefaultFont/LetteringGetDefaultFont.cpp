// LetteringGetDefaultFont: The font of the entry points when none is given (3 unless set).
//
// function LetteringGetDefaultFont() {
//     static _system = __LetteringSystem();
//     return _system.__defaultFont;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringGetDefaultFont)
{
    CompiledFrame frame(dvl_Script_LetteringGetDefaultFont_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Compiled_GetMember(Lettering_System(self, other), v___defaultFont));
}

LETTERING_ASSET_INITIALISER(LetteringGetDefaultFont, v_LetteringGetDefaultFont, dvl_Script_LetteringGetDefaultFont)
