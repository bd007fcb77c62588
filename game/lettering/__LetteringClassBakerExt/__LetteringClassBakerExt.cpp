// __LetteringClassBakerExt: bakes the text runs of a formatted element,
// each from its own place and in its own colour, into a frozen buffer of
// coloured glyph quads; the element draws its inline sprites itself. The
// baker keeps the element's run array, not a copy. Also the walk over
// placed pieces that the per-character fit baker shares.
//
// function __LetteringClassBakerExt(_fragmentArray, _font) constructor {
//     static _system = __LetteringSystem();
//     static _vertexFormat = _system.__vertexFormatColor;
//     static __Destroy = <as the plain baker's>;
//     static __DecomposeFragment = function() {
//         if (__fragment >= array_length(__fragmentArray)) {
//             vertex_end(__vertexBuffer); __tickMethod = __Freeze; return false;
//         }
//         var _run = __fragmentArray[__fragment];
//         __glyph = 0;
//         __glyphCount = string_length(_run.__string);
//         __glyphX = _run.__x; __glyphY = _run.__y; __glyphColour = _run.__colour;
//         __stringArray = __LetteringStringDecompose(_run.__string, __glyphCount);
//         __tickMethod = __Tick;
//         return false;
//     }
//     static __Tick = function() {
//         var _word = (__glyphColour >= 0) ? <alpha 1> : <alpha 0>;   // once a tick
//         repeat (20) {
//             if (__glyph >= __glyphCount) {
//                 ++__fragment;
//                 if (__fragment >= array_length(__fragmentArray)) {
//                     vertex_end(__vertexBuffer); __tickMethod = __Freeze;
//                 } else __tickMethod = __DecomposeFragment;
//                 return false;
//             }
//             <the character at the pen, as the plain baker's, each vertex with vertex_colour>;
//             ++__glyph;
//         }
//         return false;
//     }
//     static __Freeze = <as the plain baker's>; static __Finished = function() { return true; }
//     __fragmentArray = _fragmentArray; __font = _font; __tickMethod = __DecomposeFragment;
//     var _info = LetteringCacheFontInfo(_font);
//     __fontGlyphStruct = _info.glyphs;
//     __spaceWidth = __LetteringGetSpaceWidth(_font);
//     __texTexelW = ...; __texTexelH = ...;
//     __vertexBuffer = <begun in _vertexFormat, three vertices (0, 0), colour 0 alpha 0, (0, 0)>;
//     __fragment = 0; __stringArray = undefined; __glyphX = 0; __glyphY = 0;
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

namespace {

// The buffer is complete: ended, and the freeze next.
void EndBuffer(VXObjectBase* self, VXObjectBase* other)
{
    Compiled_CallBuiltin(b_vertex_end, self, other, Compiled_GetMember(self, v___vertexBuffer));
    Lettering_BakerNext(self, v___Freeze);
}
}  // namespace

void Lettering_DecomposePiece(VXObjectBase* self, VXObjectBase* other, bool coloured)
{
    const ScriptVar pieces = Compiled_GetMember(self, v___fragmentArray);
    const int32_t index = Compiled_GetMember(self, v___fragment).Int();
    if (index >= pieces.Length()) {
        EndBuffer(self, other);
        return;
    }
    const ScriptVar piece = pieces[index];
    const ScriptVar text = Compiled_GetMember(piece, v___string);
    Compiled_SetMember(self, v___glyph, ScriptVar(0.0));
    const ScriptVar count = Compiled_CallBuiltin(b_string_length, self, other, text);
    Compiled_SetMember(self, v___glyphCount, count);
    Compiled_SetMember(self, v___glyphX, Compiled_GetMember(piece, v___x));
    Compiled_SetMember(self, v___glyphY, Compiled_GetMember(piece, v___y));
    if (coloured) Compiled_SetMember(self, v___glyphColour, Compiled_GetMember(piece, v___colour));
    Compiled_SetMember(self, v___stringArray,
                       Compiled_CallScript(dvl_Script___LetteringStringDecompose, self, other, text, count));
    Lettering_BakerNext(self, v___Tick);
}

void Lettering_TickPieces(VXObjectBase* self, VXObjectBase* other, bool coloured, bool endAfterCharacter)
{
    const LetteringBakeContext c = Lettering_BakerContext(self, coloured);
    const ScriptVar characters = Compiled_GetMember(self, v___stringArray);
    const int32_t count = Compiled_GetMember(self, v___glyphCount).Int();
    int32_t glyph = Compiled_GetMember(self, v___glyph).Int();
    double x = Compiled_GetMember(self, v___glyphX).Real();
    const double y = Compiled_GetMember(self, v___glyphY).Real();
    for (int step = 0; step < 20; ++step) {
        // The run's end is a step of its own; a piece's end comes with its
        // last character (an empty piece has only its end).
        bool ended = glyph >= count;
        if (!ended) {
            x = Lettering_BakeCharacter(self, other, c, characters[glyph], x, y);
            ++glyph;
            ended = endAfterCharacter && glyph >= count;
        }
        if (ended) {
            const int32_t next = Compiled_GetMember(self, v___fragment).Int() + 1;
            Compiled_SetMember(self, v___fragment, ScriptVar(double(next)));
            if (next >= Compiled_GetMember(self, v___fragmentArray).Length()) EndBuffer(self, other);
            else Lettering_BakerNext(self, v___DecomposeFragment);
            break;
        }
    }
    Compiled_SetMember(self, v___glyph, ScriptVar(double(glyph)));
    Compiled_SetMember(self, v___glyphX, ScriptVar(x));
}

void Lettering_PiecesBakerBegin(VXObjectBase* self, VXObjectBase* other, const ScriptVar& pieces, const ScriptVar& font,
                                bool coloured)
{
    Compiled_SetMember(self, v___fragmentArray, pieces);
    Compiled_SetMember(self, v___font, font);
    Lettering_BakerNext(self, v___DecomposeFragment);
    Compiled_SetMember(self, v___spaceWidth, Compiled_CallScript(dvl_Script___LetteringGetSpaceWidth, self, other, font));
    Lettering_BakerBegin(self, other, font, Compiled_GetMember(self, v__vertexFormat), coloured);
    Compiled_SetMember(self, v___fragment, ScriptVar(0.0));
    Compiled_SetMember(self, v___stringArray, ScriptVar());
    Compiled_SetMember(self, v___glyphX, ScriptVar(0.0));
    Compiled_SetMember(self, v___glyphY, ScriptVar(0.0));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerExt___DecomposeFragment)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerExt___DecomposeFragment_entry, self, result, argc, args);
    frame.Line(5);
    Lettering_DecomposePiece(self, other, true);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerExt___Tick)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerExt___Tick_entry, self, result, argc, args);
    frame.Line(17);
    Lettering_TickPieces(self, other, true, false);
    return frame.Return(ScriptVar(false));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassBakerExt)
{
    CompiledFrame frame(dvl_Script___LetteringClassBakerExt_entry, self, result, argc, args);
    frame.Line(32);
    Lettering_PiecesBakerBegin(self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)), true);
    return frame.Return();
}

namespace {
void ClassBakerExtMakeStatics(VXObjectBase* statics)
{
    const ScriptVar system = Lettering_System(statics, statics);
    Compiled_SetMember(statics, v__system, system);
    Compiled_SetMember(statics, v__vertexFormat, Compiled_GetMember(system, v___vertexFormatColor));
    Compiled_SetMember(statics, v___Destroy, Compiled_MethodValue(dvl_Script___LetteringBaker___Destroy));
    Compiled_SetMember(statics, v___DecomposeFragment,
                       Compiled_MethodValue(dvl_Script___LetteringClassBakerExt___DecomposeFragment));
    Compiled_SetMember(statics, v___Tick, Compiled_MethodValue(dvl_Script___LetteringClassBakerExt___Tick));
    Compiled_SetMember(statics, v___Freeze, Compiled_MethodValue(dvl_Script___LetteringBaker___Freeze));
    Compiled_SetMember(statics, v___Finished, Compiled_MethodValue(dvl_Script___LetteringBaker___Finished));
}
}  // namespace

const CompiledClass k_LetteringClassBakerExt{dvl_Script___LetteringClassBakerExt_entry, nullptr, ClassBakerExtMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassBakerExt, v___LetteringClassBakerExt, dvl_Script___LetteringClassBakerExt)
