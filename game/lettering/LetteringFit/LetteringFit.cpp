// LetteringFit: the cached handle of a plain text (no markup) wrapped at a
// box's width and scaled down until it fits the box; the null handle for
// the empty text or a box size below 0.
//
// function LetteringFit(_string, _hAlign = 0, _vAlign = 0, _font = undefined, _fontScale = 1,
//                _maxWidth = infinity, _maxHeight = infinity) {
//     <the cache protocol of the entry points, with the box in the key:
//      string_concat(_string, ":", _hAlign + 3*_vAlign, ":", _font, ":", _fontScale, ":",
//                    _maxWidth, ":", _maxHeight, ":B"), class __LetteringClassFit>
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringFit)
{
    CompiledFrame frame(dvl_Script_LetteringFit_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Lettering_Entry(k_LetteringClassFit, ":B", frame, self, other, true));
}

LETTERING_ASSET_INITIALISER(LetteringFit, v_LetteringFit, dvl_Script_LetteringFit)
