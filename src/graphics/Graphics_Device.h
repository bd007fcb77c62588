// The renderer's device: its start-up on the game window, the display reset
// and window-size re-apply that the frame loop drives, and its release at
// shutdown. The OpenGL context itself, clearing and presenting belong to the
// platform layer (platform/Platform_Window.h).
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
// True between a successful Graphics_Init and Graphics_Shutdown.
bool Graphics_DeviceReady();

// The game window, which the run layer owns above the device, applies the
// requested client size and the display changes (fullscreen, frame); it
// installs these when it creates the window. Without them the device
// leaves the window alone.
struct GraphicsWindowHooks {
    void (*applyRequestedSize)() = nullptr;
    void (*applyDisplayChange)() = nullptr;
};
void Graphics_SetWindowHooks(const GraphicsWindowHooks& hooks);

// Frame countdown above 1: re-applies the requested window client size.
void Graphics_ApplyWindowSize();
// Frame countdown at 1: frees every surface, recreates the swap-chain
// buffers, clears the targets and re-applies every render state.
bool Graphics_OnDisplayReset();

// Vertical sync: read by every present and by the frame loop's choice of
// the swap interval.
void Graphics_SetVSync(bool on);
bool Graphics_GetVSync();

// Waits for the device to finish its work.
void Graphics_Idle();
// Frees the renderer's textures and surfaces and releases the device.
void Graphics_Shutdown();
