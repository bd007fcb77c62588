// LetteringShrinkExt: the cached handle of a formatted text (colour tags
// and inline sprites) shrunk uniformly, never enlarged, to fit a box; the
// null handle for the empty text or a box size below 0.
//
// function LetteringShrinkExt(_string, _hAlign = 0, _vAlign = 0, _font = undefined, _fontScale = 1,
//                _maxWidth = infinity, _maxHeight = infinity) {
//     <the cache protocol of the entry points, with the box in the key:
//      string_concat(_string, ":", _hAlign + 3*_vAlign, ":", _font, ":", _fontScale, ":",
//                    _maxWidth, ":", _maxHeight, ":F"), class __LetteringClassExtShrink>
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringShrinkExt)
{
    CompiledFrame frame(dvl_Script_LetteringShrinkExt_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Lettering_Entry(k_LetteringClassExtShrink, ":F", frame, self, other, true));
}

LETTERING_ASSET_INITIALISER(LetteringShrinkExt, v_LetteringShrinkExt, dvl_Script_LetteringShrinkExt)
