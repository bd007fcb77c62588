// objText, Create: the overhead notices' list, and its two methods.
//
// textList = [];
// addText = function(script, text, life, customAttr, customFunc) {
//     if (array_length(textList) >= MAX_NOTICES) array_delete(textList, 0, 1);
//     array_push(textList, { script, text, life, customAttr, customFunc });
// }
// textExists = function(text) {
//     for (var i = 0; i < array_length(textList); i++) if (textList[i].text == text) return textList[i];
//     return noone;
// }
//
// A list keeps at most kMaxNoticeEntries entries: a flood of notices drops
// the oldest first.
#include "social/objText/Notice_List.h"

#include "foundation/Session.h"
#include "session/scrClient/scrClient_Events.h"
#include "script/Script_Static.h"
#include "social/Social_Handles.h"

namespace {

// Fetches the instance's notice array, putting a new empty one in its place when textList holds
// something other than an array. The new array is stored before it is returned because AddText
// changes the returned handle in place and never writes it back to the member.
ScriptVar List(VXObjectBase* self, VXObjectBase* other)
{
    ScriptVar list = Compiled_GetMember(self, v_textList);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) {
        list = Compiled_CallBuiltin(b_newArray, self, other);
        Compiled_SetMember(self, v_textList, list);
    }
    return list;
}
}  // namespace

void NoticeList_Create(VXObjectBase* self, VXObjectBase* other, CompiledFunction addText,
                       CompiledFunction textExists)
{
    // Starting afresh drops whatever list the instance held. Both methods are then created with
    // self as their bound instance, so they reach this textList whoever calls them.
    Compiled_SetMember(self, v_textList, Compiled_CallBuiltin(b_newArray, self, other));
    ScriptVar method;
    Method_Create(&method.Value(), addText, self);
    Compiled_SetMember(self, v_addText, method);
    ScriptVar exists;
    Method_Create(&exists.Value(), textExists, self);
    Compiled_SetMember(self, v_textExists, exists);
}

ScriptVar NoticeList_AddText(VXObjectBase* self, VXObjectBase* other, int argc, RValue** args)
{
    const ScriptVar list = List(self, other);
    // Making room before the push keeps the length at or under the cap: a full list loses entry 0,
    // then gains the new one at its end. One deletion is enough, as a call adds a single entry.
    if (list.Length() >= kMaxNoticeEntries)
        Compiled_CallBuiltin(b_array_delete, self, other, list, ScriptVar(0.0), ScriptVar(1.0));
    const ScriptVar entry = Compiled_NewStruct();
    // The order here is the argument order of addText, so argument 1 lands in text and argument 4
    // in customFunc; reordering one without the other would mix up the fields.
    const CompiledVariable* members[] = {&v_script, &v_text, &v_life, &v_customAttr, &v_customFunc};
    for (int i = 0; i < 5; ++i) Compiled_SetMember(entry, *members[i], ScriptVar(Code_Argument(argc, args, i)));
    Compiled_CallBuiltin(b_array_push, self, other, list, entry);
    return ScriptVar();
}

ScriptVar NoticeList_TextExists(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text)
{
    const ScriptVar list = List(self, other);
    for (int32_t i = 0; i < list.Length(); ++i) {
        const ScriptVar entry = list[i];
        // The scan runs from the oldest entry, so of two notices with equal text the older is
        // returned. The result is the listed struct itself, not a copy.
        if (Compiled_GetMember(entry, v_text) == text) return entry;
    }
    return ScriptVar(kNoone);
}

COMPILED_FUNCTION(dvl_Script_addText_dvl_Object_objText_Create_0)
{
    CompiledFrame frame(dvl_Script_addText_dvl_Object_objText_Create_0_entry, self, result, argc, args);
    frame.Line(4);
    return frame.Return(NoticeList_AddText(self, other, argc, args));
}

COMPILED_FUNCTION(dvl_Script_textExists_dvl_Object_objText_Create_0)
{
    CompiledFrame frame(dvl_Script_textExists_dvl_Object_objText_Create_0_entry, self, result, argc, args);
    frame.Line(8);
    return frame.Return(NoticeList_TextExists(self, other, ScriptVar(frame.Arg(0))));
}

COMPILED_FUNCTION(dvl_Object_objText_Create_0)
{
    CompiledFrame frame(dvl_Object_objText_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Hands over this object's own two script functions, which forward to the shared bodies above.
    NoticeList_Create(self, other, dvl_Script_addText_dvl_Object_objText_Create_0,
                      dvl_Script_textExists_dvl_Object_objText_Create_0);
    return frame.Return();
}
