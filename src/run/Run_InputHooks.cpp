// The window layer's part in the input layer's dialogs (Run_InputHooks.h).
#include "run/Run_InputHooks.h"

#include "draw/Input_Draw.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "io/Dialog_Window.h"
#include "platform/Platform_Clock.h"
#include "run/Run_Globals.h"
#include "run/Run_Services.h"
#include "run/Window.h"

bool Run_ModalDialogFrame()
{
    ProcessMessages();
    if (Run_Flags().quitReceived || !Graphics_DeviceReady()) return false;
    // The screen target still holds the game's last frame: the dialog is
    // drawn over it by the overlay pass at the frame's end. A dialog asked
    // for inside the game's frame ends that frame here; it is opened again
    // for the game to go on drawing once the dialog is answered.
    const bool gameFrameOpen = Graphics_InFrame();
    Graphics_StartFrame();
    Display_EndFrame(true, 0);
    Graphics_EndFrame(true);
    if (gameFrameOpen) Graphics_BeginDeviceFrame();
    // Presenting may not wait for the display (offscreen): do not spin.
    Platform_SleepMicros(8000);
    return !Run_Flags().quitReceived;
}

void Run_InstallInputHooks()
{
    DialogWindow_SetModalFrame(Run_ModalDialogFrame);
    InputDraw_Install();
}
