// LetteringSetCharacterWrap: Sets the per-character wrap switch, read when fit elements are built.
//
// function LetteringSetCharacterWrap(_state) {
//     static _system = __LetteringSystem();
//     _system.__perCharacterWrap = _state;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringSetCharacterWrap)
{
    CompiledFrame frame(dvl_Script_LetteringSetCharacterWrap_entry, self, result, argc, args);
    frame.Line(3);
    Compiled_SetMember(Lettering_System(self, other), v___perCharacterWrap, ScriptVar(frame.Arg(0)));
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(LetteringSetCharacterWrap, v_LetteringSetCharacterWrap, dvl_Script_LetteringSetCharacterWrap)
