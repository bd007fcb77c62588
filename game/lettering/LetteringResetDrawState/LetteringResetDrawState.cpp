// LetteringResetDrawState: Puts the draw state back to the library's defaults after a direct
// draw: the built-in font, white, opaque, left and top.
//
// function LetteringResetDrawState() {
//     draw_set_font(-1);
//     draw_set_colour(c_white);
//     draw_set_alpha(1);
//     draw_set_halign(fa_left);
//     draw_set_valign(fa_top);
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringResetDrawState)
{
    CompiledFrame frame(dvl_Script_LetteringResetDrawState_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_CallBuiltin(b_draw_set_font, self, other, ScriptVar(-1.0));
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(16777215.0));
    Compiled_CallBuiltin(b_draw_set_alpha, self, other, ScriptVar(1.0));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(0.0));
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringResetDrawState, v_LetteringResetDrawState, dvl_Script_LetteringResetDrawState)
