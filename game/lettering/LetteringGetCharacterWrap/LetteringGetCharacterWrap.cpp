// LetteringGetCharacterWrap: Whether fit elements break lines between any two characters.
//
// function LetteringGetCharacterWrap() {
//     static _system = __LetteringSystem();
//     return _system.__perCharacterWrap;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script_LetteringGetCharacterWrap)
{
    CompiledFrame frame(dvl_Script_LetteringGetCharacterWrap_entry, self, result, argc, args);
    frame.Line(3);
    return frame.Return(Compiled_GetMember(Lettering_System(self, other), v___perCharacterWrap));
}

LETTERING_ASSET_INITIALISER(LetteringGetCharacterWrap, v_LetteringGetCharacterWrap, dvl_Script_LetteringGetCharacterWrap)
