// objText, Step: every entry ages by one step; an entry whose life has
// fallen below 0 goes.
//
// for (var i = array_length(textList) - 1; i >= 0; i--) {
//     textList[i].life -= 1;
//     if (textList[i].life < 0) array_delete(textList, i, 1);
// }
#include "social/Social_Handles.h"
#include "social/objText/Notice_List.h"

void NoticeList_Step(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar list = Compiled_GetMember(self, v_textList);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) return;
    for (int32_t i = list.Length() - 1; i >= 0; --i) {
        const ScriptVar entry = list[i];
        const ScriptVar life = Compiled_GetMember(entry, v_life);
        const double left = (life.Kind() == VALUE_REAL || life.Kind() == VALUE_INT32 || life.Kind() == VALUE_INT64)
                                ? life.Real() - 1
                                : -1;
        Compiled_SetMember(entry, v_life, ScriptVar(left));
        if (left < 0) Compiled_CallBuiltin(b_array_delete, self, other, list, ScriptVar(double(i)), ScriptVar(1.0));
    }
}

COMPILED_FUNCTION(dvl_Object_objText_Step_0)
{
    CompiledFrame frame(dvl_Object_objText_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    NoticeList_Step(self, other);
    return frame.Return();
}
