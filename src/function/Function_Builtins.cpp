// The general builtins register here as they arrive.
#include "function/Function_Builtins.h"

#include "function/Function_Array.h"
#include "function/Function_Date.h"
#include "function/Function_Debug.h"
#include "function/Function_Device.h"
#include "function/Function_Digest.h"
#include "function/Function_Math.h"
#include "function/Function_NotSupported.h"
#include "function/Function_String.h"
#include "function/Function_Types.h"
#include "function/Function_Variable.h"
#include "function/Gif_Writer.h"
#include "function/Video_Player.h"
#include "data/Game_File.h"
#include "script/Internal_Builtins.h"

void Function_Math_Init()
{
    Function_Array_Init();
    Function_String_Init();
    Function_MathBuiltins_Init();
    Function_Types_Init();
}

// The clipboard and window-handle builtins of the group follow these,
// registered by the run layer that owns the window.
void Function_Misc_Init()
{
    Function_Debug_Init();
    Function_Variable_Init();
    Function_Date_Init();
    if (g_GameFile.header.majorVersion > 1) Function_Gif_Init();
}

// The group's own builtins come first as they arrive (the device mouse
// builtins before them are the run layer's); the runtime's internal
// builtins always close it.
void Function_Vexa_Init()
{
    Function_Device_Init();
    Function_NotSupported_Init();
    Function_Digest_Init();
    Function_Video_Init();
    Function_Internal_Init();
}
