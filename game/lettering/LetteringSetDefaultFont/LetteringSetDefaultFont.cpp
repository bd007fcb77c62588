// LetteringSetDefaultFont: Sets the default font; a font below 0 gives font 3 back.
//
// function LetteringSetDefaultFont(_font) {
//     static _system = __LetteringSystem();
//     _system.__defaultFont = (_font < 0) ? 3 : _font;
// }
#include <cstdint>

#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "script/RValue_Operators.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringSetDefaultFont)
{
    CompiledFrame frame(dvl_Script_LetteringSetDefaultFont_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar font(frame.Arg(0));
    // Ordered as the runtime orders, without the error an ordered test
    // raises for what it cannot order (a font's name, undefined): such a
    // value is not below 0 and is kept as given.
    const ScriptVar zero(0.0);
    const int32_t order = RValue_CompareWithEpsilon(&font.Value(), &zero.Value(), false);
    const bool below = order < 0 && order != -2;
    Compiled_SetMember(Lettering_System(self, other), v___defaultFont, below ? ScriptVar(3.0) : font);
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringSetDefaultFont, v_LetteringSetDefaultFont, dvl_Script_LetteringSetDefaultFont)
