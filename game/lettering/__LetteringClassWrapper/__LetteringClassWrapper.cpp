// __LetteringClassWrapper: the handle the entry points give out. It holds
// its element, forwards drawing, baking and measuring, and stamps the
// element with the time of its last draw (only when the draw returned).
//
// function __LetteringClassWrapper(_element) constructor {
//     __element = _element;
//     static Draw = function(_x, _y, _colour, _alpha, _effects) {
//         __element.Draw(_x, _y, _colour, _alpha, _effects);
//         __element.__lastDraw = current_time;
//     }
//     static Bake = function() { __element.__Bake(); }
//     static GetWidth = function() { return __element.GetWidth(); }
//     static GetHeight = function() { return __element.GetHeight(); }
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script___LetteringClassWrapper_Draw)
{
    CompiledFrame frame(dvl_Script___LetteringClassWrapper_Draw_entry, self, result, argc, args);
    const ScriptVar element = Compiled_GetMember(self, v___element);
    frame.Line(4);
    Lettering_CallOn(element, v_Draw, other, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), frame.Arg(4));
    frame.Line(5);
    Lettering_StampDraw(element);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassWrapper_Bake)
{
    CompiledFrame frame(dvl_Script___LetteringClassWrapper_Bake_entry, self, result, argc, args);
    frame.Line(7);
    Lettering_CallOn(Compiled_GetMember(self, v___element), v___Bake, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script___LetteringClassWrapper_GetWidth)
{
    CompiledFrame frame(dvl_Script___LetteringClassWrapper_GetWidth_entry, self, result, argc, args);
    frame.Line(8);
    return frame.Return(Lettering_CallOn(Compiled_GetMember(self, v___element), v_GetWidth, other));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassWrapper_GetHeight)
{
    CompiledFrame frame(dvl_Script___LetteringClassWrapper_GetHeight_entry, self, result, argc, args);
    frame.Line(9);
    return frame.Return(Lettering_CallOn(Compiled_GetMember(self, v___element), v_GetHeight, other));
}

COMPILED_FUNCTION(dvl_Script___LetteringClassWrapper)
{
    CompiledFrame frame(dvl_Script___LetteringClassWrapper_entry, self, result, argc, args);
    frame.Line(2);
    Compiled_SetMember(self, v___element, ScriptVar(frame.Arg(0)));
    return frame.Return();
}

namespace {
void ClassWrapperMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v_Draw, Compiled_MethodValue(dvl_Script___LetteringClassWrapper_Draw));
    Compiled_SetMember(statics, v_Bake, Compiled_MethodValue(dvl_Script___LetteringClassWrapper_Bake));
    Compiled_SetMember(statics, v_GetWidth, Compiled_MethodValue(dvl_Script___LetteringClassWrapper_GetWidth));
    Compiled_SetMember(statics, v_GetHeight, Compiled_MethodValue(dvl_Script___LetteringClassWrapper_GetHeight));
}
}  // namespace

const CompiledClass k_LetteringClassWrapper{dvl_Script___LetteringClassWrapper_entry, nullptr, ClassWrapperMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassWrapper, v___LetteringClassWrapper, dvl_Script___LetteringClassWrapper)
