// LetteringSetDefaultFont: Sets the default font; a font below 0 gives font 3 back.
//
// function LetteringSetDefaultFont(_font) {
//     static _system = __LetteringSystem();
//     _system.__defaultFont = (_font < 0) ? 3 : _font;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringSetDefaultFont)
{
    CompiledFrame frame(dvl_Script_LetteringSetDefaultFont_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar font(frame.Arg(0));
    Compiled_SetMember(Lettering_System(self, other), v___defaultFont, font < ScriptVar(0.0) ? ScriptVar(3.0) : font);
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringSetDefaultFont, v_LetteringSetDefaultFont, dvl_Script_LetteringSetDefaultFont)
