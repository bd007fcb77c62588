// The renderer's device: start-up, display reset, device loss and the
// failure report. Every device call failure passes Graphics_CheckHResult;
// after a removed device it stays silent until the device is made again.
#include "graphics/Graphics_Device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/D3DStateManager.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Shaders.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "graphics/Graphics_Transform.h"
#include "host/Console.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "sprite/GR_Texture.h"

namespace {

// State shared by start-up, display reset, loss reporting and the getters below. ready says that
// frames may be drawn and is set last, once the device objects stand. deviceLost only silences
// failure reports, and MakeDeviceObjects clears it.
struct DisplayState {
    bool ready = false;
    bool vsync = false;
    bool interpolate = false;
    bool keepAspect = false;
    bool deviceLost = false;
    uint32_t flags = 0;
    int aaLevel = 0;
    // Mask whose bits are the supported sample counts themselves: support for 2 and 4 samples
    // gives 6.
    uint32_t aaSupport = 0;
    int swapWidth = 1;
    int swapHeight = 1;
    int maxTextureSize = 16384;
    int gameMajor = 2;
};
DisplayState g_display;
GraphicsWindowHooks g_window;

void ReadSwapSize()
{
    // Both sizes start at 0, and the clamp below raises anything under 1, so the screen size never
    // becomes 0 or negative.
    int w = 0, h = 0;
    Device_BackBufferSize(&w, &h);
    g_display.swapWidth = std::max(1, w);
    g_display.swapHeight = std::max(1, h);
}

// Whether the driver draws on the CPU: such a device stands where a
// software rasteriser would be taken after the hardware one failed.
bool SoftwareDevice()
{
    const char* name = Device_AdapterDescription();
    // std::strstr is case-sensitive, which is why both spellings of the last word are listed.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software", "software"}) {
        if (std::strstr(name, soft)) return true;
    }
    return false;
}

bool MakeDeviceObjects()
{
    // Cleared before the device is made: Graphics_CheckHResult returns early while it is set, so
    // after a loss a failed Device_Create would otherwise go unreported.
    g_display.deviceLost = false;
    if (Device_Create() != kDeviceOk) {
        Graphics_CheckHResult(kDeviceFail, "", __FILE__, __LINE__);
        return false;
    }
    DebugConsole.Output(SoftwareDevice() ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n");
    ReadSwapSize();
    g_display.maxTextureSize = std::min(16384, Device_MaxTextureSize());
    Graphics_CreatePlaceholderTextures();
    // A failure here returns without releasing the device, so a false result does not mean that no
    // device exists. Callers test Graphics_HasDevice separately from the result.
    if (!Graphics_CreateBuiltinShaders()) return false;
    DeviceShaders_RecreateAll();
    // A new device has none of the states set earlier, so all are marked as needing to be sent
    // again.
    D3DStateManager::MarkDirty(kDirtyAll);
    g_display.aaSupport = 0;
    // A sample count is accepted only when both the colour and the depth-stencil format support
    // it, since a render target and its depth buffer must have matching sample counts.
    for (int samples : {2, 4, 8, 16}) {
        if (Device_MultisampleQualityLevels(DeviceFormat::RGBA8, samples) > 0 &&
            Device_MultisampleQualityLevels(DeviceFormat::D24S8, samples) > 0) {
            g_display.aaSupport |= uint32_t(samples);
        }
    }
    return true;
}

// Shared by recovery, release and shutdown. The objects made from the device go first and the
// device itself last.
void ReleaseDeviceObjects()
{
    if (g_window.freeSurfaces) g_window.freeSurfaces();
    D3DTexture_ReleaseAllDevice(true);
    VertexBuffers_ReleaseDevice();
    DeviceShaders_ReleaseAll();
    Graphics_ReleaseVertexBuffers();
    D3DStateManager::ReleaseAll();
    Device_Release();
}

}  // namespace

void Graphics_SetWindowHooks(const GraphicsWindowHooks& hooks) { g_window = hooks; }
const GraphicsWindowHooks& Graphics_WindowHooks() { return g_window; }
uint32_t Graphics_GetDisplayFlags() { return g_display.flags; }

void Display_GetMonitorSize(int* width, int* height)
{
    if (Platform_WindowMonitorSize(width, height)) return;
    *width = *height = 0;
    Platform_ScreenSize(width, height);
}

int Display_GetMouseX()
{
    int x, y;
    Platform_GlobalMouse(&x, &y);
    return x;
}

int Display_GetMouseY()
{
    int x, y;
    Platform_GlobalMouse(&x, &y);
    return y;
}

void Display_SetMouse(int x, int y)
{
    // Without the hook, keyboard focus stands in for the active window. In an inactive window the
    // request is dropped, not kept for later.
    const bool active = g_window.windowActive ? g_window.windowActive() : Platform_WindowHasKeyboardFocus();
    if (active) Platform_WarpMouseGlobal(x, y);
}

// Carries on after a failed Graphics_InitDisplay: the world matrix and render states are set
// either way, the drawing set-up runs only if a device exists, and the result is still that of
// Graphics_InitDisplay.
bool Graphics_Init(int width, int height, uint32_t flags)
{
    bool ok = Graphics_InitDisplay(width, height, flags);
    Matrix44 identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(kMatrixWorld, identity.m);
    Graphics_SetDefaultStates();
    Graphics_ResetStates();
    if (Graphics_HasDevice()) {
        Graphics_SetRenderTarget(0, Graphics_GetScreenTarget());
        // The screen can't exceed the back buffer: a request for 1920 on a back buffer 1280 wide
        // gives 1280, and a request of 0 gives 1.
        int sw = std::max(1, std::min(width, g_display.swapWidth)), sh = std::max(1, std::min(height, g_display.swapHeight));
        Graphics_SetScreenSize(sw, sh);
        Graphics_Flush();
        // Graphics_SetScreenSize returns early when the size equals the recorded one, so the
        // viewport and view area are set here again to hold in that case too.
        Graphics_SetDeviceViewport(0, 0, sw, sh);
        Graphics_SetViewArea(0, 0, float(sw), float(sh), 0);
        Graphics_Clear(0xFF000000u, 1.0f, 3);
    }
    // Made once, while the id is negative. Graphics_Shutdown puts the id back to -1, so a later
    // start makes the texture again.
    if (GR_Texture_WhiteId() < 0 && ok) {
        const uint8_t white[4] = {255, 255, 255, 255};
        GR_Texture_SetWhiteId(GR_Texture_CreateFromPixels(1, 1, white, 4, kTexFormatRGBA8));
    }
    return ok;
}

// Stores the flags before making the device, so they are kept even on failure. Flags of 0xA, for
// example, turn on vsync (0x2) and interpolation (0x8). Antialiasing goes back to 0.
bool Graphics_InitDisplay(int width, int height, uint32_t flags)
{
    g_display.flags = flags;
    g_display.vsync = (flags & kDisplayVSync) != 0;
    g_display.aaLevel = 0;
    g_display.interpolate = (flags & kDisplayInterpolate) != 0;
    g_display.keepAspect = (flags & kDisplayKeepAspect) != 0;
    D3DStateManager::SetLegacyDepth(g_display.gameMajor < 2);
    if (!MakeDeviceObjects()) return false;
    g_display.ready = true;
    Graphics_InitSamplerDefaults(g_display.interpolate);
    return true;
}

bool Graphics_DeviceReady() { return g_display.ready; }
bool Graphics_HasDevice() { return Device_Exists(); }

void Graphics_ApplyWindowSize()
{
    if (g_window.applyRequestedSize) g_window.applyRequestedSize();
}

bool Graphics_OnDisplayReset()
{
    if (g_window.freeSurfaces) g_window.freeSurfaces();
    Graphics_ResetDisplay();
    Graphics_Clear(0xFF000000u, 1.0f, 3);
    if (g_display.gameMajor >= 2) RenderStateManager::ForceAll();
    else Graphics_ResetStates();
    return g_display.ready;
}

bool Graphics_ResetDisplay()
{
    Graphics_ClearSleepTimingFallback();
    // Read before the hook runs, because the hook may switch between fullscreen and windowed; the
    // test below needs both the old and the new mode.
    const bool wasFullscreen = Platform_WindowIsFullscreen();
    if (g_window.applyDisplayChange) g_window.applyDisplayChange();
    if (!Graphics_HasDevice()) return false;
    // The back buffer follows the window's new client area; a window that
    // stays fullscreen keeps its back buffer.
    if (!wasFullscreen || !Platform_WindowIsFullscreen()) DebugConsole.Output("Resizing swap chain...\n");
    // The size has to be read first: Graphics_SetScreenSize clamps to the stored back-buffer size
    // and would otherwise use the old one.
    ReadSwapSize();
    Graphics_RecreateScreenTarget();
    Graphics_SetScreenSize(g_display.swapWidth, g_display.swapHeight);
    return true;
}

// If the device can't be made again, this returns with ready still false, and Graphics_StartFrame
// then refuses to open frames.
void Graphics_RecoverDevice()
{
    g_display.ready = false;
    int vx, vy, vw, vh;
    // Taken before the release so that the viewport in use at the loss can be put back once the
    // render targets are bound again.
    Graphics_GetViewPort(&vx, &vy, &vw, &vh);
    ReleaseDeviceObjects();
    if (!MakeDeviceObjects()) return;
    Graphics_ApplyRenderTargets();
    Graphics_SetDeviceViewport(vx, vy, vw, vh);
    RenderStateManager::ForceAll();
    g_display.ready = true;
}

void Graphics_ReleaseDevice()
{
    g_display.ready = false;
    ReleaseDeviceObjects();
}

void Graphics_SetVSync(bool on) { g_display.vsync = on; }
bool Graphics_GetVSync() { return g_display.vsync; }

void Graphics_SetAALevel(int level)
{
    // Level 4 with a support mask of 6 is kept; level 8 with the same mask shares no bit and
    // becomes 0. The mask is filled when the device is made, so before that every level becomes 0.
    g_display.aaLevel = (level != 0 && (uint32_t(level) & g_display.aaSupport) != 0) ? level : 0;
}

int Graphics_GetAALevel() { return g_display.aaLevel; }
uint32_t Graphics_GetAASupportMask() { return g_display.aaSupport; }
bool Graphics_GetKeepAspect() { return g_display.keepAspect; }
bool Graphics_DisplayInterpolate() { return g_display.interpolate; }
int Graphics_MaxTextureSize() { return g_display.maxTextureSize; }

void Graphics_SetGameMajorVersion(int major)
{
    g_display.gameMajor = major;
    // Passed on at once, so the version may be set before or after Graphics_InitDisplay, which
    // applies the same rule from the stored value.
    D3DStateManager::SetLegacyDepth(major < 2);
}

int Graphics_GameMajorVersion() { return g_display.gameMajor; }
int Graphics_GetScreenWidth() { return g_display.swapWidth; }
int Graphics_GetScreenHeight() { return g_display.swapHeight; }

void Graphics_CheckHResult(uint32_t result, const char* call, const char* file, int line)
{
    if (result == kDeviceOk || g_display.deviceLost) return;
    // Keeps the path from its last slash on, the slash included. A path without a slash is used
    // whole, and null becomes empty text.
    const char* name = file ? std::strrchr(file, '/') : nullptr;
    if (!name) name = file ? file : "";
    char text[512];
    int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                          unsigned(result), call ? call : "", line, name);
    if (result == kDeviceRemoved) {
        // Only a removed device sets this. Other failures leave it alone, so each of them is
        // reported.
        g_display.deviceLost = true;
        // The context cannot tell why it was lost: the reason is the
        // removal itself, which goes to the console only.
        std::snprintf(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n", unsigned(kDeviceRemoved));
        // Printed through "%s" because the text contains the caller's call string, where a percent
        // sign would be read as a format.
        DebugConsole.Output("%s", text);
        return;
    }
    Graphics_ShowMessage(text);
}

void Graphics_BlitScreen()
{
    if (g_window.blitScreen) g_window.blitScreen();
    else Graphics_DrawScreenToBackBuffer();
}

void Graphics_ShowMessage(const char* text)
{
    if (g_window.showMessage) {
        g_window.showMessage(text);
        return;
    }
    if (!Platform_ShowMessageBox("", text)) DebugConsole.Output("%s\n", text);
}

void Graphics_Idle() {}

void Graphics_Shutdown()
{
    if (GR_Texture_WhiteId() >= 0) GR_Texture_Free(GR_Texture_WhiteId());
    GR_Texture_SetWhiteId(-1);
    g_display.ready = false;
    // ReleaseDeviceObjects calls this hook again below, so the hook has to accept a call when
    // nothing is left to free.
    if (g_window.freeSurfaces) g_window.freeSurfaces();
    Graphics_FreePlaceholderTextures();
    ReleaseDeviceObjects();
}
