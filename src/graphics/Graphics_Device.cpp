// Device state of the renderer. Until the device layer arrives only the
// settings the frame loop reads are kept; the platform layer owns the GL
// context.
#include "graphics/Graphics_Device.h"

#include "graphics/Graphics_RenderState.h"
#include "run/Window_Display.h"

namespace {
// Main thread only.
struct DisplayState {
    bool ready = false;
    bool vsync = false;
};
DisplayState g_display;
}  // namespace

bool Graphics_Init(int width, int height, uint32_t flags)
{
    g_display.vsync = (flags & kDisplayVSync) != 0;
    Graphics_InitSamplerDefaults((flags & kDisplayInterpolate) != 0);
    g_display.ready = true;
    return true;
}

bool Graphics_DeviceReady() { return g_display.ready; }

void Graphics_ApplyWindowSize() { Window_ApplyRequestedSize(); }

bool Graphics_OnDisplayReset()
{
    Window_ApplyDisplayChange();
    return g_display.ready;
}

void Graphics_SetVSync(bool on) { g_display.vsync = on; }

bool Graphics_GetVSync() { return g_display.vsync; }

void Graphics_Idle() {}

void Graphics_Shutdown() { g_display.ready = false; }
