// The window builtins and the device mouse builtins: thin bodies over the
// window operations, the coordinate mapping and the input layer.
#include "run/Window_Builtins.h"

#include "host/Memory_Manager.h"
#include "io/IO_WindowInput.h"
#include "run/Window_Mapping.h"
#include "run/Window_Operations.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_NotSupported.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Gives each body below the one signature that Function_Add is handed, so a builtin is written as
// a name and a block. The parameter names are fixed here because NEED tests argc and the bodies
// use result and args by name.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Calls may pass fewer arguments than registered: a short call does nothing
// and leaves the result undefined rather than reading past the arguments.
#define NEED(n) \
    if (argc < (n)) return

// A setter leaves result untouched even when it succeeds, so a script that reads its value gets
// undefined.
BUILTIN(F_WindowSetCaption) { NEED(1); Window_SetCaption(VXGS(args, 0)); }
BUILTIN(F_WindowGetCaption) { RValue_SetString(&result, Window_GetCaption()); }
BUILTIN(F_WindowSetColour) { NEED(1); Window_SetColour(VXGU32(args, 0)); }
// A double holds any 32-bit value exactly, so no bit of the colour is lost on the way to the
// script.
BUILTIN(F_WindowGetColour) { result.AssignReal(double(Window_GetColour())); }
BUILTIN(F_WindowSetCursor) { NEED(1); Window_SetCursor(VXGI32(args, 0)); }
BUILTIN(F_WindowGetCursor) { result.AssignReal(double(Window_GetCursor())); }
BUILTIN(F_WindowSetFullscreen) { NEED(1); Window_SetFullscreen(VXGB(args, 0)); }
// Scripts get flags as the reals 1 and 0, here and in the border and focus getters.
BUILTIN(F_WindowGetFullscreen) { result.AssignReal(Window_GetFullscreen() ? 1.0 : 0.0); }
BUILTIN(F_WindowSetShowBorder) { NEED(1); Window_SetShowBorder(VXGB(args, 0)); }
BUILTIN(F_WindowGetShowBorder) { result.AssignReal(Window_GetShowBorder() ? 1.0 : 0.0); }
BUILTIN(F_WindowSetPosition) { NEED(2); Window_SetPosition(VXGI32(args, 0), VXGI32(args, 1)); }
BUILTIN(F_WindowSetSize) { NEED(2); Window_SetSize(VXGI32(args, 0), VXGI32(args, 1)); }
BUILTIN(F_WindowSetRectangle)
{
    NEED(4);
    Window_SetRectangle(VXGI32(args, 0), VXGI32(args, 1), VXGI32(args, 2), VXGI32(args, 3));
}
BUILTIN(F_WindowCenter) { Window_Center(); }
// The four limit setters pass the number on unfiltered. In WindowState 0 or less means no limit,
// so a script may pass 0 or a negative value.
BUILTIN(F_WindowSetMinWidth) { NEED(1); Window_SetMinWidth(VXGI32(args, 0)); }
BUILTIN(F_WindowSetMaxWidth) { NEED(1); Window_SetMaxWidth(VXGI32(args, 0)); }
BUILTIN(F_WindowSetMinHeight) { NEED(1); Window_SetMinHeight(VXGI32(args, 0)); }
BUILTIN(F_WindowSetMaxHeight) { NEED(1); Window_SetMaxHeight(VXGI32(args, 0)); }
BUILTIN(F_WindowGetX) { result.AssignReal(Window_GetX()); }
BUILTIN(F_WindowGetY) { result.AssignReal(Window_GetY()); }
BUILTIN(F_WindowGetWidth) { result.AssignReal(Window_GetClientWidth()); }
BUILTIN(F_WindowGetHeight) { result.AssignReal(Window_GetClientHeight()); }
// A constant, with no window state behind it; window_set_visible is registered to a not-supported
// handler, so the two agree.
BUILTIN(F_WindowGetVisible) { result.AssignReal(1.0); }
BUILTIN(F_WindowHasFocus) { result.AssignReal(Window_HasFocus() ? 1.0 : 0.0); }
BUILTIN(F_WindowMouseGetX) { result.AssignReal(Window_GetMouseX()); }
BUILTIN(F_WindowMouseGetY) { result.AssignReal(Window_GetMouseY()); }
BUILTIN(F_WindowMouseSet) { NEED(2); Window_SetMousePosition(VXGI32(args, 0), VXGI32(args, 1)); }
// The argument picks the view whose room coordinates are wanted. The window_views_ pair below
// takes no argument and asks for device 0 instead, giving the same value as device_mouse_x(0) and
// device_mouse_y(0).
BUILTIN(F_WindowViewMouseGetX) { NEED(1); result.AssignReal(View_MouseRoomX(VXGI32(args, 0))); }
BUILTIN(F_WindowViewMouseGetY) { NEED(1); result.AssignReal(View_MouseRoomY(VXGI32(args, 0))); }
BUILTIN(F_WindowViewsMouseGetX) { result.AssignReal(Device_MouseRoomX(0)); }
BUILTIN(F_WindowViewsMouseGetY) { result.AssignReal(Device_MouseRoomY(0)); }

// Returns one flat array of reals, eight to a record, not an array of arrays. With two records the
// script gets 16 elements, and the second record starts at index 8.
BUILTIN(F_WindowGetVisibleRects)
{
    NEED(4);
    double* records = nullptr;
    // The buffer comes back through records and is this function's to free. All four arguments are
    // read here, before result is touched.
    const int count = Window_GetVisibleRects(VXGR(args, 0), VXGR(args, 1), VXGR(args, 2), VXGR(args, 3), &records);
    // Whatever result still refers to is let go before the array takes its place; overwriting it
    // directly would lose that reference.
    RValue_ReleaseRefs(&result);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    // Sizing the array once up front lets the loop write by index. With no records, or if the
    // array cannot be sized, the copy is skipped and the script still receives an array rather
    // than undefined.
    if (count > 0 && RefArray_SetLength(array, count * 8)) {
        for (int i = 0; i < count * 8; ++i) array->ElementAt(i)->AssignReal(records[i]);
    }
    // Outside the if, so the buffer is released on the skipped path too. An early return added
    // above this line would leak it.
    MemoryManager::Free(records);
}

// The script passes the device first and the button second, while the input layer takes the button
// first, hence the swapped indices. device_mouse_check_button(0, 1) becomes a query for button 1
// on device 0. The input layer writes the answer into result itself; the pressed and released
// forms work the same way.
BUILTIN(F_DeviceMouseCheckButton)
{
    NEED(2);
    IO_CheckMouseButton(result, VXGI32(args, 1), VXGI32(args, 0));
}
BUILTIN(F_DeviceMouseCheckButtonPressed)
{
    NEED(2);
    IO_CheckMouseButtonPressed(result, VXGI32(args, 1), VXGI32(args, 0));
}
BUILTIN(F_DeviceMouseCheckButtonReleased)
{
    NEED(2);
    IO_CheckMouseButtonReleased(result, VXGI32(args, 1), VXGI32(args, 0));
}
BUILTIN(F_DeviceMouseX) { NEED(1); result.AssignReal(Device_MouseRoomX(VXGI32(args, 0))); }
BUILTIN(F_DeviceMouseY) { NEED(1); result.AssignReal(Device_MouseRoomY(VXGI32(args, 0))); }

#undef NEED
#undef BUILTIN

}  // namespace

// Takes a plain string, so there is no argument count to check and no result to fill.
void window_set_caption_direct(const char* caption) { Window_SetCaption(caption); }

// The order of these calls fixes the builtin table's indices, so inserting, removing or moving a
// line shifts every entry registered after it.
void Window_RegisterBuiltins()
{
    // Has to stay first: the display builtins take their places in the table ahead of the window
    // ones.
    Display_RegisterBuiltins();
    // The first number is the argument count and matches the NEED in the body. Change the two
    // together, since a body that reads more than its NEED covers would run past the arguments of
    // a short call.
    Function_Add("window_set_caption", F_WindowSetCaption, 1, 0);
    Function_Add("window_get_caption", F_WindowGetCaption, 0, 0);
    // Both spellings share one function, but each takes its own entry in the table.
    Function_Add("window_set_colour", F_WindowSetColour, 1, 0);
    Function_Add("window_set_color", F_WindowSetColour, 1, 0);
    Function_Add("window_get_colour", F_WindowGetColour, 0, 0);
    Function_Add("window_get_color", F_WindowGetColour, 0, 0);
    Function_Add("window_set_cursor", F_WindowSetCursor, 1, 0);
    Function_Add("window_get_cursor", F_WindowGetCursor, 0, 0);
    Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1, 0);
    Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0, 0);
    Function_Add("window_set_showborder", F_WindowSetShowBorder, 1, 0);
    Function_Add("window_get_showborder", F_WindowGetShowBorder, 0, 0);
    Function_Add("window_set_position", F_WindowSetPosition, 2, 0);
    Function_Add("window_set_size", F_WindowSetSize, 2, 0);
    Function_Add("window_set_rectangle", F_WindowSetRectangle, 4, 0);
    Function_Add("window_center", F_WindowCenter, 0, 0);
    Function_Add("window_set_min_width", F_WindowSetMinWidth, 1, 0);
    Function_Add("window_set_max_width", F_WindowSetMaxWidth, 1, 0);
    Function_Add("window_set_min_height", F_WindowSetMinHeight, 1, 0);
    Function_Add("window_set_max_height", F_WindowSetMaxHeight, 1, 0);
    Function_Add("window_get_x", F_WindowGetX, 0, 0);
    Function_Add("window_get_y", F_WindowGetY, 0, 0);
    Function_Add("window_get_width", F_WindowGetWidth, 0, 0);
    Function_Add("window_get_height", F_WindowGetHeight, 0, 0);
    Function_Add("window_get_visible", F_WindowGetVisible, 0, 0);
    Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4, 0);
    Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0, 0);
    Function_Add("window_mouse_get_y", F_WindowMouseGetY, 0, 0);
    Function_Add("window_mouse_set", F_WindowMouseSet, 2, 0);
    Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1, 0);
    Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1, 0);
    Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0, 0);
    Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0, 0);
    // From here on the names have no body in this file and go to shared not-supported handlers.
    // They still take up table entries, so dropping one would move those that follow.
    Function_Add("window_get_showicons", Builtin_NotSupported_Zero, 0, 0);
    Function_Add("window_get_sizeable", Builtin_NotSupported_Zero, 0, 0);
    Function_Add("window_get_stayontop", Builtin_NotSupported_Zero, 0, 0);
    Function_Add("window_set_visible", Builtin_NotSupported_Nothing, 1, 0);
    Function_Add("window_set_showicons", Builtin_NotSupported_Nothing, 1, 0);
    Function_Add("window_set_sizeable", Builtin_NotSupported_Nothing, 1, 0);
    Function_Add("window_set_stayontop", Builtin_NotSupported_Nothing, 1, 0);
    Function_Add("window_default", Builtin_NotSupported_Nothing, 0, 0);
    Function_Add("window_view_mouse_set", Builtin_NotSupported_Nothing, 3, 0);
    Function_Add("window_views_mouse_set", Builtin_NotSupported_Nothing, 2, 0);
}

// Kept out of Window_RegisterBuiltins because it belongs to another registrar group; merging it
// there would change its index and those of its neighbours.
void Window_RegisterFocusBuiltin() { Function_Add("window_has_focus", F_WindowHasFocus, 0, 0); }

// Registers five functions under two names each, the pair side by side, making ten table entries.
// A new function needs both lines.
void Device_RegisterMouseBuiltins()
{
    Function_Add("device_mouse_check_button", F_DeviceMouseCheckButton, 2, 0);
    Function_Add("Vexa_MouseCheckButton", F_DeviceMouseCheckButton, 2, 0);
    Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2, 0);
    Function_Add("Vexa_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2, 0);
    Function_Add("device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2, 0);
    Function_Add("Vexa_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2, 0);
    Function_Add("device_mouse_x", F_DeviceMouseX, 1, 0);
    Function_Add("Vexa_MouseX", F_DeviceMouseX, 1, 0);
    Function_Add("device_mouse_y", F_DeviceMouseY, 1, 0);
    Function_Add("Vexa_MouseY", F_DeviceMouseY, 1, 0);
}
