// LetteringExt: the cached handle of a formatted text (colour tags and
// inline sprites) in a font, aligned and scaled; the null handle for the
// empty text. The `lettering` adaptor calls it for every game text.
//
// function LetteringExt(_string, _hAlign = 0, _vAlign = 0, _font = undefined, _fontScale = 1) {
//     <the cache protocol of the entry points, key suffix ":D", class __LetteringClassExt>
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringExt)
{
    CompiledFrame frame(dvl_Script_LetteringExt_entry, self, result, argc, args);
    frame.Line(2);
    return frame.Return(Lettering_Entry(k_LetteringClassExt, kLetteringExtSuffix, frame, self, other));
}

LETTERING_ASSET_INITIALISER(LetteringExt, v_LetteringExt, dvl_Script_LetteringExt)
