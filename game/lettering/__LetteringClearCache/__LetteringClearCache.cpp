// __LetteringClearCache: destroys every cached element and empties the
// cache in place (the entry points keep the array; handles still held
// keep their destroyed elements, which draw as they did without a baked
// buffer).
//
// function __LetteringClearCache() {
//     static _system = __LetteringSystem();
//     with (_system) {
//         var _i = 0;
//         repeat (array_length(__elementsArray)) {
//             var _element = __elementsArray[_i];
//             variable_struct_remove(__wrappersCache, _element.__key);
//             _element.__Destroy();
//             ++_i;
//         }
//         array_resize(__elementsArray, 0);
//     }
// }
#include "lettering/Lettering_Handles.h"
#include "lettering/__LetteringSystem/Lettering.h"

using namespace lettering_handles;

COMPILED_FUNCTION(dvl_Script___LetteringClearCache)
{
    CompiledFrame frame(dvl_Script___LetteringClearCache_entry, self, result, argc, args);
    const ScriptVar system = Lettering_System(self, other);
    const ScriptVar array = Compiled_GetMember(system, v___elementsArray);
    frame.Line(5);
    const int32_t n = array.Length();
    for (int32_t i = 0; i < n && i < array.Length(); ++i) {
        frame.Line(6);
        const ScriptVar element = array[i];
        LetteringCache::Erase(Compiled_GetMember(element, v___key).Text());
        frame.Line(8);
        Lettering_CallOn(element, v___Destroy, other);
    }
    frame.Line(11);
    Compiled_CallBuiltin(b_array_resize, self, other, array, ScriptVar(0.0));
    LetteringCache::Reset();
    return frame.Return();
}

LETTERING_ASSET_INITIALISER(__LetteringClearCache, v___LetteringClearCache, dvl_Script___LetteringClearCache)
