// The display builtins: the display's size, refresh rate and mouse in
// screen coordinates, the display reset with its antialiasing level and
// vsync, the sleep margin and the frame timing method.
#include "run/Window_Builtins.h"

#include "graphics/Graphics_Device.h"
#include "host/Timing.h"
#include "platform/Platform_Window.h"
#include "run/Run_Frame.h"
#include "run/Window.h"
#include "run/Window_Display.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_NotSupported.h"
#include "script/Builtin_Table.h"

namespace {

// Script functions for reading and changing display state, each a thin wrapper that turns script
// arguments into calls on the display, graphics and timing code. Getters write a real into result;
// setters check argc before reading args and leave result untouched. Nothing is stored here: the
// timing method lives in the run frame state and the reset request in the window state. The
// functions can be called by scripts only once Display_RegisterBuiltins has added them to the
// function table.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

BUILTIN(F_DisplayGetWidth) { result.AssignReal(Display_DesktopWidth); }
BUILTIN(F_DisplayGetHeight) { result.AssignReal(Display_DesktopHeight); }
// The int cast drops any fraction, so a rate of 59.94 would read as 59.
BUILTIN(F_DisplayGetFrequency) { result.AssignReal(int(Display_GetFrequency())); }
BUILTIN(F_DisplayGetOrientation) { result.AssignReal(0); }

BUILTIN(F_DisplayMouseGetX) { result.AssignReal(Display_GetMouseX()); }
BUILTIN(F_DisplayMouseGetY) { result.AssignReal(Display_GetMouseY()); }

BUILTIN(F_DisplayMouseSet)
{
    if (argc >= 2) Display_SetMouse(VXGI32(args, 0), VXGI32(args, 1));
}

// Each argument is optional: a missing one leaves its setting alone, but the reset is requested
// even with none. A level of 260 is passed on as 4.
BUILTIN(F_DisplayReset)
{
    // The level's low byte counts, and only when the device supports it.
    if (argc >= 1) Graphics_SetAALevel(VXGI32(args, 0) & 0xFF);
    if (argc >= 2) Graphics_SetVSync(VXGB(args, 1));
    // The next frame tick resets the display, which frees every surface.
    Window_State().frameCountdown = 1;
}

BUILTIN(F_DisplayGetSleepMargin) { result.AssignReal(Timing_GetSleepMargin()); }

BUILTIN(F_DisplaySetSleepMargin)
{
    if (argc >= 1) Timing_SetSleepMargin(VXGI32(args, 0));
}

// The flag is inverted for scripts: true reads as 0 and false as 1, matching the setter below.
BUILTIN(F_DisplayGetTimingMethod) { result.AssignReal(Run_FrameState().sleepTimingMethod ? 0 : 1); }

BUILTIN(F_DisplaySetTimingMethod)
{
    if (argc < 1) return;
    const int32_t method = VXGI32(args, 0);
    // Values other than 0 and 1 are ignored and the current method stays.
    if (method == 0) Run_FrameState().sleepTimingMethod = true;
    else if (method == 1) Run_FrameState().sleepTimingMethod = false;
}

#undef BUILTIN

}  // namespace

void Display_RegisterBuiltins()
{
    Function_Add("display_get_width", F_DisplayGetWidth, 0, 0);
    Function_Add("display_get_height", F_DisplayGetHeight, 0, 0);
    Function_Add("display_get_frequency", F_DisplayGetFrequency, 0, 0);
    Function_Add("display_get_orientation", F_DisplayGetOrientation, 0, 0);
    Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0, 0);
    Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0, 0);
    Function_Add("display_mouse_set", F_DisplayMouseSet, 2, 0);
    Function_Add("display_reset", F_DisplayReset, 1, 0);
    Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0, 0);
    Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1, 0);
    Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0, 0);
    Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1, 0);
    // These two names share one stub, so scripts that use them still find a function.
    Function_Add("display_set_ui_visibility", Builtin_NotSupported_Zero, 1, 0);
    Function_Add("display_set_windows_alternate_sync", Builtin_NotSupported_Zero, 1, 0);
}
