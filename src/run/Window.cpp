// The game window over the platform layer.
#include "run/Window.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include "data/Game_File.h"
#include "host/Console.h"
#include "platform/Platform_Thread.h"
#include "platform/Platform_Window.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Globals.h"

namespace {

uint64_t g_mainThread = 0;
float g_depth = 0.0f;
std::atomic<bool> g_closeSignalled{false};

void OnCloseSignal(int) { g_closeSignalled.store(true); }

bool PumpHandler(const PlatformEvent& event, void*) { return MainWindowProc(event); }

void CloseRequested()
{
    MainConsole.Output("###game_end###254\n");
    Window_PostQuit();
}

}  // namespace

WindowState& Window_State()
{
    static WindowState state;
    return state;
}

RunGlobals& Run_Globals()
{
    static RunGlobals globals;
    return globals;
}

RunFlags& Run_Flags()
{
    static RunFlags flags;
    return flags;
}

void Run_InitGlobals()
{
    RunGlobals& g = Run_Globals();
    g = RunGlobals{};
    g.captionScore = "Score: '";
    g.captionLives = "Lives: ";
    g.captionHealth = "Health: ";
    Run_Flags() = RunFlags{};
}

void Window_SetMainThread() { g_mainThread = Platform_ThreadCurrentId(); }
bool Window_OnMainThread() { return Platform_ThreadCurrentId() == g_mainThread; }

void Window_InstallCloseSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void Window_Create(int width, int height)
{
    WindowState& w = Window_State();
    const uint32_t info = g_GameFile.header.infoFlags;
    const bool wallpaper = Runner_Options().wallpaper;
    if (wallpaper) {
        // Sitting behind the desktop icons has no counterpart here.
        MainConsole.Output("Live wallpaper mode is not available on this platform; running in a window\n");
    }

    int screenW = 0, screenH = 0;
    Platform_ScreenSize(&screenW, &screenH);
    if (screenW > 0 && screenW < width) {
        if (info & kInfoKeepAspect) height = int(float(height) * (float(screenW) / float(width)));
        width = screenW;
    }
    // The platform frames the window itself; the allowance keeps a bordered
    // window with its caption on the screen.
    int allowance = (info & kInfoBorderless) ? 0 : 48;
    if (screenH > 0 && screenH - allowance < height) {
        if (info & kInfoKeepAspect) width = int(float(width) * (float(screenH - allowance) / float(height)));
        height = screenH - allowance;
    }

    w.width = width;
    w.height = height;
    w.borderedStyle = (info & kInfoResizable) ? 0x00CF0000u : 0x00CA0000u;
    w.currentStyle = (info & kInfoBorderless) ? w.borderlessStyle : w.borderedStyle;
    w.baseWidth = g_GameFile.header.windowWidth;
    w.baseHeight = g_GameFile.header.windowHeight;
    bool startFullscreen = (info & kInfoStartFullscreen) != 0;
    if (startFullscreen) {
        w.windowedWidth = w.baseWidth;
        w.windowedHeight = w.baseHeight;
    }
    w.fullscreen = startFullscreen;

    QuietConsole.Output("CreateWindowEx\n");
    PlatformWindowDesc desc;
    desc.title = "";
    desc.width = width > 0 ? width : 1;
    desc.height = height > 0 ? height : 1;
    desc.resizable = (info & kInfoResizable) != 0;
    desc.borderless = (info & kInfoBorderless) != 0;
    desc.fullscreen = startFullscreen;
    if (!Platform_WindowCreate(desc)) {
        MainConsole.Output("Failed to create mainwindow\n");
        w.exists = false;
        return;
    }
    w.exists = true;
    Window_SetCaption(g_GameFile.header.displayName.c_str());
    w.cursor = (info & kInfoShowCursor) ? 0 : -1;
}

void Window_SetCaption(const char* caption) { Platform_WindowSetCaption(caption); }

void Window_Destroy()
{
    Platform_WindowDestroy();
    Window_State().exists = false;
}

bool MainWindowProc(const PlatformEvent& e)
{
    WindowState& w = Window_State();
    switch (e.kind) {
    case PlatformEventKind::Quit:
        Run_Flags().running = false;
        Run_Flags().quitReceived = true;
        return false;
    case PlatformEventKind::Close:
        // The window is not destroyed here: the quit ends the frame loop,
        // and shutdown destroys the window in order.
        CloseRequested();
        return true;
    case PlatformEventKind::FocusGained:
        w.active = true;
        return true;
    case PlatformEventKind::FocusLost:
        w.active = false;
        return true;
    case PlatformEventKind::Resized:
        if (w.sizing || w.fullscreen) return true;
        if (w.firstSize) {
            w.firstSize = false;
            return true;
        }
        if (w.frameCountdown > 0) return true;
        w.windowChanged = true;
        if (e.a != 0 && e.b != 0) {
            w.requestedWidth = e.a;
            w.requestedHeight = e.b;
        } else {
            w.requestedWidth = -1;
            w.requestedHeight = -1;
        }
        w.frameCountdown = 10;
        return true;
    case PlatformEventKind::MouseMove:
        w.lastMouseX = e.a;
        w.lastMouseY = e.b;
        return true;
    default:
        // Keys, typed text, buttons and the wheel reach the input layer.
        return true;
    }
}

void ProcessMessages()
{
    if (!Window_OnMainThread()) return;
    if (g_closeSignalled.exchange(false)) CloseRequested();
    Platform_WindowPump(PumpHandler, nullptr);
}

void Window_PostQuit() { Platform_PostQuit(); }

float Display_GetFrequency() { return Platform_DisplayRefreshRate(); }

float Depth_Clamp(float depth)
{
    if (depth < -16000.0f) return -16000.0f;
    if (depth > 16000.0f) return 16000.0f;
    return depth;
}

void Graphics_SetDepth(float depth) { g_depth = Depth_Clamp(depth); }
float Graphics_GetDepth() { return g_depth; }
