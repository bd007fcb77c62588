// __LetteringClassBakerFitPerChar: bakes the stretches of a fit element's
// per-character layout (one placed piece per wrapped line) into a frozen
// buffer of plain glyph quads. It walks its pieces as the formatted baker
// walks its runs, without colour, and a piece ends with its last
// character. A third argument (the element's alignment) is not used.
//
// function __LetteringClassBakerFitPerChar(_fragmentArray, _font) constructor {
//     static _system = __LetteringSystem();
//     static _vertexFormat = _system.__vertexFormat;
//     static __Destroy, __Freeze, __Finished = <as the plain baker's>;
//     static __DecomposeFragment = <as the formatted baker's, without colour>;
//     static __Tick = function() {
//         repeat (20) {
//             if (__glyph < __glyphCount) { <the character at the pen>; ++__glyph; }
//             if (__glyph >= __glyphCount) {
//                 ++__fragment;
//                 if (__fragment >= array_length(__fragmentArray)) {
//                     vertex_end(__vertexBuffer); __tickMethod = __Freeze;
//                 } else __tickMethod = __DecomposeFragment;
//                 return false;
//             }
//         }
//         return false;
//     }
//     <members as the formatted baker's, the buffer in the plain format>
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFitPerChar___DecomposeFragment)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFitPerChar___DecomposeFragment_entry, self, result, argc,
                        args);
    frame.Line(5);
    Lettering_DecomposePiece(self, other, false);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFitPerChar___Tick)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFitPerChar___Tick_entry, self, result, argc, args);
    frame.Line(6);
    Lettering_TickPieces(self, other, false, true);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerFitPerChar)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerFitPerChar_entry, self, result, argc, args);
    frame.Line(20);
    Lettering_PiecesBakerBegin(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), false);
    return frame.Return();
}

namespace {
void ClassBakerFitPerCharMakeStatics(VXObjectBase* statics)
{
    const ScriptVar system = Lettering_System(statics, statics);
    Compiled_SetMember(statics, v__system, system);
    Compiled_SetMember(statics, v__vertexFormat, Compiled_GetMember(system, v___vertexFormat));
    Compiled_SetMember(statics, v___Destroy, Compiled_MethodValue(dvl_Script___LetteringBaker___Destroy));
    Compiled_SetMember(statics, v___DecomposeFragment,
                       Compiled_MethodValue(dvl_Script___LetteringClassBakerFitPerChar___DecomposeFragment));
    Compiled_SetMember(statics, v___Tick, Compiled_MethodValue(dvl_Script___LetteringClassBakerFitPerChar___Tick));
    Compiled_SetMember(statics, v___Freeze, Compiled_MethodValue(dvl_Script___LetteringBaker___Freeze));
    Compiled_SetMember(statics, v___Finished, Compiled_MethodValue(dvl_Script___LetteringBaker___Finished));
}
}  // namespace

const CompiledClass k_LetteringClassBakerFitPerChar{dvl_Script___LetteringClassBakerFitPerChar_entry, nullptr,
                                                    ClassBakerFitPerCharMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassBakerFitPerChar, v___LetteringClassBakerFitPerChar,
                            dvl_Script___LetteringClassBakerFitPerChar)
