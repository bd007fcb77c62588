// __LetteringClassNullWrapper: the one handle for the empty text: draws
// nothing, bakes nothing, measures 0 by 0.
//
// function __LetteringClassNullWrapper() constructor {
//     static Draw = function() {}
//     static GetWidth = function() { return 0; }
//     static GetHeight = function() { return 0; }
//     static Bake = function() {}
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

// Serves as both Draw and Bake. It reads none of its arguments, so it can be called with the five
// that the element wrapper's Draw takes, or with none as for Bake.
COMPILED_FUNCTION(dvl_Script___LetteringClassNullWrapper_Nothing)
{
    CompiledFrame frame(dvl_Script___LetteringClassNullWrapper_Nothing_entry, self, result, argc, args);
    return frame.Return();
}

// Serves as both GetWidth and GetHeight, and returns a real 0.0 so that callers can do arithmetic
// on the size.
COMPILED_FUNCTION(dvl_Script___LetteringClassNullWrapper_Zero)
{
    CompiledFrame frame(dvl_Script___LetteringClassNullWrapper_Zero_entry, self, result, argc, args);
    return frame.Return(ScriptVar(0.0));
}

// Sets no members: unlike the element wrapper, this handle has no __element to forward to or stamp
// with a draw time.
COMPILED_FUNCTION(dvl_Script___LetteringClassNullWrapper)
{
    CompiledFrame frame(dvl_Script___LetteringClassNullWrapper_entry, self, result, argc, args);
    return frame.Return();
}

namespace {
// Binds the same four names as ClassWrapperMakeStatics, so callers can use either handle without a
// check; keep the two sets in step.
void ClassNullWrapperMakeStatics(VXObjectBase* statics)
{
    Compiled_SetMember(statics, v_Draw, Compiled_MethodValue(dvl_Script___LetteringClassNullWrapper_Nothing));
    Compiled_SetMember(statics, v_GetWidth, Compiled_MethodValue(dvl_Script___LetteringClassNullWrapper_Zero));
    Compiled_SetMember(statics, v_GetHeight, Compiled_MethodValue(dvl_Script___LetteringClassNullWrapper_Zero));
    Compiled_SetMember(statics, v_Bake, Compiled_MethodValue(dvl_Script___LetteringClassNullWrapper_Nothing));
}
}  // namespace

// The nullptr stands where the shrink class names its base, so nothing is inherited here.
const CompiledClass k_LetteringClassNullWrapper{dvl_Script___LetteringClassNullWrapper_entry, nullptr, ClassNullWrapperMakeStatics};

LETTERING_ASSET_INITIALISER(__LetteringClassNullWrapper, v___LetteringClassNullWrapper,
                            dvl_Script___LetteringClassNullWrapper)
