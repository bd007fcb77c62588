// Lettering: the cached handle of a plain text (no markup) in a font,
// aligned and scaled; the null handle for the empty text.
//
// function Lettering(_string, _hAlign = 0, _vAlign = 0, _font = undefined, _fontScale = 1) {
//     <the cache protocol of the entry points, key suffix ":A", class __LetteringClass>
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_Lettering)
{
    CompiledFrame frame(dvl_Script_Lettering_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(Lettering_Entry(k_LetteringClass, ":A", frame, self, other));
}

LETTERING_ASSET_INITIALISER(Lettering, v_Lettering, dvl_Script_Lettering)
