// Frame bracketing of the renderer; the batcher and the pacing arrive with
// the device layer. Presenting itself is done by the platform layer.
#include "graphics/Graphics_Frame.h"

#include "platform/Platform_Window.h"

#include "graphics/Graphics_Device.h"

namespace {
// Main thread only.
struct PacingState {
    float refreshRate = 60.0f;
    bool sleepTimingFallback = false;
};
PacingState g_pacing;
}  // namespace

bool Graphics_StartFrame() { return Graphics_DeviceReady(); }

bool Graphics_EndFrame(bool present) { return Graphics_DeviceReady(); }

void Graphics_Flush() {}

float Graphics_GetRefreshRate()
{
    float rate = Platform_DisplayRefreshRate();
    return rate > 0.0f ? rate : g_pacing.refreshRate;
}

bool Graphics_IsSleepTimingFallback()
{
    // Presents that cannot wait for a vertical blank (no display, the
    // software renderer) leave the pacing to the frame loop's sleep.
    return g_pacing.sleepTimingFallback || !Platform_GLCanWaitForVBlank();
}
