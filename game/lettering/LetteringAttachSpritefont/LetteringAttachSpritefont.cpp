// LetteringAttachSpritefont: Records how a sprite font spaces its glyphs, under the font's name;
// its glyph table is built from this record on first use.
//
// function LetteringAttachSpritefont(_font, _proportional, _separation) {
//     static _system = __LetteringSystem();
//     _system.__spriteFontData[$ font_get_name(_font)] = {
//         __proportional: _proportional,
//         __separation: _separation,
//     };
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringAttachSpritefont)
{
    CompiledFrame frame(dvl_Script_LetteringAttachSpritefont_entry, self, result, argc, args);
    frame.Line(3);
    const ScriptVar table = Compiled_GetMember(Lettering_System(self, other), v___spriteFontData);
    ScriptVar record = Compiled_NewStruct();
    Compiled_SetMember(record, v___proportional, ScriptVar(frame.Arg(1)));
    Compiled_SetMember(record, v___separation, ScriptVar(frame.Arg(2)));
    const ScriptVar name = Compiled_CallBuiltin(b_font_get_name, self, other, frame.Arg(0));
    Compiled_CallBuiltin(b_variable_struct_set, self, other, table, name, record);
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringAttachSpritefont, v_LetteringAttachSpritefont, dvl_Script_LetteringAttachSpritefont)
