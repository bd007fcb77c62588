// Display duties around the game window.
#include "run/Window_Display.h"

#include "data/Game_File.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "platform/Platform_Window.h"
#include "run/Window.h"
#include "run/Window_Operations.h"

int32_t Display_BackBufferWidth = 0;
int32_t Display_BackBufferHeight = 0;
bool Display_KeepAspectRatio = false;
int32_t Display_DesktopWidth = 0;
int32_t Display_DesktopHeight = 0;
int32_t Display_RenderTargetWidth = 0;
int32_t Display_RenderTargetHeight = 0;

namespace {

// The back buffer is the window's drawable area, which follows the window
// whenever the system resizes it.
void RefreshBackBuffer()
{
    int w = 0, h = 0;
    if (!Platform_WindowGetClientSize(&w, &h) || w <= 0 || h <= 0) return;
    Display_BackBufferWidth = w;
    Display_BackBufferHeight = h;
}

}  // namespace

void Window_DisplayCreated(int screenWidth, int screenHeight)
{
    Display_DesktopWidth = screenWidth;
    Display_DesktopHeight = screenHeight;
    Display_KeepAspectRatio = (g_GameFile.header.infoFlags & kInfoKeepAspect) != 0;
    RefreshBackBuffer();
    Display_RenderTargetWidth = Display_BackBufferWidth;
    Display_RenderTargetHeight = Display_BackBufferHeight;
}

void Window_FrameCountdownTick()
{
    WindowState& w = Window_State();
    RefreshBackBuffer();
    if (w.frameCountdown > 1) {
        Graphics_ApplyWindowSize();
        --w.frameCountdown;
    } else if (w.frameCountdown == 1) {
        Graphics_OnDisplayReset();
        w.frameCountdown = 0;
    }
}

void Window_ApplyRequestedSize()
{
    WindowState& w = Window_State();
    if (w.fullscreen || Platform_WindowIsFullscreen() || w.requestedWidth < 0 || w.requestedHeight < 0) return;
    Platform_WindowSetClientSize(w.requestedWidth, w.requestedHeight);
    w.width = w.requestedWidth;
    w.height = w.requestedHeight;
    Display_BackBufferWidth = w.requestedWidth;
    Display_BackBufferHeight = w.requestedHeight;
    // The default viewport and view follow at once (within the screen
    // target until the display reset remakes it).
    Graphics_SetScreenSize(w.requestedWidth, w.requestedHeight);
}

void Window_ApplyDisplayChange()
{
    WindowState& w = Window_State();
    if (!w.exists) return;
    // Size events the change itself causes are not the user's.
    w.displayResetting = true;
    const bool wasFullscreen = Platform_WindowIsFullscreen();
    // Leaving fullscreen for the first time after a fullscreen start: the
    // start-up size becomes the requested one.
    if (wasFullscreen && !w.fullscreen && w.startupSizeKept) {
        w.startupSizeKept = false;
        if (w.windowedWidth > 0 && w.windowedHeight > 0) {
            w.requestedWidth = w.windowedWidth;
            w.requestedHeight = w.windowedHeight;
        }
    }
    // The size the display is reset to: the requested one (unless staying
    // in fullscreen), else the current back-buffer size. The window keeps
    // its place when that size does not change, or in fullscreen.
    const bool stayFullscreen = w.fullscreen && wasFullscreen;
    const bool requested = w.requestedWidth >= 0 && w.requestedHeight >= 0;
    const int swapWidth = Graphics_GetScreenWidth(), swapHeight = Graphics_GetScreenHeight();
    const int targetWidth = requested && !stayFullscreen ? w.requestedWidth : swapWidth;
    const int targetHeight = requested && !stayFullscreen ? w.requestedHeight : swapHeight;
    const bool keepPlace = stayFullscreen || (targetWidth == swapWidth && targetHeight == swapHeight);
    // The display size is that of the monitor the window is on (the
    // primary screen's when the system cannot say).
    const auto readDesktop = [] {
        int sw = 0, sh = 0;
        Display_GetMonitorSize(&sw, &sh);
        if (sw > 0 && sh > 0) {
            Display_DesktopWidth = sw;
            Display_DesktopHeight = sh;
        }
    };
    if (!w.fullscreen) {
        if (wasFullscreen) {
            Platform_WindowSetFullscreen(false);
            readDesktop();
        }
        Platform_WindowSetBordered(w.currentStyle == w.borderedStyle);
        // The requested size, else the last windowed one after fullscreen.
        if (requested) Platform_WindowSetClientSize(w.requestedWidth, w.requestedHeight);
        else if (wasFullscreen && w.windowedWidth > 0 && w.windowedHeight > 0)
            Platform_WindowSetClientSize(w.windowedWidth, w.windowedHeight);
        if (!keepPlace) {
            DebugConsole.Output("Resizing window...");
            Window_Center();
        }
        // A windowed window lets other windows cover it.
        Platform_WindowSetAlwaysOnTop(false);
        w.requestedWidth = w.requestedHeight = -1;
    } else if (!wasFullscreen) {
        if (!keepPlace) DebugConsole.Output("Resizing fullscreen window...");
        // The system makes the window a borderless one of its monitor's size
        // over that monitor. Where it refuses, the window stays as it is and
        // the next display reset tries again.
        if (!Platform_WindowSetFullscreen(true)) Window_ReportFullscreenRefused();
        readDesktop();
        w.requestedWidth = w.requestedHeight = -1;
    }
    int cw = 0, ch = 0;
    if (Platform_WindowGetClientSize(&cw, &ch) && cw > 0 && ch > 0) {
        w.width = cw;
        w.height = ch;
        Display_BackBufferWidth = cw;
        Display_BackBufferHeight = ch;
        Display_RenderTargetWidth = cw;
        Display_RenderTargetHeight = ch;
    }
    if (!w.fullscreen) Window_KeepOnScreen();
    w.displayResetting = false;
}

void Window_ReportFullscreenRefused()
{
    DebugConsole.Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
}

void Window_BlitScreen()
{
    // The renderer draws its screen target upright over the back buffer
    // through its own device, saving and restoring what it changes.
    Graphics_DrawScreenToBackBuffer();
}
