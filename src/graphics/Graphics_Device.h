// The renderer's device: its start-up on the game window, the display reset
// and window-size re-apply that the frame loop drives, recovery after a lost
// device, the one failure report of device calls, and release at shutdown.
// The device objects themselves are the platform layer's
// (platform/Platform_Device.h). Main thread only.
#pragma once
#include <cstdint>

// Display flags given at start-up.
enum : uint32_t {
    kDisplayFullscreen = 0x1,
    kDisplayVSync = 0x2,
    kDisplayInterpolate = 0x8,
    kDisplayKeepAspect = 0x10,
    kDisplayShowOnce = 0x4000,  // show the window once at the first present
};

// Starts the renderer on the game window (the platform layer's one window)
// with the requested screen size and display flags; false when it cannot
// start, and the start-up sequence then stops before the first room.
bool Graphics_Init(int width, int height, uint32_t flags);
bool Graphics_InitDisplay(int width, int height, uint32_t flags);
// True between a successful Graphics_Init and Graphics_Shutdown, except
// while the device is being remade.
bool Graphics_DeviceReady();
// True while device objects can be made (the device exists).
bool Graphics_HasDevice();

// The game window, which the run layer owns above the device, applies the
// requested client size and the display changes (fullscreen, frame), shows
// messages and draws the screen onto the back buffer; it installs these
// when it creates the window. Without them the device leaves the window
// alone, prints messages to the debug console and blits itself.
struct GraphicsWindowHooks {
    void (*applyRequestedSize)() = nullptr;
    void (*applyDisplayChange)() = nullptr;
    void (*showMessage)(const char* text) = nullptr;
    void (*blitScreen)() = nullptr;
    void (*freeSurfaces)() = nullptr;
    // Pumps the window's messages once (the first-show loop of the present).
    void (*processMessages)() = nullptr;
    // Whether the game window is the active one; the keyboard focus when
    // not installed.
    bool (*windowActive)() = nullptr;
};
void Graphics_SetWindowHooks(const GraphicsWindowHooks& hooks);
const GraphicsWindowHooks& Graphics_WindowHooks();
uint32_t Graphics_GetDisplayFlags();

// The monitor the window is on (the primary screen's size when that is not
// known), and the cursor in desktop coordinates. Moving the cursor happens
// only while the game window is active.
void Display_GetMonitorSize(int* width, int* height);
int Display_GetMouseX();
int Display_GetMouseY();
void Display_SetMouse(int x, int y);

// Frame countdown above 1: re-applies the requested window client size.
void Graphics_ApplyWindowSize();
// Frame countdown at 1: frees every surface, recreates the screen target,
// clears the targets and re-applies every render state.
bool Graphics_OnDisplayReset();
bool Graphics_ResetDisplay();
// Releases every device object and makes the device again (device lost).
void Graphics_RecoverDevice();
void Graphics_ReleaseDevice();

// Vertical sync: read by every present and by the frame loop's choice of
// the swap interval.
void Graphics_SetVSync(bool on);
bool Graphics_GetVSync();
void Graphics_SetAALevel(int level);
int Graphics_GetAALevel();
uint32_t Graphics_GetAASupportMask();
bool Graphics_GetKeepAspect();
// The interpolate display flag: default filtering is linear.
bool Graphics_DisplayInterpolate();
int Graphics_MaxTextureSize();
// The data file's major version: below 2 the old state rules apply.
void Graphics_SetGameMajorVersion(int major);
int Graphics_GameMajorVersion();

// Size of the screen render target (the back buffer's, at least 1 x 1).
int Graphics_GetScreenWidth();
int Graphics_GetScreenHeight();

// Reports a failed device call: "Win32 function failed: ..." in a message
// box (or the console when none can be shown); after the first removed
// device report, silent until the device is made again.
void Graphics_CheckHResult(uint32_t result, const char* call, const char* file, int line);
#define GRAPHICS_CHECK(result, call) Graphics_CheckHResult((result), (call), __FILE__, __LINE__)
// The screen blit at present time: the window's hook, else the renderer's
// own (Graphics_DrawScreenToBackBuffer).
void Graphics_BlitScreen();
// Shows a message to the user (message box, else the debug console).
void Graphics_ShowMessage(const char* text);

// Waits for the device to finish its work.
void Graphics_Idle();
// Frees the renderer's textures and surfaces and releases the device.
void Graphics_Shutdown();
