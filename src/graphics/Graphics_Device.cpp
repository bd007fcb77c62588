// Device state of the renderer. Until the device layer arrives only the
// settings the frame loop reads are kept; the platform layer owns the GL
// context.
#include "graphics/Graphics_Device.h"

#include "graphics/Graphics_RenderState.h"

namespace {
// Main thread only.
struct DisplayState {
    bool ready = false;
    bool vsync = false;
};
DisplayState g_display;
GraphicsWindowHooks g_window;
}  // namespace

void Graphics_SetWindowHooks(const GraphicsWindowHooks& hooks) { g_window = hooks; }

bool Graphics_Init(int width, int height, uint32_t flags)
{
    g_display.vsync = (flags & kDisplayVSync) != 0;
    Graphics_InitSamplerDefaults((flags & kDisplayInterpolate) != 0);
    g_display.ready = true;
    return true;
}

bool Graphics_DeviceReady() { return g_display.ready; }

void Graphics_ApplyWindowSize()
{
    if (g_window.applyRequestedSize) g_window.applyRequestedSize();
}

bool Graphics_OnDisplayReset()
{
    if (g_window.applyDisplayChange) g_window.applyDisplayChange();
    return g_display.ready;
}

void Graphics_SetVSync(bool on) { g_display.vsync = on; }

bool Graphics_GetVSync() { return g_display.vsync; }

void Graphics_Idle() {}

void Graphics_Shutdown() { g_display.ready = false; }
