// The clipboard builtins and the raw window and device handles.
#include <string>

#include "platform/Platform_Window.h"
#include "run/OS_Queries.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

BUILTIN(F_ClipboardGetText)
{
    std::string text;
    Platform_ClipboardGetText(&text);
    RValue_SetString(&result, text.c_str());
}

BUILTIN(F_ClipboardHasText) { result.AssignReal(Platform_ClipboardHasText() ? 1.0 : 0.0); }

// Only a text argument changes the clipboard; anything else answers 0.
BUILTIN(F_ClipboardSetText)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        result.AssignReal(0.0);
        return;
    }
    Platform_ClipboardSetText(RValue_StringText(&args[0]));
}

void SetPointer(RValue& result, void* pointer)
{
    RValue_ReleaseRefs(&result);
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

BUILTIN(F_WindowHandle) { SetPointer(result, Platform_WindowHandle()); }
// The renderer's device is the window's OpenGL context here.
BUILTIN(F_WindowDevice) { SetPointer(result, Platform_GLContextHandle()); }

#undef BUILTIN

}  // namespace

void OS_RegisterBuiltins()
{
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0, 0);
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0, 0);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1, 0);
    Function_Add("window_handle", F_WindowHandle, 0, 0);
    Function_Add("window_device", F_WindowDevice, 0, 0);
}
